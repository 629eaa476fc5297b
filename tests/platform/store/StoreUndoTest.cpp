// Undo and redo of the store's writes: each kind of write recorded and put
// back byte for byte, and what another program changed between the write and
// the undo merged or kept.
#include "StoreTestSupport.h"

#include "support/StoreFiles.h"

#include "platform/foundation/AtomicFile.h"
#include "platform/store/ChangeRecord.h"

#include <QDirIterator>
#include <QMap>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <functional>

#include <unistd.h>

using namespace calstore;
using namespace storetest;

namespace {

// What another program writes: its own maker, and a line only it writes.
const QString kOtherMaker = QStringLiteral("-//Example Makers//NONSGML Sync Tool//EN");

// A series as servers write them: a zone, a rule with BYDAY, an exclusion, an
// added date, a moved occurrence, an alarm, an X- property and an attendee
// without a name.
QByteArray seriesText() {
    // The text holds one zone and two VEVENTs with the same UID: the series and a moved
    // occurrence. Traced through the rule, the series meets on Mondays at 09:00 Berlin time, from
    // 4 March through 29 April. UNTIL 07:00Z on 29 April is 09:00 summer time, so that Monday is
    // included. 18 March is excluded, 7 March is added, and 11 March moves to 14:00 under its own
    // title.
    return calendarText({QStringLiteral("BEGIN:VTIMEZONE"),
                         QStringLiteral("TZID:Europe/Berlin"),
                         QStringLiteral("BEGIN:STANDARD"),
                         QStringLiteral("DTSTART:19701025T030000"),
                         QStringLiteral("RRULE:FREQ=YEARLY;BYMONTH=10;BYDAY=-1SU"),
                         QStringLiteral("TZOFFSETFROM:+0200"),
                         QStringLiteral("TZOFFSETTO:+0100"),
                         QStringLiteral("END:STANDARD"),
                         QStringLiteral("BEGIN:DAYLIGHT"),
                         QStringLiteral("DTSTART:19700329T020000"),
                         QStringLiteral("RRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU"),
                         QStringLiteral("TZOFFSETFROM:+0100"),
                         QStringLiteral("TZOFFSETTO:+0200"),
                         QStringLiteral("END:DAYLIGHT"),
                         QStringLiteral("END:VTIMEZONE"),
                         QStringLiteral("BEGIN:VEVENT"),
                         QStringLiteral("UID:weekly"),
                         QStringLiteral("DTSTAMP:20240101T000000Z"),
                         QStringLiteral("DTSTART;TZID=Europe/Berlin:20240304T090000"),
                         QStringLiteral("DTEND;TZID=Europe/Berlin:20240304T100000"),
                         QStringLiteral("RRULE:FREQ=WEEKLY;BYDAY=MO;UNTIL=20240429T070000Z"),
                         QStringLiteral("EXDATE;TZID=Europe/Berlin:20240318T090000"),
                         QStringLiteral("RDATE;TZID=Europe/Berlin:20240307T090000"),
                         QStringLiteral("SUMMARY:Standup"),
                         QStringLiteral("X-SERVER-TAG:keep me"),
                         QStringLiteral("ATTENDEE;PARTSTAT=ACCEPTED:mailto:"),
                         QStringLiteral("BEGIN:VALARM"),
                         QStringLiteral("ACTION:DISPLAY"),
                         QStringLiteral("TRIGGER:-PT10M"),
                         QStringLiteral("DESCRIPTION:Standup"),
                         QStringLiteral("END:VALARM"),
                         QStringLiteral("END:VEVENT"),
                         QStringLiteral("BEGIN:VEVENT"),
                         QStringLiteral("UID:weekly"),
                         QStringLiteral("DTSTAMP:20240101T000000Z"),
                         QStringLiteral("RECURRENCE-ID;TZID=Europe/Berlin:20240311T090000"),
                         QStringLiteral("DTSTART;TZID=Europe/Berlin:20240311T140000"),
                         QStringLiteral("DTEND;TZID=Europe/Berlin:20240311T150000"),
                         QStringLiteral("SUMMARY:Standup (moved)"),
                         QStringLiteral("END:VEVENT")});
}

// The start is passed as the raw DTSTART value, so a trailing Z makes it UTC. The fixed DTSTAMP
// keeps the file's bytes stable between runs. The location is the property that
// AnotherProgramsChangeIsMergedOrKept has the other program change.
QByteArray singleText(const QString& uid, const QString& title, const QString& start) {
    return eventFile(uid, {QStringLiteral("DTSTAMP:20240101T000000Z"),
                           QStringLiteral("DTSTART:") + start, QStringLiteral("DURATION:PT1H"),
                           QStringLiteral("SUMMARY:") + title, QStringLiteral("LOCATION:Room 1")});
}

using testsupport::storeFilesOf;

// Each test gets a new temporary store folder holding two calendars, the series file in work and
// the dentist file in work. The cases' lambdas reach the helpers and fields below through the
// fixture reference they are given.
class StoreUndoTest : public BerlinFixture {
public:  // the cases' actions use the fixture's helpers
    void SetUp() override {
        BerlinFixture::SetUp();
        dir.addCalendar(QStringLiteral("work"), QStringLiteral("Work"), QStringLiteral("#3366cc"));
        dir.addCalendar(QStringLiteral("home"), QStringLiteral("Home"), QStringLiteral("#CC3366"));
        dir.write(QStringLiteral("work"), QStringLiteral("weekly.ics"), seriesText());
        dir.write(QStringLiteral("work"), QStringLiteral("dentist.ics"),
                  singleText(QStringLiteral("dentist"), QStringLiteral("Dentist"),
                             QStringLiteral("20240305T080000Z")));
        // The store is opened only after every file is written, so its first reading already
        // indexes them.
        store = dir.open();
    }

