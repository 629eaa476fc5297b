/*
 * Builds the File › Export sheet, lists the exportable calendars as checkboxes, and turns the
 * user's choice into one or more file targets. From the sheet's Export, control goes to a save
 * panel (one file) or a folder panel (one file per calendar), then to write(), which builds every
 * file's text on a worker thread and writes the files. The result, or the reason nothing was done,
 * comes back on the main thread as an alert. host_ is the window all panels and alerts attach to,
 * and busy_ blocks a new export while files are being written. savePanel_, folderPanel_, alert_
 * and replaceAlert_ each track one open panel or alert and are cleared by their own handlers.
 */
#include "sources/IcsExportSheetController.h"

#include "data/Calendar.h"
#include "data/CalendarSources.h"
#include "data/MyDate.h"
#include "data/YearViewEventLoader.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Localized.h"
#include "platform/foundation/LocalizedFormat.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Threads.h"
#include "platform/kit/Font.h"
#include "platform/kit/MenuItem.h"
#include "platform/kit/ModalSession.h"
#include "platform/kit/Sheet.h"
#include "platform/store/IcsExport.h"
#include "platform/store/Predicate.h"
#include "platform/store/Store.h"
#include "platform/store/StoreIdentity.h"
#include "sources/SourceSheetBuilder.h"
#include "yearview/YearViewCell.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <algorithm>

namespace {

// The one shared controller. The constructor sets it and the destructor clears it, so
// sharedWinController only has to create an instance.
IcsExportSheetController* ESC_sharedWinController = nullptr;

// Positions in loadWindow count up from the bottom edge: the headline at kHeight - 40 = 340 sits
// near the top, and the buttons at 12 sit at the bottom.
constexpr double kWidth = 480;
constexpr double kHeight = 380;
constexpr double kRowHeight = 22;

// Looks up the localized string for a Latin-1 key.
QString text(const char* key) {
    return foundation::localized(QString::fromLatin1(key));
}

// The calendar list is read from the top.
class CheckboxColumn final : public kit::View {
public:
    using kit::View::View;
    // Flipped, so y = 0 is the top edge. exportOnWindow places rows at y = 0, 22, 44…, which puts
    // the first calendar of the list at the top.
    bool isFlipped() const override { return true; }
};

// The calendars whose events may be exported: every calendar of the store
// but the markers, in the list's order.
QList<CalendarPtr> exportableCalendars() {
    // Skips null entries, calendars for which isNew() is true, those without an underlying
    // calendar() and marker calendars.
    QList<CalendarPtr> out;
    const auto sources = YearViewEventLoader::calendarSources();
    // With no calendar sources the list is empty, and exportOnWindow then shows the no-calendars
    // alert instead of the sheet.
    if (!sources) return out;
    for (const CalendarPtr& c : sources->allCalendars())
        if (c && !c->isNew() && c->calendar() && c->calendarType() != Calendar::kTypeMarker)
            out << c;
    return out;
}

// A calendar's title as a file name of its own: no folder separators or
// control characters, not hidden, never empty.
QString fileNameFor(const QString& title, const QString& uid, QSet<QString>& taken) {
    // Slashes, backslashes and control characters become '_', so "Work/Home" gives "Work_Home".
    QString name;
    for (const QChar c : title)
        name += (c == u'/' || c == u'\\' || c.category() == QChar::Other_Control) ? u'_' : c;
    // The text is trimmed before the leading dots are stripped, so " .notes" becomes "notes". A
    // title that ends up empty falls back to the UID.
    name = name.trimmed();
    while (name.startsWith(u'.')) name.remove(0, 1);
    if (name.isEmpty()) name = uid;
    QString unique = name;
    // Names are compared case-folded against those already taken in this export. Three calendars
    // titled "Team", "team" and "Team" get "Team", "team 2" and "Team 3".
    for (int n = 2; taken.contains(unique.toCaseFolded()); ++n)
        unique = QStringLiteral("%1 %2").arg(name).arg(n);
    taken.insert(unique.toCaseFolded());
    return kit::SavePanel::withExtension(unique, QStringLiteral("ics"));
}

}  // namespace

// The constructor stores the new instance in ESC_sharedWinController, so the result of new need
// not be kept here.
IcsExportSheetController* IcsExportSheetController::sharedWinController() {
    if (!ESC_sharedWinController) new IcsExportSheetController();
    return ESC_sharedWinController;
}

