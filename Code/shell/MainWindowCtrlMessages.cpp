// The main window's messages: one alert sheet at a time for what the user has
// to be told in the window (why New Event makes no event, the store's problems
// that hide events), each waiting for a sheet that is up before it. A message
// only tells: it holds no menu command back, and a command chosen puts it away.

#include "shell/MainWindowCtrl.h"

#include "data/CalendarSources.h"
#include "data/MyEventStore.h"
#include "data/YearViewEventLoader.h"
#include "platform/foundation/Defaults.h"
#include "platform/foundation/Localized.h"
#include "platform/foundation/LocalizedFormat.h"
#include "platform/foundation/Log.h"
#include "platform/kit/Button.h"
#include "platform/kit/Panel.h"
#include "platform/kit/Sheet.h"
#include "platform/store/Store.h"
#include "shell/AppDelegate.h"
#include "shell/WeekPane.h"

#include <QMap>
#include <QSet>
#include <QTimer>

using foundation::localized;
using foundation::log;

namespace {

// How often a waiting message looks whether the sheet before it went.
constexpr int kRetryMs = 400;

}  // namespace

bool MainWindowCtrl::showMessageSheet(const QString& title, const QString& text) {
    kit::Window* main = window();
    if (!main) return false;
    if (kit::Sheet::attachedSheet(main)) {
        pendingMessages_.append({title, text});
        if (!messageRetryQueued_) {
            messageRetryQueued_ = true;
            QPointer<MainWindowCtrl> self(this);
            QTimer::singleShot(kRetryMs, this, [self] {
                if (!self) return;
                self->messageRetryQueued_ = false;
                const auto waiting = std::exchange(self->pendingMessages_, {});
                for (const auto& [t, x] : waiting) self->showMessageSheet(t, x);
            });
        }
        return false;
    }
    // The alert of the message before is let go only once its sheet ended.
    auto alert = std::make_unique<kit::Alert>();
    // What the window says here went wrong or stands in the way.
    alert->setAlertStyle(kit::Alert::Style::Warning);
    alert->setMessageText(title);
    alert->setInformativeText(text);
    alert->addButtonWithTitle(localized(QStringLiteral("okButton"), QStringLiteral("OK")));
    alert->window()->setTitle(title);
    kit::Alert* shown = alert.get();
    messageAlert_ = std::move(alert);
    QPointer<MainWindowCtrl> self(this);
    const bool up = shown->beginSheetModalForWindow(main, [self, shown](int) {
        if (!self || self->messageAlert_.get() != shown) return;
        if (kit::Window* sheet = shown->window()) sheet->orderOut();
        // Released after the handler, which runs inside the alert.
        kit::Alert* done = self->messageAlert_.release();
        done->deleteLater();
        if (self->window()) self->window()->makeKeyWindow();
    });
    if (!up) log(QStringLiteral("WARNING: could not show the message \"%1\": %2").arg(title, text));
    // It only tells: the menus go on working, and a command chosen puts it away.
    if (up) kit::Sheet::setIsNotice(shown->window(), true);
    return up;
}

kit::Window* MainWindowCtrl::messageSheet() const {
    if (!messageAlert_) return nullptr;
    kit::Window* sheet = messageAlert_->window();
    return sheet && kit::Sheet::sheetParent(sheet) ? sheet : nullptr;
}

bool MainWindowCtrl::addToMessage(const QString& title, const QString& line) {
    const auto add = [&line](QString& text) {
        if (!text.split(QLatin1Char('\n')).contains(line)) text += QLatin1Char('\n') + line;
    };
    if (messageSheet() && messageAlert_->messageText() == title) {
        QString text = messageAlert_->informativeText();
        add(text);
        messageAlert_->setInformativeText(text);
        messageAlert_->window();  // laid out again for the longer text
        return true;
    }
    for (auto& [waitingTitle, text] : pendingMessages_) {
        if (waitingTitle != title) continue;
        add(text);
        return true;
    }
    return false;
}

std::pair<QString, QString> MainWindowCtrl::whyNoNewEvent(const CalendarSources* sources) {
    if (sources && sources->firstCalendarForNewEvents()) return {};
    const QString title = localized(QStringLiteral("noNewEventTitle"),
                                    QStringLiteral("No Calendar Takes New Events"));
    const QList<CalendarPtr> takers =
        sources ? sources->calendarsTakingEvents() : QList<CalendarPtr>();
    if (takers.isEmpty())
        return {title,
                localized(QStringLiteral("noNewEventNoCalendar"),
                          QStringLiteral("There is no calendar for events: the calendars in the "
                                         "list hold marks, holidays or birthdays, or cannot be "
                                         "written. Make one with File > New Calendar, then "
                                         "choose New Event again."))};
    // Every calendar that would take it is hidden.
    QStringList names;
    for (const CalendarPtr& calendar : takers)
        names << QStringLiteral("\u201c%1\u201d").arg(calendar->title());
    const QString format =
        localized(QStringLiteral("noNewEventHidden"),
                  QStringLiteral("Every calendar for events is hidden (%@). Tick one in the "
                                 "calendar list to show it, then choose New Event again."));
    return {title, foundation::formatLocalized(format, {names.join(QStringLiteral(", "))})};
}

void MainWindowCtrl::newEventOrExplain() {
    WeekPane* week = currentWeekPane();
    if (week && week->canCreateNewEvent()) {
        week->createNewEvent();
        return;
    }
    explainWhyNoNewEvent();
}

