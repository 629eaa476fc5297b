/*
 * Tests Defaults, a settings store kept in a property-list file. It covers registered factory
 * values under user values, typed reads with conversion, writes of only user values by
 * synchronize() or by a background autosave, and the handling of unreadable, blocked or planted
 * files at the path. It also covers preferred languages from the environment, the replaceable
 * standard instance and use from many threads. Most tests change a Defaults and then open a second
 * Defaults on the same path, so what is checked is what reached the file. Failures are observed
 * through LogCapture lines and through saveFailedNotification, posted on the default
 * NotificationCenter with the Defaults as sender.
 */
#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/CloudStore.h"
#include "platform/foundation/Defaults.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PropertyList.h"
#include "support/TestSupport.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointF>
#include <QTimer>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <atomic>
#include <limits>
#include <mutex>
#include <thread>
#include <vector>

#include <sys/stat.h>

using foundation::Defaults;
using foundation::LogCapture;
using foundation::PropertyList;

namespace {

// Lists the files an unreadable settings file was moved aside to, found by their
// "Defaults.plist.unreadable-" prefix, hidden ones included.
QStringList asideFiles(const testsupport::TempDir& dir) {
    return QDir(dir.path())
        .entryList({QStringLiteral("Defaults.plist.unreadable-*")}, QDir::Files | QDir::Hidden);
}

}  // namespace

// Registered values are only a fallback: a user value hides them, and removing the user value
// shows the registered one again.
TEST(Defaults, UserValuesOverRegisteredOnesAndTypedReads) {
    testsupport::TempDir dir;
    Defaults d(dir.file(QStringLiteral("Defaults.plist")));
    const QVariantMap factoryGroup{{QStringLiteral("Week Begins on Sunday"), false},
                                   {QStringLiteral("Columns"), 3}};
    d.registerDefaults({{QStringLiteral("Count"), 5},
                        {QStringLiteral("AppPref General"), factoryGroup},
                        {QStringLiteral("Title"), QStringLiteral("factory")}});

    EXPECT_EQ(d.integerForKey(QStringLiteral("Count")), 5);
    d.setInteger(QStringLiteral("Count"), 9);
    EXPECT_EQ(d.integerForKey(QStringLiteral("Count")), 9);
    d.removeObject(QStringLiteral("Count"));
    EXPECT_EQ(d.integerForKey(QStringLiteral("Count")), 5);  // the factory value again

    // Groups: the factory group until the user stores their own, whole.
    QVariantMap group = d.dictionaryForKey(QStringLiteral("AppPref General"));
    EXPECT_EQ(group.value(QStringLiteral("Columns")).toLongLong(), 3);
    group.insert(QStringLiteral("Week Begins on Sunday"), true);
    group.remove(QStringLiteral("Columns"));
    // Storing the group replaces the factory group as a whole. Columns, removed from the copy, is
    // gone rather than merged back in from the registered group.
    d.setObject(QStringLiteral("AppPref General"), group);
    EXPECT_TRUE(d.dictionaryForKey(QStringLiteral("AppPref General"))
                    .value(QStringLiteral("Week Begins on Sunday"))
                    .toBool());
    EXPECT_FALSE(
        d.dictionaryForKey(QStringLiteral("AppPref General")).contains(QStringLiteral("Columns")));

    // The full view merges registered and user values, and it holds the languages key even though
    // nothing here set it.
    const QVariantMap all = d.dictionaryRepresentation();
    EXPECT_EQ(all.value(QStringLiteral("Title")).toString(), QStringLiteral("factory"));
    EXPECT_EQ(all.value(QStringLiteral("AppPref General")).toMap(), group);
    EXPECT_TRUE(all.contains(Defaults::languagesKey));

    // A missing key reads as nothing of every kind.
    const QString none = QStringLiteral("Never Set");
    EXPECT_FALSE(d.objectForKey(none).isValid());
    EXPECT_FALSE(d.boolForKey(none));
    EXPECT_EQ(d.integerForKey(none), 0);
    EXPECT_EQ(d.doubleForKey(none), 0.0);
    EXPECT_TRUE(d.stringForKey(none).isNull());
    EXPECT_TRUE(d.dictionaryForKey(none).isEmpty());
    EXPECT_TRUE(d.arrayForKey(none).isEmpty());

    // An invalid value removes; a value no property list can hold is refused.
    d.setObject(QStringLiteral("Title"), QStringLiteral("mine"));
    // Setting an invalid QVariant removes the user value, so the registered "factory" reads again.
    d.setObject(QStringLiteral("Title"), QVariant());
    EXPECT_EQ(d.stringForKey(QStringLiteral("Title")), QStringLiteral("factory"));
    LogCapture logs;
    // A QPointF has no property-list form. setObject returns false, logs an ERROR line and stores
    // nothing.
    EXPECT_FALSE(d.setObject(QStringLiteral("Point"), QPointF(1, 2)));
    EXPECT_TRUE(logs.contains(QStringLiteral("ERROR: ")));
    EXPECT_FALSE(d.objectForKey(QStringLiteral("Point")).isValid());
}