    // The query window runs from one second before start to one second after, for that UID only.
    // Then only an exact start match is returned. For example, the excluded 18 March 09:00 gives
    // null, and so does 11 March 09:00, because that occurrence now starts at 14:00.
    EventPtr occurrence(const QString& uid, const QDateTime& start) {
        for (const EventPtr& e : query(store, start.addSecs(-1), start.addSecs(1), uid))
            if (e->startDate() == start) return e;
        return nullptr;
    }
    CalendarPtr calendar(const QString& uid) { return store->calendarWithUID(uid); }

    // Runs the action recorded; answers the record.
    ChangeRecordPtr recorded(const std::function<void()>& action) {
        // A fresh record each time keeps one action's files out of the next record.
        auto record = std::make_shared<ChangeRecord>();
        // The scope lives only while the action runs, and the callers test the record right after.
        // An ASSERT that fails inside the action returns from the lambda, not from the test, so a
        // record still comes back.
        RecordingScope scope(record);
        action();
        return record;
    }

    // Another program rewrites a file: `edit` changes its text, and it names
    // itself as its maker.
    void otherProgramEdits(const QString& relative, const std::function<void(QByteArray&)>& edit) {
        // An ASSERT here returns only from this helper, so the caller's edit and write are skipped
        // when the file is missing.
        QByteArray text = dir.dir.read(relative);
        ASSERT_FALSE(text.isEmpty()) << relative.toStdString();
        // The maker line is swapped first, whichever of the two known makers the file carries.
        // Then the undo sees the other program as the last writer, and its refusal can quote that
        // name, as the same-property case checks.
        text.replace("PRODID:-//Zolt//Zolt Calendar//EN", "PRODID:" + kOtherMaker.toUtf8());
        text.replace("PRODID:-//Zolt//Tests//EN", "PRODID:" + kOtherMaker.toUtf8());
        edit(text);
        // An atomic write keeps the store from reading a half-written file, as a real other
        // program's replace-by-rename would.
        ASSERT_TRUE(foundation::writeFileAtomically(dir.path(relative), text));
    }

