#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <memory>

class AppDelegate;
class ReminderService;
namespace wiring {

// Connects every module of Zolt: each table of entries and each interface
// through which a lower layer (the model, the shell, the year and week views)
// calls up into the modules above it gets the implementation that the program
// uses. Main thread, once, before the application delegate's start-up. Builds
// no window. Without ZOLT_RELEASE it then logs every entry left empty.
void wireZolt(AppDelegate& delegate);

// The entries of the services tables that are still empty, each named
// "<Class>::<entry>" (the delegate's own table is that delegate's), and the
// interfaces with nothing registered, each by its name.
QStringList unwiredEntries(const AppDelegate& delegate);

// Logs "oops, <Class>::<entry> not wired" for each of unwiredEntries().
void reportUnwiredEntries(const AppDelegate& delegate);

// Ends the background work at exit, before the application object goes. The
// store's readings and rescans are stopped first, whatever they had left to
// read, so that a job waiting for a reading (a write) fails at once instead of
// holding the quit; then every job gets up to `seconds` to finish what it
// draws or writes. Logs a warning and answers false when one is still running.
// Main thread, after the event loop has ended.
bool endBackgroundWork(double seconds = 10.0);
// A reminder's "Open": the main window in front, showing the week of the
// event's occurrence with the event selected; answers whether the event was
// found.
bool showEventOfReminder(const QString& uid, const QDateTime& occurrence);

// The reminders of the window's process: of the window's store, unless the
// reminder service gives them (this process takes over when the service
// ends); "Open" shows the event in the main window. Main thread, after the
// delegate's start-up; the service lives until the caller lets it go, after
// endBackgroundWork().
std::unique_ptr<ReminderService> startReminders();

// The subscriptions' refreshes while the window runs: each at once, then at
// its interval. Main thread, after the delegate's start-up; endBackgroundWork()
// stops them.
void startSubscriptions();
// The window's calendar accounts sync now, then at their intervals and after
// changes to their calendars. Main thread, after the delegate's start-up.
void startAccountSyncs();

// The program as the reminder service (`zolt --reminders`), without a
// window: a store that keeps only what reminding needs, "Open" starting the
// window's process on the event, and at the end the background work ended as
// the window's is. `fromPreference`: the preference's autostart entry started
// it. Needs the application object; answers the exit code.
int runReminderService(bool fromPreference);

}  // namespace wiring