// Each row stores one value under "k" and checks all four typed reads. Reals truncate toward zero
// (3.75 gives 3, -2.5 gives -2), and 1e30 clamps to the largest qint64. "YES" and "true" read as
// true but as integer 0, " 12 " is trimmed to 12, a bool has no string form, and a list reads as
// false, 0 and a null string.
TEST(Defaults, TypedReadsConvertLikeSettingsDo) {
    testsupport::TempDir dir;
    Defaults d(dir.file(QStringLiteral("Defaults.plist")));
    const struct {
        const char* name;
        QVariant value;
        bool asBool;
        qint64 asInteger;
        double asDouble;
        QString asString;
    } cases[] = {
        {"true", true, true, 1, 1.0, QString()},
        {"integer", qint64(7), true, 7, 7.0, QStringLiteral("7")},
        {"zero", qint64(0), false, 0, 0.0, QStringLiteral("0")},
        {"real", 3.75, true, 3, 3.75, QStringLiteral("3.75")},
        {"negative real", -2.5, true, -2, -2.5, QStringLiteral("-2.5")},
        {"huge real", 1e30, true, std::numeric_limits<qint64>::max(), 1e30,
         QStringLiteral("1e+30")},
        {"YES", QStringLiteral("YES"), true, 0, 0.0, QStringLiteral("YES")},
        {"true text", QStringLiteral("true"), true, 0, 0.0, QStringLiteral("true")},
        {"number text", QStringLiteral(" 12 "), true, 12, 12.0, QStringLiteral(" 12 ")},
        {"real text", QStringLiteral("2.5"), true, 2, 2.5, QStringLiteral("2.5")},
        {"word", QStringLiteral("no"), false, 0, 0.0, QStringLiteral("no")},
        {"list", QVariantList{1}, false, 0, 0.0, QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        d.setObject(QStringLiteral("k"), c.value);
        EXPECT_EQ(d.boolForKey(QStringLiteral("k")), c.asBool);
        EXPECT_EQ(d.integerForKey(QStringLiteral("k")), c.asInteger);
        // The doubles are compared exactly, since every expected value, 1e30 included, is the
        // stored number or a whole number.
        EXPECT_EQ(d.doubleForKey(QStringLiteral("k")), c.asDouble);
        EXPECT_EQ(d.stringForKey(QStringLiteral("k")), c.asString);
    }
}

// Registered values are never written. An empty user set is expected to leave no file at all, even
// after a successful synchronize.
TEST(Defaults, SynchronizeWritesOnlyUserValuesAndOnlyWhenChanged) {
    testsupport::TempDir dir;
    const QString path = dir.file(QStringLiteral("config/zolt/Defaults.plist"));
    {
        LogCapture logs;
        Defaults d(path);  // no file yet: empty, and nothing to complain about
        EXPECT_TRUE(d.dictionaryRepresentation().value(QStringLiteral("x")).isNull());
        EXPECT_TRUE(logs.lines().isEmpty());
        d.registerDefaults({{QStringLiteral("Factory"), 1}});
        EXPECT_TRUE(d.synchronize());
        EXPECT_FALSE(QFile::exists(path));  // nothing of the user's to write

        d.setBool(QStringLiteral("Use External Config"), true);
        d.setInteger(QStringLiteral("Count"), 3);
        d.setDouble(QStringLiteral("Ratio"), 2.0);
        d.setObject(QStringLiteral("AppPref Markers"),
                    QVariantMap{{QStringLiteral("m1"), QVariantMap{{QStringLiteral("on"), true}}}});
        d.setObject(QStringLiteral("Languages"), QStringList{QStringLiteral("de")});
        ASSERT_TRUE(d.synchronize());
        ASSERT_TRUE(QFile::exists(path));

        // Unchanged values are not written again.
        QFile::remove(path);
        d.setInteger(QStringLiteral("Count"), 3);
        EXPECT_TRUE(d.synchronize());
        EXPECT_FALSE(QFile::exists(path));
        d.setInteger(QStringLiteral("Count"), 4);
        EXPECT_TRUE(d.synchronize());
        EXPECT_TRUE(QFile::exists(path));
    }

    Defaults again(path);
    // The file gives integers back as qint64 and the QStringList back as a QVariantList.
    const QVariantMap expected{
        {QStringLiteral("Use External Config"), true},
        {QStringLiteral("Count"), qint64(4)},
        {QStringLiteral("Ratio"), 2.0},
        {QStringLiteral("AppPref Markers"),
         QVariantMap{{QStringLiteral("m1"), QVariantMap{{QStringLiteral("on"), true}}}}},
        {QStringLiteral("Languages"), QVariantList{QStringLiteral("de")}},
    };
    EXPECT_TRUE(PropertyList::identical(PropertyList::readFile(path), expected));
    for (auto it = expected.begin(); it != expected.end(); ++it)
        EXPECT_TRUE(PropertyList::identical(again.objectForKey(it.key()), *it))
            << it.key().toStdString();
}

// A program killed before its closing synchronize() keeps what was set a
// moment before: changes from any thread reach the file by themselves.
TEST(Defaults, AutosaveWritesChangesFromAnyThreadByItself) {
    // A short autosave delay lets changes reach the file with no synchronize call. fileHolds opens
    // a fresh Defaults each time, so it reads the file rather than d's memory.
    testsupport::TempDir dir;
    const QString path = dir.file(QStringLiteral("Defaults.plist"));
    Defaults d(path);
    d.setAutosaveDelay(20);
    const auto fileHolds = [&path](const QString& key, const QVariant& value) {
        return Defaults(path).objectForKey(key) == value;
    };
    d.setObject(QStringLiteral("AppPref Markers"),
                QVariantMap{{QStringLiteral("m1"), QStringLiteral("Vacation")}});
    d.setBool(QStringLiteral("Check Config at Startup"), true);
    ASSERT_TRUE(testsupport::waitUntil([&] {
        return fileHolds(QStringLiteral("Check Config at Startup"), true) &&
               fileHolds(QStringLiteral("AppPref Markers"),
                         QVariantMap{{QStringLiteral("m1"), QStringLiteral("Vacation")}});
    }));

    // A change made on another thread and joined at once must still be saved on its own.
    std::thread([&d] { d.setInteger(QStringLiteral("Count"), 7); }).join();
    ASSERT_TRUE(
        testsupport::waitUntil([&] { return fileHolds(QStringLiteral("Count"), qint64(7)); }));
    // A removal is autosaved as well, so the key vanishes from the file.
    d.removeObject(QStringLiteral("Count"));
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return !Defaults(path).objectForKey(QStringLiteral("Count")).isValid(); }));
}

