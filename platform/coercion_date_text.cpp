// A DATE as text under locale 1033: "M/d/yyyy h:mm:ss AM". A DATE counts days from
// 30 December 1899; its fraction is the time of day, taken as a distance from
// midnight also for dates before that day (-1.25 is 29 December 1899, 6 AM).
#include <cstdio>
#include <cstring>

#include "coercion_text.h"

namespace qf::coercion {

namespace {

struct CivilDate {
    LONGLONG year;
    unsigned month;
    unsigned day;
};

// Days since 30 December 1899 as a date of the proleptic Gregorian calendar.
CivilDate civilFromDays(LONGLONG days) noexcept {
    // Days since 1 March of year 0, then eras of 400 years (Hinnant's algorithm):
    // 30 December 1899 is day 693899 from there.
    const LONGLONG z = days + 693899;
    const LONGLONG era = (z >= 0 ? z : z - 146096) / 146097;
    const LONGLONG doe = z - era * 146097;
    const LONGLONG yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const LONGLONG doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const LONGLONG mp = (5 * doy + 2) / 153;
    const auto day = static_cast<unsigned>(doy - (153 * mp + 2) / 5 + 1);
    const auto month = static_cast<unsigned>(mp < 10 ? mp + 3 : mp - 9);
    return {yoe + era * 400 + (month <= 2 ? 1 : 0), month, day};
}

struct ClockTime {
    int hour;
    int minute;
    int second;
};

// The time of day of a fraction of a day, to the nearest second as the platform
// reaches it: a small allowance for the fraction's binary error, hours, minutes
// and seconds taken off in turn, the rest of a second rounded half up.
ClockTime clockFromFraction(double fraction, bool* nextDay) noexcept {
    constexpr double kAllowance = 0.00000000001;
    double t = fraction + kAllowance;
    if (t >= 1.0) t -= kAllowance;
    t *= 24.0;
    int hour = static_cast<int>(t);
    t -= hour;
    t *= 60.0;
    int minute = static_cast<int>(t);
    t -= minute;
    t *= 60.0;
    int second = static_cast<int>(t);
    t -= second;
    if (t >= 0.5) ++second;
    if (second == 60) second = 0, ++minute;
    if (minute == 60) minute = 0, ++hour;
    *nextDay = hour == 24;
    if (hour == 24) hour = 0;
    return {hour, minute, second};
}

}  // namespace

HRESULT formatDate(DATE d, ULONG flags, char* buf, std::size_t* length) noexcept {
    // NaN is no date: refused with the days out of range.
    if (!(d > kDateMin - 1.0 && d < kDateMax + 1.0)) return E_INVALIDARG;
    const double whole = std::trunc(d);
    const double fraction = std::fabs(d - whole);
    bool nextDay = false;
    const ClockTime clock = clockFromFraction(fraction, &nextDay);
    const auto day = static_cast<LONGLONG>(whole) + (nextDay ? 1 : 0);

    // A fraction of at most 1e-12 of a day (under a tenth of a microsecond) is taken
    // for the binary error of a whole day: the date is written alone.
    constexpr double kNoTime = 1e-12;
    bool showDate = whole != 0.0;
    bool showTime = fraction > kNoTime || whole == 0.0;
    if (flags & kTimeValueOnly) {
        showDate = false;
        showTime = true;
    } else if (flags & kDateValueOnly) {
        showDate = true;
        showTime = false;
    }

    std::size_t n = 0;
    if (showDate) {
        const CivilDate c = civilFromDays(day);
        n += static_cast<std::size_t>(std::snprintf(buf + n, kTextMax - n, "%u/%u/%lld", c.month,
                                                    c.day, static_cast<long long>(c.year)));
    }
    if (showTime) {
        if (n) buf[n++] = ' ';
        const int hour12 = clock.hour % 12 == 0 ? 12 : clock.hour % 12;
        n += static_cast<std::size_t>(std::snprintf(buf + n, kTextMax - n, "%d:%02d:%02d %s",
                                                    hour12, clock.minute, clock.second,
                                                    clock.hour < 12 ? "AM" : "PM"));
    }
    *length = n;
    return S_OK;
}

}  // namespace qf::coercion
