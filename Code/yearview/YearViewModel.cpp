#include "yearview/YearViewModel.h"

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Memory.h"
#include "yearview/YearView.h"
#include "yearview/YearViewScroller.h"

#include <QMetaObject>

namespace {

// How many coming job completions start no loading of sibling pages.
std::atomic<int> YV_viewsRedrawCount{0};

}  // namespace

YearViewModel::YearViewModel(const MyDatePtr& firstDayInYear)
    : firstDayInYear_(firstDayInYear), theYear(firstDayInYear->yearNum()) {
    initCells();
    dayCellAttribs_ = kit::TextAttributes(kit::Font::systemFont(kit::Font::smallSystemFontSize()),
                                          QColor::fromRgbF(0.4f, 0.4f, 0.4f, 1.0f));
    monthNameAttribs_ = kit::TextAttributes(
        kit::Font::boldSystemFont(kit::Font::smallSystemFontSize()), QColor(0, 0, 0));
    yearTitleAttribs_ = kit::TextAttributes(kit::Font::boldSystemFont(18.0), QColor(0, 0, 0));
}

YearViewModel::~YearViewModel() = default;

void YearViewModel::setView(YearView* view) {
    view_ = view;
    loadedOnPage_ = isLoaded.load();
}

YearView* YearViewModel::view() const {
    return view_;
}

// Walks the year from 1 January: each month's column gets its days in order,
// and the rows after the month's last day keep no date.
void YearViewModel::initCells() {
    for (auto& cell : yvcell) cell = std::make_shared<YearViewCell>();
    MyDatePtr date = firstDayInYear_;
    for (int month = 1; month <= 12; ++month) {
        for (int day = 1; day <= 31; ++day) {
            yvcell[size_t(month - 1) * 31 + size_t(day - 1)]->setDate(date);
            MyDatePtr next = date->nextDay();
            const bool monthDone =
                next->monthNum() > date->monthNum() || next->yearNum() > date->yearNum();
            date = next;
            if (monthDone) break;
        }
    }
}

YearViewCellPtr YearViewModel::gridCell(int day, int month) const {
    if (day < 1 || day > 31 || month < 1 || month > 12) return nullptr;
    return yvcell[size_t(month - 1) * 31 + size_t(day - 1)];
}

YearViewCellPtr YearViewModel::cellForDayAndMonth(int day, int month) const {
    YearViewCellPtr cell = gridCell(day, month);
    return cell && cell->isValidDate() ? cell : nullptr;
}

YearViewCell::EventListPtr YearViewModel::eventsForDayAndMonth(int day, int month) const {
    static const YearViewCell::EventListPtr empty =
        std::make_shared<const YearViewCell::EventList>();
    const YearViewCellPtr cell = cellForDayAndMonth(day, month);
    if (!cell) return empty;
    YearViewCell::EventListPtr list = cell->events();
    return list ? list : empty;
}

void YearViewModel::forEachCell(
    const std::function<void(const YearViewCellPtr&, int, int)>& fn) const {
    for (int month = 1; month <= 12; ++month)
        for (int day = 1; day <= 31; ++day)
            fn(yvcell[size_t(month - 1) * 31 + size_t(day - 1)], day, month);
}

// -- Threaded interface

void YearViewModel::threadedAddEventFromCalendarForDayInMonthInFullLoading(
    const calstore::EventPtr& event, const CalendarPtr& calendar, int day, int month,
    bool fullLoading) {
    const YearViewCellPtr cell = cellForDayAndMonth(day, month);
    if (!cell) return;
    // The first add of a full load empties a loaded page, so that a reload shows
    // no entry twice; the page stays unloaded until the job finishes, so the
    // job's later adds only add.
    if (fullLoading && markUnloaded()) {
        for (const auto& c : yvcell) c->invalidateEvents();
    }
    cell->addEventFromCalendar(event, calendar);
}

YearViewTarget::EntryFrame YearViewModel::entryFrame() const {
    EntryFrame frame;
    YearViewCell::workdayHours(&frame.workdayStart, &frame.workdayEnd);
    frame.dayStarts.reserve(366);
    for (const auto& cell : yvcell)
        if (const MyDatePtr date = cell->cellDate())
            frame.dayStarts.push_back(date->nsDate().toSecsSinceEpoch());
    return frame;
}

