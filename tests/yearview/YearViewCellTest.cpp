// The day cell's record list and the day facts derived from it, the class-wide
// selection and settings.

#include "YearViewTestSupport.h"

#include "data/EventDay.h"
#include "platform/kit/Cell.h"

#include <gtest/gtest.h>

using namespace yvtest;

namespace {

// Adds nothing to CellFixture. It only gathers the record-list tests under their own suite name,
// and each test gets a fresh fixture.
class YearViewCellListFixture : public CellFixture {};

// One row of the placement table: the record's span, whether it is all-day, whether the cell lists
// it at all, and what the listed record must report.
struct PositionCase {
    const char* name;
    QDateTime start;
    QDateTime end;
    bool allDay;
    bool listed;
    // startPercent and endPercent are fractions of the workday, clamped to 0..1. sortPercent is
    // the start as a fraction of the whole 24-hour day. For example, 7:00 to 9:00 in an 8-to-18
    // workday gives 0, (9-8)/10 = 0.1 and 7/24.
    float startPercent, endPercent, sortPercent;
    // Whether the record reaches back into the previous day or on into the next. A record that
    // began the day before is listed with all three fractions at 0.
    bool extendsPrev, extendsNext;
};

}  // namespace

// Each row places one record on 15 March. For example, "runs into the next day" (12:00 to 02:00)
// gives start (12-8)/10 = 0.4, an end clamped to 1, sort 12/24 = 0.5 and extendsNext. A record
// that ends exactly at the midnight that opens the day is not listed, while one ending a minute
// later is.
TEST_F(YearViewCellListFixture, RecordsTakeTheirPlaceInTheDayAndTheWorkday) {
    // Workday hours 8 to 18 are the factory values; the day is 15 March 2011.
    const PositionCase cases[] = {
        {"ends at the midnight that begins the day", berlinAt(2011, 3, 14, 10),
         berlinAt(2011, 3, 15), false, false, 0, 0, 0, false, false},
        {"ends one minute into the day", berlinAt(2011, 3, 14, 10), berlinAt(2011, 3, 15, 0, 1),
         false, true, 0, 0, 0, true, false},
        {"starts before the workday", berlinAt(2011, 3, 15, 7), berlinAt(2011, 3, 15, 9), false,
         true, 0, 0.1f, 7.0f / 24, false, false},
        {"ends after the workday", berlinAt(2011, 3, 15, 17), berlinAt(2011, 3, 15, 23), false,
         true, 0.9f, 1, 17.0f / 24, false, false},
        {"runs into the next day", berlinAt(2011, 3, 15, 12), berlinAt(2011, 3, 16, 2), false, true,
         0.4f, 1, 0.5f, false, true},
        {"all day", berlinAt(2011, 3, 15), berlinAt(2011, 3, 15, 23, 59, 59), true, true, 0, 1, 0,
         false, false},
        {"two days all day, first day", berlinAt(2011, 3, 15), berlinAt(2011, 3, 16, 23, 59, 59),
         true, true, 0, 1, 0, false, true},
    };
    // One calendar serves every row, so each record must report that very calendar object.
    const auto calendar = makeCalendar(Calendar::kTypeNormal);
    for (const PositionCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh cell per row, so the rows never see each other's records.
        auto cell = makeCell(2011, 3, 15);
        cell->addEventFromCalendar(makeEvent(c.start, c.end, c.name, QString(), c.allDay),
                                   calendar);
        const auto list = cell->events();
        ASSERT_EQ(list->size(), c.listed ? 1u : 0u);
        // An unlisted row is fully checked by the size assertion above.
        if (!c.listed) continue;
        const EventDayPtr& r = list->front();
        EXPECT_NEAR(r->startPercent(), c.startPercent, 1e-5);
        EXPECT_NEAR(r->endPercent(), c.endPercent, 1e-5);
        EXPECT_NEAR(r->sortPercent(), c.sortPercent, 1e-5);
        EXPECT_EQ(r->extendsPrevDay(), c.extendsPrev);
        EXPECT_EQ(r->extendsNextDay(), c.extendsNext);
        EXPECT_EQ(r->fulldayEvent(), c.allDay);
        EXPECT_EQ(r->calendar(), calendar);
        // Records that come from a calendar carry neither the new flag nor the dragging flag,
        // unlike those handed in through userAddedNewEvent.
        EXPECT_FALSE(r->isNew());
        EXPECT_FALSE(r->isInDragging());
    }
}