void IcsExportSheetController::resetSharedWinController() {
    // The destructor clears the shared pointer, so the next sharedWinController creates a fresh
    // controller.
    delete ESC_sharedWinController;
}

IcsExportSheetController::IcsExportSheetController() {
    // Only the first controller becomes the shared one. Later instances do not replace it.
    if (!ESC_sharedWinController) ESC_sharedWinController = this;
}

IcsExportSheetController::~IcsExportSheetController() {
    if (ESC_sharedWinController == this) ESC_sharedWinController = nullptr;
    // Ends the sheet and cancels any open panel. The panel handlers hold a QPointer to this
    // controller, so they see it is gone and write nothing.
    sourcesheets::endIfUp(gui_theSheet);
    if (savePanel_) savePanel_->cancel();
    if (folderPanel_) folderPanel_->cancel();
}

kit::Window* IcsExportSheetController::loadWindow() {
    auto* made = new kit::Window(QRectF(0, 0, kWidth, kHeight), kit::Window::Titled);
    kit::View* content = made->contentView();
    auto* headline = kit::TextField::labelWithString(text("exportSheetHeadline"),
                                                     QRectF(20, kHeight - 40, kWidth - 40, 22));
    headline->setTextFont(kit::Font::boldSystemFont(kit::Font::systemFontSize()));
    content->addSubview(headline);

    content->addSubview(kit::TextField::labelWithString(text("exportSheetWhat"),
                                                        QRectF(20, kHeight - 75, 110, 20)));
    // The scope items depend on the current day selection, so exportOnWindow fills this pop-up
    // each time. The files pop-up below is filled once here.
    gui_scope = new kit::PopUpButton(QRectF(136, kHeight - 78, kWidth - 156, 26));
    gui_scope->setTarget(this);
    gui_scope->setAction("scopeChanged");
    content->addSubview(gui_scope);

    // The scroll view spans 130 to 290 (height 380 - 220 = 160). updateControls hides it, together
    // with the files pop-up, when days are exported.
    gui_calendars = new kit::ScrollView(QRectF(136, 130, kWidth - 156, kHeight - 220));
    gui_calendars->setHasVerticalScroller(true);
    content->addSubview(gui_calendars);

    gui_filesLabel =
        kit::TextField::labelWithString(text("exportSheetFiles"), QRectF(20, 97, 110, 20));
    content->addSubview(gui_filesLabel);
    gui_files = new kit::PopUpButton(QRectF(136, 94, kWidth - 156, 26));
    gui_files->addItemWithTitle(text("exportSheetOneFile"))->setTag(kOneFile);
    gui_files->addItemWithTitle(text("exportSheetFilePerCalendar"))->setTag(kFilePerCalendar);
    content->addSubview(gui_files);

    // Two wrapping lines for the reason why Export is disabled. The text is empty when export is
    // possible.
    gui_note = kit::TextField::labelWithString(QString(), QRectF(20, 52, kWidth - 40, 36));
    gui_note->setWraps(true);
    content->addSubview(gui_note);

    gui_exportButton =
        sourcesheets::button(content, text("exportSheetExport"), QStringLiteral("\r"),
                             QRectF(kWidth - 140, 12, 120, 28), this, "okPressed");
    gui_cancelButton =
        sourcesheets::button(content, text("csvSheetCancel"), QStringLiteral("\x1b"),
                             QRectF(kWidth - 248, 12, 100, 28), this, "cancelPressed");
    gui_theSheet = made;
    return made;
}

kit::Window* IcsExportSheetController::sheet() {
    return window();
}

bool IcsExportSheetController::isSheetUp() const {
    return sourcesheets::isUp(gui_theSheet);
}

