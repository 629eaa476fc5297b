#include "data/ReminderScheduler.h"

#include "data/ReminderClock.h"
#include "data/ReminderState.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/MainThreadObserver.h"
#include "platform/foundation/Threads.h"

#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <limits>
#include <optional>

namespace {

QString keyFor(const QString& uid, qint64 occurrenceUtc, bool detached, int alarmIndex,
               qint64 trigger) {
    return QStringLiteral("%1/%2/%3%4/%5")
        .arg(uid)
        .arg(occurrenceUtc)
        .arg(detached ? QStringLiteral("d") : QString())
        .arg(alarmIndex)
        .arg(trigger);
}

}  // namespace

ReminderScheduler::ReminderScheduler(calstore::StorePtr store, ReminderClock& clock,
                                     ReminderState& state, Presenter& presenter, QObject* parent)
    : QObject(parent),
      store_(std::move(store)),
      clock_(clock),
      state_(state),
      presenter_(presenter) {
    settle_ = new QTimer(this);
    settle_->setSingleShot(true);
    settle_->setInterval(kSettleMs);
    connect(settle_, &QTimer::timeout, this, [this] { lookInBackground(); });
}

ReminderScheduler::~ReminderScheduler() = default;

void ReminderScheduler::start() {
    if (started_ || !store_) return;
    started_ = true;
    const void* sender = store_.get();
    for (const QString& name :
         {calstore::Store::eventsChangedExternallyNotification,
          calstore::Store::calendarsChangedExternallyNotification,
          calstore::Store::writtenNotification, calstore::Store::storeLoadedNotification})
        foundation::MainThreadObserver::observe(
            this, name, sender, [this](const foundation::Notification&) { scheduleLook(); });
    foundation::MainThreadObserver::observe(
        this, remindersChangedNotification, nullptr,
        [this](const foundation::Notification&) { scheduleLook(); });
    // A set clock, or a wake from a sleep that the wall clock noticed: what
    // came due meanwhile is given now.
    clock_.setClockChangedHandler([this] { scheduleLook(); });
    if (store_->isLoaded()) lookNow();
}

void ReminderScheduler::scheduleLook() {
    if (!settle_->isActive()) settle_->start();
}

std::vector<qint64> ReminderScheduler::triggersOf(const calstore::Alarm& alarm,
                                                  const calstore::EventPtr& event) {
    std::vector<qint64> out;
    const std::optional<QDateTime> first =
        alarm.triggerFor(event->startDate(), event->endDate(), event->isAllDay());
    if (!first) return out;
    out.push_back(first->toSecsSinceEpoch());
    if (alarm.repeat <= 0) return out;
    const std::optional<calstore::EventOrigin> origin = calstore::originOf(*event);
    if (alarm.repeatSeconds < kMinRepeatSecs) {
        report(origin, QStringLiteral("repeats less than a minute apart; it is given once"));
        return out;
    }
    if (alarm.repeat > kMaxRepeats)
        report(origin, QStringLiteral("repeats %1 times; it is given at most %2 times")
                           .arg(alarm.repeat)
                           .arg(kMaxRepeats + 1));
    for (int i = 1; i <= std::min(alarm.repeat, kMaxRepeats); ++i)
        out.push_back(out.front() + i * alarm.repeatSeconds);
    return out;
}

void ReminderScheduler::report(const std::optional<calstore::EventOrigin>& origin,
                               const QString& problem) {
    // Only events read from a file remind.
    if (!origin) return;
    // One line per problem of one version of a file, however often it is looked at.
    const QString id = origin->path + QLatin1Char('\n') +
                       QString::fromLatin1(origin->hash.toHex()) + QLatin1Char('\n') + problem;
    if (reported_.contains(id)) return;
    reported_.insert(id);
    foundation::log(QStringLiteral("WARNING: no reminder for an alarm of %1: it %2")
                        .arg(origin->path, problem));
}