void YearViewModel::threadedAddDayEntriesInFullLoading(const std::vector<DayEntries>& parts,
                                                       bool fullLoading) {
    // What the page showed before is taken apart once the lock is let go, so
    // that a drawing waiting for the page waits for the step only.
    std::vector<YearViewCell::EventListPtr> dropped;
    foundation::Guard guard(lock_);
    // As with a single add: the first step of a full load empties a loaded page.
    if (fullLoading && markUnloaded()) {
        dropped.reserve(yvcell.size());
        for (const auto& c : yvcell)
            if (YearViewCell::EventListPtr list = c->invalidateEvents())
                dropped.push_back(std::move(list));
    }
    // The cells of existing days, month by month, are the days of the year in order.
    size_t dayOfYear = 0;
    for (const auto& cell : yvcell) {
        if (!cell->isValidDate()) continue;
        cell->addEntries(parts, dayOfYear++);
    }
}

void YearViewModel::threadedRemoveCalendarForDayInMonth(const CalendarPtr& calendar, int day,
                                                        int month) {
    if (const YearViewCellPtr cell = cellForDayAndMonth(day, month)) cell->removeCalendar(calendar);
}

void YearViewModel::threadedRemoveEventUIDFromDayInMonth(const QString& uid, int day, int month) {
    if (const YearViewCellPtr cell = cellForDayAndMonth(day, month)) cell->removeEventWithUID(uid);
}

void YearViewModel::onView(std::function<void(YearView*)> fn) {
    foundation::onMain([self = shared_from_this(), fn = std::move(fn)] {
        if (YearView* view = self->view_) fn(view);
    });
}

bool YearViewModel::markUnloaded() {
    const bool was = isLoaded.exchange(false);
    loadedOnPage_ = false;
    return was;
}

void YearViewModel::onLoadedView(std::function<void(YearView*)> fn) {
    foundation::onMain([self = shared_from_this(), fn = std::move(fn)] {
        // Unless a load began again since: one that begins meanwhile clears
        // the flag after isLoaded, so a look at isLoaded once the flag is set
        // catches it either way.
        self->loadedOnPage_ = true;
        if (!self->isLoaded.load()) self->loadedOnPage_ = false;
        if (YearView* view = self->view_) fn(view);
    });
}

void YearViewModel::threadedUpdateView() {
    updateViewAfterJob(false);
}

void YearViewModel::threadedUpdateViewAfterPopulation() {
    updateViewAfterJob(true);
}

void YearViewModel::updateViewAfterJob(bool afterPopulation) {
    isLoaded = true;
    // Decided here, in one step, so that concurrent completions never both take
    // the last pending count.
    const bool chainSiblings = !consumeViewToRedraw();
    onLoadedView([chainSiblings, afterPopulation](YearView* view) {
        if (DayPopupHooks* popup = DayPopupHooks::shared()) popup->reloadData();
        // A side page's picture is also the one its next slide shows, so
        // that a change made while it is not shown shows in the slide too.
        if (view->isVisible()) {
            view->redrawInBackground();
            // A filled page on screen is drawn before the week's painters
            // begin; after a change (the user's own among them) they begin
            // at once.
            if (afterPopulation) view->holdLaterDrawingUntilPicture();
        } else {
            view->drawLoadedSidePage();
        }
        if (YearViewScroller* area = view->yearArea()) area->updateWeekView();
        if (chainSiblings) view->loadSidePagesAfterPicture();
    });
}

// A calendar's events arrived while others are still being read: the page
// shows them at once, drawn on a job thread like a finished load.
void YearViewModel::threadedShowPartialLoad() {
    onView([](YearView* view) { view->redrawInBackground(); });
}

// One picture of the loaded page, drawn on a job thread (a whole year of
// events would hold up the window), is both the drawing the page shows once
// it slides in and the one the slide shows of it.
void YearViewModel::threadedUpdateViewOffscreen() {
    isLoaded = true;
    initialRedrawDone_ = true;
    onLoadedView([](YearView* view) {
        view->drawLoadedSidePage();
        if (YearViewScroller* area = view->yearArea()) area->updateWeekView();
    });
}

