/*
 * Implements the header strip of a day column: it sizes itself to hang from the top of its column,
 * hands presses on its full-day rows to the column, and runs a hover state machine over three
 * tracking areas. Two timers drive that machine: the hover timer delays what opens for the area
 * just entered, and the dehover timer delays closing the notes hover or the flap. While a full-day
 * opening or closing is pending, or the flap is moving, `expansionScheduled_` and `inAnimation_`
 * make presses on the rows be ignored. The column's title drawing creates the tracking areas
 * through the `activate…TrackingIn` calls; `resetHoverTracking` and the flap movements drop them
 * so that the next drawing places them again. `moveFlap` runs a blocking animation that spins the
 * event loop, so every caller checks afterwards whether the header still exists.
 */
#include "weekview/WDHeaderView.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/Timer.h"
#include "platform/kit/Event.h"
#include "platform/kit/Geometry.h"
#include "platform/kit/TrackingArea.h"
#include "platform/kit/ViewAnimation.h"
#include "weekview/WeekView.h"
#include "weekview/WeekdayView.h"

#include <QPointer>

namespace {

// The rows of an open flap: followed as soon as it has opened, with the
// pointer taken to be on them.
constexpr unsigned kOpenFlapOptions = kit::TrackingArea::MouseEnteredAndExited |
                                      kit::TrackingArea::ActiveInKeyWindow |
                                      kit::TrackingArea::AssumeInside;

// A function-local static returned by reference, so `setTimerClock` can replace it; the
// constructor reads it, so a change reaches only headers built afterwards.
foundation::ManualClock*& timerClock() {
    static foundation::ManualClock* clock = nullptr;
    return clock;
}

// Empty until `setFlapObserver` sets it; `moveFlap` calls it only when it holds a target.
std::function<void(kit::Animation&)>& flapObserver() {
    static std::function<void(kit::Animation&)> observer;
    return observer;
}

}  // namespace

// `wdv_` is kept as a plain view and cast to `WeekdayView` at each use, so every path that needs
// the column's methods skips them when the cast fails.
WDHeaderView::WDHeaderView(const QRectF& frame, kit::View* parent)
    : WDSubview(frame),
      wdv_(parent),
      hoverTimer_(std::make_unique<foundation::Timer>(timerClock())),
      dehoverTimer_(std::make_unique<foundation::Timer>(timerClock())) {}

// The timers go with the header, so that none fires for a header that is gone.
WDHeaderView::~WDHeaderView() = default;

void WDHeaderView::setTimerClock(foundation::ManualClock* clock) {
    timerClock() = clock;
}

void WDHeaderView::setFlapObserver(std::function<void(kit::Animation&)> observer) {
    flapObserver() = std::move(observer);
}

void WDHeaderView::setCollapsedHeight(double height) {
    collapsedHeight_ = height;
    // During a movement the frame belongs to `moveFlap`; the stored height takes effect at the
    // next open, close or state change.
    if (isCollapsed_ && !inAnimation_) hangFromTop(height);
}

void WDHeaderView::setExpandedHeight(double height) {
    expandedHeight_ = height;
    if (!isCollapsed_ && !inAnimation_) hangFromTop(height);
}

void WDHeaderView::setIsCollapsed(bool collapsed) {
    isCollapsed_ = collapsed;
    if (!inAnimation_) hangFromTop(collapsed ? collapsedHeight_ : expandedHeight_);
}

// The new frame spans the highest `height` points of the column's bounds at the column's full
// width: with a bounds height of 500 and a height of 40, y runs from 460 to 500. Without a
// superview the frame is left alone.
void WDHeaderView::hangFromTop(double height) {
    kit::View* column = superview();
    if (!column) return;
    const QRectF bounds = column->bounds();
    setFrame(kit::makeRect(0, kit::height(bounds) - height, kit::width(bounds), height));
}

bool WDHeaderView::hoverPending() const {
    return hoverTimer_->isActive();
}