// The autosave writes in the background, and a failure there is posted as a
// synchronize() posts it (the window tells it); the closing synchronize() at a
// quit, right after a change, leaves the last values in the file, never an
// older autosave's.
TEST(Defaults, AutosaveInTheBackgroundReportsFailuresAndNeverOvertakesTheLastSave) {
    {
        // A regular file named "blocker" stands where the folder should be, so every save of d
        // fails.
        testsupport::TempDir dir;
        ASSERT_TRUE(dir.write(QStringLiteral("blocker"), "a file where a folder should be"));
        Defaults d(dir.file(QStringLiteral("blocker/Defaults.plist")));
        d.setAutosaveDelay(1);
        std::atomic<int> posted{0};
        QString reason;
        std::mutex reasonMutex;
        auto& center = foundation::NotificationCenter::defaultCenter();
        // The reason is guarded by a mutex because the test's waiting thread reads it, while the
        // post may arrive from the background save.
        const auto token = center.addObserver(
            &posted, Defaults::saveFailedNotification, &d, [&](const foundation::Notification& n) {
                std::lock_guard<std::mutex> lock(reasonMutex);
                reason = n.userInfo.value(QStringLiteral("reason")).toString();
                ++posted;
            });
        LogCapture logs;
        d.setBool(QStringLiteral("a"), true);
        // Exactly one post is expected, and saveProblem() must then report the same reason.
        EXPECT_TRUE(testsupport::waitUntil([&] { return posted.load() == 1; }));
        center.removeObserver(token);
        std::lock_guard<std::mutex> lock(reasonMutex);
        EXPECT_FALSE(reason.isEmpty());
        EXPECT_EQ(d.saveProblem(), reason);
    }
    testsupport::TempDir dir;
    const QString path = dir.file(QStringLiteral("Defaults.plist"));
    {
        Defaults d(path);
        d.setAutosaveDelay(1);
        // Each value waits for its own autosave to land, so several background saves have run
        // before the last change.
        for (int i = 1; i <= 5; ++i) {
            d.setInteger(QStringLiteral("Count"), i);
            ASSERT_TRUE(testsupport::waitUntil(
                [&] { return Defaults(path).integerForKey(QStringLiteral("Count")) == i; }));
        }
        // A change, and the quit right after it: the autosave's timer is still
        // to fire when the object goes.
        d.setInteger(QStringLiteral("Count"), 6);
        // synchronize() right after the change must write 6 while the autosave timer for that
        // change is still pending.
        ASSERT_TRUE(d.synchronize());
        EXPECT_EQ(Defaults(path).integerForKey(QStringLiteral("Count")), 6);
    }
    // The timer of the object that went fires and writes nothing.
    bool later = false;
    // Waiting on a short single-shot timer lets pending timers have their turn; afterwards the
    // file must still hold 6.
    QTimer::singleShot(5, [&later] { later = true; });
    ASSERT_TRUE(testsupport::waitUntil([&] { return later; }));
    EXPECT_EQ(Defaults(path).integerForKey(QStringLiteral("Count")), 6);
}

