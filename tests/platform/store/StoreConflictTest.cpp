// The store's writes against other programs writing the same vdir: each fault
// of losing an edit, with the other program's write made before a save, during
// it (in the window between the check and the replacement, and from a thread
// racing the saves) and after it.
#include "StoreTestSupport.h"

#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/Log.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace calstore;
using namespace storetest;

namespace {

// Lines for one event from 10:00 to 11:00 Berlin time on the given day, 5 March 2024 by default.
QStringList eventLines(const QString& uid, const QString& title, const QString& day = "20240305") {
    return vevent(uid, {QStringLiteral("DTSTART;TZID=Europe/Berlin:%1T100000").arg(day),
                        QStringLiteral("DTEND;TZID=Europe/Berlin:%1T110000").arg(day),
                        QStringLiteral("SUMMARY:") + title});
}

// Another program writing a file the way vdir tools do (a new file renamed over it).
void otherProgramWrites(const QString& path, const QByteArray& bytes) {
    ASSERT_TRUE(foundation::writeFileAtomically(path, bytes));
}

// Another program rewriting a file in place, keeping its size and modification time.
void otherProgramRewritesInPlace(const QString& path, const QByteArray& bytes) {
    // Captures the size and times before writing so they can be put back afterwards.
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    // The new bytes must be exactly as long as the old ones, so the file's size does not change.
    // Callers swap "Dentist" for "Dentust", which are both seven letters.
    ASSERT_EQ(qint64(st.st_size), bytes.size());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    f.write(bytes);
    f.close();
    // Puts back the old access and modification times. Size and modification time now match the
    // old file, and only the content (and the change time) differ.
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    // AT_FDCWD with flag 0 resolves the path from the working directory and follows a symlink.
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
}

// Each Fixture is a fresh store with two calendars, a single event "a" titled "Dentist" on 5
// March, and a weekly series "s". With its first two dates excluded, "s" has six occurrences: 15,
// 22 and 29 January, and 5, 12 and 19 February.
struct Fixture {
    Fixture() {
        dir.addCalendar(QStringLiteral("home"), QStringLiteral("Home"));
        dir.addCalendar(QStringLiteral("work"), QStringLiteral("Work"));
        dir.write(QStringLiteral("home"), QStringLiteral("a.ics"),
                  calendarText(eventLines(QStringLiteral("a"), QStringLiteral("Dentist"))));
        // Eight weekly occurrences from Monday 1 January, the first two excluded.
        dir.write(QStringLiteral("home"), QStringLiteral("s.ics"),
                  eventFile(QStringLiteral("s"),
                            {QStringLiteral("DTSTART;TZID=Europe/Berlin:20240101T100000"),
                             QStringLiteral("DTEND;TZID=Europe/Berlin:20240101T110000"),
                             QStringLiteral("RRULE:FREQ=WEEKLY;COUNT=8"),
                             QStringLiteral("EXDATE;TZID=Europe/Berlin:20240101T100000,"
                                            "20240108T100000"),
                             QStringLiteral("SUMMARY:Weekly")}));
        // Opened last, so the first load sees all the files written above.
        store = dir.open();
    }
    // Clears any hook a case left set, so it cannot fire in the next case's Fixture or in later
    // tests.
    ~Fixture() { foundation::testhooks::setBeforeReplaceHook({}); }

    QString path(const QString& file) const { return dir.path(file); }
    EventPtr event(const QString& uid, const StorePtr& s = nullptr) const {
        // Uses the fixture's store unless another is given. A null QDateTime asks for the event
        // without picking an occurrence.
        return (s ? s : store)->eventWithUIDOccurrence(uid, QDateTime());
    }
    // What a store opened anew lists: "uid|start|calendar|title" for every occurrence.
    QStringList reopened() const {
        QStringList out;
        const auto fresh = dir.open();
        // A fresh store is opened on the same directory, so this shows what is on disk, not the
        // first store's index. Each line keeps only the uid's first character, as in "s|2024-01-15
        // 10:00:00|home|Weekly".
        for (const auto& e : query(fresh, berlinAt(2023, 1, 1), berlinAt(2026, 1, 1)))
            out << e->uid().left(1) + QLatin1Char('|') + inZone(e->startDate()) + QLatin1Char('|') +
                       e->calendar()->uid() + QLatin1Char('|') + e->title();
        return out;
    }
    // The occurrence of `uid` starting on that day at 10:00 in Berlin.
    EventPtr occurrenceOn(const QString& uid, int month, int day) const {
        // Returns the first occurrence in the one-day window. day + 1 is passed as is, so callers
        // use days where that stays inside the month.
        for (const auto& e :
             query(store, berlinAt(2024, month, day), berlinAt(2024, month, day + 1), uid))
            return e;
        return nullptr;
    }
    // Every file under the store's root that is not one of its own folders' items.
    QStringList leftovers() const {
        QStringList out;
        QDirIterator it(dir.dir.path(),
                        QDir::Files | QDir::Hidden | QDir::Dirs | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString name = QFileInfo(it.next()).fileName();
            if (name.startsWith(QLatin1Char('.'))) out << name;
        }
        return out;
    }

    // Declared first, so it is built before the directory and store and destroyed after them. It
    // captures everything the store logs during a case.
    foundation::LogCapture log;
    StoreDir dir;
    StorePtr store;
};

// Runs `during` in the window of every checked write of the store (after the
// check, before the replacement), once.
void inTheWindow(std::function<void()> during) {
    // The flag is shared by every copy of the hook, and exchange returns the old value. So
    // `during` runs on the first replacement only, even when replacements happen on several
    // threads.
    auto once = std::make_shared<std::atomic<bool>>(false);
    foundation::testhooks::setBeforeReplaceHook([once, during](const QString&) {
        if (!once->exchange(true)) during();
    });
}

class StoreConflictsFixture : public BerlinFixture {};

}  // namespace

