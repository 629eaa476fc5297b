#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// Each library logs under a category of its own ("zolt.store", "zolt.shell"),
// which its build names; code built elsewhere logs as the application.
#ifndef ZOLT_LOG_CATEGORY
#define ZOLT_LOG_CATEGORY "zolt.app"
#endif

namespace foundation {

// What a log line is for. Warnings and errors are for the user, who should act
// on them, and a start shows them; debug lines are a developer's diagnostics,
// shown only when Qt's logging rules ask for them
// (QT_LOGGING_RULES="zolt.*.debug=true").
enum class LogLevel { Debug, Warning, Critical };

// The level a line's own text gives: "ERROR: " lines are errors, "WARNING: "
// lines warnings, and every other line is a diagnostic.
LogLevel logLevelOf(const QString& line);

// Writes one line, exactly as given, to the log: Qt's message output (standard
// error) under the category `category`, when its rules let the level through.
// Every part of the system logs through here so tests can capture the lines.
void logInCategory(const char* category, const QString& line, LogLevel level);

// Writes one line under the caller's category, at the level its text gives.
static inline void log(const QString& line) {
    logInCategory(ZOLT_LOG_CATEGORY, line, logLevelOf(line));
}
// The same at a level given: for a line the user should see whose text has no
// "ERROR: " or "WARNING: " of its own (a failure's second line, say).
static inline void log(const QString& line, LogLevel level) {
    logInCategory(ZOLT_LOG_CATEGORY, line, level);
}

// Captures every log line written while it exists (on any thread), in order,
// whatever its level. Lines still reach the log unless `quiet` is set.
// Captures may nest.
class LogCapture final {
public:
    explicit LogCapture(bool quiet = true);
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    QStringList lines() const;
    bool contains(const QString& fragment) const;  // any line containing it
    int count(const QString& fragment) const;      // lines containing it
    void clear();

    struct Impl;  // shared with the log writer

private:
    Impl* d;
};

}  // namespace foundation
