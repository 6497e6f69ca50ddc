// Conversions between BSTRs and narrow text in the system's ANSI code page.
// Failures are raised as the COM support error (_com_error).
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "quillform/holders.h"

// A copy of the text of s up to its first NUL character; null for a null s.
qf::unique_bstr BstrCopy(const OLECHAR* s);

// The text of s up to its first NUL character, in the ANSI code page; nullopt
// for a null s.
std::optional<std::string> ToNarrow(const OLECHAR* s);

// A NUL-terminated narrow text as a BSTR; null for a null text.
qf::unique_bstr ToWide(const char* narrow);

// Exactly count bytes as a BSTR of as many characters as they convert to; NUL
// bytes become NUL characters.
qf::unique_bstr ToWide(const char* bytes, std::size_t count);

// A BSTR copy of an argument together with its narrow twin, made once.
class BstrText {
  public:
    explicit BstrText(const OLECHAR* s) : wide(BstrCopy(s)) {}
    BSTR get() const noexcept { return wide.get(); }
    const std::optional<std::string>& narrow() {
        if (!narrowMade) {
            narrowText = ToNarrow(wide.get());
            narrowMade = true;
        }
        return narrowText;
    }

  private:
    qf::unique_bstr wide;
    std::optional<std::string> narrowText;
    bool narrowMade = false;
};
