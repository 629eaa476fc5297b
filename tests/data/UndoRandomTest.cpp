// Random use of Edit › Undo and Redo over a real store while another program
// (a khal-like writer) changes, adds and removes files between the steps: no
// undo or redo loses what the other program did, and no event is doubled.
// Each sequence is seeded; the seed is printed with a failure, and
// ZOLT_UNDO_SEED runs that one again.

#include "data/UndoHistory.h"

#include "platform/foundation/AtomicFile.h"
#include "platform/store/Store.h"
#include "support/StoreBuilder.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QMap>
#include <QSet>

#include <gtest/gtest.h>

#include <random>

namespace {

using calstore::RestoreDirection;

// The store's event files (relative path -> bytes).
QMap<QString, QByteArray> eventFiles(const QString& root) {
    QMap<QString, QByteArray> out;
    QDirIterator it(root, {QStringLiteral("*.ics")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString name = QDir(root).relativeFilePath(path);
        if (name.startsWith(QLatin1Char('.'))) continue;  // the store's own
        QFile f(path);
        if (f.open(QIODevice::ReadOnly)) out.insert(name, f.readAll());
    }
    return out;
}

// The UIDs of a file's text, each once.
QSet<QByteArray> uidsIn(const QByteArray& text) {
    QSet<QByteArray> uids;
    for (const QByteArray& line : text.split('\n'))
        if (line.startsWith("UID:")) uids.insert(line.mid(4).trimmed());
    return uids;
}

class UndoRandomFixture : public ::testing::Test {
protected:
    void SetUp() override {
        history.clear();
        files.addCalendar(QStringLiteral("work"), QStringLiteral("Work"));
        files.addCalendar(QStringLiteral("home"), QStringLiteral("Home"));
        files.addEvent(
            QStringLiteral("work"), QStringLiteral("standup"),
            testsupport::calendarText(
                testsupport::vevent(
                    QStringLiteral("standup"),
                    {QStringLiteral("DTSTAMP:20240101T000000Z"),
                     QStringLiteral("DTSTART:20240304T080000Z"),
                     QStringLiteral("DTEND:20240304T083000Z"),
                     QStringLiteral("RRULE:FREQ=DAILY;COUNT=20"),
                     QStringLiteral("EXDATE:20240306T080000Z"), QStringLiteral("SUMMARY:Standup"),
                     QStringLiteral("X-SERVER-TAG:keep"),
                     QStringLiteral("ATTENDEE:mailto:pat@example.org")}) +
                testsupport::vevent(QStringLiteral("standup"),
                                    {QStringLiteral("DTSTAMP:20240101T000000Z"),
                                     QStringLiteral("RECURRENCE-ID:20240308T080000Z"),
                                     QStringLiteral("DTSTART:20240308T130000Z"),
                                     QStringLiteral("DTEND:20240308T133000Z"),
                                     QStringLiteral("SUMMARY:Standup (moved)")})));
        for (int i = 0; i < 4; ++i)
            files.addEvent(
                QStringLiteral("home"), QStringLiteral("e%1").arg(i),
                testsupport::eventFile(
                    QStringLiteral("e%1").arg(i),
                    {QStringLiteral("DTSTAMP:20240101T000000Z"),
                     QStringLiteral("DTSTART:202403%1T100000Z").arg(10 + i),
                     QStringLiteral("DURATION:PT1H"), QStringLiteral("SUMMARY:Event %1").arg(i)}));
        store = calstore::Store::openAt(files.path());
        ASSERT_TRUE(store);
        calstore::Store::setDefaultStore(store);
    }
    // A fresh store and history for the next sequence.
    void SetUpAgain() {
        TearDown();
        ASSERT_TRUE(QDir(files.path()).removeRecursively());
        theirLines.clear();
        done.clear();
        undone.clear();
        SetUp();
    }
    void TearDown() override {
        history.clear();
        calstore::Store::setDefaultStore(nullptr);
    }

    QList<calstore::EventPtr> events() const {
        const QDateTime from(QDate(2024, 1, 1), QTime(0, 0), Qt::UTC);
        return store->eventsWithPredicate(
            calstore::Store::eventPredicateWithStartDateEndDateCalendars(from, from.addYears(1),
                                                                         store->calendars()));
    }

    // One change of the user, made as the window makes it: in an action.
    void userAction(std::mt19937& random, int step) {
        UndoHistory::ActionPtr action;
        {
            const UndoHistory::Scope scope(UndoHistory::Verb::Edit);
            action = UndoHistory::currentAction();
            change(random, step);
        }
        // A change that wrote nothing is no step.
        if (action->record()->isEmpty()) return;
        done.push_back(action->record());
        undone.clear();
    }
    void change(std::mt19937& random, int step) {
        const QList<calstore::EventPtr> all = events();
        const int kind = int(random() % 4);
        if (all.isEmpty() && kind != 2) return;
        const calstore::EventPtr e = all.isEmpty() ? nullptr : all[int(random() % all.size())];
        switch (kind) {
            case 0: {
                e->setStartDate(e->startDate().addSecs(3600));
                e->setEndDate(e->endDate().addSecs(3600));
                store->saveEvent(e, calstore::Span::ThisEvent);
                break;
            }
            case 1: {
                store->removeEvent(
                    e, random() % 2 ? calstore::Span::ThisEvent : calstore::Span::AllEvents);
                break;
            }
            case 2: {
                auto made = calstore::Event::event();
                made->setCalendar(store->calendarWithUID(QStringLiteral("home")));
                made->setTitle(QStringLiteral("New %1").arg(step));
                const QDateTime start(QDate(2024, 4, 1 + step % 28), QTime(9, 0), Qt::UTC);
                made->setStartDate(start);
                made->setEndDate(start.addSecs(3600));
                store->saveEvent(made, calstore::Span::ThisEvent);
                break;
            }
            default: {
                e->setTitle(e->title() + QStringLiteral("!"));
                store->saveEvent(e, calstore::Span::ThisEvent);
                break;
            }
        }
    }

    // The other program: a line of its own into a file, a new file, or a
    // file removed; the store hears of it as it would from its watch.
    void otherProgram(std::mt19937& random, int step) {
        const QMap<QString, QByteArray> now = eventFiles(files.path());
        const int kind = int(random() % 4);
        if (kind == 0 || now.isEmpty()) {
            const QString uid = QStringLiteral("theirs-%1").arg(step);
            const QByteArray text = testsupport::eventFile(
                uid, {QStringLiteral("DTSTAMP:20240101T000000Z"),
                      QStringLiteral("DTSTART:20240320T070000Z"), QStringLiteral("DURATION:PT1H"),
                      QStringLiteral("SUMMARY:Theirs %1").arg(step)});
            ASSERT_TRUE(files.write(QStringLiteral("work"), uid + QStringLiteral(".ics"), text));
        } else {
            const QString name = now.keys()[int(random() % now.size())];
            if (kind == 1) {
                ASSERT_TRUE(QFile::remove(files.file(name)));
            } else {
                QByteArray text = now.value(name);
                const QByteArray line = "X-THEIRS:" + QByteArray::number(step);
                const qsizetype end = text.indexOf("END:VEVENT");
                if (end < 0) return;
                text.insert(end, line + "\r\n");
                ASSERT_TRUE(foundation::writeFileAtomically(files.file(name), text));
                theirLines.insert(line);
            }
        }
        store->rescan();
    }

    // An undo or a redo, checked: every line of the other program that the
    // step's own side of a file did not hold stays, and a file the other
    // program removed since stays removed.
    void takeBack(bool undo) {
        auto& list = undo ? done : undone;
        ASSERT_EQ(undo ? history.canUndo() : history.canRedo(), !list.empty());
        if (list.empty()) return;
        const calstore::ChangeRecordPtr record = list.back();
        list.pop_back();
        (undo ? undone : done).push_back(record);
        const QDir root(files.path());
        QMap<QString, std::optional<QByteArray>> from;
        for (const calstore::RecordedFile& f : record->files())
            from.insert(root.relativeFilePath(f.path), undo ? f.after : f.before);
        const QMap<QString, QByteArray> before = eventFiles(files.path());
        undo ? history.undo() : history.redo();
        const QMap<QString, QByteArray> after = eventFiles(files.path());
        for (auto it = before.begin(); it != before.end(); ++it)
            for (const QByteArray& line : theirLines)
                if (it.value().contains(line) &&
                    !from.value(it.key()).value_or(QByteArray()).contains(line)) {
                    EXPECT_TRUE(after.value(it.key()).contains(line))
                        << it.key().toStdString() << " lost " << line.toStdString();
                }
        for (auto it = from.begin(); it != from.end(); ++it)
            if (it.value() && it.key().endsWith(QStringLiteral(".ics")) &&
                !before.contains(it.key())) {
                EXPECT_FALSE(after.contains(it.key()))
                    << it.key().toStdString() << ", removed by the other program, came back";
            }
        // What the other program made and the step never wrote is as it was.
        for (auto it = before.begin(); it != before.end(); ++it)
            if (it.key().contains(QStringLiteral("theirs-")) && !from.contains(it.key())) {
                EXPECT_EQ(after.value(it.key()), it.value()) << it.key().toStdString();
            }
        expectNothingDoubled(after);
    }

    void expectNothingDoubled(const QMap<QString, QByteArray>& now) {
        QMap<QString, QString> fileOfUid;
        for (auto it = now.begin(); it != now.end(); ++it) {
            const QString calendar = it.key().section(QLatin1Char('/'), 0, 0);
            for (const QByteArray& uid : uidsIn(it.value())) {
                const QString key = calendar + QLatin1Char('/') + QString::fromUtf8(uid);
                EXPECT_FALSE(fileOfUid.contains(key))
                    << "doubled: " << key.toStdString() << " in "
                    << fileOfUid.value(key).toStdString() << " and " << it.key().toStdString();
                fileOfUid.insert(key, it.key());
            }
        }
    }

    testsupport::TempDir dir;
    testsupport::StoreBuilder files{dir.file(QStringLiteral("store"))};
    calstore::StorePtr store;
    UndoHistory& history = UndoHistory::shared();
    QSet<QByteArray> theirLines;
    // The steps as the history holds them.
    std::vector<calstore::ChangeRecordPtr> done, undone;
};

}  // namespace

// Actions, undos and redos of the user mixed with the other program's
// writes, in a few seeded sequences of some seventy steps.
TEST_F(UndoRandomFixture, NoUndoOrRedoLosesAnotherProgramsChangeOrDoublesAnEvent) {
    const QByteArray fixed = qgetenv("ZOLT_UNDO_SEED");
    const unsigned first = fixed.isEmpty() ? std::random_device{}() : fixed.toUInt();
    const int sequences = fixed.isEmpty() ? 3 : 1;
    for (int n = 0; n < sequences; ++n) {
        const unsigned seed = first + unsigned(n);
        SCOPED_TRACE(testing::Message()
                     << "seed " << seed << " (ZOLT_UNDO_SEED=" << seed << " runs it again)");
        if (n > 0) SetUpAgain();
        std::mt19937 random(seed);
        for (int step = 0; step < 70 && !HasFailure(); ++step) {
            const unsigned what = random() % 10;
            if (what < 4)
                userAction(random, step);
            else if (what < 6)
                otherProgram(random, step);
            else
                takeBack(what < 8);
        }
        // Everything undone, then everything made again.
        while (!done.empty() && !HasFailure()) takeBack(true);
        while (!undone.empty() && !HasFailure()) takeBack(false);
    }
}
