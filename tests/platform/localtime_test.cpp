#include "platform/types.h"

#include <QDateTime>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>

using namespace quellmar;

namespace {

// Sets TZ while it lives and gives back what was there.
struct ZoneSetting
{
    explicit ZoneSetting(const char* zone)
    {
        if (const char* old = std::getenv("TZ")) saved = old;
        ::setenv("TZ", zone, 1);
    }
    ~ZoneSetting()
    {
        if (saved)
            ::setenv("TZ", saved->c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }
    std::optional<std::string> saved;
};

// The local time of a zone `offsetHours` east of UTC, as `now` of the same second would give it.
LocalTime expectedAt(const QDateTime& utc, int offsetHours)
{
    const QDateTime t = utc.addSecs(offsetHours * 3600);
    const QDate d = t.date();
    const QTime c = t.time();
    return {std::uint16_t(d.year()),   std::uint16_t(d.month()), std::uint16_t(d.dayOfWeek() % 7),
            std::uint16_t(d.day()),    std::uint16_t(c.hour()),  std::uint16_t(c.minute()),
            std::uint16_t(c.second()), std::uint16_t(c.msec())};
}

// `now` next to the UTC clock, taken again when a second boundary falls between them.
void expectZone(int offsetHours, const char* zone)
{
    for (int attempt = 0; attempt < 5; ++attempt) {
        const QDateTime before = QDateTime::currentDateTimeUtc();
        const LocalTime now = LocalTime::now();
        const QDateTime after = QDateTime::currentDateTimeUtc();
        if (before.toSecsSinceEpoch() != after.toSecsSinceEpoch()) continue;
        LocalTime expected = expectedAt(before, offsetHours);
        expected.milliseconds = now.milliseconds;
        EXPECT_EQ(now, expected) << zone;
        EXPECT_GE(now.milliseconds, before.time().msec()) << zone;
        EXPECT_LE(now.milliseconds, after.time().msec()) << zone;
        return;
    }
    ADD_FAILURE() << "the clock kept crossing seconds";
}

} // namespace

TEST(LocalTimeNow, FollowsTheZoneAndItsChangeFromTheNextSecond)
{
    const struct
    {
        const char* zone; // POSIX zone rules: no zone file is needed; ADT is in DST all year
        int offsetHours;
    } cases[] = {
        {"JST-9", 9},
        {"EST5", -5},
        {"ADT3DST,J1/0,J365/25", -2},
    };
    for (const auto& c : cases) {
        const ZoneSetting zone(c.zone);
        // A conversion made earlier in this second may still be in use: wait for the next.
        const auto second =
            std::chrono::system_clock::now().time_since_epoch() / std::chrono::seconds(1);
        while (std::chrono::system_clock::now().time_since_epoch() / std::chrono::seconds(1) ==
               second)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        expectZone(c.offsetHours, c.zone);
    }
}
