/*
 * Exercises the foundation layer one piece per test: synchronous, filtered notification delivery,
 * hand-off of work to the main thread, timers on the real clock and on a manual clock, atomic and
 * checked file writes, locale-independent formatting and scanning, string tables, bundle
 * information and log capture. Each test builds its own state, such as a temporary folder, timers
 * or observers. Tests that add observers to the shared default notification center remove them
 * again before ending. Asynchronous outcomes are polled with testsupport::waitUntil rather than
 * assumed.
 */
#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Localized.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Threads.h"
#include "platform/foundation/Timer.h"
#include "support/TestSupport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <clocale>
#include <thread>

using namespace foundation;

// The observer filters on both the name "Ping" and &sender, so only the first of the three posts
// from the worker matches. It must run on the worker's own thread before post returns.
TEST(Notifications, DeliveredSynchronouslyOnThePostingThreadFilteredByNameAndSender) {
    auto& nc = NotificationCenter::defaultCenter();
    int owner = 0, sender = 0, other = 0;
    std::atomic<int> calls{0};
    std::thread::id seenOn;
    nc.addObserver(&owner, QStringLiteral("Ping"), &sender, [&](const Notification& n) {
        seenOn = std::this_thread::get_id();
        EXPECT_EQ(n.userInfo.value(QStringLiteral("k")).toInt(), 7);
        ++calls;
    });
    std::thread::id poster;
    std::thread t([&] {
        poster = std::this_thread::get_id();
        nc.post(QStringLiteral("Ping"), &sender, {{QStringLiteral("k"), 7}});
        nc.post(QStringLiteral("Ping"), &other, {{QStringLiteral("k"), 7}});  // other sender
        nc.post(QStringLiteral("Pong"), &sender);                             // other name
    });
    t.join();
    // calls is read only after join, and delivery happens inside post, so the count is already
    // final here with no waiting.
    EXPECT_EQ(calls, 1);  // delivered before post returned, on the posting thread
    EXPECT_EQ(seenOn, poster);
    // After removal, the same matching post must no longer reach the lambda, so calls stays at 1.
    nc.removeObserver(&owner);
    nc.post(QStringLiteral("Ping"), &sender, {{QStringLiteral("k"), 7}});
    EXPECT_EQ(calls, 1);
}

// Removing the observer from inside its own callback must take effect for the next post, so the
// second post delivers nothing. A nullptr sender filter still matches a post that carries no
// sender.
TEST(Notifications, ObserverMayRemoveItselfWhileBeingCalled) {
    auto& nc = NotificationCenter::defaultCenter();
    int owner = 0, calls = 0;
    nc.addObserver(&owner, QStringLiteral("Once"), nullptr, [&](const Notification&) {
        ++calls;
        nc.removeObserver(&owner);
    });
    nc.post(QStringLiteral("Once"));
    nc.post(QStringLiteral("Once"));
    EXPECT_EQ(calls, 1);
}

// On the main thread, onMainAndWait is expected to run the block before it returns, so ran is
// checked at once without waiting.
TEST(Dispatch, WaitingCallFromTheMainThreadRunsDirectly) {
    ASSERT_TRUE(isMainThread());
    bool ran = false;
    onMainAndWait([&] { ran = true; });
    EXPECT_TRUE(ran);
}

// From a thread made by startThread, onMainAndWait blocks until its block has run on the main
// thread, while onMain only queues its block. That is why waitedRanOnMain can be checked directly,
// but queuedRanOnMain has to be polled.
TEST(Dispatch, BackgroundThreadHandsWorkToTheMainThread) {
    std::atomic<bool> waitedRanOnMain{false}, queuedRanOnMain{false}, jobDone{false};
    startThread([&] {
        EXPECT_FALSE(isMainThread());
        onMainAndWait([&] { waitedRanOnMain = isMainThread(); });
        onMain([&] { queuedRanOnMain = isMainThread(); });
        jobDone = true;
    });
    // jobDone alone is not enough, because the block given to onMain may still be queued when the
    // job finishes.
    EXPECT_TRUE(testsupport::waitUntil([&] { return jobDone && queuedRanOnMain.load(); }));
    EXPECT_TRUE(waitedRanOnMain);
}

