#include "support/oracle_vct.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace qf::test::vct {

namespace {

// ---- numbers in the input ----------------------------------------------------

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool startsWith(std::string_view s, std::string_view prefix) {
    return s.substr(0, prefix.size()) == prefix;
}

// Decimal with an optional sign, or 0x hex taken as a bit pattern (wrapping).
bool parseI64(std::string_view s, std::int64_t& out) {
    bool neg = false;
    std::uint64_t v = 0;
    if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
        neg = s[0] == '-';
        s.remove_prefix(1);
    }
    if (s.size() >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        s.remove_prefix(2);
        if (s.empty()) return false;
        for (char c : s) {
            const int h = hexValue(c);
            if (h < 0) return false;
            v = v * 16 + static_cast<unsigned>(h);
        }
    } else {
        if (s.empty()) return false;
        for (char c : s) {
            if (c < '0' || c > '9') return false;
            v = v * 10 + static_cast<unsigned>(c - '0');
        }
    }
    out = static_cast<std::int64_t>(neg ? 0 - v : v);
    return true;
}

template <class Bits, class Float>
Float fromBits(Bits b) {
    Float f;
    std::memcpy(&f, &b, sizeof f);
    return f;
}

// R8/DATE: bit pattern, inf/-inf/nan/-nan, or a decimal (correctly rounded).
bool parseR8(std::string_view s, double& out) {
    if (startsWith(s, "r8:"))
        s.remove_prefix(3);
    else if (startsWith(s, "date:"))
        s.remove_prefix(5);
    if (s.size() >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        std::int64_t bits;
        if (!parseI64(s, bits)) return false;
        out = fromBits<std::int64_t, double>(bits);
        return true;
    }
    if (s == "inf" || s == "+inf")
        return out = fromBits<std::uint64_t, double>(0x7ff0000000000000), true;
    if (s == "-inf") return out = fromBits<std::uint64_t, double>(0xfff0000000000000), true;
    if (s == "nan") return out = fromBits<std::uint64_t, double>(0x7ff8000000000000), true;
    if (s == "-nan") return out = fromBits<std::uint64_t, double>(0xfff8000000000000), true;
    const std::string text(s);
    char* end = nullptr;
    out = std::strtod(text.c_str(), &end);
    return !text.empty() && *end == 0;
}

bool parseR4(std::string_view s, float& out) {
    if (startsWith(s, "r4:")) s.remove_prefix(3);
    if (s.size() >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        std::int64_t bits;
        if (!parseI64(s, bits)) return false;
        out = fromBits<std::uint32_t, float>(static_cast<std::uint32_t>(bits));
        return true;
    }
    if (s == "inf" || s == "+inf") return out = fromBits<std::uint32_t, float>(0x7f800000u), true;
    if (s == "-inf") return out = fromBits<std::uint32_t, float>(0xff800000u), true;
    if (s == "nan") return out = fromBits<std::uint32_t, float>(0x7fc00000u), true;
    if (s == "-nan") return out = fromBits<std::uint32_t, float>(0xffc00000u), true;
    const std::string text(s);
    char* end = nullptr;
    out = std::strtof(text.c_str(), &end);
    return !text.empty() && *end == 0;
}

// CY: exact decimal with at most 4 fraction digits, or raw:<int64 units of 1/10000>.
bool parseCy(std::string_view s, CY& out) {
    if (startsWith(s, "cy:")) s.remove_prefix(3);
    if (startsWith(s, "raw:")) {
        std::int64_t r;
        if (!parseI64(s.substr(4), r)) return false;
        out.int64 = r;
        return true;
    }
    bool neg = false;
    __int128 v = 0;
    int fraction = 0;
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) neg = s[i++] == '-';
    if (i == s.size()) return false;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
        v = v * 10 + (s[i] - '0');
        if (v > (static_cast<__int128>(1) << 70)) return false;
    }
    if (i < s.size() && s[i] == '.') {
        for (++i; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
            if (fraction == 4) return false;
            v = v * 10 + (s[i] - '0');
            ++fraction;
        }
    }
    if (i != s.size()) return false;
    for (; fraction < 4; ++fraction) v *= 10;
    if (neg) v = -v;
    if (v > INT64_MAX || v < INT64_MIN) return false;
    out.int64 = static_cast<LONGLONG>(v);
    return true;
}

