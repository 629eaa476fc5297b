// Changes that other programs make under the store's root: each reported once,
// with the right lists, on the main thread; the store's own writes never.
#include "StoreTestSupport.h"

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/store/StoreHooks.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <functional>

#include <sys/stat.h>

using namespace calstore;
using namespace storetest;

namespace {

// Every change notification the store posts, as "name: +inserted ~updated -deleted".
class Recorder {
public:
    // Subscribes to the three notification names, only for posts whose sender is this store.
    // `this` is the observer token, so the destructor can drop all three registrations with one
    // call. Each callback builds one line from the name and the three uid lists and appends it to
    // `lines`.
    explicit Recorder(const StorePtr& store) {
        for (const QString& name : {Store::calendarsChangedExternallyNotification,
                                    Store::eventsChangedExternallyNotification,
                                    Store::tasksChangedExternallyNotification})
            foundation::NotificationCenter::defaultCenter().addObserver(
                this, name, store.get(), [this](const foundation::Notification& n) {
                    // Checked on every notification, so a post delivered on the watcher's own
                    // thread or any other thread fails the test at once.
                    EXPECT_TRUE(foundation::isMainThread());
                    // Only three names are registered, so anything that is neither calendars nor
                    // events must be tasks.
                    QString line = n.name == Store::calendarsChangedExternallyNotification
                                       ? QStringLiteral("calendars:")
                                   : n.name == Store::eventsChangedExternallyNotification
                                       ? QStringLiteral("events:")
                                       : QStringLiteral("tasks:");
                    // The signs come in a fixed order: inserted, then updated, then deleted,
                    // whatever order the userInfo holds. Within one list the uids keep the store's
                    // order. For example, inserted ["other"] and deleted ["a", "new"] give
                    // "events: +other -a -new".
                    for (const auto& [key, sign] : {std::pair{Store::insertedRecordsKey, '+'},
                                                    std::pair{Store::updatedRecordsKey, '~'},
                                                    std::pair{Store::deletedRecordsKey, '-'}}) {
                        EXPECT_TRUE(n.userInfo.contains(key));  // present even when empty
                        for (const QString& uid : n.userInfo.value(key).toStringList())
                            line += QStringLiteral(" ") + QLatin1Char(sign) + uid;
                    }
                    // Lines are kept in the order the store posts them. So a step that changes
                    // both calendars and events expects the calendars line first, as in
                    // "calendars: +club" followed by "events: +match".
                    lines << line;
                });
    }
    // Must run before the Recorder is gone, because every callback captures `this`.
    ~Recorder() { foundation::NotificationCenter::defaultCenter().removeObserver(this); }
    // Returns what arrived and clears it, so each check sees only the notifications since the
    // previous take.
    QStringList take() {
        QStringList out = lines;
        lines.clear();
        return out;
    }
    QStringList lines;
};

// One event file with the given uid and title and a fixed start of 1 March 2024 at 10:00 with no
// zone. A step can change just the title to make an in-place edit, or reuse the uid to test moves.
QByteArray simple(const QString& uid, const QString& title) {
    return eventFile(
        uid, {QStringLiteral("DTSTART:20240301T100000"), QStringLiteral("SUMMARY:") + title});
}

}  // namespace

// Adds nothing to BerlinFixture; it only gives these tests their own fixture name.
class StoreChangesFixture : public BerlinFixture {};