void IcsExportSheetController::exportOnWindow(kit::Window* host) {
    // Does nothing without a host window, during a running export, while the sheet or a panel is
    // up, or when no sheet window can be made.
    if (!host || busy_ || isSheetUp() || savePanel_ || folderPanel_ || !sheet()) return;
    host_ = host;
    days_.clear();
    // Collects the year view's selected days as QDates and skips null entries.
    for (const MyDatePtr& day : YearViewCell::currentSelection())
        if (day) days_.push_back(QDate(day->yearNum(), day->monthNum(), day->dayNum()));
    // Sorting and removing duplicates leave each day once, earliest first. Selecting the 5th, 3rd
    // and 5th gives two days, the 3rd then the 5th. okPressed takes front and back as the first
    // and last day for the file name.
    std::sort(days_.begin(), days_.end());
    days_.erase(std::unique(days_.begin(), days_.end()), days_.end());

    const QList<CalendarPtr> calendars = exportableCalendars();
    // host_ is already set, so the alert attaches to the window. The sheet itself is not shown.
    if (calendars.isEmpty()) {
        showAlert(text("exportNothingHeadline"), text("exportNoCalendars"));
        return;
    }
    // The selected calendar is checked; without one, every shown calendar.
    const auto sources = YearViewEventLoader::calendarSources();
    const CalendarPtr selected = sources ? sources->selectedCalendar() : nullptr;
    bool selectedListed = false;
    // Checks whether the store's selected calendar is one of the exportable ones; that decides the
    // initial checkbox states below.
    for (const CalendarPtr& c : calendars) selectedListed = selectedListed || c == selected;

    // The column is tall enough for every row: 5 calendars need 5 × 22 = 110 points. The scroll
    // view scrolls when the rows exceed its 160 points.
    auto* column = new CheckboxColumn(
        QRectF(0, 0, gui_calendars->contentSize().width(), kRowHeight * double(calendars.size())));
    // gui_checkboxes and checkboxUids_ are parallel lists: checkbox i belongs to UID i.
    // checkedCalendarUids and calendarCheckbox depend on the two staying aligned.
    gui_checkboxes.clear();
    checkboxUids_.clear();
    double y = 0;
    for (const CalendarPtr& c : calendars) {
        kit::Button* box = sourcesheets::checkbox(
            column, c->title(), QRectF(6, y, column->frame().width() - 12, kRowHeight), this,
            "calendarToggled");
        box->setState(selectedListed ? (c == selected ? kit::Button::On : kit::Button::Off)
                                     : (c->isSelected() ? kit::Button::On : kit::Button::Off));
        // Keeps each checkbox as wide as the column if the column is resized.
        box->setAutoresizingMask(kit::View::WidthSizable);
        gui_checkboxes << box;
        checkboxUids_ << c->uid();
        y += kRowHeight;
    }
    gui_calendars->setDocumentView(column);

    gui_scope->removeAllItems();
    gui_scope->addItemWithTitle(text("exportSheetCalendars"))->setTag(kScopeCalendars);
    // The days item shows the day count, for example 3 selected days, so it is rebuilt on every
    // opening.
    gui_scope
        ->addItemWithTitle(
            foundation::formatLocalizedWith(text("exportSheetDays"), int(days_.size())))
        ->setTag(kScopeDays);
    // The sheet opens on the days scope when days are selected, and on calendars otherwise. The
    // file mode always goes back to one file.
    gui_scope->selectItemWithTag(days_.empty() ? kScopeCalendars : kScopeDays);
    gui_files->selectItemWithTag(kOneFile);
    // Sets the note and the Export button's state before the sheet is shown.
    updateControls();
    gui_theSheet->makeFirstResponder(gui_exportButton);
    if (!kit::Sheet::beginSheet(gui_theSheet, host_))
        foundation::log(QStringLiteral("oops, the export sheet could not be shown"));
}

void IcsExportSheetController::updateControls() {
    const bool days = gui_scope->selectedTag() == kScopeDays;
    // A days export always goes into one file, so the calendar list and the files choice are
    // hidden.
    gui_calendars->setHidden(days);
    gui_files->setHidden(days);
    gui_filesLabel->setHidden(days);
    QString note;
    if (days && days_.empty())
        note = text("exportSheetNoDays");
    else if (!days && checkedCalendarUids().isEmpty())
        note = text("exportSheetNoCalendar");
    gui_note->setStringValue(note);
    // Export is enabled exactly when there is no note. okPressed checks this, so pressing Return
    // cannot export while a note is shown.
    gui_exportButton->setEnabled(note.isEmpty());
}

void IcsExportSheetController::scopeChanged(QObject*) {
    updateControls();
}

void IcsExportSheetController::calendarToggled(QObject*) {
    updateControls();
}

void IcsExportSheetController::cancelPressed(QObject*) {
    sourcesheets::endIfUp(gui_theSheet);
}

