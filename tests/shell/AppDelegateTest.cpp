/*
 * Tests how the app delegate loads and saves preferences. Loading fills in factory groups, drops
 * entries of the wrong type after keeping a dated copy of the file, and syncs groups in from an
 * external property list or the cloud store when the major and minor versions match. Files that
 * cannot be read are moved aside, and quitting writes the external file. The fixture points the
 * standard settings at a temporary folder, resets the cloud store and claims version 1.2, so every
 * version check compares against 1.2. Minute ticks, detection of external changes and the setup
 * assistant hooks are exercised too.
 */
#include "platform/foundation/CloudStore.h"
#include "platform/foundation/Defaults.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PropertyList.h"
#include "shell/AppDelegate.h"
#include "shell/MainWindowCtrl.h"
#include "shell/SetupAssistantHooks.h"
#include "support/TestSupport.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

#include <gtest/gtest.h>

using foundation::Defaults;
using foundation::LogCapture;
using foundation::PropertyList;

namespace {

// A delegate over fresh settings in a temporary folder, claiming version 1.2.
class AppDelegateFixture : public ::testing::Test {
protected:
    // The settings file is reset before the delegate is built, so the delegate starts from empty
    // settings. The version is set afterwards; the tests read it only once they call into the
    // delegate.
    void SetUp() override {
        Defaults::resetStandard(dir.file(QStringLiteral("Defaults.plist")));
        foundation::CloudStore::resetDefaultStore();
        delegate = std::make_unique<AppDelegate>();
        AppDelegate::setAppVersionForTesting(QStringLiteral("1.2"));
    }
    // Clears the shared assistant before the delegate goes, then points the cloud store and
    // settings back at their standard locations.
    void TearDown() override {
        SetupAssistantHooks::setShared(nullptr);
        delegate.reset();
        foundation::CloudStore::resetDefaultStore();
        Defaults::resetStandard();
    }
    Defaults& defaults() { return Defaults::standard(); }
    QString configPath() const { return dir.file(QStringLiteral("ZoltConfig.plist")); }
    void writeConfig(const QVariantMap& config) {
        ASSERT_TRUE(PropertyList::writeFile(configPath(), config));
    }
    // Enables the external file at configPath. allGroups sets "Use External Config". Without it,
    // the tests show that only calendars and markers are read and written, while YearView and
    // General are left out.
    void useExternalFile(bool allGroups) {
        defaults().setBool(AppDelegate::kUseExternalMarkerConfig, true);
        defaults().setBool(AppDelegate::kUseExternalConfig, allGroups);
        defaults().setObject(AppDelegate::kExternalConfigurationFile, configPath());
    }
    // Builds a group holding one entry, as used for both file and settings values.
    static QVariantMap group(const QString& key, const QVariant& value) { return {{key, value}}; }
    // The record of one calendar or marker in its group.
    static QVariantMap record(qint64 sequence) { return {{QStringLiteral("Sequence"), sequence}}; }

