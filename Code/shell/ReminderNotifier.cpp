/*
 * Turns the scheduler's notices into desktop notifications, or into floating panels of its own
 * when the notification service is missing or offers no actions. present asks the service for its
 * capabilities, queuing notices in waiting_ until the answer comes, and show then either notifies
 * through bus_ or calls showFallback. busIds_ links notice IDs to the service's IDs, asked_ and
 * again_ hold back a notice whose earlier notify has not answered, and windows_ holds the fallback
 * panels. act and withdraw serve snooze, open and dismiss, and the scheduler hears of each ended
 * notice through closed or snooze.
 */
#include "shell/ReminderNotifier.h"

#include "BuildInfo.h"
#include "data/DateTexts.h"
#include "data/PrefGroups.h"
#include "platform/foundation/Defaults.h"
#include "platform/foundation/DesktopNotifications.h"
#include "platform/foundation/Localized.h"
#include "platform/foundation/LocalizedFormat.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/MainThreadObserver.h"
#include "platform/kit/Button.h"
#include "platform/kit/Panel.h"
#include "platform/kit/TextField.h"
#include "platform/kit/View.h"

#include <QDateTime>

#include <algorithm>
#include <optional>

namespace {

// How many events a grouped reminder names before "and N more".
constexpr size_t kNamedInGroup = 5;

QString dateText(const QDate& date, bool usDates) {
    return DateTexts::numericDate(date, usDates);
}

// When the occurrence is: its day (days) and, for a timed event, its hours.
QString whenText(const ReminderScheduler::Item& item, bool usDates) {
    const QDate first = item.start.date();
    const QDate last = item.end.date();
    // All-day: one date, or first – last when the end falls on a later day.
    if (item.allDay)
        return last > first
                   ? dateText(first, usDates) + QStringLiteral(" – ") + dateText(last, usDates)
                   : dateText(first, usDates);
    // Timed: 09:00 to 10:30 on one day gives "<date> 09:00 – 10:30"; 22:00 to 01:00 the next day
    // repeats the date before 01:00.
    const QString from = dateText(first, usDates) + QLatin1Char(' ') +
                         item.start.time().toString(QStringLiteral("HH:mm"));
    // A missing end, or one not after the start, shows the start alone.
    if (!item.end.isValid() || item.end <= item.start) return from;
    const QString to = last == first ? item.end.time().toString(QStringLiteral("HH:mm"))
                                     : dateText(last, usDates) + QLatin1Char(' ') +
                                           item.end.time().toString(QStringLiteral("HH:mm"));
    return from + QStringLiteral(" – ") + to;
}

QString titleOf(const ReminderScheduler::Item& item) {
    // A blank or whitespace-only title reads as the localized "Event"; a real title is kept
    // untrimmed.
    return item.title.trimmed().isEmpty()
               ? foundation::localized(QStringLiteral("reminderUntitled"), QStringLiteral("Event"))
               : item.title;
}

bool usDateOrder() {
    return DateTexts::monthFirst();
}

}  // namespace

// With no service given one is made; either way setParent makes the notifier its owner.
ReminderNotifier::ReminderNotifier(QObject* parent, foundation::DesktopNotifications* service)
    : QObject(parent), bus_(service ? service : new foundation::DesktopNotifications(this)) {
    bus_->setParent(this);
    connect(bus_, &foundation::DesktopNotifications::actionInvoked, this,
            [this](quint32 id, const QString& key) {
                // Signals carry the service's IDs, so busIds_ is searched by value; IDs of other
                // notifications match nothing.
                for (const auto& [notice, busId] : busIds_)
                    if (busId == id) {
                        act(notice, key);
                        return;
                    }
            });
    connect(bus_, &foundation::DesktopNotifications::notificationClosed, this,
            [this](quint32 id, quint32) {
                // withdraw erases its entry before closing, so a notice withdrawn here is not
                // reported closed to the scheduler a second time.
                for (auto it = busIds_.begin(); it != busIds_.end(); ++it)
                    if (it->second == id) {
                        const quint64 notice = it->first;
                        busIds_.erase(it);
                        if (scheduler_) scheduler_->closed(notice);
                        return;
                    }
            });
}

