// The editor's repetition pane: a stored rule shown in the controls and read
// back, the numbering of the weekday and ordinal controls, the list of days of
// the month, the limits the working rule keeps, whether the user changed the
// rule, and how the pane grows and shrinks with what it shows.

#include "data/MyDate.h"
#include "data/PrefGroups.h"
#include "data/YearViewEventLoader.h"
#include "events/EditorTestSupport.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/kit/Button.h"
#include "platform/kit/DatePicker.h"
#include "platform/kit/Matrix.h"
#include "platform/kit/PopUpButton.h"
#include "platform/kit/SegmentedControl.h"
#include "platform/kit/TextField.h"
#include "platform/kit/Window.h"
#include "shell/CollapsablePanel.h"
#include "shell/CollapsablePanelHead.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace {

using calstore::RecurrenceEnd;
using calstore::RecurrenceRule;
using Rule = std::optional<RecurrenceRule>;

using testtimes::berlinAt;

// Shorthand for an end after `n` occurrences, used by the rule tables below; `count(1)` makes a
// rule that occurs once.
RecurrenceRule::End count(int n) {
    return RecurrenceEnd::recurrenceEndWithOccurrenceCount(n);
}

// Adds week-start control and helpers that change a control and then send its action, so the
// editor reacts as it would to a click. The week start is set to Monday first both before and
// after each test, so a case that switches to Sunday first cannot leak into the next test.
class RecurrencePaneFixture : public editortest::EventConfigControllerFixture {
protected:
    void SetUp() override {
        EventConfigControllerFixture::SetUp();
        // Each test starts Monday first, whatever the defaults held before.
        setWeekStartsSunday(false);
    }
    void TearDown() override {
        // Reset before the base teardown, so later tests find Monday first again.
        setWeekStartsSunday(false);
        EventConfigControllerFixture::TearDown();
    }
    static void setWeekStartsSunday(bool sunday) {
        // The value is stored first and `updatePreferences` is called after it, so the controller
        // reads the week start just written.
        foundation::Defaults::standard().setObject(
            PrefGroups::general, QVariantMap{{QStringLiteral("Week Begins on Sunday"), sunday}});
        EventConfigController::updatePreferences();
    }
    // An event on Monday, 13 June 2011, repeating by `rule`, with its editor open.
    EventConfigController* openWith(const Rule& rule) {
        // The start fixes what the rule tables count as the start's own values: weekday Monday
        // (2), day 13 and month June (6). A monthly rule on {13} or a yearly one in {6} therefore
        // repeats the same as a rule without that restriction.
        auto event = calstore::Event::event();
        event->setTitle(QStringLiteral("Meeting"));
        event->setStartDate(berlinAt(2011, 6, 13, 9, 5));
        event->setEndDate(berlinAt(2011, 6, 13, 10, 0));
        event->setRecurrenceRule(rule);
        EventConfigController* editor = editorFor(event);
        editor->showWindow();
        return editor;
    }
    // Tests compare this height exactly, because every expected value is a sum of frame heights
    // and fixed constants.
    static double paneContent(EventConfigController* editor) {
        return editor->gui_recurrencePane->contentView()->frame().height();
    }
    // The user picks a pattern segment, an ending or the use-days checkbox.
    static void pickPattern(EventConfigController* editor, int segment) {
        // Changing the segment alone does not run the editor's response; `sendAction` delivers the
        // change as a click would.
        editor->gui_rpPattern->setSelectedSegment(segment);
        editor->gui_rpPattern->sendAction();
    }
    // Tags as the tests use them: 1 ends never and empties the count field, 2 ends after a count,
    // 3 ends on a date and shows the end date picker.
    static void pickEnding(RecurrenceControls& c, int tag) {
        c.endingStyle->selectCellWithTag(tag);
        c.endingStyle->sendAction();
    }
    static void clickUseDays(RecurrenceControls& c, bool on) {
        c.useDays->setState(on ? kit::Button::On : kit::Button::Off);
        c.useDays->sendAction();
    }
};

