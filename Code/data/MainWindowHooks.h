#pragma once

#include "data/Calendar.h"
#include "platform/foundation/NeverDestroyed.h"

#include <QObject>
#include <QString>
#include <QVariantMap>

#include <memory>
#include <mutex>
#include <vector>

// What the single-event writers and the merging of store changes ask of the
// main window controller, which lies in the shell, a layer above the model,
// and so is reached through this interface. The controller installs itself once its
// window exists (setShared) and uninstalls itself (setShared(nullptr)) before
// it goes away. Without one installed the model still writes the store and
// posts its notifications; it only has nobody to hand the change reports to.
class MainWindowHooks {
public:
    // What a consistency check found and did.
    struct ConsistencyReport {
        int removedMarks = 0;    // orphaned marks taken out of the store
        int keptMarks = 0;       // orphaned marks the store refused to remove
        int uncheckedYears = 0;  // calendar years the store could not be asked for
    };

    virtual ~MainWindowHooks() = default;

    // Event UID (text) to event change code (1 inserted, 2 changed, 3 deleted):
    // the year pages re-read those events. May be called on any thread (the
    // find panel deletes found events from a thread of its own); the
    // implementation hands the work to the main thread itself.
    virtual void eventsUpdated(const QVariantMap& updatedEvents) = 0;

    // Calendars that other programs removed from the store: the year pages drop
    // their events. Called on the main thread.
    virtual void calendarsRemoved(const std::vector<CalendarPtr>& calendars) = 0;

    // The week view shown now; null when there is none. Main thread only.
    virtual QObject* currentWeekView() const = 0;

    // The week view shown now drops its selection when it is the event of
    // that UID (another program changed or removed it). Main thread only.
    virtual void deselectEventInWeekView(const QString& uid) = 0;

    // Whether this application is creating the event with that UID at the
    // moment (the week view between the start and the end of a creation). Any
    // thread.
    virtual bool isCurrentlyInCreation(const QString& uid) const = 0;

    // A change the user made was refused by the store: the main window says
    // so, with the reason, in a sheet (reasons that come while it is up join
    // it). Any thread; the implementation hands the work to the main thread.
    virtual void writeRefused(const QString& reason) { (void)reason; }

    // Something the user asked for failed away from the store (a calendar
    // account's server refused it): the main window says so in a sheet,
    // titled `title`, with the reason (reasons under the same title that come
    // while it is up join it). Any thread.
    virtual void showFailure(const QString& title, const QString& reason) {
        (void)title;
        (void)reason;
    }

    // A consistency check has ended: the main window says what it found, with
    // the store's files that could not be read, also when it found nothing.
    // Any thread; the implementation hands the work to the main thread.
    virtual void consistencyChecked(const ConsistencyReport& report) { (void)report; }

    // The one implementation; null when none is installed. Any thread.
    static void setShared(const std::shared_ptr<MainWindowHooks>& hooks) {
        Installed& installed = theInstalled();
        std::lock_guard<std::mutex> guard(installed.mutex);
        installed.hooks = hooks;
    }
    static std::shared_ptr<MainWindowHooks> shared() {
        Installed& installed = theInstalled();
        std::lock_guard<std::mutex> guard(installed.mutex);
        return installed.hooks;
    }

private:
    struct Installed {
        std::mutex mutex;
        std::shared_ptr<MainWindowHooks> hooks;
    };
    // Never destroyed: writers on job threads may still ask while the program exits.
    static Installed& theInstalled() {
        static foundation::NeverDestroyed<Installed> installed;
        return *installed;
    }
};
