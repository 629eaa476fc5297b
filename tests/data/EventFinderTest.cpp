// The event search: its filters, the quick search over the year pages, the
// spans of a store search, narrowing, cancelling, and reports of a replaced
// search dropped on the main thread.

#include "YearViewEventLoaderTestSupport.h"
#include "data/EventFinder.h"
#include "data/MyEventStore.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserCalendar.h"
#include "platform/store/StoreError.h"

#include <chrono>
#include <functional>
#include <thread>

using namespace loadertest;

namespace {

// Records the calls, in order, as "found UID", "invalid UID" and "complete".
class Recorder final : public EventFinderController {
public:
    // Each report appends one entry, so the list keeps the order in which the reports reached the
    // controller.
    void searchFoundEvent(const EventDayPtr& r) override {
        calls << QStringLiteral("found ") + r->event()->uid();
    }
    void invalidateFoundEvent(const EventDayPtr& r) override {
        calls << QStringLiteral("invalid ") + r->event()->uid();
    }
    // The narrowing of forty hits expects 29 "invalid" entries from one counted call, so the base
    // method passes each withdrawn record on to invalidateFoundEvent.
    void invalidateFoundEvents(const std::vector<EventDayPtr>& records) override {
        ++withdrawals;
        EventFinderController::invalidateFoundEvents(records);
    }
    int withdrawals = 0;  // calls that withdrew hits, each with one or more
    void searchComplete() override { calls << QStringLiteral("complete"); }
    QStringList calls;
};

// A page that lets a test hold the search as it reads a day.
class HeldPage final : public YearViewTarget {
public:
    // Wraps a TestPage and forwards the day contents and edits to it, so a search over this page
    // sees exactly what was shown on the inner page.
    explicit HeldPage(std::shared_ptr<TestPage> page) : page_(std::move(page)) {}
    int year() const override { return page_->year(); }
    void threadedAddEventFromCalendarForDayInMonthInFullLoading(const calstore::EventPtr& e,
                                                                const CalendarPtr& c, int d, int m,
                                                                bool f) override {
        page_->threadedAddEventFromCalendarForDayInMonthInFullLoading(e, c, d, m, f);
    }
    void threadedRemoveCalendarForDayInMonth(const CalendarPtr& c, int d, int m) override {
        page_->threadedRemoveCalendarForDayInMonth(c, d, m);
    }
    void threadedRemoveEventUIDFromDayInMonth(const QString& u, int d, int m) override {
        page_->threadedRemoveEventUIDFromDayInMonth(u, d, m);
    }
    // The test page has no view to redraw, so the update and invalidation calls do nothing.
    void threadedUpdateView() override {}
    void threadedUpdateViewOffscreen() override {}
    void invalidateEvents() override {}
    // Reading 2 January passes the gate, where the reading thread stays until the test opens it;
    // every other day goes straight to the wrapped page.
    EventListPtr eventsForDayAndMonth(int day, int month) const override {
        if (day == 2 && month == 1) gate.pass();
        return page_->eventsForDayAndMonth(day, month);
    }
    // Mutable because it is passed from the const read of a day.
    mutable Gate gate;

private:
    std::shared_ptr<TestPage> page_;
};

// Waits without running the main thread's queue, so that the reports the
// jobs hand to it meanwhile stay queued.
bool waitHoldingReports(const std::function<bool()>& done, double seconds = 5.0) {
    // The deadline is kept as a double of seconds, so fractional timeouts work.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    // Polls every millisecond and never runs the queued calls; returns false if the condition is
    // still unmet when the deadline passes.
    while (!done()) {
        if (std::chrono::steady_clock::now() > limit) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Turns on every searched field; with quick false the tests give a kSearchFrom..kSearchTo range
// and the search goes through the store query, year by year.
QVariantMap allFields(bool quick = true) {
    return {{EventFinder::kQuickSearchMode, quick}, {EventFinder::kSearchInTitle, true},
            {EventFinder::kSearchInLocation, true}, {EventFinder::kSearchInAttendees, true},
            {EventFinder::kSearchInNotes, true},    {EventFinder::kSearchInUid, true}};
}

class EventFinderFixture : public LoaderFixture {
protected:
    // The provider captures the fixture, so it returns whatever is in pages when a search asks,
    // not what was there at SetUp.
    void SetUp() override {
        LoaderFixture::SetUp();
        finder->setController(&recorder);
        finder->setSearchOptions(allFields());
        EventFinder::setYearPagesProvider(
            [this] { return std::vector<YearViewTargetPtr>(pages.begin(), pages.end()); });
    }
    // Cancels and waits for the job to end before clearing the provider and tearing down, so no
    // running job still reads the pages or reports to the recorder.
    void TearDown() override {
        finder->cancel();
        testsupport::waitUntil([this] { return !finder->isActive(); });
        EventFinder::setYearPagesProvider(nullptr);
        LoaderFixture::TearDown();
    }

    // The store's occurrences of the UID as the store search would make them.
    EventDayPtr record(const QString& uid) {
        // When the store has no such UID, the expectation fails with the UID in the message and
        // null is returned.
        const auto events = eventsWithUID(uid);
        EXPECT_FALSE(events.isEmpty()) << uid.toStdString();
        if (events.isEmpty()) return nullptr;
        // Only the first stored event is used, and its calendar is taken from the sources by UID.
        EventDayPtr r = EventDay::eventDayFromCalEvent(events.first());
        r->setCalendar(sources->calendarWithUID(events.first()->calendar()->uid()));
        return r;
    }
    // Adds the event's first occurrence to a page on the day.
    void show(const std::shared_ptr<TestPage>& page, const QString& uid, int day, int month) {
        // Passes false for the last flag, and adds the event to that day cell just as the loader
        // would.
        const EventDayPtr r = record(uid);
        page->threadedAddEventFromCalendarForDayInMonthInFullLoading(r->event(), r->calendar(), day,
                                                                     month, false);
    }
    // Succeeds only when "complete" has arrived and the finder is idle, within the wait's limit.
    bool waitForCompletion() {
        const bool done = testsupport::waitUntil([this] {
            return recorder.calls.contains(QStringLiteral("complete")) && !finder->isActive();
        });
        // Runs what is still queued after completion, so the assertions that follow see every
        // report.
        testsupport::runQueuedCalls();  // any late report
        return done;
    }

    // A quick search for "hit" (shown on 1 and 5 January 2011) held as it
    // reads 2 January, its reports still queued; null when it never got there.
    std::shared_ptr<HeldPage> quickSearchHeldOnSecondJanuary() {
        // One event on 1 January 2011; it is shown by hand on the 1st and the 5th, so the search
        // meets a hit before the gate on the 2nd and another after it.
        writeTimed(QStringLiteral("work"), QStringLiteral("hit"), QStringLiteral("20110101T090000"),
                   QStringLiteral("20110101T100000"));
        open();
        auto inner = std::make_shared<TestPage>(2011);
        show(inner, QStringLiteral("hit"), 1, 1);
        show(inner, QStringLiteral("hit"), 5, 1);
        auto held = std::make_shared<HeldPage>(inner);
        pages = {held};
        finder->startFinding(QStringLiteral("hit"));
        // waitHoldingReports keeps the 1 January report queued on the main thread while the job
        // stands at the gate.
        if (!waitHoldingReports([&] { return held->gate.reached(); })) return nullptr;
        return held;
    }

    // Each test starts with a fresh finder whose controller is the recorder and whose options are
    // allFields().
    std::shared_ptr<EventFinder> finder = std::make_shared<EventFinder>();
    Recorder recorder;
    // Read by the year-pages provider each time a search starts.
    std::vector<std::shared_ptr<YearViewTarget>> pages;
};

TEST_F(EventFinderFixture, FiltersAndFieldsDecideWhichRecordsPass) {
    // The dinner record carries text in its title, location, notes, attendee name and attendee
    // address, one case per field.
    writeEvent(
        QStringLiteral("work"), QStringLiteral("dinner"),
        {QStringLiteral("DTSTART:20110307T180000Z"), QStringLiteral("DTEND:20110307T200000Z"),
         QStringLiteral("LOCATION:Harbour Hall"), QStringLiteral("DESCRIPTION:bring Wine"),
         QStringLiteral("ATTENDEE;CN=Alice Smith:mailto:bob@example.org")});
    // weekly and daily differ only in their recurrence rule, so the recurrence filter alone
    // decides between them.
    writeEvent(
        QStringLiteral("work"), QStringLiteral("weekly"),
        {QStringLiteral("DTSTART:20110307T090000Z"), QStringLiteral("DTEND:20110307T100000Z"),
         QStringLiteral("RRULE:FREQ=WEEKLY;COUNT=5")});
    writeEvent(
        QStringLiteral("work"), QStringLiteral("daily"),
        {QStringLiteral("DTSTART:20110307T090000Z"), QStringLiteral("DTEND:20110307T100000Z"),
         QStringLiteral("RRULE:FREQ=DAILY;COUNT=5")});
    writeAllDay(QStringLiteral("home"), QStringLiteral("trip"), QStringLiteral("20110307"),
                QStringLiteral("20110309"));
    // Both all-day Home events have a location beginning with "Zolt:", one followed by an
    // identifier and one by "Notes".
    writeEvent(QStringLiteral("home"), QStringLiteral("marker"),
               {QStringLiteral("DTSTART;VALUE=DATE:20110307"),
                QStringLiteral("DTEND;VALUE=DATE:20110308"), QStringLiteral("LOCATION:Zolt:abc")});
    writeEvent(
        QStringLiteral("home"), QStringLiteral("note"),
        {QStringLiteral("DTSTART;VALUE=DATE:20110307"), QStringLiteral("DTEND;VALUE=DATE:20110308"),
         QStringLiteral("LOCATION:Zolt:Notes")});
    open();
    // Made a holiday calendar after opening, so the type 2 case can pass trip through its
    // calendar.
    calendarNamed(QStringLiteral("Home"))->setCalendarType(Calendar::kTypeHoliday);
    const QString homeUID = calendarNamed(QStringLiteral("Home"))->uid();

    struct Case {
        const char* name;
        QVariantMap options;  // on top of all fields searched
        QString text;
        QString uid;
        bool passes;
    };
    // Traced outcomes: with type 3, marker and note pass and dinner fails; with type 4, note
    // passes and marker fails; type 0 passes the all-day trip and not the timed dinner; type 9
    // passes everything. Recurrence 2 passes weekly only, and recurrence 0 passes the single
    // dinner. A calendar filter with no calendar key passes nothing. A UID that names a calendar
    // wins over the title, and an unknown UID falls back to the title.
    const Case cases[] = {
        {"title ignoring case", {}, QStringLiteral("DINN"), QStringLiteral("dinner"), true},
        {"location", {}, QStringLiteral("harbour"), QStringLiteral("dinner"), true},
        {"attendee name", {}, QStringLiteral("alice"), QStringLiteral("dinner"), true},
        {"attendee address", {}, QStringLiteral("bob@EXAMPLE"), QStringLiteral("dinner"), true},
        {"notes", {}, QStringLiteral("wine"), QStringLiteral("dinner"), true},
        {"notes off",
         {{EventFinder::kSearchInNotes, false}},
         QStringLiteral("wine"),
         QStringLiteral("dinner"),
         false},
        {"uid",
         {{EventFinder::kSearchInTitle, false}},
         QStringLiteral("inne"),
         QStringLiteral("dinner"),
         true},
        {"no field",
         {{EventFinder::kSearchInTitle, false},
          {EventFinder::kSearchInLocation, false},
          {EventFinder::kSearchInAttendees, false},
          {EventFinder::kSearchInNotes, false},
          {EventFinder::kSearchInUid, false}},
         QStringLiteral("dinner"),
         QStringLiteral("dinner"),
         false},
        {"marker not by its location",
         {{EventFinder::kSearchInUid, false}},
         QStringLiteral("Zolt:"),
         QStringLiteral("marker"),
         false},
        {"marker by its title",
         {{EventFinder::kFilterForEventType, true}, {EventFinder::kEventType, 3}},
         QStringLiteral("mark"),
         QStringLiteral("marker"),
         true},
        {"type 3 passes notes",
         {{EventFinder::kFilterForEventType, true}, {EventFinder::kEventType, 3}},
         QStringLiteral("note"),
         QStringLiteral("note"),
         true},
        {"type 3 fails plain",
         {{EventFinder::kFilterForEventType, true}, {EventFinder::kEventType, 3}},
         QStringLiteral("dinner"),
         QStringLiteral("dinner"),
         false},
        {"type 4 notes",
         {{EventFinder::kFilterForEventType, true}, {EventFinder::kEventType, 4}},
         QStringLiteral("note"),
         QStringLiteral("note"),
         true},
        {"type 4 fails marker",
         {{EventFinder::kFilterForEventType, true}, {EventFinder::kEventType, 4}},
         QStringLiteral("marker"),
         QStringLiteral("marker"),
         false},
        {"type 0 all-day",
         {{EventFinder::kFilterForEventType, true}, {EventFinder::kEventType, 0}},
         QStringLiteral("trip"),
         QStringLiteral("trip"),
         true},
        {"type 0 timed",
         {{EventFinder::kFilterForEventType, true}, {EventFinder::kEventType, 0}},
         QStringLiteral("dinner"),
         QStringLiteral("dinner"),
         false},
        {"type 2 holiday store",
         {{EventFinder::kFilterForEventType, true}, {EventFinder::kEventType, 2}},
         QStringLiteral("trip"),
         QStringLiteral("trip"),
         true},
        {"type 1 not birthday",
         {{EventFinder::kFilterForEventType, true}, {EventFinder::kEventType, 1}},
         QStringLiteral("trip"),
         QStringLiteral("trip"),
         false},
        {"type 9 restricts nothing",
         {{EventFinder::kFilterForEventType, true}, {EventFinder::kEventType, 9}},
         QStringLiteral("dinner"),
         QStringLiteral("dinner"),
         true},
        {"recurrence 2 weekly",
         {{EventFinder::kFilterForRecurrenceType, true}, {EventFinder::kRecurrenceType, 2}},
         QStringLiteral("weekly"),
         QStringLiteral("weekly"),
         true},
        {"recurrence 2 not daily",
         {{EventFinder::kFilterForRecurrenceType, true}, {EventFinder::kRecurrenceType, 2}},
         QStringLiteral("daily"),
         QStringLiteral("daily"),
         false},
        {"recurrence 2 not single",
         {{EventFinder::kFilterForRecurrenceType, true}, {EventFinder::kRecurrenceType, 2}},
         QStringLiteral("dinner"),
         QStringLiteral("dinner"),
         false},
        {"recurrence 0 single",
         {{EventFinder::kFilterForRecurrenceType, true}, {EventFinder::kRecurrenceType, 0}},
         QStringLiteral("dinner"),
         QStringLiteral("dinner"),
         true},
        {"calendar by title",
         {{EventFinder::kFilterForCalendar, true},
          {EventFinder::kCalendar, QStringLiteral("Work")}},
         QStringLiteral("dinner"),
         QStringLiteral("dinner"),
         true},
        {"other calendar title",
         {{EventFinder::kFilterForCalendar, true},
          {EventFinder::kCalendar, QStringLiteral("Home")}},
         QStringLiteral("dinner"),
         QStringLiteral("dinner"),
         false},
        {"no calendar key",
         {{EventFinder::kFilterForCalendar, true}},
         QStringLiteral("dinner"),
         QStringLiteral("dinner"),
         false},
        {"UID wins over a stale title",
         {{EventFinder::kFilterForCalendar, true},
          {EventFinder::kCalendar, QStringLiteral("Work")},
          {EventFinder::kCalendarUID, homeUID}},
         QStringLiteral("trip"),
         QStringLiteral("trip"),
         true},
        {"UID of no calendar: title",
         {{EventFinder::kFilterForCalendar, true},
          {EventFinder::kCalendar, QStringLiteral("Work")},
          {EventFinder::kCalendarUID, QStringLiteral("gone")}},
         QStringLiteral("dinner"),
         QStringLiteral("dinner"),
         true},
    };
    // Each case starts again from all fields and overlays only its own options, so no case
    // inherits a filter from the one before.
    for (const Case& c : cases) {
        QVariantMap options = allFields();
        for (auto it = c.options.begin(); it != c.options.end(); ++it)
            options[it.key()] = it.value();
        finder->setSearchOptions(options);
        // Narrowing an empty set of hits sets the text a search would hold.
        finder->narrowSearch(c.text);
        // Waits for any job the narrowing started, so the filter check reads settled options and
        // text.
        testsupport::waitUntil([this] { return !finder->isActive(); });
        // Checks the single record against the current options and text directly, with no search
        // run.
        EXPECT_EQ(finder->internalEventPassesFilter(record(c.uid)), c.passes) << c.name;
    }
}

// "meet" has to match MEETING ignoring case; lunch is on a shown day but fails the text.
TEST_F(EventFinderFixture, QuickSearchFindsEachDayShownInTheThreePagesOnce) {
    writeTimed(QStringLiteral("work"), QStringLiteral("MEETING"), QStringLiteral("20110307T090000"),
               QStringLiteral("20110307T100000"));
    writeTimed(QStringLiteral("work"), QStringLiteral("lunch"), QStringLiteral("20110307T120000"),
               QStringLiteral("20110307T130000"));
    open();
    // The three pages are the years before, of and after the current one, and a hit is placed on
    // each.
    auto past = std::make_shared<TestPage>(2010);
    auto current = std::make_shared<TestPage>(2011);
    auto future = std::make_shared<TestPage>(2012);
    pages = {past, current, future};
    show(current, QStringLiteral("MEETING"), 7, 3);
    show(current, QStringLiteral("MEETING"), 8, 3);
    show(current, QStringLiteral("lunch"), 7, 3);
    show(future, QStringLiteral("MEETING"), 1, 1);
    show(past, QStringLiteral("MEETING"), 31, 12);

    finder->startFinding(QStringLiteral("meet"));
    ASSERT_TRUE(waitForCompletion());
    // Four entries: 7 and 8 March on the 2011 page, 1 January on 2012 and 31 December on 2010;
    // each shown day is reported once.
    EXPECT_EQ(recorder.calls,
              (QStringList{QStringLiteral("found MEETING"), QStringLiteral("found MEETING"),
                           QStringLiteral("found MEETING"), QStringLiteral("found MEETING"),
                           QStringLiteral("complete")}));
    EXPECT_EQ(finder->workingSet().size(), 4u);

    // Nothing searched: no hit, but the end is reported.
    recorder.calls.clear();
    // Every field is turned off while the quick mode stays on.
    QVariantMap none = allFields();
    for (const QString& key :
         {EventFinder::kSearchInTitle, EventFinder::kSearchInLocation,
          EventFinder::kSearchInAttendees, EventFinder::kSearchInNotes, EventFinder::kSearchInUid})
        none[key] = false;
    finder->setSearchOptions(none);
    finder->startFinding(QStringLiteral("meet"));
    ASSERT_TRUE(waitForCompletion());
    EXPECT_EQ(recorder.calls, QStringList{QStringLiteral("complete")});
}

TEST_F(EventFinderFixture, NoControllerOrEmptyTextStartsNothing) {
    open();
    // Empty text on a finder with a controller, and text on a finder without one; neither may
    // start a job.
    finder->startFinding(QString());
    auto lone = std::make_shared<EventFinder>();
    lone->startFinding(QStringLiteral("x"));
    EXPECT_FALSE(finder->isActive());
    EXPECT_FALSE(lone->isActive());
    // Runs the queue so any report that was posted would show in the recorder.
    testsupport::runQueuedCalls();
    EXPECT_TRUE(recorder.calls.isEmpty());
}

TEST_F(EventFinderFixture, StoreSearchQueriesEachYearOfTheRange) {
    writeTimed(QStringLiteral("work"), QStringLiteral("newyear"), QStringLiteral("20101231T220000"),
               QStringLiteral("20110101T020000"));
    open();
    QStringList spans;
    QStringList calendarsAsked;
    // Records each query's span in the user's time zone, then answers from the store as the finder
    // would.
    finder->setStoreQuery([&spans, &calendarsAsked](const calstore::EventPredicate& p) {
        spans << p.startDate.toTimeZone(foundation::UserCalendar::current().timeZone())
                         .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) +
                     QStringLiteral(" .. ") +
                     p.endDate.toTimeZone(foundation::UserCalendar::current().timeZone())
                         .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        calendarsAsked = p.calendarUIDs;
        return MyEventStore::eventsWithPredicate(p);
    });
    QVariantMap options = allFields(false);
    // 15 Nov 2010 to 10 Feb 2012 is split at each new year: the first and last spans are clipped
    // to the range, the middle span is the whole of 2011, and each span ends at 23:59:00 of its
    // last day.
    options[EventFinder::kSearchFrom] = appPref::dateString(15, 11, 2010);
    options[EventFinder::kSearchTo] = appPref::dateString(10, 2, 2012);
    finder->setSearchOptions(options);
    finder->startFinding(QStringLiteral("newyear"));
    ASSERT_TRUE(waitForCompletion());
    EXPECT_EQ(spans, (QStringList{QStringLiteral("2010-11-15 00:00:00 .. 2010-12-31 23:59:00"),
                                  QStringLiteral("2011-01-01 00:00:00 .. 2011-12-31 23:59:00"),
                                  QStringLiteral("2012-01-01 00:00:00 .. 2012-02-10 23:59:00")}));
    // The last query's calendar list has two UIDs.
    EXPECT_EQ(calendarsAsked.size(), 2);
    // Spanning the turn of the year, it is found in each year's query.
    EXPECT_EQ(recorder.calls,
              (QStringList{QStringLiteral("found newyear"), QStringLiteral("found newyear"),
                           QStringLiteral("complete")}));
    // The same event appears in two yearly queries, so the working set holds two records for it.
    ASSERT_EQ(finder->workingSet().size(), 2u);
    EXPECT_EQ(finder->workingSet().front()->calendar(), calendarNamed(QStringLiteral("Work")));
}

TEST_F(EventFinderFixture, AFailingYearIsLoggedAndTheSearchGoesOn) {
    writeTimed(QStringLiteral("work"), QStringLiteral("found"), QStringLiteral("20110307T090000"),
               QStringLiteral("20110307T100000"));
    open();
    foundation::LogCapture log;
    // Every query whose span starts in 2010 throws; the 2011 query still answers.
    finder->setStoreQuery([](const calstore::EventPredicate& p) {
        if (p.startDate.toTimeZone(foundation::UserCalendar::current().timeZone()).date().year() ==
            2010)
            throw calstore::StoreError(QStringLiteral("disk gone"));
        return MyEventStore::eventsWithPredicate(p);
    });
    QVariantMap options = allFields(false);
    // 1 Jun 2010 to 1 Jun 2011 gives a 2010 query and a 2011 query; the event on 7 March 2011
    // falls in the second.
    options[EventFinder::kSearchFrom] = appPref::dateString(1, 6, 2010);
    options[EventFinder::kSearchTo] = appPref::dateString(1, 6, 2011);
    finder->setSearchOptions(options);
    finder->startFinding(QStringLiteral("found"));
    ASSERT_TRUE(waitForCompletion());
    // The thrown error's message is logged at ERROR level, and the search goes on to the next
    // year.
    EXPECT_TRUE(
        log.contains(QStringLiteral("ERROR: querying events failed with exception disk gone")));
    EXPECT_EQ(recorder.calls,
              (QStringList{QStringLiteral("found found"), QStringLiteral("complete")}));
}

TEST_F(EventFinderFixture, NarrowingWithdrawsExactlyTheFailingHitsAndCompletesOnce) {
    // All four titles contain "al", balpha included; only alphabet contains "alphab".
    for (const char* uid : {"alpha", "alphabet", "alpine", "balpha"})
        writeTimed(QStringLiteral("work"), QString::fromLatin1(uid),
                   QStringLiteral("20110307T090000"), QStringLiteral("20110307T100000"));
    open();
    auto current = std::make_shared<TestPage>(2011);
    pages = {current};
    for (const char* uid : {"alpha", "alphabet", "alpine", "balpha"})
        show(current, QString::fromLatin1(uid), 7, 3);
    QVariantMap options = allFields();
    // With UID off, only the title decides (other fields are empty).
    options[EventFinder::kSearchInUid] = false;
    finder->setSearchOptions(options);
    finder->startFinding(QStringLiteral("al"));
    ASSERT_TRUE(waitForCompletion());
    recorder.calls.clear();

    // Three narrowings held until all have begun: one completion, after the last.
    Gate gate;
    // Each narrowing job passes the gate before it works, so all three are queued before any runs.
    finder->beforeNarrowing = [&gate] { gate.pass(); };
    finder->narrowSearch(QStringLiteral("alp"));
    finder->narrowSearch(QStringLiteral("alph"));
    finder->narrowSearch(QStringLiteral("ALPHAB"));
    gate.open();
    ASSERT_TRUE(waitForCompletion());
    finder->beforeNarrowing = nullptr;
    // Several narrowings may withdraw the same record, so the entries are sorted and de-duplicated
    // before comparing; what must hold is which records left.
    QStringList invalid = recorder.calls.filter(QStringLiteral("invalid"));
    invalid.sort();
    invalid.removeDuplicates();
    EXPECT_EQ(invalid,
              (QStringList{QStringLiteral("invalid alpha"), QStringLiteral("invalid alpine"),
                           QStringLiteral("invalid balpha")}));
    // Only the last narrowing reports completion, and nothing follows it.
    EXPECT_EQ(recorder.calls.count(QStringLiteral("complete")), 1);
    EXPECT_EQ(recorder.calls.last(), QStringLiteral("complete"));
    ASSERT_EQ(finder->workingSet().size(), 1u);
    EXPECT_EQ(finder->workingSet().front()->event()->uid(), QStringLiteral("alphabet"));
}

TEST_F(EventFinderFixture, NarrowingWithdrawsItsFailingHitsTogether) {
    // Forty hits, of which "n1" keeps n1 and n10 to n19: the other 29 leave
    // the list in one call, not one call each.
    auto current = std::make_shared<TestPage>(2011);
    // UIDs n0..n39; "n1" matches n1 and n10..n19, which is 11 kept and 29 withdrawn.
    for (int i = 0; i < 40; ++i)
        writeTimed(QStringLiteral("work"), QStringLiteral("n%1").arg(i),
                   QStringLiteral("20110307T090000"), QStringLiteral("20110307T100000"));
    open();
    pages = {current};
    for (int i = 0; i < 40; ++i) show(current, QStringLiteral("n%1").arg(i), 7, 3);
    QVariantMap options = allFields();
    // Title off, so only the UID field matches.
    options[EventFinder::kSearchInTitle] = false;
    finder->setSearchOptions(options);
    finder->startFinding(QStringLiteral("n"));
    ASSERT_TRUE(waitForCompletion());
    ASSERT_EQ(finder->workingSet().size(), 40u);
    recorder.calls.clear();
    finder->narrowSearch(QStringLiteral("n1"));
    ASSERT_TRUE(waitForCompletion());
    EXPECT_EQ(recorder.calls.filter(QStringLiteral("invalid")).size(), 29);
    // All 29 withdrawals come in one call to invalidateFoundEvents.
    EXPECT_EQ(recorder.withdrawals, 1);
    EXPECT_EQ(finder->workingSet().size(), 11u);
}

TEST_F(EventFinderFixture, CancelStopsAQuickSearchAndDropsItsLateReports) {
    const auto held = quickSearchHeldOnSecondJanuary();
    ASSERT_TRUE(held);
    // Cancels while the job waits at 2 January with the 1 January report still queued.
    finder->cancel();
    // Releases the job, which must stop now instead of going on to 5 January.
    held->gate.open();
    ASSERT_TRUE(testsupport::waitUntil([this] { return !finder->isActive(); }));
    testsupport::runQueuedCalls();
    // The hit of 1 January was reported before the cancel reached the main
    // thread's queue; it belongs to a search nobody waits for any more.
    EXPECT_TRUE(recorder.calls.isEmpty()) << recorder.calls.join(QLatin1Char(',')).toStdString();
    EXPECT_EQ(finder->workingSet().size(), 1u);  // stopped before 5 January
}

// The hit on 1 January is in the working set before the narrowing, but its report is still queued.
TEST_F(EventFinderFixture, AHitWithdrawnWhileTheSearchRunsReachesTheListBeforeItsWithdrawal) {
    // The search holds on 2 January with the hit of the 1st not yet reported.
    const auto held = quickSearchHeldOnSecondJanuary();
    ASSERT_TRUE(held);
    // "hitx" fails the hit, so the narrowing empties the working set while the job waits at the
    // gate.
    finder->narrowSearch(QStringLiteral("hitx"));
    ASSERT_TRUE(waitHoldingReports([this] { return finder->workingSet().empty(); }));
    held->gate.open();
    ASSERT_TRUE(waitForCompletion());
    ASSERT_GE(recorder.calls.size(), 2);
    // The queued report is delivered first and then withdrawn, so the list never keeps a
    // withdrawal of a hit it never had.
    EXPECT_EQ(recorder.calls.mid(0, 2),
              (QStringList{QStringLiteral("found hit"), QStringLiteral("invalid hit")}));
    // After the narrowing, the 5 January occurrence is not reported.
    EXPECT_EQ(recorder.calls.count(QStringLiteral("found hit")), 1);  // not the 5th
}

TEST_F(EventFinderFixture, CancelStopsAStoreSearchAfterTheCurrentEvent) {
    for (const char* uid : {"s1", "s2"})
        writeTimed(QStringLiteral("work"), QString::fromLatin1(uid),
                   QStringLiteral("20110307T090000"), QStringLiteral("20110307T100000"));
    open();
    Gate gate;
    // The gate holds the job inside the first yearly query, the 2011 one, which holds both s1 and
    // s2.
    finder->setStoreQuery([&gate](const calstore::EventPredicate& p) {
        gate.pass();
        return MyEventStore::eventsWithPredicate(p);
    });
    QVariantMap options = allFields(false);
    options[EventFinder::kSearchFrom] = appPref::dateString(1, 1, 2011);
    // 1 Jan 2011 to 1 Jun 2013 needs three yearly queries; cancelling in the first must skip the
    // other two.
    options[EventFinder::kSearchTo] = appPref::dateString(1, 6, 2013);
    finder->setSearchOptions(options);
    finder->startFinding(QStringLiteral("s"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return gate.reached(); }));
    finder->cancel();
    gate.open();
    ASSERT_TRUE(testsupport::waitUntil([this] { return !finder->isActive(); }));
    // The job finishes the event it is on, leaving one record, then stops before the next.
    EXPECT_EQ(finder->workingSet().size(), 1u);
    testsupport::runQueuedCalls();
    EXPECT_TRUE(recorder.calls.isEmpty());
}

TEST_F(EventFinderFixture, ANewSearchDropsTheReportsOfTheOneItReplaced) {
    for (const char* uid : {"old", "new"})
        writeTimed(QStringLiteral("work"), QString::fromLatin1(uid),
                   QStringLiteral("20110307T090000"), QStringLiteral("20110307T100000"));
    open();
    auto current = std::make_shared<TestPage>(2011);
    pages = {current};
    show(current, QStringLiteral("old"), 7, 3);
    show(current, QStringLiteral("new"), 8, 3);
    // The first search ends, but its reports stay queued because the wait does not run the main
    // thread's queue.
    finder->startFinding(QStringLiteral("old"));
    // The first search's reports are still queued when the second starts.
    ASSERT_TRUE(waitHoldingReports([this] { return !finder->isActive(); }));
    finder->startFinding(QStringLiteral("new"));
    ASSERT_TRUE(waitForCompletion());
    // The replaced search's "found old" and "complete" never reach the recorder.
    EXPECT_EQ(recorder.calls,
              (QStringList{QStringLiteral("found new"), QStringLiteral("complete")}));
}

TEST_F(EventFinderFixture, StartNarrowAndCancelRaceWithoutHarm) {
    writeTimed(QStringLiteral("work"), QStringLiteral("racer"), QStringLiteral("20110307T090000"),
               QStringLiteral("20110307T100000"));
    open();
    auto current = std::make_shared<TestPage>(2011);
    pages = {current};
    // One occurrence shown on each of 1..28 February, 28 hits for the final search.
    for (int day = 1; day <= 28; ++day) show(current, QStringLiteral("racer"), day, 2);
    // Thirty rounds of start, narrow, cancel every third round, and a failing narrow, all without
    // waiting, to mix jobs and queued reports.
    for (int round = 0; round < 30; ++round) {
        finder->startFinding(QStringLiteral("ra"));
        finder->narrowSearch(QStringLiteral("rac"));
        if (round % 3 == 0) finder->cancel();
        finder->narrowSearch(QStringLiteral("racx"));
    }
    finder->startFinding(QStringLiteral("racer"));
    // Cleared after the last start, so any report from the earlier rounds that is still queued
    // would show up here.
    recorder.calls.clear();
    ASSERT_TRUE(waitForCompletion());
    // Exactly the final search's 28 hits and a single completion get through.
    EXPECT_EQ(recorder.calls.count(QStringLiteral("found racer")), 28);
    EXPECT_EQ(recorder.calls.count(QStringLiteral("complete")), 1);
}

}  // namespace
