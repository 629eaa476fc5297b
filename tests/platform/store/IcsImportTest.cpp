// Import of .ics files into a calendar and export of calendars as one file,
// over real store folders: what is written, duplicates, updates, cancellations,
// bad files, and the round trip.

#include "StoreTestSupport.h"

#include "platform/store/IcsDocument.h"
#include "platform/store/IcsExport.h"
#include "platform/store/IcsImport.h"
#include "support/HostileImports.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QFileInfo>
#include <QMap>

#include <algorithm>
#include <chrono>
#include <future>

namespace {

using calstore::IcsExport;
using calstore::IcsImport;
using calstore::ImportResult;
using calstore::OnCancel;
using calstore::OnDuplicate;
using Doc = calstore::detail::IcsDocument;
using storetest::StoreDir;
using testsupport::filesUnder;

// A full Berlin zone definition (UTC+1 in standard time, UTC+2 in daylight time, switching on the
// last Sunday of October and of March) that richFile puts first, so every TZID=Europe/Berlin
// reference in that file resolves from the file itself and not from the system.
const QStringList kBerlinZone = {QStringLiteral("BEGIN:VTIMEZONE"),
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
                                 QStringLiteral("END:VTIMEZONE")};

// The events of a text, by UID (and occurrence), each as its lines.
QMap<QString, QByteArray> eventsOf(const QByteArray& text) {
    // Keys join UID and RECURRENCE-ID with '|', so a series master and its changed occurrence stay
    // separate entries; a missing property gives an empty part, so a master's key ends in '|'.
    // QMap::insert overwrites, so a second event with the same key replaces the first. Values come
    // from Doc::canonicalText, so texts that canonicalise the same compare equal even if their raw
    // bytes differ.
    QMap<QString, QByteArray> out;
    for (const auto& c : Doc::parse(text).components("VEVENT")) {
        const auto uid = c->property("UID");
        const auto rid = c->property("RECURRENCE-ID");
        out.insert(QString::fromUtf8((uid ? uid->value : "") + '|' + (rid ? rid->value : "")),
                   Doc::canonicalText(*c));
    }
    return out;
}

// The events of every file of a calendar folder.
QMap<QString, QByteArray> eventsOfFolder(const QString& folder) {
    // Only regular *.ics files are read, and one that fails to open is skipped without notice.
    // Merging with QMap::insert means an event found in two files counts once, and the comparison
    // ignores file names.
    QMap<QString, QByteArray> out;
    for (const QString& name : QDir(folder).entryList({QStringLiteral("*.ics")}, QDir::Files)) {
        QFile f(folder + QLatin1Char('/') + name);
        if (f.open(QIODevice::ReadOnly)) out.insert(eventsOf(f.readAll()));
    }
    return out;
}

// Every test imports into the calendar "home" that SetUp adds. Source files go to a separate
// temporary folder, so they never show up in snapshots of the store folders.
class IcsImportTest : public storetest::BerlinFixture {
protected:
    void SetUp() override {
        // The base fixture's setup runs first, and only then is the calendar folder added.
        BerlinFixture::SetUp();
        dir.addCalendar(QStringLiteral("home"), QStringLiteral("Home"));
    }

    // Writes an .ics file to import outside the store.
    QString source(const QString& name, const QByteArray& text) {
        // EXPECT rather than ASSERT: a failed write is reported, but the path is still returned,
        // and the import that follows then reports its own failure.
        EXPECT_TRUE(inbox.write(name, text));
        return inbox.file(name);
    }

    // Each path goes through the same route a user's import takes: read, keep only what
    // importable() passes on, then write. The defaults (skip duplicates, mark cancellations) are
    // what most tests rely on.
    ImportResult import(const calstore::StorePtr& store, const QStringList& paths,
                        OnDuplicate onDuplicate = OnDuplicate::Skip,
                        OnCancel onCancel = OnCancel::MarkCancelled) {
        QList<calstore::ImportFile> files;
        // Each file is read on its own, so one bad file yields its own reasons without stopping
        // the others.
        for (const QString& p : paths) files << IcsImport::readFile(p);
        return store->importEvents(QStringLiteral("home"), IcsImport::importable(files),
                                   onDuplicate, onCancel);
    }

    QStringList icsFiles() const {
        // QStringList::filter matches a substring, so any name containing ".ics" counts, not only
        // names ending in it.
        return dir.files(QStringLiteral("home")).filter(QStringLiteral(".ics"));
    }

