#pragma once

#include "data/EventDay.h"

#include <QDate>
#include <QString>

// What assistive tools see of a week column: one element per event it shows,
// timed events as "Team review, Friday 11 December, 10:00–11:00, Work" and
// full-day entries as "Holiday, Friday 11 December, all day, Family",
// selected like the event. Installed at start.
class WeekdayViewAccessibility final {
public:
    static void install();
    // The event's text on the column of `day`.
    static QString textForEvent(const EventDay& record, const QDate& day);
};
