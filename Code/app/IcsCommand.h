#pragma once

#include <QString>
#include <QStringList>

// The command line's import and export of .ics files, without a window, on the
// store the window uses (which shows the imported events once its watcher
// sees the new files).
class IcsCommand final {
public:
    // Imports the files into the calendar named by title or folder name (none:
    // the first writable calendar of events, local ones first). `onDuplicate` is
    // "skip", "replace" or "new". Prints one summary line and each file or
    // event not imported with its reason; answers 0 when everything was
    // imported or was there already, 1 when something was not, 2 on a usage error.
    static int importFiles(const QStringList& files, const QString& calendarName,
                           const QString& onDuplicate);
    // Writes the calendars named to `file` ("-": standard output); answers 0,
    // 1 when it could not, 2 on a usage error.
    static int exportCalendars(const QStringList& names, const QString& file);
};
