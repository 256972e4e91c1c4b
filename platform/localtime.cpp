#include "platform/types.h"

#include <QDateTime>

namespace quellmar {

LocalTime LocalTime::now()
{
    const QDateTime t = QDateTime::currentDateTime();
    const QDate d = t.date();
    const QTime c = t.time();
    LocalTime r;
    r.year = std::uint16_t(d.year());
    r.month = std::uint16_t(d.month());
    r.dayOfWeek = std::uint16_t(d.dayOfWeek() % 7);
    r.day = std::uint16_t(d.day());
    r.hour = std::uint16_t(c.hour());
    r.minute = std::uint16_t(c.minute());
    r.second = std::uint16_t(c.second());
    r.milliseconds = std::uint16_t(c.msec());
    return r;
}

} // namespace quellmar
