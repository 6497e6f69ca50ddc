// The files that hold the two registry layers: where they are, reading them,
// and changing them safely while other threads and processes do the same.
#pragma once

#include <functional>
#include <stdexcept>
#include <string>

#include "registry_tree.h"

namespace qf::platform {

enum class RegistryLayer { User, Machine };

// A layer that cannot be read or written: the LSTATUS to return and, as the
// message, what the caller's QfRegistryProblem reports (naming the file).
class RegistryFailure : public std::runtime_error {
  public:
    RegistryFailure(LSTATUS status, const std::string& what)
        : std::runtime_error(what), status_(status) {}
    LSTATUS status() const noexcept { return status_; }

  private:
    LSTATUS status_;
};

// The layer's file as the environment names it now.
std::string registryFilePath(RegistryLayer layer);

// The layer as its file holds it now; a missing file is an empty layer.
RegistryKey readRegistryLayer(RegistryLayer layer);

// Reads the layer under its lock and hands it to change; if change returns
// true, the changed tree replaces the file (a new file, flushed, renamed over
// the old one) before the lock is released. What change throws passes through
// and leaves the file as it was.
void changeRegistryLayer(RegistryLayer layer, const std::function<bool(RegistryKey&)>& change);

}  // namespace qf::platform
