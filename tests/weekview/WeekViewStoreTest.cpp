// The week view's selection against a real store: the Delete key on a single
// and on a repeating event, and the selection dropped when another program
// changes the selected event's file.

#include "data/CalendarSources.h"
#include "data/EventDay.h"
#include "data/WritersTestSupport.h"
#include "data/YearViewEventLoaderTestSupport.h"
#include "platform/kit/Event.h"
#include "platform/store/Store.h"
#include "weekview/WeekView.h"

#include <QFile>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Each test starts from a store with two events in the work calendar: "single", one hour on 10
// March 2091, and "weekly", which repeats five times from 11 March. The week view is created on
// its own, not in a window.
class WeekViewStoreSelectionFixture : public loadertest::LoaderFixture {
protected:
    void SetUp() override {
        LoaderFixture::SetUp();
        // The services go back to their defaults before and after each test, so a sheet set by one
        // test, such as eventDeleteSheet below, cannot reach the next.
        WeekView::changeServices([](WeekView::Services& s) { s = WeekView::Services(); });
        writeTimed(QStringLiteral("work"), QStringLiteral("single"),
                   QStringLiteral("20910310T090000"), QStringLiteral("20910310T100000"));
        writeEvent(
            QStringLiteral("work"), QStringLiteral("weekly"),
            {QStringLiteral("DTSTART:20910311T090000Z"), QStringLiteral("DTEND:20910311T100000Z"),
             QStringLiteral("RRULE:FREQ=WEEKLY;COUNT=5")});
        // The store is opened only after both files are written, so its first scan finds both
        // events.
        open();
        view.reset(WeekView::initWithFrame(QRectF(0, 0, 800, 500)));
        // Deselect requests from the writers are passed to the view, which removes a selection
        // with that UID. The null check covers any request that comes while no view exists.
        hooks->weekViewDeselects = [this](const QString& uid) {
            if (view) view->deselectEventWithUID(uid);
        };
    }
    void TearDown() override {
        WeekView::changeServices([](WeekView::Services& s) { s = WeekView::Services(); });
        view.reset();
        LoaderFixture::TearDown();
    }

    // Wraps the first event the store returns for the UID in a new record and selects it. It
    // returns null when no event has that UID, so the tests assert on it before going on.
    EventDayPtr select(const QString& uid) {
        const auto events = eventsWithUID(uid);
        if (events.isEmpty()) return nullptr;
        auto record = std::make_shared<EventDay>();
        record->setEvent(events.first());
        view->selectEvent(record);
        return record;
    }
    // Backspace by default; the tests of deleting run with Delete as well.
    virtual int deleteKey() const { return kit::KeyCodes::Delete; }
    // The key event carries no characters, only the code from deleteKey, so each parameterised run
    // tests one key code.
    void pressDelete() {
        view->keyDown(kit::Event::keyEvent(kit::EventType::KeyDown, deleteKey(), QString()));
    }
    // Checks the calendar file on disk rather than the loaded store.
    bool fileExists(const QString& uid) const {
        return QFile::exists(dir.file(QStringLiteral("store/work/%1.ics").arg(uid)));
    }

    writerstest::ScopedHooks hooks;
    std::unique_ptr<WeekView> view;
};

// Backspace and Delete both delete the selected event.
class WeekViewDeleteKeyFixture : public WeekViewStoreSelectionFixture,
                                 public ::testing::WithParamInterface<int> {
protected:
    // GetParam is one of the two key codes given to the instantiation below.
    int deleteKey() const override { return GetParam(); }
};

// Each TEST_P of the fixture runs twice, once with each key code.
INSTANTIATE_TEST_SUITE_P(BackspaceAndDelete, WeekViewDeleteKeyFixture,
                         ::testing::Values(int(kit::KeyCodes::Delete),
                                           int(kit::KeyCodes::ForwardDelete)));

}  // namespace

TEST_P(WeekViewDeleteKeyFixture, DeleteRemovesASingleEventAtOnce) {
    pressDelete();  // nothing selected: nothing goes
    EXPECT_TRUE(fileExists(QStringLiteral("single")));

    ASSERT_TRUE(select(QStringLiteral("single")));
    pressDelete();
    EXPECT_FALSE(fileExists(QStringLiteral("single")));
    // The event is gone from the rescanned store as well as from disk.
    EXPECT_TRUE(eventsWithUID(QStringLiteral("single")).isEmpty());
    EXPECT_EQ(view->selection(), nullptr);
    EXPECT_TRUE(fileExists(QStringLiteral("weekly")));
}

TEST_P(WeekViewDeleteKeyFixture, DeleteOnARepeatingEventAsksFirst) {
    const EventDayPtr weekly = select(QStringLiteral("weekly"));
    ASSERT_TRUE(weekly);

    // No sheet to ask with: nothing is deleted.
    pressDelete();
    EXPECT_TRUE(fileExists(QStringLiteral("weekly")));
    // Because nothing was deleted, the selection stays as it was.
    EXPECT_EQ(view->selection(), weekly);

    EventDayPtr asked;
    WeekView::changeServices([&](WeekView::Services& s) {
        s.eventDeleteSheet = [&](WeekView*, const EventDayPtr& e) { asked = e; };
    });
    pressDelete();
    EXPECT_EQ(asked, weekly);
    EXPECT_TRUE(fileExists(QStringLiteral("weekly")));  // until the user confirms
    // The count of five comes from COUNT=5 in the rule.
    EXPECT_EQ(eventsWithUID(QStringLiteral("weekly")).size(), 5);

    // This call does what the sheet's OK button does.
    view->selectionGotDeleted();  // OK in the sheet
    EXPECT_FALSE(fileExists(QStringLiteral("weekly")));
    EXPECT_EQ(view->selection(), nullptr);

    // A second call with no selection must leave the other event alone.
    view->selectionGotDeleted();  // with no selection left, nothing happens
    EXPECT_TRUE(fileExists(QStringLiteral("single")));
}

TEST_F(WeekViewStoreSelectionFixture, AnotherProgramChangingTheSelectedEventClearsTheSelection) {
    const EventDayPtr single = select(QStringLiteral("single"));
    ASSERT_TRUE(single);

    // Another event's change leaves the selection.
    writeEvent(
        QStringLiteral("work"), QStringLiteral("weekly"),
        {QStringLiteral("DTSTART:20910311T100000Z"), QStringLiteral("DTEND:20910311T110000Z"),
         QStringLiteral("RRULE:FREQ=WEEKLY;COUNT=5")});
    // Only the other event's file changed, so the selected record is kept.
    ASSERT_TRUE(store->rescan());
    EXPECT_EQ(view->selection(), single);

    // The selected event's own file now has new times, so the rescan must drop the selection.
    writeTimed(QStringLiteral("work"), QStringLiteral("single"), QStringLiteral("20910310T120000"),
               QStringLiteral("20910310T130000"));
    ASSERT_TRUE(store->rescan());
    EXPECT_EQ(view->selection(), nullptr);
}
