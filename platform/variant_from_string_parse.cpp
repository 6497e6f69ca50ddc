// VarParseNumFromStr: text to the digits, sign and power of ten of a number, read
// with the US English conventions (see variant_from_string_internal.h).
//
// The text is read in four parts, each allowed by its NUMPRS_ flag:
//   leading   white space, one '+', one '-', one '(', one '$', in any order;
//   mantissa  decimal digits with ',' after the first digit or the '.', and one
//             '.'; or
//             "&H" / "&O" and hexadecimal / octal digits;
//   exponent  'e' or 'E', one optional sign and at least one digit (an 'e'
//             without them refuses the text), unless a '$' led;
//   trailing  white space, '+' (unless one led), '-' (unless one led), ')' (when
//             one '(' led), '$', and ',' after decimal digits.
// Reading stops at the first character no part allows; with NUMPRS_USE_ALL that
// character must be the end of the text. A '(' without its ')' never parses.
//
// Significant digits go to rgbDig (leading zeros are skipped, trailing zeros
// become nPwr10); a zero is the single digit 0 with nPwr10 minus the number of
// its fraction digits. Digits beyond cDig are dropped (integer digits raise
// nPwr10), NUMPRS_INEXACT telling that a dropped one was not zero; a hexadecimal
// or octal number with more digits than cDig overflows instead.
#include <climits>

#include "variant_from_string_internal.h"

namespace {

using namespace qf::platform::text;

// The exponent is kept well inside INT, and so is the power of ten it makes with
// the mantissa's, so that neither can wrap; such magnitudes overflow or vanish in
// every type anyway.
constexpr int kExponentLimit = 100'000'000;
constexpr long long kPowerLimit = 2LL * kExponentLimit;

class NumberReader {
  public:
    NumberReader(LPCOLESTR text, NUMPARSE& np, BYTE* digits)
        : p_(text), start_(text), np_(np), digits_(digits), in_(np.dwInFlags) {
        capacity_ = np.cDig;
        np_.cDig = 0;
        np_.dwOutFlags = 0;
        np_.cchUsed = 0;
        np_.nBaseShift = 0;
        np_.nPwr10 = 0;
    }

    HRESULT read() {
        readLeading();
        HRESULT hr = (np_.dwOutFlags & NUMPRS_HEX_OCT) ? readBaseDigits() : readDecimal();
        if (FAILED(hr)) return hr;
        readTrailing();
        if ((np_.dwOutFlags & NUMPRS_PARENS) && !closed_) return DISP_E_TYPEMISMATCH;
        if ((in_ & NUMPRS_USE_ALL) && *p_ != 0) return DISP_E_TYPEMISMATCH;
        np_.cchUsed = static_cast<INT>(p_ - start_);
        return S_OK;
    }

  private:
    bool allowed(ULONG flag) const { return (in_ & flag) != 0; }
    bool seen(ULONG flag) const { return (np_.dwOutFlags & flag) != 0; }
    void mark(ULONG flag) { np_.dwOutFlags |= flag; }

    void readLeading() {
        for (;; ++p_) {
            const char16_t c = *p_;
            if (isWhiteSpace(c) && allowed(NUMPRS_LEADING_WHITE)) {
                mark(NUMPRS_LEADING_WHITE);
            } else if (c == u'+' && allowed(NUMPRS_LEADING_PLUS) && !seen(NUMPRS_LEADING_PLUS)) {
                mark(NUMPRS_LEADING_PLUS);
            } else if (c == u'-' && allowed(NUMPRS_LEADING_MINUS) && !seen(NUMPRS_LEADING_MINUS)) {
                mark(NUMPRS_LEADING_MINUS | NUMPRS_NEG);
            } else if (c == u'(' && allowed(NUMPRS_PARENS) && !seen(NUMPRS_PARENS)) {
                mark(NUMPRS_PARENS);
            } else if (c == kCurrencySymbol && allowed(NUMPRS_CURRENCY) && !seen(NUMPRS_CURRENCY)) {
                mark(NUMPRS_CURRENCY);
            } else if (c == u'&' && allowed(NUMPRS_HEX_OCT) && !seen(NUMPRS_CURRENCY) &&
                       baseShiftOf(p_[1]) != 0) {
                mark(NUMPRS_HEX_OCT);
                np_.nBaseShift = baseShiftOf(p_[1]);
                p_ += 2;
                return;
            } else {
                return;
            }
        }
    }

    static int baseShiftOf(char16_t prefix) {
        switch (asciiLower(prefix)) {
            case u'h':
                return 4;
            case u'o':
                return 3;
            default:
                return 0;
        }
    }

    static int baseDigit(char16_t c, int shift) {
        if (c >= u'0' && c <= u'7') return c - u'0';
        if (shift == 3) return -1;
        if (c == u'8' || c == u'9') return c - u'0';
        const char16_t l = asciiLower(c);
        return (l >= u'a' && l <= u'f') ? l - u'a' + 10 : -1;
    }

    HRESULT readBaseDigits() {
        bool any = false;
        for (int d; (d = baseDigit(*p_, np_.nBaseShift)) >= 0; ++p_) {
            any = true;
            if (d == 0 && np_.cDig == 0) continue;  // a leading zero
            if (np_.cDig == capacity_) return DISP_E_OVERFLOW;
            digits_[np_.cDig++] = static_cast<BYTE>(d);
        }
        if (!any) return DISP_E_TYPEMISMATCH;
        if (np_.cDig == 0) storeZero();
        return S_OK;
    }