    // The store folder and its temporary directory live as long as the test.
    StoreDir dir;
    // Cases replace this with a store opened at the moment they need it, so no index is carried
    // over from an earlier case.
    StorePtr store;
};

// Each kind of write, undone and redone: the files come back byte for byte,
// the made ones go, and the index answers what the files hold.
TEST_F(StoreUndoTest, EveryKindOfWriteIsUndoneAndRedoneByteForByte) {
    // 25 March falls before the switch to summer time on 31 March, so this is 08:00Z. It is a
    // plain occurrence of the series, neither excluded nor moved.
    const QDateTime standup = berlinAt(2024, 3, 25, 9, 0);
    // This matches the dentist file's DTSTART:20240305T080000Z, so occurrence() finds it by exact
    // start.
    const QDateTime dentist = QDateTime(QDate(2024, 3, 5), QTime(8, 0), Qt::UTC);
    struct Case {
        const char* name;
        std::function<void(StoreUndoTest&)> action;
    };
    // The lambdas that capture by reference use standup and dentist, which outlive the vector
    // because both live in this test's scope.
    const std::vector<Case> cases = {
        {"create",
         [](StoreUndoTest& t) {
             auto e = Event::event();
             e->setCalendar(t.calendar(QStringLiteral("home")));
             e->setTitle(QStringLiteral("New"));
             e->setStartDate(berlinAt(2024, 3, 6, 12, 0));
             e->setEndDate(berlinAt(2024, 3, 6, 13, 0));
             ASSERT_TRUE(t.store->saveEvent(e, Span::ThisEvent));
         }},
        {"move",
         [&](StoreUndoTest& t) {
             auto e = t.occurrence(QStringLiteral("dentist"), dentist);
             ASSERT_TRUE(e);
             // The move adds one hour to each end: 09:00Z to 10:00Z. Only the start and end
             // change.
             e->setStartDate(dentist.addSecs(3600));
             e->setEndDate(dentist.addSecs(7200));
             ASSERT_TRUE(t.store->saveEvent(e, Span::ThisEvent));
         }},
        {"move to another calendar",
         [&](StoreUndoTest& t) {
             auto e = t.occurrence(QStringLiteral("dentist"), dentist);
             ASSERT_TRUE(e);
             // Changing the calendar moves the file from work to home. Undo must then bring back
             // the old file and take away the new one.
             e->setCalendar(t.calendar(QStringLiteral("home")));
             ASSERT_TRUE(t.store->saveEvent(e, Span::ThisEvent));
         }},
        {"edit one occurrence",
         [&](StoreUndoTest& t) {
             auto e = t.occurrence(QStringLiteral("weekly"), standup);
             ASSERT_TRUE(e);
             e->setTitle(QStringLiteral("Retro"));
             ASSERT_TRUE(t.store->saveEvent(e, Span::ThisEvent));
         }},
        {"delete one occurrence",
         [&](StoreUndoTest& t) {
             auto e = t.occurrence(QStringLiteral("weekly"), standup);
             ASSERT_TRUE(e);
             ASSERT_TRUE(t.store->removeEvent(e, Span::ThisEvent));
         }},
        {"delete this and future",
         [&](StoreUndoTest& t) {
             auto e = t.occurrence(QStringLiteral("weekly"), standup);
             ASSERT_TRUE(e);
             ASSERT_TRUE(t.store->removeEvent(e, Span::FutureEvents));
         }},
        {"delete the series",
         [&](StoreUndoTest& t) {
             auto e = t.occurrence(QStringLiteral("weekly"), standup);
             ASSERT_TRUE(e);
             ASSERT_TRUE(t.store->removeEvent(e, Span::AllEvents));
         }},
        {"delete occurrences before a day",
         [&](StoreUndoTest& t) {
             auto e = t.occurrence(QStringLiteral("weekly"), standup);
             ASSERT_TRUE(e);
             // This removes the series' occurrences before the standup start and keeps that start
             // and the ones after it.
             ASSERT_TRUE(t.store->removeEventOccurrencesBefore(e, standup));
         }},
        {"import",
         [](StoreUndoTest& t) {
             // The second VEVENT reuses the existing dentist UID with a higher SEQUENCE, so the
             // import meets both a new UID and one the store already holds.
             QByteArray text = calendarText(
                 vevent(QStringLiteral("imported-1"), {QStringLiteral("DTSTART:20240401T100000Z"),
                                                       QStringLiteral("SUMMARY:Imported")}) +
                 vevent(QStringLiteral("dentist"),
                        {QStringLiteral("DTSTART:20240305T080000Z"),
                         QStringLiteral("DTSTAMP:20240101T000000Z"), QStringLiteral("SEQUENCE:4"),
                         QStringLiteral("SUMMARY:Dentist (new time)")}));
             const auto files =
                 QList<ImportFile>{IcsImport::readText(text, QStringLiteral("x.ics"))};
             const auto r =
                 t.store->importEvents(QStringLiteral("work"), IcsImport::importable(files),
                                       OnDuplicate::Skip, OnCancel::MarkCancelled);
             ASSERT_TRUE(r.succeeded()) << r.error.toStdString();
             // Only the sum is pinned. Whether the store counts the dentist as imported or
             // updated, two events must have been written.
             ASSERT_EQ(r.imported + r.updated, 2);
         }},
        {"calendar create",
         [](StoreUndoTest& t) {
             auto c = Calendar::calendar();
             c->setTitle(QStringLiteral("Trips"));
             // The colour's three components are red, green and blue, one byte each.
             c->setColor(foundation::Rgba{0x22, 0x88, 0x44});
             ASSERT_TRUE(t.store->saveCalendar(c));
         }},
        {"calendar rename and colour",
         [](StoreUndoTest& t) {
             auto c = t.calendar(QStringLiteral("work"));
             c->setTitle(QStringLiteral("Office"));
             c->setColor(foundation::Rgba{0x10, 0x20, 0x30});
             ASSERT_TRUE(t.store->saveCalendar(c));
         }},
        {"calendar delete",
         [](StoreUndoTest& t) {
             // A calendar delete takes its whole folder, so undo must bring back every file in it,
             // not just one event.
             ASSERT_TRUE(t.store->removeCalendar(t.calendar(QStringLiteral("work"))));
         }},
    };
    // Each case ends by undoing its action, so every case starts from the files the fixture wrote.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The store is reopened here so that the index left by the previous case's undo and redo
        // does not carry into this case.
        store = dir.open();
        const auto before = storeFilesOf(dir.dir.path());
        const auto record = recorded([&] { c.action(*this); });
        const auto after = storeFilesOf(dir.dir.path());
        // This checks that the action really wrote something, so that comparisons equal to before
        // would prove nothing without it.
        ASSERT_NE(before, after);
        ASSERT_FALSE(record->isEmpty());

        // The plan, which writes nothing, foresees no refusal either.
        auto outcome = store->restore(*record, RestoreDirection::Undo, true);
        EXPECT_TRUE(outcome.refused.isEmpty()) << outcome.refused.join('\n').toStdString();
        outcome = store->restore(*record, RestoreDirection::Undo);
        EXPECT_TRUE(outcome.refused.isEmpty()) << outcome.refused.join('\n').toStdString();
        // Byte for byte means a file the action made is gone and a file it removed is back with
        // its original text.
        EXPECT_EQ(storeFilesOf(dir.dir.path()), before);
        // The index knows the files put back: a second store reads the same.
        EXPECT_EQ(query(store, berlinAt(2024, 1, 1, 0, 0), berlinAt(2025, 1, 1, 0, 0)).size(),
                  query(dir.open(), berlinAt(2024, 1, 1, 0, 0), berlinAt(2025, 1, 1, 0, 0)).size());
        // The calendar count is compared too, because creating or deleting a calendar leaves the
        // event query of some cases unchanged.
        EXPECT_EQ(store->calendars().size(), dir.open()->calendars().size());

        // Redo is planned the same way, against the files the undo just put back.
        outcome = store->restore(*record, RestoreDirection::Redo, true);
        EXPECT_TRUE(outcome.refused.isEmpty()) << outcome.refused.join('\n').toStdString();
        outcome = store->restore(*record, RestoreDirection::Redo);
        EXPECT_TRUE(outcome.refused.isEmpty()) << outcome.refused.join('\n').toStdString();
        // After redo the folder must equal the snapshot taken right after the action.
        EXPECT_EQ(storeFilesOf(dir.dir.path()), after);

        // Back to the start for the next case.
        store->restore(*record, RestoreDirection::Undo);
        // A failure stops the whole test, so later cases never run on a folder that was not put
        // back.
        ASSERT_EQ(storeFilesOf(dir.dir.path()), before);
    }
}

