// UTF-16 text handed to the platform as OLECHARs: the tests write it as
// char16_t, which is the OLECHAR of Linux; Windows calls its 16-bit units
// wchar_t.
#pragma once

#include <string>

#include "quillform/wtypes.h"

namespace qf::test {

inline LPOLESTR Ole(char16_t* text) {
    return reinterpret_cast<LPOLESTR>(text);
}
inline LPCOLESTR Ole(const char16_t* text) {
    return reinterpret_cast<LPCOLESTR>(text);
}
inline const char16_t* Units(LPCOLESTR text) {
    return reinterpret_cast<const char16_t*>(text);
}

}  // namespace qf::test