// The steps run in order against one directory and one store, and each step starts from what the
// steps before it left. For example, n.ics is written in step one, rewritten, touched, renamed,
// then moved. So the order of the steps cannot be changed freely.
TEST_F(StoreChangesFixture, EachOutsideChangeIsReportedOnceWithItsLists) {
    // A step's name labels a failure through SCOPED_TRACE, and `expected` holds the notification
    // lines the following rescan must post, in order. An empty list means nothing may be posted.
    struct Step {
        const char* name;
        std::function<void(StoreDir&, const StorePtr&)> change;
        QStringList expected;
    };
    const std::vector<Step> steps = {
        {"a file added",
         [](StoreDir& d, const StorePtr&) {
             // A new file with a new uid is an insertion.
             d.write(QStringLiteral("home"), QStringLiteral("n.ics"),
                     simple(QStringLiteral("new"), QStringLiteral("New")));
         },
         {"events: +new"}},
        {"a file changed in place",
         [](StoreDir& d, const StorePtr&) {
             // Same file and same uid with a different title is an update, not a removal and an
             // insertion.
             d.write(QStringLiteral("home"), QStringLiteral("n.ics"),
                     simple(QStringLiteral("new"), QStringLiteral("Newer")));
         },
         {"events: ~new"}},
        {"a file touched without a change",
         [](StoreDir& d, const StorePtr&) {
             // Only the modification time changes: the bytes stay the same. The expected empty
             // list means a new time alone must not produce a report.
             const QString path = d.path(QStringLiteral("home/n.ics"));
             QFile f(path);
             ASSERT_TRUE(f.open(QIODevice::ReadWrite));
             // Moved a minute ahead so the time surely differs from the one left by the write in
             // the step before.
             f.setFileTime(QDateTime::currentDateTimeUtc().addSecs(60),
                           QFileDevice::FileModificationTime);
         },
         {}},
        {"a file renamed by a sync tool",
         [](StoreDir& d, const StorePtr&) {
             // A rename within the same folder keeps the uid, the calendar and the content, so
             // nothing is reported.
             QFile::rename(d.path(QStringLiteral("home/n.ics")),
                           d.path(QStringLiteral("home/renamed.ics")));
         },
         {}},
        {"a file moved to another calendar",
         [](StoreDir& d, const StorePtr&) {
             // The same uid now sits in another calendar's folder. It is reported as an update of
             // "new", not as a deletion and an insertion.
             QFile::rename(d.path(QStringLiteral("home/renamed.ics")),
                           d.path(QStringLiteral("work/n.ics")));
         },
         {"events: ~new"}},
        {"a file removed, another added, a third made unreadable",
         [](StoreDir& d, const StorePtr&) {
             // Three changes are made before a single rescan and come out as one events line.
             // Garbage in a.ics makes event "a" unreadable, so it counts as deleted next to the
             // removed "new".
             QFile::remove(d.path(QStringLiteral("work/n.ics")));
             d.write(QStringLiteral("work"), QStringLiteral("o.ics"),
                     simple(QStringLiteral("other"), QStringLiteral("Other")));
             d.write(QStringLiteral("home"), QStringLiteral("a.ics"), "garbage");
         },
         {"events: +other -a -new"}},
        {"a calendar folder added with an event",
         [](StoreDir& d, const StorePtr&) {
             // A new folder and an event inside it give two notifications from one rescan: the
             // calendar line comes before the events line.
             d.addCalendar(QStringLiteral("club"), QStringLiteral("Club"));
             d.write(QStringLiteral("club"), QStringLiteral("m.ics"),
                     simple(QStringLiteral("match"), QStringLiteral("Match")));
         },
         {"calendars: +club", "events: +match"}},
        {"a calendar renamed and another removed",
         [](StoreDir& d, const StorePtr&) {
             // Writes club's calendar again through the directory helper with a new title, which
             // is reported as an update. Removing the whole work folder deletes both the calendar
             // and its only event, "other".
             d.store.addCalendar(QStringLiteral("club"), QStringLiteral("Sports club"));
             QDir(d.path(QStringLiteral("work"))).removeRecursively();
         },
         {"calendars: ~club -work", "events: -other"}},
        {"the store's own writes",
         [](StoreDir&, const StorePtr& s) {
             // Every kind of write made through the store itself: an event edited, an event added
             // then removed, a calendar recoloured, and a calendar added then removed. The rescan
             // after them must post nothing, so the store's own writes are never reported back to
             // it.
             auto e = s->eventWithUIDOccurrence(QStringLiteral("match"), {});
             e->setTitle(QStringLiteral("Final"));
             ASSERT_TRUE(s->saveEvent(e, Span::AllEvents));
             auto fresh = Event::event();
             fresh->setCalendar(s->calendarWithUID(QStringLiteral("home")));
             fresh->setStartDate(QDateTime(QDate(2024, 3, 2), QTime(9, 0), Qt::UTC));
             fresh->setEndDate(QDateTime(QDate(2024, 3, 2), QTime(10, 0), Qt::UTC));
             ASSERT_TRUE(s->saveEvent(fresh, Span::AllEvents));
             ASSERT_TRUE(s->removeEvent(fresh, Span::AllEvents));
             auto club = s->calendarWithUID(QStringLiteral("club"));
             club->setColor(foundation::Rgba{255, 0, 0});
             ASSERT_TRUE(s->saveCalendar(club));
             auto more = Calendar::calendar();
             more->setTitle(QStringLiteral("More"));
             ASSERT_TRUE(s->saveCalendar(more));
             ASSERT_TRUE(s->removeCalendar(more));
         },
         {}},
        {"the unreadable file repaired",
         [](StoreDir& d, const StorePtr&) {
             // Event "a" was reported deleted when its file became garbage. Now that the file is
             // readable again, it comes back as an insertion, not an update.
             d.write(QStringLiteral("home"), QStringLiteral("a.ics"),
                     simple(QStringLiteral("a"), QStringLiteral("A again")));
         },
         {"events: +a"}},
    };
    // The directory is laid out before the store opens, so a.ics is part of the first load.
    StoreDir dir;
    dir.addCalendar(QStringLiteral("home"));
    dir.addCalendar(QStringLiteral("work"));
    dir.write(QStringLiteral("home"), QStringLiteral("a.ics"),
              simple(QStringLiteral("a"), QStringLiteral("A")));
    // Kept alive across the open and every step, so everything the store logs during them, such as
    // the unreadable file, goes to this capture.
    foundation::LogCapture log;
    const auto store = dir.open();
    // Created after open, so the first load is never recorded and the first step sees only its own
    // change.
    Recorder recorder(store);
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        step.change(dir, store);
        // Called on the test thread, and the notifications are checked right after it returns. So
        // rescan must post them before it returns, on this main thread.
        store->rescan();
        // Both sides are joined and turned into std::string so a mismatch prints both lists in
        // full.
        EXPECT_EQ(recorder.take().join(QLatin1Char('\n')).toStdString(),
                  step.expected.join(QLatin1Char('\n')).toStdString());
        // Nothing is reported twice.
        EXPECT_FALSE(store->rescan());
        // A second rescan with nothing new returns false and posts nothing. So each change is
        // reported exactly once.
        EXPECT_TRUE(recorder.take().isEmpty());
    }
    // The index followed every step.
    const auto events = query(store, berlinAt(2024, 1, 1), berlinAt(2025, 1, 1));
    QStringList titles;
    for (const auto& e : events) titles << e->title() + QLatin1Char('@') + e->calendar()->title();
    // Sorted so the check does not depend on the order the query returns.
    titles.sort();
    EXPECT_EQ(titles.join(QLatin1Char(',')), QStringLiteral("A again@home,Final@Sports club"));
}