// DECIMAL: exact decimal; the number of fraction digits written is the scale.
bool parseDecimal(std::string_view s, DECIMAL& out) {
    if (startsWith(s, "dec:")) s.remove_prefix(4);
    bool neg = false, any = false;
    int scale = 0;
    unsigned __int128 v = 0;
    const unsigned __int128 limit = static_cast<unsigned __int128>(1) << 96;
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) neg = s[i++] == '-';
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
        v = v * 10 + static_cast<unsigned>(s[i] - '0');
        any = true;
        if (v >= limit) return false;
    }
    if (i < s.size() && s[i] == '.') {
        for (++i; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
            v = v * 10 + static_cast<unsigned>(s[i] - '0');
            any = true;
            if (v >= limit || ++scale > 28) return false;
        }
    }
    if (i != s.size() || !any) return false;
    std::memset(&out, 0, sizeof out);
    out.scale = static_cast<BYTE>(scale);
    out.sign = neg ? DECIMAL_NEG : 0;
    out.Hi32 = static_cast<ULONG>(v >> 64);
    out.Lo64 = static_cast<ULONGLONG>(v);
    return true;
}

// "C-escaped" text into UTF-16 units (\\ \" \n \r \t \0 \xHH \uXXXX; raw UTF-8).
bool unquote(std::string_view tok, std::u16string& out) {
    out.clear();
    if (tok.empty() || tok[0] != '"') return false;
    std::size_t i = 1;
    auto at = [&](std::size_t k) -> unsigned char { return k < tok.size() ? tok[k] : 0; };
    while (i < tok.size() && tok[i] != '"') {
        unsigned c = at(i++);
        if (c == '\\') {
            c = at(i++);
            switch (c) {
                case 'n':
                    out += u'\n';
                    break;
                case 'r':
                    out += u'\r';
                    break;
                case 't':
                    out += u'\t';
                    break;
                case '0':
                    out += u'\0';
                    break;
                case '\\':
                    out += u'\\';
                    break;
                case '"':
                    out += u'"';
                    break;
                case 'x': {
                    const int h1 = hexValue(static_cast<char>(at(i)));
                    const int h2 = h1 >= 0 ? hexValue(static_cast<char>(at(i + 1))) : -1;
                    if (h2 < 0) return false;
                    out += static_cast<char16_t>(h1 * 16 + h2);
                    i += 2;
                    break;
                }
                case 'u': {
                    int v = 0;
                    for (int k = 0; k < 4; ++k) {
                        const int h = hexValue(static_cast<char>(at(i + k)));
                        if (h < 0) return false;
                        v = v * 16 + h;
                    }
                    out += static_cast<char16_t>(v);
                    i += 4;
                    break;
                }
                default:
                    return false;
            }
        } else if (c < 0x80) {
            out += static_cast<char16_t>(c);
        } else {
            unsigned cp;
            int extra;
            if ((c & 0xE0) == 0xC0)
                cp = c & 0x1F, extra = 1;
            else if ((c & 0xF0) == 0xE0)
                cp = c & 0x0F, extra = 2;
            else if ((c & 0xF8) == 0xF0)
                cp = c & 0x07, extra = 3;
            else
                return false;
            while (extra--) {
                if ((at(i) & 0xC0) != 0x80) return false;
                cp = (cp << 6) | (at(i++) & 0x3F);
            }
            if (cp >= 0x10000) {
                cp -= 0x10000;
                out += static_cast<char16_t>(0xD800 + (cp >> 10));
                out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
            } else {
                out += static_cast<char16_t>(cp);
            }
        }
    }
    return i < tok.size() && tok[i] == '"';
}

