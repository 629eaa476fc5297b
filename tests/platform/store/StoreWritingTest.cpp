// The store's writes, run like a storage conformance suite: each case starts
// from a fresh store folder and checks what the disk and a store opened anew
// say afterwards.
#include "StoreTestSupport.h"

#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/Log.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

#include <sys/stat.h>

using namespace calstore;
using namespace storetest;

namespace {

// Two calendars, two events in the first.
struct Sample {
    // Builds the shared starting point of every case: two calendars, then two events filed in
    // "home". Everything is written to the folder before the store is opened, so the store's first
    // reading sees both files. Files a case writes later are not known to the store until that
    // case calls rescan, which is why the cases below do so after writing.
    Sample() {
        dir.addCalendar(QStringLiteral("home"), QStringLiteral("Home"));
        dir.addCalendar(QStringLiteral("work"), QStringLiteral("Work"));
        dir.write(QStringLiteral("home"), QStringLiteral("a.ics"),
                  eventFile(QStringLiteral("a"),
                            {QStringLiteral("DTSTART;TZID=Europe/Berlin:20240305T100000"),
                             QStringLiteral("DTEND;TZID=Europe/Berlin:20240305T110000"),
                             QStringLiteral("SUMMARY:Dentist")}));
        dir.write(QStringLiteral("home"), QStringLiteral("b.ics"),
                  eventFile(QStringLiteral("b"),
                            {QStringLiteral("DTSTART;TZID=Europe/Berlin:20240306T100000"),
                             QStringLiteral("DTEND;TZID=Europe/Berlin:20240306T110000"),
                             QStringLiteral("SUMMARY:Haircut")}));
        // Opened last, after the calendars and both event files exist on disk.
        store = dir.open();
    }

    // A default QDateTime asks for the event as a whole rather than one dated occurrence. The
    // cases that pass {} ask for the same thing.
    EventPtr event(const QString& uid) const {
        return store->eventWithUIDOccurrence(uid, QDateTime());
    }
    // Returns an event that is not yet saved: nothing reaches the disk until saveEvent. The
    // calendar is looked up by UID in this store, so the event is tied to the store's own calendar
    // object.
    EventPtr newEvent(const QString& calendar, const QString& title, const QDateTime& start,
                      const QDateTime& end) const {
        auto e = Event::event();
        e->setCalendar(store->calendarWithUID(calendar));
        e->setTitle(title);
        e->setStartDate(start);
        e->setEndDate(end);
        return e;
    }
    // The range from 2000 to 2100 covers every event these tests write, all of them in 2024. It is
    // static so that it can also count the events of a store opened anew on the same folder.
    static QList<EventPtr> all(const StorePtr& s) {
        return query(s, berlinAt(2000, 1, 1), berlinAt(2100, 1, 1));
    }

    // Members are built in the order declared: log first, then dir, then store, which the
    // constructor body fills in. Destruction runs the other way, so the store goes before its
    // folder.
    foundation::LogCapture log;
    StoreDir dir;
    StorePtr store;
};

// Adds nothing to BerlinFixture; the tests that use it build their own Sample, or several, inside
// the test body.
class StoreWritingFixture : public BerlinFixture {};

}  // namespace

