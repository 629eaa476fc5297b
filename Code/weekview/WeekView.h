#pragma once

#include "data/EventDay.h"
#include "data/MyDate.h"
#include "data/appPref.h"
#include "platform/foundation/MainThreadObserver.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/kit/Menu.h"
#include "platform/kit/MenuItem.h"
#include "platform/kit/ScrollSwipe.h"
#include "platform/kit/TextAttributes.h"
#include "platform/kit/View.h"
#include "platform/store/Event.h"
#include "shell/BirthdayHoverHooks.h"
#include "shell/EventHoverHooks.h"
#include "shell/NotesHoverHooks.h"
#include "shell/WeekPane.h"
#include "weekview/EventEditorHooks.h"
#include "weekview/WeekViewAnimation.h"
#include "weekview/WeekViewScroller.h"
#include "weekview/WeekdayView.h"

#include <QColor>
#include <QDateTime>
#include <QImage>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QVariantMap>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class QMenu;
class WeekPageCurlAnimation;
class WeekdayView;
class YearView;
class YearViewCell;
class YearViewScroller;

namespace kit {
class Event;
class Graphics;
class Menu;
class TrackingArea;
}  // namespace kit

// The lower pane of the main window: a row of day columns, one per shown day,
// starting at the reference date, in one of the display modes (a 7-day or
// 5-day week, the next 7 or 5 days, or a single day). It lays the columns out
// inside its inner rectangle with the hour scroller at its right edge, draws
// the frame around them (hour labels, the bar of the year's weeks with
// today's and the shown week, the corner that changes the mode, the page
// indicator), keeps them current when the loaders change the days, and
// stands in a snapshot for them while the window is resized.
//
// Main thread only, except threadedUpdateView, which the loader jobs call from
// their threads.
class WeekView : public kit::View, public WeekPane {
    Q_OBJECT
    friend class WeekViewPrint;

public:
    // The display modes; any other stored value is taken as a 7-day week.
    enum DisplayMode : int {
        kWeek7Day = 1,
        kWeek5Day = 2,
        kNext7Days = 3,
        kNext5Days = 4,
        kSingleDay = 5,
    };

    // Layout constants, in points.
    static constexpr double kSideMargin = 40.0;    // left of the columns, and right of them
    static constexpr double kBottomMargin = 22.0;  // below the columns, and above them
    static constexpr double kRelativeBarRoom = 8.0;
    static constexpr double kFullDayHeight = 1226.0;  // 24 hours of 50 points and a header
    static constexpr double kMinFullHeight = 250.0;
    static constexpr double kCornerSize = 50.0;
    static constexpr double kMinScrollerHeight = 190.0;

    // What the week view asks of the windows in the modules above it. Unset
    // entries do nothing. Installed once at start-up.
    // (The event editor, the event hover and the headers' birthday and notes
    // hovers are reached through EventEditorHooks, EventHoverHooks,
    // BirthdayHoverHooks and NotesHoverHooks.)
    struct Services {
        // Asks the user to confirm the deletion of a repeating event; the sheet
        // calls selectionGotDeleted on OK.
        std::function<void(WeekView* view, const EventDayPtr& event)> eventDeleteSheet;
        // The preferences window with only the week view's pane.
        std::function<void()> showWeekViewPreferences;
    };
    // Each module above sets only its own entries; the others stay as they
    // are. The program's wiring (app/Wiring) sets them all.
    static void changeServices(const std::function<void(Services&)>& change);
    static const Services& services();

    // -- Class operations
    // Loads the corner pictures once.
    static void initialize();
    static QImage curlImageForMode(int mode);