QStringList IcsExportSheetController::checkedCalendarUids() const {
    QStringList uids;
    // Walks the checkboxes in list order and skips destroyed ones, so the UIDs come back in the
    // calendar list's order.
    for (qsizetype i = 0; i < gui_checkboxes.size(); ++i)
        if (gui_checkboxes[i] && gui_checkboxes[i]->state() == kit::Button::On)
            uids << checkboxUids_[i];
    return uids;
}

kit::Button* IcsExportSheetController::calendarCheckbox(const QString& uid) const {
    const qsizetype at = checkboxUids_.indexOf(uid);
    return at >= 0 ? gui_checkboxes[at].data() : nullptr;
}

// Uses the calendars currently shown (isSelected), not the sheet's checkboxes, so that the export
// matches what the selected days display.
QList<calstore::EventPtr> IcsExportSheetController::eventsOfSelectedDays() const {
    QList<calstore::EventPtr> events;
    if (days_.empty()) return events;
    // What the days show: the events of the shown calendars, marks left out.
    calstore::EventPredicate predicate;
    for (const CalendarPtr& c : exportableCalendars())
        if (c->isSelected()) predicate.calendarUIDs << c->uid();
    // With no shown calendar the store is not queried. The empty result leads okPressed to the
    // no-events alert.
    if (predicate.calendarUIDs.isEmpty()) return events;
    const auto store = calstore::Store::defaultStore();
    // One query per day, from midnight to the next midnight. The results are appended in day
    // order.
    for (const QDate& day : days_) {
        predicate.startDate = QDateTime(day, QTime(0, 0));
        predicate.endDate = QDateTime(day.addDays(1), QTime(0, 0));
        events << store->eventsWithPredicate(predicate);
    }
    return events;
}

void IcsExportSheetController::okPressed(QObject*) {
    // Ignores the call when the sheet is not up or Export is disabled.
    if (!isSheetUp() || !gui_exportButton->isEnabled()) return;
    const bool days = gui_scope->selectedTag() == kScopeDays;
    const QStringList uids = checkedCalendarUids();
    const bool perCalendar = gui_files->selectedTag() == kFilePerCalendar;
    // The choices are read above, before the sheet is ended. Only after that does a panel or alert
    // begin on host_.
    sourcesheets::endIfUp(gui_theSheet);
    if (days) {
        const QList<calstore::EventPtr> events = eventsOfSelectedDays();
        if (events.isEmpty()) {
            showAlert(text("exportNothingHeadline"), text("exportNoEventsOnDays"));
            return;
        }
        // One day gives its ISO date. Several days give the first and last ISO dates joined by an
        // en dash.
        const QString name = days_.size() == 1
                                 ? days_.front().toString(Qt::ISODate)
                                 : days_.front().toString(Qt::ISODate) + QStringLiteral(" – ") +
                                       days_.back().toString(Qt::ISODate);
        askForFile(name, events, {});
        return;
    }
    if (perCalendar) {
        askForFolder(uids);
        return;
    }
    QString name = text("exportCalendarsName");
    // A single checked calendar names the file after its title. Otherwise the generic localized
    // name is used.
    if (uids.size() == 1)
        for (const CalendarPtr& c : exportableCalendars())
            if (c->uid() == uids.front()) name = c->title();
    // No events and a list of UIDs: write() treats the target as whole calendars and uses
    // calendarsText.
    askForFile(name, {}, uids);
}

void IcsExportSheetController::exportEventsOnWindow(const QList<calstore::EventPtr>& events,
                                                    const QString& name, kit::Window* host) {
    // Same guards as exportOnWindow except the sheet window, which this path does not use.
    if (!host || busy_ || isSheetUp() || savePanel_ || folderPanel_) return;
    host_ = host;
    if (events.isEmpty()) {
        showAlert(text("exportNothingHeadline"), text("exportNoEventsFound"));
        return;
    }
    askForFile(name, events, {});
}