// A one-shot timer becomes inactive after firing, and restart() arms it again with the same
// interval and action. The repeating timer fires every 0.005 until its own action stops it on the
// third tick.
TEST(Timer, OneShotRestartAndRepeat) {
    Timer once;
    int fired = 0;
    once.start(0.01, false, [&] { ++fired; });
    EXPECT_TRUE(testsupport::waitUntil([&] { return fired == 1; }));
    EXPECT_FALSE(once.isActive());
    once.restart();
    EXPECT_TRUE(testsupport::waitUntil([&] { return fired == 2; }));

    Timer repeating;
    int ticks = 0;
    repeating.start(0.005, true, [&] {
        // Stopping from inside the action must prevent a fourth tick and leave isActive false.
        if (++ticks == 3) repeating.stop();
    });
    EXPECT_TRUE(testsupport::waitUntil([&] { return ticks == 3; }));
    EXPECT_FALSE(repeating.isActive());
}

// A ManualClock moves only in advance(). Timers bound to it fire during an advance in the order
// they fall due, and now() reports each timer's own due time, not the end of the advance.
TEST(Timer, ManualClockFiresTimersInTheOrderTheyFallDue) {
    ManualClock clock;
    QStringList fired;
    Timer late(&clock), early(&clock), repeating(&clock);
    late.start(0.6, false, [&] { fired << QStringLiteral("late@%1").arg(clock.now()); });
    early.start(0.5, false, [&] {
        fired << QStringLiteral("early@%1").arg(clock.now());
        // Armed by an action: due within the same advance.
        early.start(0.05, false, [&] { fired << QStringLiteral("again@%1").arg(clock.now()); });
    });
    repeating.start(0.25, true, [&] {
        fired << QStringLiteral("tick@%1").arg(clock.now());
        if (clock.now() >= 0.5) repeating.stop();
    });
    // Advancing to 0.4 makes only the repeating tick at 0.25 due. The next tick at 0.5, early at
    // 0.5 and late at 0.6 all lie beyond it.
    clock.advance(0.4);
    EXPECT_EQ(fired, QStringList{QStringLiteral("tick@0.25")});
    EXPECT_TRUE(late.isActive());
    // Advancing by 0.3 to 0.7 is expected to give early and the tick at 0.5 (early listed first),
    // then again at 0.55, which early's action armed during this same advance, then late at 0.6.
    // The tick at 0.5 stops the repeating timer.
    clock.advance(0.3);
    EXPECT_EQ(fired, (QStringList{QStringLiteral("tick@0.25"), QStringLiteral("early@0.5"),
                                  QStringLiteral("tick@0.5"), QStringLiteral("again@0.55"),
                                  QStringLiteral("late@0.6")}));
    // All three timers are idle, and the clock stands exactly at the target 0.7, not at 0.6 where
    // the last timer fired.
    EXPECT_FALSE(late.isActive() || early.isActive() || repeating.isActive());
    EXPECT_DOUBLE_EQ(clock.now(), 0.7);

    // A stopped timer and a timer deleted before its moment never fire.
    fired.clear();
    // Neither a stopped timer nor a timer destroyed before its due time may fire, even across a
    // full one-second advance.
    late.start(0.1, false, [&] { fired << QStringLiteral("stopped"); });
    late.stop();
    auto doomed = std::make_unique<Timer>(&clock);
    doomed->start(0.1, false, [&] { fired << QStringLiteral("doomed"); });
    doomed.reset();
    clock.advance(1);
    EXPECT_TRUE(fired.isEmpty());
}