// Ordinal entries 0 to 5 stand for weeks 1 to 5 and -1 (the last). Week numbers outside that set
// are clamped: 0 and -2 fall to entry 5 (last), and 9 falls to entry 4 (the 5th).
TEST(RecurrenceNumbering, OrdinalEntriesAndWeekdayPositions) {
    // Six ordinal entries: the 1st to the 5th, then the last.
    const int weeks[6] = {1, 2, 3, 4, 5, -1};
    for (int entry = 0; entry < 6; ++entry) {
        EXPECT_EQ(EventConfigController::weekNumberForOrdinalEntry(entry), weeks[entry]);
        EXPECT_EQ(EventConfigController::ordinalEntryForWeekNumber(weeks[entry]), entry);
    }
    EXPECT_EQ(EventConfigController::ordinalEntryForWeekNumber(0), 5);
    EXPECT_EQ(EventConfigController::ordinalEntryForWeekNumber(-2), 5);
    EXPECT_EQ(EventConfigController::ordinalEntryForWeekNumber(9), 4);

    // Monday first: Monday is position 0 and Sunday the last; Sunday first: Sunday 0.
    EXPECT_EQ(EventConfigController::weekdayForPosition(0, false), 2);
    // Weekday numbers run from 1 (Sunday) to 7 (Saturday). Monday first, position 6 is Sunday (1);
    // Sunday first, position 0 is Sunday (1) and position 6 is Saturday (7).
    EXPECT_EQ(EventConfigController::weekdayForPosition(6, false), 1);
    EXPECT_EQ(EventConfigController::weekdayForPosition(0, true), 1);
    EXPECT_EQ(EventConfigController::weekdayForPosition(6, true), 7);
    // Position to weekday and back must give the same position for all seven positions under both
    // week starts.
    for (bool sunday : {false, true})
        for (int p = 0; p < 7; ++p)
            EXPECT_EQ(EventConfigController::positionForWeekday(
                          EventConfigController::weekdayForPosition(p, sunday), sunday),
                      p);
    // Weekday 0 is below 1 and is clamped to Sunday, which is position 0 when Sunday comes first.
    EXPECT_EQ(EventConfigController::positionForWeekday(0, true), 0);   // clamped
    // Weekday 9 is clamped to 7 (Saturday); Monday first, Saturday sits at position 7 - 2 = 5.
    EXPECT_EQ(EventConfigController::positionForWeekday(9, false), 5);  // Saturday
}