// With workday start and end both at 9, the placement falls back to the 24-hour day. The 6:00 to
// 12:00 record gives 6/24 = 0.25 and 12/24 = 0.5, where an ordinary 8-to-18 workday would clamp
// the start to 0.
TEST_F(YearViewCellListFixture, AWorkdayThatEndsWhereItStartsCountsAsTheWholeDay) {
    setPref(QStringLiteral("AppPref General"), QStringLiteral("Workday Starts At"), 9.0);
    setPref(QStringLiteral("AppPref General"), QStringLiteral("Workday Ends At"), 9.0);
    auto cell = makeCell(2011, 3, 15);
    cell->addEventFromCalendar(makeEvent(berlinAt(2011, 3, 15, 6), berlinAt(2011, 3, 15, 12)),
                               makeCalendar(Calendar::kTypeNormal));
    const EventDayPtr r = cell->events()->front();
    EXPECT_FLOAT_EQ(r->startPercent(), 0.25f);
    EXPECT_FLOAT_EQ(r->endPercent(), 0.5f);
}

TEST_F(YearViewCellListFixture, NotesHolidaysBirthdaysAndMarksAreTheDayFacts) {
    auto cell = makeCell(2011, 3, 15);
    // A marker-type calendar coloured red. notesCalColor must later return this colour, taken from
    // the calendar of the notes record.
    const auto notesCal = makeCalendar(Calendar::kTypeMarker, true, QColor(Qt::red));
    const auto markerCal = makeCalendar(Calendar::kTypeMarker);
    // The second argument marks the store as hidden; the holiday and birthday facts below depend
    // on it.
    const auto hiddenHolidays = makeCalendar(Calendar::kTypeHoliday, false);
    const auto holidays = makeCalendar(Calendar::kTypeHoliday);
    const auto hiddenBirthdays = makeCalendar(Calendar::kTypeBirthday, false);

    EXPECT_FALSE(cell->hasNotes2());
    // The "Zolt:Notes" location makes this the notes record. Its text, not its title, becomes
    // notesText.
    cell->addEventFromCalendar(makeAllDay(2011, 3, 15, QStringLiteral("Notes"),
                                          QStringLiteral("Zolt:Notes"), QStringLiteral("Buy milk")),
                               notesCal);
    // A "Zolt:" location followed by any other identifier makes a real mark. It is counted in
    // zoltMarks, and its title becomes marksText.
    cell->addEventFromCalendar(makeAllDay(2011, 3, 15, QStringLiteral("Important"),
                                          QStringLiteral("Zolt:0123456789ABCDEF0123456789ABCDEF")),
                               markerCal);
    cell->addEventFromCalendar(makeAllDay(2011, 3, 15, QStringLiteral("Hidden holiday")),
                               hiddenHolidays);
    cell->addEventFromCalendar(makeAllDay(2011, 3, 15, QStringLiteral("Ann")), hiddenBirthdays);

    // The notes event is a mark by its location, but never one of the day's marks.
    EXPECT_TRUE(cell->events()->front()->isMark());
    EXPECT_TRUE(cell->hasNotes2());
    EXPECT_EQ(cell->notesText(), QStringLiteral("Buy milk"));
    EXPECT_EQ(cell->notesCalColor(), QColor(Qt::red));
    ASSERT_EQ(cell->zoltMarks().size(), 1u);
    EXPECT_EQ(cell->marksText(), QStringLiteral("Important"));

    // A hidden holiday store gives no holiday; a hidden birthday store still lists.
    EXPECT_FALSE(cell->dayHasHolidayEntry2());
    EXPECT_FALSE(cell->dayHasHolidayEntry());
    // The three birthday queries disagree on a hidden store. The 3 variant sees the record, while
    // the 2 and plain variants report no birthday.
    EXPECT_TRUE(cell->dayHasBirthdays3());
    EXPECT_FALSE(cell->dayHasBirthdays2());
    EXPECT_FALSE(cell->dayHasBirthdays());
    EXPECT_EQ(cell->birthdaysText(), QStringLiteral("Ann"));

    cell->addEventFromCalendar(makeAllDay(2011, 3, 15, QStringLiteral("Spring Day")), holidays);
    cell->addEventFromCalendar(makeAllDay(2011, 3, 15, QStringLiteral("Other Day")), holidays);
    // Each holiday query leaves behind the text that holidayText returns next. That is why the two
    // calls are interleaved with holidayText, and why their order decides which title comes back.
    EXPECT_TRUE(cell->dayHasHolidayEntry2());
    EXPECT_EQ(cell->holidayText(), QStringLiteral("Other Day"));  // the later one
    EXPECT_TRUE(cell->dayHasHolidayEntry());
    EXPECT_EQ(cell->holidayText(), QStringLiteral("Spring Day"));  // the first in the list
}