// Runs a table of named cases in order, each on a Sample of its own, so no case sees files or
// events another case left behind.
TEST_F(StoreWritingFixture, ConformanceCases) {
    // A lambda keeps each case's body next to its name. An ASSERT inside it returns only from the
    // lambda, not from the test.
    struct Case {
        const char* name;
        std::function<void(Sample&)> run;
    };
    const std::vector<Case> cases = {
        {"a new event gets a file of its own and a fresh UID",
         [](Sample& t) {
             // The new event goes into "work", which holds no files yet, so its file is the only
             // one there.
             auto e = t.newEvent(QStringLiteral("work"), QStringLiteral("Kick-off"),
                                 berlinAt(2024, 4, 2, 9), berlinAt(2024, 4, 2, 10));
             // The UID is read before the save. The checks after the save show that saving keeps
             // the UID the event already had and does not hand out another one.
             const QString uid = e->uid();
             QString error;
             ASSERT_TRUE(t.store->saveEvent(e, Span::ThisEvent, &error)) << error.toStdString();
             EXPECT_FALSE(uid.isEmpty());
             EXPECT_EQ(e->uid(), uid);
             EXPECT_EQ(e->calendar()->uid(), QStringLiteral("work"));
             // The line is matched with its CRLF ending, so both the Berlin zone reference and the
             // line ending are checked. The VTIMEZONE check shows that the zone's definition goes
             // into the file with it.
             const QByteArray text = t.dir.textOf(QStringLiteral("work"), uid);
             EXPECT_TRUE(text.contains("DTSTART;TZID=Europe/Berlin:20240402T090000\r\n"));
             EXPECT_TRUE(text.contains("BEGIN:VTIMEZONE"));
             // A second store opened on the same folder can only know the event from its file.
             // This proves the write reached the disk and is not just held in the first store's
             // memory.
             const auto again = t.dir.open()->eventWithUIDOccurrence(uid, QDateTime());
             ASSERT_TRUE(again);
             EXPECT_EQ(again->title(), QStringLiteral("Kick-off"));
             EXPECT_EQ(again->startDate(), berlinAt(2024, 4, 2, 9));
             EXPECT_EQ(again->endDate(), berlinAt(2024, 4, 2, 10));
             // Each call to Event::event() gets a UID of its own, so two new events never collide
             // by default.
             EXPECT_NE(Event::event()->uid(), uid);
         }},
        {"creating over an existing UID fails and changes nothing",
         [](Sample& t) {
             // Taken before anything else, to show that the refused save below leaves the existing
             // file a.ics byte for byte as it was.
             const QByteArray before = t.dir.dir.read(QStringLiteral("home/a.ics"));
             auto twin = t.newEvent(QStringLiteral("home"), QStringLiteral("Twin"),
                                    berlinAt(2024, 4, 2, 9), berlinAt(2024, 4, 2, 10));
             // A second new event object with the same UID.
             const auto fresh = std::make_shared<Event>(*twin);
             QString error;
             // Saving the same object twice updates it the second time.
             ASSERT_TRUE(t.store->saveEvent(twin, Span::ThisEvent, &error));
             ASSERT_TRUE(t.store->saveEvent(twin, Span::ThisEvent, &error));
             // fresh has twin's UID but is a different object. Once twin is stored, the store
             // treats fresh as a second creation of the same UID and refuses it.
             EXPECT_FALSE(t.store->saveEvent(fresh, Span::ThisEvent, &error));
             EXPECT_TRUE(error.contains(QStringLiteral("already in the calendar")))
                 << error.toStdString();
             EXPECT_EQ(t.dir.dir.read(QStringLiteral("home/a.ics")), before);
             // Three events: a, b and the one twin that was saved. The refused copy added nothing.
             EXPECT_EQ(t.all(t.dir.open()).size(), 3);
         }},
        {"updating and removing an event that is gone fail",
         [](Sample& t) {
             // stale is copied before the removal, so it still carries a's UID after the store has
             // forgotten a.
             auto a = t.event(QStringLiteral("a"));
             auto stale = std::make_shared<Event>(*a);
             QString error;
             ASSERT_TRUE(t.store->removeEvent(a, Span::AllEvents, &error));
             EXPECT_FALSE(QFileInfo::exists(t.dir.path(QStringLiteral("home/a.ics"))));
             stale->setTitle(QStringLiteral("Back again?"));
             // Both an update and a removal of an event the store no longer holds fail. So does
             // the removal of an event that was never saved.
             EXPECT_FALSE(t.store->saveEvent(stale, Span::AllEvents, &error));
             EXPECT_TRUE(error.contains(QStringLiteral("no longer in the store")));
             EXPECT_FALSE(t.store->removeEvent(stale, Span::AllEvents, &error));
             EXPECT_FALSE(t.store->removeEvent(Event::event(), Span::AllEvents, &error));
             EXPECT_FALSE(QFileInfo::exists(t.dir.path(QStringLiteral("home/a.ics"))));
             // Only b's title is left, so the failed calls brought nothing back on disk.
             EXPECT_EQ(titlesOf(t.all(t.dir.open())), QStringList{QStringLiteral("Haircut")});
             // The failed save is also logged as an error. The LogCapture in Sample is what
             // collects it.
             EXPECT_TRUE(t.log.contains(QStringLiteral("ERROR: Could not save the event")));
         }},
        {"a file changed on disk since it was read is not overwritten",
         [](Sample& t) {
             // a is taken while the file still holds the version the store read.
             auto a = t.event(QStringLiteral("a"));
             const QByteArray theirs = eventFile(
                 QStringLiteral("a"), {QStringLiteral("DTSTART;TZID=Europe/Berlin:20240305T120000"),
                                       QStringLiteral("SUMMARY:Dentist (moved by the sync tool)")});
             // The file is replaced behind the store's back with no rescan, so the store's idea of
             // the file is now out of date.
             t.dir.write(QStringLiteral("home"), QStringLiteral("a.ics"), theirs);
             a->setTitle(QStringLiteral("Mine"));
             QString error;
             // The save is refused rather than overwriting the other program's version, and the
             // removal is refused too. The byte check below shows their file survived both.
             EXPECT_FALSE(t.store->saveEvent(a, Span::AllEvents, &error));
             EXPECT_TRUE(error.contains(QStringLiteral("changed by another program")))
                 << error.toStdString();
             EXPECT_FALSE(t.store->removeEvent(a, Span::AllEvents, &error));
             EXPECT_EQ(t.dir.dir.read(QStringLiteral("home/a.ics")), theirs);
             // Once the store has read it again, the change goes on top of theirs.
             t.store->rescan();
             // A new object is fetched after the rescan. The old a still stands for the version
             // the store read before the other program's change.
             auto fresh = t.event(QStringLiteral("a"));
             fresh->setNotes(QStringLiteral("Bring the card"));
             ASSERT_TRUE(t.store->saveEvent(fresh, Span::AllEvents, &error));
             const auto again = t.dir.open()->eventWithUIDOccurrence(QStringLiteral("a"), {});
             // The title comes from their version and the notes from ours. The save applied only
             // our change, on top of the file as it was re-read.
             EXPECT_EQ(again->title(), QStringLiteral("Dentist (moved by the sync tool)"));
             EXPECT_EQ(again->notes(), QStringLiteral("Bring the card"));
         }},
        {"an update leaves the other events' files untouched",
         [](Sample& t) {
             // b's bytes and modification time are recorded before a is saved.
             const QString b = t.dir.path(QStringLiteral("home/b.ics"));
             const QByteArray before = t.dir.dir.read(QStringLiteral("home/b.ics"));
             const auto modified = QFileInfo(b).lastModified();
             auto a = t.event(QStringLiteral("a"));
             a->setTitle(QStringLiteral("Dentist, again"));
             ASSERT_TRUE(t.store->saveEvent(a, Span::AllEvents, nullptr));
             EXPECT_EQ(t.dir.dir.read(QStringLiteral("home/b.ics")), before);
             // An equal modification time shows b.ics was not written again, which equal bytes
             // alone would not prove.
             EXPECT_EQ(QFileInfo(b).lastModified(), modified);
             // The folder holds exactly these three names, so the save left no temporary or backup
             // file beside a.ics.
             EXPECT_EQ(t.dir.files(QStringLiteral("home")),
                       (QStringList{QStringLiteral("a.ics"), QStringLiteral("b.ics"),
                                    QStringLiteral("displayname")}));
             EXPECT_EQ(titlesOf(t.all(t.dir.open())),
                       (QStringList{QStringLiteral("Dentist, again"), QStringLiteral("Haircut")}));
         }},
        {"UIDs differing only in case are different events",
         [](Sample& t) {
             // Written by another program; one changed through the store.
             t.dir.write(
                 QStringLiteral("work"), QStringLiteral("x1.ics"),
                 eventFile(QStringLiteral("Case-UID"), {QStringLiteral("DTSTART:20240501T090000"),
                                                        QStringLiteral("SUMMARY:upper")}));
             // Same UID but for letter case. If the store folded case, the two files would count
             // as one event.
             t.dir.write(
                 QStringLiteral("work"), QStringLiteral("x2.ics"),
                 eventFile(QStringLiteral("case-uid"), {QStringLiteral("DTSTART:20240501T090000"),
                                                        QStringLiteral("SUMMARY:lower")}));
             t.store->rescan();
             auto upper = t.event(QStringLiteral("Case-UID"));
             ASSERT_TRUE(upper);
             upper->setTitle(QStringLiteral("UPPER"));
             // Only the upper-case event is changed. The check on "case-uid" below shows the other
             // event's title survived the save.
             ASSERT_TRUE(t.store->saveEvent(upper, Span::AllEvents, nullptr));
             const auto s = t.dir.open();
             EXPECT_EQ(s->eventWithUIDOccurrence(QStringLiteral("Case-UID"), {})->title(),
                       QStringLiteral("UPPER"));
             EXPECT_EQ(s->eventWithUIDOccurrence(QStringLiteral("case-uid"), {})->title(),
                       QStringLiteral("lower"));
         }},
        {"UIDs with slashes and other special characters are kept and filed safely",
         [](Sample& t) {
             // The UIDs take in turn a path with parent steps, a leading dot, non-ASCII text with
             // separators, a backslash, and 300 characters, longer than the 200 a file name may
             // have here.
             const QStringList uids = {QStringLiteral("a/b/../c"), QStringLiteral(".hidden"),
                                       QStringLiteral("Ümlaut; comma, colon:x"),
                                       QStringLiteral("back\\slash"),
                                       QString(300, QLatin1Char('x'))};
             for (const QString& uid : uids) {
                 SCOPED_TRACE(uid.toStdString());
                 // The UID is escaped as iCalendar TEXT before it is put in the file. The
                 // backslash goes first, or the backslashes added for ';' and ',' would be
                 // doubled. For example, "Ümlaut; comma, colon:x" becomes "Ümlaut\; comma\,
                 // colon:x"; the colon is left as it is.
                 const QByteArray text =
                     calendarText(vevent(QString(uid)
                                             .replace(QLatin1Char('\\'), QStringLiteral("\\\\"))
                                             .replace(QLatin1Char(';'), QStringLiteral("\\;"))
                                             .replace(QLatin1Char(','), QStringLiteral("\\,")),
                                         {QStringLiteral("DTSTART:20240501T090000"),
                                          QStringLiteral("SUMMARY:special")}));
                 // The same file name is reused on each pass. Each pass ends by removing the
                 // event, so "home" is back to a.ics and b.ics when the next pass counts its new
                 // files.
                 t.dir.write(QStringLiteral("work"), QStringLiteral("special.ics"), text);
                 t.store->rescan();
                 auto stored = t.event(uid);
                 ASSERT_TRUE(stored);
                 // Moving it makes the store name a file after the UID.
                 stored->setCalendar(t.store->calendarWithUID(QStringLiteral("home")));
                 QString error;
                 ASSERT_TRUE(t.store->saveEvent(stored, Span::AllEvents, &error))
                     << error.toStdString();
                 // Once the known names are taken out, exactly one file must be left: the one the
                 // move created.
                 QStringList names = t.dir.files(QStringLiteral("home"));
                 names.removeAll(QStringLiteral("displayname"));
                 names.removeAll(QStringLiteral("a.ics"));
                 names.removeAll(QStringLiteral("b.ics"));
                 ASSERT_EQ(names.size(), 1);
                 // The file name has no slash, so it stays directly in the folder. It does not
                 // begin with a dot, so it is not hidden. At most 200 characters means the
                 // 300-character UID was shortened for the name.
                 EXPECT_FALSE(names[0].contains(QLatin1Char('/')));
                 EXPECT_FALSE(names[0].startsWith(QLatin1Char('.')));
                 EXPECT_LE(names[0].size(), 200);
                 // A store opened anew reads back the exact UID, so shortening or cleaning the
                 // file name does not change the UID in the file.
                 EXPECT_EQ(t.dir.open()->eventWithUIDOccurrence(uid, {})->uid(), uid);
                 ASSERT_TRUE(t.store->removeEvent(stored, Span::AllEvents, &error));
             }
         }},
        {"temporary and backup files in the folders are neither read nor touched",
         [](Sample& t) {
             // Every junk file holds a valid event with its own UID. If any of them were read,
             // "ghost" would appear.
             const QByteArray other =
                 eventFile(QStringLiteral("ghost"), {QStringLiteral("DTSTART:20240501T090000")});
             // The names look like leftovers of temporary writes, editor backups, lock files and
             // swap files.
             const QStringList junk = {QStringLiteral(".a.ics.tmp-Xy12ab"),
                                       QStringLiteral("a.ics~"), QStringLiteral("a.ics.bak"),
                                       QStringLiteral(".#a.ics"), QStringLiteral("a.ics.swp")};
             for (const QString& name : junk) t.dir.write(QStringLiteral("home"), name, other);
             t.store->rescan();
             auto a = t.event(QStringLiteral("a"));
             a->setTitle(QStringLiteral("Changed"));
             ASSERT_TRUE(t.store->saveEvent(a, Span::AllEvents, nullptr));
             const auto s = t.dir.open();
             // A store opened anew knows no "ghost", so none of the junk names was read as a
             // calendar file.
             EXPECT_FALSE(s->eventWithUIDOccurrence(QStringLiteral("ghost"), {}));
             // After a save in the same folder, every junk file still holds its own bytes.
             for (const QString& name : junk)
                 EXPECT_EQ(t.dir.dir.read(QStringLiteral("home/") + name), other);
             // The junk is also not listed among the skipped files; it is left out without
             // comment.
             EXPECT_TRUE(s->skippedFiles().isEmpty());
         }},
        {"calendar attributes round-trip and unknown keys stay",
         [](Sample& t) {
             // The attributes file holds a key the model does not know. The JSON check below shows
             // that it survives the save.
             t.dir.store.setAttributes(QStringLiteral("work"),
                                       R"({"type": "local", "x-sync-token": "abc"})");
             t.store->rescan();
             auto work = t.store->calendarWithUID(QStringLiteral("work"));
             work->setTitle(QStringLiteral("Office"));
             // The colour has an alpha part, which must also come back unchanged.
             work->setColor(foundation::Rgba{0x12, 0x34, 0x56, 0x78});
             work->setNotes(QStringLiteral("Shared, with \"quotes\""));
             work->setOrder(3);
             QString error;
             ASSERT_TRUE(t.store->saveCalendar(work, &error)) << error.toStdString();
             // A calendar that is not yet in the store; its UID is read from fresh after the save.
             auto fresh = Calendar::calendar();
             fresh->setTitle(QStringLiteral("Errands"));
             fresh->setHoldsTasks(true);
             ASSERT_TRUE(t.store->saveCalendar(fresh, &error)) << error.toStdString();
             const auto s = t.dir.open();
             const auto again = s->calendarWithUID(QStringLiteral("work"));
             EXPECT_EQ(again->title(), QStringLiteral("Office"));
             EXPECT_EQ(again->color(), (foundation::Rgba{0x12, 0x34, 0x56, 0x78}));
             EXPECT_EQ(again->notes(), QStringLiteral("Shared, with \"quotes\""));
             EXPECT_EQ(again->order(), 3);
             // The attributes file is read directly, because the unknown key is not reachable
             // through the model.
             const auto json =
                 QJsonDocument::fromJson(t.dir.dir.read(QStringLiteral("work/zolt-calendar.json")));
             EXPECT_EQ(json.object().value(QStringLiteral("x-sync-token")).toString(),
                       QStringLiteral("abc"));
             const auto errands = s->calendarWithUID(fresh->uid());
             ASSERT_TRUE(errands);
             EXPECT_EQ(errands->title(), QStringLiteral("Errands"));
             EXPECT_TRUE(errands->holdsTasks());
             // home, work and the new "Errands" calendar.
             EXPECT_EQ(t.store->calendars().size(), 3);
             // Removing a calendar removes its files; strangers in its folder are kept aside.
             t.dir.write(QStringLiteral("work"), QStringLiteral("notes.txt"), "keep me");
             ASSERT_TRUE(t.store->removeCalendar(again, &error)) << error.toStdString();
             EXPECT_FALSE(t.store->calendarWithUID(QStringLiteral("work")));
             EXPECT_FALSE(QFileInfo::exists(t.dir.path(QStringLiteral("work"))));
             bool kept = false;
             // The removed folder is searched for among the hidden entries of the store folder.
             // kept is set from the entry whose name starts with ".removed-work", so the test
             // passes only if that entry still holds notes.txt.
             for (const QString& name : QDir(t.dir.dir.path()).entryList(QDir::Dirs | QDir::Hidden))
                 if (name.startsWith(QStringLiteral(".removed-work")))
                     kept = QFileInfo::exists(t.dir.dir.path() + QLatin1Char('/') + name +
                                              QStringLiteral("/notes.txt"));
             EXPECT_TRUE(kept);
             EXPECT_FALSE(t.dir.open()->calendarWithUID(QStringLiteral("work")));
         }},
        {"a write interrupted before the rename leaves the old file",
         [](Sample& t) {
             // The bytes of a.ics before a write that will be cut off.
             const QByteArray before = t.dir.dir.read(QStringLiteral("home/a.ics"));
             auto a = t.event(QStringLiteral("a"));
             a->setTitle(QStringLiteral("Never written"));
             // Makes the next atomic write stop before the rename, so the new content never
             // replaces a.ics.
             foundation::testhooks::interruptNextAtomicWrite();
             QString error;
             EXPECT_FALSE(t.store->saveEvent(a, Span::AllEvents, &error));
             EXPECT_EQ(t.dir.dir.read(QStringLiteral("home/a.ics")), before);
             // The store's own copy of "a" still has the old title. The failed save changed
             // neither the disk nor the store's memory, although the object a now holds the new
             // title.
             EXPECT_EQ(t.event(QStringLiteral("a"))->title(), QStringLiteral("Dentist"));
             EXPECT_EQ(t.dir.open()->eventWithUIDOccurrence(QStringLiteral("a"), {})->title(),
                       QStringLiteral("Dentist"));
             // The store goes on working.
             ASSERT_TRUE(t.store->saveEvent(a, Span::AllEvents, &error)) << error.toStdString();
             EXPECT_EQ(t.dir.open()->eventWithUIDOccurrence(QStringLiteral("a"), {})->title(),
                       QStringLiteral("Never written"));
         }},
    };
    // Each case gets a new Sample. HasFatalFailure stops the loop after the first case whose
    // ASSERT failed, so later cases do not run on a half-checked state.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Sample sample;
        c.run(sample);
        if (HasFatalFailure()) return;
    }
}