void WDHeaderView::mouseDown(const kit::Event& event) {
    if (inAnimation_ || expansionScheduled_) return;
    const double height = kit::height(bounds());
    // Passing nullptr converts from window coordinates into the header's own coordinates.
    const double y = convertPointFromView(event.locationInWindow(), nullptr).y();
    auto* column = qobject_cast<WeekdayView*>(wdv_);
    // The rows lie between y 7 and `height - kTitleHeight`. A header no taller than its title has
    // no rows, so every press on it only reaches the log.
    if (column && height > WeekdayView::kTitleHeight && y > 7 &&
        y < height - WeekdayView::kTitleHeight) {
        column->mouseDownInFulldayList(event);
        return;
    }
    foundation::log(QStringLiteral("click on header"));
}

void WDHeaderView::drawRect(kit::Graphics& g, const QRectF&) {
    if (auto* column = qobject_cast<WeekdayView*>(wdv_)) column->drawTitle(this, g);
}

// -- Hover areas ----------------------------------------------------------------------

void WDHeaderView::activateTracking(std::shared_ptr<kit::TrackingArea>& area, const QRectF& rect) {
    // Once an area exists, later calls with another rectangle are ignored until something resets
    // the pointer.
    if (area) return;
    area = kit::TrackingArea::create(
        rect, kit::TrackingArea::MouseEnteredAndExited | kit::TrackingArea::ActiveInKeyWindow,
        this);
    addTrackingArea(area);
}

void WDHeaderView::activateBirthdayTrackingIn(const QRectF& rect) {
    activateTracking(birthdayTrackingArea_, rect);
}

void WDHeaderView::activateNotesTrackingIn(const QRectF& rect) {
    activateTracking(notesTrackingArea_, rect);
}

void WDHeaderView::activateFDEventsTrackingIn(const QRectF& rect) {
    activateTracking(fdeventsTrackingArea_, rect);
}

void WDHeaderView::resetHoverTracking() {
    // Afterwards all three pointers are null, so the next drawing's activate calls create fresh
    // areas.
    for (auto* area : {&birthdayTrackingArea_, &notesTrackingArea_, &fdeventsTrackingArea_}) {
        if (*area) removeTrackingArea(*area);
        area->reset();
    }
    // The drawing places the rows' area only for a closed flap; an open one
    // keeps its enlarged area, or it would never close when the pointer leaves.
    if (!isCollapsed_ && expandedHeight_ > collapsedHeight_)
        replaceFDEventsTracking(openFlapRowsRect(), kOpenFlapOptions);
}

// Unlike `activateTracking`, this always replaces the area and takes caller-chosen options, here
// `AssumeInside` for an open flap.
void WDHeaderView::replaceFDEventsTracking(const QRectF& rect, unsigned options) {
    if (fdeventsTrackingArea_) removeTrackingArea(fdeventsTrackingArea_);
    fdeventsTrackingArea_ = kit::TrackingArea::create(rect, options, this);
    addTrackingArea(fdeventsTrackingArea_);
}

// Inset 5 points on both sides and starting at y 7, ending at the title: with a frame width of 100
// it spans x 5 to 95. It matches the row band `mouseDown` accepts at the expanded height.
QRectF WDHeaderView::openFlapRowsRect() const {
    return kit::makeRect(5, 7, kit::width(frame()) - 10,
                         expandedHeight_ - WeekdayView::kTitleHeight - 7);
}

QRectF WDHeaderView::rectOf(const std::shared_ptr<kit::TrackingArea>& area) {
    return area ? area->rect() : QRectF();
}

// -- Hover timing ---------------------------------------------------------------------

void WDHeaderView::cancelHover() {
    // The full-day flag is cleared only when the pending area was the rows, so a pending birthday
    // or notes opening never unblocks clicks.
    hoverTimer_->stop();
    // A flap opening that will not come leaves the rows free for clicks.
    if (enteredArea_ == kFulldayArea) expansionScheduled_ = false;
    enteredArea_ = kNoArea;
}

void WDHeaderView::cancelDehover() {
    dehoverTimer_->stop();
    if (dehoverArea_ == kFulldayArea) expansionScheduled_ = false;
    dehoverArea_ = kNoArea;
}

