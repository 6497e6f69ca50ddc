// VarNumFromParseNum and the exact conversions of a parsed number: to integers,
// CY and DECIMAL by decimal arithmetic with ties to even, to R4 and R8 correctly
// rounded.
//
// Type choice, from the types dwVtBits allows, the first that holds the value:
//   an integer value (nPwr10 >= 0):   I1 UI1 I2 UI2 I4 UI4 I8 UI8 R4 R8 CY DECIMAL
//   hexadecimal or octal:             I1 UI1 I2 UI2 I4 UI4 I8 UI8 DECIMAL R4 R8 CY
//   a value with a fraction:          R4 R8 CY DECIMAL; when none of them is
//                                     allowed, the integers (the value rounded)
// and DISP_E_OVERFLOW when none does. R4 does not hold a value that R8 holds
// but R4 would round to zero.
//
// A hexadecimal or octal number is a bit pattern: it fits an integer type when it
// has no more bits than the type, and a signed type reads the top bit as the sign
// (&HFFFF is -1 as I2 and 65535 as I4; every 64-bit pattern fits I8 and UI8). Its
// sign characters are not applied, as the platform never applies them. DECIMAL
// takes up to 64 bits as an unsigned number. R4, R8 and CY take the 32-bit I4
// pattern (&HFFFFFFFF is -1) and refuse wider ones: the platform documents such
// text as 32 bits wide, and its own answers for wider patterns in these types
// drop the sign of some and refuse the rest.
#include <charconv>
#include <cstring>
#include <limits>

#include "variant_from_string_internal.h"

namespace qf::platform::text {

namespace {

using u128 = unsigned __int128;

bool mulAdd10(u128& v, unsigned digit) {
    constexpr u128 kMax = ~static_cast<u128>(0);
    if (v > (kMax - digit) / 10) return false;
    v = v * 10 + digit;
    return true;
}

template <typename T>
HRESULT toBinaryFloat(const DecimalView& n, T& out) {
    if (n.isZero()) {
        out = n.negative ? -T(0) : T(0);
        return S_OK;
    }
    // "<digits>[1]e<exponent>": a dropped non-zero rest stands as one more digit,
    // which lies on the same side of every rounding boundary (see kDigitCapacity).
    char buf[kDigitCapacity + 24];
    const int kept = n.count < kDigitCapacity ? n.count : kDigitCapacity;
    bool sticky = n.inexact;
    for (int i = kept; i < n.count && !sticky; ++i) sticky = n.digits[i] != 0;
    char* p = buf;
    for (int i = 0; i < kept; ++i) *p++ = static_cast<char>('0' + n.digits[i]);
    long long exponent = static_cast<long long>(n.pwr10) + (n.count - kept);
    if (sticky) {
        *p++ = '1';
        --exponent;
    }
    *p++ = 'e';
    p = std::to_chars(p, buf + sizeof buf, exponent).ptr;
    T value{};
    const auto r = std::from_chars(buf, p, value);
    if (r.ec == std::errc::result_out_of_range) {
        // Out of range one way or the other: the magnitude's decimal exponent says which.
        if (static_cast<long long>(n.pwr10) + n.count > 0) return DISP_E_OVERFLOW;
        value = T(0);
    } else if (r.ec != std::errc()) {
        return DISP_E_TYPEMISMATCH;
    }
    out = n.negative ? -value : value;
    return S_OK;
}

}  // namespace

RoundedMagnitude roundMagnitude(const DecimalView& n, int scale) {
    if (n.isZero()) return {0, false};
    const long long e = static_cast<long long>(n.pwr10) + scale;
    const long long whole = n.count + e;  // digits before the decimal point
    if (whole > 40) return {0, true};
    u128 v = 0;
    const long long used = whole < n.count ? whole : n.count;
    for (long long i = 0; i < used; ++i)
        if (!mulAdd10(v, n.digits[i])) return {0, true};
    for (long long i = n.count; i < whole; ++i)
        if (!mulAdd10(v, 0)) return {0, true};
    if (whole >= 0 && whole < n.count) {
        const unsigned r = n.digits[whole];
        bool rest = n.inexact;
        for (int i = static_cast<int>(whole) + 1; i < n.count && !rest; ++i)
            rest = n.digits[i] != 0;
        const bool up = r > 5 || (r == 5 && (rest || (v & 1) != 0));
        if (up && ++v == 0) return {0, true};
    }
    return {v, false};
}

HRESULT toDouble(const DecimalView& n, double& out) {
    return toBinaryFloat(n, out);
}

HRESULT toFloat(const DecimalView& n, float& out) {
    // What R8 still sees but R4 cannot hold is out of R4's range; what even R8
    // reads as zero is a zero. The same limits the platform applies.
    double wide;
    HRESULT hr = toBinaryFloat(n, wide);
    if (FAILED(hr)) return hr;
    if (wide == 0) {
        out = static_cast<float>(wide);
        return S_OK;
    }
    hr = toBinaryFloat(n, out);
    if (SUCCEEDED(hr) && out == 0) return DISP_E_OVERFLOW;
    return hr;
}

}  // namespace qf::platform::text