// Reads a file with properties, parameters and a rule that the model cannot represent, changes
// fields the model does hold, and checks that everything else is written back as it was.
TEST_F(StoreWritingFixture, WhatTheModelDoesNotHoldSurvivesASave) {
    Sample t;
    // The DESCRIPTION is split into two strings whose second starts with a space. In the file this
    // is one folded property, and the expected text below checks that the fold is kept.
    const QStringList lines = {
        QStringLiteral("DTSTART;TZID=Europe/Berlin:20240301T090000"),
        QStringLiteral("DTEND;TZID=Europe/Berlin:20240301T100000"),
        QStringLiteral("SUMMARY;LANGUAGE=de:Besprechung"),
        QStringLiteral("RRULE:FREQ=MONTHLY;BYDAY=MO,TU,WE,TH,FR;BYSETPOS=-1"),
        QStringLiteral("CATEGORIES:Work,Planning"),
        QStringLiteral("X-VENDOR-THING;X-PARAM=\"a:b\":opaque \\, value"),
        QStringLiteral("ATTENDEE;CN=Ann;RSVP=TRUE;CUTYPE=INDIVIDUAL;PARTSTAT=ACCEPTED:mailto:"
                       "ann@example.com"),
        QStringLiteral("DESCRIPTION:A long description that is certainly longer than seventy-"),
        QStringLiteral(" five octets and therefore folded over two lines"),
        QStringLiteral("BEGIN:VALARM"),
        QStringLiteral("ACTION:DISPLAY"),
        QStringLiteral("TRIGGER:-PT10M"),
        QStringLiteral("DESCRIPTION:Reminder"),
        QStringLiteral("END:VALARM")};
    // X-WR-CALNAME is put in front of the event's lines, so a property outside the model sits in
    // the file before the event.
    QStringList file = vevent(QStringLiteral("keep"), lines);
    file.prepend(QStringLiteral("X-WR-CALNAME:Theirs"));
    t.dir.write(QStringLiteral("work"), QStringLiteral("keep.ics"), calendarText(file));
    t.store->rescan();
    auto e = t.store->eventWithUIDOccurrence(QStringLiteral("keep"), {});
    ASSERT_TRUE(e);
    // A rule with BYSETPOS is read but marked as not representable. The RRULE line must still come
    // back unchanged.
    ASSERT_TRUE(e->recurrenceRule());
    EXPECT_FALSE(e->recurrenceRule()->isRepresentable());
    e->setLocation(QStringLiteral("Room 1"));
    // A copy of the attendee with a new status: its other parameters stay.
    e->setAttendees({std::make_shared<Attendee>(QUrl(QStringLiteral("mailto:ann@example.com")),
                                                QStringLiteral("Ann"), AttendeeStatusDeclined,
                                                AttendeeRoleRequired)});
    QString error;
    ASSERT_TRUE(t.store->saveEvent(e, Span::AllEvents, &error)) << error.toStdString();
    const QByteArray text = t.dir.dir.read(QStringLiteral("work/keep.ics"));
    // Each fragment must appear exactly as in the file that was read. LAST-MODIFIED: is new and
    // shows that the save stamped the event.
    for (const char* kept :
         {"X-WR-CALNAME:Theirs\r\n", "SUMMARY;LANGUAGE=de:Besprechung\r\n",
          "RRULE:FREQ=MONTHLY;BYDAY=MO,TU,WE,TH,FR;BYSETPOS=-1\r\n", "CATEGORIES:Work,Planning\r\n",
          "X-VENDOR-THING;X-PARAM=\"a:b\":opaque \\, value\r\n",
          "DESCRIPTION:A long description that is certainly longer than seventy-\r\n five octets",
          "BEGIN:VALARM\r\nACTION:DISPLAY\r\nTRIGGER:-PT10M\r\n", "LOCATION:Room 1\r\n",
          "RSVP=TRUE", "CUTYPE=INDIVIDUAL", "PARTSTAT=DECLINED", "LAST-MODIFIED:"})
        EXPECT_TRUE(text.contains(kept)) << kept << "\n" << text.toStdString();
    // The old status is replaced, not kept next to the new one.
    EXPECT_FALSE(text.contains("PARTSTAT=ACCEPTED"));
    const auto again = t.dir.open()->eventWithUIDOccurrence(QStringLiteral("keep"), {});
    // The alarm block was carried over, so a store opened anew still sees an alarm.
    EXPECT_TRUE(again->hasAlarm());
    EXPECT_EQ(again->location(), QStringLiteral("Room 1"));
    EXPECT_EQ(again->attendees().size(), 1);
    EXPECT_EQ(again->attendees()[0]->status(), AttendeeStatusDeclined);
}