// Splits the inside of [ ... ] at top-level commas, trimming blanks.
std::vector<std::string> splitList(std::string_view tok) {
    std::vector<std::string> items;
    std::string_view inner = tok.substr(1, tok.size() - 2);
    auto trim = [](std::string_view s) {
        while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
        while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
        return std::string(s);
    };
    if (trim(inner).empty()) return items;
    int depth = 0;
    std::size_t start = 0;
    for (std::size_t p = 0; p <= inner.size(); ++p) {
        if (p == inner.size() || (inner[p] == ',' && depth == 0)) {
            items.push_back(trim(inner.substr(start, p - start)));
            start = p + 1;
            continue;
        }
        const char c = inner[p];
        if (c == '"') {
            for (++p; p < inner.size() && inner[p] != '"'; ++p)
                if (inner[p] == '\\') ++p;
        } else if (c == '[' || c == '{') {
            ++depth;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return items;
}

// ---- printing ------------------------------------------------------------------

std::string format(const char* fmt, auto... args) {
    char buf[128];
    std::snprintf(buf, sizeof buf, fmt, args...);
    return buf;
}

// %.17g as the recording's printf writes it (a NaN as "nan" whatever its sign),
// without the C library's locale.
std::string printG17(double d) {
    if (std::isnan(d)) return "nan";
    if (std::isinf(d)) return d < 0 ? "-inf" : "inf";
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::general, 17);
    return std::string(buf, r.ptr);
}

std::string printR8(double d) {
    std::uint64_t bits;
    std::memcpy(&bits, &d, 8);
    return format("0x%016llx(", static_cast<unsigned long long>(bits)) + printG17(d) + ")";
}

std::string printR4(float f) {
    std::uint32_t bits;
    std::memcpy(&bits, &f, 4);
    return format("0x%08x(", bits) + printG17(static_cast<double>(f)) + ")";
}

std::string printCy(CY c) {
    const std::int64_t v = c.int64;
    const std::uint64_t u =
        v < 0 ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
    return format("%s%llu.%04llu", v < 0 ? "-" : "", static_cast<unsigned long long>(u / 10000),
                  static_cast<unsigned long long>(u % 10000));
}

std::string printDecimal(const DECIMAL& d) {
    unsigned __int128 v = (static_cast<unsigned __int128>(d.Hi32) << 64) | d.Lo64;
    std::string digits;
    do {
        digits += static_cast<char>('0' + static_cast<int>(v % 10));
        v /= 10;
    } while (v);
    const int scale = d.scale;
    while (static_cast<int>(digits.size()) <= scale) digits += '0';
    std::string out;
    if (d.sign & DECIMAL_NEG) out += '-';
    for (int i = static_cast<int>(digits.size()) - 1; i >= 0; --i) {
        out += digits[static_cast<std::size_t>(i)];
        if (i == scale && i > 0) out += '.';
    }
    if ((d.sign & ~DECIMAL_NEG) || d.scale > 28)
        out += format("(raw sign=0x%02x scale=%u)", d.sign, static_cast<unsigned>(d.scale));
    return out;
}

std::string escape(const OLECHAR* w, std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned c = w[i];
        if (c == '"')
            out += "\\\"";
        else if (c == '\\')
            out += "\\\\";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else if (c == '\t')
            out += "\\t";
        else if (c == 0)
            out += "\\0";
        else if (c >= 0x20 && c < 0x7f)
            out += static_cast<char>(c);
        else
            out += format("\\u%04X", c);
    }
    return out;
}

