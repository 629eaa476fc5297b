// A store that keeps only the series with alarms (the reminder service's):
// it answers those, notices at once when another program gives a file an
// alarm or takes it away, and writes nothing: no file of the store, no
// interrupted write made whole, no index that the window would trust.
#include "StoreTestSupport.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/store/StoreHooks.h"

#include <QCryptographicHash>
#include <QFile>

#include <gtest/gtest.h>

#include <functional>
#include <ostream>

using namespace calstore;
using namespace storetest;
using calstore::hooks::StoreIndex;

namespace {

QStringList alarmLines(const QString& trigger = QStringLiteral("-PT15M")) {
    return {QStringLiteral("BEGIN:VALARM"), QStringLiteral("ACTION:DISPLAY"),
            QStringLiteral("DESCRIPTION:Reminder"), QStringLiteral("TRIGGER:") + trigger,
            QStringLiteral("END:VALARM")};
}

// An hour on a day of March 2024 (Berlin), titled, with extra lines.
QByteArray dayFile(const QString& uid, const QString& title, int day,
                   const QStringList& extra = {}) {
    const QString date = QStringLiteral("202403%1").arg(day, 2, 10, QLatin1Char('0'));
    QStringList lines{QStringLiteral("DTSTART:%1T100000").arg(date),
                      QStringLiteral("DTEND:%1T110000").arg(date),
                      QStringLiteral("SUMMARY:") + title};
    return eventFile(uid, lines + extra);
}

// Daily from the 1st, four times; the third occurrence moved to 15:00 and
// the only one with an alarm.
QByteArray seriesWithAnAlarmOnOneOccurrence(const QString& uid) {
    QStringList lines = vevent(
        uid, {QStringLiteral("DTSTART:20240301T100000"), QStringLiteral("DTEND:20240301T110000"),
              QStringLiteral("RRULE:FREQ=DAILY;COUNT=4"), QStringLiteral("SUMMARY:Daily")});
    lines << vevent(uid, QStringList{QStringLiteral("RECURRENCE-ID:20240303T100000"),
                                     QStringLiteral("DTSTART:20240303T150000"),
                                     QStringLiteral("DTEND:20240303T160000"),
                                     QStringLiteral("SUMMARY:Daily moved")} +
                             alarmLines());
    return calendarText(lines);
}

class StoreKeepingFixture : public BerlinFixture {
protected:
    void SetUp() override {
        BerlinFixture::SetUp();
        StoreIndex::setSettledNsecsForTesting(0);
        dir.addCalendar(QStringLiteral("work"), QStringLiteral("Work"));
        dir.addCalendar(QStringLiteral("home"), QStringLiteral("Home"));
        dir.write(QStringLiteral("work"), QStringLiteral("plain.ics"),
                  dayFile(QStringLiteral("plain"), QStringLiteral("Plain"), 4));
        dir.write(QStringLiteral("work"), QStringLiteral("alarmed.ics"),
                  dayFile(QStringLiteral("alarmed"), QStringLiteral("Alarmed"), 5, alarmLines()));
        dir.write(QStringLiteral("home"), QStringLiteral("daily.ics"),
                  seriesWithAnAlarmOnOneOccurrence(QStringLiteral("daily")));
        // Named otherwise than after its UID, as some sync tools name files.
        dir.write(QStringLiteral("home"), QStringLiteral("0f3a.ics"),
                  dayFile(QStringLiteral("other-name"), QStringLiteral("Other name"), 6));
        root = dir.dir.path();
    }
    void TearDown() override {
        foundation::NotificationCenter::defaultCenter().removeObserver(this);
        Store::waitForJobs();
        StoreIndex::setSettledNsecsForTesting(-1);
        BerlinFixture::TearDown();
    }

