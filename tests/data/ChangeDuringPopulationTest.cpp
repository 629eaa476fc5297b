// A change the store takes in while a population of the page's year runs is
// on the page once both are through: the update is applied after the
// population's adds, never before them, where the population would add the
// event as it read it (beside the update's entries, or in their place on a
// page it reloads).
#include "YearViewEventLoaderTestSupport.h"

#include <QDate>

#include <memory>
#include <string>
#include <vector>

using namespace loadertest;

namespace {

class ChangeDuringPopulationFixture : public LoaderFixture {
protected:
    void TearDown() override {
        YearViewEventLoader::setBeforeWaitingForPopulationForTesting({});
        for (const auto& hold : holds) hold->gate.open();
        LoaderFixture::TearDown();
    }

    // What holds one population and tells that an update waits for it; kept
    // by the fixture, as the jobs may still look at it when a check failed.
    struct Hold {
        Gate gate;
        std::atomic<bool> once{false};
        std::atomic<bool> waiting{false};
    };
    Hold& newHold() { return *holds.emplace_back(std::make_unique<Hold>()); }

    std::vector<std::unique_ptr<Hold>> holds;
};

TEST_F(ChangeDuringPopulationFixture, UpdateArrivingWhileThePopulationRunsIsAppliedAfterIt) {
    struct Case {
        const char* name;
        int year;
        bool reload;  // the page was loaded before the population began
        bool stop;    // the population is stopped while the update waits for it
    };
    const Case cases[] = {{"first load", 2032, false, false},
                          {"reload", 2033, true, false},
                          {"stopped while the update waits", 2034, true, true}};
    for (const Case& c : cases) {
        const QString y = QString::number(c.year);
        writeAllDay(QStringLiteral("work"), QStringLiteral("moved") + y, y + QStringLiteral("0315"),
                    y + QStringLiteral("0316"));
        writeAllDay(QStringLiteral("home"), QStringLiteral("other") + y, y + QStringLiteral("0316"),
                    y + QStringLiteral("0317"));
    }
    open();

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString moved = QStringLiteral("moved%1").arg(c.year);
        const QString other = QStringLiteral("other%1").arg(c.year);
        auto page = std::make_shared<TestPage>(c.year);
        const auto loader = YearViewEventLoader::eventLoaderForYear(c.year);
        if (c.reload) loader->populateView(page);

        // The population has read the store and is held before its first add.
        Hold* hold = &newHold();
        page->beforeAdd = [hold] {
            if (!hold->once.exchange(true)) hold->gate.pass();
        };
        loader->startPopulatingView(page);
        ASSERT_TRUE(testsupport::waitUntil([&] { return hold->gate.reached(); }));

        // The store takes in a move of the event, and the page is told.
        const auto events = eventsWithUID(moved);
        ASSERT_EQ(events.size(), 1);
        events.first()->setStartDate(events.first()->startDate().addDays(5));
        events.first()->setEndDate(events.first()->endDate().addDays(5));
        ASSERT_TRUE(store->saveEvent(events.first(), calstore::Span::AllEvents));
        YearViewEventLoader::setBeforeWaitingForPopulationForTesting(
            [hold, year = c.year](int waitedYear) {
                if (waitedYear == year) hold->waiting = true;
            });
        const auto job = YearViewEventLoader::newEventLoaderForYear(c.year);
        job->startUpdatingEventsFromView({{moved, YearViewEventLoader::kEventChanged}}, page);
        // The update has either been applied already or waits for the population.
        ASSERT_TRUE(
            testsupport::waitUntil([&] { return hold->waiting.load() || !job->isRunning(); }));
        EXPECT_TRUE(job->isRunning());

        // A population stopped meanwhile (as at the quit, or when the loader
        // is dropped) empties its page and lets the update go on.
        if (c.stop) loader->stopPopulating();
        hold->gate.open();
        ASSERT_TRUE(finished(job));
        ASSERT_TRUE(finished(loader));
        YearViewEventLoader::setBeforeWaitingForPopulationForTesting({});
        page->beforeAdd = nullptr;
        EXPECT_EQ(page->daysOf(moved), QStringList{QStringLiteral("03-20")});
        if (c.stop) {
            EXPECT_TRUE(page->daysOf(other).isEmpty());
            EXPECT_EQ(page->entryCount(), 1);
            continue;
        }
        EXPECT_EQ(page->daysOf(other), QStringList{QStringLiteral("03-16")});
        EXPECT_EQ(page->entryCount(), 2);
        EXPECT_TRUE(page->loaded());
    }
}