const char* hresultName(HRESULT hr) {
    switch (static_cast<std::uint32_t>(hr)) {
        case 0x00000000:
            return "S_OK";
        case 0x00000001:
            return "S_FALSE";
        case 0x80020003:
            return "DISP_E_MEMBERNOTFOUND";
        case 0x80020004:
            return "DISP_E_PARAMNOTFOUND";
        case 0x80020005:
            return "DISP_E_TYPEMISMATCH";
        case 0x80020006:
            return "DISP_E_UNKNOWNNAME";
        case 0x80020008:
            return "DISP_E_BADVARTYPE";
        case 0x80020009:
            return "DISP_E_EXCEPTION";
        case 0x8002000A:
            return "DISP_E_OVERFLOW";
        case 0x8002000B:
            return "DISP_E_BADINDEX";
        case 0x8002000C:
            return "DISP_E_UNKNOWNLCID";
        case 0x8002000D:
            return "DISP_E_ARRAYISLOCKED";
        case 0x8002000E:
            return "DISP_E_BADPARAMCOUNT";
        case 0x80020012:
            return "DISP_E_DIVBYZERO";
        case 0x80028CA0:
            return "TYPE_E_TYPEMISMATCH";
        case 0x80004001:
            return "E_NOTIMPL";
        case 0x80004002:
            return "E_NOINTERFACE";
        case 0x80004003:
            return "E_POINTER";
        case 0x80004005:
            return "E_FAIL";
        case 0x8000FFFF:
            return "E_UNEXPECTED";
        case 0x80070057:
            return "E_INVALIDARG";
        case 0x8007000E:
            return "E_OUTOFMEMORY";
        default:
            return "?";
    }
}

const char* vartypeName(VARTYPE t) {
    switch (t) {
        case VT_EMPTY:
            return "EMPTY";
        case VT_NULL:
            return "NULL";
        case VT_I2:
            return "I2";
        case VT_I4:
            return "I4";
        case VT_R4:
            return "R4";
        case VT_R8:
            return "R8";
        case VT_CY:
            return "CY";
        case VT_DATE:
            return "DATE";
        case VT_BSTR:
            return "BSTR";
        case VT_DISPATCH:
            return "DISPATCH";
        case VT_ERROR:
            return "ERROR";
        case VT_BOOL:
            return "BOOL";
        case VT_VARIANT:
            return "VARIANT";
        case VT_UNKNOWN:
            return "UNKNOWN";
        case VT_DECIMAL:
            return "DECIMAL";
        case VT_I1:
            return "I1";
        case VT_UI1:
            return "UI1";
        case VT_UI2:
            return "UI2";
        case VT_UI4:
            return "UI4";
        case VT_I8:
            return "I8";
        case VT_UI8:
            return "UI8";
        case VT_INT:
            return "INT";
        case VT_UINT:
            return "UINT";
        case VT_VOID:
            return "VOID";
        case VT_HRESULT:
            return "HRESULT";
        case VT_RECORD:
            return "RECORD";
        default:
            return "?";
    }
}

std::string printVartype(VARTYPE vt) {
    std::string out = (vt & 0xF000) ? format("0x%04X(", vt) : format("%u(", vt);
    if (vt & VT_BYREF) out += "BYREF|";
    if (vt & VT_ARRAY) out += "ARRAY|";
    if (vt & VT_VECTOR) out += "VECTOR|";
    if (vt & VT_RESERVED) out += "RESERVED|";
    out += vartypeName(vt & VT_TYPEMASK);
    return out + ")";
}