    // -- Construction
    explicit WeekView(const QRectF& frame);
    static WeekView* initWithFrame(const QRectF& frame) { return new WeekView(frame); }
    // A fresh view in the place of `source` for a change of display mode: its
    // frame (at least 249 high), outlets and a scroller of its own. It has no
    // preferences, mode, reference date or columns until it is given them.
    static WeekView* initFromWeekView(WeekView* source);
    ~WeekView() override;
    // Sets up the hour scroller as the interface would.
    Q_INVOKABLE void awakeFromNib();
    // Once the main window is built: today's week in columns, the observers.
    void applicationFinishedLaunching() override;

    // -- Outlets (set by the main window controller)
    void setYearViewScroller(kit::View* yearViewScroller) override;
    // The main menu's mode items (kit::MenuItem), by their display mode (1 to 4).
    void setMainMenuModeItem(int mode, QObject* item) override;

    // -- Preferences
    Q_INVOKABLE void quickLoadPreferences();
    void loadPreferences() override;
    Q_INVOKABLE void updatePreferences();
    // The customise command: the preferences window with the week view's pane.
    Q_INVOKABLE void cmiCustomizeView(QObject* sender) override;

    // -- Display modes and the reference date
    int displayMode() const { return displayMode_; }
    void setDisplayMode(int mode) { displayMode_ = mode; }
    // The mode as the rules use it: values outside 1 to 5 are a 7-day week.
    int effectiveDisplayMode() const;
    int numberOfDaysInDisplay() const;
    int viewSetMaxIndex() const;
    MyDatePtr newReferenceDateForDay(const MyDatePtr& day) const;
    MyDatePtr nextReferenceDateInDirection(int direction) const;
    void setReferenceDate(const MyDatePtr& date);
    MyDatePtr referenceDate() const override { return referenceDate_; }
    MyDatePtr referenceDateY() const { return referenceDateY_; }
    int weeksInYear() const { return weeksInYear_; }
    bool weekStartsSunday() const { return weekStartsSunday_; }
    bool showRelativeInYear() const { return showRelativeInYear_; }
    static int dateOffsetFromTo(const MyDatePtr& a, const MyDatePtr& b);
    // Rebuilds the columns for the mode from the reference date.
    void initViews();
    // Replaces this view by a fresh one in the stored display mode, curling
    // this one away over it.
    void changeDisplayMode();

    // -- The page curl between display modes (WeekViewCurl.cpp)
    // Curls a picture of this view away over one of `fresh`; returns when the
    // curl has ended.
    void doPageCurlTo(WeekView* fresh);
    // Sets up the curl between the two pictures over `rect` (pixels).
    void createTransitionFilterForRect(const QRectF& rect, const QImage& initial,
                                       const QImage& final);
    // The curl's frame at the eased time `t` (0 the old picture, 1 the new).
    QImage pageCurlFrame(double t) const;
    bool inPageCurl() const { return inPageCurl_; }
    // How long a curl runs, and the picture that shades its roll.
    static constexpr double kPageCurlDuration = 1.0;
    static const QImage& curlShadingImage();
    // Sees every curl before it runs, with the view, its two pictures and the
    // animation (tests set it; none when unset).
    using CurlObserver = std::function<void(WeekView& view, const QImage& from, const QImage& to,
                                            const kit::Animation& animation)>;
    static void setPageCurlObserver(CurlObserver observer);

