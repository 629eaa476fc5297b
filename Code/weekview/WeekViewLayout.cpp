// The week view's layout: the inner rectangle, the columns and the hour
// scroller placed in it, the column under a position, the live resize with its
// snapshot, and the refreshes the loaders ask for.

#include "weekview/WeekView.h"

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/NeverDestroyed.h"
#include "platform/foundation/TestHook.h"
#include "platform/foundation/Threads.h"
#include "platform/kit/Geometry.h"
#include "weekview/WeekViewScroller.h"
#include "weekview/WeekdayView.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>

QRectF WeekView::innerRectForDrawing() const {
    const float W = float(kit::width(bounds()));
    const float H = float(kit::height(bounds()));
    const float width = std::floor((W - float(2 * kSideMargin)) / 12.0f) * 12.0f;
    float height = H - float(2 * kBottomMargin);
    if (showRelativeInYear_) height -= float(kRelativeBarRoom);
    return kit::makeRect(kSideMargin, kBottomMargin, std::max(0.0f, width), std::max(0.0f, height));
}

void WeekView::repositionViewsDuringResize() {
    applyHeaderCover();
    const QRectF B = bounds();
    if (WeekViewScroller* scroller = gui_vScroller_) {
        const double sw = kit::width(scroller->bounds());
        scroller->setFrame(kit::makeRect(kit::minX(B) + kit::width(B) - sw, kBottomMargin, sw,
                                         std::max(0.0, kit::height(B) - 1 - kBottomMargin)));
    }

    const QRectF I = innerRectForDrawing();
    const int n = numberOfDaysInDisplay();
    const float w = float(kit::width(I)) / float(n);
    float x = float(kit::minX(I));
    for (int i = 0; i < n && i < int(viewSet_.size()); ++i) {
        WeekdayView* column = viewSet_[size_t(i)];
        column->setFrame(kit::makeRect(x, kit::minY(I), std::floor(w + 0.5f), kit::height(I)));
        column->setPositionInView(i == 0 ? 2 : i == n - 1 ? 4 : 3);
        x = std::floor(x + w + 0.5f);
    }

    if (kit::height(I) < kFullDayHeight) {
        scrollerSize_ = float(kit::height(I) / kFullDayHeight);
        if (WeekViewScroller* scroller = gui_vScroller_) {
            scroller->setKnobProportion(scrollerSize_);
            if (!viewSet_.empty())
                scroller->setDoubleValue(viewSet_.front()->scrollPercentForHour(shownHour_));
            scroller->setHidden(false);
        }
    } else {
        scrollerSize_ = 1.0f;
        if (gui_vScroller_) gui_vScroller_->setHidden(true);
    }

    // The columns keep showing the same hour.
    scrollToHourAnimate(shownHour_, false);
    eventSetHasChanged_ = true;
    activateCalWeekHover();
}

bool WeekView::applyHeaderCover() {
    double cover = WeekdayView::kHeaderCover;
    for (WeekdayView* column : viewSet_) cover = std::max(cover, column->ownHeaderCover());
    bool changed = false;
    for (WeekdayView* column : viewSet_) changed = column->setHeaderCover(cover) || changed;
    return changed;
}

void WeekView::fitHoursBelowHeaders() {
    // A slide, a gesture or a live resize lays the columns out at its end.
    if (sliding_ || inModalGesture() || inLiveResize_) return;
    if (!applyHeaderCover()) return;
    repositionViewsDuringResize();
    if (refreshing_) {
        headerCoverMovedInRefresh_ = true;
        return;
    }
    forcedRedraw();
}

// Every change of size keeps the columns laid out, whoever makes it (the
// window, the year and week splitter, a slide).
void WeekView::setFrame(const QRectF& newFrame) {
    const QSizeF old = frame().size();
    kit::View::setFrame(newFrame);
    if (old != newFrame.size()) repositionViewsDuringResize();
}