ReminderNotifier::~ReminderNotifier() {
    // Panels still alive are deleted later; the QPointer is null for those already gone.
    for (auto& [id, window] : windows_)
        if (window) window->deleteLater();
}

QString ReminderNotifier::summaryOf(const ReminderScheduler::Notice& notice) {
    // Several items show a count, for example "3 missed reminders" for missed ones.
    const int count = int(notice.items.size());
    if (count == 1) return titleOf(notice.items.front());
    if (notice.missed)
        return foundation::formatLocalizedWith(
            foundation::localized(QStringLiteral("reminderMissedCount"),
                                  QStringLiteral("%d missed reminders")),
            count);
    return foundation::formatLocalizedWith(
        foundation::localized(QStringLiteral("reminderCount"), QStringLiteral("%d reminders")),
        count);
}

QString ReminderNotifier::bodyOf(const ReminderScheduler::Notice& notice, bool usDates) {
    QStringList lines;
    // One event: its time, then its trimmed location and calendar title, each on its own line and
    // left out when empty.
    if (notice.items.size() == 1) {
        const ReminderScheduler::Item& item = notice.items.front();
        lines << whenText(item, usDates);
        if (!item.location.trimmed().isEmpty()) lines << item.location.trimmed();
        if (!item.calendarTitle.isEmpty()) lines << item.calendarTitle;
        return lines.join(QLatin1Char('\n'));
    }
    // With 7 items the body has 5 lines of time and title, then "and 2 more".
    for (size_t i = 0; i < notice.items.size() && i < kNamedInGroup; ++i)
        lines << whenText(notice.items[i], usDates) + QStringLiteral("  ") +
                     titleOf(notice.items[i]);
    if (notice.items.size() > kNamedInGroup)
        lines << foundation::formatLocalizedWith(
            foundation::localized(QStringLiteral("reminderMore"), QStringLiteral("and %d more")),
            int(notice.items.size() - kNamedInGroup));
    return lines.join(QLatin1Char('\n'));
}

void ReminderNotifier::present(const ReminderScheduler::Notice& notice) {
    // A service that was not there may have started since.
    if (service_ == Service::None) service_ = Service::Unknown;
    // A service that failed was reset to Unknown above, so the next notice after a failure asks
    // again.
    if (service_ == Service::Asking || service_ == Service::Unknown) {
        // A notice given again while the service is asked waits once, as it is now.
        const auto same = std::find_if(waiting_.begin(), waiting_.end(),
                                       [&](const auto& n) { return n.id == notice.id; });
        if (same != waiting_.end())
            *same = notice;
        else
            waiting_.push_back(notice);
        // Only the first waiting notice starts the query; later ones wait for its answer.
        if (service_ == Service::Asking) return;
        service_ = Service::Asking;
        bus_->queryCapabilities([this](bool answered, const QStringList& caps) {
            // No answer: fallback panels are used, and the log hears of it once per notifier.
            if (!answered) {
                service_ = Service::None;
                if (!toldNoService_) {
                    toldNoService_ = true;
                    foundation::log(QStringLiteral(
                        "WARNING: no desktop notification service was found; reminders show "
                        "in a window of Zolt's own"));
                }
            } else {
                service_ = caps.contains(QStringLiteral("actions")) ? Service::WithActions
                                                                    : Service::WithoutActions;
            }
            std::vector<ReminderScheduler::Notice> waiting;
            // The queue is taken out first, so notices presented meanwhile start a new one.
            waiting.swap(waiting_);
            for (const ReminderScheduler::Notice& n : waiting) show(n);
        });
        return;
    }
    show(notice);
}

