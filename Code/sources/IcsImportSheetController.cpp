/*
 * Lets the user import .ics files into a calendar in two background passes, reviewing the events
 * on a sheet in between. chooseFilesOnWindow (or a direct call to importFilesOnWindow) reads the
 * files off the main thread. showFiles then fills and shows the sheet. okPressed writes the events
 * off the main thread, and showResult closes the sheet and reports in an alert. busy_, writing_
 * and the shared cancel_ flag track which pass is running. Because the sheet, the file chooser and
 * busy_ each block a new start, only one import runs at a time.
 */
#include "sources/IcsImportSheetController.h"

#include "data/Calendar.h"
#include "data/CalendarSources.h"
#include "data/DateTexts.h"
#include "data/MainWindowHooks.h"
#include "data/UndoHistory.h"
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
#include "platform/store/Store.h"
#include "sources/SourceSheetBuilder.h"

#include <QFileInfo>

#include <optional>

namespace {

// The one controller sharedWinController hands out; the constructor sets it and the destructor
// clears it.
IcsImportSheetController* ISC_sharedWinController = nullptr;

constexpr double kWidth = 540;
constexpr double kHeight = 400;
// How many events the sheet names before it counts the rest.
constexpr int kShownEvents = 5;

// Looks up a localized text by a Latin-1 key.
QString text(const char* key) {
    return foundation::localized(QString::fromLatin1(key));
}

// A text with a count in it, in its words for one ("1 problem") where the
// table has them (its key with "One" added), else the plural's.
template <typename... Args>
QString counted(const char* key, int count, Args&&... args) {
    // The count is passed twice: once here to pick the singular form, once in args as the value
    // put into the text. With a count of 1 and no "One" entry, localized returns the empty default
    // and the plain key is used.
    const QString base = QString::fromLatin1(key);
    const QString one =
        count == 1 ? foundation::localized(base + QStringLiteral("One"), QString()) : QString();
    return foundation::formatLocalizedWith(one.isEmpty() ? foundation::localized(base) : one,
                                           std::forward<Args>(args)...);
}

// An event with no valid start gets no date text. An all-day event shows only its start date,
// unconverted. A timed event is shown in local time on a 24-hour clock without a leading hour
// zero, e.g. 9:05.
QString whenText(const calstore::ImportEvent& e) {
    if (!e.start.isValid()) return QString();
    if (e.allDay) return DateTexts::numericDate(e.start.date());
    const QDateTime local = e.start.toLocalTime();
    return DateTexts::numericDate(local.date()) + QLatin1Char(' ') +
           local.time().toString(QStringLiteral("H:mm"));
}

}  // namespace

// The constructor stores itself in ISC_sharedWinController, so the new object needs no assignment
// here.
IcsImportSheetController* IcsImportSheetController::sharedWinController() {
    if (!ISC_sharedWinController) new IcsImportSheetController();
    return ISC_sharedWinController;
}

void IcsImportSheetController::resetSharedWinController() {
    // The destructor clears the pointer, so the next sharedWinController call builds a new
    // controller.
    delete ISC_sharedWinController;
}

IcsImportSheetController::IcsImportSheetController() {
    if (!ISC_sharedWinController) ISC_sharedWinController = this;
}

// Raising cancel_ makes any running read or write stop and drop its result. The sheet and any open
// file chooser are closed with the controller.
IcsImportSheetController::~IcsImportSheetController() {
    if (ISC_sharedWinController == this) ISC_sharedWinController = nullptr;
    if (cancel_) *cancel_ = true;
    sourcesheets::endIfUp(gui_theSheet);
    if (panel_) panel_->cancel();
}