    // The store's folders. The tests compare snapshots of them before and after an import to prove
    // that nothing was written.
    StoreDir dir;
    // Source files live here, outside the store, so writing them never changes a store snapshot.
    testsupport::TempDir inbox;
};

// What other programs write: zones, rules with exceptions and extra dates,
// a changed occurrence, attendees with parameters, alarms, X- properties,
// categories, long folded lines and text beyond ASCII.
QByteArray richFile() {
    // The zone comes first, as exporting programs usually write it. The two events that use Berlin
    // time share this one definition.
    QStringList lines = kBerlinZone;
    lines << testsupport::vevent(
        QStringLiteral("series-1@example.org"),
        {QStringLiteral("DTSTAMP:20260101T000000Z"),
         QStringLiteral("DTSTART;TZID=Europe/Berlin:20260105T090000"),
         QStringLiteral("DTEND;TZID=Europe/Berlin:20260105T100000"),
         QStringLiteral("RRULE:FREQ=WEEKLY;UNTIL=20260330T070000Z"),
         QStringLiteral("EXDATE;TZID=Europe/Berlin:20260112T090000"),
         QStringLiteral("RDATE;TZID=Europe/Berlin:20260110T090000"),
         QStringLiteral("SUMMARY:Chor – Probe im Gemeindesaal mit einem sehr langen Titel, der "
                        "über fünfundsiebzig Oktette hinausgeht"),
         QStringLiteral("CATEGORIES:Musik,Verein"),
         QStringLiteral("ORGANIZER;CN=\"Ann, Leader\":mailto:ann@example.org"),
         QStringLiteral("ATTENDEE;CN=Bob;ROLE=REQ-PARTICIPANT;PARTSTAT=ACCEPTED;RSVP=TRUE:"
                        "mailto:bob@example.org"),
         QStringLiteral("ATTENDEE;CUTYPE=RESOURCE:mailto:"),
         QStringLiteral("X-CUSTOM-THING;X-PARAM=1:kept as it is"), QStringLiteral("BEGIN:VALARM"),
         QStringLiteral("ACTION:DISPLAY"), QStringLiteral("DESCRIPTION:Reminder"),
         QStringLiteral("TRIGGER:-PT15M"), QStringLiteral("END:VALARM")});
    lines << testsupport::vevent(
        QStringLiteral("series-1@example.org"),
        {QStringLiteral("DTSTAMP:20260101T000000Z"),
         QStringLiteral("RECURRENCE-ID;TZID=Europe/Berlin:20260119T090000"),
         QStringLiteral("DTSTART;TZID=Europe/Berlin:20260119T110000"),
         QStringLiteral("DTEND;TZID=Europe/Berlin:20260119T120000"),
         QStringLiteral("SUMMARY:Chor (moved)")});
    lines << testsupport::vevent(
        QStringLiteral("allday-2@example.org"),
        {QStringLiteral("DTSTAMP:20260101T000000Z"), QStringLiteral("DTSTART;VALUE=DATE:20260301"),
         QStringLiteral("DTEND;VALUE=DATE:20260302"), QStringLiteral("SUMMARY:Feiertag")});
    lines << testsupport::vevent(
        QStringLiteral("utc-3@example.org"),
        {QStringLiteral("DTSTAMP:20260101T000000Z"), QStringLiteral("DTSTART:20260302T233000Z"),
         QStringLiteral("DURATION:PT1H"), QStringLiteral("SUMMARY:Late call")});
    return testsupport::calendarText(lines);
}

// Three UIDs give three files. The master and its moved occurrence share a UID, so they land in
// one file.
TEST_F(IcsImportTest, EachEventBecomesOneFileWithItsZonesAndEveryLineKept) {
    const auto store = dir.open();
    const QString path = source(QStringLiteral("club.ics"), richFile());
    const ImportResult r = import(store, {path});
    ASSERT_TRUE(r.succeeded()) << r.error.toStdString();
    EXPECT_EQ(r.imported, 3);
    EXPECT_EQ(icsFiles().size(), 3);
    // Every event of the source, the moved occurrence included, must come back with canonically
    // the same lines: nothing is dropped or rewritten on import.
    EXPECT_EQ(eventsOfFolder(dir.path(QStringLiteral("home"))), eventsOf(richFile()));
    const QByteArray series =
        dir.textOf(QStringLiteral("home"), QStringLiteral("series-1@example.org"));
    // The series names Europe/Berlin, so its file must carry the zone definition it needs.
    EXPECT_TRUE(series.contains("TZID:Europe/Berlin"));
    // The UTC-only event names no zone, so no definition is copied into its file.
    EXPECT_FALSE(dir.textOf(QStringLiteral("home"), QStringLiteral("utc-3@example.org"))
                     .contains("VTIMEZONE"));
    // The store knows them at once, occurrences and all.
    const auto found = storetest::query(store, storetest::berlinAt(2026, 1, 1, 0, 0),
                                        storetest::berlinAt(2026, 4, 1, 0, 0),
                                        QStringLiteral("series-1@example.org"));
    // The weekly rule yields 13 Mondays, and the last one is included because 09:00 Berlin summer
    // time is exactly the UNTIL instant of 07:00Z. EXDATE removes one and RDATE adds a Saturday;
    // the moved occurrence replaces its Monday rather than adding one. That gives 13 − 1 + 1 = 13.
    EXPECT_EQ(found.size(), 13);  // 13 Mondays, one excluded, one extra date
}

// Export and import must invert each other: the copy's folder holds the same events, compared
// canonically, as the original's.
TEST_F(IcsImportTest, RoundTripGivesTheSameEventsPropertyByProperty) {
    const auto store = dir.open();
    ASSERT_TRUE(import(store, {source(QStringLiteral("club.ics"), richFile())}).succeeded());

    QByteArray text;
    ASSERT_TRUE(IcsExport::calendarsText(*store, {QStringLiteral("home")}, &text));
    // One calendar, our PRODID, each zone once, CRLF lines of at most 75 octets.
    EXPECT_TRUE(text.startsWith("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Zolt//"));
    EXPECT_EQ(text.count("BEGIN:VCALENDAR"), 1);
    // The series and its moved occurrence both use Berlin time, yet the export writes the
    // definition once for the whole calendar.
    EXPECT_EQ(text.count("BEGIN:VTIMEZONE"), 1);
    // Every LF is preceded by a CR, so no line ends in a bare LF.
    EXPECT_EQ(text.count('\n'), text.count("\r\n"));
    for (const QByteArray& line : text.split('\n'))
        EXPECT_LE(line.size(), 76) << line.toStdString();  // 75 octets and the CR
    // Three, not four: the master and its moved occurrence count as one event, which matches the
    // three imported at the start.
    EXPECT_EQ(IcsExport::eventCount(text), 3);

    // A separate, empty store folder, so the re-import cannot meet the original events as
    // duplicates.
    StoreDir empty;
    empty.addCalendar(QStringLiteral("home"), QStringLiteral("Copy"));
    const auto copy = empty.open();
    // Read from bytes in hand, with a name used only in messages; nothing is written to disk for
    // the copy.
    const auto file = IcsImport::readText(text, QStringLiteral("export.ics"));
    const auto r = copy->importEvents(QStringLiteral("home"), IcsImport::importable({file}),
                                      OnDuplicate::Skip, OnCancel::MarkCancelled);
    ASSERT_TRUE(r.succeeded()) << r.error.toStdString();
    EXPECT_EQ(r.imported, 3);
    EXPECT_EQ(eventsOfFolder(empty.path(QStringLiteral("home"))),
              eventsOfFolder(dir.path(QStringLiteral("home"))));
}

// The two versions share one UID but differ in start and summary, so duplicates are matched by UID
// and not by content.
TEST_F(IcsImportTest, DuplicatesAreSkippedReplacedOrGivenANewUid) {
    const QString first = source(
        QStringLiteral("a.ics"),
        testsupport::eventFile(QStringLiteral("dup@example.org"),
                               {QStringLiteral("DTSTART:20260310T100000Z"),
                                QStringLiteral("DURATION:PT1H"), QStringLiteral("SUMMARY:First")}));
    const QString second = source(
        QStringLiteral("b.ics"), testsupport::eventFile(QStringLiteral("dup@example.org"),
                                                        {QStringLiteral("DTSTART:20260311T100000Z"),
                                                         QStringLiteral("DURATION:PT1H"),
                                                         QStringLiteral("SUMMARY:Second")}));
    const auto store = dir.open();
    // ASSERT, because every later step assumes the first version is already in the store.
    ASSERT_EQ(import(store, {first}).imported, 1);

    // Skip: importing again (the same or another version) adds and changes nothing.
    const auto before = filesUnder(dir.path(QString()));
    // Under Skip, both the identical file and the changed one are counted as already there, and
    // nothing is written.
    for (const QString& again : {first, second}) {
        const auto r = import(store, {again});
        EXPECT_EQ(r.alreadyThere, 1);
        EXPECT_EQ(r.imported, 0);
        EXPECT_EQ(filesUnder(dir.path(QString())), before);
    }

    // Replace: the same file takes the new version.
    const QString fileName = icsFiles().first();
    auto r = import(store, {second}, OnDuplicate::Replace);
    EXPECT_EQ(r.replaced, 1);
    EXPECT_EQ(icsFiles(), QStringList{fileName});
    EXPECT_TRUE(dir.textOf(QStringLiteral("home"), QStringLiteral("dup@example.org"))
                    .contains("SUMMARY:Second"));

    // New UID: beside it.
    r = import(store, {first}, OnDuplicate::NewUid);
    EXPECT_EQ(r.imported, 1);
    ASSERT_EQ(icsFiles().size(), 2);
    EXPECT_EQ(store->eventUidsOfCalendar(QStringLiteral("home")).size(), 2);
    EXPECT_TRUE(dir.textOf(QStringLiteral("home"), QStringLiteral("dup@example.org"))
                    .contains("SUMMARY:Second"));
}

// The stored file's name has nothing to do with the UID, so an update has to find the event by UID
// and write into the file where it already is.
TEST_F(IcsImportTest, HigherSequenceUpdatesTheEventInItsOwnFile) {
    dir.write(QStringLiteral("home"), QStringLiteral("my-own-name.ics"),
              testsupport::eventFile(
                  QStringLiteral("invite@example.org"),
                  {QStringLiteral("DTSTART:20260310T100000Z"), QStringLiteral("DURATION:PT1H"),
                   QStringLiteral("SEQUENCE:1"), QStringLiteral("SUMMARY:Planning")}));
    const auto store = dir.open();
    QByteArray request = testsupport::eventFile(
        QStringLiteral("invite@example.org"),
        {QStringLiteral("DTSTART:20260312T100000Z"), QStringLiteral("DURATION:PT1H"),
         QStringLiteral("SEQUENCE:2"), QStringLiteral("SUMMARY:Planning (moved)")});
    // METHOD:REQUEST is added at calendar level by text replacement, which relies on eventFile
    // writing exactly this VERSION line.
    request.replace("VERSION:2.0\r\n", "VERSION:2.0\r\nMETHOD:REQUEST\r\n");
    const auto r = import(store, {source(QStringLiteral("invite.ics"), request)});
    // Counted as updated, not as already there, even under the default Skip: SEQUENCE 2 is higher
    // than the stored 1.
    EXPECT_EQ(r.updated, 1);
    EXPECT_EQ(icsFiles(), QStringList{QStringLiteral("my-own-name.ics")});
    // If the file cannot be opened the text stays empty, so the checks below fail instead of
    // reading something missing.
    const QByteArray text =
        QFile(dir.path(QStringLiteral("home/my-own-name.ics"))).open(QIODevice::ReadOnly)
            ? dir.dir.read(QStringLiteral("home/my-own-name.ics"))
            : QByteArray();
    EXPECT_TRUE(text.contains("SUMMARY:Planning (moved)"));
    // METHOD belongs to the message, not to the stored event, so it is not written into the
    // calendar file.
    EXPECT_FALSE(text.contains("METHOD"));
}

// The source holds only an override of the second occurrence, with no master. It must join the
// existing series file as a second VEVENT and not become a file of its own.
TEST_F(IcsImportTest, AChangedOccurrenceAloneIsMergedIntoItsSeriesFile) {
    dir.write(QStringLiteral("home"), QStringLiteral("weekly.ics"),
              testsupport::eventFile(
                  QStringLiteral("weekly@example.org"),
                  {QStringLiteral("DTSTART:20260302T100000Z"), QStringLiteral("DURATION:PT1H"),
                   QStringLiteral("RRULE:FREQ=WEEKLY;COUNT=4"), QStringLiteral("SUMMARY:Weekly")}));
    const auto store = dir.open();
    const QString piece = source(
        QStringLiteral("piece.ics"),
        testsupport::eventFile(
            QStringLiteral("weekly@example.org"),
            {QStringLiteral("RECURRENCE-ID:20260309T100000Z"),
             QStringLiteral("DTSTART:20260309T140000Z"), QStringLiteral("DURATION:PT1H"),
             QStringLiteral("SEQUENCE:1"), QStringLiteral("SUMMARY:Weekly, later this time")}));
    auto r = import(store, {piece});
    EXPECT_EQ(r.updated, 1);
    EXPECT_EQ(icsFiles(), QStringList{QStringLiteral("weekly.ics")});
    const QByteArray text = dir.dir.read(QStringLiteral("home/weekly.ics"));
    // Two VEVENTs: the untouched master and the merged override.
    EXPECT_EQ(text.count("BEGIN:VEVENT"), 2);
    EXPECT_TRUE(text.contains("SUMMARY:Weekly, later this time"));
    // Again: it is there already.
    r = import(store, {piece});
    EXPECT_EQ(r.alreadyThere, 1);
    EXPECT_EQ(dir.dir.read(QStringLiteral("home/weekly.ics")), text);
}

// The cancellation carries only a start, SEQUENCE 1 and STATUS, so marking has to keep the stored
// event's own lines, the X- property included, and only add the status.
TEST_F(IcsImportTest, ACancellationMarksTheEventCancelledOrRemovesIt) {
    const QByteArray event = testsupport::eventFile(
        QStringLiteral("meet@example.org"),
        {QStringLiteral("DTSTART:20260310T100000Z"), QStringLiteral("DURATION:PT1H"),
         QStringLiteral("SUMMARY:Meeting"), QStringLiteral("X-KEEP:yes")});
    QByteArray cancel =
        testsupport::eventFile(QStringLiteral("meet@example.org"),
                               {QStringLiteral("DTSTART:20260310T100000Z"),
                                QStringLiteral("SEQUENCE:1"), QStringLiteral("STATUS:CANCELLED")});
    // The same text replacement as before turns the file into a METHOD:CANCEL message.
    cancel.replace("VERSION:2.0\r\n", "VERSION:2.0\r\nMETHOD:CANCEL\r\n");
    const QString cancelPath = source(QStringLiteral("cancel.ics"), cancel);

    dir.write(QStringLiteral("home"), QStringLiteral("meet.ics"), event);
    auto store = dir.open();
    // Default MarkCancelled: the event stays in its file with a cancelled status.
    auto r = import(store, {cancelPath});
    EXPECT_EQ(r.cancelled, 1);
    const QByteArray marked = dir.dir.read(QStringLiteral("home/meet.ics"));
    EXPECT_TRUE(marked.contains("STATUS:CANCELLED"));
    EXPECT_TRUE(marked.contains("SUMMARY:Meeting"));
    EXPECT_TRUE(marked.contains("X-KEEP:yes"));

    // Imported again, now against the already-marked event with Remove: it still counts as a
    // cancellation, and the file and the UID are both gone.
    r = import(store, {cancelPath}, OnDuplicate::Skip, OnCancel::Remove);
    EXPECT_EQ(r.cancelled, 1);
    EXPECT_TRUE(icsFiles().isEmpty());
    EXPECT_TRUE(store->eventUidsOfCalendar(QStringLiteral("home")).isEmpty());
}

// The organiser cancels one occurrence of a series, changed here before or
// not: marked cancelled, it stays with that status; removed, the series
// excludes it, so that every program leaves it out.
TEST_F(IcsImportTest, ACancelledOccurrenceIsMarkedOrExcludedFromItsSeries) {
    // A weekly series of four one-hour occurrences at 10:00 UTC. The second one is the target of
    // the cancellation.
    const QStringList series = {
        QStringLiteral("DTSTART:20260302T100000Z"), QStringLiteral("DURATION:PT1H"),
        QStringLiteral("RRULE:FREQ=WEEKLY;COUNT=4"), QStringLiteral("SUMMARY:Weekly")};
    const QStringList changedHere = {QStringLiteral("RECURRENCE-ID:20260309T100000Z"),
                                     QStringLiteral("DTSTART:20260309T140000Z"),
                                     QStringLiteral("DURATION:PT1H"),
                                     QStringLiteral("SUMMARY:Weekly, later")};
    // The cancellation names the occurrence by its original start, even where an earlier change
    // moved it to 14:00.
    QByteArray cancel =
        testsupport::eventFile(QStringLiteral("weekly@example.org"),
                               {QStringLiteral("RECURRENCE-ID:20260309T100000Z"),
                                QStringLiteral("DTSTART:20260309T100000Z"),
                                QStringLiteral("SEQUENCE:1"), QStringLiteral("STATUS:CANCELLED")});
    cancel.replace("VERSION:2.0\r\n", "VERSION:2.0\r\nMETHOD:CANCEL\r\n");
    const QString cancelPath = source(QStringLiteral("cancel.ics"), cancel);

    // One scenario: whether the occurrence was changed before, how cancellations are handled, and
    // the sorted starts the store must then show.
    struct Case {
        const char* name;
        bool changed;  // the occurrence was changed here before
        OnCancel onCancel;
        QStringList starts;  // "MM-dd HH:mm" UTC, cancelled ones marked
    };
    // Marked keeps four occurrences with the second flagged. Both removed cases show three, so in
    // the changed case the 14:00 override is gone as well, not merely hidden.
    const std::vector<Case> cases = {
        {"marked",
         false,
         OnCancel::MarkCancelled,
         {"03-02 10:00", "03-09 10:00 cancelled", "03-16 10:00", "03-23 10:00"}},
        {"removed", false, OnCancel::Remove, {"03-02 10:00", "03-16 10:00", "03-23 10:00"}},
        {"changed, removed", true, OnCancel::Remove, {"03-02 10:00", "03-16 10:00", "03-23 10:00"}},
    };
    // Each case rewrites weekly.ics and opens a new store, so no case sees what the one before it
    // wrote; the same cancellation file is reused throughout.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QStringList lines = testsupport::vevent(QStringLiteral("weekly@example.org"), series);
        if (c.changed)
            lines << testsupport::vevent(QStringLiteral("weekly@example.org"), changedHere);
        dir.write(QStringLiteral("home"), QStringLiteral("weekly.ics"),
                  testsupport::calendarText(lines));
        const auto store = dir.open();
        EXPECT_EQ(import(store, {cancelPath}, OnDuplicate::Skip, c.onCancel).cancelled, 1);
        QStringList starts;
        // The query runs through a store opened anew, so the result shows what was written to disk
        // and not the importing store's memory.
        for (const auto& e : storetest::query(dir.open(), testtimes::utcAt(2026, 3, 1, 0, 0),
                                              testtimes::utcAt(2026, 4, 1, 0, 0)))
            starts << e->startDate().toUTC().toString(QStringLiteral("MM-dd HH:mm")) +
                          (e->isCancelled() ? QStringLiteral(" cancelled") : QString());
        // Sorting removes any dependence on the order the query returns. "MM-dd HH:mm" sorts in
        // time order within one year.
        starts.sort();
        EXPECT_EQ(starts, c.starts);
        const QByteArray text = dir.dir.read(QStringLiteral("home/weekly.ics"));
        // EXDATE appears exactly in the Remove cases: removing an occurrence is written as an
        // exclusion in the series itself, not just as a missing override.
        EXPECT_EQ(text.contains("EXDATE:20260309T100000Z"), c.onCancel == OnCancel::Remove)
            << text.toStdString();
    }
}

