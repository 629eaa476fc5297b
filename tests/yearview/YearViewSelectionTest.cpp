// The year page's selection primitives and the commands on selected days, and
// what the page asks of the year area that holds it.

#include "YearViewPageWorld.h"

#include "platform/foundation/Dispatch.h"
#include "yearview/YearViewScroller.h"

#include <QThread>

#include <gtest/gtest.h>

#include <thread>

using namespace yvpage;
using yvtest::makeAllDay;

namespace {

// Stands in for the year area: records the operations the page asks of it.
class AreaStandIn final : public YearViewScroller {
    Q_OBJECT
public:
    AreaStandIn() : YearViewScroller(QRectF(0, 0, 1000, 700)) {}
    // Each override appends its own name to calls, so a test can compare both which operations the
    // page asked for and their order.
    void showWeekView(QObject*) override { calls << QStringLiteral("showWeekView"); }
    void showWeekOfDay(const MyDatePtr& date) override {
        calls << QStringLiteral("showWeekOfDay");
        week = date;
    }
    // Also records whether the request arrived on the main thread; the last test checks this after
    // a job thread has finished.
    void updateWeekView() override {
        calls << QStringLiteral("updateWeekView");
        onMain = foundation::isMainThread();
    }
    QStringList calls;
    MyDatePtr week;
    bool onMain = false;
};

class YearViewSelectionFixture : public PageFixture {
protected:
    void SetUp() override {
        PageFixture::SetUp();
        page = makePage(2024);
        area = new AreaStandIn;
        window->contentView()->addSubview(area);
        page->removeFromSuperview();
        area->addSubview(page);
        render(page);
    }
    // Gives each (day, month) pair highlight status 1, one day at a time, through the same setter
    // the highlight test calls directly.
    void select(std::initializer_list<std::pair<int, int>> days) {
        for (const auto& [day, month] : days)
            page->setHighlightStatusForDayMonthHighlight(day, month, 1);
    }
    // Builds the location string that the marked events below carry: the fixed prefix followed by
    // a marker uid.
    static QString mark(const QString& uid) { return QStringLiteral("Zolt:") + uid; }

