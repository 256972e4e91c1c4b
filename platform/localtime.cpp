#include "platform/types.h"

#include <time.h>

namespace quellmar {

LocalTime LocalTime::now()
{
    timespec clock{};
    ::clock_gettime(CLOCK_REALTIME, &clock);
    // The conversion of a second to the local calendar is made once per second and thread: it
    // looks at the zone (tzset may read the zone file), which costs more than a record. Made
    // again at every new second, it follows a change of the zone or of daylight saving time
    // from that second on.
    thread_local time_t convertedSecond = -1;
    thread_local LocalTime converted;
    if (clock.tv_sec != convertedSecond) {
        ::tzset();
        tm parts{};
        if (!::localtime_r(&clock.tv_sec, &parts)) return LocalTime{};
        converted.year = std::uint16_t(parts.tm_year + 1900);
        converted.month = std::uint16_t(parts.tm_mon + 1);
        converted.dayOfWeek = std::uint16_t(parts.tm_wday);
        converted.day = std::uint16_t(parts.tm_mday);
        converted.hour = std::uint16_t(parts.tm_hour);
        converted.minute = std::uint16_t(parts.tm_min);
        converted.second = std::uint16_t(parts.tm_sec);
        convertedSecond = clock.tv_sec;
    }
    LocalTime now = converted;
    now.milliseconds = std::uint16_t(clock.tv_nsec / 1'000'000);
    return now;
}

} // namespace quellmar