// An organiser's cancellation older than the event in the calendar (a lower
// SEQUENCE: the event was updated after it was sent) leaves the event as it
// is, byte for byte, whether it cancels the series or one occurrence, and
// says so; one as new as the event still cancels it.
TEST_F(IcsImportTest, AnOlderCancellationNeverOverridesANewerUpdate) {
    // Series and override both carry SEQUENCE 3, which the cancellations below are measured
    // against.
    const QByteArray stored = testsupport::calendarText(
        testsupport::vevent(QStringLiteral("meet@example.org"),
                            {QStringLiteral("DTSTART:20260310T100000Z"),
                             QStringLiteral("RRULE:FREQ=WEEKLY;COUNT=5"),
                             QStringLiteral("SEQUENCE:3"), QStringLiteral("SUMMARY:Meeting")}) +
        testsupport::vevent(QStringLiteral("meet@example.org"),
                            {QStringLiteral("RECURRENCE-ID:20260317T100000Z"),
                             QStringLiteral("DTSTART:20260317T120000Z"),
                             QStringLiteral("SEQUENCE:3"), QStringLiteral("SUMMARY:Moved")}));
    // Builds a METHOD:CANCEL message with the given SEQUENCE; a non-empty occurrence adds a
    // RECURRENCE-ID, so it targets that occurrence and not the whole series.
    auto cancellation = [](int sequence, const QString& occurrence) {
        QStringList lines = {QStringLiteral("DTSTART:20260310T100000Z"),
                             QStringLiteral("SEQUENCE:%1").arg(sequence),
                             QStringLiteral("STATUS:CANCELLED")};
        if (!occurrence.isEmpty()) lines << QStringLiteral("RECURRENCE-ID:") + occurrence;
        QByteArray text = testsupport::eventFile(QStringLiteral("meet@example.org"), lines);
        text.replace("VERSION:2.0\r\n", "VERSION:2.0\r\nMETHOD:CANCEL\r\n");
        return text;
    };
    dir.write(QStringLiteral("home"), QStringLiteral("meet.ics"), stored);
    const auto store = dir.open();
    // Four combinations: series or occurrence, mark or remove. All of them run on one store, and
    // since none may change anything, the stored bytes must match after each one.
    for (const QString& occurrence : {QString(), QStringLiteral("20260317T100000Z")}) {
        for (const OnCancel how : {OnCancel::MarkCancelled, OnCancel::Remove}) {
            SCOPED_TRACE(occurrence.toStdString() + (how == OnCancel::Remove ? " remove" : ""));
            // Writing old.ics again on each pass replaces the previous source file.
            const auto r =
                import(store, {source(QStringLiteral("old.ics"), cancellation(2, occurrence))},
                       OnDuplicate::Skip, how);
            EXPECT_TRUE(r.succeeded());
            EXPECT_EQ(r.cancelled, 0);
            EXPECT_EQ(dir.dir.read(QStringLiteral("home/meet.ics")), stored);
            // Refusing is not a failure: the import succeeds and reports exactly one message
            // naming both SEQUENCE numbers, 2 against 3.
            ASSERT_EQ(r.notImported.size(), 1);
            EXPECT_TRUE(r.notImported.first().contains(QStringLiteral(
                "is a cancellation older than the event in the calendar (SEQUENCE 2, the "
                "calendar's 3); the event was left as it is")))
                << r.notImported.first().toStdString();
        }
    }
    // SEQUENCE 3 equals the calendar's 3, which is new enough: with the default MarkCancelled the
    // event is marked.
    const auto r = import(store, {source(QStringLiteral("now.ics"), cancellation(3, QString()))});
    EXPECT_EQ(r.cancelled, 1);
    EXPECT_TRUE(dir.dir.read(QStringLiteral("home/meet.ics")).contains("STATUS:CANCELLED"));
}

