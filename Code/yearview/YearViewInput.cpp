// The year page's input: clicks, drags, context clicks, pointer movement with
// the calendar-week label and the notes hover, scrolling and keys.

#include "yearview/YearView.h"

#include "data/MyDateOps.h"
#include "data/PrefKeys.h"
#include "data/appPref.h"
#include "platform/kit/DragSession.h"
#include "platform/kit/Pasteboard.h"
#include "platform/kit/TrackingArea.h"
#include "platform/kit/Window.h"
#include "shell/AppDelegate.h"
#include "yearview/YearViewCell.h"

#include <cmath>

using kit::Event;
namespace Flags = kit::ModifierFlags;

namespace {

// The rest time before hover() runs: every pointer move restarts the timer, so the notes hover
// opens only once the pointer has stayed still this long.
constexpr double kHoverDelay = 1.0;

}  // namespace

// Maps a page point to month (column) and day (row, counted down from dayCellStartY, since y grows
// upwards). Example: dayCellStartX 10, width 20, x 55 gives floor(45/20)+1 = month 3;
// dayCellStartY 400, height 12, y 375 gives floor(25/12)+1 = day 3. A grid without size answers
// the default GridHit. Results may lie outside the year or name a day a month lacks (31 April), so
// callers check inGrid and the cell lookup.
YearView::GridHit YearView::hitTestGrid(const QPointF& p) const {
    const YearViewModel::Layout l = model_->layout();
    const double w = l.cellWidth;
    const double h = l.cellHeight;
    GridHit hit;
    if (w <= 0 || h <= 0) return hit;
    hit.month = int(std::floor((p.x() - l.dayCellStartX) / w)) + 1;
    hit.day = int(std::floor((l.dayCellStartY - p.y()) / h)) + 1;
    return hit;
}

// Window coordinates converted into this page's coordinates, the ones hitTestGrid expects.
QPointF YearView::pointInPage(const Event& event) const {
    return convertPointFromView(event.locationInWindow(), nullptr);
}

bool YearView::dayPopupOpen() const {
    const DayPopupHooks* popup = DayPopupHooks::shared();
    return popup && popup->windowOpen();
}

void YearView::closeDayPopup() {
    if (DayPopupHooks* popup = DayPopupHooks::shared()) popup->closeWindow(this);
}

void YearView::closeNotesHover() {
    if (NotesHoverHooks* hover = NotesHoverHooks::shared()) hover->closeWindow(this);
}

bool YearView::hoverPending() const {
    return hoverTimer && hoverTimer->isActive();
}

// -- Context click

QMenu* YearView::menuForEvent(const Event& event) {
    // With the preference set, a right click selects the day under it first, unless that day is
    // already highlighted: a multi-day selection holding the day then stays for the menu.
    closeNotesHover();
    if (prefs->boolForKey(YearViewPrefs::rightclickPerformsSelect)) {
        const QPointF p = pointInPage(event);
        // One point left and up, the same offset mouseDown and mouseDragged use, so all three hit
        // the same cell for the same point.
        dragStartLocation = QPointF(p.x() - 1.0, p.y() + 1.0);
        const GridHit hit = hitTestGrid(dragStartLocation);
        if (hit.inGrid() && model_->cellForDayAndMonth(hit.day, hit.month) &&
            !isHighlightedForDayMonth(hit.day, hit.month)) {
            dragStartMonth_ = hit.month;
            dragStartDay_ = hit.day;
            deHighlightAll();
            dragSelectMode_ = 1;
            dayClicked_ = setHighlightStatusForDayMonthHighlight(hit.day, hit.month, 1);
        }
    }
    return kit::View::menuForEvent(event);
}

// -- Clicks

