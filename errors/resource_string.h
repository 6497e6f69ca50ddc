// A text of the module's string table, loaded on first use.
#pragma once

#include <string>

#include "quillform/holders.h"

class ResourceString {
  public:
    // fallbackId is tried when messageId cannot be loaded; -1 for none.
    explicit ResourceString(UINT messageId, UINT fallbackId = static_cast<UINT>(-1)) noexcept
        : messageId(messageId), fallbackId(fallbackId) {}

    // The text, or empty when it cannot be loaded. Loading is tried again on
    // each use until it succeeds.
    const std::string& Narrow();
    BSTR Wide();
    bool Loaded() const noexcept { return loaded; }

  private:
    void Load();

    UINT messageId;
    UINT fallbackId;
    qf::unique_bstr text;
    std::string narrowText;
    bool loaded = false;
};