template <class T>
T load(const void* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// The value of type t stored at p.
std::string printValue(VARTYPE t, const void* p) {
    if (!p) return "nullptr";
    if (t & VT_ARRAY) {
        SAFEARRAY* sa = load<SAFEARRAY*>(p);
        if (!sa) return "array(null)";
        VARTYPE avt = 0;
        const VARTYPE et = t & VT_TYPEMASK;
        SafeArrayGetVartype(sa, &avt);
        const UINT dims = SafeArrayGetDim(sa);
        const UINT size = SafeArrayGetElemsize(sa);
        std::string out = std::string("array(") + vartypeName(avt);
        if (avt != et) out += std::string("!=") + vartypeName(et);
        ULONG total = 1;
        for (UINT d = 1; d <= dims; ++d) {
            LONG lb = 0, ub = 0;
            SafeArrayGetLBound(sa, d, &lb);
            SafeArrayGetUBound(sa, d, &ub);
            out += format(";%d..%d", lb, ub);
            total *= static_cast<ULONG>(ub - lb + 1);
        }
        out += ")[";
        void* data = nullptr;
        if (dims && SUCCEEDED(SafeArrayAccessData(sa, &data))) {
            for (ULONG k = 0; k < total && k < 64; ++k) {
                if (k) out += ',';
                out += printValue(avt, static_cast<const unsigned char*>(data) +
                                           static_cast<std::size_t>(k) * size);
            }
            if (total > 64) out += ",...";
            SafeArrayUnaccessData(sa);
        }
        return out + "]";
    }
    switch (t) {
        case VT_EMPTY:
        case VT_NULL:
            return "-";
        case VT_I1:
            return std::to_string(load<signed char>(p));
        case VT_UI1:
            return std::to_string(load<unsigned char>(p));
        case VT_I2:
            return std::to_string(load<SHORT>(p));
        case VT_UI2:
            return std::to_string(load<USHORT>(p));
        case VT_BOOL:
            return std::to_string(load<VARIANT_BOOL>(p));
        case VT_I4:
        case VT_INT:
            return std::to_string(load<LONG>(p));
        case VT_UI4:
        case VT_UINT:
            return std::to_string(load<ULONG>(p));
        case VT_ERROR:
        case VT_HRESULT:
            return format("0x%08X", load<std::uint32_t>(p));
        case VT_I8:
            return std::to_string(load<LONGLONG>(p));
        case VT_UI8:
            return std::to_string(load<ULONGLONG>(p));
        case VT_R4:
            return printR4(load<FLOAT>(p));
        case VT_R8:
        case VT_DATE:
            return printR8(load<DOUBLE>(p));
        case VT_CY:
            return printCy(load<CY>(p));
        case VT_DECIMAL:
            return printDecimal(load<DECIMAL>(p));
        case VT_BSTR: {
            BSTR s = load<BSTR>(p);
            if (!s) return "null";
            const UINT bytes = SysStringByteLen(s);
            std::string out = "\"" + escape(s, bytes / 2) + "\"";
            if (bytes & 1)
                out += format(" bytelen=%u lastbyte=0x%02X", bytes,
                              reinterpret_cast<const unsigned char*>(s)[bytes - 1]);
            return out;
        }
        case VT_DISPATCH:
        case VT_UNKNOWN:
            return load<void*>(p) ? "ptr" : "null";
        case VT_VARIANT:
            return "{" + printVariant(*static_cast<const VARIANT*>(p)) + "}";
        default:
            return format("raw:0x%016llx", load<unsigned long long>(p));
    }
}

}  // namespace

// ---- directives and tokens -------------------------------------------------------

bool applyDirective(std::string_view line, Directives& d) {
    while (!line.empty() && (line[0] == ' ' || line[0] == '\t')) line.remove_prefix(1);
    if (line.empty() || line[0] != '@') return false;
    line.remove_prefix(line.size() > 1 && line[1] == '@' ? 2 : 1);
    const std::string key = nextToken(line);
    const std::string value = nextToken(line);
    if (key == "mode") {
        if (value == "ex")
            d.mode = Mode::ex;
        else if (value == "plain")
            d.mode = Mode::plain;
        else if (value == "inplace")
            d.mode = Mode::inplace;
        else if (value == "copy")
            d.mode = Mode::copy;
        else if (value == "copyind")
            d.mode = Mode::copyind;
        else
            return false;
        return true;
    }
    std::int64_t n;
    if (!parseI64(value, n)) return false;
    if (key == "lcid")
        d.lcid = static_cast<LCID>(n);
    else if (key == "flags")
        d.flags = static_cast<USHORT>(n);
    else
        return false;
    return true;
}