void YearView::mouseDown(const Event& event) {
    if (kit::Window* w = window()) w->makeFirstResponder(this);
    const unsigned flags = event.modifierFlags();
    const bool shift = flags & Flags::Shift;
    const bool command = flags & Flags::Command;
    const bool option = flags & Flags::Option;
    dayClicked_ = false;
    const QPointF p = pointInPage(event);
    dragStartLocation = QPointF(p.x() - 1.0, p.y() + 1.0);
    closeNotesHover();
    const GridHit hit = hitTestGrid(dragStartLocation);
    if (hit.inGrid()) {
        const YearViewCellPtr cell = model_->cellForDayAndMonth(hit.day, hit.month);
        // A double click opens the day popup, or with Command switches to the week of the day
        // (this needs a cell with a date).
        if (event.clickCount() >= 2) {
            dragStartMonth_ = hit.month;
            dragStartDay_ = hit.day;
            if (!command) {
                dayClicked_ = showDayPopupForDayMonth(hit.day, hit.month);
            } else if (cell) {
                switchToWeekOfDate(cell->cellDate());
                dayClicked_ = true;
            }
        } else if (option && shift && !command) {  // NOLINT(bugprone-branch-clone)
            // Window managers often keep plain Alt drags for moving windows, so
            // Alt+Shift starts the drag of marks as well (before Shift's own
            // meaning, hence apart from plain Alt's branch below).
            startDraggingMarks(hit, cell, event);
        } else if (shift) {
            // Shift extends only an existing selection; with nothing selected the click is left to
            // the base class.
            if (YearViewCell::selectCount() > 0) {
                highlightUpToDayMonth(hit.day, hit.month);
                dayClicked_ = true;
            }
        } else if (command) {
            dragStartMonth_ = hit.month;
            dragStartDay_ = hit.day;
            // Command toggles the day, and the mode it chose (0 deselect, 1 select) is what a
            // following drag applies to the range.
            dragSelectMode_ = isHighlightedForDayMonth(hit.day, hit.month) ? 0 : 1;
            dayClicked_ =
                setHighlightStatusForDayMonthHighlight(hit.day, hit.month, dragSelectMode_);
        } else if (option) {
            startDraggingMarks(hit, cell, event);
        } else {
            // A plain click makes the day the only selection and the anchor; an open popup follows
            // it to the new day.
            deHighlightAll();
            dragStartMonth_ = hit.month;
            dragStartDay_ = hit.day;
            dragSelectMode_ = 1;
            dayClicked_ = setHighlightStatusForDayMonthHighlight(hit.day, hit.month, 1);
            if (dayPopupOpen()) showDayPopupForDayMonth(hit.day, hit.month);
        }
    }
    // A click on no day, or on one that nothing acted on, closes the popup and goes to the base
    // class.
    if (!dayClicked_) {
        closeDayPopup();
        kit::View::mouseDown(event);
    }
}

// Option click: the selection is cleared and, on a day, its marks are dragged.
void YearView::startDraggingMarks(const GridHit& hit, const YearViewCellPtr& cell,
                                  const Event& event) {
    closeDayPopup();
    deHighlightAll();
    dragStartMonth_ = hit.month;
    dragStartDay_ = hit.day;
    // Mode 2 keeps mouseDragged from extending the selection; dayClicked_ is set even without a
    // cell so the base class never gets the click.
    dragSelectMode_ = 2;
    dayClicked_ = true;
    if (!cell) return;
    draggedYVCell_ = cell;
    // The drag carries no data: the page keeps the source cell itself, so marks
    // are dragged within the page only.
    const auto board = kit::Pasteboard::dragPasteboard();
    // Declared with empty data: the target reads the dragged cell from draggedYVCell_.
    board->declareTypes({kDragType}, this);
    board->setData(QByteArray(), kDragType);
    kit::DragSession::dragImage(dragImageForDayAndMonth(hit.day, hit.month),
                                dragImagePosForDayAndMonth(hit.day, hit.month), this, event, board,
                                this, true);
}

// A selecting drag extends the selection from the anchor; a drag that began by
// deselecting a day (Command click) deselects the dragged range the same way.
void YearView::mouseDragged(const Event& event) {
    // Only a drag whose mouseDown set or cleared a day acts here; each move applies the anchor's
    // mode up to the day under the pointer.
    if ((dragSelectMode_ == 1 || dragSelectMode_ == 0) && dayClicked_) {
        const QPointF p = pointInPage(event);
        const GridHit hit = hitTestGrid(QPointF(p.x() - 1.0, p.y() + 1.0));
        if (hit.inGrid()) highlightUpToDayMonth(hit.day, hit.month);
        return;
    }
    kit::View::mouseDragged(event);
}

void YearView::scrollWheel(const Event& event) {
    DayPopupHooks* popup = DayPopupHooks::shared();
    // An open popup gets the wheel first; the page scrolls only if the popup left the event.
    if (popup && popup->scrollNotify(event)) return;
    kit::View::scrollWheel(event);
}

// -- Pointer movement and the notes hover

