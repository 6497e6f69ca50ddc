// Text forms of HRESULTs, VARTYPEs, VARIANTs and SAFEARRAY descriptors in the
// notation of the recorded platform answers under tests/data/oracle, so that
// our results can be compared with them line by line.
#pragma once

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>

#include "quillform/oleauto.h"

namespace qf::test {

// Output is limited to 511 characters and anything longer is cut without notice, so texts of open
// length are put together with += from short pieces. The arguments go through C varargs and must
// match the format exactly; a std::string cannot be passed.
template <class... A>
std::string format(const char* fmt, A... args) {
    char buf[512];
    std::snprintf(buf, sizeof buf, fmt, args...);
    return buf;
}

// HRESULT is signed and failure codes are negative, so the value is made unsigned to match the hex
// constants. An unlisted code gives "?", and hrText still shows its number.
inline const char* hrName(HRESULT hr) {
    switch (static_cast<std::uint32_t>(hr)) {
        case 0x00000000:
            return "S_OK";
        case 0x00000001:
            return "S_FALSE";
        case 0x80020005:
            return "DISP_E_TYPEMISMATCH";
        case 0x80020008:
            return "DISP_E_BADVARTYPE";
        case 0x8002000A:
            return "DISP_E_OVERFLOW";
        case 0x8002000B:
            return "DISP_E_BADINDEX";
        case 0x8002000D:
            return "DISP_E_ARRAYISLOCKED";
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

// E_INVALIDARG, for example, becomes "0x80070057(E_INVALIDARG)".
inline std::string hrText(HRESULT hr) {
    return format("0x%08X(%s)", static_cast<unsigned>(hr), hrName(hr));
}

// Expects a bare type: with a flag such as VT_BYREF still set no case matches and the result is
// "?". vtText masks the flags off first.
inline const char* vtBaseName(VARTYPE t) {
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

// The top four bits are flags. With any of them set the number is written in hex, otherwise in
// decimal: VT_I4 gives "3(I4)" and VT_BYREF|VT_I4 gives "0x4003(BYREF|I4)". The order of the flag
// names is part of the notation and must not change, or equal types would no longer compare as
// equal text.
inline std::string vtText(VARTYPE vt) {
    std::string s = (vt & 0xF000) ? format("0x%04X(", vt) : format("%u(", vt);
    if (vt & VT_BYREF) s += "BYREF|";
    if (vt & VT_ARRAY) s += "ARRAY|";
    if (vt & VT_VECTOR) s += "VECTOR|";
    if (vt & VT_RESERVED) s += "RESERVED|";
    return s + vtBaseName(vt & VT_TYPEMASK) + ")";
}

inline std::string escaped(const OLECHAR* w, std::size_t n) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned c = w[i];
        if (c == '"')
            s += "\\\"";
        else if (c == '\\')
            s += "\\\\";
        else if (c == '\n')
            s += "\\n";
        else if (c == '\r')
            s += "\\r";
        else if (c == '\t')
            s += "\\t";
        else if (c == 0)
            s += "\\0";
        else if (c >= 0x20 && c < 0x7f)
            s += static_cast<char>(c);
        else
            s += format("\\u%04X", c);
    }
    return s;
}

// Declared ahead because the two functions call each other: a VARIANT holds a value, and that
// value may itself be a VARIANT or an array of them.
inline std::string variantText(const VARIANT* v);

// Copies the bytes instead of casting the pointer, so p need not be aligned for T and may point at
// storage of another type. T must be trivially copyable.
template <class T>
T loadAs(const void* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// The value of type t stored at p.
inline std::string valueText(VARTYPE t, const void* p) {
    if (!p) return "nullptr";
    if (t & VT_ARRAY) {
        // For an array, p is the address of the SAFEARRAY pointer, as it lies in a VARIANT, and
        // not the address of the descriptor.
        SAFEARRAY* sa = loadAs<SAFEARRAY*>(p);
        if (!sa) return "array(null)";
        VARTYPE avt = 0;
        SafeArrayGetVartype(sa, &avt);
        const VARTYPE et = t & VT_TYPEMASK;
        const UINT dims = SafeArrayGetDim(sa);
        const UINT es = SafeArrayGetElemsize(sa);
        std::string s = std::string("array(") + vtBaseName(avt);
        // The array's own element type is written first. If the VARIANT claims another, both
        // appear, as in "I4!=I2".
        if (avt != et) s += std::string("!=") + vtBaseName(et);
        // The element count is the product of the extents: bounds 0..2 and 1..4 give 3 * 4 = 12.
        // Dimensions are counted from 1 in these calls. An empty dimension such as 0..-1 makes the
        // total 0.
        ULONG total = 1;
        for (UINT d = 1; d <= dims; ++d) {
            LONG lb = 0, ub = 0;
            SafeArrayGetLBound(sa, d, &lb);
            SafeArrayGetUBound(sa, d, &ub);
            s += format(";%d..%d", lb, ub);
            total *= static_cast<ULONG>(ub - lb + 1);
        }
        s += ")[";
        unsigned char* data;
        // Access locks the array, and only a successful access may be undone below. An array
        // without data keeps its empty brackets. The test of dims matters because the total would
        // still be 1 with no dimensions at all.
        if (dims && SUCCEEDED(SafeArrayAccessData(sa, reinterpret_cast<void**>(&data)))) {
            // Elements are listed in memory order, at most 64 of them; ",..." marks a longer
            // array. They are read with the array's own type and element size, so a wrong type in
            // the VARIANT does not change how the memory is read.
            for (ULONG k = 0; k < total && k < 64; ++k) {
                if (k) s += ',';
                s += valueText(avt, data + std::size_t{k} * es);
            }
            if (total > 64) s += ",...";
            SafeArrayUnaccessData(sa);
        }
        return s + "]";
    }
    switch (t) {
        case VT_EMPTY:
        case VT_NULL:
            return "-";
        case VT_I1:
            return format("%d", loadAs<signed char>(p));
        case VT_UI1:
            return format("%u", loadAs<unsigned char>(p));
        case VT_I2:
        case VT_BOOL:
            // A BOOL is written as its number, so VARIANT_TRUE shows as -1 and any other non-zero
            // value stays visible.
            return format("%d", loadAs<SHORT>(p));
        case VT_UI2:
            return format("%u", loadAs<USHORT>(p));
        case VT_I4:
        case VT_INT:
            return format("%d", loadAs<LONG>(p));
        case VT_UI4:
        case VT_UINT:
            return format("%u", loadAs<ULONG>(p));
        case VT_ERROR:
        case VT_HRESULT:
            return format("0x%08X", loadAs<ULONG>(p));
        case VT_I8:
            return format("%" PRId64, loadAs<LONGLONG>(p));
        case VT_UI8:
            return format("%" PRIu64, loadAs<ULONGLONG>(p));
        case VT_R4: {
            // The bits are written beside the decimal value because they also tell apart what
            // decimals may not, such as different NaNs. The value 1 gives "0x3f800000(1)".
            const auto f = loadAs<FLOAT>(p);
            return format("0x%08x(%.17g)", loadAs<std::uint32_t>(p), static_cast<double>(f));
        }
        case VT_R8:
        case VT_DATE:
            return format("0x%016" PRIx64 "(%.17g)", loadAs<std::uint64_t>(p), loadAs<double>(p));
        case VT_BSTR: {
            const BSTR s = loadAs<BSTR>(p);
            if (!s) return "null";
            // The length comes from the BSTR's byte count, which may be odd. With 5 bytes, two
            // characters are written as text and the fifth byte follows as lastbyte, so it is not
            // lost from the comparison.
            const UINT bl = SysStringByteLen(s);
            std::string out = "\"" + escaped(s, bl / 2) + "\"";
            if (bl & 1)
                out += format(" bytelen=%u lastbyte=0x%02X", bl,
                              reinterpret_cast<const unsigned char*>(s)[bl - 1]);
            return out;
        }
        case VT_DISPATCH:
        case VT_UNKNOWN:
            // Addresses differ from run to run, so only null or not null can be compared.
            return loadAs<void*>(p) ? "ptr" : "null";
        case VT_VARIANT:
            return "{" + variantText(static_cast<const VARIANT*>(p)) + "}";
        default:
            // Reads eight bytes whatever the type, so p must point at no fewer than that.
            return format("raw:0x%016" PRIx64, loadAs<std::uint64_t>(p));
    }
}

inline std::string variantText(const VARIANT* v) {
    const VARTYPE vt = v->vt;
    std::string s = "vt=" + vtText(vt) + " val=";
    // The flag is removed and the stored pointer becomes the value's address; a null pointer then
    // gives "&nullptr".
    if (vt & VT_BYREF) return s + "&" + valueText(vt & ~VT_BYREF, v->byref);
    // A DECIMAL fills the whole VARIANT, overlapping even vt, so it does not begin at the place
    // where the other values do. Those share one address in the union, and llVal stands for all of
    // them.
    if (vt == VT_DECIMAL) return s + "(decimal)";
    return s + valueText(vt, &v->llVal);
}

inline std::string arrayText(SAFEARRAY* sa) {
    VARTYPE vt = VT_EMPTY;
    SafeArrayGetVartype(sa, &vt);
    // Passes the address of the local pointer, since valueText expects a pointer to the SAFEARRAY
    // pointer. The type comes from the array itself, so the "!=" form cannot appear here.
    return valueText(VT_ARRAY | vt, &sa);
}

inline std::string descText(const SAFEARRAY* sa) {
    if (!sa) return "psa=NULL";
    // The data pointer is reduced to "set" or "NULL" because its address is different in each run.
    return format("cDims=%u fFeatures=0x%04X cbElements=%u cLocks=%u pvData=%s", sa->cDims,
                  sa->fFeatures, sa->cbElements, sa->cLocks, sa->pvData ? "set" : "NULL");
}

}  // namespace qf::test