// The callers pass either events or calendarUids, and the other one empty. write() picks which
// kind of text to build from whether events is empty.
void IcsExportSheetController::askForFile(const QString& name,
                                          const QList<calstore::EventPtr>& events,
                                          const QStringList& calendarUids) {
    if (!host_) return;
    auto* panel = new kit::SavePanel();
    savePanel_ = panel;
    panel->setRequiredFileType(QStringLiteral("ics"));
    panel->setMessage(text("exportPanelMessage"));
    panel->setPrompt(text("exportPanelPrompt"));
    panel->setNameFieldStringValue(
        kit::SavePanel::withExtension(QString(name).replace(u'/', u'_'), QStringLiteral("ics")));
    QPointer<IcsExportSheetController> self(this);
    // The panel deletes itself later from its own handler. The path is read before deleteLater,
    // and savePanel_ is cleared so that a new export is possible again.
    panel->beginSheetModalForWindow(host_, [self, panel, events, calendarUids](int response) {
        const QString path = panel->path();
        panel->deleteLater();
        if (self) self->savePanel_ = nullptr;
        // Nothing is written if the controller was destroyed, the panel was cancelled or no path
        // was chosen.
        if (!self || response != kit::ModalSession::OK || path.isEmpty()) return;
        self->write({Target{path, calendarUids, events}});
    });
}

void IcsExportSheetController::askForFolder(const QStringList& calendarUids) {
    if (!host_) return;
    auto* panel = new kit::OpenPanel();
    folderPanel_ = panel;
    panel->setCanChooseDirectories(true);
    panel->setCanCreateDirectories(true);
    panel->setMessage(text("exportFolderMessage"));
    panel->setPrompt(text("exportPanelPrompt"));
    QPointer<IcsExportSheetController> self(this);
    panel->beginSheetModalForWindow(host_, [self, panel, calendarUids](int response) {
        QString folder = panel->path();
        // When no item is picked, the panel's current directory is used as the folder.
        if (folder.isEmpty()) folder = panel->directory();
        panel->deleteLater();
        if (self) self->folderPanel_ = nullptr;
        if (!self || response != kit::ModalSession::OK || folder.isEmpty()) return;
        self->writeInFolder(folder, calendarUids);
    });
}

void IcsExportSheetController::writeInFolder(const QString& folder,
                                             const QStringList& calendarUids) {
    QList<Target> targets;
    QSet<QString> taken;
    QStringList existing;
    const QList<CalendarPtr> calendars = exportableCalendars();
    for (const QString& uid : calendarUids) {
        // If the calendar has disappeared since it was checked, its UID stands in for the title.
        QString title = uid;
        for (const CalendarPtr& c : calendars)
            if (c->uid() == uid) title = c->title();
        // One taken-name set is shared by all calendars of this export, so two calendars with the
        // same title get distinct file names.
        const QString path = QDir(folder).filePath(fileNameFor(title, uid, taken));
        // Collects the file names that already exist, so the user can be asked once about all of
        // them.
        if (QFileInfo::exists(path)) existing << QFileInfo(path).fileName();
        targets << Target{path, {uid}, {}};
    }
    if (existing.isEmpty()) {
        write(targets);
        return;
    }
    // Files of the same names are replaced only when the user says so.
    replaceAlert_ = std::make_unique<kit::Alert>();
    replaceAlert_->setAlertStyle(kit::Alert::Style::Warning);
    replaceAlert_->setMessageText(foundation::formatLocalizedWith(
        text("exportReplaceFilesTitle"), int(existing.size()), QDir::toNativeSeparators(folder)));
    replaceAlert_->setInformativeText(existing.join(QLatin1Char('\n')));
    replaceAlert_->addButtonWithTitle(text("exportReplaceFiles"));
    // The second button cancels, and Escape activates it. Only the first button (Replace) leads to
    // writing.
    replaceAlert_->addButtonWithTitle(text("csvSheetCancel"))
        ->setKeyEquivalent(QStringLiteral("\x1b"));
    QPointer<IcsExportSheetController> self(this);
    replaceAlert_->beginSheetModalForWindow(host_, [self, targets](int code) {
        // The handler's work is posted to the main thread, so the alert is reset only after its
        // own handler has returned. The same pattern appears in showAlert.
        foundation::onMain([self, targets, code] {
            if (!self) return;
            self->replaceAlert_.reset();
            if (code == kit::Alert::FirstButtonReturn) self->write(targets);
        });
    });
}

QString IcsExportSheetController::refusal(const QString& path) {
    // A path inside the default store's root is refused, and the message names that root. Any
    // other path gives an empty string.
    const calstore::StoreIdentity store(calstore::Store::defaultStore()->rootPath());
    if (!store.holds(path)) return {};
    return foundation::formatLocalizedWith(text("exportIntoStore"),
                                           QDir::toNativeSeparators(store.root()));
}