// Each case runs on its own fresh Fixture, so one case's files, hooks and store state cannot leak
// into the next.
TEST_F(StoreConflictsFixture, ConformanceTable) {
    // Another program's version of event "a": same uid, day and time, with the title "Theirs".
    const QByteArray theirs =
        calendarText(eventLines(QStringLiteral("a"), QStringLiteral("Theirs")));
    struct Case {
        const char* fault;
        const char* when;
        std::function<void(Fixture&)> run;
    };
    const std::vector<Case> cases = {
        {"lost update", "before, taken in by a rescan",
         [&](Fixture& f) {
             // The copy is taken before the other program writes, and the rescan then takes in
             // their version. Saving the stale copy must be refused with an error mentioning
             // "reload". Both the index and a fresh open must still show "Theirs".
             auto copy = f.event(QStringLiteral("a"));
             otherProgramWrites(f.path(QStringLiteral("home/a.ics")), theirs);
             f.store->rescan();
             copy->setLocation(QStringLiteral("Room 2"));
             QString error;
             EXPECT_FALSE(f.store->saveEvent(copy, Span::ThisEvent, &error));
             EXPECT_TRUE(error.contains(QStringLiteral("reload"))) << error.toStdString();
             EXPECT_EQ(f.event(QStringLiteral("a"))->title(), QStringLiteral("Theirs"));
             EXPECT_TRUE(
                 f.reopened().contains(QStringLiteral("a|2024-03-05 10:00:00|home|Theirs")));
         }},
        {"lost update", "before, not yet seen",
         [&](Fixture& f) {
             // No rescan happens this time, so the store's index still matches the copy. The
             // refusal of both the save and the removal therefore comes from checking the file on
             // disk itself.
             auto copy = f.event(QStringLiteral("a"));
             otherProgramWrites(f.path(QStringLiteral("home/a.ics")), theirs);
             copy->setTitle(QStringLiteral("Mine"));
             EXPECT_FALSE(f.store->saveEvent(copy, Span::ThisEvent));
             EXPECT_FALSE(f.store->removeEvent(copy, Span::ThisEvent));
             EXPECT_TRUE(
                 f.reopened().contains(QStringLiteral("a|2024-03-05 10:00:00|home|Theirs")));
         }},
        {"lost update of a task", "before, taken in by a rescan",
         [&](Fixture& f) {
             // Builds the text of a single task with uid "t" and the given title.
             auto todo = [](const QString& title) {
                 return calendarText({QStringLiteral("BEGIN:VTODO"), QStringLiteral("UID:t"),
                                      QStringLiteral("DTSTAMP:20240101T000000Z"),
                                      QStringLiteral("SUMMARY:") + title,
                                      QStringLiteral("END:VTODO")});
             };
             f.dir.write(QStringLiteral("todo"), QStringLiteral("t.ics"),
                         todo(QStringLiteral("Buy")));
             // A second store is opened, because the fixture's store was opened before t.ics
             // existed.
             auto s = f.dir.open();
             auto copy = s->taskWithUID(QStringLiteral("t"));
             ASSERT_TRUE(copy);
             otherProgramWrites(f.path(QStringLiteral("todo/t.ics")), todo(QStringLiteral("Sell")));
             s->rescan();
             copy->setPriority(3);
             EXPECT_FALSE(s->saveTask(copy));
             EXPECT_FALSE(s->removeTask(copy));
             EXPECT_EQ(s->taskWithUID(QStringLiteral("t"))->title(), QStringLiteral("Sell"));
             // A copy read after the rescan saves. Saving it again succeeds too, as the comment at
             // the second save says.
             auto fresh = s->taskWithUID(QStringLiteral("t"));
             fresh->setPriority(3);
             EXPECT_TRUE(s->saveTask(fresh));
             fresh->setPriority(4);
             EXPECT_TRUE(s->saveTask(fresh));  // the saved copy stands for what it saved
         }},
        {"check-then-rename window", "during",
         [&](Fixture& f) {
             auto copy = f.event(QStringLiteral("a"));
             copy->setTitle(QStringLiteral("Mine"));
             // Their write lands after the store's check but before its file replaces a.ics. The
             // save must still fail, leave their exact bytes in place, and leave no temporary file
             // behind.
             inTheWindow([&] { otherProgramWrites(f.path(QStringLiteral("home/a.ics")), theirs); });
             EXPECT_FALSE(f.store->saveEvent(copy, Span::ThisEvent));
             EXPECT_EQ(f.dir.textOf(QStringLiteral("home"), QStringLiteral("a")), theirs);
             EXPECT_TRUE(f.leftovers().isEmpty()) << f.leftovers().join(' ').toStdString();
         }},
        {"check-then-rename window", "during a removal",
         [&](Fixture& f) {
             auto copy = f.event(QStringLiteral("a"));
             // The same window, but for a removal: their file must survive the removal.
             inTheWindow([&] { otherProgramWrites(f.path(QStringLiteral("home/a.ics")), theirs); });
             EXPECT_FALSE(f.store->removeEvent(copy, Span::ThisEvent));
             EXPECT_EQ(f.dir.textOf(QStringLiteral("home"), QStringLiteral("a")), theirs);
         }},
        {"lost update", "after",
         [&](Fixture& f) {
             auto copy = f.event(QStringLiteral("a"));
             copy->setTitle(QStringLiteral("Mine"));
             // The first save updates the copy to what it wrote, so the second save from the same
             // copy is not taken for a conflict.
             ASSERT_TRUE(f.store->saveEvent(copy, Span::ThisEvent));
             // The copy now stands for what was saved: it saves again.
             copy->setTitle(QStringLiteral("Mine again"));
             ASSERT_TRUE(f.store->saveEvent(copy, Span::ThisEvent));
             otherProgramWrites(f.path(QStringLiteral("home/a.ics")), theirs);
             // Returns true because the other program's write is a change. After it, the copy is
             // stale and its next save is refused.
             EXPECT_TRUE(f.store->rescan());
             EXPECT_EQ(f.event(QStringLiteral("a"))->title(), QStringLiteral("Theirs"));
             copy->setTitle(QStringLiteral("Mine once more"));
             EXPECT_FALSE(f.store->saveEvent(copy, Span::ThisEvent));
         }},
        {"rewritten in place", "before, taken in by a rescan",
         [&](Fixture& f) {
             // Size and modification time stay the same, so the rescan has to notice the content
             // itself to pick up "Dentust".
             const QString file = f.path(QStringLiteral("home/a.ics"));
             QByteArray same = f.dir.dir.read(QStringLiteral("home/a.ics"));
             same.replace("Dentist", "Dentust");
             otherProgramRewritesInPlace(file, same);
             EXPECT_TRUE(f.store->rescan());
             EXPECT_EQ(f.event(QStringLiteral("a"))->title(), QStringLiteral("Dentust"));
         }},
        {"rewritten in place", "before, not yet seen",
         [&](Fixture& f) {
             // Nothing is rescanned here, and the file still looks unchanged by size and time. The
             // save is refused, and the check that follows shows the store left their bytes alone.
             auto copy = f.event(QStringLiteral("a"));
             QByteArray same = f.dir.dir.read(QStringLiteral("home/a.ics"));
             same.replace("Dentist", "Dentust");
             otherProgramRewritesInPlace(f.path(QStringLiteral("home/a.ics")), same);
             copy->setLocation(QStringLiteral("Room 2"));
             EXPECT_FALSE(f.store->saveEvent(copy, Span::ThisEvent));
             EXPECT_EQ(f.dir.dir.read(QStringLiteral("home/a.ics")), same);
         }},
        {"rewritten in place", "during",
         [&](Fixture& f) {
             auto copy = f.event(QStringLiteral("a"));
             QByteArray same = f.dir.dir.read(QStringLiteral("home/a.ics"));
             same.replace("Dentist", "Dentust");
             copy->setLocation(QStringLiteral("Room 2"));
             // Their in-place rewrite happens in the window between the check and the replacement.
             // Afterwards the file must hold exactly their bytes.
             inTheWindow(
                 [&] { otherProgramRewritesInPlace(f.path(QStringLiteral("home/a.ics")), same); });
             EXPECT_FALSE(f.store->saveEvent(copy, Span::ThisEvent));
             EXPECT_EQ(f.dir.dir.read(QStringLiteral("home/a.ics")), same);
         }},
        {"this and future after excluded firsts", "removal",
         [&](Fixture& f) {
             // 22 January is the fourth date of the rule but the second that actually occurs.
             // Removing it and every later date leaves only 15 January.
             auto fourth = f.occurrenceOn(QStringLiteral("s"), 1, 22);
             ASSERT_TRUE(fourth);
             ASSERT_TRUE(f.store->removeEvent(fourth, Span::FutureEvents));
             EXPECT_EQ(f.reopened().filter(QStringLiteral("s|")),
                       QStringList{QStringLiteral("s|2024-01-15 10:00:00|home|Weekly")});
         }},
        {"this and future after excluded firsts", "save",
         [&](Fixture& f) {
             // Retitling from 22 January on should give 15 January as "Weekly" and the five later
             // dates as "Later": six lines in all. No date may be doubled or lost when the series
             // is split.
             auto fourth = f.occurrenceOn(QStringLiteral("s"), 1, 22);
             ASSERT_TRUE(fourth);
             fourth->setTitle(QStringLiteral("Later"));
             ASSERT_TRUE(f.store->saveEvent(fourth, Span::FutureEvents));
             QStringList titles;
             for (const QString& line : f.reopened())
                 if (!line.startsWith(QStringLiteral("a|"))) titles << line.section('|', 1);
             EXPECT_EQ(titles.size(), 6);
             EXPECT_EQ(titles.removeDuplicates(), 0);
             const QStringList all = f.reopened();
             EXPECT_TRUE(all.contains(QStringLiteral("s|2024-01-15 10:00:00|home|Weekly")));
             EXPECT_EQ(all.filter(QStringLiteral("|Later")).size(), 5);
         }},
        {"this and future, first of the series", "widens to the series",
         [&](Fixture& f) {
             // 15 January is the rule's third date but the series' first actual occurrence. So
             // "this and future" from it takes in the whole series and removes it entirely.
             auto third = f.occurrenceOn(QStringLiteral("s"), 1, 15);
             ASSERT_TRUE(third);
             ASSERT_TRUE(f.store->removeEvent(third, Span::FutureEvents));
             EXPECT_TRUE(f.reopened().filter(QStringLiteral("s|")).isEmpty());
         }},
        {"two-file write", "during a move: the old file changed",
         [&](Fixture& f) {
             // Moving to another calendar replaces two files. The hook fires only on the second
             // replacement and writes their version over that target.
             auto copy = f.event(QStringLiteral("a"));
             copy->setCalendar(f.store->calendarWithUID(QStringLiteral("work")));
             int calls = 0;
             foundation::testhooks::setBeforeReplaceHook([&](const QString& target) {
                 if (++calls == 2) otherProgramWrites(target, theirs);
             });
             // The move must fail as a whole. a.ics stays in home with their version, with no copy
             // in work and no temporary files left.
             EXPECT_FALSE(f.store->saveEvent(copy, Span::ThisEvent));
             // Cleared before reopened() opens another store, so the hook cannot fire during that
             // open.
             foundation::testhooks::setBeforeReplaceHook({});
             // Neither half of the move stays: their version in its place, nothing doubled.
             EXPECT_EQ(f.reopened().filter(QStringLiteral("a|")),
                       QStringList{QStringLiteral("a|2024-03-05 10:00:00|home|Theirs")});
             EXPECT_TRUE(f.leftovers().isEmpty()) << f.leftovers().join(' ').toStdString();
         }},
        {"symlinked file", "before",
         [&](Fixture& f) {
             // a.ics is moved to a folder outside the calendar folders, and home/a.ics becomes a
             // symlink to it. A new store is opened to read the linked file.
             f.dir.dir.write(QStringLiteral("elsewhere/a.ics"),
                             f.dir.dir.read(QStringLiteral("home/a.ics")));
             QFile::remove(f.path(QStringLiteral("home/a.ics")));
             ASSERT_TRUE(QFile::link(f.path(QStringLiteral("elsewhere/a.ics")),
                                     f.path(QStringLiteral("home/a.ics"))));
             auto s = f.dir.open();
             auto copy = f.event(QStringLiteral("a"), s);
             ASSERT_TRUE(copy);
             copy->setTitle(QStringLiteral("Mine"));
             // The save writes through the link: the link stays a link, and the file it points to
             // gets the new text.
             ASSERT_TRUE(s->saveEvent(copy, Span::ThisEvent));
             EXPECT_TRUE(QFileInfo(f.path(QStringLiteral("home/a.ics"))).isSymLink());
             EXPECT_TRUE(
                 f.dir.dir.read(QStringLiteral("elsewhere/a.ics")).contains("SUMMARY:Mine"));
             EXPECT_TRUE(f.reopened().contains(QStringLiteral("a|2024-03-05 10:00:00|home|Mine")));
         }},
        {"calendar metadata", "before",
         [&](Fixture& f) {
             auto calendar = f.store->calendarWithUID(QStringLiteral("home"));
             // Their displayname write makes the copy stale. The whole save is refused, the
             // displayname keeps their text, and no color file is created.
             otherProgramWrites(f.path(QStringLiteral("home/displayname")), "Their title");
             calendar->setTitle(QStringLiteral("My title"));
             calendar->setColor(foundation::Rgba{255, 0, 0});
             EXPECT_FALSE(f.store->saveCalendar(calendar));
             EXPECT_EQ(f.dir.dir.read(QStringLiteral("home/displayname")), "Their title");
             // All or nothing: the colour did not go in alone.
             EXPECT_FALSE(QFileInfo::exists(f.path(QStringLiteral("home/color"))));
         }},
        {"calendar metadata", "during",
         [&](Fixture& f) {
             // The same, with their write landing in the window of the store's first checked
             // replacement.
             auto calendar = f.store->calendarWithUID(QStringLiteral("home"));
             calendar->setTitle(QStringLiteral("My title"));
             calendar->setColor(foundation::Rgba{255, 0, 0});
             inTheWindow([&] {
                 otherProgramWrites(f.path(QStringLiteral("home/displayname")), "Their title");
             });
             EXPECT_FALSE(f.store->saveCalendar(calendar));
             EXPECT_EQ(f.dir.dir.read(QStringLiteral("home/displayname")), "Their title");
             // All or nothing: the colour did not go in alone.
             EXPECT_FALSE(QFileInfo::exists(f.path(QStringLiteral("home/color"))));
         }},
        {"calendar metadata", "after",
         [&](Fixture& f) {
             auto calendar = f.store->calendarWithUID(QStringLiteral("home"));
             calendar->setTitle(QStringLiteral("My title"));
             // After the store's own save, their change to the displayname is picked up by the
             // rescan. A fresh copy then changes only the colour, and that save leaves the
             // displayname as they wrote it.
             ASSERT_TRUE(f.store->saveCalendar(calendar));
             otherProgramWrites(f.path(QStringLiteral("home/displayname")), "Their title");
             EXPECT_TRUE(f.store->rescan());
             EXPECT_EQ(f.store->calendarWithUID(QStringLiteral("home"))->title(),
                       QStringLiteral("Their title"));
             // A change of another file leaves their title alone.
             calendar = f.store->calendarWithUID(QStringLiteral("home"));
             calendar->setColor(foundation::Rgba{0, 0, 255});
             ASSERT_TRUE(f.store->saveCalendar(calendar));
             EXPECT_EQ(f.dir.dir.read(QStringLiteral("home/displayname")), "Their title");
         }},
        {"calendar removal", "whole folder at once",
         [&](Fixture& f) {
             // Removal takes the whole folder away and leaves no hidden folder or temporary file.
             ASSERT_TRUE(f.store->removeCalendar(f.store->calendarWithUID(QStringLiteral("home"))));
             EXPECT_FALSE(QFileInfo::exists(f.path(QStringLiteral("home"))));
             EXPECT_TRUE(f.leftovers().isEmpty()) << f.leftovers().join(' ').toStdString();
         }},
        {"calendar removal", "before: a file changed",
         [&](Fixture& f) {
             auto calendar = f.store->calendarWithUID(QStringLiteral("home"));
             // A changed file in the folder makes the removal fail, and their event survives in a
             // fresh open.
             otherProgramWrites(f.path(QStringLiteral("home/a.ics")), theirs);
             EXPECT_FALSE(f.store->removeCalendar(calendar));
             EXPECT_TRUE(
                 f.reopened().contains(QStringLiteral("a|2024-03-05 10:00:00|home|Theirs")));
         }},
        {"calendar removal", "before: a file added",
         [&](Fixture& f) {
             const QByteArray added =
                 calendarText(eventLines(QStringLiteral("n"), QStringLiteral("New")));
             // Their new file is unknown to the store. The removal still succeeds, but the folder
             // is kept as one hidden folder whose name starts with ".removed-home-". n.ics inside
             // it has no leading dot, so it is not counted.
             otherProgramWrites(f.path(QStringLiteral("home/n.ics")), added);
             ASSERT_TRUE(f.store->removeCalendar(f.store->calendarWithUID(QStringLiteral("home"))));
             // The unknown file is kept, hidden away with the folder.
             const QStringList kept = f.leftovers();
             ASSERT_EQ(kept.size(), 1);
             EXPECT_TRUE(kept.front().startsWith(QStringLiteral(".removed-home-")));
         }},
        {"interrupted writes", "temporary files at open",
         [&](Fixture& f) {
             // Two half-written temporary files and a dotfile belonging to some other program.
             // Only the first temporary file gets an old modification time.
             const QString stale = f.path(QStringLiteral("home/.a.ics.tmp-Ab12Cd"));
             const QString fresh = f.path(QStringLiteral("home/.a.ics.tmp-Ef34Gh"));
             f.dir.dir.write(QStringLiteral("home/.a.ics.tmp-Ab12Cd"), "half");
             f.dir.dir.write(QStringLiteral("home/.a.ics.tmp-Ef34Gh"), "half");
             f.dir.dir.write(QStringLiteral("home/.notes-of-another-tool"), "x");
             const QDateTime old = QDateTime::currentDateTime().addSecs(-3600);
             QFile file(stale);
             ASSERT_TRUE(file.open(QIODevice::ReadWrite));
             ASSERT_TRUE(file.setFileTime(old, QFileDevice::FileModificationTime));
             file.close();
             // ctime cannot be set back: a stale file is one whose both times are old.
             EXPECT_FALSE(
                 foundation::isTemporaryFileName(QStringLiteral(".notes-of-another-tool")));
             EXPECT_TRUE(foundation::isTemporaryFileName(QFileInfo(stale).fileName()));
             // Opening the store must leave the fresh temporary file and the other program's
             // dotfile in place.
             f.dir.open();
             EXPECT_TRUE(QFileInfo::exists(fresh));
             EXPECT_TRUE(QFileInfo::exists(f.path(QStringLiteral("home/.notes-of-another-tool"))));
             // Called with -1, this removes both temporary files and returns 2, while the dotfile
             // stays.
             EXPECT_EQ(foundation::removeStaleTemporaryFiles(f.path(QStringLiteral("home")), -1),
                       2);
             EXPECT_TRUE(QFileInfo::exists(f.path(QStringLiteral("home/.notes-of-another-tool"))));
         }},
    };
    // The trace names the fault and its timing, so a failing case can be told from the others.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.fault) + ", " + c.when);
        Fixture f;
        c.run(f);
    }
}

