// Shared by the text-to-value files (variant_from_string*.cpp): the character
// classes the platform uses when it reads text, the US English conventions every
// locale is read with, and the exact conversions of a parsed number.
//
// Every LCID is read with the US English (1033) conventions: the component asks
// for nothing else, and a partial imitation of other locales' separators, month
// names and date orders would be worse than one rule that is always the same.
#pragma once

#include <cstdint>

#include "quillform/oleauto.h"

namespace qf::platform::text {

// Digits kept by the VarXxxFromStr family: more than any 64-bit integer, CY or
// DECIMAL needs, and more than the 767 significant digits a decimal expansion of
// a double's rounding boundary can have, so that the dropped rest only ever
// matters as "something non-zero follows" (NUMPRS_INEXACT).
inline constexpr int kDigitCapacity = 800;

// The characters the platform skips as white space: Unicode's White_Space set.
constexpr bool isWhiteSpace(char16_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

constexpr bool isDigit(char16_t c) {
    return c >= u'0' && c <= u'9';
}

constexpr char16_t asciiLower(char16_t c) {
    return c >= u'A' && c <= u'Z' ? c + 32 : c;
}

// US English number conventions.
inline constexpr char16_t kDecimalSeparator = u'.';
inline constexpr char16_t kThousandsSeparator = u',';
inline constexpr char16_t kCurrencySymbol = u'$';

// ---- a parsed number, as VarParseNumFromStr leaves it ----------------------

// A decimal number: digits[0..count) * 10^pwr10, with its sign. `inexact` says
// that non-zero digits were dropped after the last one kept: the true magnitude
// lies strictly above the kept digits' value, by less than one unit of the last.
struct DecimalView {
    const BYTE* digits;
    int count;
    int pwr10;
    bool negative;
    bool inexact;

    // A zero is the single digit 0, whatever its power of ten.
    bool isZero() const { return count == 1 && digits[0] == 0; }
};

// The magnitude of a number rounded to an integer, ties to the even neighbour.
struct RoundedMagnitude {
    unsigned __int128 value;
    bool overflow;  // the magnitude needs more than 128 bits
};
// |number| * 10^scale, rounded to an integer.
RoundedMagnitude roundMagnitude(const DecimalView& n, int scale);

// The nearest double or float, ties to even. DISP_E_OVERFLOW when the magnitude
// rounds beyond the largest finite value. A magnitude too small for a double
// gives a zero of the number's sign; one that a double holds but a float would
// round to zero is DISP_E_OVERFLOW for the float.
HRESULT toDouble(const DecimalView& n, double& out);
HRESULT toFloat(const DecimalView& n, float& out);

}  // namespace qf::platform::text
