#include "text_convert.h"

#include <new>
#include <string>

#include "quillform/win32.h"

namespace qf::cli {

// Through the platform's own UTF-8 code page: malformed input becomes U+FFFD.
unique_bstr toBstr(std::string_view utf8) {
    const int size = static_cast<int>(utf8.size());
    std::u16string wide(utf8.size(), u'\0');  // never more units than bytes
    const int n = size ? MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, wide.data(), size) : 0;
    unique_bstr s(SysAllocStringLen(wide.data(), static_cast<UINT>(n > 0 ? n : 0)));
    if (!s) throw std::bad_alloc();
    return s;
}

std::string fromBstr(BSTR text) {
    const int units = static_cast<int>(SysStringLen(text));
    if (units == 0) return {};
    std::string out(static_cast<std::size_t>(units) * 3, '\0');  // at most 3 bytes a unit
    const int n = WideCharToMultiByte(CP_UTF8, 0, text, units, out.data(),
                                      static_cast<int>(out.size()), nullptr, nullptr);
    out.resize(static_cast<std::size_t>(n > 0 ? n : 0));
    return out;
}

}  // namespace qf::cli