// Builds the sheet once with fixed frames in a 540 by 400 window. Each pop-up's items carry their
// option as a tag, which okPressed turns back into the enum.
kit::Window* IcsImportSheetController::loadWindow() {
    auto* made = new kit::Window(QRectF(0, 0, kWidth, kHeight), kit::Window::Titled);
    kit::View* content = made->contentView();
    gui_headline = kit::TextField::labelWithString(text("importSheetHeadline"),
                                                   QRectF(20, kHeight - 40, kWidth - 40, 22));
    gui_headline->setTextFont(kit::Font::boldSystemFont(kit::Font::systemFontSize()));
    content->addSubview(gui_headline);
    gui_contents = kit::TextField::labelWithString(QString(), QRectF(20, 196, kWidth - 40, 160));
    gui_contents->setWraps(true);
    gui_contents->setSelectable(true);
    content->addSubview(gui_contents);

    // Makes a label and a pop-up on one row. The label sits 3 points higher than the 26-point
    // pop-up so their texts line up.
    auto row = [&](const char* key, double y) {
        content->addSubview(kit::TextField::labelWithString(text(key), QRectF(20, y + 3, 150, 20)));
        auto* popUp = new kit::PopUpButton(QRectF(176, y, kWidth - 196, 26));
        content->addSubview(popUp);
        return popUp;
    };
    gui_target = row("importSheetInto", 160);
    gui_target->setTarget(this);
    gui_target->setAction("targetChanged");
    gui_already = kit::TextField::labelWithString(QString(), QRectF(176, 136, kWidth - 196, 20));
    content->addSubview(gui_already);
    gui_duplicates = row("importSheetDuplicates", 102);
    gui_duplicates->addItemWithTitle(text("importSheetSkip"))
        ->setTag(int(calstore::OnDuplicate::Skip));
    gui_duplicates->addItemWithTitle(text("importSheetReplace"))
        ->setTag(int(calstore::OnDuplicate::Replace));
    gui_duplicates->addItemWithTitle(text("importSheetNewUid"))
        ->setTag(int(calstore::OnDuplicate::NewUid));
    // The cancellations row is built by hand so that showFiles can hide its label along with the
    // pop-up.
    gui_cancellationsLabel =
        kit::TextField::labelWithString(text("importSheetCancellations"), QRectF(20, 73, 150, 20));
    content->addSubview(gui_cancellationsLabel);
    gui_cancellations = new kit::PopUpButton(QRectF(176, 70, kWidth - 196, 26));
    content->addSubview(gui_cancellations);
    gui_cancellations->addItemWithTitle(text("importSheetMarkCancelled"))
        ->setTag(int(calstore::OnCancel::MarkCancelled));
    gui_cancellations->addItemWithTitle(text("importSheetRemoveCancelled"))
        ->setTag(int(calstore::OnCancel::Remove));

    gui_progress = new kit::ProgressIndicator(QRectF(20, 50, kWidth - 40, 14));
    content->addSubview(gui_progress);
    // Return triggers Import and Escape triggers Cancel.
    gui_importButton =
        sourcesheets::button(content, text("importSheetImport"), QStringLiteral("\r"),
                             QRectF(kWidth - 200, 12, 180, 28), this, "okPressed");
    gui_cancelButton =
        sourcesheets::button(content, text("csvSheetCancel"), QStringLiteral("\x1b"),
                             QRectF(kWidth - 308, 12, 100, 28), this, "cancelPressed");
    gui_theSheet = made;
    return made;
}

kit::Window* IcsImportSheetController::sheet() {
    return window();
}

bool IcsImportSheetController::isSheetUp() const {
    return sourcesheets::isUp(gui_theSheet);
}

// Does nothing while a read, a sheet or another chooser is already up. panel_ is a QPointer, so it
// becomes null once the panel is deleted, which allows the next call.
void IcsImportSheetController::chooseFilesOnWindow(kit::Window* host) {
    if (!host || busy_ || isSheetUp() || panel_) return;
    auto* panel = new kit::OpenPanel();
    panel_ = panel;
    panel->setAllowsMultipleSelection(true);
    panel->setAllowedFileTypes({QStringLiteral("ics")});
    panel->setMessage(text("importPanelMessage"));
    panel->setPrompt(text("importPanelPrompt"));
    QPointer<kit::Window> window(host);
    QPointer<IcsImportSheetController> self(this);
    panel->beginSheetModalForWindow(host, [self, window, panel](int response) {
        // The paths are taken before deleteLater. The QPointers stop the import if the controller
        // or window went away while the panel was open.
        const QStringList paths = panel->paths();
        panel->deleteLater();
        if (!self || !window || response != kit::ModalSession::OK || paths.isEmpty()) return;
        // An empty calendar UID lets showFiles fall back to the selected calendar.
        self->importFilesOnWindow(paths, QString(), window);
    });
}