void IcsExportSheetController::write(const QList<Target>& targets) {
    // No targets, or an export already running: nothing happens.
    if (targets.isEmpty() || busy_) return;
    // Every target is checked before anything is written. A single refused path stops the whole
    // export.
    for (const Target& t : targets) {
        const QString why = refusal(t.path);
        if (!why.isEmpty()) {
            showAlert(text("exportFailedHeadline"), why, kit::Alert::Style::Warning);
            return;
        }
    }
    // busy_ stays true until the main-thread completion below, which blocks the entry points and a
    // second write.
    busy_ = true;
    QPointer<IcsExportSheetController> self(this);
    const auto store = calstore::Store::defaultStore();
    // Large calendars are read and written away from the window.
    foundation::startThread([self, store, targets] {
        // Every file's text first: a store file that cannot be read stops the
        // export before anything is written.
        QList<QByteArray> texts;
        QString error;
        bool read = true;
        for (const Target& t : targets) {
            QByteArray text;
            // A target without events exports whole calendars by UID. Otherwise only the given
            // events are exported.
            read = t.events.isEmpty()
                       ? calstore::IcsExport::calendarsText(*store, t.calendarUids, &text, &error)
                       : calstore::IcsExport::eventsText(*store, t.events, &text, &error);
            // Stops at the first read failure. texts then holds only the targets before it, and
            // the write loop is skipped.
            if (!read) break;
            texts << text;
        }
        QStringList written;
        int events = 0;
        QString failedPath;
        if (read) {
            // Files are written in target order and writing stops at the first failure. Files
            // already written stay, and their events still count in the report.
            for (qsizetype i = 0; i < targets.size(); ++i) {
                if (!calstore::IcsExport::writeFile(*store, targets[i].path, texts[i], &error)) {
                    failedPath = targets[i].path;
                    break;
                }
                written << targets[i].path;
                events += calstore::IcsExport::eventCount(texts[i]);
            }
        }
        foundation::onMain([self, targets, read, error, written, events, failedPath] {
            if (!self) return;
            // busy_ is cleared before any alert, so a new export can start while the report is on
            // screen.
            self->busy_ = false;
            if (!read) {
                self->showAlert(text("exportFailedHeadline"),
                                foundation::formatLocalizedWith(text("exportReadFailed"), error),
                                kit::Alert::Style::Warning);
                return;
            }
            QStringList lines;
            if (!written.isEmpty()) {
                // One file reports its own path. Several files report the folder of the first one;
                // writeInFolder puts all of them in the same folder.
                const QString where =
                    written.size() == 1
                        ? QDir::toNativeSeparators(written.front())
                        : QDir::toNativeSeparators(QFileInfo(written.front()).absolutePath());
                lines << foundation::formatLocalizedWith(
                    text(written.size() > 1 ? "exportWrittenMany"
                         : events == 1      ? "exportWrittenOneEvent"
                                            : "exportWrittenOne"),
                    events, int(written.size()), where);
            }
            // After a partial failure, the report keeps the line about what was written and adds
            // the failed path and its error, shown with the warning icon.
            if (!failedPath.isEmpty()) {
                lines << foundation::formatLocalizedWith(
                    text("exportWriteFailed"), QDir::toNativeSeparators(failedPath), error);
                self->showAlert(text("exportFailedHeadline"), lines.join(QLatin1Char('\n')),
                                kit::Alert::Style::Warning);
                return;
            }
            self->showAlert(text("exportDoneHeadline"), lines.join(QLatin1Char('\n')));
        });
    });
}

void IcsExportSheetController::showAlert(const QString& message, const QString& details,
                                         kit::Alert::Style style) {
    // Without a host window no alert is shown.
    if (!host_) return;
    alert_ = std::make_unique<kit::Alert>();
    alert_->setMessageText(message);
    alert_->setInformativeText(details);
    alert_->setAlertStyle(style);
    QPointer<IcsExportSheetController> self(this);
    alert_->beginSheetModalForWindow(host_, [self](int) {
        // The alert lives until its handler has run.
        if (self)
            foundation::onMain([self] {
                if (self) self->alert_.reset();
            });
    });
}
