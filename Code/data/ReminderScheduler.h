#pragma once

#include "platform/store/Alarm.h"
#include "platform/store/EventOrigin.h"
#include "platform/store/Store.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class ReminderClock;
class ReminderState;
class QTimer;

// Turns the alarms of the store's events into reminders at their time. It
// looks at the alarms going off in the coming hours of the calendars that
// remind, hands those due to its presenter and waits, with the one wake-up of
// its clock, for the next; a change of the store (Zolt's own or another
// program's), of the clock or of the calendars that remind makes it look again
// within a moment. What was given and what is snoozed is kept in the state,
// never in the store.
//
// Alarms due while nothing reminded are given at the next look, back to
// kMissedLimit, as one notice when there are several; several alarms due at
// once come as one notice too. Alarms from before a calendar was first read
// for reminders, acknowledged ones and procedures are never given. Main thread
// only.
class ReminderScheduler final : public QObject {
    Q_OBJECT
public:
    // One alarm going off for one occurrence.
    struct Item {
        QString key;  // the alarm of the occurrence at its trigger
        QString uid;
        QString calendarUid;
        QString calendarTitle;
        QString title;
        QString location;
        QString description;
        QDateTime start;
        QDateTime end;
        bool allDay = false;
        QDateTime occurrence;  // the start the series gave it
        qint64 triggerUtc = 0;
    };
    // What one notification shows: one alarm, or several given together.
    struct Notice {
        quint64 id = 0;
        std::vector<Item> items;
        bool missed = false;  // alarms whose time passed while nothing reminded
    };
    // Shows the notices (a desktop notification, a window of our own).
    class Presenter {
    public:
        virtual ~Presenter() = default;
        virtual void present(const Notice& notice) = 0;
        // The notice's events are gone: it is taken off the screen.
        virtual void withdraw(quint64 noticeId) = 0;
    };

    // How far ahead one look goes; the clock wakes at the latest then.
    static constexpr qint64 kHorizon = 12 * 3600;
    // How far back alarms missed while nothing reminded are given.
    static constexpr qint64 kMissedLimit = 7 * 86400;
    // How far an alarm may lie from its event's start; those further are skipped.
    static constexpr qint64 kMaxLead = 8 * 86400;
    // How long after its start an event that has ended is still looked at for
    // alarms after it (an event still going on always is).
    static constexpr qint64 kMaxLag = 86400;
    // An alarm given later than this after its time counts as missed.
    static constexpr qint64 kLate = 120;
    // At most this many repetitions of one alarm are given.
    static constexpr int kMaxRepeats = 10;
    // Repetitions closer together than this are not given.
    static constexpr qint64 kMinRepeatSecs = 60;
    // A change waits this long (milliseconds) for the next of a burst.
    static constexpr int kSettleMs = 300;

    ReminderScheduler(calstore::StorePtr store, ReminderClock& clock, ReminderState& state,
                      Presenter& presenter, QObject* parent = nullptr);
    ~ReminderScheduler() override;

    // Which calendars remind; all but task lists when none is set.
    void setCalendarFilter(std::function<bool(const calstore::Calendar&)> reminds) {
        reminds_ = std::move(reminds);
    }
    // Follows the store and the clock and looks for the first time once the
    // store has read its files.
    void start();
    // Looks at the alarms now: gives those due and sets the next wake-up.
    void lookNow();
    // Looks as lookNow does, with the store's events asked for on a job
    // thread; what is due is given on the main thread once they come.
    void lookInBackground();
    // Looks within a moment (a burst of changes gives one look).
    void scheduleLook();

    // The user snoozed the notice: its alarms come again in `seconds`.
    void snooze(quint64 noticeId, qint64 seconds);
    // The notice was closed (dismissed, or acted on): it is forgotten.
    void closed(quint64 noticeId);
    // A notice on the screen now; null when there is none with that ID.
    const Notice* shownNotice(quint64 noticeId) const;

    // Tests: the moment of the next wake-up (0 when none), and how many looks were made.
    qint64 nextWake() const { return nextWake_; }
    int looks() const { return looks_; }

    // The name of the notification that makes every scheduler look again (the
    // calendars that remind changed); no sender, no user information.
    static inline const QString remindersChangedNotification =
        QStringLiteral("Reminder Calendars Changed");

signals:
    // After each look, with the notices it gave.
    void looked();

private:
    // What one look goes by, taken on the main thread when it begins.
    struct Look {
        qint64 now = 0;
        qint64 checked = 0;  // the last look, at most now
        qint64 from = 0;
        qint64 to = 0;
        QList<calstore::CalendarPtr> calendars;  // those that remind
        QHash<QString, qint64> firstSeen;        // by calendar UID
    };
    std::optional<Look> beginLook();
    // The events of the look's calendars and time that have alarms; any thread.
    static std::vector<calstore::EventPtr> eventsWithAlarms(const calstore::StorePtr& store,
                                                            const Look& look);
    void endLook(const Look& look, const std::vector<calstore::EventPtr>& events);
    // The moments one alarm of an occurrence goes off: its first, then its
    // repetitions (as many as are given).
    std::vector<qint64> triggersOf(const calstore::Alarm& alarm, const calstore::EventPtr& event);
    void report(const std::optional<calstore::EventOrigin>& origin, const QString& problem);
    Item itemFor(const calstore::EventPtr& event, const QString& key, qint64 trigger,
                 const QString& description) const;
    void give(std::vector<Item> items, bool missed);
    void withdrawGone();
    void saveState();
    // The answer of a background save, on the main thread.
    void stateSaved(bool written, const QString& why);

    calstore::StorePtr store_;
    ReminderClock& clock_;
    ReminderState& state_;
    Presenter& presenter_;
    std::function<bool(const calstore::Calendar&)> reminds_;
    QTimer* settle_ = nullptr;
    bool started_ = false;
    bool lookRunning_ = false;         // a look waits for the store's events
    bool lookAgain_ = false;           // and another was asked for meanwhile
    QSet<QString> reported_;           // path + hash of files whose problems were logged
    std::map<quint64, Notice> shown_;  // by notice ID
    quint64 nextNoticeId_ = 1;
    qint64 nextWake_ = 0;
    int looks_ = 0;
    bool saveFailureLogged_ = false;
};