void IcsImportSheetController::importFilesOnWindow(const QStringList& paths,
                                                   const QString& calendarUid, kit::Window* host) {
    // Calling sheet() loads the window, so the controls exist when the read finishes.
    if (!host || paths.isEmpty() || busy_ || isSheetUp() || !sheet()) return;
    host_ = host;
    busy_ = true;
    // Each run gets its own flag, so a cancelled earlier run cannot stop this one.
    cancel_ = std::make_shared<std::atomic<bool>>(false);
    QPointer<IcsImportSheetController> self(this);
    const auto cancel = cancel_;
    // Large files are read and checked away from the window.
    foundation::startThread([self, paths, calendarUid, cancel] {
        QList<calstore::ImportFile> files;
        for (const QString& path : paths) {
            // Cancel is checked between files, and readFile gets the flag to check within a file.
            if (cancel->load()) return;
            files << calstore::IcsImport::readFile(path, cancel.get());
        }
        foundation::onMain([self, files, calendarUid, cancel] {
            // A read cancelled or outlived by the controller is dropped here without a sheet.
            if (!self || cancel->load()) return;
            self->showFiles(files, calendarUid);
        });
    });
}

void IcsImportSheetController::showFiles(const QList<calstore::ImportFile>& files,
                                         const QString& calendarUid) {
    // Stores the read files and events even if the host window is gone. If no event can be
    // imported, it shows the per-file reasons in a warning instead of the sheet.
    busy_ = false;
    files_ = files;
    events_ = calstore::IcsImport::importable(files);
    QStringList reasons;
    for (const auto& f : files) reasons << f.reasons();
    if (!host_) return;
    if (events_.isEmpty()) {
        showAlert(text("importNothingHeadline"), reasons.join(QLatin1Char('\n')),
                  kit::Alert::Style::Warning);
        return;
    }

    // The target: the calendar asked for, else the selected one, else the first.
    const auto sources = YearViewEventLoader::calendarSources();
    gui_target->removeAllItems();
    QString first = calendarUid;
    if (sources) {
        const CalendarPtr selected = sources->selectedCalendar();
        bool known = false;
        const auto calendars = sources->calendarsTakingEvents();
        // Checks whether the requested UID is among the calendars that take events. If not, the
        // selected calendar's UID, or an empty one, takes its place.
        for (const CalendarPtr& c : calendars) known = known || c->uid() == first;
        if (!known) first = selected ? selected->uid() : QString();
        for (const CalendarPtr& c : calendars) {
            kit::MenuItem* item = gui_target->addItemWithTitle(c->title());
            item->setRepresentedObject(c->uid());
        }
    }
    // With no calendar that takes events, nothing can be imported.
    if (gui_target->numberOfItems() == 0) {
        showAlert(text("importNoCalendar"), QString(), kit::Alert::Style::Warning);
        return;
    }
    // A UID not in the menu, including an empty one, gives -1 and falls back to the first item.
    const int at = gui_target->indexOfItemWithRepresentedObject(first);
    gui_target->selectItemAtIndex(at >= 0 ? at : 0);

    QStringList lines;
    // Files with a problem get no count line; their reasons are listed below.
    for (const auto& f : files)
        if (f.problem.isEmpty())
            lines << counted("importSheetFileCount", int(f.events.size()),
                             QFileInfo(f.path).fileName(), int(f.events.size()));
    // Lists at most kShownEvents events. With 12 events, five are listed and importSheetMore gets
    // 7.
    for (int i = 0; i < std::min<int>(kShownEvents, int(events_.size())); ++i) {
        const auto& e = events_[i];
        lines << QStringLiteral("  \u2022 %1  %2")
                     .arg(e.title.isEmpty() ? text("importSheetUntitled")
                                            : calstore::IcsImport::shortened(e.title),
                          whenText(e));
    }
    if (events_.size() > kShownEvents)
        lines << foundation::formatLocalizedWith(text("importSheetMore"),
                                                 int(events_.size()) - kShownEvents);
    if (!reasons.isEmpty()) {
        lines << counted("importSheetBroken", int(reasons.size()), int(reasons.size()));
        lines << reasons;
    }
    gui_contents->setStringValue(lines.join(QLatin1Char('\n')));
    gui_headline->setStringValue(
        counted("importSheetHeadlineCount", int(events_.size()), int(events_.size())));
    // When some events are left out, the button names how many will be imported.
    gui_importButton->setTitle(
        reasons.isEmpty()
            ? text("importSheetImport")
            : counted("importSheetImportGood", int(events_.size()), int(events_.size())));
    // The cancellations choice is shown only if at least one event is a cancellation.
    bool cancellations = false;
    for (const auto& e : events_) cancellations = cancellations || e.cancellation;
    gui_cancellations->setHidden(!cancellations);
    gui_cancellationsLabel->setHidden(!cancellations);
    // Every showing starts from Skip and MarkCancelled, whatever was chosen last time.
    gui_duplicates->selectItemWithTag(int(calstore::OnDuplicate::Skip));
    gui_cancellations->selectItemWithTag(int(calstore::OnCancel::MarkCancelled));
    // These are re-enabled because okPressed disables them for the write.
    for (kit::Control* c : std::initializer_list<kit::Control*>{
             gui_target, gui_duplicates, gui_cancellations, gui_importButton, gui_cancelButton})
        c->setEnabled(true);
    gui_progress->setHidden(true);
    // Fills the "already in target" label for the first target.
    targetChanged(nullptr);
    gui_theSheet->makeFirstResponder(gui_importButton);
    if (!kit::Sheet::beginSheet(gui_theSheet, host_))
        foundation::log(QStringLiteral("oops, the import sheet could not be shown"));
}

