#include "tests/support/oracle_print.h"

#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "tests/support/oracle_text.h"

namespace qf::test {

namespace {

template <class Code>
struct Name {
    Code code;
    const char* name;
};

constexpr Name<std::uint32_t> kHresultNames[] = {
    {0x00000000, "S_OK"},
    {0x00000001, "S_FALSE"},
    {0x80020003, "DISP_E_MEMBERNOTFOUND"},
    {0x80020004, "DISP_E_PARAMNOTFOUND"},
    {0x80020005, "DISP_E_TYPEMISMATCH"},
    {0x80020006, "DISP_E_UNKNOWNNAME"},
    {0x80020008, "DISP_E_BADVARTYPE"},
    {0x80020009, "DISP_E_EXCEPTION"},
    {0x8002000A, "DISP_E_OVERFLOW"},
    {0x8002000B, "DISP_E_BADINDEX"},
    {0x8002000C, "DISP_E_UNKNOWNLCID"},
    {0x8002000D, "DISP_E_ARRAYISLOCKED"},
    {0x8002000E, "DISP_E_BADPARAMCOUNT"},
    {0x80020012, "DISP_E_DIVBYZERO"},
    {0x80028CA0, "TYPE_E_TYPEMISMATCH"},
    {0x80004001, "E_NOTIMPL"},
    {0x80004002, "E_NOINTERFACE"},
    {0x80004003, "E_POINTER"},
    {0x80004005, "E_FAIL"},
    {0x8000FFFF, "E_UNEXPECTED"},
    {0x80070057, "E_INVALIDARG"},
    {0x8007000E, "E_OUTOFMEMORY"},
};

constexpr Name<VARTYPE> kVartypeNames[] = {
    {VT_EMPTY, "EMPTY"},     {VT_NULL, "NULL"},
    {VT_I2, "I2"},           {VT_I4, "I4"},
    {VT_R4, "R4"},           {VT_R8, "R8"},
    {VT_CY, "CY"},           {VT_DATE, "DATE"},
    {VT_BSTR, "BSTR"},       {VT_DISPATCH, "DISPATCH"},
    {VT_ERROR, "ERROR"},     {VT_BOOL, "BOOL"},
    {VT_VARIANT, "VARIANT"}, {VT_UNKNOWN, "UNKNOWN"},
    {VT_DECIMAL, "DECIMAL"}, {VT_I1, "I1"},
    {VT_UI1, "UI1"},         {VT_UI2, "UI2"},
    {VT_UI4, "UI4"},         {VT_I8, "I8"},
    {VT_UI8, "UI8"},         {VT_INT, "INT"},
    {VT_UINT, "UINT"},       {VT_VOID, "VOID"},
    {VT_HRESULT, "HRESULT"}, {VT_RECORD, "RECORD"},
};

template <class Code, std::size_t N>
const char* nameOf(const Name<Code> (&names)[N], Code code) {
    for (const auto& n : names)
        if (n.code == code) return n.name;
    return "?";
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

template <class T>
T load(const void* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

}  // namespace

std::string format(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    va_list again;
    va_copy(again, args);
    const int n = std::vsnprintf(nullptr, 0, fmt, args);
    va_end(args);
    std::string out(n > 0 ? static_cast<std::size_t>(n) : 0, '\0');
    if (n > 0) std::vsnprintf(out.data(), out.size() + 1, fmt, again);
    va_end(again);
    return out;
}

const char* hresultName(HRESULT hr) {
    return nameOf(kHresultNames, static_cast<std::uint32_t>(hr));
}

std::string printHresult(HRESULT hr) {
    return format("0x%08X(%s)", static_cast<std::uint32_t>(hr), hresultName(hr));
}

const char* vartypeName(VARTYPE base) {
    return nameOf(kVartypeNames, base);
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
            std::string out = "\"" + oracleEscape(std::u16string_view(s, bytes / 2)) + "\"";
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

std::string printVariant(const VARIANT& v) {
    const VARTYPE vt = v.vt;
    std::string out = "vt=" + printVartype(vt) + " val=";
    if (vt & VT_BYREF) return out + "&" + printValue(vt & ~VT_BYREF, v.byref);
    if (vt == VT_DECIMAL) return out + printValue(vt, &v.decVal);
    return out + printValue(vt, &v.llVal);
}

std::string printArray(SAFEARRAY* sa) {
    VARTYPE vt = VT_EMPTY;
    SafeArrayGetVartype(sa, &vt);
    return printValue(VT_ARRAY | vt, &sa);
}

std::string printDescriptor(const SAFEARRAY* sa) {
    if (!sa) return "psa=NULL";
    return format("cDims=%u fFeatures=0x%04X cbElements=%u cLocks=%u pvData=%s", sa->cDims,
                  sa->fFeatures, sa->cbElements, sa->cLocks, sa->pvData ? "set" : "NULL");
}

}  // namespace qf::test