// Expected behaviour from the table: days are sorted with duplicates dropped; numbers outside
// 1..31 and words are skipped. An empty entry ends the reading, so "1,,5" gives {1}, while a
// trailing comma is fine. Within an entry only the leading number counts, so "5 7" gives {5}.
// Whitespace and a plus sign are accepted. When no valid day remains, the result is no list at all
// rather than an empty one.
TEST(RecurrenceNumbering, DayListParser) {
    const struct {
        const char* text;
        std::optional<QList<int>> days;
    } cases[] = {
        {"15, 1, 15", QList<int>{1, 15}},
        {"1,32,0,-3,word,7", QList<int>{1, 7}},
        {"1,,5", QList<int>{1}},
        {",5", std::nullopt},
        {"5,", QList<int>{5}},
        {"5 7", QList<int>{5}},
        {"\n 31 ,\t2", QList<int>{2, 31}},
        {"+4", QList<int>{4}},
        {"99999999999999", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        // Tags any failure with the input text, since the cases share one loop.
        SCOPED_TRACE(c.text);
        EXPECT_EQ(EventConfigController::stringWithNumbersToArray(QString::fromLatin1(c.text)),
                  c.days);
    }
}

// Opened and read back without a change, a rule stays the rule it was; only a
// lone restriction to the start's own day or month drops, which repeats the same.
TEST_F(RecurrencePaneFixture, StoredRulesReadBackUnchanged) {
    // The end date keeps the start's 9:05 time of day, so reading the end back from the date
    // picker can give the same instant.
    const QDateTime until = berlinAt(2011, 12, 31, 9, 5);
    const RecurrenceRule::End onDate = RecurrenceEnd::recurrenceEndWithEndDate(until);
    RecurrenceRule withWeekStart = RecurrenceRule::initWeeklyRecurrenceWithIntervalEnd(1, {});
    // Weekday 1 is Sunday, so this rule's explicit week start differs from the pane's Monday-first
    // numbering and still has to read back unchanged.
    withWeekStart.setFirstDayOfTheWeek(1);
    // An empty `expected` means the stored rule itself. Only two cases differ: monthly on day 13
    // and yearly in June lose their lone restriction to the start's own day or month. The yearly
    // case keeps its count of 4.
    const struct {
        const char* name;
        RecurrenceRule stored;
        Rule expected;  // none: the stored rule
    } cases[] = {
        {"daily every 3", RecurrenceRule::initDailyRecurrenceWithIntervalEnd(3, {}), {}},
        {"daily once", RecurrenceRule::initDailyRecurrenceWithIntervalEnd(1, count(1)), {}},
        {"daily to a date", RecurrenceRule::initDailyRecurrenceWithIntervalEnd(1, onDate), {}},
        {"weekly", RecurrenceRule::initWeeklyRecurrenceWithIntervalEnd(2, count(7)), {}},
        {"weekly with week start", withWeekStart, {}},
        {"weekly on days",
         RecurrenceRule::initWeeklyRecurrenceWithIntervalForDaysOfTheWeekEnd(2, {2, 4, 7}, onDate),
         {}},
        {"monthly", RecurrenceRule::initMonthlyRecurrenceWithIntervalEnd(1, count(3)), {}},
        {"monthly on the start's day",
         RecurrenceRule::initMonthlyRecurrenceWithIntervalForDaysOfTheMonthEnd(1, {13}, {}),
         RecurrenceRule::initMonthlyRecurrenceWithIntervalEnd(1, {})},
        {"monthly on days",
         RecurrenceRule::initMonthlyRecurrenceWithIntervalForDaysOfTheMonthEnd(2, {1, 15}, {}),
         {}},
        {"monthly last Friday",
         RecurrenceRule::initMonthlyRecurrenceWithIntervalForDayOfTheWeekForWeekOfTheMonthEnd(
             1, 6, -1, onDate),
         {}},
        {"monthly fifth Monday",
         RecurrenceRule::initMonthlyRecurrenceWithIntervalForDayOfTheWeekForWeekOfTheMonthEnd(
             1, 2, 5, {}),
         {}},
        {"yearly", RecurrenceRule::initYearlyRecurrenceWithIntervalEnd(1, {}), {}},
        {"yearly in the start's month",
         RecurrenceRule::initYearlyRecurrenceWithIntervalForMonthsOfTheYearEnd(1, {6}, count(4)),
         RecurrenceRule::initYearlyRecurrenceWithIntervalEnd(1, count(4))},
        {"yearly in months",
         RecurrenceRule::initYearlyRecurrenceWithIntervalForMonthsOfTheYearEnd(1, {3, 6, 12}, {}),
         {}},
        {"yearly fourth Thursday of November",
         RecurrenceRule::
             initYearlyRecurrenceWithIntervalForDayOfTheWeekForWeekOfTheMonthForMonthsOfTheYearEnd(
                 1, 5, 4, {11}, onDate),
         {}},
    };
    // Every case runs under both week starts, because the weekday controls are numbered from the
    // week start. A rule such as weekly on {2, 4, 7} must read back the same either way.
    for (bool sunday : {false, true}) {
        setWeekStartsSunday(sunday);
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (sunday ? ", Sunday first" : ", Monday first"));
            EventConfigController* editor = openWith(c.stored);
            const Rule read = editor->recurrenceRuleFromControls().toStoreRule();
            ASSERT_TRUE(read.has_value());
            // The text comparison makes a failure readable; `==` compares the rule values as well.
            EXPECT_EQ(read->iCalendarText(), c.expected.value_or(c.stored).iCalendarText());
            EXPECT_TRUE(*read == c.expected.value_or(c.stored));
            // Collapsing reads the pane; nothing was changed by the user.
            editor->gui_recurrencePane->setCollapsedState(false);
            editor->gui_recurrencePane->setCollapsedState(true);
            EXPECT_FALSE(editor->recurrenceChangedByUser());
            editor->closeWindow();
        }
    }
}