// Each unreadable content (garbage, truncated XML, a non-dictionary root, empty) must give one
// WARNING as the first log line. The file must be moved to a single aside file with its bytes
// unchanged, and the log must name that file. d starts empty.
TEST(Defaults, UnreadableFileIsMovedAsideAndReportedNeverOverwritten) {
    const struct {
        const char* name;
        QByteArray content;
    } cases[] = {
        {"garbage", "\x01\x02 not a property list"},
        {"truncated", "<?xml version=\"1.0\"?><plist><dict><key>a</key><integer>1"},
        {"not a dictionary", "<plist><array><true/></array></plist>"},
        {"empty", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TempDir dir;
        const QString path = dir.file(QStringLiteral("Defaults.plist"));
        ASSERT_TRUE(dir.write(QStringLiteral("Defaults.plist"), c.content));
        LogCapture logs;
        Defaults d(path);
        EXPECT_TRUE(d.dictionaryRepresentation().value(QStringLiteral("a")).isNull());
        ASSERT_EQ(logs.count(QStringLiteral("WARNING: ")), 1)
            << logs.lines().join(u'\n').toStdString();
        EXPECT_TRUE(logs.lines().first().startsWith(QStringLiteral("WARNING: ")));
        const QStringList aside = asideFiles(dir);
        ASSERT_EQ(aside.size(), 1);
        EXPECT_TRUE(logs.contains(aside.first()));
        EXPECT_EQ(dir.read(aside.first()), c.content);

        // A later save writes a fresh file at the path and leaves the aside copy untouched.
        d.setBool(QStringLiteral("a"), true);
        ASSERT_TRUE(d.synchronize());
        EXPECT_EQ(dir.read(aside.first()), c.content);  // the user's old file is kept
        EXPECT_TRUE(Defaults(path).boolForKey(QStringLiteral("a")));
    }
}

TEST(Defaults, AKeptCopyHoldsTheFileAsItWasUnderTheDayOfTheCopy) {
    testsupport::TempDir dir;
    const QString path = dir.file(QStringLiteral("Defaults.plist"));
    QString copy;
    Defaults none(path);
    // With no file present there is nothing to copy, so the call succeeds and leaves the name
    // empty.
    EXPECT_TRUE(none.keepCopyOfFile(&copy));  // no file: nothing to keep
    EXPECT_TRUE(copy.isEmpty());

    none.setBool(QStringLiteral("a"), true);
    ASSERT_TRUE(none.synchronize());
    const QByteArray before = dir.read(QStringLiteral("Defaults.plist"));
    Defaults d(path);
    const QString day = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    ASSERT_TRUE(d.keepCopyOfFile(&copy));
    // The copy is named after the path plus ".bad-" and today's date. A second copy on the same
    // day gets "-2" so it does not overwrite the first.
    EXPECT_EQ(copy, path + QStringLiteral(".bad-") + day);
    ASSERT_TRUE(d.keepCopyOfFile(&copy));  // the same day again: a name of its own
    EXPECT_EQ(copy, path + QStringLiteral(".bad-") + day + QStringLiteral("-2"));
    EXPECT_EQ(dir.read(QFileInfo(copy).fileName()), before);
    EXPECT_EQ(dir.read(QStringLiteral("Defaults.plist.bad-") + day), before);

    // The file itself is written as before.
    d.setBool(QStringLiteral("b"), true);
    ASSERT_TRUE(d.synchronize());
    EXPECT_TRUE(Defaults(path).boolForKey(QStringLiteral("b")));
    EXPECT_EQ(dir.read(QStringLiteral("Defaults.plist.bad-") + day), before);
}

// With the folder blocked, changes stay unsaved. Each synchronize tries again and logs its own
// ERROR, giving two lines for two calls.
TEST(Defaults, FailedWriteIsReportedAndRetried) {
    testsupport::TempDir dir;
    ASSERT_TRUE(dir.write(QStringLiteral("blocker"), "a file where a folder should be"));
    Defaults d(dir.file(QStringLiteral("blocker/Defaults.plist")));
    d.setBool(QStringLiteral("a"), true);
    LogCapture logs;
    EXPECT_FALSE(d.synchronize());
    EXPECT_FALSE(d.synchronize());  // still unsaved, so tried again
    EXPECT_EQ(logs.count(QStringLiteral("ERROR: ")), 2);
}

// Six threads each write their own key t<n> and must read their own value straight back. They also
// read, modify and store a shared group and synchronize every 50th round. Since getting and
// storing the group are separate calls, only the per-thread keys are checked at the end, each
// holding rounds - 1 = 299.
TEST(Defaults, ConcurrentReadersAndWriters) {
    testsupport::TempDir dir;
    const QString path = dir.file(QStringLiteral("Defaults.plist"));
    Defaults d(path);
    d.registerDefaults({{QStringLiteral("shared"), QVariantMap()}});
    constexpr int threads = 6, rounds = 300;
    std::atomic<bool> bad{false};
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            for (int i = 0; i < rounds; ++i) {
                const QString own = QStringLiteral("t%1").arg(t);
                d.setInteger(own, i);
                if (d.integerForKey(own) != i) bad = true;
                QVariantMap group = d.dictionaryForKey(QStringLiteral("shared"));
                group.insert(own, i);
                d.setObject(QStringLiteral("shared"), group);
                d.dictionaryRepresentation();
                if (i % 50 == 0 && !d.synchronize()) bad = true;
            }
        });
    }
    for (auto& w : workers) w.join();
    EXPECT_FALSE(bad);
    ASSERT_TRUE(d.synchronize());
    Defaults again(path);
    for (int t = 0; t < threads; ++t)
        EXPECT_EQ(again.integerForKey(QStringLiteral("t%1").arg(t)), rounds - 1);
}