void WDHeaderView::startHover(int area) {
    // Only one opening waits at a time: entering another area drops the pending one, including its
    // full-day flag.
    cancelHover();
    enteredArea_ = area;
    if (area == kFulldayArea) expansionScheduled_ = true;
    hoverTimer_->start(kHoverDelay, false, [this] { activateHover(); });
}

// `action` is the member run when the delay elapses, either `deactivateNotesHover` or
// `deactivateFDEventsHover`. A pending full-day closing blocks clicks on the rows until it runs.
void WDHeaderView::startDehover(int area, void (WDHeaderView::*action)()) {
    dehoverTimer_->stop();
    dehoverArea_ = area;
    if (area == kFulldayArea) expansionScheduled_ = true;
    dehoverTimer_->start(kDehoverDelay, false, [this, action] { (this->*action)(); });
}

void WDHeaderView::mouseEntered(const kit::Event& event) {
    const auto area = event.trackingArea();
    if (!area) return;
    int entered = kNoArea;
    // Areas are matched by identity with the stored pointers, so an event from an area that has
    // since been replaced falls through to `kNoArea` and is ignored.
    if (area == birthdayTrackingArea_)
        entered = kBirthdayArea;
    else if (area == notesTrackingArea_)
        entered = kNotesArea;
    else if (area == fdeventsTrackingArea_)
        entered = kFulldayArea;
    if (entered == kNoArea) return;
    // Back on an area whose closing is pending: what it shows stays.
    if (dehoverTimer_->isActive() && dehoverArea_ == entered) {
        cancelDehover();
        return;
    }
    // A flap whose heights are equal cannot grow, so no opening is scheduled and any pending one
    // is dropped.
    if (entered == kFulldayArea && expandedHeight_ <= collapsedHeight_) {
        cancelHover();
        return;
    }
    startHover(entered);
}

void WDHeaderView::mouseExited(const kit::Event& event) {
    // Left before the opening: nothing was shown, so nothing closes.
    if (hoverTimer_->isActive()) {
        cancelHover();
        return;
    }
    const auto area = event.trackingArea();
    if (!area) return;
    if (area == birthdayTrackingArea_) {
        if (BirthdayHoverHooks* hover = BirthdayHoverHooks::shared()) hover->closeWindow(this);
    } else if (area == notesTrackingArea_) {
        startDehover(kNotesArea, &WDHeaderView::deactivateNotesHover);
    } else if (area == fdeventsTrackingArea_) {
        // Only an open flap has anything to close.
        if (!isCollapsed_) startDehover(kFulldayArea, &WDHeaderView::deactivateFDEventsHover);
    }
}

void WDHeaderView::activateHover() {
    hoverTimer_->stop();
    // `enteredArea_` is cleared before acting, so a hover started during the showing is not
    // overwritten afterwards.
    const int area = enteredArea_;
    enteredArea_ = kNoArea;
    // Whatever opens now is shown; a closing still pending is not for it.
    if (dehoverTimer_->isActive() && dehoverArea_ == area) cancelDehover();
    auto* column = qobject_cast<WeekdayView*>(wdv_);
    switch (area) {
        case kBirthdayArea:
            if (BirthdayHoverHooks* hover = BirthdayHoverHooks::shared();
                column && birthdayTrackingArea_ && hover)
                hover->showWindowForRectInViewWithString(rectOf(birthdayTrackingArea_), this,
                                                         column->birthdaysText());
            break;
        case kNotesArea:
            if (NotesHoverHooks* hover = NotesHoverHooks::shared();
                column && notesTrackingArea_ && hover)
                hover->showWindowForCellAtRectInViewWithString(
                    column->dataCell(), rectOf(notesTrackingArea_), this, column->notesText());
            break;
        case kFulldayArea: {
            // `openFlapForFulldayEvents` may run the event loop, during which the header can be
            // destroyed; the guard keeps the flag write off a destroyed object.
            const QPointer<WDHeaderView> alive(this);
            openFlapForFulldayEvents();
            // A flap that could not open takes clicks as before.
            if (alive) expansionScheduled_ = false;
            break;
        }
        default:
            break;
    }
}