std::string describe(const Directives& d) {
    static const char* const modes[] = {"ex", "plain", "inplace", "copy", "copyind"};
    std::string out;
    if (d.mode != Mode::ex) out += std::string("@mode ") + modes[static_cast<int>(d.mode)] + " ";
    if (d.lcid != 1033) out += "@lcid " + std::to_string(d.lcid) + " ";
    if (d.flags != 0) out += "@flags " + std::to_string(d.flags) + " ";
    return out;
}

std::string nextToken(std::string_view& rest) {
    std::size_t p = 0;
    while (p < rest.size() && (rest[p] == ' ' || rest[p] == '\t')) ++p;
    const std::size_t start = p;
    if (p == rest.size()) {
        rest = {};
        return {};
    }
    if (rest[p] == '"') {
        for (++p; p < rest.size() && rest[p] != '"'; ++p)
            if (rest[p] == '\\' && p + 1 < rest.size()) ++p;
        if (p < rest.size()) ++p;
    } else if (rest[p] == '[' || rest[p] == '{') {
        int depth = 0;
        while (p < rest.size()) {
            const char c = rest[p];
            if (c == '"') {
                for (++p; p < rest.size() && rest[p] != '"'; ++p)
                    if (rest[p] == '\\' && p + 1 < rest.size()) ++p;
                if (p < rest.size()) ++p;
                continue;
            }
            if (c == '[' || c == '{') {
                ++depth;
            } else if (c == ']' || c == '}') {
                if (--depth == 0) {
                    ++p;
                    break;
                }
            }
            ++p;
        }
    } else {
        while (p < rest.size() && rest[p] != ' ' && rest[p] != '\t') ++p;
    }
    std::string token(rest.substr(start, p - start));
    rest.remove_prefix(p);
    return token;
}

// ---- building source values ----------------------------------------------------------

// What a by-reference VARIANT points at, or an array element: one value of any type.
struct CaseValue::Storage {
    union {
        CHAR c;
        BYTE b;
        SHORT s;
        USHORT us;
        LONG l;
        ULONG ul;
        LONGLONG ll;
        ULONGLONG ull;
        FLOAT f;
        DOUBLE d;
        CY cy;
        BSTR bstr;
        VARIANT_BOOL vb;
        SCODE sc;
        DECIMAL dec;
        VARIANT var;
        SAFEARRAY* sa;
        IUnknown* unk;
    };
    Storage() { std::memset(static_cast<void*>(this), 0, sizeof *this); }
};

CaseValue::CaseValue() {
    VariantInit(&v_);
}

CaseValue::~CaseValue() {
    // What the conversion left in v_ is its own; by-reference storage is ours.
    if (!(v_.vt & VT_BYREF)) VariantClear(&v_);
    for (auto it = byref_.rbegin(); it != byref_.rend(); ++it) {
        const VARTYPE t = it->first;
        Storage& st = *it->second;
        if (t & VT_ARRAY)
            SafeArrayDestroy(st.sa);
        else if (t == VT_BSTR)
            SysFreeString(st.bstr);
        else if (t == VT_VARIANT && !(st.var.vt & VT_BYREF))
            VariantClear(&st.var);
    }
}

std::optional<std::string> CaseValue::build(VARTYPE vt, const std::string& token) {
    return buildInto(vt, token, v_);
}