// What a save writes holds no NUL and no other control character but tabs,
// whichever field of the model brought it: a NUL would cut the line short
// for readers that take it for the end of a string.
TEST_F(StoreWritingFixture, NoControlCharacterIsWrittenIntoALine) {
    Sample t;
    // A one-character string holding NUL, appended to every text field below.
    const QString nul(QChar(0));
    auto e = t.event(QStringLiteral("a"));
    // The non-ASCII character after the time is not a control character. It must be kept while the
    // NUL is dropped.
    e->setTitle(QStringLiteral("12:30") + QChar(0xF70D) + nul);
    e->setLocation(QStringLiteral("Room") + nul + QStringLiteral("\x01 1"));
    e->setNotes(QStringLiteral("Line") + nul + QStringLiteral("\rnext"));
    e->setAttendees({std::make_shared<Attendee>(QUrl(QStringLiteral("mailto:ann@example.com")),
                                                QStringLiteral("Ann") + nul, AttendeeStatusAccepted,
                                                AttendeeRoleRequired)});
    // The alarm's action and description also get a NUL, so the alarm lines are checked too, not
    // only the event's own properties.
    Alarm alarm = Alarm::relativeToStart(-600);
    alarm.action = QStringLiteral("DISPLAY") + nul;
    alarm.description = QStringLiteral("Soon") + nul;
    e->setAlarms({alarm});
    QString error;
    ASSERT_TRUE(t.store->saveEvent(e, Span::AllEvents, &error)) << error.toStdString();
    const QByteArray text = t.dir.textOf(QStringLiteral("home"), QStringLiteral("a"));
    // Every byte below 0x20 other than CR, LF and tab fails the test. The uchar cast keeps UTF-8
    // bytes such as 0xEF, which are negative as a signed char, from counting as control
    // characters.
    for (const char c : text)
        EXPECT_FALSE(uchar(c) < 0x20 && c != '\r' && c != '\n' && c != '\t') << int(c) << "\n"
                                                                             << text.toStdString();
    // The cleaned values: "Room" + NUL + "\x01 1" leaves "Room 1", and the title keeps its
    // non-ASCII character as the three UTF-8 bytes shown.
    for (const char* written : {"SUMMARY:12:30\xEF\x9C\x8D\r\n", "LOCATION:Room 1\r\n",
                                "ACTION:DISPLAY\r\n", "DESCRIPTION:Soon\r\n", "CN=Ann;"})
        EXPECT_TRUE(text.contains(written)) << written << "\n" << text.toStdString();
}

