// The command line's import and export, through the built program on real
// temporary stores: the summary, the reasons, the exit codes and the files.

#include "support/HostileImports.h"
#include "support/StoreBuilder.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace {

using testsupport::filesUnder;

// One run of the built program. exitCode stays -1 when the process does not finish within the wait
// or does not exit normally, so a crash or a hang can never match the 0, 1 or 2 the tests expect.
// outBytes keeps standard output undecoded so an export can be compared byte for byte with a file,
// and out is its UTF-8 text.
struct ZoltRun {
    int exitCode = -1;
    QString out;
    QString err;
    QByteArray outBytes;
};

// Each test gets a fresh store directory (dir) and a separate inbox for source files and export
// targets. Inputs and outputs therefore never land inside the store unless a test points them
// there on purpose.
class IcsCommandTest : public ::testing::Test {
protected:
    // The second calendar's folder name, "work-folder", differs from its title, "Work", so tests
    // can name it either way and check which folder receives the files. "home" is added first, and
    // the tests that import without --calendar expect its folder to get the events.
    void SetUp() override {
        store.addCalendar(QStringLiteral("home"), QStringLiteral("Home"));
        store.addCalendar(QStringLiteral("work-folder"), QStringLiteral("Work"));
    }

    // Points the program at this test's store and at a defaults file inside it. TZ is fixed to
    // Europe/Berlin so times resolve the same on any host. The program gets 60 seconds; on a
    // timeout the default ZoltRun comes back with exitCode -1 and empty output.
    ZoltRun zolt(const QStringList& args) const {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("ZOLT_STORE_DIR"), dir.path());
        env.insert(QStringLiteral("ZOLT_DEFAULTS"), dir.file(QStringLiteral("Defaults.plist")));
        env.insert(QStringLiteral("TZ"), QStringLiteral("Europe/Berlin"));
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(ZOLT_APP_BINARY), args);
        ZoltRun r;
        if (!p.waitForFinished(60000)) return r;
        // A crashed process reports a non-normal exit, and it is mapped to -1 rather than trusting
        // exitCode(), which carries no meaning then.
        r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        r.outBytes = p.readAllStandardOutput();
        r.out = QString::fromUtf8(r.outBytes);
        r.err = QString::fromUtf8(p.readAllStandardError());
        return r;
    }

    // A failed write is recorded as a non-fatal failure, and the path is still returned, so the
    // test goes on and reports its later checks as well.
    QString source(const QString& name, const QByteArray& text) const {
        EXPECT_TRUE(inbox.write(name, text));
        return inbox.file(name);
    }

    QStringList icsIn(const QString& folder) const {
        return QDir(dir.file(folder)).entryList({QStringLiteral("*.ics")}, QDir::Files);
    }

    testsupport::TempDir dir;
    testsupport::TempDir inbox;
    testsupport::StoreBuilder store{dir.path()};
};

// One timed event in UTC lasting an hour and one all-day event (VALUE=DATE), with UIDs one@ and
// two@. The cut-off test relies on the summaries "One" and "Two" and on this order.
QByteArray twoEvents() {
    return testsupport::calendarText(
        testsupport::vevent(QStringLiteral("one@example.org"),
                            {QStringLiteral("DTSTART:20260310T100000Z"),
                             QStringLiteral("DURATION:PT1H"), QStringLiteral("SUMMARY:One")}) +
        testsupport::vevent(
            QStringLiteral("two@example.org"),
            {QStringLiteral("DTSTART;VALUE=DATE:20260311"), QStringLiteral("SUMMARY:Two")}));
}