std::optional<std::string> CaseValue::buildInto(VARTYPE vt, const std::string& token, VARIANT& v) {
    VariantInit(&v);
    if (vt & VT_BYREF) {
        auto st = std::make_unique<Storage>();
        const VARTYPE t = vt & ~VT_BYREF;
        Storage* raw = st.get();
        byref_.emplace_back(t, std::move(st));
        if (auto err = fill(t, token, *raw)) {
            byref_.back().first = VT_EMPTY;
            return err;
        }
        v.vt = vt;
        v.byref = raw;
        return std::nullopt;
    }
    if (vt == VT_VARIANT) return "plain VT_VARIANT cannot be a source (use 0x400C)";
    Storage st;
    if (auto err = fill(vt, token, st)) return err;
    if (vt == VT_DECIMAL)
        v.decVal = st.dec;
    else
        std::memcpy(&v.llVal, &st, sizeof(v.llVal) * 2);
    v.vt = vt;
    return std::nullopt;
}

std::optional<std::string> CaseValue::fill(VARTYPE t, const std::string& token, Storage& st) {
    std::int64_t i64 = 0;
    const char* const bad = "bad value for the source type";
    if (t & VT_ARRAY) {
        const VARTYPE et = t & VT_TYPEMASK;
        if (token.empty() || token[0] != '[') return "array value must be [..]";
        const auto items = splitList(token);
        SAFEARRAYBOUND bound{static_cast<ULONG>(items.size()), 0};
        SAFEARRAY* sa = SafeArrayCreate(et, 1, &bound);
        if (!sa) return "SafeArrayCreate failed";
        for (std::size_t k = 0; k < items.size(); ++k) {
            Storage es;
            LONG index = static_cast<LONG>(k);
            if (auto err = fill(et, items[k], es)) {
                SafeArrayDestroy(sa);
                return err;
            }
            void* pv = et == VT_BSTR                             ? static_cast<void*>(es.bstr)
                       : (et == VT_UNKNOWN || et == VT_DISPATCH) ? static_cast<void*>(es.unk)
                                                                 : static_cast<void*>(&es);
            const HRESULT hr = SafeArrayPutElement(sa, &index, pv);
            if (et == VT_BSTR)
                SysFreeString(es.bstr);
            else if (et == VT_VARIANT && !(es.var.vt & VT_BYREF))
                VariantClear(&es.var);
            if (FAILED(hr)) {
                SafeArrayDestroy(sa);
                return "SafeArrayPutElement failed";
            }
        }
        st.sa = sa;
        return std::nullopt;
    }
    switch (t) {
        case VT_EMPTY:
        case VT_NULL:
            return std::nullopt;
        case VT_I1:
            if (!parseI64(token, i64)) return bad;
            st.c = static_cast<CHAR>(i64);
            return std::nullopt;
        case VT_UI1:
            if (!parseI64(token, i64)) return bad;
            st.b = static_cast<BYTE>(i64);
            return std::nullopt;
        case VT_I2:
            if (!parseI64(token, i64)) return bad;
            st.s = static_cast<SHORT>(i64);
            return std::nullopt;
        case VT_UI2:
            if (!parseI64(token, i64)) return bad;
            st.us = static_cast<USHORT>(i64);
            return std::nullopt;
        case VT_BOOL:
            if (!parseI64(token, i64)) return bad;
            st.vb = static_cast<VARIANT_BOOL>(i64);
            return std::nullopt;
        case VT_I4:
        case VT_INT:
            if (!parseI64(token, i64)) return bad;
            st.l = static_cast<LONG>(i64);
            return std::nullopt;
        case VT_UI4:
        case VT_UINT:
            if (!parseI64(token, i64)) return bad;
            st.ul = static_cast<ULONG>(i64);
            return std::nullopt;
        case VT_ERROR:
        case VT_HRESULT:
            if (!parseI64(token, i64)) return bad;
            st.sc = static_cast<SCODE>(i64);
            return std::nullopt;
        case VT_I8:
        case VT_UI8:
            if (!parseI64(token, i64)) return bad;
            st.ll = i64;
            return std::nullopt;
        case VT_R4:
            if (!parseR4(token, st.f)) return bad;
            return std::nullopt;
        case VT_R8:
        case VT_DATE:
            if (!parseR8(token, st.d)) return bad;
            return std::nullopt;
        case VT_CY:
            if (!parseCy(token, st.cy)) return bad;
            return std::nullopt;
        case VT_DECIMAL:
            if (!parseDecimal(token, st.dec)) return bad;
            return std::nullopt;
        case VT_BSTR: {
            if (token == "null") {
                st.bstr = nullptr;
                return std::nullopt;
            }
            std::u16string w;
            if (!unquote(token, w)) return bad;
            st.bstr = SysAllocStringLen(w.data(), static_cast<UINT>(w.size()));
            return std::nullopt;
        }
        case VT_DISPATCH:
        case VT_UNKNOWN:
            if (token != "null") return "only null interface pointers are supported";
            return std::nullopt;
        case VT_VARIANT: {
            if (token.size() < 2 || token.front() != '{' || token.back() != '}')
                return "VARIANT value must be {VT VALUE}";
            std::string_view inner(token);
            inner = inner.substr(1, inner.size() - 2);
            const std::string tvt = nextToken(inner);
            const std::string tval = nextToken(inner);
            if (tvt.empty() || tval.empty() || !parseI64(tvt, i64)) return "bad {VT VALUE}";
            return buildInto(static_cast<VARTYPE>(i64), tval, st.var);
        }
        default:
            if (parseI64(token, i64)) st.ll = i64;
            return std::nullopt;
    }
}