    testsupport::TempDir dir;
    // Points the cloud store into the temporary folder. It is declared after dir, so dir is
    // constructed first.
    testsupport::ScopedEnv cloudDir{"ZOLT_CLOUD_DIR", dir.file(QStringLiteral("cloud"))};
    std::unique_ptr<AppDelegate> delegate;
};

// "G" lacks "b" and "c", so those two are added with one log line each while the user's "a" of 5
// stays. "Full" lacks nothing, so it produces no log line.
TEST_F(AppDelegateFixture, FactoryUpgradeAddsOnlyMissingMembers) {
    defaults().setObject(QStringLiteral("G"), QVariantMap{{QStringLiteral("a"), 5}});
    defaults().setObject(QStringLiteral("Full"), QVariantMap{{QStringLiteral("x"), 1}});
    LogCapture log;
    delegate->updatePreferencesWithFactoryDefaults(
        {{QStringLiteral("G"),
          QVariantMap{
              {QStringLiteral("a"), 1}, {QStringLiteral("b"), 2}, {QStringLiteral("c"), 3}}},
         {QStringLiteral("Full"), QVariantMap{{QStringLiteral("x"), 9}}},
         {QStringLiteral("Top"), true}});
    const QVariantMap g = defaults().dictionaryForKey(QStringLiteral("G"));
    EXPECT_EQ(g.value(QStringLiteral("a")).toInt(), 5);  // the user's value stays
    EXPECT_EQ(g.value(QStringLiteral("b")).toInt(), 2);
    EXPECT_EQ(g.value(QStringLiteral("c")).toInt(), 3);
    EXPECT_EQ(log.lines(), QStringList({QStringLiteral("Upgrading user preferences for G/b"),
                                        QStringLiteral("Upgrading user preferences for G/c")}));
    EXPECT_EQ(defaults().dictionaryForKey(QStringLiteral("Full")).value(QStringLiteral("x")), 1);
    // "Top" is a plain value rather than a group, so the upgrade never writes it.
    EXPECT_FALSE(defaults().objectForKey(QStringLiteral("Top")).isValid());  // not a group
}

TEST_F(AppDelegateFixture, WrongTypedSettingsAreLeftOutOnceTheFileIsKept) {
    const QString path = dir.file(QStringLiteral("Defaults.plist"));
    // n's Name is a number where text is expected. m is a number where a record is expected, c's
    // Name is a list, "Workday Starts At" is text, YearView is a number and "Check Config at
    // Startup" is an empty map. o and "Use US Date Format" are of the right kind.
    const QVariantMap n{{QStringLiteral("Name"), 3.5},
                        {QStringLiteral("Description"), QStringLiteral("kept")},
                        {QStringLiteral("Sequence"), 2}};
    const QVariantMap o{{QStringLiteral("Name"), QStringLiteral("Fine")},
                        {QStringLiteral("Color"), QStringLiteral("255 0 0 1.000000")},
                        {QStringLiteral("Selected"), true}};
    ASSERT_TRUE(PropertyList::writeFile(
        path,
        QVariantMap{{AppDelegate::kMarkers, QVariantMap{{QStringLiteral("m"), 5},
                                                        {QStringLiteral("n"), n},
                                                        {QStringLiteral("o"), o}}},
                    {AppDelegate::kCalendars,
                     QVariantMap{{QStringLiteral("c"),
                                  QVariantMap{{QStringLiteral("Name"), QVariantList{1}}}}}},
                    {AppDelegate::kGeneral,
                     QVariantMap{{QStringLiteral("Workday Starts At"), QStringLiteral("eight")},
                                 {QStringLiteral("Use US Date Format"), true}}},
                    {AppDelegate::kYearView, 7},
                    {QStringLiteral("Check Config at Startup"), QVariantMap()},
                    {QStringLiteral("Someone Else's Key"), QStringLiteral("left alone")}}));
    // These bytes are compared with the dated copy, which must hold the file exactly as it was
    // before loading.
    const QByteArray before = dir.read(QStringLiteral("Defaults.plist"));
    Defaults::resetStandard(path);
    LogCapture log;
    delegate->loadPreferences();

    // The file as it was, kept under the day's name before anything is written.
    const QString copy = QStringLiteral("Defaults.plist.bad-") +
                         QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    EXPECT_EQ(dir.read(copy), before);
    // One message names every entry left out, and the copy.
    const QStringList warnings = log.lines().filter(QStringLiteral("of the wrong kind"));
    // All left-out entries are named in exactly one warning, which is joined into the failure
    // output if the count differs.
    ASSERT_EQ(warnings.size(), 1) << log.lines().join(u'\n').toStdString();
    for (const char* name :
         {R"("AppPref Markers"/"m")", R"("AppPref Markers"/"n"/"Name")",
          R"("AppPref Calendars"/"c"/"Name")", R"("AppPref General"/"Workday Starts At")",
          R"("AppPref YearView")", R"("Check Config at Startup")"})
        EXPECT_TRUE(warnings.first().contains(QLatin1String(name))) << name;
    // Entries of the right kind are not named, even inside a group that lost another entry.
    EXPECT_FALSE(warnings.first().contains(QStringLiteral("Use US Date Format")));
    EXPECT_FALSE(warnings.first().contains(QStringLiteral("\"o\"")));
    EXPECT_TRUE(warnings.first().contains(dir.file(copy)));

    // What is left out goes; everything else stays; factory values fill in.
    const QVariantMap markers = defaults().dictionaryForKey(AppDelegate::kMarkers);
    // m is dropped while n and o remain. QVariantMap keeps its keys sorted, so the list compares
    // in that order.
    EXPECT_EQ(markers.keys(), QStringList({"n", "o"}));
    QVariantMap nLeft = n;
    nLeft.remove(QStringLiteral("Name"));
    EXPECT_EQ(markers.value(QStringLiteral("n")).toMap(), nLeft);
    EXPECT_EQ(markers.value(QStringLiteral("o")).toMap(), o);
    const QVariantMap general = defaults().dictionaryForKey(AppDelegate::kGeneral);
    // The text "eight" is dropped, and the factory value 8.0 takes its place.
    EXPECT_EQ(general.value(QStringLiteral("Workday Starts At")).toDouble(), 8.0);
    EXPECT_TRUE(general.value(QStringLiteral("Use US Date Format")).toBool());
    // The YearView number is replaced by the factory group.
    EXPECT_EQ(defaults().objectForKey(AppDelegate::kYearView).typeId(), QMetaType::QVariantMap);
    EXPECT_TRUE(defaults().boolForKey(QStringLiteral("Check Config at Startup")));
    EXPECT_EQ(defaults().stringForKey(QStringLiteral("Someone Else's Key")), "left alone");
    ASSERT_TRUE(defaults().synchronize());
    // Saving after the load leaves the copy untouched, so the copy is written only before anything
    // else.
    EXPECT_EQ(dir.read(copy), before);

    // The next start finds nothing to leave out: no message, no second copy.
    Defaults::resetStandard(path);
    log.clear();
    AppDelegate next;
    next.loadPreferences();
    EXPECT_FALSE(log.contains(QStringLiteral("of the wrong kind")));
    EXPECT_EQ(QDir(dir.path()).entryList({QStringLiteral("Defaults.plist.bad-*")}).size(), 1);
}

TEST_F(AppDelegateFixture, LoadingRegistersTheFactoryGroupsWithUsableValues) {
    delegate->loadPreferences();
    const QStringList groups{AppDelegate::kGeneral,  AppDelegate::kCalendars,
                             AppDelegate::kMarkers,  AppDelegate::kYearView,
                             AppDelegate::kWeekView, AppDelegate::kSearchOptions};
    // Each of the six factory groups is registered as a map, not as a plain value.
    for (const QString& g : groups)
        EXPECT_EQ(defaults().objectForKey(g).typeId(), QMetaType::QVariantMap) << g.toStdString();
    const QVariantMap week = defaults().dictionaryForKey(AppDelegate::kWeekView);
    // The factory Display Mode is held in the range 1 to 4.
    EXPECT_GE(week.value(QStringLiteral("Display Mode")).toInt(), 1);
    EXPECT_LE(week.value(QStringLiteral("Display Mode")).toInt(), 4);
    const QVariantMap general = defaults().dictionaryForKey(AppDelegate::kGeneral);
    EXPECT_LT(general.value(QStringLiteral("Workday Starts At")).toDouble(),
              general.value(QStringLiteral("Workday Ends At")).toDouble());
    EXPECT_FALSE(general.value(QStringLiteral("Launch iCal")).toBool());
    EXPECT_FALSE(defaults().boolForKey(AppDelegate::kUseICloudConfig));
    // An empty but non-null mod time means the file was looked for and not found. The cloud test
    // expects a null one when no file is looked at.
    EXPECT_EQ(delegate->externalConfigModTime, QStringLiteral(""));  // looked, no file
}

TEST_F(AppDelegateFixture, ExternalFileReplacesGroupsWhenMajorAndMinorMatch) {
    defaults().setObject(AppDelegate::kMarkers, group(QStringLiteral("mine"), record(1)));
    defaults().setObject(AppDelegate::kYearView, group(QStringLiteral("mine"), 1));
    useExternalFile(false);
    // Version "1.2.7" has the same major and minor parts as 1.2, so the file is read.
    writeConfig({{AppDelegate::kApplicationVersion, QStringLiteral("1.2.7")},
                 {AppDelegate::kCalendars, group(QStringLiteral("cal"), record(7))},
                 {AppDelegate::kYearView, group(QStringLiteral("theirs"), 1)}});
    LogCapture log;
    delegate->loadPreferences();
    EXPECT_TRUE(log.contains(QStringLiteral("Syncing in from external configuration...")));
    EXPECT_EQ(defaults().dictionaryForKey(AppDelegate::kCalendars),
              group(QStringLiteral("cal"), record(7)));
    // The file lacks the marker group: the user's own goes, the factory one applies.
    EXPECT_FALSE(
        defaults().dictionaryForKey(AppDelegate::kMarkers).contains(QStringLiteral("mine")));
    // Without "Use External Config" the other groups are not read.
    EXPECT_TRUE(
        defaults().dictionaryForKey(AppDelegate::kYearView).contains(QStringLiteral("mine")));
    // Reading the file records its modification time, which detectExternalConfigUpdates later
    // compares against.
    EXPECT_FALSE(delegate->externalConfigModTime.isEmpty());
}

TEST_F(AppDelegateFixture, VersionConflictTurnsTheFileOffAndFlagsTheErrorSheet) {
    defaults().setObject(AppDelegate::kCalendars, group(QStringLiteral("mine"), record(1)));
    useExternalFile(true);
    // Version 1.3 differs from 1.2 in its minor part, so the file must be refused.
    writeConfig({{AppDelegate::kApplicationVersion, QStringLiteral("1.3")},
                 {AppDelegate::kCalendars, group(QStringLiteral("cal"), 7)}});
    // Captures the file's bytes so the test can show that quitting does not rewrite it. The
    // capture is empty if the file cannot be opened.
    const QByteArray before = [&] {
        QFile f(configPath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    LogCapture log;
    delegate->loadPreferences();
    EXPECT_TRUE(log.contains(
        QStringLiteral("ERROR: not reading external configuration due to version conflict.")));
    EXPECT_TRUE(MainWindowCtrl::sharedWinController()->needsToShowErrorPanelExternalPrefs());
    // The conflict switches the external file off, so it is neither read again nor written at
    // quit.
    EXPECT_FALSE(defaults().boolForKey(AppDelegate::kUseExternalMarkerConfig));
    // The calendars from the refused file do not replace the user's own.
    EXPECT_EQ(defaults().dictionaryForKey(AppDelegate::kCalendars),
              group(QStringLiteral("mine"), record(1)));
    // Quitting afterwards leaves the other version's file alone.
    delegate->applicationWillTerminate();
    QFile f(configPath());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before);
}

// An external file that cannot be read is kept under another name, named in
// the log with the reason, and not written over at quit; the user's groups stay.
TEST_F(AppDelegateFixture, UnreadableExternalFilesAreMovedAsideAndNotWrittenThisRun) {
    struct Case {
        const char* name;
        // Empty bytes mean a named pipe. The truncated case has an empty reason, so only the
        // common warning line and the move are checked for it.
        QByteArray bytes;  // empty: a named pipe
        const char* reason;
    };
    const std::vector<Case> cases = {
        {"garbage", "no plist here", "(not a property list)"},
        {"truncated", PropertyList::toXml(QVariantMap{{QStringLiteral("a"), 1}}).left(60), ""},
        {"not a dictionary", PropertyList::toXml(QVariantList{1, 2}),
         "it does not hold a dictionary"},
        {"named pipe", QByteArray(), "it is a named pipe"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes what the previous case left, so the mkfifo call or the write can create the file
        // afresh.
        QFile::remove(configPath());
        defaults().setObject(AppDelegate::kCalendars, group(QStringLiteral("mine"), record(1)));
        useExternalFile(false);
        // Creates a named pipe, readable and writable by the owner only, at the config path.
        if (c.bytes.isEmpty())
            ASSERT_EQ(::mkfifo(QFile::encodeName(configPath()).constData(), 0600), 0);
        else
            ASSERT_TRUE(dir.write(QStringLiteral("ZoltConfig.plist"), c.bytes));
        // A new delegate stands for a new start of the app for each case.
        auto delegateOfRun = std::make_unique<AppDelegate>();
        LogCapture log;
        delegateOfRun->loadPreferences();
        // The warning names the path followed by " (", which opens the reason.
        const QString line =
            QStringLiteral("WARNING: can't read external config file ") + configPath() + " (";
        ASSERT_TRUE(log.contains(line)) << log.lines().join('\n').toStdString();
        EXPECT_TRUE(log.contains(QLatin1String(c.reason)))
            << log.lines().join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(log.contains(QStringLiteral("moved it aside to ") + configPath() +
                                 QStringLiteral(".unreadable-")));
        EXPECT_FALSE(QFileInfo::exists(configPath()));
        // QDir::System is needed because it is what lists special files such as the moved pipe.
        const QStringList aside = QDir(dir.path())
                                      .entryList({QStringLiteral("ZoltConfig.plist.unreadable-*")},
                                                 QDir::AllEntries | QDir::System);
        ASSERT_EQ(aside.size(), 1);
        // A pipe holds no bytes to compare, so content is checked only for regular files.
        if (!c.bytes.isEmpty()) {
            EXPECT_EQ(dir.read(aside.front()), c.bytes);
        }
        // Removing the moved file lets the next case find exactly one.
        QFile::remove(dir.file(aside.front()));
        EXPECT_EQ(defaults().dictionaryForKey(AppDelegate::kCalendars),
                  group(QStringLiteral("mine"), record(1)));
        // At quit nothing reappears at the config path, and the external setting stays on. This
        // differs from the version conflict, which turns it off.
        delegateOfRun->applicationWillTerminate();
        EXPECT_FALSE(QFileInfo::exists(configPath()));
        EXPECT_TRUE(defaults().boolForKey(AppDelegate::kUseExternalMarkerConfig));
    }
}

// Groups and records of the wrong kind, from the file or the cloud, are
// reported and never replace the user's own.
TEST_F(AppDelegateFixture, GroupsAndRecordsOfTheWrongKindAreIgnored) {
    const QVariantMap mine{{QStringLiteral("m1"), record(1)}, {QStringLiteral("m2"), record(2)}};
    // In theirs, m1 is text and m3 is a number, so both are wrong, while m4 is a proper record.
    const QVariantMap theirs{{QStringLiteral("m1"), QStringLiteral("broken")},
                             {QStringLiteral("m3"), qint64(5)},
                             {QStringLiteral("m4"), record(4)}};
    // m1 keeps the user's record because theirs is wrong. m4 comes in, and m2 and m3 are gone. The
    // calendars come out as m1 and m4.
    const QVariantMap merged{{QStringLiteral("m1"), record(1)}, {QStringLiteral("m4"), record(4)}};
    // Runs the same config once through the external file and once through the cloud store. Both
    // must report and skip the same bad entries.
    for (const bool cloudBranch : {false, true}) {
        SCOPED_TRACE(cloudBranch ? "cloud" : "file");
        defaults().setObject(AppDelegate::kMarkers, mine);
        defaults().setObject(AppDelegate::kCalendars, mine);
        const QVariantMap config{{AppDelegate::kApplicationVersion, QStringLiteral("1.2")},
                                 {AppDelegate::kMarkers, QStringLiteral("markers as text")},
                                 {AppDelegate::kCalendars, theirs}};
        QString source;
        if (cloudBranch) {
            defaults().setBool(AppDelegate::kUseICloudConfig, true);
            foundation::CloudStore* cloud = foundation::CloudStore::defaultStore();
            ASSERT_NE(cloud, nullptr);
            // Writes each top-level key of config into the cloud store, then synchronizes so that
            // loading reads it.
            for (auto it = config.begin(); it != config.end(); ++it)
                cloud->setObject(it.key(), *it);
            ASSERT_TRUE(cloud->synchronize());
            // source matches the prefix of the warning for the branch that was read.
            source = QStringLiteral("cloud store file ") + cloud->path();
        } else {
            useExternalFile(false);
            writeConfig(config);
            source = QStringLiteral("external config file ") + configPath();
        }
        LogCapture log;
        delegate->loadPreferences();
        EXPECT_TRUE(log.contains(QStringLiteral("WARNING: ") + source + QStringLiteral(": \"") +
                                 AppDelegate::kMarkers + QStringLiteral("\" is not a dictionary")));
        EXPECT_TRUE(log.contains(QStringLiteral("record \"m1\" of \"") + AppDelegate::kCalendars));
        EXPECT_TRUE(log.contains(QStringLiteral("record \"m3\" of \"") + AppDelegate::kCalendars));
        // The markers group is text, so it is ignored as a whole and the user's own stays.
        EXPECT_EQ(defaults().dictionaryForKey(AppDelegate::kMarkers), mine);
        EXPECT_EQ(defaults().dictionaryForKey(AppDelegate::kCalendars), merged);
    }
}

TEST_F(AppDelegateFixture, VersionMatchAndBuildDateParsing) {
    struct {
        const char* version;
        bool matches;
    } versions[] = {{"1.2", true}, {"1.2.7", true}, {"1.3", false}, {"2.2", false}, {"", false}};
    for (const auto& c : versions)
        EXPECT_EQ(delegate->versionMatchesApplication(QString::fromLatin1(c.version)), c.matches)
            << c.version;

    // The dashed form and the one with month 13 both yield no date. The dotted day.month.year form
    // yields its three parts.
    EXPECT_EQ(delegate->dateFromString(QStringLiteral("01-10-12")), nullptr);
    EXPECT_EQ(delegate->dateFromString(QStringLiteral("1.13.2012")), nullptr);
    const MyDatePtr d = delegate->dateFromString(QStringLiteral("24.12.2012"));
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(QList<int>({d->dayNum(), d->monthNum(), d->yearNum()}), QList<int>({24, 12, 2012}));
}

TEST_F(AppDelegateFixture, CloudBranchReadsTheSameKeysAndKeepsGroupsTheCloudLacks) {
    defaults().setBool(AppDelegate::kUseICloudConfig, true);
    // "Use External Config" is on, so the cloud branch also reads groups beyond calendars and
    // markers, here the week view.
    defaults().setBool(AppDelegate::kUseExternalConfig, true);
    defaults().setObject(AppDelegate::kMarkers, group(QStringLiteral("mine"), record(1)));
    foundation::CloudStore* cloud = foundation::CloudStore::defaultStore();
    ASSERT_NE(cloud, nullptr);
    cloud->setObject(AppDelegate::kApplicationVersion, QStringLiteral("1.2"));
    cloud->setObject(AppDelegate::kCalendars, group(QStringLiteral("cal"), record(3)));
    cloud->setObject(AppDelegate::kWeekView, group(QStringLiteral("Display Mode"), 2));
    ASSERT_TRUE(cloud->synchronize());
    LogCapture log;
    delegate->loadPreferences();
    EXPECT_TRUE(log.contains(QStringLiteral("Syncing in from iCloud...")));
    EXPECT_EQ(defaults().dictionaryForKey(AppDelegate::kCalendars),
              group(QStringLiteral("cal"), record(3)));
    EXPECT_EQ(defaults().dictionaryForKey(AppDelegate::kWeekView),
              group(QStringLiteral("Display Mode"), 2));
    // The cloud store has no marker group, so the user's own stays. In the file branch, a missing
    // group is replaced by the factory one.
    EXPECT_EQ(defaults().dictionaryForKey(AppDelegate::kMarkers),
              group(QStringLiteral("mine"), record(1)));
    EXPECT_TRUE(delegate->externalConfigModTime.isNull());  // no file was looked at

    // Switching the cloud version to 2.0 makes the next iCloud update refuse the store.
    cloud->setObject(AppDelegate::kApplicationVersion, QStringLiteral("2.0"));
    log.clear();
    delegate->updateFromiCloud();
    EXPECT_TRUE(log.contains(QStringLiteral(
        "ERROR: not reading external iCloud configuration due to version conflict.")));
}

TEST_F(AppDelegateFixture, MinuteTickAnnouncesFiveMinutesAndTheNewDayOnce) {
    auto& nc = foundation::NotificationCenter::defaultCenter();
    int five = 0, dayChanges = 0;
    nc.addObserver(this, AppDelegate::kFiveMinuteTick, delegate.get(),
                   [&](const foundation::Notification&) { ++five; });
    nc.addObserver(this, AppDelegate::kCurrentDateChanged, delegate.get(),
                   [&](const foundation::Notification&) { ++dayChanges; });
    // Starts two minutes before midnight on the year's last day. today is set to the same moment,
    // so no day change is pending yet.
    MyDatePtr now = MyDate::dateWithDayMonthYear(31, 12, 2026)->changeTimeToHourMinute(23, 58);
    delegate->today = now;
    // The clock returns the variable now by reference, so assigning now below moves the delegate's
    // time.
    delegate->setClock([&] { return now; });
    // The first four ticks announce nothing, and the fifth announces five minutes once.
    for (int i = 0; i < 4; ++i) delegate->minuteTick();
    EXPECT_EQ(five, 0);
    delegate->minuteTick();
    EXPECT_EQ(five, 1);
    EXPECT_EQ(dayChanges, 0);
    // Moves to one minute past midnight of the new year. Two ticks give one day change because
    // today is updated on the first.
    now = MyDate::dateWithDayMonthYear(1, 1, 2027)->changeTimeToHourMinute(0, 1);
    delegate->minuteTick();
    delegate->minuteTick();
    EXPECT_EQ(dayChanges, 1);
    EXPECT_EQ(delegate->today->yearNum(), 2027);
    // The observers capture local counters, so they must be removed before those counters go out
    // of scope.
    nc.removeObserver(this);
}

TEST_F(AppDelegateFixture, ChangedConfigurationFileGoesToTheSyncPane) {
    defaults().setBool(AppDelegate::kLiveUpdate, true);
    useExternalFile(false);
    writeConfig({{AppDelegate::kApplicationVersion, QStringLiteral("1.2")}});
    // Loading records the file's modification time, which later detections compare against.
    delegate->loadPreferences();
    int handed = 0;
    AppDelegate::Services services;
    // Counts hand-offs to the sync pane. Returning true tells the delegate the configuration was
    // taken.
    services.externalConfigChanged = [&] {
        ++handed;
        return true;
    };
    delegate->changeServices([&](auto& installed) { installed = services; });
    delegate->detectExternalConfigUpdates();
    EXPECT_EQ(handed, 0);  // unchanged since start-up

    QFile f(configPath());
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    // Moves the file's modification time a minute ahead, so the delegate sees it as changed.
    f.setFileTime(QDateTime::currentDateTimeUtc().addSecs(60), QFileDevice::FileModificationTime);
    f.close();
    delegate->detectExternalConfigUpdates();
    delegate->detectExternalConfigUpdates();
    // Two detections give one hand-off, because the new time is remembered after the first.
    EXPECT_EQ(handed, 1);

    // With no services installed, a further change has no handler, so it is only logged.
    delegate->changeServices([](auto& installed) { installed = {}; });
    f.open(QIODevice::ReadWrite);
    f.setFileTime(QDateTime::currentDateTimeUtc().addSecs(120), QFileDevice::FileModificationTime);
    f.close();
    LogCapture log;
    delegate->detectExternalConfigUpdates();
    EXPECT_TRUE(
        log.contains(QStringLiteral("oops, no pref controller to load updated configuration")));
}

TEST_F(AppDelegateFixture, ShutdownWritesTheFileAndLeavesTheCloudBranchOff) {
    useExternalFile(false);
    defaults().setBool(AppDelegate::kUseICloudConfig, true);
    defaults().setObject(AppDelegate::kCalendars, group(QStringLiteral("cal"), 1));
    delegate->applicationWillTerminate();

    // Quitting wrote the external file with the running version, the calendars and the markers.
    const QVariantMap written = PropertyList::readFile(configPath()).toMap();
    EXPECT_EQ(written.value(AppDelegate::kApplicationVersion).toString(), QStringLiteral("1.2"));
    EXPECT_EQ(written.value(AppDelegate::kCalendars).toMap(), group(QStringLiteral("cal"), 1));
    EXPECT_TRUE(written.contains(AppDelegate::kMarkers));
    EXPECT_FALSE(written.contains(AppDelegate::kGeneral));  // only with "Use External Config"

    // The switched-off cloud branch reached the settings file.
    Defaults reread(Defaults::standard().path());
    EXPECT_TRUE(reread.objectForKey(AppDelegate::kUseICloudConfig).isValid());
    EXPECT_FALSE(reread.boolForKey(AppDelegate::kUseICloudConfig));
}

// A setup assistant that answers from its fields and counts what it is asked.
class CountingAssistant final : public SetupAssistantHooks {
public:
    bool marker = true, holiday = true, birthday = true;
    mutable int asked = 0;
    int opened = 0;

    bool markerStoreDefined() const override { return ++asked, marker; }
    bool holidayStoreDefined() const override { return ++asked, holiday; }
    bool birthdayStoreDefined() const override { return ++asked, birthday; }
    void openSetupSheetOnMainWindow() override { ++opened; }
};

// Every combination with a store missing opens the sheet once, and all stores present opens none.
TEST_F(AppDelegateFixture, SetupAssistantOpensWhenAnyStoreIsMissingAfterAskingAll) {
    struct Case {
        bool marker, holiday, birthday;
        int opened;
    };
    for (const Case& c :
         {Case{false, true, true, 1}, Case{true, false, true, 1}, Case{true, true, false, 1},
          Case{false, false, false, 1}, Case{true, true, true, 0}}) {
        SCOPED_TRACE(testing::Message() << c.marker << c.holiday << c.birthday);
        auto assistant = std::make_shared<CountingAssistant>();
        assistant->marker = c.marker;
        assistant->holiday = c.holiday;
        assistant->birthday = c.birthday;
        SetupAssistantHooks::setShared(assistant);
        delegate->checkForSetupAssistance();
        // All three stores are asked even when the first one is already missing.
        EXPECT_EQ(assistant->asked, 3);
        EXPECT_EQ(assistant->opened, c.opened);
    }

    // The Setup Assistant command opens it without asking.
    auto assistant = std::make_shared<CountingAssistant>();
    SetupAssistantHooks::setShared(assistant);
    delegate->menuAssistant(nullptr);
    EXPECT_EQ(assistant->asked, 0);
    EXPECT_EQ(assistant->opened, 1);

    // Without an assistant neither the check nor the command does anything.
    SetupAssistantHooks::setShared(nullptr);
    delegate->checkForSetupAssistance();
    delegate->menuAssistant(nullptr);
}

}  // namespace