// The same file is imported twice into the same calendar: first by title "Work", then by folder
// name "work-folder". The second pass must find both events already there, which shows that the
// folder name selects the calendar too and that importing again adds no file.
TEST_F(IcsCommandTest, ImportsIntoTheCalendarNamedAndAgainAddsNothing) {
    const QString file = source(QStringLiteral("club.ics"), twoEvents());
    for (const QString& name : {QStringLiteral("Work"), QStringLiteral("work-folder")}) {
        SCOPED_TRACE(name.toStdString());
        const ZoltRun first =
            zolt({QStringLiteral("--import"), file, QStringLiteral("--calendar"), name});
        // The exact summary line holds only for the first pass; on the second, all the events are
        // counted under "already there".
        if (name == QStringLiteral("Work")) {
            EXPECT_EQ(first.exitCode, 0) << first.err.toStdString();
            EXPECT_EQ(first.out, QStringLiteral("Imported into \"Work\": 2 new, 0 updated, 0 "
                                                "replaced, 0 already there, 0 cancelled, 0 not "
                                                "imported\n"));
        } else {
            EXPECT_EQ(first.exitCode, 0) << first.err.toStdString();
            EXPECT_TRUE(first.out.contains(QStringLiteral("0 new")));
            EXPECT_TRUE(first.out.contains(QStringLiteral("2 already there")));
        }
        EXPECT_EQ(icsIn(QStringLiteral("work-folder")).size(), 2);
    }
    // Naming a calendar must keep the import out of every other calendar.
    EXPECT_TRUE(icsIn(QStringLiteral("home")).isEmpty());
}

// With no --calendar, the events go to "home", the first calendar SetUp added.
TEST_F(IcsCommandTest, WithoutACalendarImportsIntoTheFirstWritableOne) {
    const ZoltRun r =
        zolt({QStringLiteral("--import"), source(QStringLiteral("a.ics"), twoEvents())});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(icsIn(QStringLiteral("home")).size(), 2);
}

// The snapshot is taken after both sources are written; they go to the inbox, so only the
// program's own writes could change the store listing.
TEST_F(IcsCommandTest, ABadFileIsNamedWithItsReasonExitsOneAndWritesNothing) {
    const QString good = source(QStringLiteral("good.ics"), twoEvents());
    const QString bad = source(QStringLiteral("letter.ics"), "Dear all,\nsee you.\n");
    const auto before = filesUnder(dir.path());
    ZoltRun r = zolt({QStringLiteral("--import"), bad});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains(bad + QStringLiteral(" is not an iCalendar file")))
        << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("1 not imported"))) << r.out.toStdString();
    EXPECT_EQ(filesUnder(dir.path()), before);

    // With a good file beside it: the good one is imported, the bad one reported.
    r = zolt({QStringLiteral("--import"), good, bad});
    // The exit code is still 1 even though the good file's two events were imported, because one
    // input was refused.
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.out.contains(QStringLiteral("2 new"))) << r.out.toStdString();
    EXPECT_EQ(icsIn(QStringLiteral("home")).size(), 2);
}

// A zone the file names without defining it: the system's zone is imported
// with its definition and named as a note (exit 0); a zone nobody defines
// makes its event a bad one, named with the reason (exit 1), the file's other
// events imported.
TEST_F(IcsCommandTest, AZoneTheFileDoesNotDefineIsANoteOrABadEvent) {
    // Builds a file whose first event uses the given TZID with no VTIMEZONE in the file, and whose
    // second event is in UTC and needs no zone.
    auto fileWith = [](const QString& tzid) {
        return testsupport::calendarText(
            testsupport::vevent(
                QStringLiteral("zoned@example.org"),
                {QStringLiteral("DTSTART;TZID=%1:20260310T100000").arg(tzid),
                 QStringLiteral("DURATION:PT1H"), QStringLiteral("SUMMARY:Zoned")}) +
            testsupport::vevent(
                QStringLiteral("utc@example.org"),
                {QStringLiteral("DTSTART:20260311T100000Z"), QStringLiteral("SUMMARY:In UTC")}));
    };
    // Asia/Tokyo is in the system's zone database, so the program may supply the definition
    // itself. It only notes the missing definition on stderr and exits 0.
    const QString known =
        source(QStringLiteral("known.ics"), fileWith(QStringLiteral("Asia/Tokyo")));
    ZoltRun r = zolt({QStringLiteral("--import"), known});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("2 new, 0 updated"))) << r.out.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("zolt: note: %1 names the time zone \"Asia/Tokyo\" "
                                              "without defining it")
                                   .arg(known)))
        << r.err.toStdString();
    // Finds the stored file of the zoned event by its UID prefix. The checks then require the
    // zone's definition written into that file with CRLF line ends, and DTSTART keeping its TZID
    // and local time.
    QByteArray zoned;
    for (const QString& name : icsIn(QStringLiteral("home")))
        if (name.startsWith(QStringLiteral("zoned")))
            zoned = dir.read(QStringLiteral("home/") + name);
    EXPECT_TRUE(zoned.contains("BEGIN:VTIMEZONE\r\nTZID:Asia/Tokyo\r\n")) << zoned.toStdString();
    EXPECT_TRUE(zoned.contains("DTSTART;TZID=Asia/Tokyo:20260310T100000\r\n"));

    // This import goes into Work, so the earlier import into home cannot blur what this one wrote.
    const QString unknown =
        source(QStringLiteral("unknown.ics"), fileWith(QStringLiteral("Custom Zone 1")));
    const auto before = filesUnder(dir.file(QStringLiteral("work-folder")));
    r = zolt({QStringLiteral("--import"), unknown, QStringLiteral("--calendar"),
              QStringLiteral("Work")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("zolt: %1: \"Zoned\" names the time zone "
                                              "\"Custom Zone 1\", which neither the file nor "
                                              "this system defines")
                                   .arg(unknown)))
        << r.err.toStdString();
    // The UTC event comes in even though its sibling is refused. The refused event is named by its
    // summary "Zoned" on stderr.
    EXPECT_TRUE(r.out.contains(QStringLiteral("1 new")) &&
                r.out.contains(QStringLiteral("1 not imported")))
        << r.out.toStdString();
    EXPECT_EQ(icsIn(QStringLiteral("work-folder")),
              QStringList{QStringLiteral("utc@example.org.ics")});
    // Once the one expected new file is dropped from the listing, the rest must equal the
    // snapshot, so nothing else was written or altered. The key starts with "/", which shows
    // filesUnder lists paths relative to the root it is given.
    auto after = filesUnder(dir.file(QStringLiteral("work-folder")));
    after.remove(QStringLiteral("/utc@example.org.ics"));
    EXPECT_EQ(after, before);
}