// ---- running a case ------------------------------------------------------------------

std::string run(const Platform& p, const Directives& d, std::string_view input) {
    std::string_view rest = input;
    const std::string tsrc = nextToken(rest);
    const std::string tval = nextToken(rest);
    const std::string ttgt = nextToken(rest);
    std::int64_t srcVt = 0, tgtVt = 0;
    if (tsrc.empty() || tval.empty() || !parseI64(tsrc, srcVt)) return "BADCASE need SRC VALUE TGT";
    const bool copying = d.mode == Mode::copy || d.mode == Mode::copyind;
    if (!copying && (ttgt.empty() || !parseI64(ttgt, tgtVt))) return "BADCASE need TGT";

    CaseValue src;
    if (auto err = src.build(static_cast<VARTYPE>(srcVt), tval)) return "BADCASE " + *err;
    VARIANT dst;
    VariantInit(&dst);
    const auto vt = static_cast<VARTYPE>(tgtVt);
    HRESULT hr;
    switch (d.mode) {
        case Mode::ex:
            hr = p.changeTypeEx(&dst, &src.get(), d.lcid, d.flags, vt);
            break;
        case Mode::plain:
            hr = p.changeType(&dst, &src.get(), d.flags, vt);
            break;
        case Mode::inplace:
            hr = p.changeTypeEx(&src.get(), &src.get(), d.lcid, d.flags, vt);
            break;
        case Mode::copy:
            hr = p.copy(&dst, &src.get());
            break;
        default:
            hr = p.copyInd(&dst, &src.get());
            break;
    }
    std::string out =
        "hr=" + printHresult(hr) + " " + printVariant(d.mode == Mode::inplace ? src.get() : dst);
    VariantClear(&dst);
    return out;
}

std::string printHresult(HRESULT hr) {
    return format("0x%08X(%s)", static_cast<std::uint32_t>(hr), hresultName(hr));
}

std::string printVariant(const VARIANT& v) {
    const VARTYPE vt = v.vt;
    std::string out = "vt=" + printVartype(vt) + " val=";
    if (vt & VT_BYREF) return out + "&" + printValue(vt & ~VT_BYREF, v.byref);
    if (vt == VT_DECIMAL) return out + printValue(vt, &v.decVal);
    return out + printValue(vt, &v.llVal);
}

}  // namespace qf::test::vct
