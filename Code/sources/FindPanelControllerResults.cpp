// The find panel's results list: cell values, the event hover that follows
// the selected row, and the deletion of the selected found events.

#include "sources/FindPanelController.h"

#include "data/Calendar.h"
#include "data/DateTexts.h"
#include "data/PrefGroups.h"
#include "data/PrefKeys.h"
#include "data/UndoHistory.h"
#include "data/appPref.h"
#include "events/EventHoverController.h"
#include "platform/foundation/Defaults.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Localized.h"
#include "platform/foundation/LocalizedFormat.h"
#include "platform/foundation/Threads.h"
#include "platform/foundation/UserCalendar.h"
#include "platform/kit/Button.h"
#include "platform/kit/Event.h"
#include "platform/kit/ProgressIndicator.h"
#include "platform/kit/ScrollView.h"
#include "platform/kit/Sheet.h"
#include "platform/kit/TableColumn.h"
#include "platform/kit/TextField.h"
#include "platform/kit/Window.h"

#include <QSet>

#include <algorithm>
#include <optional>

namespace {

// Looks up the localized text for an ASCII key; every sheet text below goes through it.
QString text(const char* key) {
    return foundation::localized(QString::fromLatin1(key));
}

// Key codes compared with kit::Event::keyCode() in handleKeyDown; either one with a selection
// opens the delete sheet.
constexpr int kDeleteKey = 51;
constexpr int kForwardDeleteKey = 117;

// Empty when the entry or its event is null; dropSeries and seriesKeyOf treat an empty UID as
// belonging to no series.
QString uidOf(const EventDayPtr& entry) {
    return entry && entry->event() ? entry->event()->uid() : QString();
}

// Empty when the entry, its event or the event's calendar is null; in dropSeries an empty calendar
// UID matches the UID in every calendar.
QString calendarUidOf(const EventDayPtr& entry) {
    const calstore::EventPtr event = entry ? entry->event() : nullptr;
    return event && event->calendar() ? event->calendar()->uid() : QString();
}

// A series is told apart by its calendar and its UID: an invitation has the
// same UID in each calendar that holds it.
QString seriesKeyOf(const EventDayPtr& entry) {
    // An entry without a UID gets an empty key, so performDelete never counts it as part of a
    // series already removed; otherwise the calendar UID and the UID are joined by a newline.
    const QString uid = uidOf(entry);
    return uid.isEmpty() ? QString() : calendarUidOf(entry) + QLatin1Char('\n') + uid;
}

bool isRepeating(const EventDayPtr& entry) {
    return entry && entry->event() && entry->event()->isRecurring();
}

// The rows left of `rows` once the rows marked in `removed` are gone.
std::vector<int> remainingRows(const std::vector<int>& rows, const std::vector<bool>& removed) {
    // Each row moves up by the number of rows removed above it.
    std::vector<int> removedAbove(removed.size() + 1, 0);
    // removedAbove[i] counts the removed rows before row i. For example, removed = {F,T,F,T,F}
    // gives removedAbove = {0,0,1,1,2,2}, so rows {0,1,2,4} become {0,1,2}: row 1 is dropped, row
    // 2 moves to 1 and row 4 moves to 2.
    for (size_t i = 0; i < removed.size(); ++i)
        removedAbove[i + 1] = removedAbove[i] + (removed[i] ? 1 : 0);
    std::vector<int> kept;
    for (int row : rows) {
        // Rows out of range are dropped along with the removed ones, so no stale index survives.
        if (row < 0 || row >= int(removed.size()) || removed[size_t(row)]) continue;
        kept.push_back(row - removedAbove[size_t(row)]);
    }
    return kept;
}

}  // namespace

// The order of the checks decides the image: a notes location wins over a mark, and a mark wins
// over the calendar type. The entry must not be null, because it is dereferenced before any check.
QImage FindPanelController::typeImage(const EventDayPtr& entry) const {
    if (entry->event() &&
        entry->event()->location() == EventDay::kZoltPrefix + QStringLiteral("Notes"))
        return typeImgNote;
    if (entry->isMark()) return typeImgMark;
    const int type = entry->calendar() ? entry->calendar()->calendarType() : 0;
    if (type == Calendar::kTypeHoliday) return typeImgHoliday;
    if (type == Calendar::kTypeBirthday) return typeImgBirthday;
    return typeImgEvent;
}