// The rows expect LANGUAGE to win when set, with its first non-empty entry, so ":de" gives "de".
// After that come LC_ALL, LC_MESSAGES and LANG. The encoding and @modifier are dropped and the
// underscore becomes a hyphen. en_US is reduced to "en" while en_GB stays "en-GB". C, POSIX and an
// empty value give "en".
TEST(Defaults, PreferredLanguagesFromTheEnvironmentUnlessSet) {
    const struct {
        const char* language;
        const char* lcAll;
        const char* lcMessages;
        const char* lang;
        const char* expected;
    } cases[] = {
        {"", "", "", "en_US.UTF-8", "en"},
        {"", "", "", "C", "en"},
        {"", "", "", "POSIX", "en"},
        {"", "", "", "C.UTF-8", "en"},
        {"", "", "", "de_DE.UTF-8", "de-DE"},
        {"", "", "", "en_GB.UTF-8", "en-GB"},
        {"", "", "", "fr", "fr"},
        {"", "", "", "sr_RS@latin", "sr-RS"},
        {"", "", "", "", "en"},
        {"fr_CA:en_US", "", "", "en_US.UTF-8", "fr-CA"},
        {":de", "", "", "en_US.UTF-8", "de"},
        {"", "de_AT.UTF-8", "sv_SE", "en_US.UTF-8", "de-AT"},
        {"", "", "sv_SE.UTF-8", "en_US.UTF-8", "sv-SE"},
    };
    // One folder serves all rows, since no row sets or saves anything and each Defaults finds no
    // file.
    testsupport::TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        testsupport::ScopedEnv e1("LANGUAGE", QString::fromLatin1(c.language));
        testsupport::ScopedEnv e2("LC_ALL", QString::fromLatin1(c.lcAll));
        testsupport::ScopedEnv e3("LC_MESSAGES", QString::fromLatin1(c.lcMessages));
        testsupport::ScopedEnv e4("LANG", QString::fromLatin1(c.lang));
        Defaults d(dir.file(QStringLiteral("Defaults.plist")));
        const QStringList expected{QString::fromLatin1(c.expected)};
        EXPECT_EQ(d.preferredLanguages(), expected);
        // The derived list is also what the languages key reads, as a one-element QVariantList.
        EXPECT_EQ(d.objectForKey(Defaults::languagesKey), QVariant(QVariantList{expected.first()}));
    }

    testsupport::ScopedEnv lang("LANG", QStringLiteral("de_DE.UTF-8"));
    Defaults d(dir.file(QStringLiteral("Defaults.plist")));
    // A registered languages list does not override the environment. A user-set list does, and its
    // order is kept.
    d.registerDefaults({{Defaults::languagesKey, QStringList{QStringLiteral("it")}}});
    EXPECT_EQ(d.preferredLanguages(), QStringList{QStringLiteral("de-DE")});  // the user's own
    d.setObject(Defaults::languagesKey, QStringList{QStringLiteral("en-GB"), QStringLiteral("en")});
    EXPECT_EQ(d.preferredLanguages(), (QStringList{QStringLiteral("en-GB"), QStringLiteral("en")}));
    EXPECT_EQ(d.arrayForKey(Defaults::languagesKey).size(), 2);
}