void YearView::mouseMoved(const Event& event) {
    // Any movement cancels a pending hover; it is started again below while hovering is enabled.
    if (hoverTimer) hoverTimer->stop();
    const QPointF p = pointInPage(event);
    if (showCwHover) {
        const GridHit hit = hitTestGrid(p);
        YearViewCellPtr hovered =
            hit.inGrid() ? model_->cellForDayAndMonth(hit.day, hit.month) : nullptr;
        // Only the hovered cell draws its calendar week: the old cell is turned off and both
        // cells' rectangles are redrawn. A point off the grid clears the label.
        if (hovered != lastHoveredCwCell_) {
            if (hovered) {
                hovered->setDrawsCalendarWeek(true);
                setNeedsDisplayInRect(hovered->inset());
            }
            if (lastHoveredCwCell_) {
                lastHoveredCwCell_->setDrawsCalendarWeek(false);
                setNeedsDisplayInRect(lastHoveredCwCell_->inset());
            }
            lastHoveredCwCell_ = hovered;
        }
    }
    if (showHoverInfo_ && !dayPopupOpen()) {
        lastHoverPoint = p;
        // One timer, made on the first move and restarted afterwards, so hover() runs once the
        // delay has passed after the last move.
        if (!hoverTimer) {
            hoverTimer = std::make_unique<foundation::Timer>();
            hoverTimer->start(kHoverDelay, false, [this] { hover(); });
        } else {
            hoverTimer->restart();
        }
    }
}

void YearView::hover() {
    // No hover on a hidden or short page, or while a hover or the day popup is already open.
    if (!isVisible_ || bounds().height() < YearViewModel::kMinFullHeight) return;
    NotesHoverHooks* notesHover = NotesHoverHooks::shared();
    if ((notesHover && notesHover->windowOpen()) || dayPopupOpen()) return;
    const GridHit hit = hitTestGrid(lastHoverPoint);
    if (!hit.inGrid()) return;
    // The pointer may have left the page while the delay ran (into the week or
    // the source list, which the page does not hear of): a hover for a day the
    // pointer left would stay, as its area starts with the pointer inside.
    if (kit::Window* w = window()) {
        const GridHit now =
            hitTestGrid(convertPointFromView(w->mouseLocationOutsideOfEventStream(), nullptr));
        if (now.day != hit.day || now.month != hit.month) return;
    }
    const YearViewCellPtr cell = model_->cellForDayAndMonth(hit.day, hit.month);
    if (!cell) return;
    // The cached facts are read, so a hover never rescans the cell's list.
    const bool notes = cell->hasNotes2();
    const bool birthdays = cell->dayHasBirthdays3();
    const bool marks = cell->hasMarks2();
    // Birthdays always qualify; notes and marks only when their hover settings allow them.
    if (!showHoverInfo_ ||
        !(birthdays || (notes && showNotesOnHover) || (marks && showMarksOnHover)))
        return;
    const YearViewModel::Layout l = model_->layout();
    const double w = l.cellWidth;
    const double h = l.cellHeight;
    // The cell's frame, the inverse of hitTestGrid: column month-1, top edge dayCellStartY minus
    // day heights.
    const QRectF rect(l.dayCellStartX + w * (hit.month - 1), l.dayCellStartY - h * hit.day, w, h);
    if (notesHover) notesHover->showWindowForCellAtRectInView(cell, rect, this);
    // Leaving the day closes the hover; an area of an earlier hover goes first.
    // The pointer rests inside the day (it has not moved since the timer
    // started), so the area starts out with the pointer inside it.
    if (dayTrackingArea_) removeTrackingArea(dayTrackingArea_);
    dayTrackingArea_ = kit::TrackingArea::create(rect,
                                                 kit::TrackingArea::MouseEnteredAndExited |
                                                     kit::TrackingArea::ActiveAlways |
                                                     kit::TrackingArea::AssumeInside,
                                                 this);
    addTrackingArea(dayTrackingArea_);
}

void YearView::mouseExited(const Event& event) {
    // Only the area of the shown day's hover counts; other areas' exits are ignored.
    if (!dayTrackingArea_ || event.trackingArea() != dayTrackingArea_) return;
    if (NotesHoverHooks* hover = NotesHoverHooks::shared()) hover->closeWindowIfNoHover(this);
    removeTrackingArea(dayTrackingArea_);
    dayTrackingArea_.reset();
}

// -- Keys

