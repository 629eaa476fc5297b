#pragma once

#include <QString>

// The reminder service's start with the desktop session: an XDG autostart
// entry (in $XDG_CONFIG_HOME/autostart, else ~/.config/autostart) that runs
// `zolt --reminders` on this store and settings file. The preference "Start
// the calendar application in the background" installs it and starts the
// service at once, or removes it. The service the preference started (the
// entry's or this one's) ends by itself when the entry is gone: the settings
// file, written a moment later, may never have said "on" when the preference
// is turned off again at once.
class ReminderAutostart final {
public:
    // The program the entry and the service start; the program's entry point
    // sets it. Without one nothing is written or started (a test program is
    // no reminder service).
    static void setProgram(const QString& program);
    static QString program();

    // The entry's path.
    static QString entryPath();
    // The entry's text for the program at `program`.
    static QString entryText(const QString& program);
    // Makes the entry follow the preference: installed (and the service
    // started, unless it runs) when on, removed when off. Answers success,
    // with the reason in `error` otherwise.
    static bool follow(bool on, QString* error = nullptr);
    // Starts the reminder service now (it ends at once when one runs, or when
    // the entry is gone).
    static bool startService();
};
