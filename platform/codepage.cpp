// Code pages: the system's ANSI code page (1252, as on a US-English system) and
// UTF-8, with the counting and buffer rules of MultiByteToWideChar and
// WideCharToMultiByte.
//
// Code page 1252 is byte-transparent: every byte has a UTF-16 unit (the five
// bytes the page leaves undefined become the C1 controls of the same value) and
// that unit converts back to the same byte, so any byte string survives a round
// trip. Units outside the page take the platform's best-fit byte, or the default
// character. The OEM and Macintosh code pages are not provided.
#include <algorithm>
#include <cstring>
#include <iterator>

#include "cp1252_best_fit_table.h"
#include "quillform/win32.h"

namespace {

constexpr UINT kAnsiCodePage = 1252;
constexpr UINT kOemCodePage = 437;
constexpr char kAnsiDefaultChar = '?';
constexpr char32_t kReplacementCharacter = 0xFFFD;

// Bytes 0x80..0x9F; every other byte is the unit of the same value.
constexpr WCHAR kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80..87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88..8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90..97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98..9F
};

enum class Page { Ansi, Utf8 };

// The code pages this stand-in converts; others are refused like an unknown one.
bool resolvePage(UINT codePage, Page& page) {
    switch (codePage) {
        case CP_ACP:
        case CP_THREAD_ACP:
        case kAnsiCodePage:
            page = Page::Ansi;
            return true;
        case CP_UTF8:
            page = Page::Utf8;
            return true;
        default:
            return false;
    }
}

// Collects converted units: counts them all, stores what fits when a buffer is given.
template <typename T>
class Output {
  public:
    Output(T* buffer, int capacity) : buffer_(buffer), capacity_(capacity) {}
    void put(T c) {
        if (buffer_) {
            if (count_ < capacity_)
                buffer_[count_] = c;
            else
                overflow_ = true;
        }
        ++count_;
    }
    int count() const { return count_; }
    bool overflow() const { return overflow_; }

  private:
    T* buffer_;
    int capacity_;
    int count_ = 0;
    bool overflow_ = false;
};

WCHAR ansiToUnit(unsigned char b) {
    return (b >= 0x80 && b < 0xA0) ? kCp1252High[b - 0x80] : static_cast<WCHAR>(b);
}

// The byte of a unit that code page 1252 holds, or -1.
int ansiByte(WCHAR u) {
    if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) return u;
    for (int i = 0; i < 32; ++i)
        if (kCp1252High[i] == u) return 0x80 + i;
    return -1;
}

int bestFitByte(WCHAR u) {
    const auto* begin = std::begin(qf::platform::kCp1252BestFit);
    const auto* end = std::end(qf::platform::kCp1252BestFit);
    const auto* it = std::lower_bound(
        begin, end, u, [](const qf::platform::BestFitEntry& e, WCHAR key) { return e.unit < key; });
    return (it != end && it->unit == u) ? it->byte : -1;
}

// One code point of UTF-8, or -1 for an ill-formed sequence. An ill-formed
// sequence is consumed as its maximal well-formed prefix (at least one byte), so
// each such prefix becomes one replacement character, as Unicode recommends.
long decodeUtf8(const unsigned char* s, int n, int& i) {
    const unsigned b0 = s[i];
    int need = 0;
    unsigned lo = 0x80, hi = 0xBF;
    char32_t cp = 0;
    if (b0 < 0x80) {
        ++i;
        return b0;
    } else if (b0 >= 0xC2 && b0 <= 0xDF) {
        need = 1;
        cp = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        need = 2;
        cp = b0 & 0x0F;
        if (b0 == 0xE0) lo = 0xA0;  // no overlong forms
        if (b0 == 0xED) hi = 0x9F;  // no surrogates
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        need = 3;
        cp = b0 & 0x07;
        if (b0 == 0xF0) lo = 0x90;  // no overlong forms
        if (b0 == 0xF4) hi = 0x8F;  // nothing above U+10FFFF
    } else {
        ++i;
        return -1;
    }
    for (int k = 1; k <= need; ++k) {
        const unsigned min = (k == 1) ? lo : 0x80, max = (k == 1) ? hi : 0xBF;
        if (i + k >= n || s[i + k] < min || s[i + k] > max) {
            i += k;
            return -1;
        }
        cp = (cp << 6) | (s[i + k] & 0x3F);
    }
    i += need + 1;
    return static_cast<long>(cp);
}

void putUtf16(Output<WCHAR>& out, char32_t cp) {
    if (cp >= 0x10000) {
        cp -= 0x10000;
        out.put(static_cast<WCHAR>(0xD800 + (cp >> 10)));
        out.put(static_cast<WCHAR>(0xDC00 + (cp & 0x3FF)));
    } else {
        out.put(static_cast<WCHAR>(cp));
    }
}