// Another program changed the moved event after the move: its change of
// another property stays through the undo; a change of the same property, or
// a removal, is kept and the undo says so, naming the program.
TEST_F(StoreUndoTest, AnotherProgramsChangeIsMergedOrKept) {
    const QDateTime dentist = QDateTime(QDate(2024, 3, 5), QTime(8, 0), Qt::UTC);
    const QString file = QStringLiteral("work/dentist.ics");
    // The move shifts the dentist by one day. The file then holds the start 20240306T080000Z,
    // which the same-property case below edits.
    auto move = [&] {
        return recorded([&] {
            auto e = occurrence(QStringLiteral("dentist"), dentist);
            ASSERT_TRUE(e);
            e->setStartDate(dentist.addDays(1));
            e->setEndDate(dentist.addDays(1).addSecs(3600));
            ASSERT_TRUE(store->saveEvent(e, Span::ThisEvent));
        });
    };
    // The text is read before any move, so fresh() can put the file back as the fixture wrote it.
    const QByteArray original = dir.dir.read(file);
    // Each case starts from the file as Zolt found it.
    auto fresh = [&] {
        // Rewriting the original and reopening the store drops the previous case's merged or
        // refused state from both the file and the index.
        ASSERT_TRUE(foundation::writeFileAtomically(dir.path(file), original));
        store = dir.open();
    };
    {
        SCOPED_TRACE("another property: merged");
        const auto record = move();
        otherProgramEdits(file, [](QByteArray& t) {
            t.replace("LOCATION:Room 1", "LOCATION:Room 7");
            // Every END:VEVENT is replaced. The dentist file has only one, so one note line is
            // added.
            t.replace("END:VEVENT", "X-OTHER-NOTE:theirs\r\nEND:VEVENT");
        });
        const auto plan = store->restore(*record, RestoreDirection::Undo, true);
        EXPECT_TRUE(plan.refused.isEmpty());
        // One merge is planned, for the dentist file. The start goes back while their location and
        // note stay.
        EXPECT_EQ(plan.merged, 1);
        const auto outcome = store->restore(*record, RestoreDirection::Undo);
        EXPECT_TRUE(outcome.refused.isEmpty()) << outcome.refused.join('\n').toStdString();
        const QByteArray now = dir.dir.read(file);
        EXPECT_TRUE(now.contains("DTSTART:20240305T080000Z")) << now.toStdString();
        EXPECT_TRUE(now.contains("LOCATION:Room 7"));
        EXPECT_TRUE(now.contains("X-OTHER-NOTE:theirs"));
        EXPECT_TRUE(now.contains(kOtherMaker.toUtf8()));
        // The file cannot equal the original, because the other program's location, note and maker
        // line survive the undo.
        EXPECT_NE(now, original);
        auto e = occurrence(QStringLiteral("dentist"), dentist);
        ASSERT_TRUE(e) << "the index knows the merged file";
        // The location is read through the store, so this checks that the index was refreshed from
        // the merged file.
        EXPECT_EQ(e->location(), QStringLiteral("Room 7"));
    }
    {
        SCOPED_TRACE("the same property: kept");
        fresh();
        const auto record = move();
        otherProgramEdits(file, [](QByteArray& t) {
            // The other program changes the same start the move wrote, so undoing the move would
            // overwrite their value.
            t.replace("DTSTART:20240306T080000Z", "DTSTART:20240306T070000Z");
        });
        const QByteArray theirs = dir.dir.read(file);
        const auto plan = store->restore(*record, RestoreDirection::Undo, true);
        ASSERT_EQ(plan.refused.size(), 1);
        EXPECT_TRUE(plan.refused[0].contains(QStringLiteral("Sync Tool")));
        EXPECT_TRUE(plan.refused[0].contains(QStringLiteral("start")));
        // The refusal names the event by its title in quotes, next to the property and the
        // program.
        EXPECT_TRUE(plan.refused[0].contains(QStringLiteral("\"Dentist\"")));
        // The file is compared with the one the other program wrote, so any change by the plan
        // would show.
        EXPECT_EQ(dir.dir.read(file), theirs) << "a plan writes nothing";
        const auto outcome = store->restore(*record, RestoreDirection::Undo);
        // The real undo refuses exactly what the plan foresaw, and it leaves the other program's
        // file as it was.
        EXPECT_EQ(outcome.refused, plan.refused);
        EXPECT_EQ(dir.dir.read(file), theirs);
    }
    {
        SCOPED_TRACE("removed: kept removed");
        fresh();
        const auto record = recorded([&] {
            auto e = occurrence(QStringLiteral("dentist"), dentist);
            ASSERT_TRUE(e);
            e->setTitle(QStringLiteral("Dentist!"));
            ASSERT_TRUE(store->saveEvent(e, Span::ThisEvent));
        });
        // The file is deleted behind the store's back, with no rescan in between.
        ASSERT_TRUE(QFile::remove(dir.path(file)));
        const auto outcome = store->restore(*record, RestoreDirection::Undo);
        ASSERT_EQ(outcome.refused.size(), 1);
        EXPECT_TRUE(outcome.refused[0].contains(QStringLiteral("removed")));
        // A refused undo does not bring a removed file back.
        EXPECT_FALSE(QFile::exists(dir.path(file)));
    }
}

