// A change the store takes in while a population of the page's year runs is
// on the page once both are through: the update is applied after the
// population's adds, never before them, where the population would add the
// event as it read it (beside the update's entries, or in their place on a
// page it reloads).
#include "YearViewEventLoaderTestSupport.h"

#include <memory>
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

}  // namespace