    // -- Dragging and swiping between weeks (WeekViewSwipe.cpp)
    // The press: a week of the year's bar, the corner that changes the mode,
    // or a drag of the whole week.
    void mouseDown(const kit::Event& event) override;
    // The modal drag from a point in the window: past 0.15 column widths and
    // released while still moving on, it moves one step; otherwise it falls
    // back.
    void startDraggingWeekViewFrom(const QPointF& startInWindow);
    int lastViewDragDirection() const { return lastViewDragDirection_; }
    // Two-finger swipes: platform touches, or horizontal scroll gestures
    // with phases standing in for them.
    void touchesBeganWithEvent(const kit::Event& event) override;
    void touchesMovedWithEvent(const kit::Event& event) override;
    void touchesEndedWithEvent(const kit::Event& event) override;
    void touchesCancelledWithEvent(const kit::Event& event) override;
    QPointF touchDelta() const;
    void beginTouchTracking();
    void startUpdatingTouchTracking();
    void cancelTouchTracking();
    bool isTrackingTouches() const { return isTrackingTouches_; }
    bool isScrollSwiping() const { return isScrollSwiping_; }
    bool touchRedrawActive() const { return touchRedrawActive_; }
    double touchLastSwipeDeltaX() const { return touchLastSwipeDeltaX_; }
    int touchLastSwipeDirection() const { return touchLastSwipeDirection_; }
    double touchSwipeMaxX() const { return touchSwipeMaxX_; }
    // One update of a swipe, worked out off the main thread: the offset the
    // columns move to and the direction of this change.
    struct SwipeStep {
        double offset = 0;
        int direction = 0;  // -1, 0 or +1
    };
    static SwipeStep swipeStepFor(double latestDeltaX, double lastOffset, int dragDirection,
                                  double maxX, int lastDirection);

    // -- Sliding to other days (the new columns slide in beside the shown ones)
    // To the week (the first shown day) of a day; the fast move slides quicker.
    void moveToWeekOf(const MyDatePtr& day) override;
    void fastMoveToWeekOf(const MyDatePtr& day) override;
    // To a first shown day; the shown one only redraws.
    Q_INVOKABLE void moveTo(const MyDatePtr& firstDay);
    // To a week of the year the bar of the year's weeks shows.
    Q_INVOKABLE void showCalendarWeek(int week);
    void animateSlidingTo(const MyDatePtr& firstDay);
    // The columns of a slide: the shown ones and, beside them, new ones of
    // the days that come. The new columns' hours are drawn before it returns,
    // or, `asTheyCome`, by the painters while the caller goes on: each column
    // shows its hours once they arrive (a drag or swipe, which must follow
    // the pointer meanwhile).
    std::vector<WeekdayView*> createSlideSetForRefDate(const MyDatePtr& firstDay, int offset,
                                                       bool asTheyCome = false);
    WVAnimationConfig prepareAnimationConfigFor(const std::vector<WeekdayView*>& set, int offset);
    void slideViews(const std::vector<WeekdayView*>& set, int offset);
    bool acceleratedSlide() const { return acceleratedSlide_; }
    // Brings the event's hour into view, selects it and blinks it; a full-day
    // event is selected in the headers of its days, as a click on its row
    // selects it, with no hour to scroll to. An event of a shown day whose
    // record has not reached the columns yet (another program added it, and
    // the loaders bring it after the store's quiet period) is awaited
    // instead, by its UID and occurrence: the refresh that brings it selects
    // it and scrolls it into view, once. The wait ends without a selection
    // when the user selects something (or nothing, with Escape), the week
    // moves, the event leaves the store, or a refresh comes without it while
    // no change of the store waits for its quiet period nor for a loader to
    // bring it to the pages.
    Q_INVOKABLE void highlightCalEvent(const calstore::EventPtr& event);
    bool awaitsEvent() const { return awaited_.has_value(); }
    Q_INVOKABLE void updateAnimationProgress(double progress);
    // The page indicator: moved towards the gesture's direction, or centred.
    void moveIndicatorTo(double value);
    Q_INVOKABLE void centerIndicator();
    double dotOffset() const { return dotOffset_; }
    // Sees every slide and blink before it runs (tests set it; none when
    // unset).
    static void setAnimationObserver(std::function<void(const kit::Animation&)> observer);

    // -- Moving an event across the hours and the shown days (modal, from the
    // press a column recorded on the record); written once on release.
    void startDraggingEvent(const EventDayPtr& event);

    // -- Columns
    const std::vector<WeekdayView*>& viewSet() const { return viewSet_; }
    WeekdayView* firstViewContainingEvent(const EventDayPtr& event) const;
    EventDayPtr eventDayForCalEvent(const calstore::EventPtr& event) const;
    // The column under a horizontal position (the first one beside the
    // columns); none without columns.
    WeekdayView* weekdayViewAtMouseX(double x) const;