WeekdayView* WeekView::weekdayViewAtMouseX(double x) const {
    if (viewSet_.empty()) return nullptr;
    const QRectF I = innerRectForDrawing();
    const float columnWidth = float(kit::width(I)) / float(numberOfDaysInDisplay());
    const float k = std::trunc((float(x) - float(kit::minX(I))) / columnWidth);
    // Left or right of the columns (or a zero width) is the first column.
    if (!(k >= 0.0f) || k >= float(viewSet_.size())) return viewSet_.front();
    return viewSet_[size_t(k)];
}

// -- Live resize

void WeekView::viewWillStartLiveResize() {
    if (inLiveResize_) return;
    if (EventHoverHooks* hover = EventHoverHooks::shared()) hover->closeWindow(this);
    // A view too low for a useful picture keeps none, not even an older one.
    cachedView_ = kit::height(bounds()) >= kMinFullHeight ? renderToImage() : QImage();
    hideAllSubviews();
    inLiveResize_ = true;
    kit::View::viewWillStartLiveResize();
}

void WeekView::hideAllSubviews() {
    visibleSubviews_.clear();
    for (kit::View* view : subviews()) {
        if (view->isHidden() || view == gui_vScroller_.data()) continue;
        visibleSubviews_.emplace_back(view);
        view->setHidden(true);
    }
}

void WeekView::viewDidEndLiveResize() {
    if (!inLiveResize_) return;
    inLiveResize_ = false;
    for (const QPointer<kit::View>& view : visibleSubviews_)
        if (view && view->superview() == this) view->setHidden(false);
    kit::View::viewDidEndLiveResize();
    repositionViewsDuringResize();
    forcedRedraw();
}

void WeekView::windowResized() {
    repositionViewsDuringResize();
    forcedRedraw();
}

// -- Refreshes

void WeekView::threadedUpdateView() {
    std::lock_guard guard(lock_);
    eventSetHasChanged_ = true;
    if (refreshPending_.exchange(true)) return;
    foundation::onMain([self = QPointer<WeekView>(this)] {
        if (self) self->refreshColumns();
    });
}

namespace {

foundation::TestHook<>& daysLayoutObserver() {
    static foundation::NeverDestroyed<foundation::TestHook<>> hook;
    return *hook;
}

}  // namespace

void WeekView::setDaysLayoutObserver(std::function<void()> observer) {
    daysLayoutObserver().set(std::move(observer));
}

void WeekView::refreshColumns() {
    refreshPending_ = false;
    if (inModalGesture() || sliding_) {
        refreshHeldBack_ = true;
        return;
    }
    if (layingOut_) {
        layOutAgain_ = true;
        return;
    }
    std::vector<ColumnDay> days;
    size_t entries = 0;
    for (WeekdayView* column : viewSet_) {
        std::optional<WeekdayView::DayToLayOut> day = column->dayToLayOut(yearAreasCellFor(column));
        if (!day) continue;
        entries += day->list->size();
        days.push_back({column, std::move(*day)});
    }
    const bool marks = WeekdayView::showFulldayMarks();
    if (entries < kEntriesLaidOutAtOnce) {
        // Less than a thread costs.
        std::vector<WeekdayView::DayLayout> layouts;
        layouts.reserve(days.size());
        for (const ColumnDay& d : days)
            layouts.push_back(WeekdayView::sortEvents(*d.day.list, marks));
        takeLaidOutDays(days, std::move(layouts));
        return;
    }
    // A week full of events takes a frame or more to lay out: the lists and
    // the records are shared snapshots, which sortEvents only reads.
    layingOut_ = true;
    layingOutDays_ = std::move(days);
    const quint64 ticket = ++daysLayoutTicket_;
    std::vector<YearViewCell::EventListPtr> lists;
    lists.reserve(layingOutDays_.size());
    for (const ColumnDay& d : layingOutDays_) lists.push_back(d.day.list);
    foundation::startThread(
        [self = QPointer<WeekView>(this), lists = std::move(lists), marks, ticket] {
            auto layouts = std::make_shared<std::vector<WeekdayView::DayLayout>>();
            layouts->reserve(lists.size());
            for (const YearViewCell::EventListPtr& list : lists)
                layouts->push_back(WeekdayView::sortEvents(*list, marks));
            daysLayoutObserver().call();
            foundation::onMain([self, layouts, ticket] {
                WeekView* week = self.data();
                if (!week || ticket != week->daysLayoutTicket_ || !week->layingOut_) return;
                week->layingOut_ = false;
                const std::vector<ColumnDay> days = std::move(week->layingOutDays_);
                week->layingOutDays_.clear();
                // A gesture or a slide that began meanwhile takes the days at its end.
                if (week->inModalGesture() || week->sliding_) {
                    week->refreshHeldBack_ = true;
                    week->layOutAgain_ = false;
                    return;
                }
                week->takeLaidOutDays(days, std::move(*layouts));
                if (std::exchange(week->layOutAgain_, false)) week->refreshColumns();
            });
        });
}

