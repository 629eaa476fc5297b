// The year page's selection of days and the commands on selected days.

#include "yearview/YearView.h"

#include "data/CalendarSources.h"
#include "data/EMarker.h"
#include "platform/foundation/Localized.h"
#include "shell/AppDelegate.h"
#include "shell/MainWindowCtrl.h"
#include "yearview/YearViewCell.h"
#include "yearview/YearViewScroller.h"

#include <QHash>
#include <QSet>

namespace {

std::shared_ptr<CalendarSources> calendarSources() {
    AppDelegate* app = AppDelegate::obj();
    return app ? app->calendarSources : nullptr;
}

}  // namespace

int YearView::numberOfSelectedDays() const {
    return YearViewCell::selectCount();
}

bool YearView::isHighlightedForDayMonth(int day, int month) const {
    const YearViewCellPtr cell = model_->cellForDayAndMonth(day, month);
    return cell && cell->isHighlighted();
}

std::vector<MyDatePtr> YearView::selectionCopy() const {
    return YearViewCell::currentSelection();
}

// While days are selected the selection is the main window's focus object and
// the page answers its Info and Edit commands.
void YearView::setFocusFromSelection() {
    MainWindowCtrl* controller = MainWindowCtrl::sharedWinController();
    if (!controller) return;
    if (YearViewCell::selectCount() > 0)
        controller->setCurrentGlobalObjectWithController(QVariant::fromValue(selectionCopy()),
                                                         this);
    else
        controller->setCurrentGlobalObjectWithController(QVariant(), nullptr);
}

bool YearView::setHighlightStatusForDayMonthHighlight(int day, int month, int highlight) {
    const YearViewCellPtr cell = model_->cellForDayAndMonth(day, month);
    if (!cell) return false;
    if (highlight == 1)
        cell->setHighlighted(true);
    else if (highlight == 0)
        cell->setHighlighted(false);
    setFocusFromSelection();
    setNeedsDisplayInRect(cell->inset());
    return true;
}

// Applies the drag's select mode to every day from the anchor to the given day,
// whichever comes first; days the months lack are skipped.
void YearView::highlightUpToDayMonth(int day, int month) {
    int firstMonth = dragStartMonth_, firstDay = dragStartDay_;
    int lastMonth = month, lastDay = day;
    if (dragStartMonth_ > month || (dragStartMonth_ == month && dragStartDay_ > day)) {
        std::swap(firstMonth, lastMonth);
        std::swap(firstDay, lastDay);
    }
    for (int m = firstMonth; m <= lastMonth; ++m) {
        const int from = m == firstMonth ? firstDay : 1;
        const int to = m == lastMonth ? lastDay : 31;
        for (int d = from; d <= to; ++d)
            setHighlightStatusForDayMonthHighlight(d, m, dragSelectMode_);
    }
}

void YearView::highlightAll() {
    model_->forEachCell([](const YearViewCellPtr& cell, int, int) {
        if (cell->isValidDate()) cell->setHighlighted(true);
    });
    setFocusFromSelection();
    setNeedsDisplay(true);
}

void YearView::deHighlightAll() {
    if (YearViewCell::selectCount() == 1) {
        const YearViewCellPtr cell = model_->cellForDayAndMonth(YearViewCell::selectedDayDay(),
                                                                YearViewCell::selectedDayMonth());
        if (cell) {
            cell->setHighlighted(false);
            setFocusFromSelection();
            setNeedsDisplayInRect(cell->inset());
            return;
        }
    }
    // Only the days that were selected are drawn again, so that a page without
    // a selection keeps its drawing as it is.
    model_->forEachCell([this](const YearViewCellPtr& cell, int, int) {
        if (!cell->isHighlighted()) return;
        cell->setHighlighted(false);
        setNeedsDisplayInRect(cell->inset());
    });
    setFocusFromSelection();
}