// defaultPath prefers ZOLT_DEFAULTS. Otherwise it uses an absolute XDG_CONFIG_HOME plus
// "zolt/Defaults.plist". A relative XDG_CONFIG_HOME is passed over in favour of ~/.config.
TEST(Defaults, StandardInstanceFollowsTheEnvironmentAndCanBeReplaced) {
    testsupport::TempDir dir;
    {
        testsupport::ScopedEnv explicitPath("ZOLT_DEFAULTS", dir.file(QStringLiteral("a.plist")));
        EXPECT_EQ(Defaults::defaultPath(), dir.file(QStringLiteral("a.plist")));
    }
    {
        testsupport::ScopedEnv none("ZOLT_DEFAULTS", QString());
        testsupport::ScopedEnv config("XDG_CONFIG_HOME", QStringLiteral("/x/config"));
        EXPECT_EQ(Defaults::defaultPath(), QStringLiteral("/x/config/zolt/Defaults.plist"));
        testsupport::ScopedEnv relative("XDG_CONFIG_HOME", QStringLiteral("relative"));
        EXPECT_EQ(Defaults::defaultPath(),
                  QDir::homePath() + QStringLiteral("/.config/zolt/Defaults.plist"));
    }

    const QString path = dir.file(QStringLiteral("Standard.plist"));
    // resetStandard(path) installs a new standard instance for that path, and standard() keeps
    // returning that same object until the next reset.
    Defaults::resetStandard(path);
    Defaults& first = Defaults::standard();
    EXPECT_EQ(first.path(), path);
    EXPECT_EQ(&Defaults::standard(), &first);
    first.setBool(QStringLiteral("kept"), true);
    {
        testsupport::ScopedEnv other("ZOLT_DEFAULTS", dir.file(QStringLiteral("Other.plist")));
        Defaults::resetStandard();
        EXPECT_EQ(Defaults::standard().path(), dir.file(QStringLiteral("Other.plist")));
        EXPECT_TRUE(first.boolForKey(QStringLiteral("kept")));  // the old object is still usable
    }
    Defaults::resetStandard();  // the next user gets the test program's default again
}

// Settings and cloud files where something other than a readable regular file
// stands: opening them never blocks, and the message names the file and why.
TEST(Defaults, PipesAndOtherNonFilesNeitherHangNorGoUnreported) {
    // Both settings paths are named pipes. The Defaults is built on a detached thread so that
    // blocking on the pipe fails the wait after 20 instead of hanging the test. done is a
    // shared_ptr copied into the thread, so it outlives the test if the thread never ends.
    testsupport::TempDir dir;
    const QString defaultsPath = dir.file(QStringLiteral("Defaults.plist"));
    const QString cloudFolder = dir.file(QStringLiteral("cloud"));
    const QString cloudPath = cloudFolder + QStringLiteral("/ZoltCloud.plist");
    ASSERT_TRUE(QDir().mkpath(cloudFolder));
    ASSERT_EQ(::mkfifo(QFile::encodeName(defaultsPath).constData(), 0600), 0);
    ASSERT_EQ(::mkfifo(QFile::encodeName(cloudPath).constData(), 0600), 0);
    LogCapture log;
    auto done = std::make_shared<std::atomic<bool>>(false);
    std::thread([=] {
        Defaults defaults(defaultsPath);
        done->store(true);
    }).detach();
    ASSERT_TRUE(testsupport::waitUntil([&] { return done->load(); }, 20)) << "hangs";
    foundation::CloudStore cloud(cloudFolder);
    EXPECT_TRUE(
        log.contains(QStringLiteral("WARNING: user defaults file ") + defaultsPath +
                     QStringLiteral(" could not be read (cannot open: it is a named pipe")));
    // The pipe was moved aside like any unreadable settings file.
    EXPECT_FALSE(QFileInfo::exists(defaultsPath));
    // QDir::System is the filter here because a FIFO is not a regular file.
    EXPECT_EQ(QDir(dir.path())
                  .entryList({QStringLiteral("Defaults.plist.unreadable-*")}, QDir::System)
                  .size(),
              1);
    // The cloud store's warning has different wording from the Defaults warning, but it also names
    // the path and the named-pipe cause.
    EXPECT_TRUE(log.contains(QStringLiteral("WARNING: cloud store file ") + cloudPath +
                             QStringLiteral(" could not be read (cannot read the file: it is a "
                                            "named pipe")));
}

