#include "coercion_text.h"

#include <charconv>
#include <cstring>

namespace qf::coercion {

namespace {

// The C runtime's %.<digits>G: the shortest of fixed and exponent notation that
// shows `digits` significant digits, trailing zeros removed, an exponent of at
// least two digits. Infinities and NaNs read as the runtime writes them.
std::size_t formatGeneral(double d, int digits, char* buf) noexcept {
    if (std::isnan(d)) {
        const char* text = std::signbit(d) ? "-NAN(IND)" : "NAN";
        std::memcpy(buf, text, std::strlen(text));
        return std::strlen(text);
    }
    if (std::isinf(d)) {
        const char* text = d < 0 ? "-INF" : "INF";
        std::memcpy(buf, text, std::strlen(text));
        return std::strlen(text);
    }
    if (d == 0.0) d = 0.0;  // no "-0"
    const auto r = std::to_chars(buf, buf + kTextMax, d, std::chars_format::general, digits);
    std::size_t n = static_cast<std::size_t>(r.ptr - buf);
    for (std::size_t i = 0; i < n; ++i)
        if (buf[i] == 'e') buf[i] = 'E';
    return n;
}

}  // namespace

std::size_t formatDouble(double d, char* buf) noexcept {
    return formatGeneral(d, 15, buf);
}
std::size_t formatFloat(float f, char* buf) noexcept {
    return formatGeneral(static_cast<double>(f), 7, buf);
}

std::size_t formatInteger(i128 v, char* buf) noexcept {
    char digits[48];
    std::size_t n = 0;
    const bool negative = v < 0;
    u128 u = negative ? static_cast<u128>(-v) : static_cast<u128>(v);
    do {
        digits[n++] = static_cast<char>('0' + static_cast<int>(u % 10));
        u /= 10;
    } while (u);
    std::size_t k = 0;
    if (negative) buf[k++] = '-';
    while (n) buf[k++] = digits[--n];
    return k;
}

namespace {

// A mantissa with `scale` decimal places, without trailing zeros in the fraction.
std::size_t formatScaled(u128 m, int scale, bool negative, char* buf) noexcept {
    const bool zero = m == 0;
    char digits[48];
    std::size_t n = 0;
    do {
        digits[n++] = static_cast<char>('0' + static_cast<int>(m % 10));
        m /= 10;
    } while (m);
    while (static_cast<int>(n) <= scale) digits[n++] = '0';
    // digits[0] is the last place; drop the fraction's trailing zeros.
    std::size_t first = 0;
    while (static_cast<int>(first) < scale && digits[first] == '0') ++first;
    std::size_t k = 0;
    if (negative && !zero) buf[k++] = '-';
    for (std::size_t i = n; i-- > first;) {
        buf[k++] = digits[i];
        if (static_cast<int>(i) == scale && i > first) buf[k++] = '.';
    }
    return k;
}

}  // namespace

std::size_t formatCy(CY c, char* buf) noexcept {
    const bool negative = c.int64 < 0;
    const u128 m =
        negative ? static_cast<u128>(-static_cast<i128>(c.int64)) : static_cast<u128>(c.int64);
    return formatScaled(m, 4, negative, buf);
}

std::size_t formatDecimal(const DECIMAL& d, char* buf) noexcept {
    return formatScaled(decimalMantissa(d), d.scale, decimalNegative(d), buf);
}

std::size_t formatBoolWord(VARIANT_BOOL b, char* buf) noexcept {
    const char* text = b ? "True" : "False";
    const std::size_t n = std::strlen(text);
    std::memcpy(buf, text, n);
    return n;
}

HRESULT bstrFromAscii(const char* text, std::size_t length, BSTR* out) noexcept {
    OLECHAR wide[kTextMax];
    for (std::size_t i = 0; i < length; ++i) wide[i] = static_cast<unsigned char>(text[i]);
    *out = SysAllocStringLen(wide, static_cast<UINT>(length));
    return *out ? S_OK : E_OUTOFMEMORY;
}

}  // namespace qf::coercion