QString IcsImportSheetController::targetUid() const {
    kit::MenuItem* item = gui_target ? gui_target->selectedItem() : nullptr;
    return item ? item->representedObject().toString() : QString();
}

// Counts how many of the events the store already holds in the chosen calendar.
void IcsImportSheetController::targetChanged(QObject*) {
    const int already =
        calstore::IcsImport::alreadyIn(*calstore::Store::defaultStore(), targetUid(), events_);
    gui_already->setStringValue(
        foundation::formatLocalizedWith(text("importSheetAlready"), already));
}

void IcsImportSheetController::cancelPressed(QObject*) {
    // The sheet stays up during a write so that its progress stays visible; showResult closes it.
    if (writing_) {
        // Stops the write; what it wrote goes back, and the result says so.
        if (cancel_) *cancel_ = true;
        gui_cancelButton->setEnabled(false);
        return;
    }
    sourcesheets::endIfUp(gui_theSheet);
}

void IcsImportSheetController::okPressed(QObject*) {
    // A second press during a write, or a press with no sheet or events, is ignored.
    if (writing_ || !isSheetUp() || events_.isEmpty()) return;
    const QString target = targetUid();
    if (target.isEmpty()) return;
    const auto onDuplicate = calstore::OnDuplicate(gui_duplicates->selectedTag());
    const auto onCancel = calstore::OnCancel(gui_cancellations->selectedTag());
    writing_ = busy_ = true;
    // Cancel stays enabled so the write can still be stopped.
    for (kit::Control* c : std::initializer_list<kit::Control*>{
             gui_target, gui_duplicates, gui_cancellations, gui_importButton})
        c->setEnabled(false);
    gui_progress->setHidden(false);
    // The bar spins until the first progress report arrives.
    gui_progress->setIndeterminate(true);
    gui_progress->startAnimation();

    cancel_ = std::make_shared<std::atomic<bool>>(false);
    const auto cancel = cancel_;
    // The worker gets its own copy of the events and the chosen target and options.
    const auto events = events_;
    QPointer<IcsImportSheetController> self(this);
    foundation::startThread([self, cancel, events, target, onDuplicate, onCancel] {
        const auto store = calstore::Store::defaultStore();
        // The whole import is one step of the history, undone as one.
        std::optional<UndoHistory::Scope> undoable(UndoHistory::Verb::Import);
        // Progress reports come from the worker and are posted to the main thread.
        const auto result = store->importEvents(target, events, onDuplicate, onCancel, cancel.get(),
                                                [self](qint64 done, qint64 total) {
                                                    foundation::onMain([self, done, total] {
                                                        if (self) self->showWritten(done, total);
                                                    });
                                                });
        // Ends the undo step on the worker, before the result is posted.
        undoable.reset();
        foundation::onMain([self, result] {
            if (self) self->showResult(result);
        });
    });
}