// What a message quotes of a file (a title, a zone's name) is its first line,
// cut to a line's length, however long the text is.
TEST_F(IcsImportTest, MessagesQuoteTheFilesTextCutToALine) {
    // "Long" repeated 100000 times gives a 400,000-character title, far beyond any line.
    const QString longTitle = QStringLiteral("Long").repeated(100000);
    const QString firstLine = QStringLiteral("First line");
    // Both events name zones that neither the file nor the system defines, so both are refused.
    // The second zone's name runs over 120,000 characters, and its summary is a first line
    // followed by 20000 escaped "\n" line breaks.
    const QByteArray text = testsupport::calendarText(
        testsupport::vevent(QStringLiteral("long@example.org"),
                            {QStringLiteral("DTSTART;TZID=Mars/Olympus:20260310T100000"),
                             QStringLiteral("SUMMARY:") + longTitle}) +
        testsupport::vevent(
            QStringLiteral("lines@example.org"),
            {QStringLiteral("DTSTART;TZID=Mars/") + QStringLiteral("Crater").repeated(20000) +
                 QStringLiteral(":20260310T100000"),
             QStringLiteral("SUMMARY:") + firstLine +
                 QStringLiteral("\\nsecond line").repeated(20000)}));
    const QString path = source(QStringLiteral("long.ics"), text);
    const auto file = IcsImport::readFile(path);
    // Both events are refused while the file is read, before anything reaches the store.
    ASSERT_EQ(file.goodEvents(), 0);
    const auto store = dir.open();
    // file.events goes in unfiltered, without importable(), so the store meets the refused events
    // too and reports them itself. That gives two messages from reading and two from the store,
    // four in all.
    const auto r = store->importEvents(QStringLiteral("home"), file.events, OnDuplicate::Skip,
                                       OnCancel::MarkCancelled);
    const QStringList reasons = file.reasons() + r.notImported;
    ASSERT_EQ(reasons.size(), 4);
    for (const QString& reason : reasons) {
        // Each message stays within the path's length plus 200 characters and is a single line,
        // whatever the length of the text it quotes.
        EXPECT_LT(reason.size(), path.size() + 200) << reason.left(300).toStdString();
        EXPECT_FALSE(reason.contains(QLatin1Char('\n')));
    }
    // A one-line title is cut to its first 60 characters and ended with an ellipsis (U+2026)
    // inside the quotes.
    EXPECT_TRUE(
        reasons[0].startsWith(path + QStringLiteral(": \"") + longTitle.left(60) +
                              QStringLiteral("\u2026\" names the time zone \"Mars/Olympus\"")))
        << reasons[0].toStdString();
    // For a text with line breaks, only its first line is quoted. The zone's name is checked only
    // up to its start, because it is cut as well.
    EXPECT_TRUE(reasons[1].startsWith(path + QStringLiteral(": \"") + firstLine +
                                      QStringLiteral("\u2026\" names the time zone \"Mars/Crater")))
        << reasons[1].toStdString();
    // The store words each refusal exactly as the reader did.
    EXPECT_EQ(reasons[2], reasons[0]);
    EXPECT_EQ(reasons[3], reasons[1]);
}