// Parameter values have no backslash escapes (RFC 5545 3.2): a name with
// ';', ':', ',' or a backslash is written as a quoted string, so that the
// parameters after it stay parameters for every reader. A double quote, which
// no parameter value can hold, becomes an apostrophe; a closing backslash goes.
TEST_F(StoreWritingFixture, AttendeeNamesAreWrittenAsQuotedStrings) {
    // Each case gives an attendee's name, the CN fragment expected in the file, and the name read
    // back after a reload.
    Sample t;
    const struct {
        const char* name;
        const char* written;
        const char* readBack;
    } cases[] = {
        {"c;d", "CN=\"c;d\";PARTSTAT=ACCEPTED", "c;d"},
        {"Doe, John", "CN=\"Doe, John\";PARTSTAT=ACCEPTED", "Doe, John"},
        {"a:b", "CN=\"a:b\";PARTSTAT=ACCEPTED", "a:b"},
        {"c\\", "CN=c;PARTSTAT=ACCEPTED", "c"},  // a closing backslash would escape the quote
        {"back\\slash", "CN=\"back\\slash\";PARTSTAT=ACCEPTED", "back\\slash"},
        {"Say \"hi\"", "CN=Say 'hi';PARTSTAT=ACCEPTED", "Say 'hi'"},
        {"Plain Name", "CN=Plain Name;PARTSTAT=ACCEPTED", "Plain Name"},
    };
    auto e = t.event(QStringLiteral("a"));
    QList<AttendeePtr> attendees;
    // Numbering the addresses p1 to p7 keeps every attendee distinct, so each case's line can be
    // told apart.
    int n = 0;
    for (const auto& c : cases)
        attendees << std::make_shared<Attendee>(
            QUrl(QStringLiteral("mailto:p%1@example.org").arg(++n)), QString::fromUtf8(c.name),
            AttendeeStatusAccepted, AttendeeRoleRequired);
    e->setAttendees(attendees);
    QString error;
    ASSERT_TRUE(t.store->saveEvent(e, Span::AllEvents, &error)) << error.toStdString();
    const QByteArray text = t.dir.textOf(QStringLiteral("home"), QStringLiteral("a"));
    // Removing CRLF followed by a space undoes folding, so a fragment split over two lines still
    // matches.
    const QByteArray unfolded = QByteArray(text).replace("\r\n ", "");
    // Each name must be followed by PARTSTAT, then ROLE, then the address. This shows that the
    // quoting kept the parameters after CN as separate parameters.
    for (const auto& c : cases)
        EXPECT_TRUE(unfolded.contains(QByteArray("ATTENDEE;") + c.written +
                                      ";ROLE=REQ-PARTICIPANT:mailto:"))
            << c.name << "\n"
            << text.constData();

    // Read back the same, with their status; saved again unchanged, every line stays.
    const auto again = t.dir.open()->eventWithUIDOccurrence(QStringLiteral("a"), {});
    ASSERT_TRUE(again);
    // The attendees come back in the order written, one for each case, so they are compared by
    // position.
    ASSERT_EQ(again->attendees().size(), qsizetype(std::size(cases)));
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(again->attendees()[qsizetype(i)]->commonName(),
                  QString::fromUtf8(cases[i].readBack));
        EXPECT_EQ(again->attendees()[qsizetype(i)]->status(), AttendeeStatusAccepted);
    }
    // The attendees are rebuilt from four fields only. Any other parameter of the lines would have
    // to come from the stored file. The title change makes the save write the file.
    auto copy = t.store->eventWithUIDOccurrence(QStringLiteral("a"), {});
    QList<AttendeePtr> same;
    for (const auto& a : copy->attendees())
        same << std::make_shared<Attendee>(a->address(), a->commonName(), a->status(), a->role());
    copy->setAttendees(same);
    copy->setTitle(QStringLiteral("Renamed"));
    ASSERT_TRUE(t.store->saveEvent(copy, Span::AllEvents, &error)) << error.toStdString();
    const QByteArray after = t.dir.textOf(QStringLiteral("home"), QStringLiteral("a"));
    // Collects the unfolded ATTENDEE lines. Splitting on LF leaves each CR in place, on both sides
    // of the comparison alike.
    auto attendeeLines = [](const QByteArray& file) {
        QList<QByteArray> lines;
        for (const QByteArray& line : QByteArray(file).replace("\r\n ", "").split('\n'))
            if (line.startsWith("ATTENDEE")) lines << line;
        return lines;
    };
    EXPECT_EQ(attendeeLines(after), attendeeLines(text));
}