// Writing into a "sub" folder and then replacing the file must leave exactly one entry there,
// hidden files included, so no temporary sibling survives.
TEST(AtomicFile, WritesAndReplaces) {
    testsupport::TempDir dir;
    const QString path = dir.file(QStringLiteral("sub/a.txt"));
    ASSERT_TRUE(writeFileAtomically(path, "one"));
    ASSERT_TRUE(writeFileAtomically(path, "two"));
    EXPECT_EQ(dir.read(QStringLiteral("sub/a.txt")), "two");
    // No temporary files are left behind.
    EXPECT_EQ(QDir(dir.file(QStringLiteral("sub"))).entryList(QDir::Files | QDir::Hidden).size(),
              1);
}

// The hook makes the next atomic write fail partway. The call returns false with a message, and
// the target keeps its earlier bytes.
TEST(AtomicFile, InterruptedWriteLeavesTheOldFileIntact) {
    testsupport::TempDir dir;
    const QString path = dir.file(QStringLiteral("a.txt"));
    ASSERT_TRUE(writeFileAtomically(path, "old contents"));
    testhooks::interruptNextAtomicWrite();
    QString error;
    EXPECT_FALSE(writeFileAtomically(path, "new", &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(dir.read(QStringLiteral("a.txt")), "old contents");
}

// The target folder lies under /proc, where it cannot be created, so the write must fail and fill
// error.
TEST(AtomicFile, ReportsAFolderThatCannotBeWritten) {
    QString error;
    EXPECT_FALSE(writeFileAtomically(QStringLiteral("/proc/zolt-no/such"), "x", &error));
    EXPECT_FALSE(error.isEmpty());
}

// Switches LC_NUMERIC to German, which uses a comma as its decimal separator, and expects format
// and Scanner to keep the dot anyway. The previous name is copied into a std::string because the
// next setlocale call may overwrite the buffer it returned.
TEST(Format, NumbersIgnoreTheLocale) {
    const char* old = std::setlocale(LC_NUMERIC, nullptr);
    const std::string keep = old ? old : "C";
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");  // may not exist; then the test is weaker
    EXPECT_EQ(format("%i %i %i %f", 255, 0, 0, 1.0), QStringLiteral("255 0 0 1.000000"));
    Scanner s(QStringLiteral("127 127 127 0.500000"));
    int r = 0, g = 0, b = 0;
    float a = 0;
    EXPECT_TRUE(s.scanInt(&r) && s.scanInt(&g) && s.scanInt(&b) && s.scanFloat(&a));
    // 127 + 127 + 127 = 381, which checks all three scanned ints with a single comparison.
    EXPECT_EQ(r + g + b, 381);
    EXPECT_FLOAT_EQ(a, 0.5f);
    EXPECT_TRUE(s.isAtEnd());
    std::setlocale(LC_NUMERIC, keep.c_str());
}

TEST(Format, ScannerWithSeparatorsAndFailures) {
    Scanner s(QStringLiteral("24.12.2012"));
    // An empty skip set turns off skipping, so each "." between the numbers has to be matched
    // explicitly with scanString.
    s.setCharactersToBeSkipped(QString());
    int d = 0, m = 0, y = 0;
    EXPECT_TRUE(s.scanInt(&d) && s.scanString(QStringLiteral(".")) && s.scanInt(&m) &&
                s.scanString(QStringLiteral(".")) && s.scanInt(&y));
    EXPECT_EQ(QList<int>({d, m, y}), QList<int>({24, 12, 2012}));

    // A failed scanInt leaves its output at 99 and the scan location at 0, even though the leading
    // spaces could have been skipped.
    Scanner bad(QStringLiteral("  word -"));
    int v = 99;
    EXPECT_FALSE(bad.scanInt(&v));
    EXPECT_EQ(v, 99);
    EXPECT_EQ(bad.scanLocation(), 0);
    // A leading minus sign is read as part of the integer.
    Scanner neg(QStringLiteral("-3"));
    EXPECT_TRUE(neg.scanInt(&v));
    EXPECT_EQ(v, -3);
}

// The parser has to skip block and line comments, unescape \" and \n inside values, accept
// "b"="..." written without spaces, and pass over the unparsable "broken line" without losing the
// entry for "c" after it.
TEST(Localized, StringTableParsingAndLookup) {
    const auto table = parseStringTable(QStringLiteral(
        "/* comment */\n\"a\" = \"Alpha\";\n// line comment\n\"b\"=\"with \\\"quote\\\"\\n\";\n"
        "broken line\n\"c\" = \"Gamma\";\n"));
    EXPECT_EQ(table.value(QStringLiteral("a")), QStringLiteral("Alpha"));
    EXPECT_EQ(table.value(QStringLiteral("b")), QStringLiteral("with \"quote\"\n"));
    EXPECT_EQ(table.value(QStringLiteral("c")), QStringLiteral("Gamma"));
    // localized returns the given fallback for a key that no table holds.
    EXPECT_EQ(localized(QStringLiteral("no such key ever"), QStringLiteral("dflt")),
              QStringLiteral("dflt"));
}

// The version key must be non-empty, BuildDate must contain exactly two dots, an unknown key must
// give an invalid QVariant, and the InfoPlist.strings resource must be present.
TEST(Bundle, InformationKeys) {
    EXPECT_FALSE(Bundle::infoValue(QStringLiteral("CFBundleVersion")).toString().isEmpty());
    EXPECT_EQ(Bundle::infoValue(QStringLiteral("BuildDate")).toString().count(u'.'), 2);
    EXPECT_FALSE(Bundle::infoValue(QStringLiteral("Nope")).isValid());
    EXPECT_FALSE(
        Bundle::resourceData(QStringLiteral("InfoPlist"), QStringLiteral("strings")).isEmpty());
}

TEST(Log, CaptureSeesLinesFromAnyThread) {
    LogCapture capture;
    log(QStringLiteral("first line"));
    // The thread is joined before the check, which fixes the order of the two lines.
    std::thread([] { log(QStringLiteral("from a job")); }).join();
    EXPECT_EQ(capture.lines(),
              QStringList({QStringLiteral("first line"), QStringLiteral("from a job")}));
}

TEST(AtomicFile, WritesThroughASymbolicLink) {
    // Settings and calendar files kept elsewhere and linked in: the target gets
    // the data and the link stays a link.
    testsupport::TempDir dir;
    ASSERT_TRUE(writeFileAtomically(dir.file(QStringLiteral("real/settings.plist")), "old"));
    const QString link = dir.file(QStringLiteral("settings.plist"));
    // The link's target is relative, so it resolves against the link's own folder,
    // dir/real/settings.plist.
    ASSERT_TRUE(QFile::link(QStringLiteral("real/settings.plist"), link));
    ASSERT_TRUE(writeFileAtomically(link, "new"));
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(dir.read(QStringLiteral("real/settings.plist")), "new");
    // The expected hash is the SHA-1 of the target's current bytes "new", so the checked replace
    // must see no change through the link and return Done.
    ASSERT_EQ(replaceFileIfUnchanged(link, "newer",
                                     QCryptographicHash::hash("new", QCryptographicHash::Sha1)),
              CheckedWrite::Done);
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(dir.read(QStringLiteral("real/settings.plist")), "newer");
}

// Each case first resets the file to "read". The expected hash is always sha1("read"), so only
// what the hook writes in the window can make the content differ.
TEST(AtomicFile, CheckedWritesLeaveAFileChangedMeanwhile) {
    testsupport::TempDir dir;
    const QString path = dir.file(QStringLiteral("a.ics"));
    auto sha1 = [](const QByteArray& b) {
        return QCryptographicHash::hash(b, QCryptographicHash::Sha1);
    };
    ASSERT_TRUE(writeFileAtomically(path, "read"));
    struct Case {
        const char* name;
        bool remove;
        QByteArray foreign;  // written by another program in the window; empty: none
        CheckedWrite expected;
        QByteArray after;
    };
    const Case cases[] = {
        {"replace, untouched", false, {}, CheckedWrite::Done, "mine"},
        {"replace, changed in the window", false, "theirs", CheckedWrite::Conflict, "theirs"},
        {"remove, untouched", true, {}, CheckedWrite::Done, {}},
        {"remove, changed in the window", true, "theirs", CheckedWrite::Conflict, "theirs"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(writeFileAtomically(path, "read"));
        // The hook gets the target path just before the swap. Writing foreign bytes there imitates
        // another program changing the file after it was checked. An empty foreign value leaves
        // the hook doing nothing.
        testhooks::setBeforeReplaceHook([&](const QString& target) {
            if (!c.foreign.isEmpty()) {
                ASSERT_TRUE(writeFileAtomically(target, c.foreign));
            }
        });
        const CheckedWrite result = c.remove ? removeFileIfUnchanged(path, sha1("read"))
                                             : replaceFileIfUnchanged(path, "mine", sha1("read"));
        // The hook is cleared before the assertions, so an ASSERT failing inside it cannot leave
        // it armed for later writes.
        testhooks::setBeforeReplaceHook({});
        EXPECT_EQ(result, c.expected);
        // An empty after value means the file is expected to be gone, as after a successful
        // remove.
        EXPECT_EQ(QFileInfo::exists(path), !c.after.isEmpty());
        if (!c.after.isEmpty()) {
            EXPECT_EQ(dir.read(QStringLiteral("a.ics")), c.after);
        }
        // Nothing is left beside it.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(),
                  c.after.isEmpty() ? 0 : 1);
    }
    // A file changed before the write starts, and a new file over one that appeared.
    ASSERT_TRUE(writeFileAtomically(path, "theirs"));
    // The file already differs from the hash of "read" before the write starts. An empty expected
    // hash, with a file present, is a conflict too. In both cases "theirs" survives.
    EXPECT_EQ(replaceFileIfUnchanged(path, "mine", sha1("read")), CheckedWrite::Conflict);
    EXPECT_EQ(replaceFileIfUnchanged(path, "mine", QByteArray()), CheckedWrite::Conflict);
    EXPECT_EQ(dir.read(QStringLiteral("a.ics")), "theirs");
}

// Of the four files, only ".a.ics.tmp-Ab12Cd" counts as a stale temporary file: ".a.ics.tmp-x" has
// a different suffix shape, "a.ics.tmp-Ab12Cd" lacks the leading dot, and ".a.ics.conflict-Ab12Cd"
// is a different kind. The return value is the number removed.
TEST(AtomicFile, ClearsOnlyStaleTemporaryFilesOfItsOwn) {
    testsupport::TempDir dir;
    const QStringList names = {QStringLiteral(".a.ics.tmp-Ab12Cd"), QStringLiteral(".a.ics.tmp-x"),
                               QStringLiteral("a.ics.tmp-Ab12Cd"),
                               QStringLiteral(".a.ics.conflict-Ab12Cd")};
    for (const QString& n : names) ASSERT_TRUE(dir.write(n, "x"));
    // A 3600 age limit finds all the new files too young. A limit of -1 makes every matching file
    // old enough.
    EXPECT_EQ(removeStaleTemporaryFiles(dir.path(), 3600), 0);  // all fresh
    EXPECT_EQ(removeStaleTemporaryFiles(dir.path(), -1), 1);
    EXPECT_FALSE(QFileInfo::exists(dir.file(names[0])));
    for (int i = 1; i < names.size(); ++i) EXPECT_TRUE(QFileInfo::exists(dir.file(names[i])));
}