// 6 is Friday and -1 the last week, so the popup selects entry 5 ("last"). Only the controls of
// the chosen day kind (tag 2, weekday in a week) are enabled; the day list is not.
TEST_F(RecurrencePaneFixture, MonthlyRulesOpenWithTheirDayChoice) {
    for (bool sunday : {false, true}) {
        setWeekStartsSunday(sunday);
        SCOPED_TRACE(sunday ? "Sunday first" : "Monday first");
        RecurrenceControls& c =
            openWith(RecurrenceRule::
                         initMonthlyRecurrenceWithIntervalForDayOfTheWeekForWeekOfTheMonthEnd(
                             1, 6, -1, {}))
                ->gui_rpMonthly;
        EXPECT_EQ(c.useDays->state(), kit::Button::On);
        EXPECT_EQ(c.daysType->selectedTag(), 2);
        EXPECT_EQ(c.numPopup->indexOfSelectedItem(), 5);
        EXPECT_EQ(c.numPopup->titleOfSelectedItem(), QStringLiteral("last"));
        EXPECT_EQ(c.weekdayPopup->titleOfSelectedItem(), QStringLiteral("Friday"));
        EXPECT_TRUE(c.numPopup->isEnabled());
        EXPECT_FALSE(c.daysList->isEnabled());

        // Tag 1 is the list-of-days choice; the days {1, 15} are shown joined without spaces.
        RecurrenceControls& days =
            openWith(RecurrenceRule::initMonthlyRecurrenceWithIntervalForDaysOfTheMonthEnd(
                         1, {1, 15}, {}))
                ->gui_rpMonthly;
        EXPECT_EQ(days.useDays->state(), kit::Button::On);
        EXPECT_EQ(days.daysType->selectedTag(), 1);
        EXPECT_EQ(days.daysList->stringValue(), QStringLiteral("1,15"));
        EXPECT_FALSE(days.numPopup->isEnabled());

        // Day 13 is the start's own day, so the rule opens as if it had no day restriction:
        // use-days off and the day row hidden.
        RecurrenceControls& own =
            openWith(
                RecurrenceRule::initMonthlyRecurrenceWithIntervalForDaysOfTheMonthEnd(1, {13}, {}))
                ->gui_rpMonthly;
        EXPECT_EQ(own.useDays->state(), kit::Button::Off);
        EXPECT_FALSE(own.dayRowShown());
    }
}

TEST_F(RecurrencePaneFixture, WeeklyAndYearlyControlsFollowTheWeekStart) {
    for (bool sunday : {false, true}) {
        setWeekStartsSunday(sunday);
        SCOPED_TRACE(sunday ? "Sunday first" : "Monday first");
        // Without days: use-days off, row hidden, the start's Monday preselected.
        RecurrenceControls& plain =
            openWith(RecurrenceRule::initWeeklyRecurrenceWithIntervalEnd(1, {}))->gui_rpWeekly;
        EXPECT_EQ(plain.useDays->state(), kit::Button::Off);
        EXPECT_FALSE(plain.dayRowShown());
        // Monday sits at position 1 when Sunday comes first, and at position 0 otherwise.
        const int monday = sunday ? 1 : 0;
        for (int p = 0; p < 7; ++p) EXPECT_EQ(plain.weekdays->isSelectedForSegment(p), p == monday);
        EXPECT_EQ(plain.weekdays->labelForSegment(0),
                  sunday ? QStringLiteral("Su") : QStringLiteral("Mo"));

        // Weekday 1 is Sunday: segment 6 Monday first, segment 0 Sunday first.
        RecurrenceControls& sundays =
            openWith(
                RecurrenceRule::initWeeklyRecurrenceWithIntervalForDaysOfTheWeekEnd(1, {1}, {}))
                ->gui_rpWeekly;
        EXPECT_TRUE(sundays.dayRowShown());
        EXPECT_TRUE(sundays.weekdays->isSelectedForSegment(sunday ? 0 : 6));

        // A yearly rule without months shows the start's month, June.
        RecurrenceControls& yearly =
            openWith(RecurrenceRule::initYearlyRecurrenceWithIntervalEnd(1, {}))->gui_rpYearly;
        EXPECT_EQ(yearly.useDays->state(), kit::Button::Off);
        for (int i = 0; i < 6; ++i) {
            EXPECT_EQ(yearly.months1->isSelectedForSegment(i), i == 5);
            EXPECT_FALSE(yearly.months2->isSelectedForSegment(i));
        }
    }
}