void WDHeaderView::deactivateNotesHover() {
    dehoverTimer_->stop();
    dehoverArea_ = kNoArea;
    if (NotesHoverHooks* hover = NotesHoverHooks::shared()) hover->triggerRectExited();
}

// The dehover timer runs this. Because `dehoverArea_` is cleared first,
// `closeFlapForFulldayEvents` finds no pending closing to cancel.
void WDHeaderView::deactivateFDEventsHover() {
    dehoverTimer_->stop();
    dehoverArea_ = kNoArea;
    expansionScheduled_ = false;
    closeFlapForFulldayEvents();
}

void WDHeaderView::dayChanged() {
    cancelHover();
    cancelDehover();
    // This clears the flag even when neither timer was pending for the rows.
    expansionScheduled_ = false;
}

void WDHeaderView::addOrEditNoteForCellAtRect(const std::shared_ptr<YearViewCell>& cell,
                                              const QRectF& rect) {
    auto* column = qobject_cast<WeekdayView*>(wdv_);
    // The edit window gets empty text when the parent is not a `WeekdayView`.
    const QString text = column ? column->notesText() : QString();
    if (NotesHoverHooks* hover = NotesHoverHooks::shared())
        hover->showWindowInEditModeForCellAtRectInViewWithString(cell, rect, this, text);
}

// -- The flap -------------------------------------------------------------------------

bool WDHeaderView::moveFlap(double delta, double height) {
    // `inAnimation_` blocks presses and height setters while the flap moves. If the header is
    // destroyed, the flag is never reset, because nothing of the header may be touched.
    inAnimation_ = true;
    const QRectF f = frame();
    kit::ViewAnimation animation(
        {{this, f, kit::makeRect(kit::minX(f), kit::minY(f) - delta, kit::width(f), height)}});
    animation.setDuration(kFlapDuration);
    animation.setAnimationCurve(kit::Animation::Curve::Linear);
    animation.setAnimationBlockingMode(kit::Animation::BlockingMode::Blocking);
    // The observer sees the animation before it starts and may adjust it.
    if (const auto& observe = flapObserver()) observe(animation);
    // The movement runs the event loop, in which the column, and this header
    // with it, may go.
    const QPointer<WDHeaderView> alive(this);
    animation.startAnimation();
    if (!alive) return false;
    inAnimation_ = false;
    expansionScheduled_ = false;
    // The marks of the title moved with the header's top edge; the next
    // drawing places their areas anew.
    for (auto* area : {&birthdayTrackingArea_, &notesTrackingArea_}) {
        if (*area) removeTrackingArea(*area);
        area->reset();
    }
    setNeedsDisplay();
    return true;
}

void WDHeaderView::openFlapForFulldayEvents() {
    if (!isCollapsed_) return;
    // The state flips before the height check, so equal heights, or a header destroyed mid-move,
    // still leave the header marked open.
    isCollapsed_ = false;
    if (expandedHeight_ <= collapsedHeight_) return;
    if (!moveFlap(expandedHeight_ - collapsedHeight_, expandedHeight_)) return;
    // The pointer is on the rows that opened the flap.
    replaceFDEventsTracking(openFlapRowsRect(), kOpenFlapOptions);
}

void WDHeaderView::closeFlapForFulldayEvents() {
    if (isCollapsed_) return;
    // The state flips first, so a closing re-entered from the event loop returns at once.
    isCollapsed_ = true;
    if (expandedHeight_ <= collapsedHeight_) return;
    // A closing still pending has been done by this one.
    if (dehoverArea_ == kFulldayArea) cancelDehover();
    if (!moveFlap(-(expandedHeight_ - collapsedHeight_), collapsedHeight_)) return;
    if (fdeventsTrackingArea_) removeTrackingArea(fdeventsTrackingArea_);
    // The reset is required because `activateTracking` ignores a call while an area exists. The
    // new area covers the collapsed row band with the plain options.
    fdeventsTrackingArea_.reset();
    activateFDEventsTrackingIn(kit::makeRect(5, 7, kit::width(frame()) - 10,
                                             collapsedHeight_ - WeekdayView::kTitleHeight - 7));
}