// Without a UID the store derives one from the event's content. The second file differs only in
// DTSTAMP and still counts as already there, so that stamp plays no part in the derived UID.
TEST_F(IcsImportTest, AnEventWithoutUidGetsOneFromItsContentSoAgainAddsNothing) {
    const QByteArray text = testsupport::calendarText(
        {QStringLiteral("BEGIN:VEVENT"), QStringLiteral("DTSTAMP:20260101T000000Z"),
         QStringLiteral("DTSTART:20260310T100000Z"), QStringLiteral("SUMMARY:No UID"),
         QStringLiteral("END:VEVENT")});
    QByteArray restamped = text;
    restamped.replace("DTSTAMP:20260101T000000Z", "DTSTAMP:20260202T000000Z");
    const auto store = dir.open();
    EXPECT_EQ(import(store, {source(QStringLiteral("a.ics"), text)}).imported, 1);
    const auto r = import(store, {source(QStringLiteral("b.ics"), restamped)});
    EXPECT_EQ(r.alreadyThere, 1);
    EXPECT_EQ(icsFiles().size(), 1);
}

// Each bad file: refused with its name and the reason, the store unchanged.
TEST_F(IcsImportTest, BadFilesAreRefusedWithTheirReasonAndTheStoreUnchanged) {
    const QByteArray good = testsupport::eventFile(
        QStringLiteral("good@example.org"),
        {QStringLiteral("DTSTART:20260310T100000Z"), QStringLiteral("SUMMARY:Good")});
    QByteArray latin1 = good;
    // A lone byte 0xE9 is not valid UTF-8.
    latin1.replace("SUMMARY:Good", "SUMMARY:Caf\xE9");
    QByteArray utf16;
    const QString asText = QString::fromUtf8(good);
    // A UTF-16 little-endian text: the byte order mark FF FE, then each code unit low byte first.
    utf16 += "\xFF\xFE";
    for (const QChar c : asText) {
        utf16 += char(c.unicode() & 0xFF);
        utf16 += char(c.unicode() >> 8);
    }
    // 100000 events, twice the 50000 the reader accepts.
    QByteArray many = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:x\r\n";
    for (int i = 0; i < 100000; ++i)
        many += "BEGIN:VEVENT\r\nUID:" + QByteArray::number(i) +
                "\r\nDTSTART:20260101T000000Z\r\nEND:VEVENT\r\n";
    many += "END:VCALENDAR\r\n";
    // A valid calendar whose components are a to-do and a journal entry, but no VEVENT.
    const QByteArray todos = testsupport::calendarText(
        {QStringLiteral("BEGIN:VTODO"), QStringLiteral("UID:t1"), QStringLiteral("SUMMARY:Task"),
         QStringLiteral("END:VTODO"), QStringLiteral("BEGIN:VJOURNAL"), QStringLiteral("UID:j1"),
         QStringLiteral("END:VJOURNAL")});
    const QByteArray unknownZone =
        testsupport::eventFile(QStringLiteral("zone@example.org"),
                               {QStringLiteral("DTSTART;TZID=Mars/Olympus:20260310T100000"),
                                QStringLiteral("SUMMARY:On Mars")});

    struct Case {
        const char* name;
        QByteArray text;
        const char* reason;
    };
    // Each case pairs a file name with the text that makes it bad and a fragment of the reason
    // expected, which must appear together with the full path.
    const std::vector<Case> cases = {
        {"notes.ics", "Dear all,\nthe meeting is on Monday.\n", "is not an iCalendar file"},
        {"latin1.ics", latin1, "is not in UTF-8"},
        {"utf16.ics", utf16, "is in UTF-16"},
        {"many.ics", many, "holds more than 50000 events"},
        {"todos.ics", todos, "holds no events, only to-dos"},
        {"zone.ics", unknownZone, "names the time zone \"Mars/Olympus\""},
        {"empty.ics", "", "is empty"},
    };
    const auto store = dir.open();
    // One snapshot for all cases: no refused file may change the store folders, and the effects
    // would add up across cases.
    const auto before = filesUnder(dir.path(QString()));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = source(QString::fromLatin1(c.name), c.text);
        const auto file = IcsImport::readFile(path);
        EXPECT_EQ(file.goodEvents(), 0);
        const QString reasons = file.reasons().join(QLatin1Char('\n'));
        EXPECT_TRUE(reasons.contains(path)) << reasons.toStdString();
        EXPECT_TRUE(reasons.contains(QString::fromUtf8(c.reason))) << reasons.toStdString();
        // importable() of a file with no good events passes nothing on, so nothing is imported.
        const auto r = store->importEvents(QStringLiteral("home"), IcsImport::importable({file}),
                                           OnDuplicate::Skip, OnCancel::MarkCancelled);
        EXPECT_EQ(r.imported, 0);
        EXPECT_EQ(filesUnder(dir.path(QString())), before);
    }

    // Too large: refused before it is read.
    const QString huge = inbox.file(QStringLiteral("huge.ics"));
    {
        QFile f(huge);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(f.resize(100LL * 1024 * 1024));
    }
    const auto file = IcsImport::readFile(huge);
    EXPECT_TRUE(file.problem.contains(QStringLiteral("larger than"))) << file.problem.toStdString();
    EXPECT_TRUE(file.reasons().join(QString()).contains(huge));
}