QString FindPanelController::dateText(const QDateTime& start, bool monthFirst) {
    // The day as the user's calendar counts it.
    const QDate day = start.toTimeZone(foundation::UserCalendar::current().timeZone()).date();
    return DateTexts::numericDate(day, monthFirst);
}

void FindPanelController::updatePreferences() {
    // Reloading asks for every cell again, so the date column reads DateTexts::monthFirst()
    // afresh.
    if (gui_resultsTable) gui_resultsTable->reloadData();
}

int FindPanelController::numberOfRowsInTableView(kit::TableView*) {
    return int(results_.size());
}

QVariant FindPanelController::tableViewObjectValueForTableColumnRow(kit::TableView*,
                                                                    kit::TableColumn* column,
                                                                    int row) {
    // The table may ask for rows that results_ no longer holds while it is being reloaded; those
    // rows, and entries without an event, get an empty value.
    if (row < 0 || row >= int(results_.size()) || !column) return {};
    const EventDayPtr& entry = results_[size_t(row)];
    if (!entry || !entry->event()) return {};
    const QString id = column->identifier();
    // Columns are told apart by identifier; any identifier other than type, date or text stays
    // empty.
    if (id == QLatin1String("type")) return typeImage(entry);
    if (id == QLatin1String("date"))
        return dateText(entry->event()->startDate(), DateTexts::monthFirst());
    if (id == QLatin1String("text")) return entry->event()->title();
    return {};
}

QRectF FindPanelController::anchorRectOfRow(int row) const {
    // The anchor sits just below the row: it starts at the row's bottom, is 2 to the left, and is
    // the row's height. It is 20 wider when the vertical scroller shows. For example, a row at y
    // 40 with height 18 gives an anchor at y 58.
    const QRectF r = gui_resultsTable->rectOfRow(row);
    const double extra = gui_resultsScrollView->hasVerticalScroller() ? 20 : 0;
    return QRectF(r.x() - 2, r.y() + r.height(), r.width() + extra, r.height());
}

void FindPanelController::showHoverForSelectedRow(bool scroll) {
    // Does nothing without a selection (selectedRow is -1) or with a row past the results.
    const int row = gui_resultsTable->selectedRow();
    if (row < 0 || row >= int(results_.size())) return;
    if (scroll) gui_resultsTable->scrollRowToVisible(row);
    EventHoverController* hover = EventHoverController::sharedWinController();
    hover->showWindowForEventAtRectInView(results_[size_t(row)], anchorRectOfRow(row),
                                          gui_resultsTable);
    hover->setShowWeekButton(true);
}

void FindPanelController::doubleClick(QObject*) {
    showHoverForSelectedRow(true);
}

void FindPanelController::tableViewSelectionDidChange(kit::TableView*) {
    // Rows of a text typed over are not to be chosen.
    if (listStale_ && gui_resultsTable->numberOfSelectedRows() > 0) {
        gui_resultsTable->deselectAll();
        return;
    }
    const int row = gui_resultsTable->selectedRow();
    // The delete button shows only while a row is selected.
    gui_deleteButton->setHidden(row < 0);
    EventHoverController* hover = EventHoverController::existingWinController();
    // A new selection moves the hover only when it is already open; selecting a row never opens
    // it.
    if (hover && hover->windowOpen() && row >= 0) showHoverForSelectedRow(false);
}

EventHoverController* FindPanelController::followingHover(int& row) {
    // Only a hover opened from this list follows it (the list may scroll
    // while the window is still being built, with a hover of another view open).
    EventHoverController* hover = EventHoverController::existingWinController();
    if (!gui_resultsTable || !hover || !hover->windowOpen() ||
        hover->originatingView() != gui_resultsTable)
        return nullptr;
    // With no selected row the hover has nothing to follow, so it closes and null is answered.
    row = gui_resultsTable->selectedRow();
    if (row >= 0) return hover;
    hover->closeWindow();
    return nullptr;
}