void putUtf8(Output<char>& out, char32_t cp) {
    if (cp < 0x80) {
        out.put(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.put(static_cast<char>(0xC0 | (cp >> 6)));
        out.put(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.put(static_cast<char>(0xE0 | (cp >> 12)));
        out.put(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.put(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.put(static_cast<char>(0xF0 | (cp >> 18)));
        out.put(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.put(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.put(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

int fail(DWORD error) {
    SetLastError(error);
    return 0;
}

std::size_t wideLength(LPCWSTR s) {
    std::size_t n = 0;
    while (s[n]) ++n;
    return n;
}

}  // namespace

UINT GetACP() {
    return kAnsiCodePage;
}
UINT GetOEMCP() {
    return kOemCodePage;
}

int MultiByteToWideChar(UINT CodePage, DWORD dwFlags, LPCSTR lpMultiByteStr, int cbMultiByte,
                        LPWSTR lpWideCharStr, int cchWideChar) {
    if (!lpMultiByteStr || cbMultiByte == 0 || cbMultiByte < -1 || cchWideChar < 0 ||
        (cchWideChar > 0 && !lpWideCharStr) ||
        static_cast<const void*>(lpMultiByteStr) == static_cast<const void*>(lpWideCharStr))
        return fail(ERROR_INVALID_PARAMETER);
    Page page;
    if (!resolvePage(CodePage, page)) return fail(ERROR_INVALID_PARAMETER);
    // Composition and glyph substitution are not provided; UTF-8 takes no flag
    // other than MB_ERR_INVALID_CHARS.
    const DWORD allowed = page == Page::Utf8 ? DWORD{MB_ERR_INVALID_CHARS}
                                             : DWORD{MB_PRECOMPOSED | MB_ERR_INVALID_CHARS};
    if (dwFlags & ~allowed) return fail(ERROR_INVALID_FLAGS);

    const auto* in = reinterpret_cast<const unsigned char*>(lpMultiByteStr);
    const int n =
        cbMultiByte == -1 ? static_cast<int>(std::strlen(lpMultiByteStr)) + 1 : cbMultiByte;
    Output<WCHAR> out(cchWideChar > 0 ? lpWideCharStr : nullptr, cchWideChar);
    if (page == Page::Ansi) {
        for (int i = 0; i < n; ++i) out.put(ansiToUnit(in[i]));
    } else {
        for (int i = 0; i < n;) {
            const long cp = decodeUtf8(in, n, i);
            if (cp < 0) {
                if (dwFlags & MB_ERR_INVALID_CHARS) return fail(ERROR_NO_UNICODE_TRANSLATION);
                putUtf16(out, kReplacementCharacter);
            } else {
                putUtf16(out, static_cast<char32_t>(cp));
            }
        }
    }
    if (out.overflow()) return fail(ERROR_INSUFFICIENT_BUFFER);
    return out.count();
}

int WideCharToMultiByte(UINT CodePage, DWORD dwFlags, LPCWSTR lpWideCharStr, int cchWideChar,
                        LPSTR lpMultiByteStr, int cbMultiByte, LPCSTR lpDefaultChar,
                        BOOL* lpUsedDefaultChar) {
    if (!lpWideCharStr || cchWideChar == 0 || cchWideChar < -1 || cbMultiByte < 0 ||
        (cbMultiByte > 0 && !lpMultiByteStr) ||
        static_cast<const void*>(lpWideCharStr) == static_cast<const void*>(lpMultiByteStr))
        return fail(ERROR_INVALID_PARAMETER);
    Page page;
    if (!resolvePage(CodePage, page)) return fail(ERROR_INVALID_PARAMETER);
    const int n = cchWideChar == -1 ? static_cast<int>(wideLength(lpWideCharStr)) + 1 : cchWideChar;
    Output<char> out(cbMultiByte > 0 ? lpMultiByteStr : nullptr, cbMultiByte);

    if (page == Page::Utf8) {
        // UTF-8 has no default character: both default-character arguments must be null.
        if (dwFlags & ~DWORD{WC_ERR_INVALID_CHARS}) return fail(ERROR_INVALID_FLAGS);
        if (lpDefaultChar || lpUsedDefaultChar) return fail(ERROR_INVALID_PARAMETER);
        for (int i = 0; i < n; ++i) {
            const char32_t u = lpWideCharStr[i];
            if (u >= 0xD800 && u <= 0xDBFF && i + 1 < n && lpWideCharStr[i + 1] >= 0xDC00 &&
                lpWideCharStr[i + 1] <= 0xDFFF) {
                putUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (lpWideCharStr[i + 1] - 0xDC00));
                ++i;
            } else if (u >= 0xD800 && u <= 0xDFFF) {
                if (dwFlags & WC_ERR_INVALID_CHARS) return fail(ERROR_NO_UNICODE_TRANSLATION);
                putUtf8(out, kReplacementCharacter);
            } else {
                putUtf8(out, u);
            }
        }
        if (out.overflow()) return fail(ERROR_INSUFFICIENT_BUFFER);
        return out.count();
    }

    // WC_DISCARDNS, WC_SEPCHARS and WC_DEFAULTCHAR only qualify WC_COMPOSITECHECK,
    // which is not provided; WC_ERR_INVALID_CHARS belongs to UTF-8 alone.
    if (dwFlags & ~DWORD{WC_NO_BEST_FIT_CHARS | WC_DISCARDNS | WC_SEPCHARS | WC_DEFAULTCHAR})
        return fail(ERROR_INVALID_FLAGS);
    const char defaultChar = lpDefaultChar ? *lpDefaultChar : kAnsiDefaultChar;
    const bool bestFit = !(dwFlags & WC_NO_BEST_FIT_CHARS);
    BOOL usedDefault = FALSE;
    for (int i = 0; i < n; ++i) {
        int b = ansiByte(lpWideCharStr[i]);
        if (b < 0 && bestFit) b = bestFitByte(lpWideCharStr[i]);
        if (b < 0) {
            out.put(defaultChar);
            usedDefault = TRUE;
        } else {
            out.put(static_cast<char>(b));
        }
    }
    if (out.overflow()) return fail(ERROR_INSUFFICIENT_BUFFER);
    if (lpUsedDefaultChar) *lpUsedDefaultChar = usedDefault;
    return out.count();
}
