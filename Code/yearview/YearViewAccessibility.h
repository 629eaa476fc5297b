#pragma once

#include <QString>

class YearViewCell;

// What assistive tools see of a year page: one cell per day of the year, told
// as "Friday 11 December 2026, 3 events, marked Vacation", selected like the
// day. Installed at start.
class YearViewAccessibility final {
public:
    static void install();
    // The day's text.
    static QString textForCell(const YearViewCell& cell);
};