// A cell that was never given a record has no list (hasEventList is false), yet events() still
// hands back an empty list rather than null, so callers can iterate without checking.
TEST_F(YearViewCellListFixture, QueriesOfAnEmptyDayReportNothing) {
    auto cell = makeCell(2011, 3, 15);
    EXPECT_FALSE(cell->hasEventList());
    EXPECT_TRUE(cell->events()->empty());
    EXPECT_FALSE(cell->dayHasHolidayEntry());
    EXPECT_FALSE(cell->dayHasBirthdays());
    EXPECT_FALSE(cell->hasNotes());
    EXPECT_EQ(cell->holidayText(), QString());
    EXPECT_EQ(cell->birthdaysText(), QString());
    EXPECT_EQ(cell->notesText(), QString());
    EXPECT_EQ(cell->marksText(), QString());
    EXPECT_EQ(cell->notesEvent(), nullptr);
    EXPECT_TRUE(cell->zoltMarks().empty());
}

// The same birthday is added twice, giving 5 records. Removing its UID drops both copies, leaving
// 3, and rescans the facts: birthdays go away while notes stay.
TEST_F(YearViewCellListFixture, RemovingByIdentifierDropsEveryRecordAndRescans) {
    auto cell = makeCell(2011, 3, 15);
    const auto notesCal = makeCalendar(Calendar::kTypeMarker);
    const auto birthdays = makeCalendar(Calendar::kTypeBirthday);
    const auto holidays = makeCalendar(Calendar::kTypeHoliday);
    const auto notes =
        makeAllDay(2011, 3, 15, QStringLiteral("Notes"), QStringLiteral("Zolt:Notes"));
    const auto birthday = makeAllDay(2011, 3, 15, QStringLiteral("Ann"));
    const auto holiday = makeAllDay(2011, 3, 15, QStringLiteral("Spring Day"));
    const auto other = makeEvent(berlinAt(2011, 3, 15, 9), berlinAt(2011, 3, 15, 10));
    cell->addEventFromCalendar(notes, notesCal);
    cell->addEventFromCalendar(birthday, birthdays);
    cell->addEventFromCalendar(birthday, birthdays);  // listed twice
    cell->addEventFromCalendar(holiday, holidays);
    cell->addEventFromCalendar(other, makeCalendar(Calendar::kTypeNormal));
    ASSERT_EQ(cell->events()->size(), 5u);

    cell->removeEventWithUID(birthday->uid());
    EXPECT_EQ(cell->events()->size(), 3u);
    EXPECT_FALSE(cell->dayHasBirthdays3());
    EXPECT_TRUE(cell->hasNotes2());  // rescanned, still there
    cell->removeEventWithUID(holiday->uid());
    EXPECT_FALSE(cell->dayHasHolidayEntry2());
    cell->removeEventWithUID(notes->uid());
    EXPECT_FALSE(cell->hasNotes2());
    ASSERT_EQ(cell->events()->size(), 1u);
    EXPECT_EQ(cell->events()->front()->event(), other);
    // An unknown UID leaves the list as it was.
    cell->removeEventWithUID(QStringLiteral("no such uid"));
    EXPECT_EQ(cell->events()->size(), 1u);
}