    static QStringList titles(const StorePtr& store) {
        QStringList out = titlesOf(query(store, QDateTime(QDate(2024, 1, 1), QTime(0, 0)),
                                         QDateTime(QDate(2025, 1, 1), QTime(0, 0))));
        out.sort();
        return out;
    }
    // The changes the store posts as another program's, recorded.
    void record(const StorePtr& store) {
        foundation::NotificationCenter::defaultCenter().addObserver(
            this, Store::eventsChangedExternallyNotification, store.get(),
            [this](const foundation::Notification& n) { changes << n.userInfo; });
    }
    QStringList changed(const QString& key) const {
        QStringList out;
        for (const QVariantMap& c : changes) out << c.value(key).toStringList();
        out.sort();
        return out;
    }
    QByteArray indexBytes() const {
        QFile file(StoreIndex::pathFor(root));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    StoreDir dir;
    QString root;
    QList<QVariantMap> changes;
};

TEST_F(StoreKeepingFixture, OnlyTheSeriesWithAlarmsAreAnsweredEveryOccurrenceOfThem) {
    const StorePtr lean = Store::openAt(root, Keeping::SeriesWithAlarms);
    EXPECT_EQ(lean->keeping(), Keeping::SeriesWithAlarms);
    EXPECT_EQ(lean->calendars().size(), 2);
    // The series whose alarm is on one moved occurrence is kept whole.
    EXPECT_EQ(titles(lean), (QStringList{"Alarmed", "Daily", "Daily", "Daily", "Daily moved"}));
    EXPECT_EQ(lean->eventWithUIDOccurrence(QStringLiteral("plain"), QDateTime()), nullptr);
    const EventPtr moved =
        lean->eventWithUIDOccurrence(QStringLiteral("daily"), berlinAt(2024, 3, 3, 10, 0));
    ASSERT_NE(moved, nullptr);
    EXPECT_TRUE(moved->hasAlarm());
    EXPECT_EQ(moved->startDate(), berlinAt(2024, 3, 3, 15, 0));
    EXPECT_TRUE(lean->skippedFiles().isEmpty());
    // The window's store keeps everything.
    EXPECT_EQ(titles(dir.open()), (QStringList{"Alarmed", "Daily", "Daily", "Daily", "Daily moved",
                                               "Other name", "Plain"}));
}

TEST_F(StoreKeepingFixture, AFileGivenAnAlarmByAnotherProgramIsTakenInOneThatLosesItIsLetGo) {
    const StorePtr lean = Store::openAt(root, Keeping::SeriesWithAlarms);
    record(lean);
    // Another program gives the plain event an alarm, and the file named
    // otherwise one too.
    dir.write(QStringLiteral("work"), QStringLiteral("plain.ics"),
              dayFile(QStringLiteral("plain"), QStringLiteral("Plain"), 4, alarmLines()));
    dir.write(QStringLiteral("home"), QStringLiteral("0f3a.ics"),
              dayFile(QStringLiteral("other-name"), QStringLiteral("Other name"), 6,
                      alarmLines(QStringLiteral("-PT5M"))));
    ASSERT_TRUE(lean->rescan());
    EXPECT_EQ(titles(lean), (QStringList{"Alarmed", "Daily", "Daily", "Daily", "Daily moved",
                                         "Other name", "Plain"}));
    EXPECT_EQ(changed(Store::updatedRecordsKey), (QStringList{"other-name", "plain"}));

    // It takes the alarm away again; the daily series becomes one event
    // without an alarm; the alarmed event's file is deleted.
    changes.clear();
    dir.write(QStringLiteral("work"), QStringLiteral("plain.ics"),
              dayFile(QStringLiteral("plain"), QStringLiteral("Plain again"), 4));
    dir.write(QStringLiteral("home"), QStringLiteral("daily.ics"),
              dayFile(QStringLiteral("daily"), QStringLiteral("Daily without alarm"), 1));
    ASSERT_TRUE(QFile::remove(dir.path(QStringLiteral("work/alarmed.ics"))));
    ASSERT_TRUE(lean->rescan());
    EXPECT_EQ(titles(lean), QStringList{"Other name"});
    EXPECT_EQ(changed(Store::updatedRecordsKey), (QStringList{"daily", "plain"}));
    EXPECT_EQ(changed(Store::deletedRecordsKey), QStringList{"alarmed"});

    // A file without an alarm added, and one set aside removed: told, not answered.
    changes.clear();
    dir.write(QStringLiteral("work"), QStringLiteral("new.ics"),
              dayFile(QStringLiteral("new"), QStringLiteral("New"), 7));
    ASSERT_TRUE(QFile::remove(dir.path(QStringLiteral("work/plain.ics"))));
    ASSERT_TRUE(lean->rescan());
    EXPECT_EQ(changed(Store::insertedRecordsKey), QStringList{"new"});
    EXPECT_EQ(changed(Store::deletedRecordsKey), QStringList{"plain"});
    EXPECT_EQ(titles(lean), QStringList{"Other name"});
    // Nothing changed since: nothing is told.
    changes.clear();
    EXPECT_FALSE(lean->rescan());
    EXPECT_TRUE(changes.isEmpty());
}

TEST_F(StoreKeepingFixture, AFileSetAsideStillCountsForItsUID) {
    // A second file with the UID of a file without alarms: the first by name
    // is the event, as the window has it, and the alarm of the second is no
    // event's.
    dir.write(QStringLiteral("work"), QStringLiteral("zz-copy.ics"),
              dayFile(QStringLiteral("plain"), QStringLiteral("Plain copy"), 4, alarmLines()));
    foundation::LogCapture log;
    const StorePtr lean = Store::openAt(root, Keeping::SeriesWithAlarms);
    // The file it repeats is named by its path, though only its name was kept.
    EXPECT_TRUE(log.contains(QStringLiteral("repeats the UID of ") + root +
                             QStringLiteral("/work/plain.ics")));
    const StorePtr full = dir.open();
    EXPECT_FALSE(titles(full).contains(QStringLiteral("Plain copy")));
    EXPECT_FALSE(titles(lean).contains(QStringLiteral("Plain copy")));
    EXPECT_EQ(lean->skippedFiles(), full->skippedFiles());
}

TEST_F(StoreKeepingFixture, ItWritesNothingIntoTheStore) {
    // A write of the window's cut off halfway: its record lies at the root.
    {
        hooks::StoreIntent intent;
        hooks::IntentChange change;
        change.path = dir.path(QStringLiteral("work/plain.ics"));
        change.oldText = dir.dir.read(QStringLiteral("work/plain.ics"));
        change.oldHash = QCryptographicHash::hash(change.oldText, QCryptographicHash::Sha1);
        change.newText = dayFile(QStringLiteral("plain"), QStringLiteral("Plain as saved"), 4);
        QString why;
        ASSERT_TRUE(intent.begin(root, {change}, &why)) << why.toStdString();
    }
    const QMap<QString, QByteArray> before = testsupport::filesUnder(root);

    const StorePtr lean = Store::openInBackground(root, Keeping::SeriesWithAlarms);
    ASSERT_TRUE(testsupport::waitUntil([&] { return lean->isLoaded(); }, 60));
    EXPECT_FALSE(lean->rescan());
    const EventPtr event = lean->eventWithUIDOccurrence(QStringLiteral("alarmed"), QDateTime());
    ASSERT_NE(event, nullptr);
    event->setTitle(QStringLiteral("Renamed"));
    QString error;
    EXPECT_FALSE(lean->saveEvent(event, Span::AllEvents, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("writes nothing"))) << error.toStdString();
    EXPECT_FALSE(lean->removeEvent(event, Span::AllEvents));
    EXPECT_FALSE(lean->saveCalendar(lean->calendars().front()));
    EXPECT_FALSE(lean->removeCalendar(lean->calendars().front()));
    ImportEvent imported;
    imported.uid = QStringLiteral("imported");
    imported.text = dayFile(imported.uid, QStringLiteral("Imported"), 8, alarmLines());
    EXPECT_FALSE(lean->importEvents(QStringLiteral("work"), {imported}, OnDuplicate::Skip,
                                    OnCancel::MarkCancelled)
                     .succeeded());
    Store::waitForJobs();
    EXPECT_EQ(testsupport::filesUnder(root), before);

    // The window's store makes the cut-off write whole when it opens.
    const StorePtr full = dir.open();
    EXPECT_NE(testsupport::filesUnder(root), before);
    EXPECT_TRUE(titles(full).contains(QStringLiteral("Plain as saved")));
}

TEST_F(StoreKeepingFixture, TheWindowsIndexIsNeitherWrittenNorTakenFrom) {
    // The window ran and left its index.
    const StorePtr window = Store::openInBackground(root);
    ASSERT_TRUE(testsupport::waitUntil([&] { return window->isLoaded(); }, 60));
    Store::waitForJobs();
    const QByteArray index = indexBytes();
    ASSERT_FALSE(index.isEmpty());

    // Then files changed, so that a store keeping all would write it anew.
    dir.write(QStringLiteral("work"), QStringLiteral("plain.ics"),
              dayFile(QStringLiteral("plain"), QStringLiteral("Plain changed meanwhile"), 4));
    dir.write(QStringLiteral("work"), QStringLiteral("added.ics"),
              dayFile(QStringLiteral("added"), QStringLiteral("Added"), 9));
    const StorePtr lean = Store::openInBackground(root, Keeping::SeriesWithAlarms);
    ASSERT_TRUE(testsupport::waitUntil([&] { return lean->isLoaded(); }, 60));
    // From the files, not from the index (which holds every series).
    EXPECT_FALSE(lean->checkingFiles());
    EXPECT_EQ(titles(lean), (QStringList{"Alarmed", "Daily", "Daily", "Daily", "Daily moved"}));
    lean->rescan();
    Store::waitForJobs();
    EXPECT_EQ(indexBytes(), index);

    // The window's next start takes every event, the changed ones included.
    const StorePtr again = Store::openInBackground(root);
    ASSERT_TRUE(testsupport::waitUntil([&] { return again->isLoaded(); }, 60));
    EXPECT_EQ(titles(again), (QStringList{"Added", "Alarmed", "Daily", "Daily", "Daily",
                                          "Daily moved", "Other name", "Plain changed meanwhile"}));
    Store::waitForJobs();
    EXPECT_NE(indexBytes(), index);
}

}  // namespace

namespace {

QByteArray todoFile(const QString& uid, const QString& title) {
    return calendarText({QStringLiteral("BEGIN:VTODO"), QStringLiteral("UID:") + uid,
                         QStringLiteral("DTSTAMP:20240101T000000Z"),
                         QStringLiteral("SUMMARY:") + title, QStringLiteral("END:VTODO")});
}

// The store keeping only the series with alarms reads its folders two files
// at a time, so that what a folder decides as a whole (its kind, the file
// that first gives a UID) is decided across several parts.
class StoreKeepingPartsFixture : public StoreKeepingFixture {
protected:
    void SetUp() override {
        StoreKeepingFixture::SetUp();
        hooks::StoreSnapshot::setLeanChunkFilesForTesting(2);
        // A calendar of another program: no attributes say what it holds.
        dir.addCalendar(QStringLiteral("synced"), QStringLiteral("Synced"));
    }
    void TearDown() override {
        hooks::StoreSnapshot::setLeanChunkFilesForTesting(0);
        StoreKeepingFixture::TearDown();
    }
    // Files "f1.ics" … "f<n>.ics" of plain events, between the files a test
    // puts first and last by name.
    void fill(const QString& folder, int n) {
        for (int i = 1; i <= n; ++i)
            dir.write(folder, QStringLiteral("f%1.ics").arg(i),
                      dayFile(QStringLiteral("fill-%1-%2").arg(folder).arg(i),
                              QStringLiteral("Fill"), 10 + i));
    }
    // Whether each calendar holds tasks, by its UID.
    static QStringList kinds(const StorePtr& store) {
        QStringList out;
        for (const auto& calendar : store->calendars())
            out << calendar->uid() + (calendar->holdsTasks() ? QStringLiteral(": tasks")
                                                             : QStringLiteral(": events"));
        out.sort();
        return out;
    }
    // What a lean store reading each folder whole holds: titles, skipped
    // files, kinds.
    QStringList wholeFolders() {
        hooks::StoreSnapshot::setLeanChunkFilesForTesting(0);
        const StorePtr whole = Store::openAt(root, Keeping::SeriesWithAlarms);
        hooks::StoreSnapshot::setLeanChunkFilesForTesting(2);
        return held(whole);
    }
    static QStringList held(const StorePtr& store) {
        QStringList skipped = store->skippedFiles();
        skipped.sort();
        return titles(store) + QStringList{QStringLiteral("|")} + skipped +
               QStringList{QStringLiteral("|")} + kinds(store);
    }
};

struct RepeatedUid {
    const char* first;  // the file first by name
    bool firstAlarm;
    bool copyAlarm;
};

class StoreKeepingRepeatedUid : public StoreKeepingPartsFixture,
                                public ::testing::WithParamInterface<RepeatedUid> {};

TEST_P(StoreKeepingRepeatedUid, TheFileFirstByNameKeepsTheUIDThoughTheCopyIsInAnotherPart) {
    const RepeatedUid c = GetParam();
    const QString first = QString::fromLatin1(c.first);
    dir.write(QStringLiteral("synced"), first,
              dayFile(QStringLiteral("dup"), QStringLiteral("First"), 4,
                      c.firstAlarm ? alarmLines() : QStringList()));
    fill(QStringLiteral("synced"), 4);
    // Parts of two files: the copy is in the third part, the first in the first.
    dir.write(QStringLiteral("synced"), QStringLiteral("zz-copy.ics"),
              dayFile(QStringLiteral("dup"), QStringLiteral("Copy"), 5,
                      c.copyAlarm ? alarmLines(QStringLiteral("-PT5M")) : QStringList()));
    foundation::LogCapture log;
    const StorePtr lean = Store::openAt(root, Keeping::SeriesWithAlarms);
    EXPECT_TRUE(log.contains(QStringLiteral("zz-copy.ics was skipped: it repeats the UID of ") +
                             root + QStringLiteral("/synced/") + first));
    EXPECT_FALSE(titles(lean).contains(QStringLiteral("Copy")));
    EXPECT_EQ(titles(lean).contains(QStringLiteral("First")), c.firstAlarm);
    EXPECT_EQ(lean->skippedFiles(), dir.open()->skippedFiles());
    EXPECT_EQ(held(lean), wholeFolders());

    // The same after a look that reads nothing again, and after one that
    // reads the copy again.
    EXPECT_FALSE(lean->rescan());
    EXPECT_EQ(held(lean), wholeFolders());
    dir.write(QStringLiteral("synced"), QStringLiteral("zz-copy.ics"),
              dayFile(QStringLiteral("dup"), QStringLiteral("Copy changed"), 6, alarmLines()));
    lean->rescan();
    EXPECT_FALSE(titles(lean).contains(QStringLiteral("Copy changed")));
    EXPECT_EQ(held(lean), wholeFolders());
}

INSTANTIATE_TEST_SUITE_P(Cases, StoreKeepingRepeatedUid,
                         ::testing::Values(RepeatedUid{"dup.ics", false,
                                                       true},  // named after its UID, set aside
                                           RepeatedUid{"dup.ics", true, false},
                                           RepeatedUid{"a-other-name.ics", false, true},
                                           RepeatedUid{"a-other-name.ics", true, true}));

TEST_F(StoreKeepingPartsFixture, AFolderOfTasksWhoseFirstEventIsInALaterPartHoldsEvents) {
    for (int i = 1; i <= 5; ++i)
        dir.write(QStringLiteral("synced"), QStringLiteral("t%1.ics").arg(i),
                  todoFile(QStringLiteral("task-%1").arg(i), QStringLiteral("Task")));
    dir.write(QStringLiteral("synced"), QStringLiteral("z-event.ics"),
              dayFile(QStringLiteral("z-event"), QStringLiteral("Late event"), 8, alarmLines()));
    // Only to-dos in another calendar: a task list, however many parts.
    dir.addCalendar(QStringLiteral("todo"), QStringLiteral("To do"));
    for (int i = 1; i <= 5; ++i)
        dir.write(QStringLiteral("todo"), QStringLiteral("t%1.ics").arg(i),
                  todoFile(QStringLiteral("todo-%1").arg(i), QStringLiteral("To do")));
    const StorePtr full = dir.open();
    const QStringList expectedKinds{"home: events", "synced: events", "todo: tasks",
                                    "work: events"};
    ASSERT_EQ(kinds(full), expectedKinds);

    const StorePtr lean = Store::openAt(root, Keeping::SeriesWithAlarms);
    EXPECT_EQ(kinds(lean), expectedKinds);
    EXPECT_TRUE(titles(lean).contains(QStringLiteral("Late event")));
    EXPECT_EQ(lean->skippedFiles(), full->skippedFiles());
    EXPECT_EQ(held(lean), wholeFolders());
    // The service's start, which reads in the background.
    const StorePtr started = Store::openInBackground(root, Keeping::SeriesWithAlarms);
    ASSERT_TRUE(testsupport::waitUntil([&] { return started->isLoaded(); }, 60));
    EXPECT_EQ(held(started), held(lean));

    // A look after the event is gone, and another after one of the to-dos
    // in a later part changed: the calendar is a task list at once, and holds
    // what a fresh reading holds.
    ASSERT_TRUE(QFile::remove(dir.path(QStringLiteral("synced/z-event.ics"))));
    lean->rescan();
    full->rescan();
    const QStringList tasksNow{"home: events", "synced: tasks", "todo: tasks", "work: events"};
    EXPECT_EQ(kinds(lean), tasksNow);
    EXPECT_EQ(kinds(full), tasksNow);
    EXPECT_TRUE(lean->skippedFiles().isEmpty());
    EXPECT_EQ(held(lean), wholeFolders());
    dir.write(QStringLiteral("synced"), QStringLiteral("t5.ics"),
              todoFile(QStringLiteral("task-5"), QStringLiteral("Task changed")));
    lean->rescan();
    full->rescan();
    EXPECT_EQ(kinds(lean), tasksNow);
    EXPECT_EQ(kinds(full), tasksNow);
    EXPECT_EQ(held(lean), wholeFolders());
}

TEST_F(StoreKeepingPartsFixture, ALookAfterChangesInSeveralPartsHoldsWhatAWholeReadingHolds) {
    fill(QStringLiteral("work"), 6);
    const StorePtr lean = Store::openAt(root, Keeping::SeriesWithAlarms);
    ASSERT_EQ(held(lean), wholeFolders());
    record(lean);

    // Another program gives a file of a later part an alarm, adds a file
    // repeating a UID of the first part, changes the file that kept an alarm
    // and removes one.
    dir.write(QStringLiteral("work"), QStringLiteral("f5.ics"),
              dayFile(QStringLiteral("fill-work-5"), QStringLiteral("Fill with alarm"), 15,
                      alarmLines()));
    dir.write(QStringLiteral("work"), QStringLiteral("zz-copy.ics"),
              dayFile(QStringLiteral("fill-work-1"), QStringLiteral("Copy"), 20, alarmLines()));
    dir.write(QStringLiteral("work"), QStringLiteral("alarmed.ics"),
              dayFile(QStringLiteral("alarmed"), QStringLiteral("Alarmed later"), 6,
                      alarmLines(QStringLiteral("-PT30M"))));
    ASSERT_TRUE(QFile::remove(dir.path(QStringLiteral("work/f3.ics"))));
    foundation::LogCapture log;
    ASSERT_TRUE(lean->rescan());
    EXPECT_TRUE(log.contains(QStringLiteral("zz-copy.ics was skipped: it repeats the UID of ") +
                             root + QStringLiteral("/work/f1.ics")));
    EXPECT_EQ(titles(lean), (QStringList{"Alarmed later", "Daily", "Daily", "Daily", "Daily moved",
                                         "Fill with alarm"}));
    EXPECT_EQ(changed(Store::updatedRecordsKey), (QStringList{"alarmed", "fill-work-5"}));
    EXPECT_EQ(changed(Store::deletedRecordsKey), QStringList{"fill-work-3"});
    EXPECT_EQ(lean->skippedFiles(), dir.open()->skippedFiles());
    EXPECT_EQ(held(lean), wholeFolders());

    // Nothing changed since: nothing is told, and nothing differs.
    changes.clear();
    EXPECT_FALSE(lean->rescan());
    EXPECT_TRUE(changes.isEmpty());
    EXPECT_EQ(held(lean), wholeFolders());
}

// A look at a large folder that finds one of its files changed takes the
// previous reading's table of the files set aside over, its parts shared, and
// copies only the part of the file that changed: it holds what a fresh reading
// holds, and the rest of it stays where it was.
struct OneChange {
    const char* name;
    void (*make)(StoreDir& dir);
    size_t partsApart;  // at most
};

class StoreKeepingOneChange : public StoreKeepingPartsFixture,
                              public ::testing::WithParamInterface<OneChange> {
protected:
    static QStringList asideOf(const hooks::CalendarFolder& folder) {
        QStringList out;
        folder.setAside.forEach([&out](const QString& name, const hooks::SetAside& file) {
            out << QStringLiteral("%1 %2 %3 %4:%5:%6:%7:%8")
                       .arg(name, file.uidIn(name),
                            file.task ? QStringLiteral("task") : QStringLiteral("event"))
                       .arg(file.device)
                       .arg(file.inode)
                       .arg(file.size)
                       .arg(file.modifiedNsecs)
                       .arg(file.changedNsecs);
        });
        out.sort();
        return out;
    }
};

void PrintTo(const OneChange& c, std::ostream* os) {
    *os << c.name;
}

TEST_P(StoreKeepingOneChange, TheLookCopiesOnlyThePartOfTheChangedFile) {
    const OneChange c = GetParam();
    for (int i = 1; i <= 200; ++i)
        dir.write(
            QStringLiteral("work"), QStringLiteral("f%1.ics").arg(i),
            dayFile(QStringLiteral("fill-work-%1").arg(i), QStringLiteral("Fill"), 1 + i % 28));
    const QString path = dir.path(QStringLiteral("work"));
    const auto before = hooks::StoreSnapshot::loadFolder(path, nullptr, Keeping::SeriesWithAlarms);
    ASSERT_EQ(before->setAside.size(), 201);  // the fill and the plain event
    c.make(dir);
    const auto after =
        hooks::StoreSnapshot::loadFolder(path, before.get(), Keeping::SeriesWithAlarms);
    const auto fresh = hooks::StoreSnapshot::loadFolder(path, nullptr, Keeping::SeriesWithAlarms);
    EXPECT_EQ(asideOf(*after), asideOf(*fresh));
    EXPECT_EQ(after->setAside.size(), fresh->setAside.size());
    EXPECT_NE(asideOf(*after), asideOf(*before));
    EXPECT_LE(after->setAside.partsApart(before->setAside), c.partsApart);
    // A fresh reading shares nothing, as a table made anew would not.
    EXPECT_GT(fresh->setAside.partsApart(before->setAside), hooks::SetAsideTable::kParts / 2);
    // The next look finds nothing changed and shares the whole table.
    const auto again =
        hooks::StoreSnapshot::loadFolder(path, after.get(), Keeping::SeriesWithAlarms);
    EXPECT_EQ(again->setAside.partsApart(after->setAside), 0U);
}

INSTANTIATE_TEST_SUITE_P(
    Changes, StoreKeepingOneChange,
    ::testing::Values(
        OneChange{"ASetAsideFileRewritten",
                  [](StoreDir& dir) {
                      dir.write(QStringLiteral("work"), QStringLiteral("f7.ics"),
                                dayFile(QStringLiteral("fill-work-7"),
                                        QStringLiteral("Fill rewritten"), 17));
                  },
                  1},
        OneChange{"AFileAdded",
                  [](StoreDir& dir) {
                      dir.write(QStringLiteral("work"), QStringLiteral("new.ics"),
                                dayFile(QStringLiteral("new"), QStringLiteral("New"), 9));
                  },
                  1},
        OneChange{"ASetAsideFileRemoved",
                  [](StoreDir& dir) {
                      ASSERT_TRUE(QFile::remove(dir.path(QStringLiteral("work/f7.ics"))));
                  },
                  1},
        OneChange{"ASetAsideFileGivenAnAlarm",
                  [](StoreDir& dir) {
                      dir.write(QStringLiteral("work"), QStringLiteral("f7.ics"),
                                dayFile(QStringLiteral("fill-work-7"), QStringLiteral("Fill"), 17,
                                        alarmLines()));
                  },
                  1},
        OneChange{"AKeptFileLosingItsAlarm",
                  [](StoreDir& dir) {
                      dir.write(QStringLiteral("work"), QStringLiteral("alarmed.ics"),
                                dayFile(QStringLiteral("alarmed"), QStringLiteral("Alarmed"), 5));
                  },
                  1},
        OneChange{"ASetAsideFileRenamed",
                  [](StoreDir& dir) {
                      ASSERT_TRUE(QFile::rename(dir.path(QStringLiteral("work/f7.ics")),
                                                dir.path(QStringLiteral("work/g7.ics"))));
                  },
                  2},
        OneChange{"ASetAsideFileRepeatingTheUidOfAnother",
                  [](StoreDir& dir) {
                      dir.write(QStringLiteral("work"), QStringLiteral("f8.ics"),
                                dayFile(QStringLiteral("fill-work-1"), QStringLiteral("Copy"), 18));
                  },
                  1}),
    [](const ::testing::TestParamInfo<OneChange>& info) { return std::string(info.param.name); });

// A calendar of another program whose kind its files settle: another program
// removes its one event (or writes one into a task list), and the next look
// takes the files skipped as the other kind in, as a fresh reading does.
class StoreKindChange : public StoreKeepingPartsFixture,
                        public ::testing::WithParamInterface<Keeping> {
protected:
    // To-dos as clients write them, a file of neither kind (skipped either
    // way, for a reason that follows the kind) and, when asked, an event
    // first by name.
    void writeFolder(bool withEvent) {
        if (withEvent) writeEvent();
        const QStringList extras[] = {
            {QStringLiteral("DUE;TZID=Europe/Berlin:20240310T170000")},
            {QStringLiteral("X-APPLE-SORT-ORDER:42"), QStringLiteral("PRIORITY:1")},
            {QStringLiteral("STATUS:COMPLETED"), QStringLiteral("COMPLETED:20240301T235959Z")},
            {QStringLiteral("DUE;VALUE=DATE:20240311")},
            {QStringLiteral("DESCRIPTION:Written by another client")}};
        int i = 0;
        for (const QStringList& extra : extras) {
            ++i;
            dir.write(QStringLiteral("synced"), QStringLiteral("t%1.ics").arg(i),
                      calendarText(QStringList{QStringLiteral("BEGIN:VTODO"),
                                               QStringLiteral("UID:todo-%1").arg(i),
                                               QStringLiteral("DTSTAMP:20240101T000000Z"),
                                               QStringLiteral("SUMMARY:To-do %1").arg(i)} +
                                   extra + QStringList{QStringLiteral("END:VTODO")}));
        }
        dir.write(QStringLiteral("synced"), QStringLiteral("n-empty.ics"), calendarText({}));
    }
    void writeEvent() {
        dir.write(
            QStringLiteral("synced"), QStringLiteral("a-event.ics"),
            dayFile(QStringLiteral("a-event"), QStringLiteral("Synced event"), 7, alarmLines()));
    }
    // All a store holds: its events, tasks, skipped files with why, kinds.
    static QStringList all(const StorePtr& store) {
        QStringList tasks;
        for (const TaskPtr& task :
             store->tasksWithPredicate(Store::taskPredicateWithCalendars(store->calendars())))
            tasks << task->uid();
        tasks.sort();
        QStringList unreadable;
        const QMap<QString, QString> why = store->unreadableFiles();
        for (auto it = why.cbegin(); it != why.cend(); ++it) unreadable << it.key() + ": " + *it;
        return held(store) + QStringList{QStringLiteral("|")} + tasks +
               QStringList{QStringLiteral("|")} + unreadable;
    }
    QStringList fresh() const { return all(Store::openAt(root, GetParam())); }
    static QString synced(const StorePtr& store) {
        const CalendarPtr calendar = store->calendarWithUID(QStringLiteral("synced"));
        if (!calendar) return QStringLiteral("none");
        return calendar->holdsTasks() ? QStringLiteral("tasks") : QStringLiteral("events");
    }
};

TEST_P(StoreKindChange, AnEventCalendarTurnedTaskListShowsItsToDosAndBack) {
    writeFolder(true);
    const StorePtr store = Store::openAt(root, GetParam());
    ASSERT_EQ(synced(store), QStringLiteral("events"));
    EXPECT_EQ(store->skippedFiles().size(), 6);
    ASSERT_EQ(all(store), fresh());

    // A look whose files keep the kind reads none of the skipped ones again.
    {
        foundation::LogCapture log;
        dir.write(QStringLiteral("synced"), QStringLiteral("b-event.ics"),
                  dayFile(QStringLiteral("b-event"), QStringLiteral("Second"), 8, alarmLines()));
        ASSERT_TRUE(store->rescan());
        EXPECT_TRUE(titles(store).contains(QStringLiteral("Second")));
        EXPECT_FALSE(log.contains(QStringLiteral("was skipped")));
        ASSERT_TRUE(QFile::remove(dir.path(QStringLiteral("synced/b-event.ics"))));
        ASSERT_TRUE(store->rescan());
    }

    // Another program removes the event: a task list of five to-dos.
    ASSERT_TRUE(QFile::remove(dir.path(QStringLiteral("synced/a-event.ics"))));
    store->rescan();
    EXPECT_EQ(synced(store), QStringLiteral("tasks"));
    EXPECT_EQ(store->skippedFiles(), QStringList{dir.path(QStringLiteral("synced/n-empty.ics"))});
    EXPECT_EQ(all(store), fresh());
    if (GetParam() == Keeping::AllSeries) {
        EXPECT_NE(store->taskWithUID(QStringLiteral("todo-5")), nullptr);
    }

    // And writes it again: an events calendar, its to-dos skipped again.
    writeEvent();
    store->rescan();
    EXPECT_EQ(synced(store), QStringLiteral("events"));
    EXPECT_EQ(store->skippedFiles().size(), 6);
    EXPECT_EQ(all(store), fresh());
}

TEST_P(StoreKindChange, ATaskListGivenAnEventHoldsWhatAFreshReadingHolds) {
    writeFolder(false);
    const StorePtr store = Store::openAt(root, GetParam());
    ASSERT_EQ(synced(store), QStringLiteral("tasks"));
    ASSERT_EQ(all(store), fresh());

    // Another program rewrites the first to-do as an event.
    dir.write(QStringLiteral("synced"), QStringLiteral("t1.ics"),
              dayFile(QStringLiteral("todo-1"), QStringLiteral("Now an event"), 9, alarmLines()));
    store->rescan();
    EXPECT_EQ(synced(store), QStringLiteral("events"));
    EXPECT_TRUE(titles(store).contains(QStringLiteral("Now an event")));
    EXPECT_EQ(all(store), fresh());

    // And rewrites it as a to-do again.
    dir.write(QStringLiteral("synced"), QStringLiteral("t1.ics"),
              todoFile(QStringLiteral("todo-1"), QStringLiteral("A to-do again")));
    store->rescan();
    EXPECT_EQ(synced(store), QStringLiteral("tasks"));
    EXPECT_EQ(all(store), fresh());
}

INSTANTIATE_TEST_SUITE_P(Keepings, StoreKindChange,
                         ::testing::Values(Keeping::AllSeries, Keeping::SeriesWithAlarms),
                         [](const auto& info) {
                             return info.param == Keeping::AllSeries ? "Everything"
                                                                     : "SeriesWithAlarms";
                         });

// A write the store refuses names what it was for: by its title, or as the
// untitled calendar, event or task.
TEST_F(StoreKeepingFixture, ARefusedWriteNamesWhatItWasFor) {
    const StorePtr lean = Store::openAt(root, Keeping::SeriesWithAlarms);
    const auto calendar = Calendar::calendar();
    const auto event = Event::event();
    const auto task = Task::task();
    const auto titled = Event::event();
    titled->setTitle(QStringLiteral("Lunch"));
    struct Case {
        std::function<bool(QString*)> write;
        const char* says;
    };
    const Case cases[] = {
        {[&](QString* e) { return lean->saveCalendar(calendar, e); },
         "Could not save the untitled calendar: "},
        {[&](QString* e) { return lean->removeCalendar(calendar, e); },
         "Could not remove the untitled calendar: "},
        {[&](QString* e) { return lean->saveEvent(event, Span::ThisEvent, e); },
         "Could not save the untitled event: "},
        {[&](QString* e) { return lean->removeEvent(event, Span::AllEvents, e); },
         "Could not remove the untitled event: "},
        {[&](QString* e) { return lean->saveTask(task, e); }, "Could not save the untitled task: "},
        {[&](QString* e) { return lean->saveEvent(titled, Span::ThisEvent, e); },
         "Could not save the event \"Lunch\": "},
    };
    for (const Case& c : cases) {
        QString error;
        EXPECT_FALSE(c.write(&error));
        EXPECT_TRUE(error.startsWith(QString::fromUtf8(c.says))) << error.toStdString();
    }
}

}  // namespace