bool MainWindowCtrl::explainWhyNoNewEvent() {
    // The model the week view takes new events' calendars from.
    AppDelegate* app = AppDelegate::obj();
    const std::shared_ptr<CalendarSources> sources =
        app && app->calendarSources ? app->calendarSources : YearViewEventLoader::calendarSources();
    const auto [title, text] = whyNoNewEvent(sources.get());
    if (title.isEmpty()) return false;  // a calendar takes it
    // Once at a time: a second try while the message is up adds nothing.
    if (messageSheet() && messageAlert_->messageText() == title) return true;
    log(QStringLiteral("New Event: %1").arg(text));
    showMessageSheet(title, text);
    return true;
}

namespace {

// How many files a message names one by one; the terminal names them all.
constexpr int kFilesNamed = 10;

// One line per file the store could not read: where it is and why.
QStringList unreadableFileLines(const calstore::Store& store) {
    QStringList lines;
    const QMap<QString, QString> files = store.unreadableFiles();
    for (auto it = files.constBegin(); it != files.constEnd(); ++it)
        lines << (it.value().isEmpty() ? it.key()
                                       : QStringLiteral("%1: %2").arg(it.key(), it.value()));
    return lines;
}

// The store's notices, then the files it could not read, as one text.
QString storeProblemsText(const QStringList& notices, const QStringList& fileLines) {
    QStringList parts = notices;
    if (!fileLines.isEmpty()) {
        QStringList block{localized(
            QStringLiteral("storeUnreadableFiles"),
            QStringLiteral("These calendar files cannot be read, so their events are not "
                           "shown. Zolt leaves them as they are; mend or remove them with "
                           "another program:"))};
        block << fileLines.mid(0, kFilesNamed);
        if (fileLines.size() > kFilesNamed)
            block << foundation::formatLocalized(
                localized(QStringLiteral("storeUnreadableMore"),
                          QStringLiteral("and %@ more (the terminal names them all)")),
                {QString::number(fileLines.size() - kFilesNamed)});
        parts << block.join(QLatin1Char('\n'));
    }
    return parts.join(QStringLiteral("\n\n"));
}

}  // namespace

void MainWindowCtrl::showStoreNotices() {
    const calstore::StorePtr store = MyEventStore::defaultCalendarStore();
    if (!store) return;
    const QStringList notices = store->notices();
    const QStringList files = unreadableFileLines(*store);
    // A problem that is gone is forgotten, so that it is told again should it come back.
    shownNotices_.intersect(QSet<QString>(notices.begin(), notices.end()) +
                            QSet<QString>(files.begin(), files.end()));
    const auto fresh = [this](const QStringList& all) {
        QStringList out;
        for (const QString& item : all) {
            if (shownNotices_.contains(item)) continue;
            shownNotices_.insert(item);
            out << item;
        }
        return out;
    };
    const QStringList freshNotices = fresh(notices);
    const QStringList freshFiles = fresh(files);
    if (freshNotices.isEmpty() && freshFiles.isEmpty()) return;
    const QString title =
        localized(QStringLiteral("storeNoticesTitle"), QStringLiteral("Some Events Are Not Shown"));
    showMessageSheet(title, storeProblemsText(freshNotices, freshFiles));
}

void MainWindowCtrl::consistencyChecked(const ConsistencyReport& report) {
    onMainThread([this, report] {
        QStringList found;
        // A line of the report for each count that is not zero.
        const auto count = [&found](int n, const QString& key, const QString& text) {
            if (n > 0)
                found << foundation::formatLocalized(localized(key, text), {QString::number(n)});
        };
        count(report.removedMarks, QStringLiteral("consistencyRemovedMarks"),
              QStringLiteral("Removed %@ orphaned mark(s): marks of markers that no longer "
                             "exist."));
        count(report.keptMarks, QStringLiteral("consistencyKeptMarks"),
              QStringLiteral("%@ orphaned mark(s) could not be removed; they are still in "
                             "their calendars."));
        count(report.uncheckedYears, QStringLiteral("consistencyUnchecked"),
              QStringLiteral("%@ calendar year(s) could not be read from the store and were "
                             "not checked."));
        if (const calstore::StorePtr store = MyEventStore::defaultCalendarStore()) {
            const QString problems =
                storeProblemsText(store->notices(), unreadableFileLines(*store));
            if (!problems.isEmpty()) found << problems;
        }
        if (found.isEmpty())
            found << localized(QStringLiteral("consistencyAllGood"),
                               QStringLiteral("All calendars are consistent: no orphaned marks "
                                              "were found, and every calendar file could be "
                                              "read."));
        const QString title =
            localized(QStringLiteral("consistencyTitle"), QStringLiteral("Consistency Check"));
        log(QStringLiteral("Check Consistency: %1").arg(found.join(QLatin1Char(' '))));
        showMessageSheet(title, found.join(QStringLiteral("\n\n")));
    });
}

void MainWindowCtrl::showSettingsNotSaved() {
    const QString why = foundation::Defaults::standard().saveProblem();
    if (why.isEmpty()) return;
    const QString title =
        localized(QStringLiteral("settingsNotSavedTitle"), QStringLiteral("Settings Not Saved"));
    // Once while it is up or waiting.
    if (messageSheet() && messageAlert_->messageText() == title) return;
    for (const auto& waiting : std::as_const(pendingMessages_))
        if (waiting.first == title) return;
    const QString text = foundation::formatLocalized(
        localized(QStringLiteral("settingsNotSaved"),
                  QStringLiteral("Zolt cannot save its settings to %@: %@. Your changes stay in "
                                 "effect until Zolt quits; make the file and its folder "
                                 "writable to keep them.")),
        {foundation::Defaults::standard().path(), why});
    showMessageSheet(title, text);
}