void ReminderNotifier::show(const ReminderScheduler::Notice& notice) {
    // A notice withdrawn or closed while the service was asked is not shown.
    if (scheduler_ && !scheduler_->shownNotice(notice.id)) return;
    if (service_ != Service::WithActions) {
        // Without actions the desktop could not snooze or open it: our own
        // window offers both.
        showFallback(notice);
        return;
    }
    foundation::DesktopNotifications::Notice shown;
    shown.summary = summaryOf(notice);
    shown.body = bodyOf(notice, usDateOrder());
    shown.appIcon = QStringLiteral(ZOLT_APP_ID);
    shown.desktopEntry = QStringLiteral(ZOLT_APP_ID);
    const QString open =
        foundation::localized(QStringLiteral("reminderActionOpen"), QStringLiteral("Open"));
    // A notice given again (its event reminds once more) changes the
    // notification it has on the screen instead of adding one.
    if (const auto on = busIds_.find(notice.id); on != busIds_.end()) shown.replacesId = on->second;
    // Key and label in pairs: the click (openAction), an Open button, and Snooze.
    shown.actions = {
        openAction,
        open,
        openButtonAction,
        open,
        snoozeAction,
        foundation::localized(QStringLiteral("reminderActionSnooze"), QStringLiteral("Snooze"))};
    const quint64 id = notice.id;
    // The service's ID of a notice comes back later: one given again before
    // that is shown once it is there, in its place.
    if (!asked_.insert(id).second) {
        again_.insert_or_assign(id, notice);
        return;
    }
    // While an earlier notify of this ID is unanswered, busIds_ cannot supply its replacesId, so
    // the newest version waits in again_ above.
    bus_->notify(shown, [this, id, notice](quint32 busId, const QString& error) {
        asked_.erase(id);
        const auto again = again_.find(id);
        std::optional<ReminderScheduler::Notice> next;
        if (again != again_.end()) {
            next = std::move(again->second);
            again_.erase(again);
        }
        // ID 0 means the service failed: the newest version goes to a fallback panel, and the next
        // present asks the service again.
        if (busId == 0) {
            if (!toldNoService_) {
                toldNoService_ = true;
                foundation::log(QStringLiteral("WARNING: the desktop notification service did "
                                               "not show a reminder (%1); reminders show in a "
                                               "window of Zolt's own")
                                    .arg(error));
            }
            service_ = Service::None;
            showFallback(next ? *next : notice);
            return;
        }
        // Withdrawn or closed while waiting: the fresh notification is closed at once and never
        // recorded.
        if (scheduler_ && !scheduler_->shownNotice(id)) {
            bus_->close(busId);  // withdrawn meanwhile
            return;
        }
        busIds_[id] = busId;
        // Shown through show again, which now finds busIds_ and replaces the notification just
        // made.
        if (next) show(*next);
    });
}