// Files that crashed, hung or flooded an import: components nested far too
// deep, a named pipe (never opened blocking), one endless line (refused as it
// is read), a title of 400,000 characters (quoted cut to a line), a link to
// nothing (called what it is). Each is refused with its reason, read from the
// file and, where it is one, from text in hand.
TEST_F(IcsImportTest, HostileFilesAreRefusedWithAShortReason) {
    const auto store = dir.open();
    const auto before = filesUnder(dir.path(QString()));
    // Each hostile input comes with its path and the reason its message must start with.
    for (const auto& hostile : testsupport::makeHostileImports(inbox)) {
        SCOPED_TRACE(hostile.path.toStdString());
        // Read on its own thread, so a read that blocks, as on a named pipe, cannot hang the test.
        auto reading =
            std::async(std::launch::async, [&] { return IcsImport::readFile(hostile.path); });
        // Polls the future until it is ready or waitUntil gives up.
        const bool returned = testsupport::waitUntil(
            [&] { return reading.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
        // If the read is still blocked, releasing the pipe lets it return. Without that, get() and
        // the destructor of the future from std::async would block forever.
        if (!returned) testsupport::releasePipe(hostile.path);
        EXPECT_TRUE(returned);
        QList<calstore::ImportFile> files = {reading.get()};
        // Regular files are also read from their bytes through readText; the pipe and the link to
        // nothing are not regular files (QFileInfo::isFile follows links), so only the path is
        // read for them.
        if (QFileInfo(hostile.path).isFile())
            files << IcsImport::readText(inbox.read(QFileInfo(hostile.path).fileName()),
                                         hostile.path);
        for (const auto& file : files) {
            EXPECT_EQ(file.goodEvents(), 0);
            const QStringList reasons = file.reasons();
            // Exactly one reason each, bounded in length, however large or deep the input.
            ASSERT_EQ(reasons.size(), 1);
            EXPECT_TRUE(reasons.first().startsWith(hostile.path + hostile.reason))
                << reasons.first().left(300).toStdString();
            EXPECT_LT(reasons.first().size(), hostile.path.size() + 250);
            const auto r = store->importEvents(QStringLiteral("home"), file.events,
                                               OnDuplicate::Skip, OnCancel::MarkCancelled);
            // Handing the store whatever events the reader kept writes nothing.
            EXPECT_EQ(r.imported, 0);
            EXPECT_EQ(filesUnder(dir.path(QString())), before);
        }
    }
}

// A zone named but not defined by the file: one the system knows (by its own
// name or a Windows name) goes in with the system's definition written beside
// the event, kept as it was, and the user hears of it; a zone nobody defines
// makes its event a bad one, named with the reason, and only the good events
// of the file are written.
TEST_F(IcsImportTest, AZoneTheFileDoesNotDefineIsTheSystemsOrTheEventIsRefused) {
    // Each case names a zone the file does not define. start is the UTC instant the store must
    // show for 10:00 local time, and is left null where the event is refused.
    struct Case {
        const char* tzid;
        bool known;
        QDateTime start;  // where the store shows it
    };
    // 10:00 in New York falls in daylight time that day (UTC−4), so 14:00 UTC. The Windows name
    // for Central Europe is in standard time (UTC+1), so 09:00 UTC.
    const std::vector<Case> cases = {
        {"America/New_York", true, QDateTime(QDate(2026, 3, 10), QTime(14, 0), Qt::UTC)},
        {"W. Europe Standard Time", true, QDateTime(QDate(2026, 3, 10), QTime(9, 0), Qt::UTC)},
        {"Custom Zone 1", false, QDateTime()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tzid);
        // A new store folder per case, so a zone definition written in one case cannot help the
        // next.
        StoreDir fresh;
        fresh.addCalendar(QStringLiteral("home"), QStringLiteral("Home"));
        const QStringList zoned = testsupport::vevent(
            QStringLiteral("zoned@example.org"),
            {QStringLiteral("DTSTAMP:20260101T000000Z"),
             QStringLiteral("DTSTART;TZID=%1:20260310T100000").arg(QLatin1String(c.tzid)),
             QStringLiteral("DURATION:PT1H"), QStringLiteral("SUMMARY:Zoned"),
             QStringLiteral("X-OTHER:kept")});
        const QStringList utc = testsupport::vevent(
            QStringLiteral("utc@example.org"),
            {QStringLiteral("DTSTAMP:20260101T000000Z"), QStringLiteral("DTSTART:20260311T100000Z"),
             QStringLiteral("SUMMARY:In UTC")});
        const QByteArray text = testsupport::calendarText(zoned + utc);
        const QString path = source(QStringLiteral("zones.ics"), text);
        const auto file = IcsImport::readFile(path);
        const auto store = fresh.open();
        // Only the calendar folder is snapshot, so the unknown-zone case can show that just the
        // UTC event's file was added.
        const auto before = filesUnder(fresh.path(QStringLiteral("home")));
        const auto r = store->importEvents(QStringLiteral("home"), IcsImport::importable({file}),
                                           OnDuplicate::Skip, OnCancel::MarkCancelled);
        ASSERT_TRUE(r.succeeded()) << r.error.toStdString();
        const QByteArray written =
            fresh.textOf(QStringLiteral("home"), QStringLiteral("zoned@example.org"));
        const QString name = QString::fromLatin1(c.tzid);
        if (c.known) {
            // A known zone is not a reason to refuse the event but a note, exactly one, naming the
            // file and quoting the zone as written.
            EXPECT_TRUE(file.reasons().isEmpty()) << file.reasons().join('\n').toStdString();
            ASSERT_EQ(file.notes.size(), 1);
            EXPECT_TRUE(file.notesNamingFile().first().startsWith(path));
            EXPECT_TRUE(file.notes.first().contains(QStringLiteral("\"%1\"").arg(name)));
            EXPECT_EQ(r.imported, 2);
            // The event as it was, with the zone's definition beside it.
            const auto zones = Doc::parse(written).components("VTIMEZONE");
            ASSERT_EQ(zones.size(), 1);
            EXPECT_EQ(Doc::unescapeText(zones.first()->property("TZID")->value), name);
            EXPECT_FALSE(zones.first()->components("STANDARD").isEmpty());
            // The event's own lines are written unchanged; only the definition is added beside
            // them.
            EXPECT_EQ(eventsOf(written), eventsOf(testsupport::calendarText(zoned)));
            // A window of one minute either side of the expected instant, so only the right start
            // can match.
            const auto found = storetest::query(store, c.start.addSecs(-60), c.start.addSecs(60),
                                                QStringLiteral("zoned@example.org"));
            ASSERT_EQ(found.size(), 1);
            EXPECT_EQ(found.first()->startDate().toUTC(), c.start);
            // The file reads the same in a store opened anew.
            const auto reopened = fresh.open();
            EXPECT_EQ(storetest::query(reopened, c.start.addSecs(-60), c.start.addSecs(60),
                                       QStringLiteral("zoned@example.org"))
                          .size(),
                      1);
        } else {
            EXPECT_TRUE(file.notes.isEmpty());
            // The file counts as partly broken but not unusable: its UTC event stays importable,
            // and no note is made.
            EXPECT_TRUE(file.partlyBroken());
            const QString reasons = file.reasons().join(QLatin1Char('\n'));
            EXPECT_TRUE(reasons.contains(
                path + QStringLiteral(": \"Zoned\" names the time zone \"Custom Zone 1\", which "
                                      "neither the file nor this system defines")))
                << reasons.toStdString();
            EXPECT_EQ(r.imported, 1);
            // No file is written for the refused event.
            EXPECT_TRUE(written.isEmpty());
            // Only the good event's file is new in the folder.
            auto after = filesUnder(fresh.path(QStringLiteral("home")));
            QByteArray utcFile;
            // Takes the UTC event's file out of the snapshot, checks its content, and then
            // requires that the rest of the folder is what it was before.
            for (auto it = after.begin(); it != after.end();) {
                if (it.key().endsWith(QStringLiteral("utc@example.org.ics"))) {
                    utcFile = it.value();
                    it = after.erase(it);
                } else {
                    ++it;
                }
            }
            EXPECT_EQ(eventsOf(utcFile), eventsOf(testsupport::calendarText(utc)));
            EXPECT_EQ(after, before);
        }
    }
}

// A file cut off, or with a broken line: its whole events can be imported,
// the user being told what is broken.
TEST_F(IcsImportTest, APartlyBrokenFileOffersItsGoodEventsAndNamesTheBrokenOnes) {
    // Three events; the second has a line without a colon, so it is broken.
    const QByteArray whole = testsupport::calendarText(
        testsupport::vevent(
            QStringLiteral("one@example.org"),
            {QStringLiteral("DTSTART:20260310T100000Z"), QStringLiteral("SUMMARY:One")}) +
        testsupport::vevent(
            QStringLiteral("two@example.org"),
            {QStringLiteral("DTSTART:20260311T100000Z"), QStringLiteral("this line is broken"),
             QStringLiteral("SUMMARY:Two")}) +
        testsupport::vevent(
            QStringLiteral("three@example.org"),
            {QStringLiteral("DTSTART:20260312T100000Z"), QStringLiteral("SUMMARY:Three")}));
    // The text stops just before the third event's SUMMARY, so that event and the calendar are
    // never closed.
    const QByteArray cut = whole.left(whole.indexOf("SUMMARY:Three"));

    const auto file = IcsImport::readText(cut, QStringLiteral("cut.ics"));
    // problem stays empty because the file as a whole is readable; its defects are reported per
    // event.
    EXPECT_TRUE(file.problem.isEmpty());
    EXPECT_TRUE(file.partlyBroken());
    // Only "One" is whole: "Two" has the broken line and "Three" is cut off.
    EXPECT_EQ(file.goodEvents(), 1);
    const QString reasons = file.reasons().join(QLatin1Char('\n'));
    EXPECT_TRUE(reasons.contains(QStringLiteral("cut.ics is cut off"))) << reasons.toStdString();
    EXPECT_TRUE(reasons.contains(QStringLiteral("\"Two\" has a broken line (this line is broken)")))
        << reasons.toStdString();

    const auto store = dir.open();
    const auto r = store->importEvents(QStringLiteral("home"), IcsImport::importable({file}),
                                       OnDuplicate::Skip, OnCancel::MarkCancelled);
    EXPECT_EQ(r.imported, 1);
    EXPECT_EQ(store->eventUidsOfCalendar(QStringLiteral("home")),
              QSet<QString>{QStringLiteral("one@example.org")});
}

// 50 events. The progress callback sets the cancel flag once 10 are done.
TEST_F(IcsImportTest, ACancelledImportWritesNothing) {
    QStringList lines;
    for (int i = 0; i < 50; ++i)
        lines << testsupport::vevent(QStringLiteral("e%1@example.org").arg(i),
                                     {QStringLiteral("DTSTART:20260310T100000Z"),
                                      QStringLiteral("SUMMARY:Event %1").arg(i)});
    const auto file =
        IcsImport::readText(testsupport::calendarText(lines), QStringLiteral("fifty.ics"));
    const auto store = dir.open();
    const auto before = filesUnder(dir.path(QString()));
    // Passed by pointer and read by the store while it imports; the callback sets it from inside
    // the import.
    std::atomic<bool> cancel{false};
    qint64 written = 0;
    const auto r = store->importEvents(QStringLiteral("home"), IcsImport::importable({file}),
                                       OnDuplicate::Skip, OnCancel::MarkCancelled, &cancel,
                                       [&](qint64 done, qint64) {
                                           written = done;
                                           if (done == 10) cancel = true;
                                       });
    EXPECT_TRUE(r.wasCancelled);
    // Progress stops at 10: no more is reported after the flag is set.
    EXPECT_EQ(written, 10);
    // Although 10 events had been done, nothing is in the folders: the import is all or nothing.
    EXPECT_EQ(filesUnder(dir.path(QString())), before);
    EXPECT_TRUE(store->eventUidsOfCalendar(QStringLiteral("home")).isEmpty());
}

// A file another program changed since the store read it is not overwritten:
// the import fails whole, with the reason.
TEST_F(IcsImportTest, AnotherProgramsChangeIsNotOverwritten) {
    dir.write(QStringLiteral("home"), QStringLiteral("dup.ics"),
              testsupport::eventFile(
                  QStringLiteral("dup@example.org"),
                  {QStringLiteral("DTSTART:20260310T100000Z"), QStringLiteral("SUMMARY:Mine")}));
    // The store reads "Mine" here; the next write changes the file behind its back.
    const auto store = dir.open();
    const QByteArray theirs = testsupport::eventFile(
        QStringLiteral("dup@example.org"),
        {QStringLiteral("DTSTART:20260310T100000Z"), QStringLiteral("SUMMARY:Theirs")});
    dir.write(QStringLiteral("home"), QStringLiteral("dup.ics"), theirs);
    const QString path = source(QStringLiteral("new.ics"),
                                testsupport::eventFile(QStringLiteral("dup@example.org"),
                                                       {QStringLiteral("DTSTART:20260310T100000Z"),
                                                        QStringLiteral("SUMMARY:Imported")}));
    // Replace would overwrite the file, but the store finds it is no longer what it read, so the
    // whole import fails.
    const auto r = import(store, {path}, OnDuplicate::Replace);
    EXPECT_FALSE(r.succeeded());
    EXPECT_TRUE(r.error.contains(QStringLiteral("changed by another program")))
        << r.error.toStdString();
    // The other program's bytes stay as they were.
    EXPECT_EQ(dir.dir.read(QStringLiteral("home/dup.ics")), theirs);
}

// An import through one store object while another has the same folders
// open: the other learns of the new events from the files.
TEST_F(IcsImportTest, AnotherStoreOpenOnTheFoldersSeesTheImport) {
    // Two store objects on the same folders. Only the second imports.
    const auto window = dir.open();
    const auto command = dir.open();
    ASSERT_EQ(import(command, {source(QStringLiteral("club.ics"), richFile())}).imported, 3);
    // The first store does not see the new events until it scans the folders again.
    EXPECT_TRUE(window->eventUidsOfCalendar(QStringLiteral("home")).isEmpty());
    EXPECT_TRUE(window->rescan());
    EXPECT_EQ(window->eventUidsOfCalendar(QStringLiteral("home")).size(), 3);
}

TEST_F(IcsImportTest, ExportOfEventsWritesTheirSeriesOnce) {
    const auto store = dir.open();
    ASSERT_TRUE(import(store, {source(QStringLiteral("club.ics"), richFile())}).succeeded());
    // January holds several occurrences of the series, the moved one among them, and nothing of
    // the other two events.
    const auto occurrences = storetest::query(store, storetest::berlinAt(2026, 1, 1, 0, 0),
                                              storetest::berlinAt(2026, 2, 1, 0, 0));
    ASSERT_GT(occurrences.size(), 2);
    QByteArray text;
    // Exporting occurrences writes the events they belong to, so the whole series goes out once,
    // however many occurrences are passed.
    ASSERT_TRUE(IcsExport::eventsText(*store, occurrences, &text));
    EXPECT_EQ(IcsExport::eventCount(text), 1);
    // The export holds the master and its moved occurrence exactly as stored in the series file.
    EXPECT_EQ(eventsOf(text),
              eventsOf(dir.textOf(QStringLiteral("home"), QStringLiteral("series-1@example.org"))));
}

}  // namespace