// The page counts as never drawn again: its next drawing on screen (or the
// loading of the pages beside the shown one) fills it anew from the store,
// which then holds every change the dropped population and the jobs beside
// it may have missed. A page on screen is drawn again for it.
void YearViewModel::populationDropped() {
    populationStarted_ = false;
    initialRedrawDone_ = false;
    onView([](YearView* view) { view->setNeedsDisplay(true); });
}

// A reload empties the shown page on the main thread: the entries and events
// of a whole year are taken apart on a job thread instead (they are immutable
// and only their owners change hands), so that the window keeps answering.
void YearViewModel::invalidateEvents() {
    std::vector<YearViewCell::EventListPtr> dropped;
    dropped.reserve(yvcell.size());
    for (const auto& cell : yvcell)
        if (YearViewCell::EventListPtr list = cell->invalidateEvents()) dropped.push_back(list);
    markUnloaded();
    if (foundation::isMainThread() && !dropped.empty())
        foundation::startThread([lists = std::move(dropped)]() mutable {
            lists.clear();
            foundation::releaseFreedMemory();
        });
}

// -- Month counts

int YearViewModel::numberOfEventsInMonthForCalendar(int month, const Calendar* calendar) const {
    if (month < 1 || month > 12) return 0;
    int count = 0;
    for (int day = 1; day <= 31; ++day) {
        const YearViewCellPtr cell = cellForDayAndMonth(day, month);
        if (!cell) continue;
        // Held while counted: a job thread may give the cell a new list meanwhile.
        const YearViewCell::EventListPtr entries = cell->events();
        for (const EventDayPtr& entry : *entries)
            if (entry && entry->calendar().get() == calendar) ++count;
    }
    return count;
}

int YearViewModel::numberOfMarksInMonthForMarker(int month, const QString& markerUID) const {
    if (month < 1 || month > 12) return 0;
    const QString location = EventDay::kZoltPrefix + markerUID;
    int count = 0;
    for (int day = 1; day <= 31; ++day) {
        const YearViewCellPtr cell = cellForDayAndMonth(day, month);
        if (!cell) continue;
        const YearViewCell::EventListPtr entries = cell->events();
        for (const EventDayPtr& entry : *entries)
            if (entry && entry->event() && entry->event()->location() == location) ++count;
    }
    return count;
}

// -- Redraw count

void YearViewModel::setViewsToRedraw(int count) {
    YV_viewsRedrawCount = count;
}

int YearViewModel::viewsToRedraw() {
    return YV_viewsRedrawCount.load();
}

bool YearViewModel::consumeViewToRedraw() {
    int count = YV_viewsRedrawCount.load();
    while (count > 0) {
        if (YV_viewsRedrawCount.compare_exchange_weak(count, count - 1)) return true;
    }
    return false;
}

// -- Geometry kept for renderings away from the widget

YearViewModel::Layout YearViewModel::layout() const {
    {
        std::lock_guard<std::mutex> guard(publishedLock_);
        if (published_) return *published_;
    }
    // Not laid out yet: the drawing in progress, if any, lays it out.
    foundation::Guard guard(lock_);
    return layout_;
}

void YearViewModel::publishLayout() {
    std::lock_guard<std::mutex> guard(publishedLock_);
    published_ = layout_;
}

void YearViewModel::presetInnerFrame(const QPointF& origin) {
    foundation::Guard guard(lock_);
    layout_.dayCellStartX = origin.x();
    layout_.dayCellStartY = origin.y();
    publishLayout();
}

QPointF YearViewModel::innerFrame() const {
    const Layout l = layout();
    return QPointF(l.dayCellStartX, l.dayCellStartY);
}

void YearViewModel::setBoundsSize(const QSizeF& size) {
    foundation::Guard guard(lock_);
    boundsSize_ = size;
}

void YearViewModel::setRenderScale(double scale) {
    foundation::Guard guard(lock_);
    renderScale_ = scale > 0 ? scale : 1.0;
}

QImage YearViewModel::cachedView() const {
    foundation::Guard guard(lock_);
    return cachedView_;
}

kit::TextAttributes YearViewModel::dayCellAttribs() const {
    foundation::Guard guard(lock_);
    return dayCellAttribs_;
}

kit::TextAttributes YearViewModel::monthNameAttribs() const {
    foundation::Guard guard(lock_);
    return monthNameAttribs_;
}