void ReminderNotifier::showFallback(const ReminderScheduler::Notice& notice) {
    // A notice given again takes the place of its window.
    if (const auto on = windows_.find(notice.id); on != windows_.end()) {
        // The entry is erased before the old panel closes, so its close observer finds nothing and
        // the scheduler is not told of a closing.
        const QPointer<kit::Panel> old = on->second;
        windows_.erase(on);
        if (old) {
            old->close();
            old->deleteLater();
        }
    }
    const double width = 400, height = 150;
    auto* panel =
        new kit::Panel(QRectF(0, 0, width, height), kit::Window::Titled | kit::Window::Closable);
    panel->setTitle(
        foundation::localized(QStringLiteral("reminderWindowTitle"), QStringLiteral("Reminder")));
    // It stays above the other windows until the user answers it.
    panel->setFloatingPanel(true);
    kit::View* content = panel->contentView();
    // With height 150 the summary sits at y 114, the body spans 50 to 110 and the buttons 12 to
    // 40.
    auto* summary =
        kit::TextField::labelWithString(summaryOf(notice), QRectF(16, height - 36, width - 32, 22));
    content->addSubview(summary);
    auto* body = kit::TextField::labelWithString(bodyOf(notice, usDateOrder()),
                                                 QRectF(16, 50, width - 32, height - 90));
    body->setWraps(true);
    content->addSubview(body);
    const quint64 id = notice.id;
    struct Choice {
        QString key, fallback, action;
        double x;
    };
    // Dismiss at x 16, Snooze at 184 and Open at 284, each 100 wide, so Open ends 16 short of the
    // right edge.
    const Choice choices[] = {
        {QStringLiteral("reminderActionDismiss"), QStringLiteral("Dismiss"), QString(), 16},
        {QStringLiteral("reminderActionSnooze"), QStringLiteral("Snooze"), snoozeAction,
         width - 216},
        {QStringLiteral("reminderActionOpen"), QStringLiteral("Open"), openAction, width - 116}};
    for (const Choice& choice : choices) {
        auto* button = new kit::Button(QRectF(choice.x, 12, 100, 28));
        button->setTitle(foundation::localized(choice.key, choice.fallback));
        const QString action = choice.action;
        button->setActionHandler([this, id, action](QObject*) {
            // Dismiss withdraws first, so the close observer stays silent and closed is told once,
            // here.
            if (action.isEmpty()) {
                withdraw(id);
                if (scheduler_) scheduler_->closed(id);
            } else {
                act(id, action);
            }
        });
        content->addSubview(button);
        if (choice.action == openAction) button->setKeyEquivalent(QStringLiteral("\r"));
    }
    // Closing the window dismisses the reminder.
    foundation::MainThreadObserver::observe(panel, kit::Window::willCloseNotification(), panel,
                                            [this, id](const foundation::Notification&) {
                                                // Only a panel still tracked reports, so withdraw, a
                                                // replacement or Dismiss never count as a second
                                                // closing.
                                                if (windows_.erase(id) > 0 && scheduler_)
                                                    scheduler_->closed(id);
                                            });
    windows_[id] = panel;
    panel->makeKeyAndOrderFront();
}

void ReminderNotifier::act(quint64 noticeId, const QString& action) {
    if (!scheduler_) return;
    const ReminderScheduler::Notice* notice = scheduler_->shownNotice(noticeId);
    // Late clicks on a notice the scheduler no longer shows do nothing.
    if (!notice) return;
    if (action == snoozeAction) {
        withdraw(noticeId);
        // Without a provider a snooze lasts 300 seconds; the provider is read at each snooze.
        const qint64 seconds = snoozeSeconds_ ? snoozeSeconds_() : 300;
        scheduler_->snooze(noticeId, seconds);
        return;
    }
    if ((action != openAction && action != openButtonAction) || notice->items.empty()) return;
    // The item is copied before withdraw and closed, as `notice` points into the scheduler's data.
    const ReminderScheduler::Item first = notice->items.front();
    withdraw(noticeId);
    scheduler_->closed(noticeId);
    if (open_) open_(first);
}

void ReminderNotifier::withdraw(quint64 noticeId) {
    // Either, both or neither of a notification and a panel may exist; each entry is erased before
    // its close, so neither the service's closed signal nor the panel's observer reports back.
    const auto bus = busIds_.find(noticeId);
    if (bus != busIds_.end()) {
        const quint32 busId = bus->second;
        busIds_.erase(bus);
        bus_->close(busId);
    }
    const auto window = windows_.find(noticeId);
    if (window != windows_.end()) {
        const QPointer<kit::Panel> panel = window->second;
        windows_.erase(window);
        if (panel) {
            panel->close();
            panel->deleteLater();
        }
    }
}

void ReminderNotifier::tellProblem(const QString& summary, const QString& body) {
    foundation::DesktopNotifications::Notice shown;
    shown.summary = summary;
    shown.body = body;
    shown.appIcon = QStringLiteral(ZOLT_APP_ID);
    shown.desktopEntry = QStringLiteral(ZOLT_APP_ID);
    // -1 leaves the expiry to the notification service, as the desktop notifications specification
    // defines it.
    shown.expireTimeout = -1;
    // Without a service the log has said it (the caller logs it too).
    bus_->notify(shown, [](quint32, const QString&) {});
}

// Null when no panel is tracked for the ID or it has been deleted.
kit::Panel* ReminderNotifier::fallbackWindow(quint64 noticeId) const {
    const auto it = windows_.find(noticeId);
    return it == windows_.end() ? nullptr : it->second.data();
}
