// The day column's event lists: the overlap layout of a day's entries, which
// full-day entries the header lists, and the look-ups of a column's records.

#include "WeekdayViewTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace wdvtest;

namespace {

// One entry of a day: a timed event from `from` (on `startDay` days away) to
// `to`, or a full-day entry, of a calendar of `type`, shown or not.
struct Entry {
    // Only the title has no default, so brace initialisation may stop after any field; startDay
    // counts days from the cell's day, and 0 means that same day.
    const char* title;
    const char* from = "00:00";
    const char* to = "00:00";
    bool fullday = false;
    int type = Calendar::kTypeNormal;
    bool shown = true;
    const char* location = "";
    int startDay = 0;
};
// A timed entry on the cell's own day in a normal calendar; location and startDay keep their
// defaults.
Entry at(const char* title, const char* from, const char* to, bool shown = true) {
    return Entry{title, from, to, false, Calendar::kTypeNormal, shown};
}
// A timed event that began at `from` the day before.
Entry sinceDayBefore(const char* title, const char* from, const char* to) {
    Entry e = at(title, from, to);
    // With from 09:00 and to 01:00, this entry runs overnight from the previous day into the first
    // hour of the cell's day.
    e.startDay = -1;
    return e;
}
Entry allDay(const char* title, int type = Calendar::kTypeNormal, const char* location = "",
             bool shown = true) {
    // From and to stay at midnight, and add passes neither to a full-day entry; startDay stays 0.
    return Entry{title, "00:00", "00:00", true, type, shown, location};
}

// A timed event as laid out: title, indent, place in its group, group size.
struct Laid {
    std::string title;
    int indent, index, count;
    // The defaulted comparison lets EXPECT_EQ compare whole vectors of Laid, and PrintTo below
    // makes gtest print a mismatched element as text.
    bool operator==(const Laid&) const = default;
};
void PrintTo(const Laid& l, std::ostream* os) {
    *os << l.title << " (indent " << l.indent << ", " << l.index << " of " << l.count << ")";
}

class WeekdayViewEventsFixture : public ColumnFixture {
protected:
    void add(const Entry& e) {
        // Every entry gets a calendar of its own, so a hidden entry hides nothing else in the day.
        auto calendar = yvtest::makeCalendar(e.type, e.shown);
        const QString title = QString::fromLatin1(e.title);
        // A full-day entry takes only the title and location; a timed entry takes the times and
        // the day offset but not the location.
        if (e.fullday)
            fullday(calendar, title, QString::fromLatin1(e.location));
        else
            timed(calendar, e.from, e.to, title, e.startDay);
    }
    static std::vector<Laid> laidOut(const WeekdayView::DayLayout& layout) {
        std::vector<Laid> out;
        // Copies in layout order, so comparing with the expected vector also checks the order that
        // sortEvents produced.
        for (const auto& t : layout.events)
            out.push_back({t.record->event()->title().toStdString(), t.indentLevel,
                           t.indexAtSameTime, t.eventsAtSameTime});
        return out;
    }
    static std::vector<std::string> titles(const std::vector<EventDayPtr>& records) {
        std::vector<std::string> out;
        // Titles in the order the records are given, used to check the full-day list.
        for (const auto& r : records) out.push_back(r->event()->title().toStdString());
        return out;
    }
};

TEST_F(WeekdayViewEventsFixture, SortEventsGroupsIndentsAndListsTheFulldayEntries) {
    struct Case {
        const char* what;
        std::vector<Entry> day;  // in the cell's order
        bool showMarks;
        std::vector<Laid> timed;
        std::vector<std::string> fulldays;
    };
    // Worked example from the table: A starts at 09:00 and B at 09:20. A 20-minute gap already
    // starts a new group, and A still runs until 10:00, so B is indented one level and each group
    // counts 1. The hidden entry at 09:05 is dropped before grouping, so C at 09:10 becomes index
    // 1 of 2.
    const Case cases[] = {
        {"starts within 20 minutes share one group",
         {at("A", "09:00", "10:00"), at("B", "09:10", "10:00"), at("C", "09:15", "10:00")},
         true,
         {{"A", 0, 0, 3}, {"B", 0, 1, 3}, {"C", 0, 2, 3}},
         {}},
        {"a start 20 minutes later begins a group; ended events do not indent",
         {at("A", "09:00", "09:20"), at("B", "09:20", "10:00")},
         true,
         {{"A", 0, 0, 1}, {"B", 0, 0, 1}},
         {}},
        {"a group that begins while an event runs is indented",
         {at("A", "09:00", "10:00"), at("B", "09:20", "10:00")},
         true,
         {{"A", 0, 0, 1}, {"B", 1, 0, 1}},
         {}},
        {"an event that ended before a group's start no longer indents it",
         {at("A", "09:00", "11:00"), at("B", "10:00", "10:30"), at("C", "11:00", "12:00")},
         true,
         {{"A", 0, 0, 1}, {"B", 1, 0, 1}, {"C", 0, 0, 1}},
         {}},
        {"the cell's order is sorted by start",
         {at("C", "11:00", "12:00"), at("A", "09:00", "11:00"), at("B", "10:00", "10:30")},
         true,
         {{"A", 0, 0, 1}, {"B", 1, 0, 1}, {"C", 0, 0, 1}},
         {}},
        {"a hidden event between two shown ones neither shows nor counts",
         {at("A", "09:00", "10:00"), at("Hidden", "09:05", "10:00", false),
          at("C", "09:10", "10:00")},
         true,
         {{"A", 0, 0, 2}, {"C", 0, 1, 2}},
         {}},
        {"an event at midnight beside a holiday, the notes and a full-day entry",
         {at("Early", "00:00", "01:00"), allDay("Holiday", Calendar::kTypeHoliday),
          allDay("Notes", Calendar::kTypeNormal, "Zolt:Notes"), allDay("Trip")},
         true,
         {{"Early", 0, 0, 1}},
         {"Trip"}},
        {"events starting together keep the cell's order",
         {at("Second", "09:00", "10:00"), at("First", "09:00", "10:00")},
         true,
         {{"Second", 0, 0, 2}, {"First", 0, 1, 2}},
         {}},
        {"an event from the day before indents the day's first group",
         {sinceDayBefore("Night", "09:00", "01:00"), at("Breakfast", "00:10", "00:40")},
         true,
         {{"Night", 0, 0, 1}, {"Breakfast", 1, 0, 1}},
         {}},
        {"marks are listed when the setting asks for it",
         {allDay("Mark", Calendar::kTypeMarker, "Zolt:AAAA"),
          allDay("Ada", Calendar::kTypeBirthday),
          allDay("Hidden", Calendar::kTypeNormal, "", false), allDay("Trip")},
         true,
         {},
         {"Mark", "Trip"}},
        {"and not otherwise",
         {allDay("Mark", Calendar::kTypeMarker, "Zolt:AAAA"), allDay("Trip")},
         false,
         {},
         {"Trip"}},
        {"an empty day", {}, true, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh cell for each case keeps the entries of earlier cases out of this one.
        cell = yvtest::makeCell(kYear, kMonth, kDay);
        for (const Entry& e : c.day) add(e);
        // sortEvents is static and gets the cell's list and the marks setting directly. The
        // expected full-day lists leave out the holiday, birthday, hidden and Zolt:Notes entries,
        // and include the marker entry only when showMarks is true.
        const auto layout = WeekdayView::sortEvents(*cell->events(), c.showMarks);
        EXPECT_EQ(laidOut(layout), c.timed);
        EXPECT_EQ(titles(layout.fdevents), c.fulldays);
    }
}

// The layout numbers are returned in the result, while the records' own fields stay as they were.
TEST_F(WeekdayViewEventsFixture, SortEventsLeavesTheRecordsAlone) {
    const auto a = timed(work, "09:00", "10:00", QStringLiteral("A"));
    const auto b = timed(work, "09:05", "10:00", QStringLiteral("B"));
    for (const EventDayPtr& r : *cell->events()) {
        // Seven is a value the layout cannot give for two events, so any write by sortEvents would
        // show.
        r->setIndentLevel(7);
        r->setIndexAtSameTime(7);
        r->setEventsAtSameTime(7);
    }
    const auto before = cell->events();
    const auto layout = WeekdayView::sortEvents(*before, true);
    ASSERT_EQ(layout.events.size(), 2u);
    // B starts 5 minutes after A, so the layout puts both in one group of 2.
    EXPECT_EQ(layout.events[1].eventsAtSameTime, 2);
    for (const EventDayPtr& r : *cell->events()) {
        EXPECT_EQ(r->indentLevel(), 7);
        EXPECT_EQ(r->indexAtSameTime(), 7);
        EXPECT_EQ(r->eventsAtSameTime(), 7);
    }
    // The cell's list also still equals what events() returned before the call.
    EXPECT_EQ(cell->events(), before);
}

// Unlike sortEvents, the column writes the layout onto the records when given a cell, and sizes
// its header from the full-day list.
TEST_F(WeekdayViewEventsFixture, TheColumnKeepsTheLayoutOnItsRecordsAndTheHeaderFollows) {
    const auto a = timed(work, "09:00", "10:00", QStringLiteral("A"));
    const auto b = timed(home, "09:10", "10:00", QStringLiteral("B"));
    const auto c = timed(work, "09:30", "11:00", QStringLiteral("C"));
    const auto trip = fullday(home, QStringLiteral("Trip"));
    auto col = column(300);
    col->setYVCell(cell);
    ASSERT_EQ(col->events().size(), 3u);
    EXPECT_EQ(col->events()[0], recordOf(a));
    EXPECT_EQ(col->events()[1], recordOf(b));
    EXPECT_EQ(col->events()[2], recordOf(c));
    EXPECT_EQ(recordOf(b)->indexAtSameTime(), 1);
    EXPECT_EQ(recordOf(b)->eventsAtSameTime(), 2);
    // C starts 30 minutes after A, so it begins a new group; A still runs then, hence indent 1.
    EXPECT_EQ(recordOf(c)->indentLevel(), 1);
    ASSERT_EQ(col->fdevents().size(), 1u);
    EXPECT_EQ(col->fdevents()[0], recordOf(trip));
    // One listed full-day entry gives a collapsed header of 54 points; with none it is 26, as the
    // checks below show.
    EXPECT_EQ(col->headerView()->collapsedHeight(), 54);

    // Hiding a calendar: its events go, the group shrinks, the header with them.
    home->setSelected(false);
    // The column recomputes its lists here, after the calendar's selection changed.
    col->eventlistChanged();
    ASSERT_EQ(col->events().size(), 2u);
    // With B gone, A is alone in its group.
    EXPECT_EQ(recordOf(a)->eventsAtSameTime(), 1);
    EXPECT_TRUE(col->fdevents().empty());
    EXPECT_EQ(col->headerView()->collapsedHeight(), 26);

    // A column left without a day shows nothing of the last one.
    home->setSelected(true);
    // The home calendar is shown again first, so the empty lists that follow come from the missing
    // cell and not from hiding.
    col->setYVCell(nullptr);
    EXPECT_TRUE(col->events().empty());
    EXPECT_TRUE(col->fdevents().empty());
    EXPECT_EQ(col->headerView()->collapsedHeight(), 26);
}

// containsEvent looks for the very record, in both the timed and the full-day lists of the column.
TEST_F(WeekdayViewEventsFixture, ContainsEventAsksForTheVeryRecord) {
    const auto event = timed(work, "09:00", "10:00", QStringLiteral("A"));
    const auto trip = fullday(work, QStringLiteral("Trip"));
    const auto holiday =
        fullday(yvtest::makeCalendar(Calendar::kTypeHoliday), QStringLiteral("Holiday"));
    auto col = column(300);
    col->setYVCell(cell);

    // Another record of the same event on the same day is not this column's.
    auto twin = yvtest::makeCell(kYear, kMonth, kDay);
    // The twin is a separate record of the same event and calendar, in another cell of the same
    // date.
    twin->addEventFromCalendar(event, work);
    struct Case {
        const char* what;
        EventDayPtr record;
        bool contained;
    };
    for (const Case& c :
         {Case{"timed", recordOf(event), true}, Case{"full-day", recordOf(trip), true},
          Case{"not listed", recordOf(holiday), false},
          Case{"an equal record", twin->events()->front(), false}, Case{"none", nullptr, false}}) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(col->containsEvent(c.record), c.contained);
    }
}

TEST_F(WeekdayViewEventsFixture, EventDayForCalEventFindsTheOccurrenceTimedOrFullDay) {
    const auto event = timed(work, "09:00", "10:00", QStringLiteral("Weekly"));
    const auto trip = fullday(work, QStringLiteral("Trip"));
    auto col = column(300);
    col->setYVCell(cell);

    // The store answers a copy of the occurrence; another occurrence of the
    // same series has the same UID and another start.
    const auto copy = std::make_shared<calstore::Event>(*event);
    auto nextWeek = std::make_shared<calstore::Event>(*event);
    // Both ends move by seven days, so the two copies differ from the shown occurrence only in
    // their times.
    nextWeek->setStartDate(event->startDate().addDays(7));
    nextWeek->setEndDate(event->endDate().addDays(7));
    struct Case {
        const char* what;
        calstore::EventPtr event;
        EventDayPtr found;
    };
    for (const Case& c :
         {Case{"the occurrence", copy, recordOf(event)},
          Case{"another occurrence", nextWeek, nullptr},
          Case{"a full-day entry", trip, recordOf(trip)}, Case{"none", nullptr, nullptr}}) {
        SCOPED_TRACE(c.what);
        // The copy is found although it is a separate object, while nextWeek is not. A full-day
        // entry is found through the full-day list, and a null event finds nothing.
        EXPECT_EQ(col->eventDayForCalEvent(c.event), c.found);
    }
}

}  // namespace
