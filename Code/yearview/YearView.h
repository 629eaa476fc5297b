#pragma once

#include "data/Calendar.h"
#include "data/EventDay.h"
#include "data/MyDate.h"
#include "data/YearViewEventLoader.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Threads.h"
#include "platform/foundation/Timer.h"
#include "platform/kit/DragDestination.h"
#include "platform/kit/DragSource.h"
#include "platform/kit/Event.h"
#include "platform/kit/View.h"
#include "shell/DayPopupHooks.h"
#include "shell/NotesHoverHooks.h"
#include "shell/NotesPopupHooks.h"
#include "shell/YearPage.h"
#include "yearview/YearPageJobHooks.h"
#include "yearview/YearViewModel.h"

#include <QImage>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <QVariantMap>

#include <array>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

class EMarker;
class YearViewScroller;
class appPref;

// One year page of the year area: 12 month columns by 31 day rows of day cells
// for one calendar year. It lays itself out and fits its fonts to its size,
// takes day selections by mouse and keyboard, opens the day popup, the notes
// editor and the notes hover for its days, starts drags of marks (and is where
// they are dropped), and is filled by the loader jobs it starts (through
// YearPageJobHooks) through its threaded interface.
//
// The page's data (cells, loaded state, drawing state, offscreen picture) lives
// in its YearViewModel, which jobs and offscreen renderings hold on their own;
// the threaded operations here forward to it. Everything else runs on the main
// thread.
class YearView : public kit::View,
                 public kit::DragSource,
                 public kit::DragDestination,
                 public YearPage {
    Q_OBJECT

public:
    // The drag pasteboard type of a drag of marks between days.
    static inline const QString kDragType = QStringLiteral("YearView YearViewCell");
    // Files dragged from another program: .ics files dropped on a page are imported.
    static inline const QString kFileListType = QStringLiteral("text/uri-list");

    // -- Construction
    // The page of `year`.
    static YearView* initWithYear(int year);
    // The page of today's year moved by `yearOffset` years.
    static YearView* initWithYearOffset(int yearOffset);
    // The day the pages count their years from.
    static MyDatePtr todaysDate();
    ~YearView() override;

    std::shared_ptr<YearViewModel> model() const { return model_; }
    // The year area that holds the page; null for a page on its own.
    YearViewScroller* yearArea() const;
    static void setViewsToRedraw(int count) { YearViewModel::setViewsToRedraw(count); }
    bool isFlipped() const override { return YV_flippedY; }
    void presetInnerFrame(const QPointF& origin) { model_->presetInnerFrame(origin); }
    QPointF innerFrame() const { return model_->innerFrame(); }
    int year() const override { return model_->year(); }
    MyDatePtr firstDayInYear() const { return model_->firstDayInYear(); }
    // A page that becomes the shown one follows the pointer at once, not only
    // after its next frame change.
    void setIsVisible(bool visible);
    bool isVisible() const { return isVisible_; }

    // -- Preferences
    void quickLoadPreferences();
    void loadPreferences();
    // Re-reads the settings after the preference panes closed.
    void updatePreferences();

    // -- Threaded interface (any thread; forwards to the model)
    void threadedAddEventFromCalendarForDayInMonthInFullLoading(const calstore::EventPtr& event,
                                                                const CalendarPtr& calendar,
                                                                int day, int month,
                                                                bool fullLoading) {
        model_->threadedAddEventFromCalendarForDayInMonthInFullLoading(event, calendar, day, month,
                                                                       fullLoading);
    }
    void threadedRemoveCalendarForDayInMonth(const CalendarPtr& calendar, int day, int month) {
        model_->threadedRemoveCalendarForDayInMonth(calendar, day, month);
    }
    void threadedRemoveEventUIDFromDayInMonth(const QString& uid, int day, int month) {
        model_->threadedRemoveEventUIDFromDayInMonth(uid, day, month);
    }
    void threadedUpdateView() { model_->threadedUpdateView(); }
    void threadedUpdateViewOffscreen() { model_->threadedUpdateViewOffscreen(); }
    YearViewCell::EventListPtr eventsForDayAndMonth(int day, int month) const {
        return model_->eventsForDayAndMonth(day, month);
    }

    // -- Loading (main thread)
    Q_INVOKABLE bool eventsLoaded() const { return model_->eventsLoaded(); }
    Q_INVOKABLE void initialDraw();
    // The pages beside this one that have no events yet are loaded offscreen
    // once this page's picture in progress is in (at once when none is being
    // drawn): the page on screen is complete before they take the cores.
    void loadSidePagesAfterPicture();
    // Drawing that waits for what the window shows first (the week's painters,
    // foundation::afterDrawingFirst) waits until the picture in progress, and
    // any asked for again meanwhile, is in; nothing when none is being drawn.
    void holdLaterDrawingUntilPicture();
    // Asks for the shown page's events now instead of at its first drawing
    // (which then asks no more); nothing when that drawing was done.
    void startLoadingEvents() override;
    void invalidateEvents() override { model_->invalidateEvents(); }
    void calendarsAdded(const std::vector<CalendarPtr>& calendars);
    void calendarsRemoved(const std::vector<CalendarPtr>& calendars);
    // Event identifier to change code (1 new, 2 changed, 3 deleted).
    Q_INVOKABLE void eventsUpdated(const QVariantMap& changes);
    YearViewCellPtr cellForDayAndMonth(int day, int month) const {
        return model_->cellForDayAndMonth(day, month);
    }
    int numberOfEventsInMonthForCalendar(int month, const Calendar* calendar) const {
        return model_->numberOfEventsInMonthForCalendar(month, calendar);
    }
    int numberOfMarksInMonthForMarker(int month, const EMarker* marker) const;
    Q_INVOKABLE void redrawViewOnMainThread(QObject* ignored = nullptr);
    // Redraws the whole page into its kept drawing on a job thread (a job
    // changed much of it, or the page has a new size), so that the window keeps
    // answering meanwhile and the page's next paint is a copy; on the main
    // thread when the page cannot keep a drawing now. One picture of a page is
    // drawn at a time: requests made meanwhile are met by one more picture,
    // drawn once the first is in, and until the newest is in, the page shows
    // the picture before it. A request that finds the kept drawing, or the
    // picture being drawn, showing the page as it stands draws nothing.
    void redrawInBackground();
    // Whether a picture of the page is being drawn or waits to be.
    bool pictureWanted() const { return picture_.wanted; }
    // How many pictures of the page were begun on job threads.
    int picturesBegun() const { return picture_.begun; }
    // Tests: called on a picture's thread (with the page's year) once the
    // picture is drawn, before it is handed over. Empty: none.
    static void setAfterPictureDrawnForTesting(std::function<void(int)> hook);
    void redrawCellOnMainThread(const YearViewCellPtr& cell);
    void viewFrameChange(const foundation::Notification& notification);
    // Renews the tracking area over the page's frame.
    void installViewArea();
    void setFrame(const QRectF& frame) override;

    // -- Selection and day commands
    int numberOfSelectedDays() const;
    bool isHighlightedForDayMonth(int day, int month) const;
    bool setHighlightStatusForDayMonthHighlight(int day, int month, int highlight);
    void highlightUpToDayMonth(int day, int month);
    void highlightAll();
    void deHighlightAll();
    // Marker UID to 1 (every selected day carries a mark of it) or -1 (some
    // do); markers no selected day carries have no entry. Markers are told
    // apart by identity: two may share a title.
    QVariantMap markStateOfSelection() const;
    Q_INVOKABLE void menuCommandInformation(const QVariant& focusObject);
    Q_INVOKABLE void menuCommandEdit(const QVariant& focusObject);
    bool showDayPopupForDayMonth(int day, int month);
    void advancePopupToDate(const MyDatePtr& date);
    void popupGotoWeek(const MyDatePtr& date);
    void switchToWeekOfDate(const MyDatePtr& date);
    bool editNotesForDayMonthWithString(int day, int month, const QString& text);
    void editNotesForSelection();
    bool canEditNotesForSelection() const;
    // The marker is named by its UID.
    void markSelectionAs(const QString& markerUID);
    void removeMarksOf(const QString& markerUID);
    void removeAllMarks();
    // Deletes the events of the selected days (deleteEventsFromDays with them).
    void deleteEventsFromCalendar(const YearViewEventLoader::DeletionCalendars& calendars);
    // Deletes what the page shows of the calendars on the days of its year,
    // as a job; the week's day deletions come here too.
    void deleteEventsFromDays(const std::vector<MyDatePtr>& days,
                              const YearViewEventLoader::DeletionCalendars& calendars);
    QImage dragImageForDayAndMonth(int day, int month);
    QPointF dragImagePosForDayAndMonth(int day, int month) const;

    // -- Dragging marks between days (drops come only from this page's own drag)
    // Tag of the "all marks" items of the Move/Copy menu; the marker items carry
    // their marker's UID as represented object.
    static constexpr int kAllMarksTag = 1;
    unsigned draggingSourceOperationMaskForLocal(bool isLocal) override;
    void draggedImageEndedAtOperation(const QImage& image, const QPointF& point,
                                      unsigned operation) override;
    unsigned draggingEntered(const kit::DraggingInfo& info) override;
    unsigned draggingUpdated(const kit::DraggingInfo& info) override;
    void draggingExited(const kit::DraggingInfo& info) override;
    bool prepareForDragOperation(const kit::DraggingInfo& info) override;
    bool performDragOperation(const kit::DraggingInfo& info) override;
    void concludeDragOperation(const kit::DraggingInfo& info) override;
    Q_INVOKABLE void cmiCopyMarks(QObject* sender);
    Q_INVOKABLE void cmiMoveMarks(QObject* sender);
    // Carries the source day's marks of the marker with `markerUID` (all of
    // them when `allMarks`) to the target day.
    void moveMarkCreateCopy(bool allMarks, const QString& markerUID, bool copy);

    // -- Drawing and live resize
    void drawRect(kit::Graphics& g, const QRectF& dirtyRect) override;
    // Renders the page into its cached picture; any thread may ask the model.
    Q_INVOKABLE void drawOffscreen(QObject* sender = nullptr) { model_->drawOffscreen(); }
    // Renders the page on a background thread (the year area's side pages).
    void drawOffscreenInBackground();
    // A side page whose events came in: one picture, drawn on a job thread,
    // becomes both its kept drawing and the picture a slide shows of it. When
    // a picture of the page is on its way already, or the page cannot keep a
    // drawing now, the slide's picture is rendered on its own.
    void drawLoadedSidePage();
    bool inLiveResize() const;
    void viewWillStartLiveMove();
    void viewDidEndLiveMove();
    void viewWillStartLiveResize() override;
    void viewDidEndLiveResize() override;

    // -- Input
    bool acceptsFirstResponder() override { return true; }
    bool needsPanelToBecomeKey() const override { return true; }
    QMenu* menuForEvent(const kit::Event& event) override;
    void mouseDown(const kit::Event& event) override;
    void mouseMoved(const kit::Event& event) override;
    void mouseEntered(const kit::Event& event) override {}
    void mouseExited(const kit::Event& event) override;
    void mouseDragged(const kit::Event& event) override;
    void scrollWheel(const kit::Event& event) override;
    void keyDown(const kit::Event& event) override;
    // The hover timer fired.
    void hover();

    // -- State the year area and the tests read
    int dragStartDay() const { return dragStartDay_; }
    int dragStartMonth() const { return dragStartMonth_; }
    int dragSelectMode() const { return dragSelectMode_; }
    bool dayClicked() const { return dayClicked_; }
    bool hoverPending() const;
    std::shared_ptr<kit::TrackingArea> viewArea() const { return viewArea_; }
    std::shared_ptr<kit::TrackingArea> dayTrackingArea() const { return dayTrackingArea_; }
    YearViewCellPtr lastHoveredCwCell() const { return lastHoveredCwCell_; }
    YearViewCellPtr draggedYVCell() const { return draggedYVCell_; }

    // The grid position of a point in the page (month, day), valid or not; the
    // mouse code shifts clicks one point left and up before asking.
    struct GridHit {
        int month = 0;
        int day = 0;
        bool inGrid() const { return month >= 1 && month <= 12 && day >= 1 && day <= 31; }
    };
    GridHit hitTestGrid(const QPointF& point) const;

protected:
    // The page keeps its drawing (see View::setCachesDrawing); what changed in
    // the cells, the settings, today's date or the layout since is marked here.
    void validateDrawingCache() override;
    void drawingCacheMissing() override;
    bool drawingCacheComing() override;

private:
    YearView(const MyDatePtr& firstDayInYear);
    // Starts the offscreen loads of the pages beside this one that have none.
    void loadSidePagesWithoutEvents();
    QPointF pointInPage(const kit::Event& event) const;
    void setFocusFromSelection();
    void closeNotesHover();
    void closeDayPopup();
    bool dayPopupOpen() const;
    void startDraggingMarks(const GridHit& hit, const YearViewCellPtr& cell,
                            const kit::Event& event);
    std::vector<MyDatePtr> selectionCopy() const;
    bool isOwnMarkDrag(const kit::DraggingInfo& info) const;
    void clearDropTarget();
    // Arrow keys: moves or extends the selection (key code 123..126).
    void moveSelectionWithArrow(int keyCode, bool shift, int selectedBefore);

    static inline bool YV_flippedY = false;

    std::shared_ptr<YearViewModel> model_;
    std::unique_ptr<appPref> prefs;
    bool showHoverInfo_ = false;
    bool showNotesOnHover = false;
    bool showMarksOnHover = false;
    bool showCwHover = false;
    bool inSplitViewLiveResize_ = false;
    bool needToInformPopup = false;
    bool isVisible_ = false;
    std::shared_ptr<kit::TrackingArea> viewArea_;
    std::shared_ptr<kit::TrackingArea> dayTrackingArea_;
    QPointF lastHoverPoint;
    QPointF dragStartLocation;
    int dragStartMonth_ = 0;
    int dragStartDay_ = 0;
    int dragSelectMode_ = 1;
    bool dayClicked_ = false;
    std::unique_ptr<foundation::Timer> hoverTimer;
    YearViewCellPtr draggedYVCell_;
    YearViewCellPtr lastHoveredCwCell_;
    foundation::NotificationCenter::Token frameToken_ = 0;
    // The page's drawing that a paint or a picture put on screen: asks for the
    // events of a page that was never drawn and tells the day popup where its
    // page went after a resize.
    void shownOnScreen();
    void startPicture();
    // A picture of the page drawn on a job thread, when the page has a size
    // and is not in a live resize; begun once the work in progress (the
    // window's set-up, a change of settings) is done, or by the first paint.
    void drawSoonInBackground();
    void startScheduledPicture();
    // Whether the picture being drawn was begun from the page as it stands,
    // at the page's present geometry.
    bool pictureBegunFromPageAsItStands() const;
    // Whether the kept drawing shows the page as it stands (nothing changed
    // since it was drawn).
    bool keptDrawingIsCurrent() const;
    // What the cached drawing was drawn from.
    struct DrawnState {
        bool valid = false;
        std::uint64_t appearance = 0;
        int today = 0;
        bool liveDrawing = false;
        YearViewModel::Layout layout;
        std::array<unsigned, 12 * 31> cellVersions{};
    };
    DrawnState drawn_;
    // Draws the whole page into `canvas` (its pixels made first) as a paint of
    // the page would, under the page's lock; answers the layout it drew with.
    // Any thread.
    static YearViewModel::Layout drawPageInto(YearViewModel& model, kit::View::CacheCanvas& canvas,
                                              const QRectF& bounds);
    // A picture of the page on its way: drawn on a job thread, taken in on the
    // main thread (when it arrives, or by a paint that waits for it).
    struct PictureJob {
        kit::View::CacheCanvas canvas;
        // The geometry the canvas was taken for, read without touching it.
        QSize pixels;
        double scale = 1.0;
        QTransform transform;
        YearViewModel::Layout layout;
        std::mutex mutex;
        std::condition_variable drawn;
        bool done = false;     // under the mutex
        bool taken = false;    // main thread
        bool adopted = false;  // main thread
        // The picture is also the one a slide shows of the page (set before
        // the job starts).
        bool forSlides = false;
    };
    void pictureDrawn(const std::shared_ptr<PictureJob>& job);
    void takePicture(PictureJob& job);
    struct PictureState {
        bool wanted = false;         // a picture is being drawn or waits to be
        bool drawing = false;        // one is being drawn
        bool again = false;          // asked for again while drawing
        bool scheduled = false;      // to be begun by a queued call or the next paint
        int begun = 0;               // pictures begun, for the tests
        bool forSlides = false;      // the next picture begun serves the slides too
        bool thenLoadSides = false;  // the side pages load once it is in
        // Held from a fill of the page on screen until its last picture is in.
        std::unique_ptr<foundation::DrawingFirst> first;
        DrawnState state;  // what the one being drawn was begun with
        std::shared_ptr<PictureJob> job;
    };
    PictureState picture_;
    // The size and scale last given to the model, whose lock a job drawing the
    // page's picture holds: a move that keeps both leaves the model be.
    std::optional<std::pair<QSizeF, double>> modelGeometry_;
};