// Files that crashed, hung or flooded the import: each is refused with its
// reason on a line of its own, the program exits 1 and writes nothing.
TEST_F(IcsCommandTest, HostileFilesAreRefusedWithAShortReason) {
    // The snapshot is taken once, before the loop, so each hostile file must leave the store
    // exactly as it was before any of them ran.
    const auto before = filesUnder(dir.path());
    for (const auto& hostile : testsupport::makeHostileImports(inbox)) {
        SCOPED_TRACE(hostile.path.toStdString());
        const ZoltRun r = zolt({QStringLiteral("--import"), hostile.path});
        EXPECT_EQ(r.exitCode, 1);
        // stderr must start with the prefix, then the path, then the reason, with nothing such as
        // a stack dump before it.
        EXPECT_TRUE(r.err.startsWith(QStringLiteral("zolt: ") + hostile.path + hostile.reason))
            << r.err.left(300).toStdString();
        // Exactly one newline means the whole report is one line. The length bound of the path
        // plus 250 characters keeps the reason short, with none of the file's content echoed back.
        EXPECT_EQ(r.err.count(QLatin1Char('\n')), 1) << r.err.left(300).toStdString();
        EXPECT_LT(r.err.size(), hostile.path.size() + 250);
        EXPECT_TRUE(r.out.contains(QStringLiteral("0 new"))) << r.out.toStdString();
        EXPECT_EQ(filesUnder(dir.path()), before);
    }
}

// A cut-off file: its complete events come in, and the summary names them
// and says why only they did.
TEST_F(IcsCommandTest, ACutOffFileSaysWhichEventsCameIn) {
    // Keeps everything before the last "END:VCALENDAR", so both complete events remain and the
    // calendar is never closed. For example, a text of 300 bytes with END:VCALENDAR at 280 is
    // chopped by 20 bytes. A third event is then opened and never ended.
    QByteArray text = twoEvents();
    text.chop(text.size() - text.lastIndexOf("END:VCALENDAR"));
    text += "BEGIN:VEVENT\r\nUID:three@example.org\r\nSUMMARY:Three\r\n";
    const QString cut = source(QStringLiteral("cut.ics"), text);
    const ZoltRun r = zolt({QStringLiteral("--import"), cut});
    // Damage makes the exit code 1 even though two events were taken in. The summary lists the
    // good events by summary, in file order.
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains(cut + QStringLiteral(" is cut off"))) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("2 new"))) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("Of %1, which is damaged (see above), only its 2 "
                                              "good events were taken: \"One\", \"Two\"\n")
                                   .arg(cut)))
        << r.out.toStdString();
    EXPECT_EQ(icsIn(QStringLiteral("home")).size(), 2);
}