// The count field shows the count the rule has; no interval below 1, no count
// below 1 and no empty choice of days or months reaches the working rule.
TEST_F(RecurrencePaneFixture, CountsIntervalsAndEmptyChoices) {
    EventConfigController* once =
        openWith(RecurrenceRule::initDailyRecurrenceWithIntervalEnd(1, count(1)));
    EXPECT_EQ(once->gui_rpDaily.endingNum->stringValue(), QStringLiteral("1"));
    // Never, then after a count again: the rule's own count comes back.
    pickEnding(once->gui_rpDaily, 1);
    EXPECT_EQ(once->gui_rpDaily.endingNum->stringValue(), QString());
    EXPECT_FALSE(once->gui_rpDaily.endingNum->isEnabled());
    pickEnding(once->gui_rpDaily, 2);
    EXPECT_EQ(once->gui_rpDaily.endingNum->stringValue(), QStringLiteral("1"));
    // A typed interval of 0 and count of -4 are both raised to 1 in the working rule. The summary
    // then uses the singular "occurrence".
    once->gui_rpDaily.interval->setStringValue(QStringLiteral("0"));
    once->gui_rpDaily.endingNum->setStringValue(QStringLiteral("-4"));
    once->rpUpdatePaneText();
    EXPECT_EQ(once->workingRule().recurrenceInterval, 1);
    EXPECT_EQ(once->workingRule().recurrenceEndOccurrenceCount, 1);
    EXPECT_EQ(once->gui_recurrencePane->dataForCollapsedState(),
              QStringLiteral("Daily, ending after 1 occurrence"));

    // A rule without an end: empty, disabled count field; after a count offers 2.
    EventConfigController* open =
        openWith(RecurrenceRule::initWeeklyRecurrenceWithIntervalEnd(1, {}));
    RecurrenceControls& weekly = open->gui_rpWeekly;
    EXPECT_EQ(weekly.endingNum->stringValue(), QString());
    EXPECT_FALSE(weekly.endingNum->isEnabled());
    pickEnding(weekly, 2);
    EXPECT_EQ(weekly.endingNum->stringValue(), QStringLiteral("2"));
    EXPECT_TRUE(weekly.endingNum->isEnabled());
    // Use-days on without a weekday: no restriction, not an empty one.
    clickUseDays(weekly, true);
    for (int p = 0; p < 7; ++p) weekly.weekdays->setSelectedForSegment(false, p);
    open->rpUpdatePaneText();
    EXPECT_FALSE(open->workingRule().daysOfTheWeek.has_value());
    EXPECT_TRUE(open->recurrenceChangedByUser());
    EXPECT_EQ(open->workingRule().toStoreRule()->iCalendarText(),
              QStringLiteral("FREQ=WEEKLY;COUNT=2"));

    EventConfigController* monthly = openWith(
        RecurrenceRule::initMonthlyRecurrenceWithIntervalForDaysOfTheMonthEnd(1, {1, 15}, {}));
    // Read straight from the controls: an emptied day list gives no day restriction.
    monthly->gui_rpMonthly.daysList->setStringValue(QString());
    EXPECT_FALSE(monthly->recurrenceRuleFromControls().daysOfTheMonth.has_value());

    EventConfigController* yearly = openWith(
        RecurrenceRule::initYearlyRecurrenceWithIntervalForMonthsOfTheYearEnd(1, {3, 6}, {}));
    // Clearing all twelve months, six in each control, leaves no month restriction.
    for (int i = 0; i < 6; ++i) {
        yearly->gui_rpYearly.months1->setSelectedForSegment(false, i);
        yearly->gui_rpYearly.months2->setSelectedForSegment(false, i);
    }
    EXPECT_FALSE(yearly->recurrenceRuleFromControls().monthsOfTheYear.has_value());
}