// A calendar whose folder is a link goes as its link and comes back as that
// same link, relative as it was; what it leads to is never touched. A store
// reached through a link undoes as any other.
TEST_F(StoreUndoTest, LinksComeBackAsTheLinksTheyWere) {
    testsupport::TempDir elsewhere;
    // The linked calendar lives outside the store folder, with its own display name, colour and
    // one event.
    ASSERT_TRUE(elsewhere.write(QStringLiteral("shared/displayname"), "Shared\n"));
    ASSERT_TRUE(elsewhere.write(QStringLiteral("shared/color"), "#228844\n"));
    ASSERT_TRUE(elsewhere.write(QStringLiteral("shared/talk.ics"),
                                singleText(QStringLiteral("talk"), QStringLiteral("Talk"),
                                           QStringLiteral("20240306T080000Z"))));
    const QString linkPath = dir.path(QStringLiteral("shared"));
    // The target is written relative to the store root. The link sits in that root, and a relative
    // symlink resolves from the directory holding it.
    const QByteArray relative =
        QFile::encodeName(QDir(dir.dir.path()).relativeFilePath(elsewhere.file("shared")));
    ASSERT_EQ(::symlink(relative.constData(), QFile::encodeName(linkPath).constData()), 0);
    // This snapshot of the target folder is what every later step must leave unchanged.
    const auto theirs = storeFilesOf(elsewhere.path());
    store = dir.open();
    // The store sees the linked folder as a calendar named by the link.
    ASSERT_TRUE(calendar(QStringLiteral("shared")));

    const auto removal =
        recorded([&] { ASSERT_TRUE(store->removeCalendar(calendar(QStringLiteral("shared")))); });
    // Removing the calendar takes away the link itself, and the target folder keeps its files.
    EXPECT_FALSE(QFileInfo(linkPath).isSymLink());
    EXPECT_EQ(storeFilesOf(elsewhere.path()), theirs);
    EXPECT_TRUE(store->restore(*removal, RestoreDirection::Undo, true).refused.isEmpty());
    auto outcome = store->restore(*removal, RestoreDirection::Undo);
    EXPECT_TRUE(outcome.refused.isEmpty()) << outcome.refused.join('\n').toStdString();
    // The link is restored with the same relative text, not with a resolved absolute path.
    EXPECT_EQ(linkText(linkPath), relative);
    EXPECT_TRUE(calendar(QStringLiteral("shared"))) << "the store knows it again";
    EXPECT_EQ(storeFilesOf(elsewhere.path()), theirs);
    outcome = store->restore(*removal, RestoreDirection::Redo);
    EXPECT_TRUE(outcome.refused.isEmpty()) << outcome.refused.join('\n').toStdString();
    EXPECT_FALSE(QFileInfo(linkPath).isSymLink());
    EXPECT_EQ(storeFilesOf(elsewhere.path()), theirs);
    // Something else put where the link was stays.
    ASSERT_TRUE(QDir().mkpath(linkPath));
    outcome = store->restore(*removal, RestoreDirection::Undo);
    // The undo refuses rather than replace the directory, and the directory is not turned back
    // into a link.
    EXPECT_EQ(outcome.refused.size(), 1);
    EXPECT_FALSE(QFileInfo(linkPath).isSymLink());
    // rmdir succeeds only on an empty directory, so this also shows the refused undo wrote nothing
    // into it.
    ASSERT_TRUE(QDir().rmdir(linkPath));

    // The whole store through a link: a move and a calendar's removal.
    testsupport::TempDir links;
    const QString root = links.file(QStringLiteral("store"));
    // The root is itself a link to the store folder, while the snapshots below read the real
    // folder.
    ASSERT_TRUE(QFile::link(dir.dir.path(), root));
    store = Store::openAt(root);
    ASSERT_TRUE(store);
    const auto before = storeFilesOf(dir.dir.path());
    const QDateTime dentist = QDateTime(QDate(2024, 3, 5), QTime(8, 0), Qt::UTC);
    // Both writes go into one record, so one undo must put back an event file and a whole calendar
    // folder through the linked root.
    const auto record = recorded([&] {
        auto e = occurrence(QStringLiteral("dentist"), dentist);
        ASSERT_TRUE(e);
        e->setStartDate(dentist.addSecs(3600));
        e->setEndDate(dentist.addSecs(7200));
        ASSERT_TRUE(store->saveEvent(e, Span::ThisEvent));
        ASSERT_TRUE(store->removeCalendar(calendar(QStringLiteral("work"))));
    });
    const auto after = storeFilesOf(dir.dir.path());
    ASSERT_NE(after, before);
    outcome = store->restore(*record, RestoreDirection::Undo);
    EXPECT_TRUE(outcome.refused.isEmpty()) << outcome.refused.join('\n').toStdString();
    EXPECT_EQ(storeFilesOf(dir.dir.path()), before);
    // Undo writes through the link and does not replace the root with a real folder.
    EXPECT_TRUE(QFileInfo(root).isSymLink());
    outcome = store->restore(*record, RestoreDirection::Redo);
    EXPECT_TRUE(outcome.refused.isEmpty()) << outcome.refused.join('\n').toStdString();
    EXPECT_EQ(storeFilesOf(dir.dir.path()), after);
}