ReminderScheduler::Item ReminderScheduler::itemFor(const calstore::EventPtr& event,
                                                   const QString& key, qint64 trigger,
                                                   const QString& description) const {
    Item item;
    item.key = key;
    item.uid = event->uid();
    if (event->calendar()) {
        item.calendarUid = event->calendar()->uid();
        item.calendarTitle = event->calendar()->title();
    }
    item.title = event->title();
    item.location = event->location();
    item.description = description;
    item.start = event->startDate();
    item.end = event->endDate();
    item.allDay = event->isAllDay();
    item.occurrence = event->occurrence();
    item.triggerUtc = trigger;
    return item;
}

std::optional<ReminderScheduler::Look> ReminderScheduler::beginLook() {
    settle_->stop();
    if (!store_ || !store_->isLoaded()) return std::nullopt;
    ++looks_;
    Look look;
    look.now = clock_.now();
    const qint64 now = look.now;
    state_.prune(now - kMissedLimit - 86400);

    for (const calstore::CalendarPtr& calendar : store_->calendars()) {
        if (calendar->holdsTasks()) continue;
        if (reminds_ ? !reminds_(*calendar) : false) continue;
        look.calendars << calendar;
        look.firstSeen.insert(calendar->uid(), state_.firstSeen(calendar->uid(), now));
    }

    // Alarms up to a day back are looked at, besides those since the last
    // look: an event moved so that its alarm's time has just passed reminds.
    look.checked = state_.lastChecked() > 0 ? std::min(state_.lastChecked(), now) : now;
    look.from = std::max(now - kMissedLimit, std::min(look.checked, now - 86400));
    look.to = now + kHorizon;
    return look;
}

std::vector<calstore::EventPtr> ReminderScheduler::eventsWithAlarms(const calstore::StorePtr& store,
                                                                    const Look& look) {
    std::vector<calstore::EventPtr> found;
    if (look.calendars.isEmpty()) return found;
    const auto predicate = calstore::Store::eventPredicateWithStartDateEndDateCalendars(
        QDateTime::fromSecsSinceEpoch(look.from - kMaxLag),
        QDateTime::fromSecsSinceEpoch(look.to + kMaxLead), look.calendars);
    for (calstore::EventPtr& event : store->eventsWithPredicate(predicate))
        if (event->hasAlarm()) found.push_back(std::move(event));
    return found;
}

void ReminderScheduler::lookNow() {
    const std::optional<Look> look = beginLook();
    if (!look) return;
    endLook(*look, eventsWithAlarms(store_, *look));
}

// The store's events are asked for on a job thread (at many events that takes
// a while); what is due is worked out and given on the main thread when they
// come. A look asked for meanwhile is made after it.
void ReminderScheduler::lookInBackground() {
    if (lookRunning_) {
        lookAgain_ = true;
        return;
    }
    std::optional<Look> look = beginLook();
    if (!look) return;
    lookRunning_ = true;
    lookAgain_ = false;
    const int begun = looks_;
    auto shared = std::make_shared<const Look>(std::move(*look));
    foundation::startThread(
        [self = QPointer<ReminderScheduler>(this), store = store_, shared, begun] {
            auto events =
                std::make_shared<std::vector<calstore::EventPtr>>(eventsWithAlarms(store, *shared));
            foundation::onMain([self, shared, events, begun] {
                if (!self) return;
                self->lookRunning_ = false;
                // A look made here meanwhile went by newer events: this one is
                // left.
                if (self->looks_ == begun) self->endLook(*shared, *events);
                if (self->lookAgain_) self->lookInBackground();
            });
        });
}