    YearView* page = nullptr;
    AreaStandIn* area = nullptr;
};

// Each case clicks an anchor and extends the selection to a second day, backwards or forwards. For
// example, anchor 30.1 to 2.3 must cover 30 January through 2 March: 2 + 29 + 2 = 33 days in leap
// 2024. Anchor 5.3 back to 20.2 must cover 20 February through 5 March: 10 + 5 = 15 days.
TEST_F(YearViewSelectionFixture, RangesRunFromTheAnchorInEitherDirection) {
    struct Case {
        int anchorDay, anchorMonth, day, month;
        int first, firstMonth, last, lastMonth;  // the range expected
    };
    for (const Case c : {Case{30, 1, 2, 3, 30, 1, 2, 3}, Case{5, 3, 20, 2, 20, 2, 5, 3},
                         Case{9, 4, 3, 4, 3, 4, 9, 4}, Case{3, 4, 9, 4, 3, 4, 9, 4}}) {
        SCOPED_TRACE(testing::Message() << c.anchorDay << "." << c.anchorMonth);
        page->deHighlightAll();
        click(page, c.anchorDay, c.anchorMonth);  // the anchor
        page->highlightUpToDayMonth(c.day, c.month);
        const QDate first(2024, c.firstMonth, c.first), last(2024, c.lastMonth, c.last);
        int expected = 0;
        // Walks every day of 2024, so days outside the range are checked to be unselected as well
        // as days inside it to be selected.
        for (QDate d(2024, 1, 1); d.year() == 2024; d = d.addDays(1)) {
            const bool inside = d >= first && d <= last;
            expected += inside;
            EXPECT_EQ(page->isHighlightedForDayMonth(d.day(), d.month()), inside)
                << d.toString().toStdString();
        }
        EXPECT_EQ(page->numberOfSelectedDays(), expected);
    }
}

TEST_F(YearViewSelectionFixture, HighlightAllAndDeHighlightAll) {
    page->highlightAll();
    // 2024 is a leap year, so selecting everything gives 366 days.
    EXPECT_EQ(page->numberOfSelectedDays(), 366);
    page->deHighlightAll();
    EXPECT_EQ(page->numberOfSelectedDays(), 0);
    select({{4, 4}});
    // April has no 31st, so the setter reports failure.
    EXPECT_FALSE(page->setHighlightStatusForDayMonthHighlight(31, 4, 1));
    page->deHighlightAll();
    EXPECT_EQ(page->numberOfSelectedDays(), 0);
    EXPECT_FALSE(page->isHighlightedForDayMonth(4, 4));
}

// 1 to 3 May are selected. The shade marker is on 1 and 2 May but not on 3 May, and it maps to -1;
// the dot marker is on all three days and maps to 1. The shade entry appears twice on 1 May
// without changing the result. The entries with the 32-character uid and with the notes location
// add no key.
TEST_F(YearViewSelectionFixture, MarkStateCountsEachMarkerOncePerDay) {
    fillFromThread(page, {{makeAllDay(2024, 5, 1, "V", mark(kMarkerShade)), markers},
                          {makeAllDay(2024, 5, 1, "V", mark(kMarkerShade)), markers},
                          {makeAllDay(2024, 5, 2, "V", mark(kMarkerShade)), markers},
                          {makeAllDay(2024, 5, 1, "G", mark(kMarkerDot)), markers},
                          {makeAllDay(2024, 5, 2, "G", mark(kMarkerDot)), markers},
                          {makeAllDay(2024, 5, 3, "G", mark(kMarkerDot)), markers},
                          {makeAllDay(2024, 5, 3, "X", mark(QString(32, u'D'))), markers},
                          {makeAllDay(2024, 5, 3, "N", QStringLiteral("Zolt:Notes")), markers}});
    select({{1, 5}, {2, 5}, {3, 5}});
    const QVariantMap state = page->markStateOfSelection();
    EXPECT_EQ(state, (QVariantMap{{kMarkerShade, -1}, {kMarkerDot, 1}}));
    page->deHighlightAll();
    EXPECT_TRUE(page->markStateOfSelection().isEmpty());
}

// The 2025 page is never rendered, so none of its commands start a job.
TEST_F(YearViewSelectionFixture, CommandsStartJobsOnceThePageWasDrawn) {
    YearView* side = makePage(2025);
    side->setHighlightStatusForDayMonthHighlight(7, 7, 1);
    side->markSelectionAs(kMarkerDot);
    side->removeAllMarks();
    side->deleteEventsFromCalendar(
        YearViewEventLoader::DeletionCalendars::calendarWithUID(QStringLiteral("work")));
    EXPECT_EQ(log->count("startMarkingDays") + log->count("startRemovingAllMarksFromDays") +
                  log->count("startDeletingEventsFromDays"),
              0);
    side->deHighlightAll();

    select({{7, 7}, {9, 7}});
    // A marker uid of 32 F's starts neither marking nor removal, while kMarkerDot does.
    page->markSelectionAs(QString(32, u'F'));
    page->removeMarksOf(QString(32, u'F'));
    EXPECT_EQ(log->count("startMarkingDays") + log->count("startRemovingMarksOfMarker"), 0);
    page->markSelectionAs(kMarkerDot);
    ASSERT_EQ(log->count("startMarkingDays"), 1);
    ASSERT_EQ(log->lastDays.size(), 2u);
    // The days reach the job in selection order, so the second day is 9 July.
    EXPECT_EQ(log->lastDays[1]->dayNum(), 9);
    page->removeMarksOf(kMarkerDot);
    page->removeAllMarks();
    page->deleteEventsFromCalendar(
        YearViewEventLoader::DeletionCalendars::calendarWithUID(QStringLiteral("work")));
    EXPECT_EQ(log->count("startRemovingMarksOfMarker"), 1);
    EXPECT_EQ(log->count("startRemovingAllMarksFromDays"), 1);
    EXPECT_EQ(log->count("startDeletingEventsFromDays"), 1);
    EXPECT_EQ(log->lastText, QStringLiteral("work"));
}

// With nothing selected no popup opens. With 12 August selected the popup opens with empty text,
// and 30 February is refused because it does not exist.
TEST_F(YearViewSelectionFixture, NotesNeedAMarkerStoreOrNotesOfTheDay) {
    EXPECT_TRUE(page->canEditNotesForSelection());  // a marker store exists
    page->editNotesForSelection();
    EXPECT_EQ(log->count("notesPopupShow"), 0);
    select({{12, 8}});
    page->editNotesForSelection();
    EXPECT_EQ(log->count("notesPopupShow"), 1);
    EXPECT_EQ(log->lastText, QString());
    EXPECT_FALSE(page->editNotesForDayMonthWithString(30, 2, QStringLiteral("x")));

    // Without a marker store only a day that has notes can take them.
    markers->setCalendarType(Calendar::kTypeNormal);
    ASSERT_FALSE(delegate->calendarSources->firstMarkerCalendar());
    EXPECT_FALSE(page->canEditNotesForSelection());
    EXPECT_FALSE(page->editNotesForDayMonthWithString(12, 8, QStringLiteral("x")));
    fillFromThread(page,
                   {{makeAllDay(2024, 8, 12, "N", QStringLiteral("Zolt:Notes"), "old"), markers}});
    // Once 12 August has a notes event, notes become editable again, even without a marker store.
    EXPECT_TRUE(page->canEditNotesForSelection());
    EXPECT_TRUE(page->editNotesForDayMonthWithString(12, 8, QStringLiteral("x")));
    page->deHighlightAll();
    EXPECT_FALSE(page->canEditNotesForSelection());
}

// Information and Edit do nothing with an empty selection.
TEST_F(YearViewSelectionFixture, InfoAndEditActOnTheFirstSelectedDay) {
    page->menuCommandInformation(QVariant());
    page->menuCommandEdit(QVariant());
    EXPECT_EQ(log->count("dayPopupShow"), 0);
    EXPECT_TRUE(area->calls.isEmpty());

    // 20 October is selected before 3 October, and both commands act on 20 October.
    select({{20, 10}, {3, 10}});
    page->menuCommandInformation(QVariant());
    EXPECT_EQ(log->lastCell, page->cellForDayAndMonth(20, 10));
    page->menuCommandEdit(QVariant());
    EXPECT_EQ(area->calls, (QStringList{"showWeekView", "showWeekOfDay"}));
    ASSERT_TRUE(area->week);
    EXPECT_EQ(area->week->dayNum(), 20);
    EXPECT_EQ(page->numberOfSelectedDays(), 0);  // switching to the week clears it
    EXPECT_EQ(log->count("dayPopupClose"), 1);

    // Not on a page lower than the year pane's minimum.
    select({{20, 10}});
    // Because of this shorter frame, Information opens no second popup, so the count stays 1.
    page->setFrame(QRectF(0, 23, 1000, 251));
    page->menuCommandInformation(QVariant());
    EXPECT_EQ(log->count("dayPopupShow"), 1);
}

// A date in 2025 is ignored by the 2024 page. Going to a week asks only for showWeekOfDay, unlike
// Edit, which first asks for showWeekView.
TEST_F(YearViewSelectionFixture, ThePopupMovesOnlyWithinThePagesYear) {
    page->advancePopupToDate(MyDate::dateWithDayMonthYear(2, 2, 2025));
    EXPECT_EQ(log->count("dayPopupShow"), 0);
    page->advancePopupToDate(MyDate::dateWithDayMonthYear(2, 2, 2024));
    EXPECT_EQ(log->lastCell, page->cellForDayAndMonth(2, 2));
    page->popupGotoWeek(MyDate::dateWithDayMonthYear(2, 2, 2024));
    EXPECT_EQ(area->calls, QStringList{"showWeekOfDay"});
}

TEST_F(YearViewSelectionFixture, AFinishedJobUpdatesTheWeekViewOnTheMainThread) {
    std::thread job([model = page->model()] { model->threadedUpdateView(); });
    job.join();
    ASSERT_TRUE(testsupport::waitUntil([&] { return area->calls.contains("updateWeekView"); }));
    EXPECT_TRUE(area->onMain);
}

}  // namespace

#include "YearViewSelectionTest.moc"