void FindPanelController::viewFrameChanged(QObject*) {
    int row = -1;
    EventHoverController* hover = followingHover(row);
    if (!hover) return;
    const QRectF r = anchorRectOfRow(row);
    const QRectF visible = gui_resultsScrollView->documentVisibleRect();
    // The test point lies 16 above the anchor's middle, which falls inside the row. For example,
    // with height 18 and the row's bottom at 58, p = 58 − 16 + 9 = 51. The anchor is drawn and
    // moved only while p lies within the visible part's vertical span.
    const double p = r.y() - 16 + r.height() / 2;
    const bool shown = visible.y() <= p && p <= visible.y() + visible.height();
    hover->setDrawsAnchor(shown);
    if (shown) hover->updateAnchorToRect(r);
}

void FindPanelController::windowDidResize(QObject*) {
    if (!gui_resultsTable) return;
    // The table is laid out for its new clip size before any anchor is measured. viewFrameChanged
    // then sets drawsAnchor, which windowDidMove reads, so this order matters.
    gui_resultsTable->tile();
    viewFrameChanged();
    windowDidMove();
}

void FindPanelController::windowDidMove(QObject*) {
    int row = -1;
    EventHoverController* hover = followingHover(row);
    if (!hover) return;
    // When the row is scrolled out of sight, the anchor is parked at the top left of the visible
    // part, with the row's anchor size.
    if (!hover->drawsAnchor()) {
        // Parked at the top of the visible part of the list.
        const QRectF visible = gui_resultsScrollView->documentVisibleRect();
        hover->updateAnchorToRect(QRectF(visible.topLeft(), anchorRectOfRow(row).size()));
    }
    hover->originatingViewMoved();
}

bool FindPanelController::handleKeyDown(int keyCode) {
    // Returning false lets keyDown pass the key on to WindowController.
    if ((keyCode != kDeleteKey && keyCode != kForwardDeleteKey) || listStale_ ||
        gui_resultsTable->numberOfSelectedRows() < 1)
        return false;
    openDeleteSheet();
    return true;
}

void FindPanelController::keyDown(const kit::Event& event) {
    // Return on the list opens the selected event, as a double click does.
    const int key = event.keyCode();
    // Return acts only when the list itself has focus, the list is not stale and a row is
    // selected; any other Return goes on to handleKeyDown.
    if ((key == kit::KeyCodes::Return || key == kit::KeyCodes::KeypadEnter) && gui_resultsTable &&
        window() && window()->firstResponder() == gui_resultsTable.data() && !listStale_ &&
        gui_resultsTable->selectedRow() >= 0) {
        doubleClick(gui_resultsTable);
        return;
    }
    if (!handleKeyDown(key)) kit::WindowController::keyDown(event);
}

// --- Deletion ------------------------------------------------------------------------------

void FindPanelController::deletePressed(QObject*) {
    // The same gate as the keys: a stale list or an empty selection never opens the sheet.
    if (!listStale_ && gui_resultsTable->numberOfSelectedRows() > 0) openDeleteSheet();
}