// All-day events are stored with exclusive DATE ends on disk and inclusive 23:59:59 ends in the
// model.
TEST_F(StoreWritingFixture, AllDayEventsAreWrittenAsWholeDays) {
    Sample t;
    // For example, "times inside the days" starts on 30 March at 14:00 and ends on 1 April at
    // 9:00. It is written as DTSTART 20240330 and an exclusive DTEND 20240402, and the model keeps
    // 1 April 23:59:59 as its end. An end at midnight on the 12th adds no day of its own, so it
    // gives DTEND 20240312 and a model end on the 11th.
    struct Case {
        const char* name;
        QDateTime start, end;
        const char* dtstart;
        const char* dtend;
        QDateTime storedEnd;
    };
    const std::vector<Case> cases = {
        {"one day", berlinAt(2024, 3, 10), berlinAt(2024, 3, 10, 23, 59, 59), "20240310",
         "20240311", berlinAt(2024, 3, 10, 23, 59, 59)},
        {"times inside the days", berlinAt(2024, 3, 30, 14), berlinAt(2024, 4, 1, 9), "20240330",
         "20240402", berlinAt(2024, 4, 1, 23, 59, 59)},
        {"ending at midnight", berlinAt(2024, 3, 10), berlinAt(2024, 3, 12), "20240310", "20240312",
         berlinAt(2024, 3, 11, 23, 59, 59)},
        {"no length", berlinAt(2024, 3, 10, 8), berlinAt(2024, 3, 10, 8), "20240310", "20240311",
         berlinAt(2024, 3, 10, 23, 59, 59)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto e = t.newEvent(QStringLiteral("home"), QLatin1String(c.name), c.start, c.end);
        e->setIsAllDay(true);
        QString error;
        ASSERT_TRUE(t.store->saveEvent(e, Span::ThisEvent, &error)) << error.toStdString();
        const QByteArray text = t.dir.textOf(QStringLiteral("home"), e->uid());
        EXPECT_TRUE(text.contains(QByteArray("DTSTART;VALUE=DATE:") + c.dtstart + "\r\n"));
        EXPECT_TRUE(text.contains(QByteArray("DTEND;VALUE=DATE:") + c.dtend + "\r\n"));
        // The start is moved back to the beginning of its day in Berlin.
        EXPECT_EQ(e->startDate(), c.start.date().startOfDay(QTimeZone("Europe/Berlin")));
        EXPECT_EQ(e->endDate(), c.storedEnd);
        const auto again = t.dir.open()->eventWithUIDOccurrence(e->uid(), {});
        EXPECT_TRUE(again->isAllDay());
        EXPECT_EQ(again->endDate(), c.storedEnd);
    }
}

TEST_F(StoreWritingFixture, EventsMoveBetweenCalendars) {
    Sample t;
    auto a = t.event(QStringLiteral("a"));
    a->setCalendar(t.store->calendarWithUID(QStringLiteral("work")));
    QString error;
    ASSERT_TRUE(t.store->saveEvent(a, Span::AllEvents, &error)) << error.toStdString();
    EXPECT_EQ(a->calendar()->uid(), QStringLiteral("work"));
    // A move takes the file out of the old calendar's folder, so the event is never filed twice.
    EXPECT_FALSE(QFileInfo::exists(t.dir.path(QStringLiteral("home/a.ics"))));
    EXPECT_FALSE(t.dir.textOf(QStringLiteral("work"), QStringLiteral("a")).isEmpty());
    const auto s = t.dir.open();
    const auto moved = s->eventWithUIDOccurrence(QStringLiteral("a"), {});
    EXPECT_EQ(moved->calendar()->uid(), QStringLiteral("work"));
    EXPECT_EQ(moved->title(), QStringLiteral("Dentist"));
    // Not into a calendar that has that UID already.
    t.dir.write(QStringLiteral("home"), QStringLiteral("a2.ics"),
                eventFile(QStringLiteral("a"), {QStringLiteral("DTSTART:20240301T100000")}));
    t.store->rescan();
    a->setCalendar(t.store->calendarWithUID(QStringLiteral("home")));
    // The move back is refused, and the event's file in "work" stays.
    EXPECT_FALSE(t.store->saveEvent(a, Span::AllEvents, &error));
    EXPECT_FALSE(t.dir.textOf(QStringLiteral("work"), QStringLiteral("a")).isEmpty());
    // Nor into a calendar of tasks, or one that is not in the t.store.
    auto list = Calendar::calendar();
    list->setHoldsTasks(true);
    ASSERT_TRUE(t.store->saveCalendar(list, &error));
    a->setCalendar(t.store->calendarWithUID(list->uid()));
    EXPECT_FALSE(t.store->saveEvent(a, Span::AllEvents, &error));
    a->setCalendar(Calendar::calendar());
    EXPECT_FALSE(t.store->saveEvent(a, Span::AllEvents, &error));
}

TEST_F(StoreWritingFixture, TasksAreSavedAndRemoved) {
    Sample t;
    auto list = Calendar::calendar();
    list->setTitle(QStringLiteral("Reminders"));
    list->setHoldsTasks(true);
    QString error;
    ASSERT_TRUE(t.store->saveCalendar(list, &error)) << error.toStdString();
    auto task = Task::task();
    task->setCalendar(list);
    task->setTitle(QStringLiteral("Taxes"));
    task->setDueDate(berlinAt(2024, 4, 15, 12));
    task->setPriority(1);
    ASSERT_TRUE(t.store->saveTask(task, &error)) << error.toStdString();
    auto stored = t.dir.open()->taskWithUID(task->uid());
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->title(), QStringLiteral("Taxes"));
    EXPECT_EQ(stored->dueDate(), berlinAt(2024, 4, 15, 12));
    EXPECT_EQ(stored->priority(), 1);
    EXPECT_FALSE(stored->isCompleted());
    // Setting a completed date is what makes the task count as completed once it is read anew.
    task->setCompletedDate(berlinAt(2024, 4, 1, 8));
    ASSERT_TRUE(t.store->saveTask(task, &error)) << error.toStdString();
    EXPECT_TRUE(t.dir.open()->taskWithUID(task->uid())->isCompleted());
    ASSERT_TRUE(t.store->removeTask(task, &error));
    EXPECT_FALSE(t.dir.open()->taskWithUID(task->uid()));
    // Removing an already removed task fails.
    EXPECT_FALSE(t.store->removeTask(task, &error));
}

// The title is 40 × "Grüße, " (ü and ß are two UTF-8 bytes each, so 9 bytes for each 7 characters,
// 360 in all), then a four-byte emoji, a semicolon and a line break. Folding has to happen many
// times and may fall inside a multi-byte character.
TEST_F(StoreWritingFixture, LongTextIsFoldedWithoutSplittingCharacters) {
    Sample t;
    QString title;
    for (int i = 0; i < 40; ++i) title += QStringLiteral("Grüße, ");
    title += QStringLiteral("🙂; done\nsecond line");
    auto e = t.newEvent(QStringLiteral("home"), title, berlinAt(2024, 4, 2, 9),
                        berlinAt(2024, 4, 2, 10));
    QString error;
    ASSERT_TRUE(t.store->saveEvent(e, Span::AllEvents, &error)) << error.toStdString();
    const QByteArray text = t.dir.textOf(QStringLiteral("home"), e->uid());
    for (const QByteArray& line : text.split('\n')) {
        // Splitting on LF leaves the CR on each line, so 76 bytes means at most 75 octets of
        // content.
        EXPECT_LE(line.size(), 76) << line.toStdString();  // 75 octets and the CR
        // Decoding as UTF-8 and encoding again returns the same bytes only if no multi-byte
        // sequence was cut at a fold.
        EXPECT_TRUE(QString::fromUtf8(line).toUtf8() == line) << "a character was split";
    }
    // Unfolding and unescaping give back the exact title, including the semicolon and the line
    // break.
    EXPECT_EQ(t.dir.open()->eventWithUIDOccurrence(e->uid(), {})->title(), title);
}

