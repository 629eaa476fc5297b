// The history of Edit › Undo: how its steps are grouped (nested actions, a
// job carrying its action to its thread), named, and bounded.
#include "data/UndoHistory.h"

#include "platform/foundation/Threads.h"
#include "support/TestSupport.h"

#include <QByteArray>

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <thread>

namespace {

class UndoHistoryFixture : public ::testing::Test {
protected:
    void SetUp() override { history.clear(); }
    void TearDown() override {
        history.clear();
        history.setMaxBytes(UndoHistory::kMaxBytes);
    }
    // What the store notes for a file it writes, here without a store.
    static void written(const QString& path, std::optional<QByteArray> before,
                        std::optional<QByteArray> after, bool folder = false) {
        const calstore::ChangeRecordPtr record = calstore::RecordingScope::current();
        ASSERT_TRUE(record);
        record->note(path, std::move(before), std::move(after), folder);
    }
    static QByteArray event(const QString& title) {
        return "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nUID:x\r\nSUMMARY:" + title.toUtf8() +
               "\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
    }

    UndoHistory& history = UndoHistory::shared();
};

TEST_F(UndoHistoryFixture, StepsAreNamedByVerbAndWhatTheyChanged) {
    using Verb = UndoHistory::Verb;
    {
        const UndoHistory::Scope move(Verb::Move);
        written("/s/work/a.ics", event("Dentist"), event("Dentist"));
    }
    EXPECT_EQ(history.undoName(), QStringLiteral("Move of \"Dentist\""));
    {
        const UndoHistory::Scope remove(Verb::Delete);
        for (const char* name : {"/s/work/a.ics", "/s/work/b.ics", "/s/work/c.ics"})
            written(QString::fromLatin1(name), event("Old"), std::nullopt);
    }
    EXPECT_EQ(history.undoName(), QStringLiteral("Delete of 3 Events"));
    {
        const UndoHistory::Scope remove(Verb::DeleteCalendar);
        written("/s/work/a.ics", event("Old"), std::nullopt);
        written("/s/work/displayname", QByteArray("Work\n"), std::nullopt);
        written("/s/work", QByteArray(), std::nullopt, true);
    }
    EXPECT_EQ(history.undoName(), QStringLiteral("Delete of Calendar “Work”"));
    {
        const UndoHistory::Scope rename(Verb::Rename);
        written("/s/work/displayname", QByteArray("Work\n"), QByteArray("Office\n"));
    }
    EXPECT_EQ(history.undoName(), QStringLiteral("Rename of Calendar “Office”"));
    // An action that wrote nothing is no step.
    { const UndoHistory::Scope nothing(Verb::Edit); }
    EXPECT_EQ(history.undoCount(), 4);
}

// An action called inside another is part of it; a job started inside an
// action writes into it, and the step comes once the job is done.
TEST_F(UndoHistoryFixture, NestedActionsAndTheirJobsAreOneStep) {
    using Verb = UndoHistory::Verb;
    std::atomic<bool> release{false}, wrote{false};
    {
        const UndoHistory::Scope edit(Verb::Edit);
        written("/s/work/a.ics", event("A"), event("B"));
        {
            const UndoHistory::Scope inner(Verb::Move);
            written("/s/work/b.ics", event("C"), event("D"));
        }
        foundation::startThread([action = UndoHistory::currentAction(), &release, &wrote] {
            const UndoHistory::JobScope job(action);
            written("/s/work/c.ics", std::nullopt, event("E"));
            wrote = true;
            while (!release) std::this_thread::yield();
        });
    }
    ASSERT_TRUE(testsupport::waitUntil([&] { return wrote.load(); }));
    // The job still holds the action: no step yet, and nothing of it elsewhere.
    EXPECT_EQ(history.undoCount(), 0);
    EXPECT_FALSE(UndoHistory::currentAction());
    release = true;
    ASSERT_TRUE(testsupport::waitUntil([&] { return history.undoCount() == 1; }));
    EXPECT_EQ(history.undoName(), QStringLiteral("Edit of 3 Events"));
}

// Past the bound of kept bytes the oldest steps go first; the newest stays
// whatever its size.
TEST_F(UndoHistoryFixture, TheOldestStepsGoPastTheBound) {
    history.setMaxBytes(3000);
    for (int i = 0; i < 5; ++i) {
        const UndoHistory::Scope move(UndoHistory::Verb::Move);
        written(QStringLiteral("/s/work/%1.ics").arg(i),
                event(QStringLiteral("E%1").arg(i)) + QByteArray(500, 'x'),
                event(QStringLiteral("E%1").arg(i)) + QByteArray(500, 'y'));
    }
    EXPECT_EQ(history.undoCount(), 2);
    EXPECT_EQ(history.undoName(), QStringLiteral("Move of \"E4\""));
    {
        const UndoHistory::Scope huge(UndoHistory::Verb::Import);
        written("/s/work/big.ics", std::nullopt, event("Big") + QByteArray(10000, 'z'));
    }
    EXPECT_EQ(history.undoCount(), 1);
    EXPECT_EQ(history.undoName(), QStringLiteral("Import of \"Big\""));
}

}  // namespace