    // -- Layout
    virtual QRectF innerRectForDrawing() const;
    void repositionViewsDuringResize() override;
    // A column's header gained or lost its entries: the hours of every
    // column begin below the tallest closed header again, keeping the hour
    // at the top.
    void fitHoursBelowHeaders();
    void setFrame(const QRectF& frame) override;
    void scrollToHourAnimate(double hour, bool animate);
    double shownHour() const { return shownHour_; }
    double scrollerSize() const { return scrollerSize_; }
    bool eventSetHasChanged() const { return eventSetHasChanged_; }
    void setEventSetHasChanged(bool changed) { eventSetHasChanged_ = changed; }
    WeekViewScroller* gui_vScroller() const { return gui_vScroller_; }
    kit::View* gui_yearViewScroller() const { return gui_yearViewScroller_; }
    // The year area the week was given, as what it is; null without one.
    YearViewScroller* yearArea() const;
    kit::MenuItem* gui_mainmiItem(int mode) const;
    kit::MenuItem* gui_miItem(int mode) const;

    // -- Live resize
    void viewWillStartLiveResize() override;
    void viewDidEndLiveResize() override;
    void hideAllSubviews();
    bool inWeekLiveResize() const { return inLiveResize_; }
    QImage cachedView() const { return cachedView_; }
    Q_INVOKABLE void windowResized();
    void viewDidMoveToWindow() override;

    // -- Refreshes
    // The loaders changed the days (any thread): the columns re-read their
    // days on the main thread; announcements that come while one is pending
    // give one refresh, and one that comes during a gesture waits for the end
    // of every gesture (they nest: a column's press turns into a drag), one
    // that comes during a slide for its end: the days that slide in become the
    // columns only then, and a refresh of the ones sliding away would leave
    // them showing what they read when they were built.
    void threadedUpdateView() override;
    void setInModalGesture(bool inGesture);
    bool inModalGesture() const { return gestureDepth_ > 0; }
    int refreshesRun() const { return refreshesRun_; }
    // A refresh whose changed days hold many entries has them laid out on a
    // thread of its own; the columns take the layouts together once it is
    // done. Whether one is under way.
    bool layingOutDays() const { return layingOut_; }
    // Sees every such layout on its thread once it is made, before the
    // columns are handed it (tests set it to hold the layout; none when unset).
    static void setDaysLayoutObserver(std::function<void()> observer);
    // The entries from which on a refresh's days are laid out off the main
    // thread.
    static constexpr size_t kEntriesLaidOutAtOnce = 256;
    void forcedRedraw() override;
    Q_INVOKABLE void animationRedraw();

    // -- Drawing
    bool isFlipped() const override { return inPageCurl_; }
    void drawRect(kit::Graphics& g, const QRectF& dirtyRect) override;
    void drawRelativeInYearForCw(kit::Graphics& g, int shownWeekIndex);
    void drawHourMarks(kit::Graphics& g);
    void drawPageCurlCorner(kit::Graphics& g);
    void drawScrollWatermark(kit::Graphics& g);
    void drawPageIndicator(kit::Graphics& g);
    void drawCalWeekInRect(kit::Graphics& g, const QRectF& rect);
    void activateCalWeekHover();
    void mouseMoved(const kit::Event& event) override;
    void mouseExited(const kit::Event& event) override;
    int inCalWeekDrawing() const { return inCalWeekDrawing_; }
    void setDotOffset(double offset) { dotOffset_ = offset; }

