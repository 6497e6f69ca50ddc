// The number text forms written to an instrument: integers in decimal, and floating
// point in the C runtime's general form at a precision (15 for R8, 7 for R4), with
// exponents of at least three digits, "0" for zero of either sign and the runtime's
// texts for infinities and NaNs.
//
// Each function writes the text at out and returns its end. out must have room for
// numberTextCapacity characters; no terminator is written. The functions use no locale
// (neither the C library's nor the global C++ one), allocate nothing and cannot fail.
#pragma once

#include <cstddef>

#include "output/number_type.h"
#include "quillform/wtypes.h"

namespace qf {

// The longest text is a negative value in scientific form at precision 15 with a
// three-digit exponent, «-1.23456789012346e-308»: 22 characters.
inline constexpr std::size_t numberTextCapacity = 24;

// Highest precision writeRealText supports.
inline constexpr int maxRealPrecision = 15;

// Decimal digits with a leading "-" when negative: the I2 and I4 form.
char* writeIntegerText(char* out, LONG value) noexcept;

// "0" to "255": the UI1 form.
char* writeUnsignedText(char* out, BYTE value) noexcept;

// value rounded to precision significant digits (1 to maxRealPrecision), halfway cases
// away from zero, in fixed form when the rounded value's decimal exponent X satisfies
// -4 <= X < precision and in scientific form otherwise; trailing fraction zeros and a
// bare decimal point removed; «1e-007», «1.5», «1.#INF», «-1.#IND», «1.#QNAN».
char* writeRealText(char* out, double value, int precision) noexcept;

// The R8 form.
inline char* writeR8Text(char* out, double value) noexcept {
    return writeRealText(out, value, numberTypeTraits(NumberType_R8).precision);
}

// The R4 form: the value widened exactly to double, at precision 7.
inline char* writeR4Text(char* out, float value) noexcept {
    return writeRealText(out, static_cast<double>(value),
                         numberTypeTraits(NumberType_R4).precision);
}

}  // namespace qf