// What was not reported shows by the next report: each report names only what
// changed since the one before.
TEST_F(StoreChangesFixture, TheWatchedStoreReportsOtherProgramsOnTheMainThread) {
    StoreDir dir;
    dir.addCalendar(QStringLiteral("home"));
    // No rescan is called in this test: every report must come from the watcher started below.
    const auto store = dir.open();
    Recorder recorder(store);
    store->startWatching();

    // The store's own writes, even with the watcher running, are not reported.
    auto own = Event::event();
    own->setCalendar(store->calendarWithUID(QStringLiteral("home")));
    own->setStartDate(berlinAt(2024, 3, 2, 9));
    own->setEndDate(berlinAt(2024, 3, 2, 10));
    // The store's own save happens first. If it were reported, the first line waited for below
    // would be its line instead of "+theirs".
    ASSERT_TRUE(store->saveEvent(own, Span::AllEvents));

    // Another program's file arrives the way sync tools write: renamed into
    // place. Its report is the first.
    auto theirs = [&](const QString& uid) {
        dir.write(QStringLiteral("home"), QStringLiteral(".x.tmp"), simple(uid, uid));
        QFile::rename(dir.path(QStringLiteral("home/.x.tmp")),
                      dir.path(QStringLiteral("home/") + uid + QStringLiteral(".ics")));
    };
    theirs(QStringLiteral("theirs"));
    // Polls until the watcher's report has reached the recorder on the main thread. The check
    // after it needs exactly one line, so no own-write line slipped in before it.
    ASSERT_TRUE(testsupport::waitUntil([&] { return !recorder.lines.isEmpty(); }));
    EXPECT_EQ(recorder.take(), QStringList{QStringLiteral("events: +theirs")});
    // The watcher also updated the index, not just posted a notification.
    EXPECT_TRUE(store->eventWithUIDOccurrence(QStringLiteral("theirs"), {}));

    // It is not reported again: the next report is of the next change.
    theirs(QStringLiteral("next"));
    // Exactly "+next": the earlier "theirs" is not named again.
    ASSERT_TRUE(testsupport::waitUntil([&] { return !recorder.lines.isEmpty(); }));
    EXPECT_EQ(recorder.take(), QStringList{QStringLiteral("events: +next")});
}

