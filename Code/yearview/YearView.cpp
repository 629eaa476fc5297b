// The year page: construction, preferences, loading and the reaction
// to its own frame changes.

#include "yearview/YearView.h"

#include "data/CalendarSources.h"
#include "data/EMarker.h"
#include "data/PrefKeys.h"
#include "data/appPref.h"
#include "platform/foundation/Defaults.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Localized.h"
#include "platform/foundation/LocalizedFormat.h"
#include "platform/foundation/MainThreadObserver.h"
#include "platform/foundation/Threads.h"
#include "platform/kit/TrackingArea.h"
#include "shell/AppDelegate.h"
#include "yearview/YearViewCell.h"
#include "yearview/YearViewScroller.h"

#include <QPointer>

MyDatePtr YearView::todaysDate() {
    if (AppDelegate* app = AppDelegate::obj(); app && app->today) return app->today;
    return MyDate::date();
}

YearView* YearView::initWithYear(int year) {
    return initWithYearOffset(year - todaysDate()->yearNum());
}

YearView* YearView::initWithYearOffset(int yearOffset) {
    MyDatePtr date = todaysDate();
    if (yearOffset != 0) date = date->dateByAddingYearsMonthsDays(yearOffset, 0, 0);
    return new YearView(date->firstDayInYear());
}

YearViewScroller* YearView::yearArea() const {
    return qobject_cast<YearViewScroller*>(superview());
}

YearView::YearView(const MyDatePtr& firstDayInYear)
    : kit::View(QRectF()), model_(std::make_shared<YearViewModel>(firstDayInYear)) {
    model_->setView(this);
    // Tab and F6 reach the page shown; its arrows move the selected day.
    setFocusPolicy(Qt::TabFocus);
    setAccessibleName(foundation::formatLocalizedWith(
        foundation::localized(QStringLiteral("yearPageName"), QStringLiteral("Year %i")),
        model_->year()));
    YearViewModel::refreshToday();
    YV_flippedY = false;
    quickLoadPreferences();
    registerForDraggedTypes({kDragType, kFileListType});
    setAcceptsTouchEvents(true);
    setPostsFrameChangedNotifications(true);
    setCachesDrawing(true);
    auto& center = foundation::NotificationCenter::defaultCenter();
    frameToken_ =
        center.addObserver(this, kit::View::frameDidChangeNotification(), this,
                           [this](const foundation::Notification& n) { viewFrameChange(n); });
    // The drawing compares days with today; a new day is picked up at once.
    foundation::MainThreadObserver::observe(
        this, AppDelegate::kCurrentDateChanged, nullptr,
        [](const foundation::Notification&) { YearViewModel::refreshToday(); });
}

YearView::~YearView() {
    auto& center = foundation::NotificationCenter::defaultCenter();
    center.removeObserver(frameToken_);
    if (hoverTimer) hoverTimer->stop();
    // Jobs that still hold the model find no page to redraw.
    model_->setView(nullptr);
}

// -- Preferences

void YearView::quickLoadPreferences() {
    prefs = std::make_unique<appPref>(appPref::fromMap(
        foundation::Defaults::standard().dictionaryForKey(AppDelegate::kYearView)));
    showHoverInfo_ = prefs->boolForKey(YearViewPrefs::hoverInfo);
    showNotesOnHover = prefs->boolForKey(YearViewPrefs::hoverShowsNotes);
    showMarksOnHover = prefs->boolForKey(YearViewPrefs::hoverShowsMarks);
    showCwHover = prefs->boolForKey(YearViewPrefs::hoverCalendarWeek);
}

void YearView::loadPreferences() {
    quickLoadPreferences();
    YearViewCell::loadPreferences();
    if (DayPopupHooks* popup = DayPopupHooks::shared()) popup->loadPreferences();
    // The shown page is drawn with the settings ahead of its next paint.
    if (isVisible_) drawSoonInBackground();
}

void YearView::updatePreferences() {
    quickLoadPreferences();
    YearViewCell::updatePreferences();
    if (DayPopupHooks* popup = DayPopupHooks::shared()) popup->updatePreferences();
    if (!showCwHover && lastHoveredCwCell_) {
        lastHoveredCwCell_->setDrawsCalendarWeek(false);
        setNeedsDisplayInRect(lastHoveredCwCell_->inset());
        lastHoveredCwCell_.reset();
    }
}

// -- Loading

void YearView::initialDraw() {
    if (eventsLoaded()) return;
    if (YearPageJobHooks* jobs = YearPageJobHooks::shared()) jobs->startPopulatingOffscreen(this);
}

void YearView::holdLaterDrawingUntilPicture() {
    if (picture_.drawing && !picture_.first)
        picture_.first = std::make_unique<foundation::DrawingFirst>();
}

void YearView::loadSidePagesAfterPicture() {
    if (picture_.drawing) {
        picture_.thenLoadSides = true;
        return;
    }
    loadSidePagesWithoutEvents();
}

