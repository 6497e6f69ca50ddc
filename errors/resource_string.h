// A text of the module's string table, loaded on first use.
#pragma once

#include <string>

#include "quillform/holders.h"

namespace qf {

class ResourceString {
  public:
    // fallbackId is tried when messageId cannot be loaded; -1 for none.
    explicit ResourceString(UINT messageId, UINT fallbackId = static_cast<UINT>(-1)) noexcept
        : messageId_(messageId), fallbackId_(fallbackId) {}

    // The text, or empty when it cannot be loaded. Loading is tried again on
    // each use until it succeeds.
    const std::string& narrow();
    BSTR wide();
    bool loaded() const noexcept { return loaded_; }

  private:
    void load();

    UINT messageId_;
    UINT fallbackId_;
    unique_bstr text_;
    std::string narrowText_;
    bool loaded_ = false;
};

}  // namespace qf
