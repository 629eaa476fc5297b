#pragma once

class QLocale;

// The settings a locale answers until the user sets them: the week's first day
// ("Week Begins on Sunday") and the date format ("Use US Date Format") in the
// general settings.
class LocaleSettings final {
public:
    // Stores each of the two that the user's general settings lack (a stored
    // value wins): weeks begin on Sunday only where the locale's do, and dates
    // are written month first only where the locale writes them so. Runs at
    // start before anything reads them.
    static void storeMissing(const QLocale& locale);
};