void YearView::keyDown(const Event& event) {
    closeNotesHover();
    const int keyCode = event.keyCode();
    const bool shift = event.modifierFlags() & Flags::Shift;
    const int selected = YearViewCell::selectCount();
    switch (keyCode) {
        // Space opens the popup for today when nothing is selected, otherwise for the anchor day.
        case kit::KeyCodes::Space:
            if (selected == 0) {
                const MyDatePtr today = todaysDate();
                showDayPopupForDayMonth(today->dayNum(), today->monthNum());
            } else {
                showDayPopupForDayMonth(dragStartDay_, dragStartMonth_);
            }
            return;
        case kit::KeyCodes::Escape:
            if (selected > 0) deHighlightAll();
            return;
        case kit::KeyCodes::RightArrow:
        case kit::KeyCodes::LeftArrow:
        case kit::KeyCodes::DownArrow:
        case kit::KeyCodes::UpArrow:
            moveSelectionWithArrow(keyCode, shift, selected);
            return;
        default:
            break;
    }
    const QString text = event.characters();
    // With exactly one day selected, a typed character from '!' through '}' begins editing that
    // day's notes with it.
    if (selected == 1 && !text.isEmpty() && text.at(0).unicode() >= 33 &&
        text.at(0).unicode() <= 125)
        editNotesForDayMonthWithString(dragStartDay_, dragStartMonth_, text);
}

namespace {

// Number of days of the month, taken from its first day.
int daysInMonth(int month, int year) {
    return numberOfDays(SimpleDate{month, 1, year});
}

}  // namespace

void YearView::moveSelectionWithArrow(int keyCode, bool shift, int selected) {
    // An anchor that is no day of this page (the selection was made on another
    // page) is replaced by today, as if nothing were selected.
    if (selected > 0 && !model_->cellForDayAndMonth(dragStartDay_, dragStartMonth_)) selected = 0;
    const int year = model_->year();
    if (selected == 0) {
        const MyDatePtr today = todaysDate();
        dragStartMonth_ = today->monthNum();
        dragStartDay_ = today->dayNum();
        dragSelectMode_ = 1;
        // When today has no cell on this page (29 February on a page of a common year), the day
        // before is taken.
        if (!model_->cellForDayAndMonth(dragStartDay_, dragStartMonth_)) --dragStartDay_;
        dayClicked_ = setHighlightStatusForDayMonthHighlight(dragStartDay_, dragStartMonth_, 1);
    }
    const int month = dragStartMonth_;
    const int day = dragStartDay_;
    // Right stops at December, left at January, down at 31 December, up at 1 January; a blocked
    // key changes nothing.
    const bool possible = (keyCode == kit::KeyCodes::RightArrow && month < 12) ||
                          (keyCode == kit::KeyCodes::LeftArrow && month > 1) ||
                          (keyCode == kit::KeyCodes::DownArrow && !(month == 12 && day == 31)) ||
                          (keyCode == kit::KeyCodes::UpArrow && !(month == 1 && day == 1));
    if (!possible) return;
    // Without Shift the selection moves: a single day is unhighlighted, a larger selection is
    // cleared.
    if (!shift) {
        if (selected == 1)
            setHighlightStatusForDayMonthHighlight(day, month, 0);
        else
            deHighlightAll();
    }
    int targetMonth = month;
    int targetDay = 0;  // every key below sets it
    switch (keyCode) {
        case kit::KeyCodes::RightArrow:
        case kit::KeyCodes::LeftArrow:
            targetMonth = month + (keyCode == kit::KeyCodes::RightArrow ? 1 : -1);
            // The day is clamped to the target month: right from 31 January gives 28 February in a
            // common year.
            targetDay = std::min(day, daysInMonth(targetMonth, year));
            break;
        case kit::KeyCodes::DownArrow:
            // Down past a month's end goes to the next month's first day: 30 April gives 1 May.
            if (day + 1 > daysInMonth(month, year)) {
                targetMonth = month + 1;
                targetDay = 1;
            } else {
                targetDay = day + 1;
            }
            break;
        default:  // up
            // Up from a first day goes to the previous month's last day: 1 March gives 28 or 29
            // February.
            if (day == 1) {
                targetMonth = month - 1;
                targetDay = daysInMonth(targetMonth, year);
            } else {
                targetDay = day - 1;
            }
            break;
    }
    // Shift extends the selection to the target, which then becomes the anchor the next arrow
    // moves from.
    if (shift) {
        highlightUpToDayMonth(targetDay, targetMonth);
        dragStartMonth_ = targetMonth;
        dragStartDay_ = targetDay;
    } else {
        dragStartMonth_ = targetMonth;
        dragStartDay_ = targetDay;
        setHighlightStatusForDayMonthHighlight(targetDay, targetMonth, 1);
    }
}