namespace {

using namespace qf::platform::text;
using u128 = unsigned __int128;

// The types VarNumFromParseNum can produce, in the order it tries them.
enum class Kind { I1, UI1, I2, UI2, I4, UI4, I8, UI8, R4, R8, CY, DEC };

struct KindInfo {
    Kind kind;
    ULONG bit;
};
constexpr KindInfo kPatternOrder[] = {
    {Kind::I1, VTBIT_I1},   {Kind::UI1, VTBIT_UI1}, {Kind::I2, VTBIT_I2},
    {Kind::UI2, VTBIT_UI2}, {Kind::I4, VTBIT_I4},   {Kind::UI4, VTBIT_UI4},
    {Kind::I8, VTBIT_I8},   {Kind::UI8, VTBIT_UI8}, {Kind::DEC, VTBIT_DECIMAL},
    {Kind::R4, VTBIT_R4},   {Kind::R8, VTBIT_R8},   {Kind::CY, VTBIT_CY},
};
constexpr KindInfo kIntegerOrder[] = {
    {Kind::I1, VTBIT_I1}, {Kind::UI1, VTBIT_UI1}, {Kind::I2, VTBIT_I2}, {Kind::UI2, VTBIT_UI2},
    {Kind::I4, VTBIT_I4}, {Kind::UI4, VTBIT_UI4}, {Kind::I8, VTBIT_I8}, {Kind::UI8, VTBIT_UI8},
    {Kind::R4, VTBIT_R4}, {Kind::R8, VTBIT_R8},   {Kind::CY, VTBIT_CY}, {Kind::DEC, VTBIT_DECIMAL},
};
constexpr KindInfo kFractionOrder[] = {
    {Kind::R4, VTBIT_R4},
    {Kind::R8, VTBIT_R8},
    {Kind::CY, VTBIT_CY},
    {Kind::DEC, VTBIT_DECIMAL},
};
constexpr ULONG kFractionBits = VTBIT_R4 | VTBIT_R8 | VTBIT_CY | VTBIT_DECIMAL;

struct IntegerRange {
    Kind kind;
    VARTYPE vt;
    int bits;
    bool isSigned;
};
constexpr IntegerRange kIntegerRanges[] = {
    {Kind::I1, VT_I1, 8, true},     {Kind::UI1, VT_UI1, 8, false},  {Kind::I2, VT_I2, 16, true},
    {Kind::UI2, VT_UI2, 16, false}, {Kind::I4, VT_I4, 32, true},    {Kind::UI4, VT_UI4, 32, false},
    {Kind::I8, VT_I8, 64, true},    {Kind::UI8, VT_UI8, 64, false},
};

const IntegerRange* integerRange(Kind k) {
    for (const IntegerRange& r : kIntegerRanges)
        if (r.kind == k) return &r;
    return nullptr;
}

// Stores a two's complement pattern of r.bits bits into the VARIANT.
void storeInteger(const IntegerRange& r, ULONGLONG pattern, VARIANT& v) {
    v.llVal = 0;
    switch (r.bits) {
        case 8:
            v.bVal = static_cast<BYTE>(pattern);
            break;
        case 16:
            v.uiVal = static_cast<USHORT>(pattern);
            break;
        case 32:
            v.ulVal = static_cast<ULONG>(pattern);
            break;
        default:
            v.ullVal = pattern;
            break;
    }
    v.vt = r.vt;
}

void storeDecimal(ULONGLONG hi32, ULONGLONG lo64, BYTE scale, bool negative, VARIANT& v) {
    DECIMAL d{};
    d.Hi32 = static_cast<ULONG>(hi32);
    d.Lo64 = lo64;
    d.scale = scale;
    d.sign = negative ? DECIMAL_NEG : 0;
    v.decVal = d;
    v.vt = VT_DECIMAL;  // after the DECIMAL, whose first field shares vt's place
}

// ---- decimal numbers ------------------------------------------------------

bool decimalToInteger(const DecimalView& n, const IntegerRange& r, VARIANT& v) {
    const RoundedMagnitude m = roundMagnitude(n, 0);
    if (m.overflow) return false;
    const u128 limit = (static_cast<u128>(1) << (r.isSigned ? r.bits - 1 : r.bits)) - 1;
    const bool negative = n.negative && m.value != 0;
    if (negative && !r.isSigned) return false;
    if (m.value > limit + (negative ? 1 : 0)) return false;
    const auto magnitude = static_cast<ULONGLONG>(m.value);
    storeInteger(r, negative ? ~magnitude + 1 : magnitude, v);
    return true;
}

bool decimalToCurrency(const DecimalView& n, VARIANT& v) {
    const RoundedMagnitude m = roundMagnitude(n, 4);
    if (m.overflow) return false;
    const u128 limit = static_cast<u128>(std::numeric_limits<LONGLONG>::max());
    if (m.value > limit + (n.negative ? 1 : 0)) return false;
    const auto magnitude = static_cast<ULONGLONG>(m.value);
    v.cyVal.int64 = static_cast<LONGLONG>(n.negative ? ~magnitude + 1 : magnitude);
    v.vt = VT_CY;
    return true;
}

// The 96-bit mantissa with the largest scale (at most 28) that holds the value,
// rounded there.
bool decimalToDecimal(const DecimalView& n, VARIANT& v) {
    constexpr u128 kLimit = static_cast<u128>(1) << 96;
    constexpr int kMaxScale = 28;
    int scale = n.pwr10 >= 0 ? 0 : (-n.pwr10 < kMaxScale ? -n.pwr10 : kMaxScale);
    for (;; --scale) {
        const RoundedMagnitude m = roundMagnitude(n, scale);
        if (!m.overflow && m.value < kLimit) {
            // An integer zero has no sign; "-0.0" keeps both.
            const bool negative = n.negative && (m.value != 0 || scale != 0);
            storeDecimal(static_cast<ULONGLONG>(m.value >> 64), static_cast<ULONGLONG>(m.value),
                         static_cast<BYTE>(scale), negative, v);
            return true;
        }
        if (scale == 0) return false;
    }
}

bool convertDecimal(const DecimalView& n, Kind k, VARIANT& v) {
    if (const IntegerRange* r = integerRange(k)) return decimalToInteger(n, *r, v);
    switch (k) {
        case Kind::R4: {
            float f;
            if (FAILED(toFloat(n, f))) return false;
            v.vt = VT_R4;
            v.fltVal = f;
            return true;
        }
        case Kind::R8: {
            double d;
            if (FAILED(toDouble(n, d))) return false;
            v.vt = VT_R8;
            v.dblVal = d;
            return true;
        }
        case Kind::CY:
            return decimalToCurrency(n, v);
        default:
            return decimalToDecimal(n, v);
    }
}

// ---- hexadecimal and octal numbers ----------------------------------------

struct BitPattern {
    ULONGLONG value;
    bool overflow;  // more than 64 bits
};

bool convertPattern(const BitPattern& b, Kind k, VARIANT& v) {
    if (b.overflow) return false;
    if (const IntegerRange* r = integerRange(k)) {
        if (r->bits < 64 && (b.value >> r->bits) != 0) return false;
        storeInteger(*r, b.value, v);
        return true;
    }
    if (k == Kind::DEC) {
        storeDecimal(0, b.value, 0, false, v);
        return true;
    }
    if (b.value > 0xFFFFFFFFu) return false;
    const auto asI4 = static_cast<LONG>(static_cast<ULONG>(b.value));
    switch (k) {
        case Kind::R4:
            v.vt = VT_R4;
            v.fltVal = static_cast<FLOAT>(asI4);
            break;
        case Kind::R8:
            v.vt = VT_R8;
            v.dblVal = asI4;
            break;
        default:
            v.vt = VT_CY;
            v.cyVal.int64 = static_cast<LONGLONG>(asI4) * 10000;
            break;
    }
    return true;
}

template <typename Convert, std::size_t N>
HRESULT convertFirst(const KindInfo (&order)[N], ULONG bits, VARIANT& v, Convert convert) {
    for (const KindInfo& k : order)
        if ((bits & k.bit) && convert(k.kind, v)) return S_OK;
    return DISP_E_OVERFLOW;
}

}  // namespace