    // -- Selection: at most one selected event; its entries in other columns
    // (a multi-day or repeating event) are highlighted along with it.
    EventDayPtr selection() const { return selection_; }
    Q_INVOKABLE void selectEvent(const EventDayPtr& event) override;
    // Selects and records the event as the one revertSelection returns to.
    void selectAndKeepEvent(const EventDayPtr& event);
    // Returns to the recorded selection once; the record is then cleared.
    void revertSelection();
    Q_INVOKABLE int numberOfSelectedEvents() const { return selection_ ? 1 : 0; }
    // Deletes the selected event from the store and clears the selection.
    void selectionGotDeleted();
    void deselectEventWithUID(const QString& uid) override;
    void openInfosForEvent(const EventDayPtr& event);
    // The Info command of the main window on the focus object.
    Q_INVOKABLE void menuCommandInformation(const QVariant& object);
    // Whether the New Event command can create an event now (a usable
    // calendar exists), and the command itself: a one-hour event at 12:00 in
    // today's column, or in the first column when today is not shown.
    Q_INVOKABLE bool canCreateNewEvent() const override;
    Q_INVOKABLE void createNewEvent() override;

    // -- Hour scrolling
    Q_INVOKABLE void scrollAction(QObject* sender);
    // Horizontal scroll gestures with phases swipe the week; the others
    // scroll the hours.
    void scrollWheel(const kit::Event& event) override;
    void scrollHoursWithWheel(const kit::Event& event);
    Q_INVOKABLE void scrollWheelProgress(double fraction);
    Q_INVOKABLE void scrollToStartOfDay();
    void calculateScrollBounds();
    double scrollMinBound() const { return scrollMinBound_; }
    double scrollMaxBound() const { return scrollMaxBound_; }
    double accelerateScroll() const { return accelerateScroll_; }
    void setAccelerateScroll(double factor) { accelerateScroll_ = factor; }
    double bounceTimeStamp() const { return bounceTimeStamp_; }
    // The monotonic clock (seconds) the bounce is stamped with; event time
    // stamps are read on the same clock. Tests set their own; none restores it.
    static void setClock(std::function<double()> clock);
    static double now();

    // -- Menus and commands (WeekViewMenus.cpp)
    // Tags that find the menus' items whatever their titles read.
    enum MenuTag : int {
        kTagShowColors = 401,
        kTagShowRelativeWeeks,
        kTagShowHolidays,
        kTagShowBirthdays,
        kTagCustomizeView,
        kTagMode7Day = 411,  // kTagMode7Day - 1 + display mode
        kTagEditEvent = 421,
        kTagDeleteEvent,
        kTagEventItemsSeparator,
        kTagAddNotes = 431,
        kTagAddFullday,
        kTagMarkDays,
        kTagRemoveMarks,
        kTagRemFromCals,
        kTagDeleteFromAll,
    };
    // Where the edit and delete items go while an event is selected.
    static constexpr int kEventItemsIndex = 6;
    // Builds the event menu (right click in the hours) and the title menu
    // (right click on a day's title), as the interface would. A view without
    // them (the print view) offers no menu.
    void makeContextMenus();
    kit::Menu* contextMenu() const { return gui_contextMenu_; }
    kit::Menu* contextMenuForTitle() const { return gui_contextMenuForTitle_; }
    kit::MenuItem* gui_markDays() const { return gui_markDays_; }
    kit::MenuItem* gui_remFromCals() const { return gui_remFromCals_; }
    kit::MenuItem* showToggleItem(int tag) const;
    // Checks the four show items of the context menu as `settings` say.
    void checkShowToggles(appPref settings);
    // The column the last menu was asked for over; none before the first.
    WeekdayView* clickedDay() const;
    QMenu* menuForEvent(const kit::Event& event) override;
    QMenu* titleMenuForEvent(const kit::Event& event);
    // Marker UID to 1 for every marker of which the column's day carries a mark.
    QVariantMap markStateOfDay(WeekdayView* column) const;
    Q_INVOKABLE void menuWillOpen(QObject* menu);
    Q_INVOKABLE bool validateMenuItem(QObject* item);
    Q_INVOKABLE void cmiShowColors(QObject* sender);
    Q_INVOKABLE void cmiShowRelativeWeeks(QObject* sender);
    Q_INVOKABLE void cmiShowHolidays(QObject* sender);
    Q_INVOKABLE void cmiShowBirthdays(QObject* sender);
    Q_INVOKABLE void cmiShow7dayWeek(QObject* sender) override;
    Q_INVOKABLE void cmiShow5dayWeek(QObject* sender) override;
    Q_INVOKABLE void cmiShowNext7Days(QObject* sender) override;
    Q_INVOKABLE void cmiShowNext5Days(QObject* sender) override;
    // Cycles the modes 1 to 4 (the corner's click).
    Q_INVOKABLE void nextDisplayMode();
    Q_INVOKABLE void cmiEditEvent(QObject* sender);
    Q_INVOKABLE void cmiDeleteEvent(QObject* sender);
    Q_INVOKABLE void cmiAddOrEditNote(QObject* sender);
    Q_INVOKABLE void cmiAddFulldayEvent(QObject* sender);
    // Jobs on the clicked day, on a new loader of the day's year.
    Q_INVOKABLE void cmiMarkDayAs(QObject* sender);
    Q_INVOKABLE void cmiRemoveAllMarks(QObject* sender);
    // Asks with the year area's delete sheet first; on Delete, deletes what the
    // day's year page shows of the chosen (shown) calendars on the day.
    Q_INVOKABLE void cmiDeleteAllEvents(QObject* sender);
    // The Edit command of the main window on the focus object.
    Q_INVOKABLE void menuCommandEdit(const QVariant& object);
    // The year page that shows the day (the later of two showing its year);
    // when none does, the year area first moves to the day's year.
    static YearView* yearPageShowingDay(const MyDatePtr& day);