TEST_F(StoreConflictsFixture, ClockChangesReadBackUnchanged) {
    Fixture f;
    // Summer time 02:30 to winter time 02:30 on the autumn change day: one hour.
    auto e = Event::event();
    e->setCalendar(f.store->calendarWithUID(QStringLiteral("home")));
    e->setTitle(QStringLiteral("Repeated hour"));
    // 00:30 UTC on 27 October 2024 is 02:30 summer time in Berlin. One hour later, 01:30 UTC, is
    // 02:30 winter time. fromSecsSinceEpoch gives a local-time QDateTime for that instant.
    e->setStartDate(QDateTime::fromSecsSinceEpoch(
        QDateTime(QDate(2024, 10, 27), QTime(0, 30), Qt::UTC).toSecsSinceEpoch()));
    e->setEndDate(e->startDate().addSecs(3600));
    ASSERT_TRUE(f.store->saveEvent(e, Span::ThisEvent));
    EXPECT_EQ(e->startDate().secsTo(e->endDate()), 3600);
    // Read back from a new store on the same files, the start instant and the one-hour length are
    // unchanged.
    auto back = f.event(e->uid(), f.dir.open());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->startDate().toSecsSinceEpoch(), e->startDate().toSecsSinceEpoch());
    EXPECT_EQ(back->startDate().secsTo(back->endDate()), 3600);
    // Moved into the hour by a later save, and out of it again.
    back->setStartDate(back->startDate().addSecs(1800));
    back->setEndDate(back->endDate().addSecs(1800));
    ASSERT_TRUE(f.store->saveEvent(back, Span::ThisEvent));
    auto again = f.event(e->uid(), f.dir.open());
    EXPECT_EQ(inZone(again->startDate(), "UTC"), QStringLiteral("2024-10-27 01:00:00"));
    EXPECT_EQ(inZone(again->endDate(), "UTC"), QStringLiteral("2024-10-27 02:00:00"));

    // Floating times keep their length on the wall clock.
    f.dir.write(QStringLiteral("work"), QStringLiteral("f.ics"),
                eventFile(QStringLiteral("f"), {QStringLiteral("DTSTART:20241027T010000"),
                                                QStringLiteral("DTEND:20241027T090000"),
                                                QStringLiteral("SUMMARY:Floating")}));
    // Floating times with no zone. "f" runs 01:00 to 09:00 on the change day. "g" repeats weekly
    // three times from 20 October, once on each side of the change and once on it.
    f.dir.write(QStringLiteral("work"), QStringLiteral("g.ics"),
                eventFile(QStringLiteral("g"), {QStringLiteral("DTSTART:20241020T010000"),
                                                QStringLiteral("DTEND:20241020T090000"),
                                                QStringLiteral("RRULE:FREQ=WEEKLY;COUNT=3"),
                                                QStringLiteral("SUMMARY:Floating weekly")}));
    QStringList times;
    // mid(11) drops the "yyyy-MM-dd " date part of the end. The expected list is in start order
    // and shows every occurrence still running 01:00 to 09:00 on the wall clock.
    for (const auto& o : query(f.dir.open(), berlinAt(2024, 10, 19), berlinAt(2024, 11, 5)))
        if (o->uid() == QStringLiteral("f") || o->uid() == QStringLiteral("g"))
            times << o->uid() + QLatin1Char(' ') + inZone(o->startDate()) + QStringLiteral(" - ") +
                         inZone(o->endDate()).mid(11);
    EXPECT_EQ(times, (QStringList{QStringLiteral("g 2024-10-20 01:00:00 - 09:00:00"),
                                  QStringLiteral("f 2024-10-27 01:00:00 - 09:00:00"),
                                  QStringLiteral("g 2024-10-27 01:00:00 - 09:00:00"),
                                  QStringLiteral("g 2024-11-03 01:00:00 - 09:00:00")}));
}