// Every entry of the page as "UID MM-dd", sorted.
std::string entriesOf(const TestPage& page, int year) {
    QStringList entries;
    for (QDate day(year, 1, 1); day.year() == year; day = day.addDays(1)) {
        const auto cell = page.eventsForDayAndMonth(day.day(), day.month());
        for (const EventDayPtr& entry : *cell)
            entries << entry->event()->uid() + day.toString(QStringLiteral(" MM-dd"));
    }
    entries.sort();
    return entries.join(QStringLiteral(", ")).toStdString();
}

// A calendar the store took in just before a population read the calendars,
// and that the page hears of once the population has begun, is on the page
// once: the population reads it and the add for it replaces what it added.
TEST_F(ChangeDuringPopulationFixture,
       ACalendarAddedAsThePopulationReadsTheCalendarsIsOnThePageOnce) {
    struct Case {
        const char* name;
        int year;
        bool reload;  // the page was loaded before the population began
    };
    const Case cases[] = {{"first load", 2035, false}, {"reload", 2036, true}};
    // The files, and the days an independent reading of them gives.
    addCalendar(QStringLiteral("trips"), QStringLiteral("Trips"));
    struct File {
        QString folder, uid;
        QDate first, last;
    };
    std::vector<File> files;
    for (const Case& c : cases) {
        const QString y = QString::number(c.year);
        files.push_back({QStringLiteral("work"), QStringLiteral("work") + y, QDate(c.year, 3, 15),
                         QDate(c.year, 3, 15)});
        files.push_back({QStringLiteral("home"), QStringLiteral("home") + y, QDate(c.year, 3, 16),
                         QDate(c.year, 3, 17)});
        files.push_back({QStringLiteral("trips"), QStringLiteral("trip") + y, QDate(c.year, 7, 10),
                         QDate(c.year, 7, 13)});
        // Over the turn of the year: on two pages.
        files.push_back({QStringLiteral("trips"), QStringLiteral("turn") + y, QDate(c.year, 12, 30),
                         QDate(c.year + 1, 1, 2)});
    }
    for (const File& file : files)
        writeAllDay(file.folder, file.uid, file.first.toString(QStringLiteral("yyyyMMdd")),
                    file.last.addDays(1).toString(QStringLiteral("yyyyMMdd")));
    const auto expectedEntries = [&](int year) {
        QStringList entries;
        for (const File& file : files)
            for (QDate day = file.first; day <= file.last; day = day.addDays(1))
                if (day.year() == year)
                    entries << file.uid + day.toString(QStringLiteral(" MM-dd"));
        entries.sort();
        return entries.join(QStringLiteral(", ")).toStdString();
    };
    open();
    const CalendarPtr trips = calendarNamed(QStringLiteral("Trips"));
    ASSERT_TRUE(trips);

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto page = std::make_shared<TestPage>(c.year);
        const auto loader = YearViewEventLoader::eventLoaderForYear(c.year);
        if (c.reload) loader->populateView(page);

        // The population has read the calendars, the new one among them, and
        // is held before its first add.
        Hold* hold = &newHold();
        page->beforeAdd = [hold] {
            if (!hold->once.exchange(true)) hold->gate.pass();
        };
        loader->startPopulatingView(page);
        ASSERT_TRUE(testsupport::waitUntil([&] { return hold->gate.reached(); }));

        // The page hears of the new calendar now.
        YearViewEventLoader::setBeforeWaitingForPopulationForTesting(
            [hold, year = c.year](int waitedYear) {
                if (waitedYear == year) hold->waiting = true;
            });
        const auto adder = YearViewEventLoader::newEventLoaderForYear(c.year);
        adder->startPopulatingFromCalsToView({trips}, page);
        ASSERT_TRUE(
            testsupport::waitUntil([&] { return hold->waiting.load() || !adder->isRunning(); }));

        hold->gate.open();
        ASSERT_TRUE(finished(adder));
        ASSERT_TRUE(finished(loader));
        YearViewEventLoader::setBeforeWaitingForPopulationForTesting({});
        page->beforeAdd = nullptr;
        EXPECT_EQ(entriesOf(*page, c.year), expectedEntries(c.year));
        EXPECT_TRUE(page->loaded());
    }
}

}  // namespace