    // -- Keys
    // Space opens the selected event's details, Delete deletes it, Escape
    // clears it; the arrows move the selection, as a click on an event does:
    // up and down to the event before or after in its day (full-day events
    // first, then timed ones by their start), left and right to the day
    // before or after that holds events.
    void keyDown(const kit::Event& event) override;
    // Answers whether the selection moved; the hours scroll to show the
    // event the selection moved to.
    bool moveSelectionWithArrow(int keyCode);
    // Scrolls the hours, as little as it takes, until the timed event shows
    // whole in `column` (its start when it is taller than the hours shown).
    void scrollToShowEvent(const EventDayPtr& event, const WeekdayView* column);
    bool acceptsFirstResponder() override { return true; }
    bool needsPanelToBecomeKey() const override { return true; }

    // -- Notifications
    void currentTimeChange();
    void calendarSelectionChange();
    void calendarTypeOrColorChange();
    void currentDateChange();

private:
    // Menus and commands (WeekViewMenus.cpp)
    void toggleShowSetting(int tag, const QString& key);
    void switchToDisplayMode(int mode);
    void checkModeItems();
    void writeDisplayMode();
    // The focus object is cleared where Info and Edit cannot act.
    bool canActOnSelection() const;
    void clearFocus();

    QPointer<kit::Menu> gui_contextMenu_;
    QPointer<kit::Menu> gui_contextMenuForTitle_;
    QPointer<kit::MenuItem> gui_addNotes_;
    QPointer<kit::MenuItem> gui_markDays_;
    QPointer<kit::MenuItem> gui_remFromCals_;
    QPointer<kit::View> clickedDay_;