TEST_F(IcsCommandTest, UsageErrorsExitTwoAndWriteNothing) {
    const QString good = source(QStringLiteral("good.ics"), twoEvents());
    const auto before = filesUnder(dir.path());
    // The cases are: a missing file; a value --on-duplicate does not take; a calendar matching no
    // name or folder; --calendar alone; --export with only one argument; an export of an unknown
    // calendar; and --import with --export at once.
    const std::vector<QStringList> cases = {
        {QStringLiteral("--import")},
        {QStringLiteral("--import"), good, QStringLiteral("--on-duplicate"),
         QStringLiteral("sometimes")},
        {QStringLiteral("--import"), good, QStringLiteral("--calendar"), QStringLiteral("Nowhere")},
        {QStringLiteral("--calendar"), QStringLiteral("Home")},
        {QStringLiteral("--export"), QStringLiteral("Home")},
        {QStringLiteral("--export"), QStringLiteral("Nowhere"), QStringLiteral("-")},
        {QStringLiteral("--import"), good, QStringLiteral("--export")},
    };
    for (const QStringList& args : cases) {
        SCOPED_TRACE(args.join(QLatin1Char(' ')).toStdString());
        const ZoltRun r = zolt(args);
        EXPECT_EQ(r.exitCode, 2);
        // Every usage error must point the user to "zolt --help".
        EXPECT_TRUE(r.err.contains(QStringLiteral("zolt --help"))) << r.err.toStdString();
    }
    EXPECT_EQ(filesUnder(dir.path()), before);
}

// Events are imported into Home only, so exporting Home and Work together yields exactly two
// VEVENTs.
TEST_F(IcsCommandTest, ExportWritesAFileOrStandardOutputThatImportsBack) {
    ASSERT_EQ(zolt({QStringLiteral("--import"), source(QStringLiteral("a.ics"), twoEvents()),
                    QStringLiteral("--calendar"), QStringLiteral("Home")})
                  .exitCode,
              0);
    const QString out = inbox.file(QStringLiteral("out.ics"));
    const ZoltRun toFile =
        zolt({QStringLiteral("--export"), QStringLiteral("Home"), QStringLiteral("Work"), out});
    EXPECT_EQ(toFile.exitCode, 0) << toFile.err.toStdString();
    const ZoltRun toStdout = zolt({QStringLiteral("--export"), QStringLiteral("Home"),
                                   QStringLiteral("Work"), QStringLiteral("-")});
    EXPECT_EQ(toStdout.exitCode, 0);
    // Equal bytes show that the file and standard output get the same export. Importing the file
    // into Work then gives two new events, so the export reads back cleanly.
    EXPECT_EQ(toStdout.outBytes, inbox.read(QStringLiteral("out.ics")));
    EXPECT_EQ(toStdout.outBytes.count("BEGIN:VEVENT"), 2);

    const ZoltRun back = zolt(
        {QStringLiteral("--import"), out, QStringLiteral("--calendar"), QStringLiteral("Work")});
    EXPECT_EQ(back.exitCode, 0);
    EXPECT_TRUE(back.out.contains(QStringLiteral("2 new")));
}