// Each case forks after its Fixture is built, so parent and child share the same files. The child
// ends inside its write, and the parent then reopens the store and checks the write was made
// whole.
TEST_F(StoreConflictsFixture, KillBetweenTheFilesOfOneWriteIsMadeWholeAtOpen) {
    // The writer dies (as by SIGKILL) between the two files of a move and of a
    // "this and future" split; the next open completes the write.
    struct Case {
        const char* name;
        std::function<void(Fixture&)> write;
        QStringList expected;  // what the reopened store lists of the series
    };
    const std::vector<Case> cases = {
        {"move between calendars",
         [](Fixture& f) {
             auto copy = f.event(QStringLiteral("a"));
             copy->setCalendar(f.store->calendarWithUID(QStringLiteral("work")));
             // Return value ignored: the process ends inside this call, at the second replacement.
             f.store->saveEvent(copy, Span::ThisEvent);
         },
         {QStringLiteral("a|2024-03-05 10:00:00|work|Dentist")}},
        {"this and future split",
         [](Fixture& f) {
             auto fourth = f.occurrenceOn(QStringLiteral("s"), 1, 22);
             fourth->setTitle(QStringLiteral("Later"));
             f.store->saveEvent(fourth, Span::FutureEvents);
         },
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            int calls = 0;
            // On the second replacement, _exit(0) ends the child without running destructors or
            // gtest teardown. If the write never reaches a second replacement, the child exits
            // with 3 and the parent's status check fails.
            foundation::testhooks::setBeforeReplaceHook([&](const QString&) {
                if (++calls == 2) ::_exit(0);  // killed between the two files
            });
            c.write(f);
            ::_exit(3);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        ASSERT_EQ(WEXITSTATUS(status), 0);
        // Opening a store here must finish the interrupted write.
        const QStringList listed = f.reopened();
        if (!c.expected.isEmpty()) {
            EXPECT_EQ(listed.filter(QStringLiteral("a|")), c.expected);
        }
        QStringList starts;
        // section('|', 0, 1) keeps "uid|start". A duplicate would mean one occurrence exists both
        // before and after the split.
        for (const QString& line : listed) starts << line.section('|', 0, 1);
        const qsizetype before = starts.size();
        starts.removeDuplicates();
        EXPECT_EQ(starts.size(), before) << listed.join('\n').toStdString();
        EXPECT_EQ(listed.size(), 7) << listed.join('\n').toStdString();  // a, and s's six
        // No write record may remain after the open.
        EXPECT_TRUE(f.leftovers().filter(QStringLiteral("zolt-intent")).isEmpty());
    }
}

TEST_F(StoreConflictsFixture, ACalendarSavedFromACopyReadBeforeAnotherProgramsChangeWritesNothing) {
    // Run both without a rescan, where the store reads the change from the file, and after one,
    // where its index already holds the new colour.
    for (const bool rescanned : {false, true}) {
        SCOPED_TRACE(rescanned ? "after a rescan" : "before a rescan");
        Fixture f;
        const auto copy = f.store->calendarWithUID(QStringLiteral("home"));
        // Their colour makes the copy read before it stale. The save of the title must be refused
        // with that message, and both files must keep their current text.
        otherProgramWrites(f.path(QStringLiteral("home/color")), "#00FF00");
        if (rescanned) f.store->rescan();
        copy->setTitle(QStringLiteral("Private"));
        QString error;
        EXPECT_FALSE(f.store->saveCalendar(copy, &error));
        EXPECT_TRUE(error.contains(QStringLiteral("changed by another program")))
            << error.toStdString();
        EXPECT_EQ(f.dir.dir.read(QStringLiteral("home/displayname")), QByteArray("Home"));
        EXPECT_EQ(f.dir.dir.read(QStringLiteral("home/color")), QByteArray("#00FF00"));

        // A copy read after the change saves, and saves again.
        f.store->rescan();
        const auto fresh = f.store->calendarWithUID(QStringLiteral("home"));
        // "#00FF00" on disk reads back as Rgba{0, 255, 0}.
        EXPECT_EQ(fresh->color(), (foundation::Rgba{0, 255, 0}));
        fresh->setTitle(QStringLiteral("Private"));
        // Only the title changed, so the colour file keeps their text. The next save from the same
        // copy then writes "#0000FF".
        ASSERT_TRUE(f.store->saveCalendar(fresh, &error)) << error.toStdString();
        EXPECT_EQ(f.dir.dir.read(QStringLiteral("home/displayname")), QByteArray("Private"));
        EXPECT_EQ(f.dir.dir.read(QStringLiteral("home/color")), QByteArray("#00FF00"));
        fresh->setColor(foundation::Rgba{0, 0, 255});
        ASSERT_TRUE(f.store->saveCalendar(fresh, &error)) << error.toStdString();
        EXPECT_EQ(f.dir.dir.read(QStringLiteral("home/color")), QByteArray("#0000FF"));
    }
}

TEST_F(StoreConflictsFixture, ARecordOfAWriteNamingFilesOutsideTheStoreIsNotApplied) {
    // Anyone who can put a dotfile into the store could leave such a record.
    struct Case {
        const char* name;
        QString victimPath;  // the path the record gives for a file outside, from the root
        QString newPath;     // ... and for a file it would make there
    };
    testsupport::TempDir outside;
    ASSERT_TRUE(outside.write(QStringLiteral("victim.ics"), "keep me"));
    StoreDir dir;
    dir.addCalendar(QStringLiteral("home"), QStringLiteral("Home"));
    // The outside folder is a separate temporary directory, so its path relative to the store's
    // root climbs out with "..".
    const QString up = QDir(dir.dir.path()).relativeFilePath(outside.path());
    ASSERT_TRUE(up.startsWith(QStringLiteral("..")));
    // home/elsewhere links to the outside folder and home/v.ics links to the outside file. A
    // record can then name outside paths that look like they are inside home.
    ASSERT_EQ(::symlink(QFile::encodeName(outside.path()).constData(),
                        QFile::encodeName(dir.path(QStringLiteral("home/elsewhere"))).constData()),
              0);
    ASSERT_EQ(::symlink(QFile::encodeName(outside.file(QStringLiteral("victim.ics"))).constData(),
                        QFile::encodeName(dir.path(QStringLiteral("home/v.ics"))).constData()),
              0);
    const std::vector<Case> cases = {
        {"dot-dot", up + QStringLiteral("/victim.ics"), up + QStringLiteral("/new.ics")},
        {"through a linked folder", QStringLiteral("home/elsewhere/victim.ics"),
         QStringLiteral("home/elsewhere/new.ics")},
        {"a linked file", QStringLiteral("home/v.ics"), QStringLiteral("home/../../new.ics")},
        {"absolute", outside.file(QStringLiteral("victim.ics")),
         outside.file(QStringLiteral("new.ics"))},
    };
    // The record's entry for the outside file carries that file's SHA-1 in hex and its base64
    // text, as an entry for an existing file would.
    const QByteArray victimHash = QCryptographicHash::hash("keep me", QCryptographicHash::Sha1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A file inside comes first, so that a partial application would show.
        const QJsonArray changes{
            QJsonObject{{"path", "home/inside.ics"},
                        {"oldHash", ""},
                        {"remove", false},
                        {"newText", QString::fromLatin1(QByteArray("inside").toBase64())}},
            QJsonObject{{"path", c.newPath},
                        {"oldHash", ""},
                        {"remove", false},
                        {"newText", QString::fromLatin1(QByteArray("planted").toBase64())}},
            QJsonObject{{"path", c.victimPath},
                        {"oldHash", QString::fromLatin1(victimHash.toHex())},
                        {"oldText", QString::fromLatin1(QByteArray("keep me").toBase64())},
                        {"remove", true}}};
        // Placed at the store's root under a record name, so the next open finds it and tries to
        // apply it.
        ASSERT_TRUE(dir.dir.write(QStringLiteral(".zolt-intent-Ab12Cd"),
                                  QJsonDocument(QJsonObject{{"changes", changes}}).toJson()));
        foundation::LogCapture log;
        const auto store = dir.open();
        // Nothing of the record is applied: the outside file is unchanged, nothing new appears
        // outside, and not even the inside entry is written. The record is renamed with "rejected"
        // in its name and logged exactly once.
        EXPECT_EQ(outside.read(QStringLiteral("victim.ics")), QByteArray("keep me"));
        EXPECT_FALSE(QFile::exists(outside.file(QStringLiteral("new.ics"))));
        EXPECT_FALSE(QFile::exists(dir.path(QStringLiteral("home/inside.ics"))));
        EXPECT_FALSE(QFile::exists(dir.path(QStringLiteral(".zolt-intent-Ab12Cd"))));
        const QString rejected = dir.path(QStringLiteral(".zolt-intent-rejected-Ab12Cd"));
        EXPECT_TRUE(QFile::exists(rejected));
        EXPECT_EQ(log.count(rejected), 1) << log.lines().join('\n').toStdString();
        // The kept record is left alone at the next open.
        log.clear();
        // A second open neither applies the rejected record nor logs it again.
        dir.open();
        EXPECT_TRUE(QFile::exists(rejected));
        EXPECT_EQ(log.count(rejected), 0);
        // Removed so the next case starts with only its own record.
        QFile::remove(rejected);
    }
}

TEST_F(StoreConflictsFixture, AThreadRacingTheSavesLosesNothing) {
    // Another program keeps writing its own version of the event, each with one
    // more token in a property of its own, while the store saves titles over
    // what it last read. Before each of its writes it looks at the file: every
    // token it wrote so far must be there (a save of the store over an older
    // version would drop some).
    Fixture f;
    // One thread plays another program that keeps rewriting a.ics with a growing X-TOKENS line.
    // The main thread rescans and saves titles 300 times. Any store save that puts back an older
    // version would drop tokens.
    const QString file = f.path(QStringLiteral("home/a.ics"));
    const QByteArray base = f.dir.dir.read(QStringLiteral("home/a.ics"));
    auto tokensIn = [](const QByteArray& text) {
        // Counts the space-separated tokens on the X-TOKENS line, up to its CRLF. "X-TOKENS:1 2 3"
        // gives 3, and a file without the line gives 0.
        const qsizetype at = text.indexOf("X-TOKENS:");
        if (at < 0) return qsizetype(0);
        return text.mid(at + 9, text.indexOf("\r\n", at) - at - 9).split(' ').size();
    };
    auto read = [&] {
        QFile in(file);
        return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
    };
    std::atomic<bool> stop{false};
    std::atomic<int> written{0}, lost{0};
    // The store's work (a save or rescan) under way, and how many have ended.
    std::atomic<bool> storeBusy{false};
    std::atomic<int> storeWorkEnded{0};
    // The file as read while the store did nothing: a save under way may be
    // putting this program's version back just now, so a read that overlaps
    // one is made again once it has ended.
    auto readWhileStoreIdle = [&] {
        // Retries until a read overlaps no store work. The store must have been idle before and
        // after the read, with no work finished during it. Otherwise it waits for the running work
        // to end and reads again. When stop is set it returns what it has.
        for (;;) {
            const int ended = storeWorkEnded;
            const bool busyBefore = storeBusy;
            const QByteArray text = read();
            if (!busyBefore && !storeBusy && storeWorkEnded == ended) return text;
            while (storeBusy && storeWorkEnded == ended && !stop) std::this_thread::yield();
            if (stop) return text;
        }
    };
    std::thread other([&] {
        QByteArray tokens;
        for (int token = 1; !stop && token <= 2000; ++token) {
            // A plain read showing fewer than token - 1 tokens may just be a save caught
            // mid-flight. It counts as lost only if a read made while the store is idle also falls
            // short.
            if (tokensIn(read()) < token - 1 && tokensIn(readWhileStoreIdle()) < token - 1 && !stop)
                ++lost;
            tokens += (tokens.isEmpty() ? "" : " ") + QByteArray::number(token);
            QByteArray text = base;
            // Each version is the original file with the X-TOKENS line inserted just before
            // END:VEVENT.
            text.insert(text.indexOf("END:VEVENT"), "X-TOKENS:" + tokens + "\r\n");
            foundation::writeFileAtomically(file, text);
            // Set only after the write is done, so the final check compares against a version that
            // is really on disk.
            written = token;
            std::this_thread::yield();
        }
    });
    int saved = 0, refused = 0;
    for (int i = 0; i < 300; ++i) {
        // The busy flag and end counter bracket each rescan and save, so the other thread can tell
        // whether a short read overlapped store work.
        storeBusy = true;
        f.store->rescan();
        auto copy = f.event(QStringLiteral("a"));
        // The rescan may catch a.ics mid-replacement, so the copy can be missing. That round is
        // then skipped.
        if (copy) {
            copy->setTitle(QStringLiteral("Mine %1").arg(i));
            if (f.store->saveEvent(copy, Span::ThisEvent))
                ++saved;
            else
                ++refused;
        }
        storeBusy = false;
        ++storeWorkEnded;
    }
    stop = true;
    other.join();
    EXPECT_EQ(lost.load(), 0) << "saved " << saved << ", refused " << refused;
    // After both threads stop, the file holds every token written. No store save replaced the last
    // version.
    EXPECT_EQ(tokensIn(read()), written.load());
    // At least one save got through, so the check above was made against real saves and not only
    // refusals.
    EXPECT_GT(saved, 0);
    EXPECT_TRUE(f.leftovers().isEmpty()) << f.leftovers().join(' ').toStdString();
}

TEST_F(StoreConflictsFixture, GroupsStayValidUnderConcurrentWrites) {
    Fixture f;
    std::atomic<bool> stop{false};
    // Lists the groups over and over while the main thread saves and rescans. Each group read must
    // always have a uid.
    std::thread reader([&] {
        while (!stop)
            for (const auto& g : f.store->groups()) ASSERT_FALSE(g->uid().isEmpty());
    });
    auto calendar = f.store->calendarWithUID(QStringLiteral("work"));
    for (int i = 0; i < 200; ++i) {
        // Each round changes the work calendar's title and saves it. The rescan after it can then
        // change the groups while the reader is listing them.
        calendar->setTitle(QStringLiteral("Work %1").arg(i));
        ASSERT_TRUE(f.store->saveCalendar(calendar));
        f.store->rescan();
    }
    stop = true;
    reader.join();
}