extern "C" HRESULT VarNumFromParseNum(NUMPARSE* pnumprs, BYTE* rgbDig, ULONG dwVtBits,
                                      VARIANT* pvar) {
    if (!pnumprs || !rgbDig || !pvar || pnumprs->cDig < 1) return E_INVALIDARG;
    const int shift = pnumprs->nBaseShift;
    if (shift < 0 || shift > 4) return E_INVALIDARG;
    const unsigned base = shift ? 1u << shift : 10u;
    for (int i = 0; i < pnumprs->cDig; ++i)
        if (rgbDig[i] >= base) return E_INVALIDARG;

    if (shift) {
        BitPattern b{0, false};
        for (int i = 0; i < pnumprs->cDig; ++i) {
            b.overflow = b.overflow || (b.value >> (64 - shift)) != 0;
            b.value = (b.value << shift) | rgbDig[i];
        }
        return convertFirst(kPatternOrder, dwVtBits, *pvar,
                            [&](Kind k, VARIANT& v) { return convertPattern(b, k, v); });
    }
    const DecimalView n{rgbDig, pnumprs->cDig, pnumprs->nPwr10,
                        (pnumprs->dwOutFlags & NUMPRS_NEG) != 0,
                        (pnumprs->dwOutFlags & NUMPRS_INEXACT) != 0};
    const auto convert = [&](Kind k, VARIANT& v) { return convertDecimal(n, k, v); };
    // A fraction goes to the integers (rounded) only when no type holding
    // fractions is allowed.
    if (n.pwr10 < 0 && (dwVtBits & kFractionBits))
        return convertFirst(kFractionOrder, dwVtBits, *pvar, convert);
    return convertFirst(kIntegerOrder, dwVtBits, *pvar, convert);
}
