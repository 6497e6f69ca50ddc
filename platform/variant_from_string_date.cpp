// VarDateFromStr: a date, a time of day, or both, read with the US English
// conventions (see variant_from_string_internal.h).
//
// The text is split into numbers, words and separators:
//   numbers     runs of the digits 0-9;
//   words       runs of letters: English month names, full or in three letters
//               (a number with the month's value that must stand in the month's
//               place), weekday names (read past), "AM" and "PM", in any case;
//               any other word refuses the text;
//   separators  ':' and '.' join the numbers of a time, '/' and '-' those of a
//               date, ',' and white space separate anything. ',' may lead,
//               white space may lead and end, and ',' end when white space follows
//               it; no other separator may lead or end the text (weekday names
//               do not count), and a text has at most two '/' or '-'.
// Numbers joined by time separators are the time, h:m or h:m:s (h < 24, m and s
// < 60). "AM" or "PM" may follow the time's last number, or a lone number that is
// then the hour; with AM, 12 is hour 0; with PM, hours below 12 gain 12. The time
// stands before or after all the date's numbers.
//
// The date's numbers, two or three of them, are tried in these orders, the first
// valid one winning (the first month name must take the month's place):
//   three:  M/D/Y  Y/M/D  Y/D/M  D/M/Y
//   two:    M/D  D/M  (in the current year)  M/Y  Y/M  (the month's first day)
// A year below 100 is 2000-2049 (0-49) or 1950-1999 (50-99), the window of the
// platform's current default; years run from 100 to 9999. The result counts days
// from 30 December 1899; the time is the fraction of a day, added away from zero.
// Text that is no valid date and time is DISP_E_TYPEMISMATCH.
#include <array>
#include <ctime>
#include <string_view>

#include "variant_from_string_internal.h"