    void initFields();
    // A column of the day below the hour scroller, not laid out yet.
    WeekdayView* newColumnForDay(const MyDatePtr& day);
    // Asks the year area to show the year of the first of the `count` days
    // from `firstDay` on (as many as the mode shows when negative) that no
    // year page holds, so that every column gets its day cell.
    void ensureYearOfDaysIsShown(const MyDatePtr& firstDay, int count = -1);
    // A page the year area let go of hears no more of the store: a column of
    // one of its days takes the cell of the page that holds the day now. The
    // cell the column is to show: that one, or its own when none holds it.
    YearViewCellPtr yearAreasCellFor(WeekdayView* column);
    // Gives every column the cover of the tallest closed header; answers
    // whether any column's changed.
    bool applyHeaderCover();
    // Rebuilds the columns from `firstDay` on, without a slide.
    void showFromFirstDayAtOnce(const MyDatePtr& firstDay);
    // Runs a slide or blink until its end, shown to the observer first.
    static void runBlocking(kit::Animation& animation);
    void stopObserving();
    // Deselects every column and marks `event` (none clears) in each.
    void markSelection(const EventDayPtr& event);
    // After the columns re-read their days the selection moves to the new
    // record of the same occurrence, so that it stays marked and the main
    // window's commands act on what is shown.
    void followSelectionToNewRecords();
    void closeEventHover();
    bool eventHoverIsOpen() const;
    void runScrollAnimation(double from, double to, double duration);
    void discardPendingScrollWheelEvents();
    void refreshColumns();
    // A column and the day it is to take.
    struct ColumnDay {
        QPointer<WeekdayView> column;
        WeekdayView::DayToLayOut day;
    };
    // The end of a refresh: the columns still shown that laid out nothing
    // else meanwhile take their days' layouts (`layouts[i]` of `days[i]`),
    // all in one go, and the changed ones are drawn again.
    void takeLaidOutDays(const std::vector<ColumnDay>& days,
                         std::vector<WeekdayView::DayLayout> layouts);
    // The layout under way is dropped when it comes in.
    void abandonDaysLayout();
    // The awaited event: selected and scrolled into view once a refresh
    // brought it, or given up on.
    void takeAwaitedEvent();
    void awaitEventOfShownDays(const calstore::EventPtr& event);
    void stopAwaitingEvent() { awaited_.reset(); }
    // The refresh a gesture or a slide held back, once neither runs.
    void runHeldBackRefresh();
    // Has the columns drawn on threads of their own, each shown when done;
    // columns gone since are passed over.
    void redrawColumnsInBackground(const std::vector<QPointer<WeekdayView>>& columns);
    void observeWindowResizes();
    // The bar's left and right edge and its bottom, and the width of a week.
    struct Bar {
        float left = 0, right = 0, bottom = 0, slot = 0;
    };
    Bar relativeBar() const;

    // Outlets
    QPointer<WeekViewScroller> gui_vScroller_;
    QPointer<kit::View> gui_yearViewScroller_;
    QPointer<kit::MenuItem> gui_mainmi_[4];
    QPointer<kit::MenuItem> gui_mi_[4];

    // State
    bool inPageCurl_ = false;
    std::shared_ptr<kit::TrackingArea> calWeekTrackingArea_;
    int inCalWeekDrawing_ = 0;
    kit::TextAttributes hourMarkAttribs_;
    appPref prefs_;
    appPref gbprefs_;
    QColor grayoutColor_;
    QColor selectionColor_;
    QColor todayColorTop_;
    QColor todayColorBottom_;
    bool grayoutUntilNow_ = false;
    bool showRelativeInYear_ = false;
    bool weekStartsSunday_ = false;
    double workdayStart_ = 0;
    double workdayEnd_ = 0;
    double accelerateScroll_ = 0;
    QImage cachedView_;
    std::vector<QPointer<kit::View>> visibleSubviews_;
    bool inLiveResize_ = false;
    std::atomic<bool> eventSetHasChanged_{true};
    MyDatePtr referenceDate_;
    MyDatePtr referenceDateY_;
    int weeksInYear_ = 52;
    int displayMode_ = kWeek7Day;
    std::vector<WeekdayView*> viewSet_;
    // The column the arrows last moved into (an event of several days shows
    // in each of them).
    int keyColumn_ = -1;
    float scrollerSize_ = 1.0f;
    double shownHour_ = 0;
    double scrollMinBound_ = 0;
    double scrollMaxBound_ = 1;
    double bounceTimeStamp_ = 0;
    bool isTrackingTouches_ = false;
    EventDayPtr selection_;
    EventDayPtr previousSelection_;
    // The event a highlight waits for, by its identity (never its title).
    struct AwaitedEvent {
        QString uid;
        QDateTime occurrence;
    };
    std::optional<AwaitedEvent> awaited_;
    double dotOffset_ = 0;
    int dotDirection_ = 0;
    bool acceleratedSlide_ = false;
    bool sliding_ = false;
    QString calendarWeekAbbrev_;