// Marker title to 1 when every selected day carries a mark of it, -1 when only
// some do; a day counts once per marker.
QVariantMap YearView::markStateOfSelection() const {
    const auto sources = calendarSources();
    const std::vector<MyDatePtr> selection = selectionCopy();
    QHash<QString, int> counts;
    for (const MyDatePtr& date : selection) {
        const YearViewCellPtr cell = model_->cellForDayAndMonth(date->dayNum(), date->monthNum());
        if (!cell || !sources) continue;
        QSet<QString> uids;
        for (const EventDayPtr& entry :
             *model_->eventsForDayAndMonth(date->dayNum(), date->monthNum())) {
            if (!entry || !entry->fulldayEvent() || !entry->isMark()) continue;
            if (const auto marker = sources->markerWithUID(entry->markerID()))
                uids.insert(marker->uID());
        }
        for (const QString& uid : uids) ++counts[uid];
    }
    QVariantMap states;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        states.insert(it.key(), it.value() >= int(selection.size()) ? 1 : -1);
    return states;
}

// -- Main-window commands on the focus

void YearView::menuCommandInformation(const QVariant&) {
    const int n = YearViewCell::selectCount();
    if (n == 0 || bounds().height() < YearViewModel::kMinFullHeight) {
        if (MainWindowCtrl* controller = MainWindowCtrl::sharedWinController())
            controller->setCurrentGlobalObjectWithController(QVariant(), nullptr);
        return;
    }
    showDayPopupForDayMonth(YearViewCell::selectedDayDay(), YearViewCell::selectedDayMonth());
}

void YearView::menuCommandEdit(const QVariant&) {
    const int n = YearViewCell::selectCount();
    if (n == 0 || bounds().height() < YearViewModel::kMinFullHeight) {
        if (MainWindowCtrl* controller = MainWindowCtrl::sharedWinController())
            controller->setCurrentGlobalObjectWithController(QVariant(), nullptr);
        return;
    }
    const YearViewCellPtr cell = model_->cellForDayAndMonth(YearViewCell::selectedDayDay(),
                                                            YearViewCell::selectedDayMonth());
    if (cell) switchToWeekOfDate(cell->cellDate());
}

// -- Day popup and week

bool YearView::showDayPopupForDayMonth(int day, int month) {
    const YearViewCellPtr cell = model_->cellForDayAndMonth(day, month);
    if (!cell) return false;
    if (DayPopupHooks* popup = DayPopupHooks::shared()) popup->showWindowForCellInView(cell, this);
    return true;
}

void YearView::advancePopupToDate(const MyDatePtr& date) {
    if (date && date->yearNum() == model_->year())
        showDayPopupForDayMonth(date->dayNum(), date->monthNum());
}

void YearView::popupGotoWeek(const MyDatePtr& date) {
    if (YearViewScroller* area = yearArea()) area->showWeekOfDay(date);
}

void YearView::switchToWeekOfDate(const MyDatePtr& date) {
    closeDayPopup();
    deHighlightAll();
    if (YearViewScroller* area = yearArea()) {
        area->showWeekView(this);
        area->showWeekOfDay(date);
    }
}

// -- Notes

bool YearView::editNotesForDayMonthWithString(int day, int month, const QString& text) {
    const YearViewCellPtr cell = model_->cellForDayAndMonth(day, month);
    if (!cell) return false;
    const auto sources = calendarSources();
    if ((!sources || !sources->firstMarkerCalendar()) && !cell->hasNotes()) return false;
    // Typing into a day while its popup or a notes editor is open must not
    // replace what is being edited there.
    if (dayPopupOpen()) return false;
    NotesPopupHooks* notesPopup = NotesPopupHooks::shared();
    if (notesPopup && notesPopup->windowOpen()) return false;
    if (notesPopup) notesPopup->showWindowForCellInViewWithString(cell, this, text);
    return true;
}

void YearView::editNotesForSelection() {
    const std::vector<MyDatePtr> selection = selectionCopy();
    if (selection.empty()) return;
    editNotesForDayMonthWithString(selection.front()->dayNum(), selection.front()->monthNum(),
                                   QString());
}