// An export never lands in the store, however its path is written: not in a
// calendar folder (khal then refuses the file of many UIDs), not through a
// link over an event's file, not through a link to the store. It fails,
// naming the store, and the store is as it was.
TEST_F(IcsCommandTest, AnExportIntoTheStoreIsRefusedAndTheStoreStaysAsItWas) {
    // At least one event file must exist, so that a link can be placed over it and the export can
    // be tried through that link.
    ASSERT_EQ(zolt({QStringLiteral("--import"), source(QStringLiteral("a.ics"), twoEvents()),
                    QStringLiteral("--calendar"), QStringLiteral("Home")})
                  .exitCode,
              0);
    const QStringList events = icsIn(QStringLiteral("home"));
    ASSERT_FALSE(events.isEmpty());
    const QString overEvent = inbox.file(QStringLiteral("over-event.ics"));
    ASSERT_TRUE(QFile::link(dir.file(QStringLiteral("home/") + events.first()), overEvent));
    const QString storeLink = inbox.file(QStringLiteral("store-link"));
    ASSERT_TRUE(QFile::link(dir.path(), storeLink));
    const auto before = filesUnder(dir.path());
    // The targets are: inside a calendar folder; at the store root; in a subfolder of a calendar
    // that does not exist yet; through a link to an event's file; and through a link to the store
    // itself. Each must fail and name the calendar store, and the listing must stay unchanged.
    for (const QString& target :
         {dir.file(QStringLiteral("home/export.ics")), dir.file(QStringLiteral("export.ics")),
          dir.file(QStringLiteral("home/new/export.ics")), overEvent,
          storeLink + QStringLiteral("/work-folder/export.ics")}) {
        SCOPED_TRACE(target.toStdString());
        const ZoltRun r = zolt({QStringLiteral("--export"), QStringLiteral("Home"), target});
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_TRUE(r.err.contains(QStringLiteral("calendar store"))) << r.err.toStdString();
        EXPECT_EQ(filesUnder(dir.path()), before);
    }
    // Beside the store, through a link of its own, it is written.
    const ZoltRun beside = zolt({QStringLiteral("--export"), QStringLiteral("Home"),
                                 inbox.file(QStringLiteral("out.ics"))});
    // The same export to an ordinary path in the inbox succeeds, so the refusals above come from
    // where the path leads, not from the export itself.
    EXPECT_EQ(beside.exitCode, 0) << beside.err.toStdString();
}

// Only checks that each option's name appears in the help text on standard output, with exit 0.
TEST_F(IcsCommandTest, HelpListsImportAndExport) {
    const ZoltRun r = zolt({QStringLiteral("--help")});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(r.out.contains(QStringLiteral("--import")));
    EXPECT_TRUE(r.out.contains(QStringLiteral("--on-duplicate")));
    EXPECT_TRUE(r.out.contains(QStringLiteral("--export")));
}

// What is exported, khal takes in.
TEST_F(IcsCommandTest, KhalImportsAnExportedFile) {
    // The test is skipped rather than failed when khal is absent, so the suite still passes on
    // machines without it.
    const QString khal = QStandardPaths::findExecutable(QStringLiteral("khal"));
    if (khal.isEmpty()) GTEST_SKIP() << "khal is not installed (tools/setup.sh installs it)";
    ASSERT_EQ(zolt({QStringLiteral("--import"), source(QStringLiteral("a.ics"), twoEvents()),
                    QStringLiteral("--calendar"), QStringLiteral("Home")})
                  .exitCode,
              0);
    const QString out = inbox.file(QStringLiteral("out.ics"));
    ASSERT_EQ(zolt({QStringLiteral("--export"), QStringLiteral("Home"), out}).exitCode, 0);

    // Writing a placeholder file creates the calendar folder that the config points at. The locale
    // formats are set explicitly so khal needs nothing from the user's own configuration.
    testsupport::TempDir khalHome;
    ASSERT_TRUE(khalHome.write(QStringLiteral("cal/.keep"), ""));
    const QString config = QStringLiteral(
                               "[calendars]\n[[cal]]\npath = %1\n[locale]\n"
                               "timeformat = %H:%M\ndateformat = %Y-%m-%d\n"
                               "longdateformat = %Y-%m-%d\n"
                               "datetimeformat = %Y-%m-%d %H:%M\n"
                               "longdatetimeformat = %Y-%m-%d %H:%M\n")
                               .arg(khalHome.file(QStringLiteral("cal")));
    ASSERT_TRUE(khalHome.write(QStringLiteral("config"), config.toUtf8()));
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Sending khal's data directory into the temporary home keeps its own files out of the user's
    // data.
    env.insert(QStringLiteral("XDG_DATA_HOME"), khalHome.file(QStringLiteral("data")));
    env.insert(QStringLiteral("TZ"), QStringLiteral("Europe/Berlin"));
    p.setProcessEnvironment(env);
    // --batch lets khal import without asking for confirmation, so the process cannot wait on
    // input. -a picks the "cal" calendar from the config.
    p.start(khal, {QStringLiteral("-c"), khalHome.file(QStringLiteral("config")),
                   QStringLiteral("import"), QStringLiteral("--batch"), QStringLiteral("-a"),
                   QStringLiteral("cal"), out});
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    // Two .ics files in khal's folder show that khal accepted both exported events.
    EXPECT_EQ(QDir(khalHome.file(QStringLiteral("cal")))
                  .entryList({QStringLiteral("*.ics")}, QDir::Files)
                  .size(),
              2);
}

}  // namespace