// A rule the working record cannot hold is shown by its frequency and kept as
// stored until the user changes the pane.
TEST_F(RecurrencePaneFixture, UnrepresentableRuleIsKeptUntilChanged) {
    // Two weekdays with different ordinals do not fit the working record's single weekday-and-week
    // choice. The editor therefore shows only the frequency (monthly, pattern segment 3) and the
    // interval 2.
    const RecurrenceRule odd = RecurrenceRule::unrepresentable(
        QStringLiteral("FREQ=MONTHLY;INTERVAL=2;BYDAY=1MO,3FR"), 2, {});
    EventConfigController* editor = openWith(odd);
    EXPECT_EQ(editor->gui_rpPattern->selectedSegment(), 3);
    EXPECT_EQ(editor->gui_rpMonthly.interval->stringValue(), QStringLiteral("2"));
    // Collapsing without a change keeps the stored rule. The working rule has the monthly type (2)
    // and no weekday ordinal.
    editor->gui_recurrencePane->setCollapsedState(false);
    editor->gui_recurrencePane->setCollapsedState(true);
    EXPECT_FALSE(editor->recurrenceChangedByUser());
    EXPECT_EQ(editor->workingRule().recurrenceType, 2);
    EXPECT_EQ(editor->workingRule().nthWeekDaysOfTheMonth, std::nullopt);

    // Once the interval is changed, the working rule replaces the stored one and the summary
    // describes it alone.
    editor->gui_recurrencePane->setCollapsedState(false);
    editor->gui_rpMonthly.interval->setStringValue(QStringLiteral("3"));
    editor->gui_recurrencePane->setCollapsedState(true);
    EXPECT_TRUE(editor->recurrenceChangedByUser());
    EXPECT_EQ(editor->workingRule().recurrenceInterval, 3);
    EXPECT_EQ(editor->gui_recurrencePane->dataForCollapsedState(),
              QStringLiteral("Every 3rd month"));
}