// Random saves, removals, undos and redos, with another program changing
// files in between: no undo or redo ever takes away a line the other
// program wrote.
TEST_F(StoreUndoTest, RandomUndosNeverLoseAnotherProgramsChange) {
    // A fixed seed makes the same 150 rounds run each time, so a failure's round number leads back
    // to the same state.
    QRandomGenerator random(97);
    // These are the undo and redo stacks. A new action clears undone, as an editor's history does.
    std::vector<ChangeRecordPtr> done, undone;
    QSet<QByteArray> theirLines;  // the lines only the other program writes
    int otherWrites = 0;
    // A line of theirs in a file that the record's side to undo (or redo)
    // does not hold came after the action, and stays.
    auto restoreKeepingTheirs = [&](const ChangeRecord& record, RestoreDirection direction,
                                    int round) {
        // Each file is keyed by its path relative to the store, matching the keys of storeFilesOf.
        // The value is the side this restore brings back: the action's after side for undo, and
        // its before side for redo. A missing side counts as empty, so every line of theirs in
        // that file must stay.
        QHash<QString, QByteArray> from;
        for (const RecordedFile& f : record.files())
            from.insert(
                QDir(dir.dir.path()).relativeFilePath(f.path),
                (direction == RestoreDirection::Undo ? f.after : f.before).value_or(QByteArray()));
        const auto beforeFiles = storeFilesOf(dir.dir.path());
        // The restore's refusals are not checked, because this test only looks for lost lines.
        store->restore(record, direction);
        const auto afterFiles = storeFilesOf(dir.dir.path());
        for (auto it = beforeFiles.begin(); it != beforeFiles.end(); ++it)
            for (const QByteArray& line : theirLines)
                if (it.value().contains(line) && !from.value(it.key()).contains(line)) {
                    EXPECT_TRUE(afterFiles.value(it.key()).contains(line))
                        << "round " << round << ": " << it.key().toStdString() << " lost "
                        << line.toStdString();
                }
    };
    for (int round = 0; round < 150; ++round) {
        // Six choices with equal chance. A choice whose precondition fails, such as no events or
        // an empty stack, does nothing for that round.
        const int what = int(random.bounded(6));
        // The query runs every round, so picks come from the index as the last save, rescan or
        // restore left it.
        const auto events = query(store, berlinAt(2024, 1, 1, 0, 0), berlinAt(2025, 1, 1, 0, 0));
        if (what == 0 && !events.isEmpty()) {
            const EventPtr e = events[int(random.bounded(events.size()))];
            done.push_back(recorded([&] {
                e->setStartDate(e->startDate().addSecs(3600));
                e->setEndDate(e->endDate().addSecs(3600));
                // The save's result is ignored, and the record is pushed even if nothing was
                // written.
                store->saveEvent(e, Span::ThisEvent);
            }));
            undone.clear();
        } else if (what == 1 && !events.isEmpty()) {
            const EventPtr e = events[int(random.bounded(events.size()))];
            done.push_back(recorded([&] { store->removeEvent(e, Span::ThisEvent); }));
            undone.clear();
        } else if (what == 2) {
            done.push_back(recorded([&] {
                auto e = Event::event();
                e->setCalendar(calendar(QStringLiteral("home")));
                e->setTitle(QStringLiteral("N%1").arg(round));
                // Days cycle through 1 to 28 of May, so new events never fall on a date May lacks.
                e->setStartDate(berlinAt(2024, 5, 1 + round % 28, 9, 0));
                e->setEndDate(berlinAt(2024, 5, 1 + round % 28, 10, 0));
                store->saveEvent(e, Span::ThisEvent);
            }));
            undone.clear();
        } else if (what == 3) {
            // The other program adds a line of its own to a file.
            const QStringList files =
                dir.files(QStringLiteral("work")) + dir.files(QStringLiteral("home"));
            // filter matches the text anywhere in the name, so any name containing .ics is taken.
            QStringList ics = files.filter(QStringLiteral(".ics"));
            // With no event files left, this round adds nothing and the counter stays as it was.
            if (ics.isEmpty()) continue;
            const QString name = ics[int(random.bounded(ics.size()))];
            // If a name exists in both folders, the work copy is chosen.
            const QString relative =
                (dir.files(QStringLiteral("work")).contains(name) ? QStringLiteral("work/")
                                                                  : QStringLiteral("home/")) +
                name;
            // The counter makes each line unique, so the check can tell which of their writes went
            // missing.
            const QByteArray line = "X-THEIRS:" + QByteArray::number(++otherWrites) + "-end";
            otherProgramEdits(
                relative, [&](QByteArray& t) { t.replace("END:VEVENT", line + "\r\nEND:VEVENT"); });
            theirLines.insert(line);
            // The rescan lets the index, and the next query's picks, see the other program's text.
            store->rescan();
        } else if (what == 4 && !done.empty()) {
            undone.push_back(done.back());
            done.pop_back();
            // The record moves to the redo stack before it is undone.
            restoreKeepingTheirs(*undone.back(), RestoreDirection::Undo, round);
        } else if (what == 5 && !undone.empty()) {
            done.push_back(undone.back());
            undone.pop_back();
            // The record moves back to the done stack before it is redone.
            restoreKeepingTheirs(*done.back(), RestoreDirection::Redo, round);
        }
    }
    // About one round in six picks the other program, roughly 25 of 150. More than ten writes make
    // sure the loss check had lines to guard.
    EXPECT_GT(otherWrites, 10);
}

}  // namespace