TEST_F(StoreWritingFixture, ARepeatingSeriesBecomesAllDayAndBack) {
    Sample t;
    // A daily series of four, from 4 to 7 March, with the 5th excluded, which leaves three days.
    t.dir.write(QStringLiteral("home"), QStringLiteral("r.ics"),
                eventFile(QStringLiteral("r"),
                          {QStringLiteral("DTSTART;TZID=Europe/Berlin:20240304T090000"),
                           QStringLiteral("DTEND;TZID=Europe/Berlin:20240304T100000"),
                           QStringLiteral("RRULE:FREQ=DAILY;COUNT=4"),
                           QStringLiteral("EXDATE;TZID=Europe/Berlin:20240305T090000")}));
    t.store->rescan();
    // The occurrence on the 6th is taken. Saving it with AllEvents changes the whole series.
    auto e = t.store->eventWithUIDOccurrence(QStringLiteral("r"), berlinAt(2024, 3, 6, 9));
    ASSERT_TRUE(e);
    e->setIsAllDay(true);
    QString error;
    ASSERT_TRUE(t.store->saveEvent(e, Span::AllEvents, &error)) << error.toStdString();
    const QByteArray text = t.dir.textOf(QStringLiteral("home"), QStringLiteral("r"));
    // DTSTART becomes the series' first date, not the date of the occurrence that was edited. The
    // excluded date also switches to DATE form.
    EXPECT_TRUE(text.contains("DTSTART;VALUE=DATE:20240304\r\n")) << text.toStdString();
    EXPECT_TRUE(text.contains("EXDATE;VALUE=DATE:20240305\r\n")) << text.toStdString();
    auto days =
        query(t.dir.open(), berlinAt(2024, 3, 1), berlinAt(2024, 4, 1), QStringLiteral("r"));
    QStringList starts;
    // left(16) keeps "yyyy-MM-dd HH:mm" of each start in the zone.
    for (const auto& d : days) starts << inZone(d->startDate()).left(16);
    EXPECT_EQ(starts,
              (QStringList{QStringLiteral("2024-03-04 00:00"), QStringLiteral("2024-03-06 00:00"),
                           QStringLiteral("2024-03-07 00:00")}));
    // Back to 8:00 on the same days, in the user's zone.
    e = t.store->eventWithUIDOccurrence(QStringLiteral("r"), berlinAt(2024, 3, 6));
    ASSERT_TRUE(e);
    e->setIsAllDay(false);
    // The new time of day on the 6th applies to the whole series: each remaining day starts at
    // 8:00, from the 4th on.
    e->setStartDate(berlinAt(2024, 3, 6, 8));
    e->setEndDate(berlinAt(2024, 3, 6, 9));
    ASSERT_TRUE(t.store->saveEvent(e, Span::AllEvents, &error)) << error.toStdString();
    days = query(t.dir.open(), berlinAt(2024, 3, 1), berlinAt(2024, 4, 1), QStringLiteral("r"));
    starts.clear();
    for (const auto& d : days) starts << inZone(d->startDate()).left(16);
    EXPECT_EQ(starts,
              (QStringList{QStringLiteral("2024-03-04 08:00"), QStringLiteral("2024-03-06 08:00"),
                           QStringLiteral("2024-03-07 08:00")}));
    EXPECT_TRUE(t.dir.textOf(QStringLiteral("home"), QStringLiteral("r"))
                    .contains("DTSTART;TZID=Europe/Berlin:20240304T080000\r\n"));
}

// Four writers each create 15 events and save each one twice, while a reader keeps querying the
// same store.
TEST_F(StoreWritingFixture, SavesFromSeveralThreadsWhileOthersRead) {
    Sample t;
    std::atomic<int> failures{0};
    std::atomic<bool> done{false};
    std::vector<std::thread> threads;
    // 4 × 15 = 60 new events, plus a and b, makes 62. Even writers use "work" and odd ones "home".
    for (int w = 0; w < 4; ++w) {
        threads.emplace_back([&, w] {
            for (int i = 0; i < 15; ++i) {
                auto e =
                    t.newEvent(w % 2 ? QStringLiteral("home") : QStringLiteral("work"),
                               QStringLiteral("w%1-%2").arg(w).arg(i),
                               berlinAt(2024, 6, 1 + i, 8 + w), berlinAt(2024, 6, 1 + i, 9 + w));
                if (!t.store->saveEvent(e, Span::AllEvents)) ++failures;
                e->setNotes(QStringLiteral("again"));
                // The second save of the same object is an update, so it does not add to the
                // count.
                if (!t.store->saveEvent(e, Span::AllEvents)) ++failures;
            }
        });
    }
    // Every count the reader sees must lie between the 2 events of the start and the 62 of the
    // end. A count outside that range is counted as a failure.
    std::thread reader([&] {
        while (!done) {
            const auto n = Sample::all(t.store).size();
            if (n < 2 || n > 62) ++failures;
        }
    });
    for (auto& th : threads) th.join();
    // Set only after every writer has joined. done is atomic, so the reader's loop sees it and
    // ends.
    done = true;
    reader.join();
    EXPECT_EQ(failures.load(), 0);
    // 62 in the store and 62 in a store opened anew: no save was lost in memory or on disk.
    EXPECT_EQ(Sample::all(t.store).size(), 62);
    EXPECT_EQ(Sample::all(t.dir.open()).size(), 62);
}

TEST_F(StoreWritingFixture, ReadOnlyCalendarsRefuseEveryWriteAndKeepTheirFiles) {
    Sample t;
    // "home" becomes a subscription; "work" stays an ordinary calendar.
    t.dir.store.setAttributes(QStringLiteral("home"), R"({"type": "subscription"})");
    t.store->rescan();
    ASSERT_TRUE(t.store->calendarWithUID(QStringLiteral("home"))->isReadOnly());
    EXPECT_FALSE(t.store->calendarWithUID(QStringLiteral("work"))->isReadOnly());
    const QByteArray before = t.dir.textOf(QStringLiteral("home"), QStringLiteral("a"));
    const QStringList filesBefore = t.dir.files(QStringLiteral("home"));

    struct Case {
        const char* what;
        std::function<bool(QString*)> write;
    };
    // Each write touches "home" in a different way. Every one must fail with a "read-only"
    // message.
    const std::vector<Case> cases = {
        {"change an event in it",
         [&](QString* e) {
             auto a = t.event(QStringLiteral("a"));
             a->setTitle(QStringLiteral("Changed"));
             return t.store->saveEvent(a, Span::AllEvents, e);
         }},
        {"add an event to it",
         [&](QString* e) {
             return t.store->saveEvent(
                 t.newEvent(QStringLiteral("home"), QStringLiteral("New"), berlinAt(2024, 3, 7, 9),
                            berlinAt(2024, 3, 7, 10)),
                 Span::ThisEvent, e);
         }},
        {"remove an event from it",
         [&](QString* e) {
             return t.store->removeEvent(t.event(QStringLiteral("a")), Span::AllEvents, e);
         }},
        {"move an event out of it",
         [&](QString* e) {
             auto a = t.event(QStringLiteral("a"));
             a->setCalendar(t.store->calendarWithUID(QStringLiteral("work")));
             return t.store->saveEvent(a, Span::AllEvents, e);
         }},
        {"move an event into it",
         [&](QString* e) {
             // The event is first saved in "work", which may be written, and then moved into
             // "home".
             auto w = t.newEvent(QStringLiteral("work"), QStringLiteral("Work"),
                                 berlinAt(2024, 3, 8, 9), berlinAt(2024, 3, 8, 10));
             if (!t.store->saveEvent(w, Span::ThisEvent, e)) return true;  // setup failed: flag it
             w->setCalendar(t.store->calendarWithUID(QStringLiteral("home")));
             return t.store->saveEvent(w, Span::AllEvents, e);
         }},
    };
    // The cases share one Sample, so after each case the file and the folder listing of "home"
    // must still match what was recorded before the first case.
    for (const Case& c : cases) {
        QString error;
        EXPECT_FALSE(c.write(&error)) << c.what;
        EXPECT_TRUE(error.contains(QStringLiteral("read-only")))
            << c.what << ": " << error.toStdString();
        EXPECT_EQ(t.dir.textOf(QStringLiteral("home"), QStringLiteral("a")), before) << c.what;
        EXPECT_EQ(t.dir.files(QStringLiteral("home")), filesBefore) << c.what;
    }
    // The refused change of a is logged with the event's new title.
    EXPECT_TRUE(t.log.contains(QStringLiteral("ERROR: Could not save the event \"Changed\"")));
}