// The pane grows and shrinks by the sub-view, the day row (27, 47, 66) and the
// end date picker (126), and only on a change.
TEST_F(RecurrencePaneFixture, PaneFollowsPatternDayRowsAndEnding) {
    // With no rule, the pattern starts at segment 0, showing no sub-view. The day-row heights are
    // indexed by kind (daily, weekly, monthly, yearly); daily has no day row.
    EventConfigController* editor = openWith(std::nullopt);
    editor->gui_recurrencePane->setCollapsedState(false);
    const double bare = paneContent(editor);
    const double rows[4] = {0, 27, 47, 66};
    for (int kind = 0; kind < 4; ++kind) {
        SCOPED_TRACE(kind);
        RecurrenceControls& c = editor->rpControls(kind);
        pickPattern(editor, kind + 1);
        const double sub = c.view->frame().height();
        EXPECT_EQ(paneContent(editor), bare + sub);
        EXPECT_EQ(editor->currentRecurrenceSubview(), c.view);
        EXPECT_FALSE(editor->gui_recurrenceIcon->isHidden());
        // Picking the selected segment again must not add the sub-view's height twice.
        pickPattern(editor, kind + 1);  // the same segment again
        EXPECT_EQ(paneContent(editor), bare + sub);

        if (c.useDays) {
            // Each state is clicked twice in a row, so a repeated on or off must not grow or
            // shrink the pane again.
            for (bool on : {true, true, false, false}) {
                clickUseDays(c, on);
                EXPECT_EQ(paneContent(editor), bare + sub + (on ? rows[kind] : 0));
                EXPECT_EQ(c.dayRowShown(), on);
            }
        }
        // Use-days was last switched off, so only the end picker's height is added to the
        // sub-view.
        pickEnding(c, 3);
        EXPECT_EQ(paneContent(editor), bare + sub + EventConfigController::kEndPickerHeight);
        EXPECT_FALSE(c.endingDate->isHidden());
        if (kind == 1) {
            // Day row and picker together, as a person sees them.
            clickUseDays(c, true);
            testsupport::saveForInspection(editor->window()->widget()->grab().toImage(),
                                           QStringLiteral("editor-recurrence-weekly"));
            clickUseDays(c, false);
        }
        // Picking the date again changes nothing; "never" and then a count both remove the
        // picker's height and add nothing of their own.
        pickEnding(c, 3);
        pickEnding(c, 1);
        EXPECT_EQ(paneContent(editor), bare + sub);
        pickEnding(c, 2);
        EXPECT_EQ(paneContent(editor), bare + sub);
        // Segment 0 removes the sub-view from the pane and hides the repetition icon.
        pickPattern(editor, 0);
        EXPECT_EQ(paneContent(editor), bare);
        EXPECT_EQ(editor->currentRecurrenceSubview(), nullptr);
        EXPECT_TRUE(editor->gui_recurrenceIcon->isHidden());
    }
}

// Opened again, an editor whose sub-views were left with day rows and end
// pickers shown has the pane of a freshly built one.
TEST_F(RecurrencePaneFixture, ReopeningMeasuresSubviewsAsTheyWereLeft) {
    const RecurrenceRule plainMonthly = RecurrenceRule::initMonthlyRecurrenceWithIntervalEnd(1, {});
    EventConfigController* fresh = openWith(plainMonthly);
    // The plain monthly editor, collapsed as it opens, gives the height a freshly built editor
    // should show.
    const double expected = paneContent(fresh);

    auto event = calstore::Event::event();
    event->setStartDate(berlinAt(2011, 6, 13, 9, 5));
    event->setEndDate(berlinAt(2011, 6, 13, 10, 0));
    event->setRecurrenceRule(RecurrenceRule::initMonthlyRecurrenceWithIntervalForDaysOfTheMonthEnd(
        1, {1, 15}, RecurrenceEnd::recurrenceEndWithEndDate(berlinAt(2012, 1, 1))));
    EventConfigController* editor = EventConfigController::controllerForEvent(event);
    made << editor->eventUID();
    editor->showWindow();
    // 47 is the monthly day row; together with the end picker, both are shown for a rule with days
    // and an end date.
    EXPECT_EQ(paneContent(editor), expected + 47 + EventConfigController::kEndPickerHeight);
    EXPECT_TRUE(editor->gui_rpMonthly.dayRowShown());
    EXPECT_FALSE(editor->gui_rpMonthly.endingDate->isHidden());
    // The weekly sub-view is left with its row and picker shown, too.
    editor->gui_recurrencePane->setCollapsedState(false);
    pickPattern(editor, 2);
    clickUseDays(editor->gui_rpWeekly, true);
    pickEnding(editor->gui_rpWeekly, 3);
    pickPattern(editor, 3);
    editor->closeWindow();

    for (const RecurrenceRule& rule :
         {plainMonthly, RecurrenceRule::initWeeklyRecurrenceWithIntervalEnd(1, {})}) {
        // The copy keeps the event's identity, so `controllerForEvent` refills the existing
        // `editor`, which is then shown.
        auto again = std::make_shared<calstore::Event>(*event);
        again->setRecurrenceRule(rule);
        EventConfigController::controllerForEvent(again);
        editor->showWindow();
        // Reopened, the pane is collapsed, and the sub-view for the rule's type has its day row
        // and end picker hidden. The weekly pane height is the monthly baseline with the monthly
        // sub-view's height swapped for the weekly one's.
        EXPECT_TRUE(editor->gui_recurrencePane->isCollapsed());
        EXPECT_FALSE(editor->rpControls(int(rule.recurrenceType())).dayRowShown());
        EXPECT_TRUE(editor->rpControls(int(rule.recurrenceType())).endingDate->isHidden());
        if (rule.recurrenceType() == calstore::RecurrenceType::Monthly)
            EXPECT_EQ(paneContent(editor), expected);
        else
            EXPECT_EQ(paneContent(editor), expected - editor->gui_rpMonthly.view->frame().height() +
                                               editor->gui_rpWeekly.view->frame().height());
        editor->closeWindow();
    }
}