void FindPanelController::openDeleteSheet() {
    // Keeps a second Delete from stacking another sheet.
    if (deleteSheetOpen_) return;
    const qint64 n = gui_resultsTable->numberOfSelectedRows();
    // n both picks the singular or plural text and fills it in.
    QString question = foundation::formatLocalizedWith(
        text(n == 1 ? "findPanelDeleteEventsSingle" : "findPanelDeleteEventsMultiple"), n);
    // A row stands for one occurrence, but a repeating event goes whole.
    const std::vector<int> rows = gui_resultsTable->selectedRowIndexes();
    if (std::any_of(rows.begin(), rows.end(), [this](int row) {
            return row >= 0 && row < int(results_.size()) && isRepeating(results_[size_t(row)]);
        }))
        question += QLatin1Char(' ') + text("findPanelDeleteRepeating");
    gui_deleteText->setStringValue(question);
    // The sheet is reset from a possible failure report, so that OK deletes again.
    reportingFailures_ = false;
    gui_okDelete->setTitle(text("findPanelDeleteOK"));
    gui_okDelete->setHidden(false);
    gui_cancelDelete->setHidden(false);
    gui_deleteProgress->setHidden(true);
    gui_deleteSheet->makeFirstResponder(gui_okDelete);
    // If the sheet cannot begin, deleteSheetOpen_ stays false. When it ends, its callback runs
    // deleteDidEndSheet.
    if (!kit::Sheet::beginSheet(gui_deleteSheet, window(),
                                [this](kit::Window*, int) { deleteDidEndSheet(); }))
        return;
    deleteSheetOpen_ = true;
}

void FindPanelController::cancelDeletePressed(QObject*) {
    // An attached sheet is ended through kit::Sheet, whose end callback from openDeleteSheet runs
    // deleteDidEndSheet. A detached one is cleaned up directly.
    if (gui_deleteSheet && kit::Sheet::sheetParent(gui_deleteSheet))
        kit::Sheet::endSheet(gui_deleteSheet);
    else
        deleteDidEndSheet();
}

void FindPanelController::deleteDidEndSheet() {
    if (gui_deleteSheet) gui_deleteSheet->orderOut();
    deleteSheetOpen_ = false;
    reportingFailures_ = false;
}

void FindPanelController::okDeletePressed(QObject*) {
    // After a deletion that left events behind, OK closes the sheet.
    if (reportingFailures_) {
        cancelDeletePressed();
        return;
    }
    // Repeated OK presses while the thread runs are ignored.
    if (deleting_) return;
    // No hit may change the list while the deletion walks it.
    finder_->cancel();
    // The search was cancelled, so its progress indicator is stopped and hidden.
    gui_progress->stopAnimation();
    gui_progress->setHidden(true);
    // The sorted rows are kept in selection_: dropSeries shifts them as entries leave, and the end
    // of the deletion selects what is left.
    selection_ = gui_resultsTable->selectedRowIndexes();
    std::sort(selection_.begin(), selection_.end());
    std::vector<EventDayPtr> entries;
    for (int row : selection_)
        if (row >= 0 && row < int(results_.size())) entries.push_back(results_[size_t(row)]);
    gui_okDelete->setHidden(true);
    gui_cancelDelete->setHidden(true);
    gui_deleteProgress->setMinValue(0);
    // The range is the number of entries; each updateDeleteProgress adds 1.
    gui_deleteProgress->setMaxValue(double(entries.size()));
    gui_deleteProgress->setDoubleValue(0);
    gui_deleteProgress->setHidden(false);
    deleteProgress_ = 0;
    failedDeletions_ = 0;
    notDeleted_.clear();
    deleting_ = true;
    performDelete(entries);
}

void FindPanelController::performDelete(const std::vector<EventDayPtr>& entries) {
    QPointer<FindPanelController> self(this);
    // The deleter is copied for the thread. The QPointer lets each main-thread step do nothing
    // once the controller is gone.
    const EventDeleter deleter = deleter_;
    foundation::startThread([self, deleter, entries] {
        // A deletion removes the whole series: a later entry of a series
        // already removed from its calendar has nothing left to delete there.
        QSet<QString> removedSeries;
        // The whole deletion is one step of the history.
        std::optional<UndoHistory::Scope> undoable(UndoHistory::Verb::Delete);
        for (const EventDayPtr& entry : entries) {
            const QString key = seriesKeyOf(entry);
            // When two selected occurrences share a series, the first calls the deleter and the
            // second counts as deleted without a call.
            const bool gone = !key.isEmpty() && removedSeries.contains(key);
            // Without a deleter, every entry not already gone counts as not deleted.
            const bool deleted = gone || (deleter && deleter(entry));
            if (deleted && !key.isEmpty()) removedSeries.insert(key);
            // Each result is sent to the main thread, which alone touches the list and the sheet.
            foundation::onMain([self, entry, deleted] {
                if (self) self->updateDeleteProgress(entry, deleted);
            });
        }
        // The history step is closed after the last entry, before the final main-thread step is
        // sent.
        undoable.reset();
        foundation::onMain([self] {
            if (!self) return;
            self->deleting_ = false;
            // What could not be deleted stays listed and selected for another try.
            self->gui_resultsTable->selectRowIndexes(self->selection_, false);
            self->searchComplete();
            // On failure the sheet stays open and names the failures; otherwise it ends.
            if (!self->notDeleted_.isEmpty()) {
                self->reportNotDeleted();
                return;
            }
            if (self->gui_deleteSheet && kit::Sheet::sheetParent(self->gui_deleteSheet))
                kit::Sheet::endSheet(self->gui_deleteSheet);
        });
    });
}