// Permissions do not bind the superuser: it runs as an ordinary user.
TEST_F(StoreWritingFixture, AFolderThatCannotBeWrittenIsReadOnly) {
    // Permissions do not bind the superuser, so the body runs as an ordinary user and the folder's
    // permissions actually stop writes.
    testsupport::runUnprivileged([] {
        Sample t;
        const QString folder = t.dir.path(QStringLiteral("home"));
        // Read and search only: files can still be read, but no file can be created or renamed in
        // the folder.
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner);
        ASSERT_FALSE(QFileInfo(folder).isWritable()) << "this user may write any folder";
        // Opened after the permissions change, so the store sees the folder as it is now.
        const auto s = t.dir.open();
        EXPECT_TRUE(s->calendarWithUID(QStringLiteral("home"))->isReadOnly());
        auto a = s->eventWithUIDOccurrence(QStringLiteral("a"), {});
        a->setTitle(QStringLiteral("Changed"));
        QString error;
        EXPECT_FALSE(s->saveEvent(a, Span::AllEvents, &error));
        EXPECT_TRUE(error.contains(QStringLiteral("read-only"))) << error.toStdString();
        // Write permission is given back so the folder can be removed when t is destroyed.
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    });
}

// A calendar another program made (no attributes file, a lower-case colour,
// a title with a line end): a save writes only the files whose meaning the
// change touches, in the spelling they had, and leaves every other file as it
// was, the same file on disk.
TEST_F(StoreWritingFixture, ACalendarSaveWritesOnlyWhatChangedInTheFilesSpelling) {
    // Each case gives the files as another program wrote them, one calendar change, the text
    // expected afterwards, and whether the attributes file comes to exist.
    struct Case {
        const char* name;
        QByteArray title, color;  // the files as the other program wrote them
        std::function<void(Calendar&)> change;
        QByteArray newTitle, newColor;  // empty: the file stays as it was
        bool attributesWritten;
    };
    // For example, "Team\nPlans\tQ1 " is written as "Team Plans Q1": the line break and the tab
    // become spaces, the trailing space goes, and no line end is added because the file had none.
    // "#2A7AB0\n" changed to 3b8bc1 is written as "#3B8BC1\n", keeping the case and the line end.
    const Case cases[] = {
        {"a rename writes the name alone",
         "Sync",
         "#2a7ab0",
         [](Calendar& c) { c.setTitle(QStringLiteral("Renamed")); },
         "Renamed",
         {},
         false},
        {"a rename keeps the name's line end",
         "Sync\n",
         "#2a7ab0\n",
         [](Calendar& c) { c.setTitle(QStringLiteral("Renamed")); },
         "Renamed\n",
         {},
         false},
        {"a name pasted with a line break and a tab is written on one line",
         "Sync",
         "#2a7ab0",
         [](Calendar& c) { c.setTitle(QStringLiteral("Team\nPlans\tQ1 ")); },
         "Team Plans Q1",
         {},
         false},
        {"a save without a change writes nothing",
         "Sync",
         "#2a7ab0",
         [](Calendar& c) { c.setTitle(QStringLiteral("Sync")); },
         {},
         {},
         false},
        {"a colour written as it was spelled",
         "Sync",
         "#2a7ab0",
         [](Calendar& c) {
             c.setColor(foundation::Rgba{0x3b, 0x8b, 0xc1});
         },
         {},
         "#3b8bc1",
         false},
        {"an upper-case colour with its line end",
         "Sync",
         "#2A7AB0\n",
         [](Calendar& c) {
             c.setColor(foundation::Rgba{0x3b, 0x8b, 0xc1});
         },
         {},
         "#3B8BC1\n",
         false},
        {"a colour with alpha keeps its alpha part",
         "Sync",
         "#2a7ab0ff",
         [](Calendar& c) {
             c.setColor(foundation::Rgba{0x3b, 0x8b, 0xc1});
         },
         {},
         "#3b8bc1ff",
         false},
        {"the same colour writes nothing",
         "Sync",
         "#2a7ab0",
         [](Calendar& c) {
             c.setColor(foundation::Rgba{0x2a, 0x7a, 0xb0});
         },
         {},
         {},
         false},
        {"notes write the attributes alone",
         "Sync",
         "#2a7ab0",
         [](Calendar& c) { c.setNotes(QStringLiteral("Shared")); },
         {},
         {},
         true},
    };
    // Each file's text and identity on disk (a file written again is a new one).
    struct Seen {
        QByteArray text;
        quint64 inode = 0;
        // The defaulted == compares both the text and the inode.
        bool operator==(const Seen&) const = default;
    };
    // A file that is missing leaves empty text and inode 0, so its absence is also compared.
    auto look = [](const QString& path) {
        Seen seen;
        QFile f(path);
        if (f.open(QIODevice::ReadOnly)) seen.text = f.readAll();
        struct stat st {};
        if (::stat(QFile::encodeName(path).constData(), &st) == 0) seen.inode = st.st_ino;
        return seen;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A folder of its own for each case, with no addCalendar and no attributes file: "sync" is
        // known only from its folder, its name file and its colour file.
        StoreDir dir;
        dir.write(QStringLiteral("sync"), QStringLiteral("displayname"), c.title);
        dir.write(QStringLiteral("sync"), QStringLiteral("color"), c.color);
        const auto store = dir.open();
        const QString folder = dir.path(QStringLiteral("sync"));
        const Seen title = look(folder + QStringLiteral("/displayname"));
        const Seen color = look(folder + QStringLiteral("/color"));
        auto calendar = store->calendarWithUID(QStringLiteral("sync"));
        ASSERT_TRUE(calendar);
        c.change(*calendar);
        QString error;
        ASSERT_TRUE(store->saveCalendar(calendar, &error)) << error.toStdString();
        const Seen titleAfter = look(folder + QStringLiteral("/displayname"));
        const Seen colorAfter = look(folder + QStringLiteral("/color"));
        // When nothing is expected, the whole Seen must match, inode included: even writing the
        // same bytes again would make a new file. When new text is expected, only the text is
        // compared.
        if (c.newTitle.isEmpty())
            EXPECT_EQ(titleAfter, title);
        else
            EXPECT_EQ(titleAfter.text.toStdString(), c.newTitle.toStdString());
        if (c.newColor.isEmpty())
            EXPECT_EQ(colorAfter, color);
        else
            EXPECT_EQ(colorAfter.text.toStdString(), c.newColor.toStdString());
        // Only a notes change may create the attributes file. A name or colour change is written
        // to its own file.
        EXPECT_EQ(QFileInfo::exists(folder + QStringLiteral("/zolt-calendar.json")),
                  c.attributesWritten);
        // Read anew, the calendar says what was saved.
        const auto again = dir.open()->calendarWithUID(QStringLiteral("sync"));
        ASSERT_TRUE(again);
        EXPECT_EQ(again->title(), calendar->title());
        EXPECT_EQ(again->color(), calendar->color());
        EXPECT_EQ(again->notes(), calendar->notes());
    }
}