// The repetition's choices start from the start as it is now, not as the
// editor was filled: an event on Sunday 12 June moved to Monday offers Monday
// as its weekday and no end before Monday.
TEST_F(RecurrencePaneFixture, ChoicesStartFromTheStartAsItIsNow) {
    // Sunday 12 and Monday 13 June 2011, same time of day; the editor is filled on Sunday and the
    // start then moves to Monday.
    const QDateTime sunday = berlinAt(2011, 6, 12, 9, 5), monday = berlinAt(2011, 6, 13, 9, 5);
    const struct {
        const char* name;
        Rule rule;
        // True: the move arrives as a data-changed notification from the store. False: the user
        // sets the start in the dates pane.
        bool inTheWeek;  // moved by the store (the week view) while the editor is open
    } cases[] = {
        {"new, moved in the dates pane", std::nullopt, false},
        {"new, moved in the week", std::nullopt, true},
        {"weekly, moved in the dates pane",
         RecurrenceRule::initWeeklyRecurrenceWithIntervalEnd(1, {}), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto event = calstore::Event::event();
        event->setTitle(QStringLiteral("Made on Sunday"));
        event->setStartDate(sunday);
        event->setEndDate(sunday.addSecs(3600));
        event->setRecurrenceRule(c.rule);
        EventConfigController* editor = editorFor(event);
        editor->showWindowForNew();
        if (c.inTheWeek) {
            auto moved = std::make_shared<calstore::Event>(*event);
            moved->setStartDate(monday);
            moved->setEndDate(monday.addSecs(3600));
            // The notification carries the moved copy and marks its dates as changed, so the open
            // editor takes the new start from it.
            foundation::NotificationCenter::defaultCenter().post(
                YearViewEventLoader::eventDataChangedNotification, nullptr,
                {{YearViewEventLoader::kChangesKey, QStringLiteral("dates")},
                 {YearViewEventLoader::kEventKey, QVariant::fromValue(moved)}});
        } else {
            editor->gui_dpDates->setDateValue(monday);
        }
        editor->gui_recurrencePane->setCollapsedState(false);
        // A new event has no rule, so weekly is chosen here; the weekly case already opens on it.
        if (!c.rule) pickPattern(editor, 2);
        RecurrenceControls& weekly = editor->gui_rpWeekly;
        // Use-days on preselects the current start's weekday. Monday first, that is Monday at
        // position 0, not Sunday at position 6.
        clickUseDays(weekly, true);
        for (int p = 0; p < 7; ++p)
            EXPECT_EQ(weekly.weekdays->isSelectedForSegment(p), p == 0) << p;
        // The end date picker starts at the current start, Monday, not at the Sunday the editor
        // was filled with.
        pickEnding(weekly, 3);
        EXPECT_TRUE(MyDate(weekly.endingDate->dateValue()).isSameDateAs(MyDate(monday)))
            << weekly.endingDate->dateValue().toString(Qt::ISODate).toStdString();
        editor->rpUpdatePaneText();
        // Weekday 2 is Monday; the working rule takes both the weekday and the end date from the
        // moved start.
        EXPECT_EQ(editor->workingRule().daysOfTheWeek, QList<int>{2});
        EXPECT_TRUE(editor->workingRule().recurrenceEndEndDate->isSameDateAs(MyDate(monday)));
    }
}

}  // namespace