void FindPanelController::updateDeleteProgress(const EventDayPtr& entry, bool deleted) {
    ++deleteProgress_;
    gui_deleteProgress->setDoubleValue(deleteProgress_);
    if (!deleted) {
        ++failedDeletions_;
        const QString title = entry && entry->event() ? entry->event()->title() : QString();
        // failedDeletions_ counts every failure, while notDeleted_ holds each title once.
        if (!notDeleted_.contains(title)) notDeleted_ << title;
        return;
    }
    // The list may have changed since the deletion began: the entry is found
    // by identity, its other occurrences by calendar and UID.
    dropSeries(entry, uidOf(entry), calendarUidOf(entry));
}

void FindPanelController::reportNotDeleted() {
    QStringList names;
    // Each title is formatted on its own, then all are joined with ", " into the failure text.
    for (const QString& title : notDeleted_)
        names << foundation::formatLocalizedWith(text("findPanelDeleteFailedName"), title);
    gui_deleteText->setStringValue(foundation::formatLocalizedWith(
        text("findPanelDeleteFailedEvents"), names.join(QStringLiteral(", "))));
    gui_deleteProgress->setHidden(true);
    gui_okDelete->setTitle(text("findPanelDeleteDone"));
    gui_okDelete->setHidden(false);
    gui_deleteSheet->makeFirstResponder(gui_okDelete);
    // Makes the next OK close the sheet instead of deleting again.
    reportingFailures_ = true;
}

void FindPanelController::dropSeries(const EventDayPtr& entry, const QString& uid,
                                     const QString& calendarUid) {
    // A row leaves when it is the entry itself, or when it has the same non-empty UID and the same
    // calendar (any calendar when calendarUid is empty). An entry without a UID leaves only by
    // identity.
    const auto leaves = [&](const EventDayPtr& r) {
        return (entry && r == entry) ||
               (!uid.isEmpty() && uidOf(r) == uid &&
                (calendarUid.isEmpty() || calendarUidOf(r) == calendarUid));
    };
    // Only a hover opened from this list is closed, and only when it shows a leaving event.
    if (auto* hover = EventHoverController::existingWinController())
        if (hover->windowOpen() && hover->originatingView() == gui_resultsTable &&
            leaves(hover->event()))
            hover->closeWindow();
    std::vector<bool> removed(results_.size(), false);
    bool any = false;
    // The assignment stands left of ||, so leaves runs for every row and every mark is set.
    for (size_t i = 0; i < results_.size(); ++i) any = (removed[i] = leaves(results_[i])) || any;
    if (!any) return;
    // The selection is read before results_ changes, since reloadTable may reset it.
    const std::vector<int> selected =
        remainingRows(gui_resultsTable->selectedRowIndexes(), removed);
    selection_ = remainingRows(selection_, removed);
    std::vector<EventDayPtr> kept;
    for (size_t i = 0; i < results_.size(); ++i)
        if (!removed[i]) kept.push_back(results_[i]);
    results_ = std::move(kept);
    reloadTable();
    // During a deletion the rows picked for it are selected again; otherwise the user's selection
    // is kept, shifted up.
    gui_resultsTable->selectRowIndexes(deleting_ ? selection_ : selected, false);
}
