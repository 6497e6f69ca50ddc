// Values as text under locale 1033, the way the platform renders them: numbers with
// the C runtime's general format at 15 (double) or 7 (float) significant digits,
// currency and DECIMAL in plain decimal, dates as M/d/yyyy h:mm:ss AM/PM. The
// formatting writes into a caller's buffer and allocates nothing; only the BSTR
// made from it is allocated.
#pragma once

#include <cstddef>

#include "coercion_money.h"

namespace qf::coercion {

// Room for any text below.
inline constexpr std::size_t kTextMax = 48;

std::size_t formatDouble(double d, char* buf) noexcept;
std::size_t formatFloat(float f, char* buf) noexcept;
std::size_t formatInteger(i128 v, char* buf) noexcept;
std::size_t formatCy(CY c, char* buf) noexcept;
std::size_t formatDecimal(const DECIMAL& d, char* buf) noexcept;

// VarBstrFromDate's flags that select a part of the date.
inline constexpr ULONG kDateValueOnly = 0x00000002;  // VAR_DATEVALUEONLY
inline constexpr ULONG kTimeValueOnly = 0x00000001;  // VAR_TIMEVALUEONLY

// A DATE as text; E_INVALIDARG for a day outside the years 100 to 9999.
HRESULT formatDate(DATE d, ULONG flags, char* buf, std::size_t* length) noexcept;

// The Boolean words: "True" and "False".
std::size_t formatBoolWord(VARIANT_BOOL b, char* buf) noexcept;

// ASCII text as a new BSTR.
HRESULT bstrFromAscii(const char* text, std::size_t length, BSTR* out) noexcept;

}  // namespace qf::coercion
