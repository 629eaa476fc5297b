#pragma once

#include <QDate>
#include <QString>

// How a day is written for the user, wherever the program shows one as digits:
// month first ("12/13/2026") or day first ("13.12.2026"), as the "Date format"
// setting says. That setting starts from the user's locale on the first start
// (see LocaleSettings) and is read anew at every call, so a change in the
// preferences shows at once in every text made after it. Any thread.
class DateTexts final {
public:
    DateTexts() = delete;

    // Whether the user writes dates month first (the general settings' "Use
    // US Date Format").
    static bool monthFirst();
    // The day in digits in the given order; an empty text for an invalid day.
    static QString numericDate(const QDate& day, bool monthFirst);
    // The same in the user's order.
    static QString numericDate(const QDate& day) { return numericDate(day, monthFirst()); }
    // The day with the month's name in the locale's language, in the given
    // order: "December 13, 2026" or "13. December 2026"; empty for an invalid day.
    static QString longDate(const QDate& day, bool monthFirst);
    static QString longDate(const QDate& day) { return longDate(day, monthFirst()); }
};
