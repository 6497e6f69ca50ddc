#include "tests/support/oracle_vct.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "tests/support/oracle_print.h"
#include "tests/support/oracle_text.h"

namespace qf::test::vct {

namespace {

// ---- numbers in the input ----------------------------------------------------

bool startsWith(std::string_view s, std::string_view prefix) {
    return s.substr(0, prefix.size()) == prefix;
}

// The floating-point value with the bits b.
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
        if (!parseOracleInteger(s, bits)) return false;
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
        if (!parseOracleInteger(s, bits)) return false;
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
        if (!parseOracleInteger(s.substr(4), r)) return false;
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

// The directive's words for each Mode, in the enumeration's order.
constexpr const char* kModeNames[] = {"ex", "plain", "inplace", "copy", "copyind"};

}  // namespace

// ---- directives and tokens -------------------------------------------------------

bool applyDirective(std::string_view line, Directives& d) {
    while (!line.empty() && (line[0] == ' ' || line[0] == '\t')) line.remove_prefix(1);
    if (line.empty() || line[0] != '@') return false;
    line.remove_prefix(line.size() > 1 && line[1] == '@' ? 2 : 1);
    const std::string key = nextOracleToken(line);
    const std::string value = nextOracleToken(line);
    if (key == "mode") {
        for (std::size_t m = 0; m < std::size(kModeNames); ++m) {
            if (value == kModeNames[m]) {
                d.mode = static_cast<Mode>(m);
                return true;
            }
        }
        return false;
    }
    std::int64_t n;
    if (!parseOracleInteger(value, n)) return false;
    if (key == "lcid")
        d.lcid = static_cast<LCID>(n);
    else if (key == "flags")
        d.flags = static_cast<USHORT>(n);
    else
        return false;
    return true;
}

std::string describe(const Directives& d) {
    std::string out;
    if (d.mode != Mode::ex)
        out += std::string("@mode ") + kModeNames[static_cast<int>(d.mode)] + " ";
    if (d.lcid != 1033) out += "@lcid " + std::to_string(d.lcid) + " ";
    if (d.flags != 0) out += "@flags " + std::to_string(d.flags) + " ";
    return out;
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
            if (!parseOracleInteger(token, i64)) return bad;
            st.c = static_cast<CHAR>(i64);
            return std::nullopt;
        case VT_UI1:
            if (!parseOracleInteger(token, i64)) return bad;
            st.b = static_cast<BYTE>(i64);
            return std::nullopt;
        case VT_I2:
            if (!parseOracleInteger(token, i64)) return bad;
            st.s = static_cast<SHORT>(i64);
            return std::nullopt;
        case VT_UI2:
            if (!parseOracleInteger(token, i64)) return bad;
            st.us = static_cast<USHORT>(i64);
            return std::nullopt;
        case VT_BOOL:
            if (!parseOracleInteger(token, i64)) return bad;
            st.vb = static_cast<VARIANT_BOOL>(i64);
            return std::nullopt;
        case VT_I4:
        case VT_INT:
            if (!parseOracleInteger(token, i64)) return bad;
            st.l = static_cast<LONG>(i64);
            return std::nullopt;
        case VT_UI4:
        case VT_UINT:
            if (!parseOracleInteger(token, i64)) return bad;
            st.ul = static_cast<ULONG>(i64);
            return std::nullopt;
        case VT_ERROR:
        case VT_HRESULT:
            if (!parseOracleInteger(token, i64)) return bad;
            st.sc = static_cast<SCODE>(i64);
            return std::nullopt;
        case VT_I8:
        case VT_UI8:
            if (!parseOracleInteger(token, i64)) return bad;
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
            if (!decodeOracleString(token, w)) return bad;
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
            const std::string tvt = nextOracleToken(inner);
            const std::string tval = nextOracleToken(inner);
            if (tvt.empty() || tval.empty() || !parseOracleInteger(tvt, i64))
                return "bad {VT VALUE}";
            return buildInto(static_cast<VARTYPE>(i64), tval, st.var);
        }
        default:
            if (parseOracleInteger(token, i64)) st.ll = i64;
            return std::nullopt;
    }
}

// ---- running a case ------------------------------------------------------------------

std::string run(const Directives& d, std::string_view input) {
    std::string_view rest = input;
    const std::string tsrc = nextOracleToken(rest);
    const std::string tval = nextOracleToken(rest);
    const std::string ttgt = nextOracleToken(rest);
    std::int64_t srcVt = 0, tgtVt = 0;
    if (tsrc.empty() || tval.empty() || !parseOracleInteger(tsrc, srcVt))
        return "BADCASE need SRC VALUE TGT";
    const bool copying = d.mode == Mode::copy || d.mode == Mode::copyind;
    if (!copying && (ttgt.empty() || !parseOracleInteger(ttgt, tgtVt))) return "BADCASE need TGT";

    CaseValue src;
    if (auto err = src.build(static_cast<VARTYPE>(srcVt), tval)) return "BADCASE " + *err;
    VARIANT dst;
    VariantInit(&dst);
    const auto vt = static_cast<VARTYPE>(tgtVt);
    HRESULT hr;
    switch (d.mode) {
        case Mode::ex:
            hr = VariantChangeTypeEx(&dst, &src.get(), d.lcid, d.flags, vt);
            break;
        case Mode::plain:
            hr = VariantChangeType(&dst, &src.get(), d.flags, vt);
            break;
        case Mode::inplace:
            hr = VariantChangeTypeEx(&src.get(), &src.get(), d.lcid, d.flags, vt);
            break;
        case Mode::copy:
            hr = VariantCopy(&dst, &src.get());
            break;
        default:
            hr = VariantCopyInd(&dst, &src.get());
            break;
    }
    std::string out =
        "hr=" + printHresult(hr) + " " + printVariant(d.mode == Mode::inplace ? src.get() : dst);
    VariantClear(&dst);
    return out;
}

std::string trimmed(std::string s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.pop_back();
    std::size_t b = 0;
    while (b < s.size() && (s[b] == ' ' || s[b] == '\t')) ++b;
    return s.substr(b);
}

void writeOurAnswers(std::istream& in, std::ostream& out) {
    Directives d;
    std::string line;
    while (std::getline(in, line)) {
        const std::string t = trimmed(line);
        if (t.empty() || t[0] == '#') {
            out << line << "\n";
        } else if (t[0] == '@') {
            applyDirective(t, d);
            out << line << "\n";
        } else {
            const std::string input = line.substr(0, line.find(" => "));
            out << input << " => " << run(d, input) << "\n";
        }
    }
}

}  // namespace qf::test::vct