// The settings are the user's alone from the moment they are made, their
// temporary file and a kept copy included, and what another program put at
// their path (a link, a named pipe) is replaced or refused, never written to.
TEST(Defaults, SettingsAreTheUsersAloneAndNeverWrittenThroughWhatIsAtTheirPath) {
    // lstat reports the entry itself, so a link is never followed. The result is just the
    // permission bits, or 0 when nothing is there.
    auto modeOf = [](const QString& path) {
        struct stat st {};
        return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0u;
    };
    // For each kind of thing planted at the path, ownFileProblem is expected to find nothing wrong
    // with how synchronize handled it. The Defaults sits in a shared_ptr so the detached thread in
    // the pipe case can keep it alive.
    for (const testsupport::Planted planted : testsupport::kPlantedCases) {
        SCOPED_TRACE(testsupport::plantedName(planted));
        testsupport::TempDir dir;
        const QString path = dir.file(QStringLiteral("zolt/Defaults.plist"));
        const auto shared = std::make_shared<Defaults>(path);
        Defaults& defaults = *shared;
        defaults.setBool(QStringLiteral("a"), true);
        EXPECT_EQ(testsupport::ownFileProblem(planted, path, dir.file(QStringLiteral("aside")),
                                              [&] { return defaults.synchronize(); }),
                  QString());
        if (planted == testsupport::Planted::Pipe) {
            // Nor is a copy of the pipe kept by reading it.
            auto kept = std::make_shared<std::atomic<int>>(-1);
            // Keeping a copy of a pipe must return false without blocking. kept stays -1 until the
            // thread finishes.
            std::thread([shared, kept] { *kept = shared->keepCopyOfFile() ? 1 : 0; }).detach();
            ASSERT_TRUE(testsupport::waitUntil([&] { return *kept >= 0; }, 20)) << "hangs";
            EXPECT_EQ(*kept, 0);
            continue;
        }
        EXPECT_TRUE(Defaults(path).boolForKey(QStringLiteral("a")));

        // A copy kept aside, and the temporary file a write cut short leaves.
        const mode_t umask = ::umask(022);
        QString copy;
        EXPECT_TRUE(defaults.keepCopyOfFile(&copy));
        EXPECT_EQ(modeOf(copy), 0600u);
        defaults.setBool(QStringLiteral("b"), true);
        foundation::testhooks::interruptNextAtomicWrite();
        // The interrupted write must fail and leave exactly one ".Defaults.plist.tmp-" file, also
        // at mode 0600.
        EXPECT_FALSE(defaults.synchronize());
        ::umask(umask);
        const QStringList left =
            QDir(dir.file(QStringLiteral("zolt")))
                .entryList({QStringLiteral(".Defaults.plist.tmp-*")}, QDir::Files | QDir::Hidden);
        ASSERT_EQ(left.size(), 1);
        EXPECT_EQ(modeOf(dir.file(QStringLiteral("zolt/") + left.first())), 0600u);
    }
    // The shared settings the cloud folder holds are made the same way.
    for (const testsupport::Planted planted :
         {testsupport::Planted::Nothing, testsupport::Planted::LinkToFile}) {
        SCOPED_TRACE(testsupport::plantedName(planted));
        testsupport::TempDir dir;
        const QString folder = dir.file(QStringLiteral("cloud"));
        foundation::CloudStore cloud(folder);
        EXPECT_EQ(
            testsupport::ownFileProblem(planted, folder + u'/' + foundation::CloudStore::fileName,
                                        dir.file(QStringLiteral("aside")),
                                        [&] {
                                            cloud.setObject(QStringLiteral("a"), 1);
                                            return cloud.synchronize();
                                        }),
            QString());
    }
}