    // Refreshes handed to the main thread.
    std::recursive_mutex lock_;
    std::atomic<bool> refreshPending_{false};
    int gestureDepth_ = 0;
    bool refreshHeldBack_ = false;
    int refreshesRun_ = 0;
    // One layout of the days at a time, so that an older one never comes in
    // after a newer one: a refresh asked for meanwhile runs once it is in.
    bool layingOut_ = false;
    bool layOutAgain_ = false;
    std::vector<ColumnDay> layingOutDays_;
    quint64 daysLayoutTicket_ = 0;
    // A refresh moves the hours below a changed header as any change does,
    // and has every column drawn again by the painters once it is done,
    // rather than waiting for them here.
    bool refreshing_ = false;
    bool headerCoverMovedInRefresh_ = false;

    std::vector<QPointer<foundation::MainThreadObserver>> observers_;
    QPointer<foundation::MainThreadObserver> resizeObserver_;
    const void* observedWindow_ = nullptr;

    // The page curl: its pictures and options, and the running animation.
    WeekPageCurlAnimation* pageCurlAnimation_ = nullptr;  // lives on the stack of the curl
    struct PageCurlFilter;
    std::shared_ptr<PageCurlFilter> pageCurlFilter_;
    // The old picture is taken as the screen shows the view.
    bool captureAsShown_ = false;

    // Week drag and swipe.
    int lastViewDragDirection_ = 0;
    kit::TouchPair touches_;
    bool isScrollSwiping_ = false;
    bool touchRedrawActive_ = false;
    double touchSwipeMaxX_ = 0;
    double touchLastSwipeDeltaX_ = 0;
    std::atomic<double> touchLatestDeltaX_{0};
    int touchLastSwipeDirection_ = 0;
    MyDatePtr touchNewRefDate_;
    std::unique_ptr<WeekViewAnimation> touchSwipeAnim_;
    // The columns a drag or swipe moves, held so that one gone meanwhile is
    // never reached.
    using SlideColumns = std::vector<QPointer<WeekdayView>>;
    SlideColumns touchSlideSet_;
    // A swipe update worked out off the main thread is applied only while
    // its swipe is tracked; every end of a swipe starts a new generation.
    quint64 touchGeneration_ = 0;
    kit::ScrollSwipe scrollSwipe_;
    // Takes the slide set of a drag or swipe that ended: `commit` moves to
    // `newRef`, otherwise the new columns go again.
    void endLiveSlide(const SlideColumns& set, bool commit, const MyDatePtr& newRef);
    // Builds the slide set towards `direction` and an animation driving it
    // by hand; the columns are told that they move.
    std::unique_ptr<WeekViewAnimation> prepareLiveSlide(int direction, MyDatePtr& newRef,
                                                        SlideColumns& set);
    void applyTouchUpdate(quint64 generation, SwipeStep step, double appliedDelta);
    void drawPageCurlFrame(kit::Graphics& g);
    // After a slide: the shown columns are the first of the set going back
    // in time (a negative offset), the last ones otherwise; the others go.
    void adoptSlideSet(const std::vector<WeekdayView*>& set, int offset);
    // A column that goes leaves the column set at once; a set left short is
    // built again once no gesture holds it.
    void forgetColumn(QObject* column);
    void completeColumnSet();
};