    HRESULT readDecimal() {
        bool fraction = false;
        for (;; ++p_) {
            const char16_t c = *p_;
            if (isDigit(c)) {
                takeDigit(static_cast<BYTE>(c - u'0'), fraction);
            } else if (c == kThousandsSeparator && allowed(NUMPRS_THOUSANDS) &&
                       (anyDigit_ || fraction)) {
                mark(NUMPRS_THOUSANDS);
            } else if (c == kDecimalSeparator && allowed(NUMPRS_DECIMAL) && !fraction) {
                fraction = true;
                mark(NUMPRS_DECIMAL);
            } else {
                break;
            }
        }
        if (!anyDigit_) return DISP_E_TYPEMISMATCH;
        // Trailing zeros of the integer part are a power of ten; those of the
        // fraction simply end it.
        power_ += pendingIntegerZeros_;
        if (np_.cDig == 0) storeZero();
        if (!readExponent()) return DISP_E_TYPEMISMATCH;
        np_.nPwr10 = static_cast<INT>(power_ < -kPowerLimit  ? -kPowerLimit
                                      : power_ > kPowerLimit ? kPowerLimit
                                                             : power_);
        return S_OK;
    }

    // One decimal digit of the mantissa. Zeros wait until a non-zero digit
    // shows they are not trailing.
    void takeDigit(BYTE d, bool fraction) {
        anyDigit_ = true;
        if (np_.cDig == 0 && pendingIntegerZeros_ == 0 && pendingFractionZeros_ == 0 && d == 0) {
            if (fraction) --power_;  // a leading zero of the fraction
            return;
        }
        if (d == 0) {
            ++(fraction ? pendingFractionZeros_ : pendingIntegerZeros_);
            return;
        }
        for (; pendingIntegerZeros_ > 0; --pendingIntegerZeros_) store(0, false);
        for (; pendingFractionZeros_ > 0; --pendingFractionZeros_) store(0, true);
        store(d, fraction);
    }

    void store(BYTE d, bool fraction) {
        if (np_.cDig < capacity_) {
            digits_[np_.cDig++] = d;
            if (fraction) --power_;
            return;
        }
        if (!fraction) ++power_;
        if (d != 0) mark(NUMPRS_INEXACT);
    }

    void storeZero() {
        if (capacity_ > 0) digits_[np_.cDig++] = 0;
    }

    // "e5", "E-07", "e+5". An 'e' without a digit after its sign spoils the
    // number. A number led by the currency symbol has no exponent.
    bool readExponent() {
        if (!allowed(NUMPRS_EXPONENT) || seen(NUMPRS_CURRENCY) || asciiLower(*p_) != u'e')
            return true;
        const OLECHAR* q = p_ + 1;
        const bool negative = *q == u'-';
        if (*q == u'-' || *q == u'+') ++q;
        if (!isDigit(*q)) return false;
        int exponent = 0;
        for (; isDigit(*q); ++q)
            if (exponent < kExponentLimit) exponent = exponent * 10 + (*q - u'0');
        if (exponent > kExponentLimit) exponent = kExponentLimit;
        power_ += negative ? -exponent : exponent;
        mark(NUMPRS_EXPONENT);
        p_ = q;
        return true;
    }

    void readTrailing() {
        const bool decimalDigits = !seen(NUMPRS_HEX_OCT);
        for (;; ++p_) {
            const char16_t c = *p_;
            if (isWhiteSpace(c) && allowed(NUMPRS_TRAILING_WHITE)) {
                mark(NUMPRS_TRAILING_WHITE);
            } else if (c == u'+' && allowed(NUMPRS_TRAILING_PLUS) && !seen(NUMPRS_LEADING_PLUS)) {
                mark(NUMPRS_TRAILING_PLUS);
            } else if (c == u'-' && allowed(NUMPRS_TRAILING_MINUS) && !seen(NUMPRS_LEADING_MINUS)) {
                mark(NUMPRS_TRAILING_MINUS | NUMPRS_NEG);
            } else if (c == u')' && seen(NUMPRS_PARENS)) {
                closed_ = true;
                mark(NUMPRS_NEG);
            } else if (c == kCurrencySymbol && allowed(NUMPRS_CURRENCY) && decimalDigits) {
                mark(NUMPRS_CURRENCY);
            } else if (c == kThousandsSeparator && allowed(NUMPRS_THOUSANDS) && decimalDigits) {
                mark(NUMPRS_THOUSANDS);
            } else {
                return;
            }
        }
    }

    const OLECHAR* p_;
    const OLECHAR* start_;
    NUMPARSE& np_;
    BYTE* digits_;
    ULONG in_;
    int capacity_ = 0;
    long long pendingIntegerZeros_ = 0;
    long long pendingFractionZeros_ = 0;
    long long power_ = 0;  // the mantissa's power of ten, unbounded until stored
    bool anyDigit_ = false;
    bool closed_ = false;
};

}  // namespace

extern "C" HRESULT VarParseNumFromStr(LPCOLESTR strIn, LCID, ULONG, NUMPARSE* pnumprs,
                                      BYTE* rgbDig) {
    if (!pnumprs || !rgbDig) return E_INVALIDARG;
    if (pnumprs->cDig < 1) return DISP_E_TYPEMISMATCH;  // no room for a single digit
    static constexpr OLECHAR kEmpty[] = {0};
    NumberReader reader(strIn ? strIn : kEmpty, *pnumprs, rgbDig);
    return reader.read();
}
