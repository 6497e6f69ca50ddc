// Conversions between BSTRs and narrow text in the system's ANSI code page.
// Failures are raised as the COM support error (_com_error).
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "quillform/holders.h"

namespace qf {

// A copy of the text of s up to its first NUL character; null for a null s.
unique_bstr bstrCopy(const OLECHAR* s);

// The text of s up to its first NUL character, in the ANSI code page; nullopt
// for a null s.
std::optional<std::string> toNarrow(const OLECHAR* s);

// A NUL-terminated narrow text as a BSTR; null for a null text.
unique_bstr toWide(const char* narrow);

// Exactly count bytes as a BSTR of as many characters as they convert to; NUL
// bytes become NUL characters.
unique_bstr toWide(const char* bytes, std::size_t count);

// A BSTR copy of an argument together with its narrow twin, made once.
class BstrText {
  public:
    explicit BstrText(const OLECHAR* s) : wide_(bstrCopy(s)) {}
    BSTR get() const noexcept { return wide_.get(); }
    const std::optional<std::string>& narrow() {
        if (!narrowMade_) {
            narrowText_ = toNarrow(wide_.get());
            narrowMade_ = true;
        }
        return narrowText_;
    }

  private:
    unique_bstr wide_;
    std::optional<std::string> narrowText_;
    bool narrowMade_ = false;
};

}  // namespace qf