namespace {

using namespace qf::platform::text;

// ---- words ----------------------------------------------------------------

enum class WordKind { Month, Weekday, Am, Pm };

struct Word {
    std::u16string_view text;
    WordKind kind;
    int value;  // the month's number
};

constexpr Word kWords[] = {
    {u"january", WordKind::Month, 1},  {u"jan", WordKind::Month, 1},
    {u"february", WordKind::Month, 2}, {u"feb", WordKind::Month, 2},
    {u"march", WordKind::Month, 3},    {u"mar", WordKind::Month, 3},
    {u"april", WordKind::Month, 4},    {u"apr", WordKind::Month, 4},
    {u"may", WordKind::Month, 5},      {u"june", WordKind::Month, 6},
    {u"jun", WordKind::Month, 6},      {u"july", WordKind::Month, 7},
    {u"jul", WordKind::Month, 7},      {u"august", WordKind::Month, 8},
    {u"aug", WordKind::Month, 8},      {u"september", WordKind::Month, 9},
    {u"sep", WordKind::Month, 9},      {u"october", WordKind::Month, 10},
    {u"oct", WordKind::Month, 10},     {u"november", WordKind::Month, 11},
    {u"nov", WordKind::Month, 11},     {u"december", WordKind::Month, 12},
    {u"dec", WordKind::Month, 12},     {u"monday", WordKind::Weekday, 0},
    {u"mon", WordKind::Weekday, 0},    {u"tuesday", WordKind::Weekday, 0},
    {u"tue", WordKind::Weekday, 0},    {u"wednesday", WordKind::Weekday, 0},
    {u"wed", WordKind::Weekday, 0},    {u"thursday", WordKind::Weekday, 0},
    {u"thu", WordKind::Weekday, 0},    {u"friday", WordKind::Weekday, 0},
    {u"fri", WordKind::Weekday, 0},    {u"saturday", WordKind::Weekday, 0},
    {u"sat", WordKind::Weekday, 0},    {u"sunday", WordKind::Weekday, 0},
    {u"sun", WordKind::Weekday, 0},    {u"am", WordKind::Am, 0},
    {u"pm", WordKind::Pm, 0},
};

constexpr bool isLetter(char16_t c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

const Word* findWord(const OLECHAR* begin, const OLECHAR* end) {
    for (const Word& w : kWords) {
        if (w.text.size() != static_cast<std::size_t>(end - begin)) continue;
        std::size_t i = 0;
        while (i < w.text.size() && asciiLower(begin[i]) == w.text[i]) ++i;
        if (i == w.text.size()) return &w;
    }
    return nullptr;
}

// ---- tokens -----------------------------------------------------------------

enum class TokenKind { Number, AmPm, Weekday, DateSeparator, TimeSeparator, Comma };

struct Token {
    TokenKind kind;
    int value;     // a number's value (capped), or 1 for PM
    bool isMonth;  // a number that was a month name
};

constexpr int kMaxTokens = 32;
constexpr int kNumberCap = 100000;  // larger numbers fit no field

class Tokens {
  public:
    bool add(Token t) {
        if (count_ == kMaxTokens) return false;
        items_[count_++] = t;
        return true;
    }
    int size() const { return count_; }
    const Token& operator[](int i) const { return items_[i]; }

  private:
    std::array<Token, kMaxTokens> items_{};
    int count_ = 0;
};

bool tokenize(const OLECHAR* p, Tokens& out) {
    const OLECHAR* start = p;
    while (*p) {
        const char16_t c = *p;
        if (isWhiteSpace(c)) {
            ++p;
        } else if (isDigit(c)) {
            int value = 0;
            for (; isDigit(*p); ++p)
                if (value < kNumberCap) value = value * 10 + (*p - u'0');
            if (!out.add({TokenKind::Number, value < kNumberCap ? value : kNumberCap, false}))
                return false;
        } else if (isLetter(c)) {
            const OLECHAR* start = p;
            while (isLetter(*p)) ++p;
            const Word* w = findWord(start, p);
            if (!w) return false;
            if (w->kind == WordKind::Month && !out.add({TokenKind::Number, w->value, true}))
                return false;
            if ((w->kind == WordKind::Am || w->kind == WordKind::Pm) &&
                !out.add({TokenKind::AmPm, w->kind == WordKind::Pm ? 1 : 0, false}))
                return false;
            if (w->kind == WordKind::Weekday && !out.add({TokenKind::Weekday, 0, false}))
                return false;
        } else {
            TokenKind kind;
            switch (c) {
                case u':':
                case u'.':
                    kind = TokenKind::TimeSeparator;
                    break;
                case u'/':
                case u'-':
                    kind = TokenKind::DateSeparator;
                    break;
                case u',':
                    kind = TokenKind::Comma;
                    break;
                default:
                    return false;
            }
            if (!out.add({kind, 0, false})) return false;
            ++p;
        }
    }
    return p == start || p[-1] != u',';  // a ',' may not be the very last character
}

// ---- the numbers of the text --------------------------------------------------

struct Number {
    int value;
    bool isMonth;
    bool timeJoinedToNext;  // a time separator follows
};

constexpr int kMaxNumbers = 8;

struct Layout {
    std::array<Number, kMaxNumbers> numbers{};
    int count = 0;
    int ampmAfter = -1;  // the number AM/PM follows
    bool pm = false;
};

bool isSeparator(TokenKind k) {
    return k == TokenKind::DateSeparator || k == TokenKind::TimeSeparator;
}

bool layOut(const Tokens& t, Layout& out) {
    if (t.size() == 0) return false;
    int first = 0;
    while (first < t.size() - 1 &&
           (t[first].kind == TokenKind::Comma || t[first].kind == TokenKind::Weekday))
        ++first;
    if (isSeparator(t[first].kind)) return false;
    int last = t.size() - 1;
    while (last > 0 && t[last].kind == TokenKind::Comma) --last;
    if (isSeparator(t[last].kind)) return false;
    bool timeSeparator = false;  // since the last number or AM/PM
    int dateSeparators = 0;
    for (int i = 0; i < t.size(); ++i) {
        const Token& k = t[i];
        switch (k.kind) {
            case TokenKind::Comma:
                break;
            case TokenKind::Weekday:
                if (timeSeparator) return false;  // a time separator leads to a number
                break;
            case TokenKind::DateSeparator:
                if (++dateSeparators > 2) return false;
                break;
            case TokenKind::TimeSeparator:
                timeSeparator = true;
                break;
            case TokenKind::AmPm:
                if (out.ampmAfter >= 0 || out.count == 0 || timeSeparator) return false;
                if (out.numbers[out.count - 1].isMonth) return false;
                out.ampmAfter = out.count - 1;
                out.pm = k.value != 0;
                break;
            case TokenKind::Number:
                if (out.count == kMaxNumbers) return false;
                if (timeSeparator) {
                    // A time joins numbers only: not "AM:30".
                    if (out.ampmAfter == out.count - 1) return false;
                    out.numbers[out.count - 1].timeJoinedToNext = true;
                }
                out.numbers[out.count++] = {k.value, k.isMonth, false};
                timeSeparator = false;
                break;
        }
    }
    return true;
}

// ---- the calendar -----------------------------------------------------------

constexpr bool isLeap(int y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

constexpr int daysInMonth(int y, int m) {
    constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && isLeap(y) ? 29 : kDays[m - 1];
}

// Days from the civil date to 1 January 1970, proleptic Gregorian calendar.
constexpr long daysFromCivil(int y, int m, int d) {
    y -= m <= 2;
    const long era = (y >= 0 ? y : y - 399) / 400;
    const long yoe = y - era * 400;
    const long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

constexpr long kDateEpoch = daysFromCivil(1899, 12, 30);

int fullYear(int value) {
    if (value >= 100) return value;
    return value < 50 ? 2000 + value : 1900 + value;
}

int currentYear() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local.tm_year + 1900;
}

struct Ymd {
    int year, month, day;
};

enum Field { kMonth, kDay, kYear };

// Places the numbers in the fields of one order; false when they do not fit.
bool place(const Number* n, int count, const Field* order, int namedMonth, Ymd& out) {
    int year = -1, month = 0, day = 1;
    for (int i = 0; i < count; ++i) {
        switch (order[i]) {
            case kMonth:
                if (namedMonth >= 0 && i != namedMonth) return false;
                month = n[i].value;
                break;
            case kDay:
                day = n[i].value;
                break;
            case kYear:
                year = n[i].value;
                break;
        }
    }
    if (year < 0) {
        year = currentYear();
    } else {
        if (year > 9999) return false;
        year = fullYear(year);
    }
    if (year < 100 || month < 1 || month > 12) return false;
    if (day < 1 || day > daysInMonth(year, month)) return false;
    out = {year, month, day};
    return true;
}

bool readDate(const Number* n, int count, Ymd& out) {
    static constexpr Field kThree[][3] = {
        {kMonth, kDay, kYear}, {kYear, kMonth, kDay}, {kYear, kDay, kMonth}, {kDay, kMonth, kYear}};
    static constexpr Field kTwo[][2] = {
        {kMonth, kDay}, {kDay, kMonth}, {kMonth, kYear}, {kYear, kMonth}};
    int namedMonth = -1;  // the first month name, which must be the month
    for (int i = count - 1; i >= 0; --i)
        if (n[i].isMonth) namedMonth = i;
    if (count == 3) {
        for (const auto& order : kThree)
            if (place(n, 3, order, namedMonth, out)) return true;
    } else if (count == 2) {
        for (const auto& order : kTwo)
            if (place(n, 2, order, namedMonth, out)) return true;
    }
    return false;
}

// ---- the whole text -----------------------------------------------------------

HRESULT readDateTime(const OLECHAR* text, DATE& out) {
    Tokens tokens;
    Layout lay;
    if (!tokenize(text, tokens) || !layOut(tokens, lay)) return DISP_E_TYPEMISMATCH;

    // The time: the numbers joined by time separators, or the one AM/PM follows.
    int timeFirst = -1, timeCount = 0;
    for (int i = 0; i < lay.count; ++i) {
        if (!lay.numbers[i].timeJoinedToNext) continue;
        if (timeFirst >= 0) return DISP_E_TYPEMISMATCH;  // a second time
        timeFirst = i;
        while (lay.numbers[i].timeJoinedToNext) ++i;
        timeCount = i - timeFirst + 1;
    }
    if (lay.ampmAfter >= 0) {
        if (timeFirst < 0) {
            timeFirst = lay.ampmAfter;
            timeCount = 1;
        } else if (lay.ampmAfter != timeFirst + timeCount - 1) {
            return DISP_E_TYPEMISMATCH;
        }
    }
    if (timeCount > 3) return DISP_E_TYPEMISMATCH;
    int dateFirst = 0, dateCount = lay.count;
    if (timeFirst >= 0) {
        if (timeFirst != 0 && timeFirst + timeCount != lay.count) return DISP_E_TYPEMISMATCH;
        const Number* t = &lay.numbers[timeFirst];
        for (int i = 0; i < timeCount; ++i)
            if (t[i].isMonth) return DISP_E_TYPEMISMATCH;
        dateFirst = timeFirst == 0 ? timeCount : 0;
        dateCount = lay.count - timeCount;
    }

    long day = 0;
    if (dateCount > 0) {
        Ymd ymd{};
        if (!readDate(&lay.numbers[dateFirst], dateCount, ymd)) return DISP_E_TYPEMISMATCH;
        day = daysFromCivil(ymd.year, ymd.month, ymd.day) - kDateEpoch;
    } else if (timeFirst < 0) {
        return DISP_E_TYPEMISMATCH;
    }

    int hms[3] = {0, 0, 0};
    for (int i = 0; i < timeCount; ++i) hms[i] = lay.numbers[timeFirst + i].value;
    if (lay.ampmAfter >= 0) {
        if (!lay.pm && hms[0] == 12) hms[0] = 0;
        if (lay.pm && hms[0] < 12) hms[0] += 12;
    }
    if (hms[0] > 23 || hms[1] > 59 || hms[2] > 59) return DISP_E_TYPEMISMATCH;

    // The fraction is added one field at a time, away from zero: the same sums,
    // rounded the same way, as the platform's.
    const double sign = day < 0 ? -1.0 : 1.0;
    double value = static_cast<double>(day);
    value += sign * hms[0] / 24.0;
    value += sign * hms[1] / 1440.0;
    value += sign * hms[2] / 86400.0;
    out = value;
    return S_OK;
}

}  // namespace

extern "C" HRESULT VarDateFromStr(LPCOLESTR strIn, LCID, ULONG, DATE* pdateOut) {
    if (!pdateOut) return E_INVALIDARG;
    if (!strIn) return DISP_E_TYPEMISMATCH;
    return readDateTime(strIn, *pdateOut);
}