// A file written in place (the same file on disk, as `cat > file` and editors
// that do not rename leave it) is reported as soon as one renamed into place,
// not by the periodic rescan: the wait ends long before a rescan could come.
TEST_F(StoreChangesFixture, AFileWrittenInPlaceIsReportedWithoutWaitingForARescan) {
    constexpr double kWaitSeconds = 10;
    // The periodic rescan interval in milliseconds must be at least twice the wait. With a
    // 10-second wait it must be at least 20000, so a report within the wait cannot have come from
    // a rescan.
    static_assert(hooks::kRescanMilliseconds >= 2 * 1000 * kWaitSeconds,
                  "the wait must end before a periodic rescan");
    StoreDir dir;
    dir.addCalendar(QStringLiteral("home"));
    dir.write(QStringLiteral("home"), QStringLiteral("n.ics"),
              simple(QStringLiteral("n"), QStringLiteral("Before")));
    const auto store = dir.open();
    Recorder recorder(store);
    store->startWatching();
    // A file renamed into place is reported first: from then on no look at
    // the files is pending, and only the watcher can bring the next report.
    dir.write(QStringLiteral("home"), QStringLiteral(".x.tmp"),
              simple(QStringLiteral("first"), QStringLiteral("First")));
    // Once the renamed file has been reported, nothing from the start-up is still pending. Only
    // the watcher can bring the next report.
    QFile::rename(dir.path(QStringLiteral("home/.x.tmp")), dir.path(QStringLiteral("home/f.ics")));
    ASSERT_TRUE(testsupport::waitUntil([&] { return !recorder.lines.isEmpty(); }, kWaitSeconds));
    EXPECT_EQ(recorder.take(), QStringList{QStringLiteral("events: +first")});

    const QString path = dir.path(QStringLiteral("home/n.ics"));
    // Returns the file's inode number, or 0 when stat fails.
    auto inode = [&] {
        struct stat st {};
        return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : ino_t(0);
    };
    const ino_t before = inode();
    {
        // Scoped so the file is closed, with its bytes flushed, before the inode is compared and
        // the wait begins.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(simple(QStringLiteral("n"), QStringLiteral("After")));
    }
    // The same inode proves the file was written in place, not replaced by a rename, so this path
    // is the one under test.
    ASSERT_EQ(inode(), before);
    ASSERT_TRUE(testsupport::waitUntil([&] { return !recorder.lines.isEmpty(); }, kWaitSeconds));
    EXPECT_EQ(recorder.take(), QStringList{QStringLiteral("events: ~n")});
    // The index holds the new title, not only the notification.
    EXPECT_EQ(store->eventWithUIDOccurrence(QStringLiteral("n"), {})->title(),
              QStringLiteral("After"));
}