// Pages that have no events yet are loaded offscreen, side by side.
void YearView::loadSidePagesWithoutEvents() {
    kit::View* area = superview();
    if (!area) return;
    const auto siblings = area->subviews();
    for (kit::View* sibling : siblings) {
        if (sibling == this || sibling->metaObject() != &YearView::staticMetaObject) continue;
        auto* page = static_cast<YearView*>(sibling);
        if (!page->eventsLoaded()) page->initialDraw();
    }
}

void YearView::startLoadingEvents() {
    if (model_->markInitialRedrawDone()) return;
    if (YearPageJobHooks* jobs = YearPageJobHooks::shared()) jobs->startPopulatingView(this);
}

void YearView::calendarsAdded(const std::vector<CalendarPtr>& calendars) {
    if (!model_->followsStoreChanges()) return;
    if (YearPageJobHooks* jobs = YearPageJobHooks::shared())
        jobs->startPopulatingFromCals(calendars, this);
}

void YearView::calendarsRemoved(const std::vector<CalendarPtr>& calendars) {
    if (!model_->followsStoreChanges()) return;
    if (YearPageJobHooks* jobs = YearPageJobHooks::shared())
        jobs->startRemovingCals(calendars, this);
}

void YearView::eventsUpdated(const QVariantMap& changes) {
    if (!model_->followsStoreChanges()) return;
    if (YearPageJobHooks* jobs = YearPageJobHooks::shared())
        jobs->startUpdatingEvents(changes, this);
}

int YearView::numberOfMarksInMonthForMarker(int month, const EMarker* marker) const {
    if (!marker) return 0;
    return model_->numberOfMarksInMonthForMarker(month, marker->uID());
}

void YearView::redrawViewOnMainThread(QObject*) {
    setNeedsDisplay(true);
}

void YearView::redrawCellOnMainThread(const YearViewCellPtr& cell) {
    if (cell) setNeedsDisplayInRect(cell->inset());
}

// -- Geometry

void YearView::setFrame(const QRectF& frame) {
    const bool resized = frame.size() != this->frame().size();
    // The pages' rotation after a slide moves them without resizing them,
    // while the page that left the centre is being drawn on a job thread.
    const std::pair<QSizeF, double> geometry(frame.size(), devicePixelRatioF());
    if (modelGeometry_ != geometry) {
        model_->setBoundsSize(geometry.first);
        model_->setRenderScale(geometry.second);
        modelGeometry_ = geometry;
    }
    kit::View::setFrame(frame);
    // The shown page at a new size is drawn on a job thread, so that its next
    // paint (the first one after the window maps) is a copy.
    if (resized && isVisible_) drawSoonInBackground();
}

// The window's set-up and a change of settings give the page a size, its
// settings and the calendars' colours in one go: the picture is begun after
// them, drawn once, unless a paint asks for it first.
void YearView::drawSoonInBackground() {
    if (frame().isEmpty() || !cachesDrawing() || inLiveResize() || picture_.scheduled) return;
    picture_.scheduled = true;
    QPointer<YearView> self(this);
    foundation::onMain([self] {
        if (self) self->startScheduledPicture();
    });
}

// The page follows the pointer over its whole frame while it is the one shown;
// during a live resize the area is renewed only once the resize has ended.
void YearView::viewFrameChange(const foundation::Notification& notification) {
    if (inLiveResize() || notification.object != this || !isVisible_) return;
    installViewArea();
}

void YearView::setIsVisible(bool visible) {
    const bool becomesVisible = visible && !isVisible_;
    isVisible_ = visible;
    if (!becomesVisible) return;
    installViewArea();
}

void YearView::installViewArea() {
    if (viewArea_) removeTrackingArea(viewArea_);
    const QRectF frame = this->frame();
    viewArea_ = kit::TrackingArea::create(
        QRectF(frame.x(), frame.y() - 23.0, frame.width(), frame.height()),
        kit::TrackingArea::MouseMoved | kit::TrackingArea::ActiveInKeyWindow, this);
    addTrackingArea(viewArea_);
}

void YearView::drawOffscreenInBackground() {
    YearViewModel::refreshToday();
    foundation::startKeptThread([model = model_] { model->drawOffscreen(); });
}

// A side page's picture is both its kept drawing and its slide's picture.
// One being drawn of the page as it was before a change is drawn again, for
// the slides too, once it is in: taken in after the change, it would
// otherwise be the kept drawing (and the slide's picture) of the old page.
void YearView::drawLoadedSidePage() {
    picture_.forSlides = true;
    const int begunBefore = picture_.begun;
    redrawInBackground();
    // Begun now, or asked for once the one being drawn is in.
    if (picture_.begun != begunBefore || (picture_.drawing && picture_.again)) return;
    picture_.forSlides = false;
    if (picture_.drawing) {
        // The one being drawn shows the page as it stands.
        if (picture_.job && picture_.job->forSlides) return;
    } else {
        // Nothing changed since the kept drawing: it is the slide's picture.
        const QImage kept = keptDrawingIsCurrent() ? currentDrawingCache() : QImage();
        if (!kept.isNull()) {
            foundation::startThread([model = model_, kept] { model->setCachedView(kept); });
            return;
        }
    }
    drawOffscreenInBackground();
}