void ReminderScheduler::endLook(const Look& look, const std::vector<calstore::EventPtr>& events) {
    const qint64 now = look.now;
    const qint64 checked = look.checked;
    const qint64 from = look.from;
    const qint64 to = look.to;
    const QList<calstore::CalendarPtr>& calendars = look.calendars;
    const QHash<QString, qint64>& firstSeen = look.firstSeen;
    qint64 upcoming = std::numeric_limits<qint64>::max();
    std::vector<Item> due;
    QSet<QString> snoozedKeys;
    for (const ReminderState::Snooze& s : state_.snoozes()) snoozedKeys.insert(s.key);

    for (const calstore::EventPtr& event : events) {
        const std::optional<calstore::EventOrigin> origin = calstore::originOf(*event);
        if (!origin || event->isCancelled()) continue;
        const qint64 startUtc = event->startDate().toSecsSinceEpoch();
        const qint64 occurrenceUtc = event->occurrence().toSecsSinceEpoch();
        const qint64 calendarFrom =
            event->calendar() ? firstSeen.value(event->calendar()->uid(), now) : now;
        // An occurrence changed on its own carries its own alarms, the
        // others those of their series.
        for (const calstore::Alarm& alarm : event->alarms()) {
            // What is wrong with an alarm that cannot be used (no trigger,
            // one decades away) the store has logged with its file.
            if (!alarm.hasTrigger() || alarm.problem == calstore::Alarm::Problem::FarAway) continue;
            if (alarm.action == QLatin1String("PROCEDURE")) {
                report(origin, QStringLiteral("would run a program, which Zolt never does"));
                continue;
            }
            const qint64 acknowledged = alarm.acknowledged.isValid()
                                            ? alarm.acknowledged.toSecsSinceEpoch()
                                            : std::numeric_limits<qint64>::min();
            for (const qint64 trigger : triggersOf(alarm, event)) {
                if (trigger > startUtc + kMaxLead || trigger < startUtc - kMaxLead) {
                    report(origin, QStringLiteral("goes off more than %1 days from its event")
                                       .arg(kMaxLead / 86400));
                    break;
                }
                if (trigger <= from || trigger > to || trigger < calendarFrom) continue;
                if (acknowledged >= trigger) continue;
                const QString key =
                    keyFor(event->uid(), occurrenceUtc, event->isDetached(), alarm.index, trigger);
                if (state_.wasGiven(key) || snoozedKeys.contains(key)) continue;
                if (trigger > now) {
                    upcoming = std::min(upcoming, trigger);
                    continue;
                }
                // An alarm whose time had passed when the last look was
                // made was added or moved there since: it reminds only of
                // an event still to come.
                if (trigger <= checked && startUtc <= now) continue;
                due.push_back(itemFor(event, key, trigger, alarm.description));
            }
        }
    }

    // Snoozed alarms whose time came, while their occurrence is still there.
    std::vector<Item> woken;
    const std::vector<ReminderState::Snooze> snoozes = state_.snoozes();
    for (const ReminderState::Snooze& s : snoozes) {
        if (s.wake > now) {
            upcoming = std::min(upcoming, s.wake);
            continue;
        }
        state_.dropSnooze(s.key);
        const calstore::EventPtr event =
            store_->eventWithUIDOccurrence(s.uid, QDateTime::fromSecsSinceEpoch(s.occurrenceUtc));
        // An alarm taken away meanwhile gives nothing more.
        if (!event || !event->calendar() || !event->hasAlarm() || event->isCancelled()) continue;
        const bool stillReminds = std::any_of(
            calendars.begin(), calendars.end(),
            [&](const calstore::CalendarPtr& c) { return c->uid() == event->calendar()->uid(); });
        if (!stillReminds) continue;
        woken.push_back(itemFor(event, s.key, s.triggerUtc, QString()));
    }

    std::vector<Item> missed;
    std::vector<Item> onTime = std::move(woken);
    for (Item& item : due) {
        state_.markGiven(item.key, now);
        if (item.triggerUtc < now - kLate)
            missed.push_back(std::move(item));
        else
            onTime.push_back(std::move(item));
    }
    if (!missed.empty()) give(std::move(missed), true);
    if (!onTime.empty()) give(std::move(onTime), false);

    withdrawGone();
    state_.setLastChecked(now);
    saveState();

    nextWake_ = std::min(upcoming, to);
    clock_.wakeAt(nextWake_, [this] { lookNow(); });
    emit looked();
}