bool YearView::canEditNotesForSelection() const {
    const auto sources = calendarSources();
    if (sources && sources->firstMarkerCalendar()) return true;
    const std::vector<MyDatePtr> selection = selectionCopy();
    if (selection.empty()) return false;
    const YearViewCellPtr cell =
        model_->cellForDayAndMonth(selection.front()->dayNum(), selection.front()->monthNum());
    return cell && cell->hasNotes();
}

// -- Commands on the selected days: each runs as a job on a new loader of the
// page's year, with a copy of the selection taken now.

void YearView::markSelectionAs(const QString& markerUID) {
    const auto sources = calendarSources();
    if (!model_->initialRedrawDone() || !sources) return;
    const auto marker = sources->markerWithUID(markerUID);
    if (!marker) return;
    if (YearPageJobHooks* jobs = YearPageJobHooks::shared())
        jobs->startMarkingDays(selectionCopy(), marker, this);
}

void YearView::removeMarksOf(const QString& markerUID) {
    const auto sources = calendarSources();
    if (!model_->initialRedrawDone() || !sources) return;
    const auto marker = sources->markerWithUID(markerUID);
    if (!marker) return;
    if (YearPageJobHooks* jobs = YearPageJobHooks::shared())
        jobs->startRemovingMarksOfMarker(marker, selectionCopy(), this);
}

void YearView::removeAllMarks() {
    if (!model_->initialRedrawDone()) return;
    if (YearPageJobHooks* jobs = YearPageJobHooks::shared())
        jobs->startRemovingAllMarksFromDays(selectionCopy(), this);
}

void YearView::deleteEventsFromCalendar(const YearViewEventLoader::DeletionCalendars& calendars) {
    if (!model_->initialRedrawDone()) return;
    deleteEventsFromDays(selectionCopy(), calendars);
}

// The job takes the deleted events from the days on this page; a repeating
// event loses only its occurrences there, but a single event (one over
// several days too) goes from the store whole: every other day of the loaded
// pages that shows one of those drops it as well, without waiting for a
// reload of the year.
void YearView::deleteEventsFromDays(const std::vector<MyDatePtr>& days,
                                    const YearViewEventLoader::DeletionCalendars& calendars) {
    if (!calendars.all && calendars.uid.isEmpty()) return;
    YearPageJobHooks* jobs = YearPageJobHooks::shared();
    if (!jobs) return;
    // The same entries the job takes: none of a hidden calendar or marker.
    const YearViewEventLoader::DeletionScope scope =
        YearViewEventLoader::deletionScope(calendars, calendarSources());
    QSet<QString> series;
    QSet<int> selected;  // month * 100 + day of this page's year; the job changes those
    for (const MyDatePtr& day : days) {
        if (!day || day->yearNum() != year()) continue;
        selected.insert(day->monthNum() * 100 + day->dayNum());
        const YearViewCell::EventListPtr entries =
            model_->eventsForDayAndMonth(day->dayNum(), day->monthNum());
        for (const EventDayPtr& entry : *entries) {
            if (scope.takes(entry) && !entry->event()->isRecurring())
                series.insert(entry->event()->uid());
        }
    }
    jobs->startDeletingEventsFromDays(days, calendars, this);
    if (series.isEmpty()) return;

    const auto dropFrom = [&series](YearView* page, const QSet<int>& keep) {
        for (int month = 1; month <= 12; ++month)
            for (int day = 1; day <= 31; ++day)
                if (!keep.contains(month * 100 + day))
                    for (const QString& uid : series)
                        page->threadedRemoveEventUIDFromDayInMonth(uid, day, month);
    };
    dropFrom(this, selected);
    setNeedsDisplay(true);
    if (kit::View* holder = superview())
        for (kit::View* view : holder->subviews())
            if (auto* page = qobject_cast<YearView*>(view); page && page != this) {
                dropFrom(page, {});
                page->drawOffscreenInBackground();
            }
}
