// The simulator's VXI-11 core channel registered with the local portmapper
// for as long as this lives.
#pragma once

#include <string>

namespace qf::tools {

class PortmapperRegistration {
  public:
    // Registers `port`; on failure `error()` says why (another simulator is
    // registered, or no portmapper answers). A registration left by a server
    // that no longer listens is replaced.
    explicit PortmapperRegistration(unsigned short port);
    ~PortmapperRegistration();
    PortmapperRegistration(const PortmapperRegistration&) = delete;
    PortmapperRegistration& operator=(const PortmapperRegistration&) = delete;

    const std::string& error() const { return error_; }

  private:
    bool registered_ = false;
    std::string error_;
};

}  // namespace qf::tools
