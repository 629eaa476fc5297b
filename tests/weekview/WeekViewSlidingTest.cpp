// Sliding the week view to other days: the slide set and where its columns
// stand as the slide progresses, the columns and the reference date after a
// move, the fast move, calendar weeks, and the highlight of an event.

#include "weekview/WeekViewStoreFixture.h"

#include "platform/kit/Animation.h"
#include "weekview/WDEventsView.h"
#include "weekview/WeekdayView.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <algorithm>
#include <functional>
#include <optional>
#include <ostream>
#include <vector>

using namespace wvtest;

namespace {

// Every slide and blink ends at once and is recorded: its duration, and a
// blink's direction.
struct AnimationLog {
    AnimationLog() {
        kit::Animation::setInstantForTesting(true);
        WeekView::setAnimationObserver([this](const kit::Animation& a) {
            durations.push_back(a.duration());
            if (auto* blink = qobject_cast<const WeekEventBlinkAnimation*>(&a))
                blinks.push_back(blink->configuration().appearDirection);
        });
    }
    ~AnimationLog() {
        WeekView::setAnimationObserver(nullptr);
        kit::Animation::setInstantForTesting(false);
    }
    std::vector<double> durations;
    std::vector<bool> blinks;
};

class WeekViewSlidingFixture : public WeekViewFixture {
protected:
    static std::vector<QDate> datesOf(const std::vector<WeekdayView*>& columns) {
        std::vector<QDate> dates;
        for (WeekdayView* c : columns) dates.push_back(dateOf(c->date()));
        return dates;
    }
    AnimationLog animations;
    std::vector<double>& durations = animations.durations;
};

// Wednesday 15 June 2011; its week begins on Monday 13 June.
const QDate kMonday(2011, 6, 13);

struct Place {
    int index;
    double progress;
    double columns;  // x from the inner rectangle's x, in column widths
    double gaps;     // and in 40-point gaps
};
struct SlideCase {
    const char* name;
    int mode;
    int offset;    // days from the shown first day to the new one
    int count;     // columns in the slide set
    int firstNew;  // slide-set index of the first new column
    QDate newDay;  // its day
    std::vector<Place> places;
};

class SlideSetFixture : public WeekViewSlidingFixture,
                        public ::testing::WithParamInterface<SlideCase> {};

TEST_P(SlideSetFixture, BuildsTheNewColumnsBesideTheShownOnesAndSlidesThem) {
    const SlideCase& c = GetParam();
    auto view = makeView(1000, 700, c.mode, day(2011, 6, 13));
    const MyDatePtr r = view->referenceDate()->dateByAddingYearsMonthsDays(0, 0, c.offset);
    const std::vector<WeekdayView*> shown = view->viewSet();
    const std::vector<WeekdayView*> set = view->createSlideSetForRefDate(r, c.offset);
    ASSERT_EQ(int(set.size()), c.count);
    EXPECT_EQ(dateOf(set[size_t(c.firstNew)]->date()), c.newDay);
    // The shown columns keep their order within the set.
    const size_t firstShown = c.offset < 0 ? set.size() - shown.size() : 0;
    for (size_t i = 0; i < shown.size(); ++i) EXPECT_EQ(set[firstShown + i], shown[i]);
    // The new ones stand outside the view until the slide moves them.
    const QRectF B = view->bounds();
    const QRectF newFrame = set[size_t(c.firstNew)]->frame();
    EXPECT_TRUE(newFrame.right() <= B.left() || newFrame.left() >= B.right()) << newFrame.left();

    const WVAnimationConfig config = view->prepareAnimationConfigFor(set, c.offset);
    for (const Place& p : c.places) {
        const double expected = config.xBase + p.columns * config.width + p.gaps * 40;
        EXPECT_NEAR(WeekViewAnimation::columnX(config, p.index, p.progress), expected, 1e-3)
            << "column " << p.index << " at " << p.progress;
    }
    // The animation puts them there.
    WeekViewAnimation animation;
    animation.setConfiguration(config);
    animation.setCurrentProgress(0.5);
    for (const Place& p : c.places)
        if (p.progress == 0.5) {
            EXPECT_NEAR(set[size_t(p.index)]->frame().x(),
                        WeekViewAnimation::columnX(config, p.index, 0.5), 1e-3);
        }
}

INSTANTIATE_TEST_SUITE_P(
    Slides, SlideSetFixture,
    ::testing::Values(
        // A week on: the 7 new columns enter behind the gap and the whole row
        // slides one full width.
        SlideCase{"NextWeek",
                  1,
                  7,
                  14,
                  7,
                  kMonday.addDays(7),
                  {{0, 0, 0, 0},
                   {6, 0, 6, 0},
                   {7, 0, 7, 1},
                   {7, 0.5, 3.5, 0.5},
                   {0, 1, -7, -1},
                   {7, 1, 0, 0},
                   {13, 1, 6, 0}}},
        SlideCase{"PreviousWeek",
                  1,
                  -7,
                  14,
                  0,
                  kMonday.addDays(-7),
                  {{0, 0, -7, -1},
                   {6, 0, -1, -1},
                   {7, 0, 0, 0},
                   {0, 1, 0, 0},
                   {7, 1, 7, 1},
                   {13, 0.5, 9.5, 0.5}}},
        // Several weeks at once still build one week of new columns, from the
        // new first day.
        SlideCase{"ThreeWeeksOn",
                  1,
                  21,
                  14,
                  7,
                  kMonday.addDays(21),
                  {{7, 0, 7, 1}, {7, 1, 0, 0}, {0, 1, -7, -1}}},
        SlideCase{
            "ThreeWeeksBack", 1, -21, 14, 0, kMonday.addDays(-21), {{0, 0, -7, -1}, {0, 1, 0, 0}}},
        // A day on in the next-7-days mode: the leaving column goes behind
        // the gap, six shift by one column without one, one enters.
        SlideCase{"NextDay",
                  3,
                  1,
                  8,
                  7,
                  QDate(2011, 6, 20),
                  {{0, 0, 0, 0},
                   {0, 1, -1, -1},
                   {1, 0, 1, 0},
                   {1, 1, 0, 0},
                   {3, 0.5, 2.5, 0},
                   {6, 1, 5, 0},
                   {7, 0, 7, 1},
                   {7, 1, 6, 0}}},
        SlideCase{"PreviousDay",
                  3,
                  -1,
                  8,
                  0,
                  QDate(2011, 6, 12),
                  {{0, 0, -1, -1},
                   {0, 1, 0, 0},
                   {1, 0, 0, 0},
                   {1, 1, 1, 0},
                   {6, 0, 5, 0},
                   {7, 0, 6, 0},
                   {7, 1, 7, 1}}},
        SlideCase{"TwoDaysOnInFiveDays",
                  4,
                  2,
                  7,
                  5,
                  QDate(2011, 6, 18),
                  {{0, 1, -2, -1}, {2, 0, 2, 0}, {2, 1, 0, 0}, {5, 0, 5, 1}, {6, 1, 4, 0}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(WeekViewSlidingFixture, AMoveLeavesTheNewDaysInPlaceAndTheShownDayOnlyRedraws) {
    auto view = makeView(1000, 700, 1, day(2011, 6, 15));
    const std::vector<WeekdayView*> before = view->viewSet();

    view->moveTo(view->referenceDate());
    EXPECT_EQ(view->viewSet(), before);
    EXPECT_TRUE(durations.empty());

    view->moveToWeekOf(day(2011, 6, 22));
    EXPECT_EQ(dateOf(view->referenceDate()), kMonday.addDays(7));
    std::vector<QDate> expected;
    for (int i = 7; i < 14; ++i) expected.push_back(kMonday.addDays(i));
    EXPECT_EQ(datesOf(view->viewSet()), expected);
    // The old columns are gone and the new ones fill the inner rectangle.
    int columns = 0;
    for (kit::View* v : view->subviews()) columns += qobject_cast<WeekdayView*>(v) ? 1 : 0;
    EXPECT_EQ(columns, 7);
    const QRectF I = view->innerRectForDrawing();
    EXPECT_EQ(view->viewSet().front()->frame().x(), I.x());
    EXPECT_EQ(view->viewSet().front()->frame().y(), I.y());
    EXPECT_FALSE(view->viewSet().front()->inLiveMove());
    ASSERT_EQ(durations, std::vector<double>{0.5});

    // The fast move (go to today, a day of the year) takes the short slide.
    view->fastMoveToWeekOf(day(2011, 5, 4));
    EXPECT_EQ(dateOf(view->referenceDate()), QDate(2011, 5, 2));
    EXPECT_EQ(durations, (std::vector<double>{0.5, 0.1}));
    EXPECT_FALSE(view->acceleratedSlide());
    view->moveToWeekOf(day(2011, 5, 12));
    EXPECT_EQ(durations.back(), 0.5);
}

TEST_F(WeekViewSlidingFixture, TheWindowAnswersWhileTheNewDaysAreDrawnBeforeTheSlide) {
    auto view = makeView(1000, 700, 1, day(2011, 6, 15));
    const std::vector<WeekdayView*> shown = view->viewSet();
    bool answered = false, answeredBeforeSlide = false;
    int drawnAtSlide = 0, newAtSlide = 0;
    WeekView::setAnimationObserver([&](const kit::Animation&) {
        answeredBeforeSlide = answered;
        for (kit::View* v : view->subviews()) {
            auto* column = qobject_cast<WeekdayView*>(v);
            if (!column || std::find(shown.begin(), shown.end(), column) != shown.end()) continue;
            ++newAtSlide;
            drawnAtSlide += !column->eventsView()->cachedView().isNull();
        }
    });
    QMetaObject::invokeMethod(
        qApp, [&] { answered = true; }, Qt::QueuedConnection);
    view->moveToWeekOf(day(2011, 6, 22));
    EXPECT_TRUE(answeredBeforeSlide);
    // The next week's columns, each with its hours drawn.
    EXPECT_EQ(newAtSlide, 7);
    EXPECT_EQ(drawnAtSlide, 7);
    EXPECT_EQ(dateOf(view->referenceDate()), kMonday.addDays(7));
}

// A loader may finish while a slide runs (its frames and the drawing of the new
// days turn the event loop), as when another program adds an event just as a
// reminder's "Open" moves the week: what it brought reaches the days that slid
// in, not only the ones that slid away.
TEST_F(WeekViewSlidingFixture, DaysThatChangeWhileTheWeekSlidesInShowWhatTheLoaderBrought) {
    auto view = makeView(1000, 700, 1, day(2011, 6, 15));
    const QDate tuesday = kMonday.addDays(8);
    const CalendarPtr work = yvtest::makeCalendar(Calendar::kTypeNormal);
    bool changedInSlide = false;
    WeekView::setAnimationObserver([&](const kit::Animation&) {
        if (changedInSlide) return;
        changedInSlide = true;
        yearArea->cellForDate(day(2011, 6, 21))
            ->addEventFromCalendar(yvtest::makeEvent(yvtest::berlinAt(2011, 6, 21, 10),
                                                     yvtest::berlinAt(2011, 6, 21, 11)),
                                   work);
        view->threadedUpdateView();
        // The turns of the event loop that the slide's frames give.
        EXPECT_TRUE(testsupport::runQueuedCalls());
    });
    view->fastMoveToWeekOf(day(2011, 6, 22));
    WeekView::setAnimationObserver(nullptr);
    ASSERT_TRUE(changedInSlide);
    ASSERT_EQ(dateOf(view->referenceDate()), kMonday.addDays(7));
    WeekdayView* column = view->viewSet()[1];
    ASSERT_EQ(dateOf(column->date()), tuesday);
    EXPECT_TRUE(testsupport::waitUntil([&] { return column->events().size() == 1; }))
        << column->events().size();
    EXPECT_FALSE(view->viewSet()[0]->events().size());
}

TEST_F(WeekViewSlidingFixture, WeekOneWhoseMondayLiesInDecemberCountsInTheLaterYear) {
    // 1 January 2015 is a Thursday: week 1 begins on Monday 29 December 2014.
    auto view = makeView(1000, 700, 1, day(2015, 6, 10));
    view->showCalendarWeek(1);
    EXPECT_EQ(dateOf(view->referenceDate()), QDate(2014, 12, 29));
    EXPECT_EQ(view->referenceDateY()->yearNum(), 2015);
    EXPECT_EQ(view->weeksInYear(), 53);
    EXPECT_EQ(dateOf(view->viewSet().front()->date()), QDate(2014, 12, 29));

    // Another week of the bar's year; the shown week only redraws.
    view->showCalendarWeek(10);
    EXPECT_EQ(dateOf(view->referenceDate()), QDate(2015, 3, 2));
    const size_t slides = durations.size();
    view->showCalendarWeek(10);
    EXPECT_EQ(durations.size(), slides);
}

TEST_F(WeekViewSlidingFixture, WithWeeksFromSundayTheCalendarWeekBeginsTheDayBefore) {
    setGeneralPref(QStringLiteral("Week Begins on Sunday"), true);
    auto view = makeView(1000, 700, 1, day(2015, 6, 10));
    ASSERT_TRUE(view->weekStartsSunday());
    view->showCalendarWeek(10);
    EXPECT_EQ(dateOf(view->referenceDate()), QDate(2015, 3, 1));
}

TEST_F(WeekViewSlidingFixture, AnotherFirstWeekdayShowsTheSameWeekFromItWithoutASlide) {
    struct Case {
        int mode;
        QDate firstBefore, firstAfter, firstBack;
    };
    // Wednesday 15 June 2011: its week from Monday 13 or from Sunday 12; back
    // on Mondays, Sunday 12 belongs to the week from Monday 6.
    const QDate wednesday(2011, 6, 15);
    for (const Case& c :
         {Case{1, kMonday, kMonday.addDays(-1), kMonday.addDays(-7)},
          Case{2, kMonday, kMonday, kMonday}, Case{3, wednesday, wednesday, wednesday}}) {
        SCOPED_TRACE(c.mode);
        setGeneralPref(QStringLiteral("Week Begins on Sunday"), false);
        auto view = makeView(1000, 700, c.mode, day(2011, 6, 15));
        ASSERT_EQ(dateOf(view->referenceDate()), c.firstBefore);
        durations.clear();

        setGeneralPref(QStringLiteral("Week Begins on Sunday"), true);
        view->updatePreferences();
        EXPECT_EQ(dateOf(view->referenceDate()), c.firstAfter);
        EXPECT_EQ(dateOf(view->viewSet().front()->date()), c.firstAfter);
        EXPECT_EQ(int(view->viewSet().size()), view->numberOfDaysInDisplay());
        EXPECT_TRUE(durations.empty()) << "the week slid";

        setGeneralPref(QStringLiteral("Week Begins on Sunday"), false);
        view->updatePreferences();
        EXPECT_EQ(dateOf(view->referenceDate()), c.firstBack);
        EXPECT_TRUE(durations.empty()) << "the week slid";
    }
}

// -- Highlighting

class WeekViewHighlightFixture : public WeekViewStoreFixture {
protected:
    // Announces a change of the days and waits for the refresh it gives.
    void refresh() {
        const int before = view->refreshesRun();
        view->threadedUpdateView();
        ASSERT_TRUE(testsupport::waitUntil([&] { return view->refreshesRun() > before; }));
    }
    AnimationLog animations;
    std::vector<bool>& blinks = animations.blinks;
};

TEST_F(WeekViewHighlightFixture, ScrollsOnlyForAHiddenHourSelectsAndBlinksFourTimes) {
    const QDate wednesday(2011, 6, 15);
    writeTimed(QStringLiteral("noon"), wednesday, "12:00", "13:00");
    writeTimed(QStringLiteral("late"), wednesday, "22:00", "23:00");
    writeTimed(QStringLiteral("away"), wednesday.addDays(14), "12:00", "13:00");
    open();
    showWeek(wednesday);
    WeekdayView* first = view->viewSet().front();
    ASSERT_TRUE(first->hourIsVisible(12));
    ASSERT_FALSE(first->hourIsVisible(22));
    const double hour = view->shownHour();

    view->highlightCalEvent(eventsWithUID(QStringLiteral("noon")).value(0));
    EXPECT_EQ(view->shownHour(), hour);
    ASSERT_TRUE(view->selection());
    EXPECT_EQ(view->selection()->event()->uid(), QStringLiteral("noon"));
    EXPECT_EQ(blinks, (std::vector<bool>{false, true, false, true}));
    EXPECT_EQ(view->selection()->blinkingFactor(), 1.0f);  // shown in full afterwards

    blinks.clear();
    view->highlightCalEvent(eventsWithUID(QStringLiteral("late")).value(0));
    EXPECT_TRUE(view->viewSet().front()->hourIsVisible(22));
    EXPECT_EQ(view->selection()->event()->uid(), QStringLiteral("late"));
    EXPECT_EQ(blinks.size(), 4u);

    // An event in none of the columns: nothing selected, nothing blinks.
    view->selectEvent(nullptr);
    blinks.clear();
    view->highlightCalEvent(eventsWithUID(QStringLiteral("away")).value(0));
    EXPECT_FALSE(view->selection());
    EXPECT_TRUE(blinks.empty());
    view->highlightCalEvent(nullptr);
    EXPECT_FALSE(view->selection());
}

// The week of an event that another program has just added, before the
// loaders brought it to the days (they do after the store's quiet period): a
// reminder's "Open" asks for it at once.
class WeekViewAwaitFixture : public WeekViewHighlightFixture {
protected:
    const QDate wednesday{2011, 6, 15};
    const QDate thursday{2011, 6, 16};
    void SetUp() override {
        WeekViewHighlightFixture::SetUp();
        writeTimed(QStringLiteral("noon"), wednesday, "12:00", "13:00");
        writeTimed(QStringLiteral("late"), thursday, "21:00", "22:30");
        open();
        late = eventsWithUID(QStringLiteral("late")).value(0);
        ASSERT_TRUE(late);
        showWeek(wednesday);
        // The loaders have not brought it yet; its change waits for delivery.
        cell = yearArea->cellForDate(day(2011, 6, 16));
        ASSERT_TRUE(cell);
        cell->removeEventWithUID(QStringLiteral("late"));
        refresh();
        ASSERT_TRUE(column(thursday));
        ASSERT_TRUE(column(thursday)->events().empty());
        sources->addEventsToUpdateList(
            {{QStringLiteral("late"), YearViewEventLoader::kEventInserted}});
    }
    // The quiet period ends and the loader brings the event to its day.
    void arrive() {
        (void)sources->getUpdateList();
        cell->addEventFromCalendar(late, work);
        refresh();
        WeekdayView* c = column(thursday);
        ASSERT_TRUE(c);
        ASSERT_TRUE(recordOf(c, QStringLiteral("late")));
    }
    static QString selectedUID(const WeekView* v) {
        const EventDayPtr s = v->selection();
        return s && s->event() ? s->event()->uid() : QStringLiteral("none");
    }
    calstore::EventPtr late;
    YearViewCellPtr cell;

public:
    // What the cases below do meanwhile.
    void selectNoon() {
        WeekdayView* c = column(wednesday);
        ASSERT_TRUE(c);
        c->selectEvent(recordOf(c, QStringLiteral("noon")));
    }
    void pressEscape() { view->keyDown(escape()); }
    void moveAwayAndBack() {
        view->moveToWeekOf(day(2011, 6, 22));
        view->moveToWeekOf(day(2011, 6, 15));
    }
    void removeFromStore() {
        const calstore::EventPtr gone =
            store->eventWithUIDOccurrence(QStringLiteral("late"), late->occurrence());
        ASSERT_TRUE(gone);
        ASSERT_TRUE(store->removeEvent(gone, calstore::Span::AllEvents));
        // As the removal's notification does.
        view->deselectEventWithUID(QStringLiteral("late"));
    }
    void refreshOnceNoChangeWaits() {
        (void)sources->getUpdateList();
        ASSERT_TRUE(
            testsupport::waitUntil([] { return !YearViewEventLoader::eventUpdatesUnderway(); }));
        refresh();
    }
};

TEST_F(WeekViewAwaitFixture, AnEventThatReachesTheWeekLaterIsSelectedAndShownWhenItComes) {
    column(wednesday)->selectEvent(recordOf(column(wednesday), QStringLiteral("noon")));
    view->highlightCalEvent(eventsWithUID(QStringLiteral("late")).value(0));
    // Nothing else stays selected for the commands to act on meanwhile.
    EXPECT_EQ(selectedUID(view), QStringLiteral("none"));
    EXPECT_TRUE(view->awaitsEvent());
    // A refresh without it while its change still waits, and a change of its
    // file that leaves it in the store, keep it awaited.
    refresh();
    view->deselectEventWithUID(QStringLiteral("late"));
    EXPECT_TRUE(view->awaitsEvent());
    // The user looks at the morning meanwhile.
    view->scrollWheelProgress(view->viewSet().front()->scrollPercentForHour(6));
    ASSERT_FALSE(column(thursday)->hourIsVisible(21.5));

    arrive();
    EXPECT_EQ(selectedUID(view), QStringLiteral("late"));
    EXPECT_EQ(view->selection()->event()->occurrence(), late->occurrence());
    EXPECT_TRUE(view->selection()->isSelected());
    EXPECT_TRUE(column(thursday)->hourIsVisible(21.5));
    EXPECT_FALSE(view->awaitsEvent());
    // Once: selecting something else later is not undone by the next refresh.
    view->selectEvent(nullptr);
    refresh();
    EXPECT_EQ(selectedUID(view), QStringLiteral("none"));
}

// The change is handed to the loaders just after a refresh was asked for,
// and before that refresh runs: it shows the days as they were before the
// loaders brought the event, and the wait goes on until one that could have
// brought it.
TEST_F(WeekViewAwaitFixture, ARefreshAskedForBeforeTheChangeWasHandedOnKeepsTheWait) {
    view->highlightCalEvent(late);
    ASSERT_TRUE(view->awaitsEvent());
    const int before = view->refreshesRun();
    view->threadedUpdateView();
    // The quiet period ends before the refresh runs: a loader of the year
    // takes the change and is held before its page holds the event.
    testsupport::Gate held;
    const auto page = std::make_shared<loadertest::TestPage>(2011);
    page->beforeAdd = [&held] { held.pass(); };
    const YearViewEventLoaderPtr loader = YearViewEventLoader::newEventLoaderForYear(2011);
    const std::optional<QVariantMap> changes = sources->getUpdateList();
    ASSERT_TRUE(changes);
    loader->startUpdatingEventsFromView(*changes, page);
    ASSERT_TRUE(testsupport::waitUntil([&] { return view->refreshesRun() > before; }));
    EXPECT_TRUE(loader->isRunning());
    EXPECT_TRUE(view->awaitsEvent());
    EXPECT_EQ(selectedUID(view), QStringLiteral("none"));

    held.open();
    ASSERT_TRUE(testsupport::waitUntil([&] { return !loader->isRunning(); }));
    EXPECT_EQ(page->daysOf(QStringLiteral("late")), QStringList{QStringLiteral("06-16")});
    // What the loader brought reaches the shown days.
    cell->addEventFromCalendar(late, work);
    refresh();
    EXPECT_EQ(selectedUID(view), QStringLiteral("late"));
    EXPECT_FALSE(view->awaitsEvent());
}

struct GiveUpCase {
    const char* name;
    QString selectedAfter;
    std::function<void(WeekViewAwaitFixture&)> meanwhile;
    friend void PrintTo(const GiveUpCase& c, std::ostream* os) { *os << c.name; }
};

class WeekViewGiveUpFixture : public WeekViewAwaitFixture,
                              public ::testing::WithParamInterface<GiveUpCase> {};

// What happens before the event arrives ends the wait: its arrival then
// selects nothing, out of nowhere, later.
TEST_P(WeekViewGiveUpFixture, TheArrivalTakesNoSelectionOnceTheWaitEnded) {
    const GiveUpCase& c = GetParam();
    view->highlightCalEvent(late);
    ASSERT_TRUE(view->awaitsEvent());
    c.meanwhile(*this);
    EXPECT_FALSE(view->awaitsEvent());
    arrive();
    EXPECT_EQ(selectedUID(view), c.selectedAfter);
}

INSTANTIATE_TEST_SUITE_P(
    Meanwhile, WeekViewGiveUpFixture,
    ::testing::Values(GiveUpCase{"TheUserSelectsAnotherEvent", QStringLiteral("noon"),
                                 [](WeekViewAwaitFixture& f) { f.selectNoon(); }},
                      GiveUpCase{"EscapeIsPressed", QStringLiteral("none"),
                                 [](WeekViewAwaitFixture& f) { f.pressEscape(); }},
                      GiveUpCase{"TheWeekMovesAwayAndBack", QStringLiteral("none"),
                                 [](WeekViewAwaitFixture& f) { f.moveAwayAndBack(); }},
                      GiveUpCase{"TheEventLeavesTheStore", QStringLiteral("none"),
                                 [](WeekViewAwaitFixture& f) { f.removeFromStore(); }},
                      GiveUpCase{"ARefreshComesWithoutItOnceNoChangeWaits", QStringLiteral("none"),
                                 [](WeekViewAwaitFixture& f) { f.refreshOnceNoChangeWaits(); }}),
    [](const ::testing::TestParamInfo<GiveUpCase>& info) { return info.param.name; });

// Full-day events show in the headers of their days: a highlight selects the
// row there, as a click does, without scrolling the hours, whether the event
// is in the week at once or reaches it later.
struct FullDayCase {
    const char* name;
    QStringList properties;   // besides its UID and title
    QDate occurrence;         // the first day of the occurrence asked for
    std::vector<QDate> days;  // the shown days of that occurrence
    friend void PrintTo(const FullDayCase& c, std::ostream* os) { *os << c.name; }
};

class WeekViewFullDayHighlightFixture : public WeekViewHighlightFixture,
                                        public ::testing::WithParamInterface<FullDayCase> {
protected:
    const QDate monday{2011, 6, 13};
    // Takes the event's entries from the shown days, or puts them back.
    void takeFromWeek(const QString& uid) {
        for (int i = 0; i < 7; ++i) {
            const QDate d = monday.addDays(i);
            yearArea->cellForDate(day(d.year(), d.month(), d.day()))->removeEventWithUID(uid);
        }
    }
    void putBackInWeek(const QString& uid) {
        for (const calstore::EventPtr& e : eventsWithUID(uid)) {
            const QDate first = e->startDate().toTimeZone(berlin()).date();
            const QDate last = e->endDate().addSecs(-1).toTimeZone(berlin()).date();
            for (QDate d = std::max(first, monday); d <= last && d < monday.addDays(7);
                 d = d.addDays(1))
                yearArea->cellForDate(day(d.year(), d.month(), d.day()))
                    ->addEventFromCalendar(e, work);
        }
    }
};

TEST_P(WeekViewFullDayHighlightFixture, SelectsItsRowAtOnceOrWhenItArrives) {
    const FullDayCase& c = GetParam();
    const QString uid = QStringLiteral("away");
    const QDate wednesday(2011, 6, 15);
    writeTimed(QStringLiteral("noon"), wednesday, "12:00", "13:00");
    writeEvent(uid, c.properties);
    open();
    calstore::EventPtr event;
    for (const calstore::EventPtr& e : eventsWithUID(uid))
        if (e->startDate().toTimeZone(berlin()).date() == c.occurrence) event = e;
    ASSERT_TRUE(event);
    ASSERT_TRUE(event->isAllDay());
    showWeek(wednesday);
    const double hour = view->shownHour();
    const auto expectSelected = [&] {
        const EventDayPtr s = view->selection();
        ASSERT_TRUE(s && s->event());
        EXPECT_EQ(s->event()->uid(), uid);
        EXPECT_EQ(s->event()->occurrence(), event->occurrence());
        EXPECT_TRUE(s->fulldayEvent());
        // The row of its first day, and its rows on its other days marked too.
        WeekdayView* first = column(c.days.front());
        ASSERT_TRUE(first);
        const auto& rows = first->fdevents();
        EXPECT_NE(std::find(rows.begin(), rows.end(), s), rows.end());
        for (const QDate& d : c.days) {
            const EventDayPtr row = column(d) ? recordOf(column(d), uid) : nullptr;
            ASSERT_TRUE(row) << d.toString(Qt::ISODate).toStdString();
            EXPECT_TRUE(row->isSelected()) << d.toString(Qt::ISODate).toStdString();
        }
        EXPECT_EQ(view->shownHour(), hour);
        EXPECT_TRUE(blinks.empty());
    };

    view->highlightCalEvent(event);
    expectSelected();
    EXPECT_FALSE(view->awaitsEvent());

    // Added by another program just before: the loaders bring it after the
    // store's quiet period.
    view->selectEvent(nullptr);
    takeFromWeek(uid);
    refresh();
    ASSERT_FALSE(recordOf(column(c.days.front()), uid));
    sources->addEventsToUpdateList({{uid, YearViewEventLoader::kEventInserted}});
    view->highlightCalEvent(event);
    EXPECT_TRUE(view->awaitsEvent());
    EXPECT_FALSE(view->selection());
    refresh();
    EXPECT_TRUE(view->awaitsEvent());
    (void)sources->getUpdateList();
    putBackInWeek(uid);
    refresh();
    expectSelected();
    EXPECT_FALSE(view->awaitsEvent());
}

INSTANTIATE_TEST_SUITE_P(
    Events, WeekViewFullDayHighlightFixture,
    ::testing::Values(FullDayCase{"OneDay",
                                  {QStringLiteral("DTSTART;VALUE=DATE:20110616"),
                                   QStringLiteral("DTEND;VALUE=DATE:20110617")},
                                  QDate(2011, 6, 16),
                                  {QDate(2011, 6, 16)}},
                      FullDayCase{"SeveralDays",
                                  {QStringLiteral("DTSTART;VALUE=DATE:20110616"),
                                   QStringLiteral("DTEND;VALUE=DATE:20110619")},
                                  QDate(2011, 6, 16),
                                  {QDate(2011, 6, 16), QDate(2011, 6, 17), QDate(2011, 6, 18)}},
                      // From the week before into this one: its row on the first shown day.
                      FullDayCase{"FromTheWeekBefore",
                                  {QStringLiteral("DTSTART;VALUE=DATE:20110611"),
                                   QStringLiteral("DTEND;VALUE=DATE:20110615")},
                                  QDate(2011, 6, 11),
                                  {QDate(2011, 6, 13), QDate(2011, 6, 14)}},
                      // The occurrence asked for, not the series' first one in the week.
                      FullDayCase{"AnOccurrenceOfADailySeries",
                                  {QStringLiteral("DTSTART;VALUE=DATE:20110614"),
                                   QStringLiteral("DTEND;VALUE=DATE:20110615"),
                                   QStringLiteral("RRULE:FREQ=DAILY;COUNT=3")},
                                  QDate(2011, 6, 15),
                                  {QDate(2011, 6, 15)}}),
    [](const ::testing::TestParamInfo<FullDayCase>& info) { return info.param.name; });

}  // namespace
