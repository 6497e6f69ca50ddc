#include "coercion_text.h"

#include <charconv>
#include <cstring>
#include <string_view>

namespace qf::coercion {

namespace {

// The significant digits of a finite, nonzero |d|, rounded to `digits` places with
// exact halves away from zero (the C runtime's rounding), and its decimal exponent.
// A 17-digit correctly rounded rendering decides every case but a "50" after the
// kept digits; then 50 digits show whether the value is exactly half way (a double
// differs from a 16-digit decimal by at least 1e-32 of itself when not equal).
struct Digits {
    char d[20];
    int exponent;
};

Digits roundedDigits(double d, int digits) noexcept {
    char buf[80];
    auto render = [&](int precision) {
        const auto r = std::to_chars(buf, buf + sizeof buf, std::fabs(d),
                                     std::chars_format::scientific, precision);
        return std::string_view(buf, static_cast<std::size_t>(r.ptr - buf));
    };
    std::string_view text = render(16);
    auto mantissaDigit = [&](int i) { return text[i == 0 ? 0 : i + 1]; };  // skip the point
    bool up;
    if (mantissaDigit(digits) == '5' && mantissaDigit(digits + 1) == '0') {
        text = render(49);
        up = mantissaDigit(digits) >= '5';  // exactly half, or more
    } else {
        up = mantissaDigit(digits) >= '5';
    }
    Digits out{};
    for (int i = 0; i < digits; ++i) out.d[i] = mantissaDigit(i);
    int exponent = 0;
    std::size_t e = text.find('e') + 1;
    if (text[e] == '+') ++e;  // from_chars takes no plus sign
    std::from_chars(text.data() + e, text.data() + text.size(), exponent);
    if (up) {
        int i = digits - 1;
        while (i >= 0 && out.d[i] == '9') out.d[i--] = '0';
        if (i >= 0) {
            ++out.d[i];
        } else {
            out.d[0] = '1';  // 9.99... rounded up to 10.0...
            ++exponent;
        }
    }
    out.exponent = exponent;
    return out;
}

// The C runtime's %.<digits>G: fixed notation for exponents from -5 to digits-1,
// exponent notation otherwise (at least two exponent digits), trailing zeros of the
// fraction removed. Infinities and NaNs read as the runtime writes them.
std::size_t formatGeneral(double d, int digits, char* buf) noexcept {
    auto literal = [&](const char* text) {
        const std::size_t n = std::strlen(text);
        std::memcpy(buf, text, n);
        return n;
    };
    if (std::isnan(d)) return literal(std::signbit(d) ? "-NAN(IND)" : "NAN");
    if (std::isinf(d)) return literal(d < 0 ? "-INF" : "INF");
    if (d == 0.0) return literal("0");  // no "-0"

    const Digits r = roundedDigits(d, digits);
    int kept = digits;
    while (kept > 1 && r.d[kept - 1] == '0') --kept;
    std::size_t n = 0;
    if (d < 0) buf[n++] = '-';
    if (r.exponent < -4 || r.exponent >= digits) {
        buf[n++] = r.d[0];
        if (kept > 1) {
            buf[n++] = '.';
            for (int i = 1; i < kept; ++i) buf[n++] = r.d[i];
        }
        buf[n++] = 'E';
        buf[n++] = r.exponent < 0 ? '-' : '+';
        const int e = r.exponent < 0 ? -r.exponent : r.exponent;
        if (e >= 100) buf[n++] = static_cast<char>('0' + e / 100);
        buf[n++] = static_cast<char>('0' + e / 10 % 10);
        buf[n++] = static_cast<char>('0' + e % 10);
    } else if (r.exponent < 0) {
        buf[n++] = '0';
        buf[n++] = '.';
        for (int i = -1; i > r.exponent; --i) buf[n++] = '0';
        for (int i = 0; i < kept; ++i) buf[n++] = r.d[i];
    } else {
        for (int i = 0; i <= r.exponent; ++i) buf[n++] = i < kept ? r.d[i] : '0';
        if (kept > r.exponent + 1) {
            buf[n++] = '.';
            for (int i = r.exponent + 1; i < kept; ++i) buf[n++] = r.d[i];
        }
    }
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