void ReminderScheduler::give(std::vector<Item> items, bool missed) {
    std::sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
        if (a.triggerUtc != b.triggerUtc) return a.triggerUtc < b.triggerUtc;
        return a.title < b.title;
    });
    // An event reminds once at a time: of its alarms due together (of one
    // occurrence, or of many of a series that repeats every second) the
    // latest stands for all.
    std::vector<Item> latest;
    QHash<QString, size_t> placeOf;  // by UID, in `latest`
    for (Item& item : items) {
        const auto at = placeOf.constFind(item.uid);
        if (at != placeOf.constEnd()) {
            latest[*at] = std::move(item);
            continue;
        }
        placeOf.insert(item.uid, latest.size());
        latest.push_back(std::move(item));
    }
    // A notice on the screen that names one of these events is changed in
    // place: never a second notification of one event.
    std::vector<bool> taken(latest.size(), false);
    for (auto& [id, notice] : shown_) {
        bool changed = false;
        for (Item& held : notice.items) {
            const auto at = placeOf.constFind(held.uid);
            if (at == placeOf.constEnd() || taken[*at]) continue;
            held = latest[*at];
            taken[*at] = true;
            changed = true;
        }
        if (!changed) continue;
        notice.missed = notice.missed && missed;
        presenter_.present(notice);
    }
    std::vector<Item> fresh;
    for (size_t i = 0; i < latest.size(); ++i)
        if (!taken[i]) fresh.push_back(std::move(latest[i]));
    if (fresh.empty()) return;
    Notice notice;
    notice.id = nextNoticeId_++;
    notice.items = std::move(fresh);
    notice.missed = missed;
    const quint64 id = notice.id;
    shown_.emplace(id, notice);
    presenter_.present(shown_.at(id));
}

// A notice whose events are all gone, cancelled, or have no alarm any more (the
// store of the reminder service holds no event without one), is taken off the
// screen.
void ReminderScheduler::withdrawGone() {
    std::vector<quint64> gone;
    for (const auto& [id, notice] : shown_) {
        const bool anyLeft =
            std::any_of(notice.items.begin(), notice.items.end(), [this](const Item& item) {
                const calstore::EventPtr event =
                    store_->eventWithUIDOccurrence(item.uid, item.occurrence);
                return event && event->uid() == item.uid && event->hasAlarm() &&
                       !event->isCancelled();
            });
        if (!anyLeft) gone.push_back(id);
    }
    for (const quint64 id : gone) {
        shown_.erase(id);
        presenter_.withdraw(id);
    }
}

void ReminderScheduler::snooze(quint64 noticeId, qint64 seconds) {
    const auto it = shown_.find(noticeId);
    if (it == shown_.end()) return;
    const qint64 wake = clock_.now() + std::max<qint64>(seconds, 60);
    for (const Item& item : it->second.items)
        state_.snooze(ReminderState::Snooze{item.key, item.uid, item.occurrence.toSecsSinceEpoch(),
                                            item.triggerUtc, wake});
    shown_.erase(it);
    saveState();
    if (wake < nextWake_ || nextWake_ == 0) {
        nextWake_ = wake;
        clock_.wakeAt(wake, [this] { lookNow(); });
    }
}

void ReminderScheduler::closed(quint64 noticeId) {
    shown_.erase(noticeId);
}

const ReminderScheduler::Notice* ReminderScheduler::shownNotice(quint64 noticeId) const {
    const auto it = shown_.find(noticeId);
    return it == shown_.end() ? nullptr : &it->second;
}

void ReminderScheduler::saveState() {
    // The file's write and sync run on the state's background job; its answer
    // comes back here.
    QPointer<ReminderScheduler> self(this);
    state_.saveInBackground([self](bool written, const QString& why) {
        foundation::onMain([self, written, why] {
            if (self) self->stateSaved(written, why);
        });
    });
}

void ReminderScheduler::stateSaved(bool written, const QString& why) {
    if (written) {
        saveFailureLogged_ = false;
        return;
    }
    // Written again with the next change.
    state_.setDirty();
    if (saveFailureLogged_) return;
    saveFailureLogged_ = true;
    foundation::log(QStringLiteral("WARNING: the reminders' state cannot be written to %1 (%2); "
                                   "a reminder may come twice")
                        .arg(state_.path(), why));
}