void WeekView::abandonDaysLayout() {
    ++daysLayoutTicket_;
    layingOut_ = false;
    layOutAgain_ = false;
    layingOutDays_.clear();
}

void WeekView::takeLaidOutDays(const std::vector<ColumnDay>& days,
                               std::vector<WeekdayView::DayLayout> layouts) {
    ++refreshesRun_;
    std::vector<QPointer<WeekdayView>> changed;
    refreshing_ = true;
    headerCoverMovedInRefresh_ = false;
    for (size_t i = 0; i < days.size() && i < layouts.size(); ++i) {
        WeekdayView* column = days[i].column.data();
        // A column gone from the week meanwhile keeps what it showed.
        if (!column || std::find(viewSet_.begin(), viewSet_.end(), column) == viewSet_.end())
            continue;
        // A column laid out again meanwhile read its day later; whether that
        // was the day's cell of the page that holds it now, the next refresh
        // sees.
        if (column->takeLaidOutDay(days[i].day, std::move(layouts[i])))
            changed.emplace_back(column);
        else
            layOutAgain_ = true;
    }
    refreshing_ = false;
    if (headerCoverMovedInRefresh_) {
        // The hours of every column moved: each shows its last drawing at the
        // new place until the painters' drawing of it comes in.
        changed.assign(viewSet_.begin(), viewSet_.end());
        for (WeekdayView* column : viewSet_) column->setNeedsDisplay(true);
        setNeedsDisplay(true);
    }
    followSelectionToNewRecords();
    takeAwaitedEvent();
    redrawColumnsInBackground(changed);
}

// A column full of events takes a while to draw: the columns are drawn on
// threads of their own meanwhile, and each shows its drawing when done.
void WeekView::redrawColumnsInBackground(const std::vector<QPointer<WeekdayView>>& columns) {
    std::vector<WeekdayView*> alive;
    for (const QPointer<WeekdayView>& column : columns)
        if (column) alive.push_back(column);
    WeekdayView::redrawInBackground(alive);
}

void WeekView::setInModalGesture(bool inGesture) {
    gestureDepth_ = std::max(0, gestureDepth_ + (inGesture ? 1 : -1));
    if (inModalGesture()) return;
    completeColumnSet();
    runHeldBackRefresh();
}

void WeekView::runHeldBackRefresh() {
    if (!refreshHeldBack_ || inModalGesture() || sliding_) return;
    refreshHeldBack_ = false;
    refreshColumns();
}

void WeekView::forcedRedraw() {
    WeekdayView::forceRedrawTogether(viewSet_);
    setNeedsDisplay(true);
}

void WeekView::animationRedraw() {
    for (WeekdayView* column : viewSet_) column->forceRedrawEvents();
}