// The twin calendar matches a in type, colour and title. removeCalendar still keeps the twin's
// record, so calendars are matched by pointer, not by their look.
TEST_F(YearViewCellListFixture, RemovingACalendarMatchesTheObjectNotItsLook) {
    auto cell = makeCell(2011, 3, 15);
    const auto a = makeCalendar(Calendar::kTypeNormal, true, QColor(Qt::blue), QStringLiteral("A"));
    const auto twin =
        makeCalendar(Calendar::kTypeNormal, true, QColor(Qt::blue), QStringLiteral("A"));
    cell->addEventFromCalendar(makeEvent(berlinAt(2011, 3, 15, 9), berlinAt(2011, 3, 15, 10)), a);
    cell->addEventFromCalendar(makeEvent(berlinAt(2011, 3, 15, 11), berlinAt(2011, 3, 15, 12)),
                               twin);
    cell->addEventFromCalendar(makeEvent(berlinAt(2011, 3, 15, 13), berlinAt(2011, 3, 15, 14)), a);
    cell->removeCalendar(a);
    ASSERT_EQ(cell->events()->size(), 1u);
    EXPECT_EQ(cell->events()->front()->calendar(), twin);
}

// events() returns a snapshot. The later add and invalidateEvents replace the cell's list but
// leave the snapshot taken before them at one record.
TEST_F(YearViewCellListFixture, ReadersKeepTheirSnapshotWhileTheListChanges) {
    auto cell = makeCell(2011, 3, 15);
    const auto calendar = makeCalendar(Calendar::kTypeNormal);
    cell->addEventFromCalendar(makeEvent(berlinAt(2011, 3, 15, 9), berlinAt(2011, 3, 15, 10)),
                               calendar);
    const auto before = cell->events();
    cell->addEventFromCalendar(makeEvent(berlinAt(2011, 3, 15, 11), berlinAt(2011, 3, 15, 12)),
                               calendar);
    cell->invalidateEvents();
    EXPECT_EQ(before->size(), 1u);
    EXPECT_TRUE(cell->events()->empty());
    EXPECT_TRUE(cell->hasEventList());  // emptied, not dropped
}

// invalidateEvents empties the list but keeps the cached facts. Order matters here:
// dayHasBirthdays3 first still answers true, then dayHasBirthdays rescans the empty list, and only
// after that does dayHasBirthdays3 answer false.
TEST_F(YearViewCellListFixture, InvalidatingKeepsTheFactsUntilTheNextRescan) {
    auto cell = makeCell(2011, 3, 15);
    cell->addEventFromCalendar(makeAllDay(2011, 3, 15, QStringLiteral("Ann")),
                               makeCalendar(Calendar::kTypeBirthday));
    cell->invalidateEvents();
    EXPECT_TRUE(cell->dayHasBirthdays3());
    EXPECT_FALSE(cell->dayHasBirthdays());
    EXPECT_FALSE(cell->dayHasBirthdays3());
}

// A default-constructed cell has no date. Both ways of adding a record are ignored and no list is
// created. setObjectValue accepts a MyDate held in a QVariant, and any other value makes the date
// invalid again.
TEST_F(YearViewCellListFixture, ACellWithoutDateIgnoresEveryRecord) {
    YearViewCell cell;
    EXPECT_FALSE(cell.isValidDate());
    EXPECT_EQ(cell.dayName(), QString());
    cell.addEventFromCalendar(makeAllDay(2011, 3, 15), makeCalendar(Calendar::kTypeNormal));
    cell.userAddedNewEvent(std::make_shared<EventDay>());
    EXPECT_FALSE(cell.hasEventList());
    cell.setObjectValue(QVariant::fromValue(MyDate::dateWithDayMonthYear(1, 2, 2011)));
    EXPECT_TRUE(cell.isValidDate());
    cell.setObjectValue(QStringLiteral("not a date"));
    EXPECT_FALSE(cell.isValidDate());
}