void IcsImportSheetController::showWritten(qint64 done, qint64 total) {
    // Progress that arrives after showResult has cleared writing_ is ignored.
    if (!writing_) return;
    gui_progress->stopAnimation();
    // Switches the bar to a fixed range. done 30 of total 120 fills it a quarter.
    gui_progress->setIndeterminate(false);
    gui_progress->setMinValue(0);
    gui_progress->setMaxValue(double(total));
    gui_progress->setDoubleValue(double(done));
}

void IcsImportSheetController::showResult(const calstore::ImportResult& result) {
    writing_ = busy_ = false;
    gui_progress->stopAnimation();
    // The sheet is closed first, since the alert goes on the same host window.
    sourcesheets::endIfUp(gui_theSheet);
    if (result.succeeded()) {
        // The views learn of the new and changed events as of any other change.
        QVariantMap changes;
        // On success the changes are reported even when the import was then cancelled.
        // QVariantMap::insert replaces, so a UID in several lists keeps the kind of the last loop.
        for (const QString& uid : result.insertedUids)
            changes.insert(uid, YearViewEventLoader::kEventInserted);
        for (const QString& uid : result.changedUids)
            changes.insert(uid, YearViewEventLoader::kEventChanged);
        for (const QString& uid : result.deletedUids)
            changes.insert(uid, YearViewEventLoader::kEventDeleted);
        if (!changes.isEmpty())
            if (const auto hooks = MainWindowHooks::shared()) hooks->eventsUpdated(changes);
    }
    if (result.wasCancelled) {
        showAlert(text("importCancelledHeadline"), text("importCancelledText"));
        return;
    }
    if (!result.error.isEmpty()) {
        showAlert(text("importFailedHeadline"), result.error, kit::Alert::Style::Warning);
        return;
    }
    QStringList reasons;
    for (const auto& f : files_) reasons << f.reasons();
    reasons << result.notImported;
    // Events replaced count as already there. The wording says whether they were replaced or
    // skipped.
    const int already = result.alreadyThere + result.replaced;
    const QString how =
        result.replaced > 0 ? text("importSummaryReplaced") : text("importSummarySkipped");
    QString summary = foundation::formatLocalizedWith(text("importSummaryCounts"), result.imported,
                                                      result.updated, already, how,
                                                      result.cancelled, int(reasons.size()));
    if (!reasons.isEmpty()) summary += QLatin1Char('\n') + reasons.join(QLatin1Char('\n'));
    QStringList notes;
    for (const auto& f : files_) notes << f.notesNamingFile();
    if (!notes.isEmpty()) summary += QLatin1Char('\n') + notes.join(QLatin1Char('\n'));
    // Events left out are a failure of their own, said with the warning icon.
    showAlert(text("importSummaryHeadline"), summary,
              reasons.isEmpty() ? kit::Alert::Style::Informational : kit::Alert::Style::Warning);
}

void IcsImportSheetController::showAlert(const QString& message, const QString& details,
                                         kit::Alert::Style style) {
    // No alert once the host window is gone. A new alert replaces, and so deletes, any earlier
    // one.
    if (!host_) return;
    alert_ = std::make_unique<kit::Alert>();
    alert_->setMessageText(message);
    alert_->setInformativeText(details);
    alert_->setAlertStyle(style);
    QPointer<IcsImportSheetController> self(this);
    alert_->beginSheetModalForWindow(host_, [self](int) {
        // The alert lives until its handler has run.
        if (self)
            foundation::onMain([self] {
                // The reset is posted to the main thread so the alert is not deleted while its own
                // handler runs.
                if (self) self->alert_.reset();
            });
    });
}
