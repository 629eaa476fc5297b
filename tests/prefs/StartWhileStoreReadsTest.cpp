// A start whose window comes up while the store still reads its calendars: the
// year pages are made ahead, a turn of the event loop each, and the launch's
// end places them once the calendars are known. Whatever came into the store
// in between, the shown page and the week show every event after the start;
// the pages are those of the years around today even when the day turned into
// another year while they were made ahead.

#include "data/MyDate.h"
#include "data/YearViewEventLoader.h"
#include "platform/foundation/Threads.h"
#include "platform/kit/Window.h"
#include "platform/store/Store.h"
#include "shell/AppDelegate.h"
#include "shell/MainWindowCtrl.h"
#include "support/StoreBuilder.h"
#include "support/TestSupport.h"
#include "support/WiredZolt.h"
#include "weekview/WeekView.h"
#include "weekview/WeekdayView.h"
#include "yearview/YearView.h"
#include "yearview/YearViewCell.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <set>

namespace {

// A timed event on `day` from `hour` for an hour, in local time.
QByteArray eventOn(const QString& uid, const QDate& day, int hour) {
    const QString start = day.toString(QStringLiteral("yyyyMMdd")) +
                          QStringLiteral("T%1").arg(hour, 2, 10, QLatin1Char('0')) +
                          QStringLiteral("0000");
    const QString end = day.toString(QStringLiteral("yyyyMMdd")) +
                        QStringLiteral("T%1").arg(hour + 1, 2, 10, QLatin1Char('0')) +
                        QStringLiteral("0000");
    return testsupport::eventFile(
        uid, {QStringLiteral("DTSTART:") + start, QStringLiteral("DTEND:") + end,
              QStringLiteral("SUMMARY:") + uid});
}

// The year pages that stand alone: made ahead, not placed yet.
std::set<YearView*> pagesMadeAhead() {
    std::set<YearView*> pages;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* page = qobject_cast<YearView*>(widget)) pages.insert(page);
    return pages;
}

std::set<QString> uidsOf(const std::vector<EventDayPtr>& records) {
    std::set<QString> uids;
    for (const EventDayPtr& record : records)
        if (record && record->event()) uids.insert(record->event()->uid());
    return uids;
}

class StartWhileStoreReadsFixture : public testsupport::WiredZoltFixture {
protected:
    void SetUp() override {
        prepareWorkStore();
        today = QDate::currentDate();
        ASSERT_TRUE(storeFiles.write(QStringLiteral("work"), QStringLiteral("before.ics"),
                                     eventOn(QStringLiteral("before"), today, 9)));
        // The reading waits before it knows the calendars until the test lets it on.
        calstore::Store::setBeforeKnowingCalendarsForTesting([this] {
            held = true;
            while (!released) foundation::sleepFor(0.002);
        });
    }
    void TearDown() override {
        released = true;
        closeWiredZolt();
        calstore::Store::setBeforeKnowingCalendarsForTesting({});
    }

    // Starts as main() does, with the store read in the background, until the
    // window is up and the reading waits.
    void startWhileReading() {
        MainWindowCtrl::resetSharedWinController();
        delegate = std::make_unique<AppDelegate>();
        kit::Action::setApplicationDelegate(delegate.get());
        testsupport::wireZoltAfterSetup(*delegate);
        delegate->awakeFromNib();
        calstore::Store::openDefaultStoreInBackground();
        ASSERT_TRUE(testsupport::waitUntil([this] { return held.load(); }));
        delegate->applicationWillFinishLaunching();
        delegate->applicationDidFinishLaunching();
        controller = MainWindowCtrl::sharedWinController();
        ASSERT_TRUE(controller && controller->window() && controller->window()->isVisible());
        EXPECT_EQ(controller->currentYearView(), nullptr);
    }

    // Lets the reading on and waits until the launch's end has placed the
    // pages and the loaders have filled them.
    void finishReading() {
        released = true;
        ASSERT_TRUE(testsupport::waitUntil([this] {
            auto* page = qobject_cast<YearView*>(controller->currentYearView());
            return page && page->eventsLoaded() && YearViewEventLoader::taskCounts().toDo == 0 &&
                   calstore::Store::defaultCalendarStore()->isLoaded();
        }));
    }

    QDate today;
    std::atomic<bool> held{false};
    std::atomic<bool> released{false};
};

TEST_F(StartWhileStoreReadsFixture, ThePagesMadeAheadShowEveryEventThatCameInBetween) {
    startWhileReading();
    // The shown year's page is made first; an event comes while the others are made.
    ASSERT_TRUE(testsupport::waitUntil([] { return !pagesMadeAhead().empty(); }));
    const std::set<YearView*> ahead = pagesMadeAhead();
    ASSERT_TRUE(storeFiles.write(QStringLiteral("work"), QStringLiteral("between.ics"),
                                 eventOn(QStringLiteral("between"), today, 14)));
    finishReading();

    auto* shown = qobject_cast<YearView*>(controller->currentYearView());
    ASSERT_TRUE(shown);
    EXPECT_TRUE(ahead.count(shown)) << "the shown page is not the one made ahead";
    EXPECT_TRUE(pagesMadeAhead().empty()) << "a page made ahead was left standing alone";
    const std::set<QString> both{QStringLiteral("before"), QStringLiteral("between")};
    EXPECT_TRUE(testsupport::waitUntil([&] {
        const YearViewCellPtr cell = shown->cellForDayAndMonth(today.day(), today.month());
        return cell && uidsOf(*cell->events()) == both;
    }));
    auto* week = qobject_cast<WeekView*>(controller->currentWeekView());
    ASSERT_TRUE(week);
    EXPECT_TRUE(testsupport::waitUntil([&] {
        for (WeekdayView* column : week->viewSet())
            if (column->date() && column->date()->yearNum() == today.year() &&
                column->date()->monthNum() == today.month() &&
                column->date()->dayNum() == today.day())
                return uidsOf(column->events()) == both;
        return false;
    }));
}

// The pages stand for the years around today as the launch ends: made ahead
// for another year, they are made again. The case: how many years later the
// launch ends than the pages were made.
class PagesAroundTodayFixture : public StartWhileStoreReadsFixture,
                                public ::testing::WithParamInterface<int> {};

TEST_P(PagesAroundTodayFixture, ThePagesAreOfTheYearsAroundTodayAsTheLaunchEnds) {
    startWhileReading();
    ASSERT_TRUE(testsupport::waitUntil([] { return pagesMadeAhead().size() == 3; }));
    const int year = today.year() + GetParam();
    delegate->today = MyDate::dateWithDayMonthYear(1, 1, year);
    finishReading();
    const kit::View* views[] = {controller->pastYearView(), controller->currentYearView(),
                                controller->futureYearView()};
    for (int slot = 0; slot < 3; ++slot) {
        auto* page = qobject_cast<const YearView*>(views[slot]);
        ASSERT_TRUE(page);
        EXPECT_EQ(page->year(), year + slot - 1) << "slot " << slot;
        EXPECT_EQ(page->superview(), controller->currentYearView()->superview());
    }
    EXPECT_TRUE(pagesMadeAhead().empty());
}

INSTANTIATE_TEST_SUITE_P(YearsLater, PagesAroundTodayFixture, ::testing::Values(0, 1));

}  // namespace