// Text XML cannot carry (NUL, other control characters, unpaired surrogates)
// is stored so that any XML reader takes the file and the value reads back as
// the settings hold it.
TEST(Defaults, TextXmlCannotCarryIsWrittenSoThatItReadsBack) {
    testsupport::TempDir dir;
    const QString path = dir.file(QStringLiteral("Defaults.plist"));
    // The string holds NUL, a lone high surrogate, 0x01, a lone low surrogate and U+FFFF, each of
    // which becomes U+FFFD in clean. \r and \t are legal in XML and stay.
    const QString hostile = QStringLiteral("a") + QChar(0) + u'b' + QChar(0xD800) + u'c' +
                            QChar(0x01) + QChar(0xDC00) + QChar(0xFFFF) + u'\r' + u'\t';
    const QString clean = QStringLiteral("a\uFFFDb\uFFFDc\uFFFD\uFFFD\uFFFD\r\t");
    {
        Defaults defaults(path);
        ASSERT_TRUE(defaults.setObject(QStringLiteral("text"), hostile));
        ASSERT_TRUE(defaults.setObject(QStringLiteral("key") + QChar(0),
                                       QVariantList{hostile, QStringList{hostile}}));
        // The replacement already happens in setObject, since the read before any save gives
        // clean. A NUL in a key is replaced the same way.
        EXPECT_EQ(defaults.stringForKey(QStringLiteral("text")), clean);
        ASSERT_TRUE(defaults.synchronize());
    }
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Reading the whole file with Qt's XML reader must end without an error.
    QXmlStreamReader xml(f.readAll());
    while (!xml.atEnd()) xml.readNext();
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    Defaults reread(path);
    EXPECT_EQ(reread.stringForKey(QStringLiteral("text")), clean);
    EXPECT_EQ(reread.arrayForKey(QStringLiteral("key\uFFFD")),
              (QVariantList{clean, QVariantList{clean}}));
}

// A save that fails is posted with its reason once, not at every retry, and
// again only after a save that worked; the values stay meanwhile.
TEST(Defaults, AFailedSaveIsPostedOncePerRunOfFailures) {
    // Runs without privileges because a privileged user could write a read-only folder, which the
    // ASSERT below would report. lock toggles only the owner's write bit.
    testsupport::runUnprivileged([] {
        testsupport::TempDir dir;
        const QString folder = dir.file(QStringLiteral("settings"));
        ASSERT_TRUE(QDir().mkpath(folder));
        const auto lock = [&](bool locked) {
            QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner |
                                              (locked ? QFile::Permissions() : QFile::WriteOwner));
        };
        const QString path = folder + QStringLiteral("/Defaults.plist");
        Defaults d(path);
        QStringList posted;
        auto& center = foundation::NotificationCenter::defaultCenter();
        const auto token = center.addObserver(
            &posted, Defaults::saveFailedNotification, &d, [&](const foundation::Notification& n) {
                // Each post is recorded as "path|reason", so one string checks both fields.
                posted << n.userInfo.value(QStringLiteral("path")).toString() + QLatin1Char('|') +
                              n.userInfo.value(QStringLiteral("reason")).toString();
            });
        const LogCapture quiet;
        lock(true);
        ASSERT_FALSE(QFileInfo(folder).isWritable()) << "this user may write any folder";
        d.setBool(QStringLiteral("a"), true);
        EXPECT_FALSE(d.synchronize());
        d.setBool(QStringLiteral("b"), true);
        EXPECT_FALSE(d.synchronize());
        // Two failing saves in a row, each with a new change, must post only once, with the
        // settings path and a "Permission denied" reason.
        ASSERT_EQ(posted.size(), 1);
        EXPECT_TRUE(posted.first().startsWith(path + QLatin1Char('|')))
            << posted.first().toStdString();
        EXPECT_TRUE(posted.first().contains(QStringLiteral("Permission denied")))
            << posted.first().toStdString();
        EXPECT_EQ(d.saveProblem(), posted.first().section(QLatin1Char('|'), 1));
        // The unsaved values stay readable in memory while saves fail.
        EXPECT_TRUE(d.boolForKey(QStringLiteral("a")) && d.boolForKey(QStringLiteral("b")));

        lock(false);
        // A successful save clears saveProblem, so the next failure after it posts again, making
        // two posts in all.
        EXPECT_TRUE(d.synchronize());
        EXPECT_TRUE(d.saveProblem().isEmpty());
        EXPECT_TRUE(Defaults(path).boolForKey(QStringLiteral("b")));
        lock(true);
        d.setBool(QStringLiteral("c"), true);
        EXPECT_FALSE(d.synchronize());
        EXPECT_EQ(posted.size(), 2);
        center.removeObserver(token);
        lock(false);
    });
}