// userAddedNewEvent appends the very same record object without rescanning, so a notes record
// added this way does not yet make hasNotes2 true.
TEST_F(YearViewCellListFixture, UserAddedRecordsAreAppendedWithoutChangingFacts) {
    auto cell = makeCell(2011, 3, 15);
    auto record = std::make_shared<EventDay>();
    record->setEvent(
        makeAllDay(2011, 3, 15, QStringLiteral("Notes"), QStringLiteral("Zolt:Notes")));
    record->setIsNew(true);
    cell->userAddedNewEvent(record);
    ASSERT_EQ(cell->events()->size(), 1u);
    EXPECT_EQ(cell->events()->front(), record);
    EXPECT_FALSE(cell->hasNotes2());  // not scanned yet
}

// The selection is class-wide and counts highlighted cells. Highlighting an already highlighted
// cell adds nothing. selectedDayMonth and selectedDayDay give the first date highlighted, and both
// are 0 while nothing is selected.
TEST_F(YearViewCellListFixture, TheSelectionFollowsTheHighlightAndNeverCountsBelowZero) {
    auto may3 = makeCell(2011, 5, 3);
    auto jan9 = makeCell(2011, 1, 9);
    EXPECT_EQ(YearViewCell::selectedDayMonth(), 0);
    EXPECT_EQ(YearViewCell::selectedDayDay(), 0);

    may3->setHighlighted(true);
    jan9->setHighlighted(true);
    may3->setHighlighted(true);  // already highlighted: nothing changes
    EXPECT_EQ(YearViewCell::selectCount(), 2);
    // The first one highlighted, not the earliest date.
    EXPECT_EQ(YearViewCell::selectedDayMonth(), 5);
    EXPECT_EQ(YearViewCell::selectedDayDay(), 3);

    // The page empties the selection and unhighlights its cells afterwards.
    YearViewCell::deselectAll();
    // deselectAll clears the count and the list but leaves each cell's highlight flag alone.
    // Unhighlighting those cells afterwards keeps the count at 0 instead of going below it.
    EXPECT_EQ(YearViewCell::selectCount(), 0);
    EXPECT_TRUE(may3->isHighlighted());
    may3->setHighlighted(false);
    jan9->setHighlighted(false);
    EXPECT_EQ(YearViewCell::selectCount(), 0);
    EXPECT_TRUE(YearViewCell::currentSelection().empty());

    // Removal is by the date object, not by an equal date of another cell.
    auto twin = makeCell(2011, 5, 3);
    may3->setHighlighted(true);
    // Unhighlighting a cell that is not highlighted removes nothing, even though its date equals
    // may3's.
    twin->setHighlighted(false);
    EXPECT_EQ(YearViewCell::selectCount(), 1);
    twin->setHighlighted(true);
    may3->setHighlighted(false);
    ASSERT_EQ(YearViewCell::currentSelection().size(), 1u);
    EXPECT_EQ(YearViewCell::currentSelection().front(), twin->cellDate());
    // The selection is static, so it is emptied here to keep later tests from inheriting it.
    twin->setHighlighted(false);
}

// The holiday font scales with the class-wide text size, but not by one factor: 10 gives 8pt (0.8)
// and 6 gives 5.4pt (0.9).
TEST_F(YearViewCellListFixture, TheHolidayFontFollowsSmallDayTexts) {
    YearViewCell::setTextSize(10);
    EXPECT_DOUBLE_EQ(YearViewCell::holidayTextAttributes().font.pointSize(), 8.0);
    YearViewCell::setTextSize(6);
    EXPECT_NEAR(YearViewCell::holidayTextAttributes().font.pointSize(), 5.4, 1e-6);
    // The text size is class-wide; it is put back to 10 for the tests that follow.
    YearViewCell::setTextSize(10);
}
