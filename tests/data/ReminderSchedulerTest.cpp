// The reminders' scheduling: which alarms of the store are given when, as
// one notice or grouped, and what the state keeps between runs. Time is a
// manual clock; the store is one on disk, written as other programs write it.
#include "ScopedUserCalendar.h"
#include "data/Calendar.h"
#include "data/ReminderCalendars.h"
#include "data/ReminderClock.h"
#include "data/ReminderScheduler.h"
#include "data/ReminderState.h"
#include "platform/foundation/Log.h"
#include "platform/store/Store.h"
#include "support/EnvValue.h"
#include "support/StoreBuilder.h"
#include "support/TestSupport.h"
#include "support/TestTimes.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

namespace {

using testsupport::StoreBuilder;
using testtimes::icalUtc;
using testtimes::utcAt;

// Keeps what the scheduler gave and took back.
struct Recorder final : ReminderScheduler::Presenter {
    std::vector<ReminderScheduler::Notice> shown;
    std::vector<quint64> withdrawn;
    void present(const ReminderScheduler::Notice& notice) override { shown.push_back(notice); }
    void withdraw(quint64 id) override { withdrawn.push_back(id); }
    // The titles of every notice's events, one notice a string ("a+b").
    QStringList titles() const {
        QStringList out;
        for (const auto& n : shown) {
            QStringList t;
            for (const auto& i : n.items) t << i.title;
            out << t.join(QLatin1Char('+'));
        }
        return out;
    }
};

// One run of the reminders on the test's store, from a moment on, with a
// store that keeps everything (the window's) or only the series with alarms
// (the reminder service's).
struct Reminding {
    Reminding(const QString& root, const QString& statePath, qint64 now, calstore::Keeping keeping)
        : store(calstore::Store::openAt(root, keeping)), clock(now), state(statePath) {
        state.load(now);
        scheduler = std::make_unique<ReminderScheduler>(store, clock, state, shown);
        scheduler->start();
    }
    calstore::StorePtr store;
    ManualReminderClock clock;
    ReminderState state;
    Recorder shown;
    std::unique_ptr<ReminderScheduler> scheduler;
};

QStringList alarm(const QString& trigger, const QStringList& more = {}) {
    QStringList lines{QStringLiteral("BEGIN:VALARM"), QStringLiteral("ACTION:DISPLAY"),
                      QStringLiteral("DESCRIPTION:Reminder"), QStringLiteral("TRIGGER") + trigger};
    lines << more << QStringLiteral("END:VALARM");
    return lines;
}

// A timed event of an hour (UTC) titled after its UID, with extra lines.
QByteArray timed(const QString& uid, const QDateTime& start, const QStringList& extra) {
    QStringList lines{QStringLiteral("DTSTART:") + icalUtc(start),
                      QStringLiteral("DTEND:") + icalUtc(start.addSecs(3600)),
                      QStringLiteral("SUMMARY:") + uid};
    lines << extra;
    return testsupport::eventFile(uid, lines);
}

// Every behaviour holds for the window's store and the reminder service's alike.
class ReminderSchedulerTest : public ::testing::TestWithParam<calstore::Keeping> {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        store.addCalendar(QStringLiteral("work"), QStringLiteral("Work"));
    }
    QString root() const { return dir.filePath(QStringLiteral("store")); }
    QString statePath() const { return dir.filePath(QStringLiteral("state/reminders.json")); }
    void write(const QString& uid, const QByteArray& text) const {
        store.addEvent(QStringLiteral("work"), uid, text);
    }
    std::unique_ptr<Reminding> run(qint64 now) const {
        return std::make_unique<Reminding>(root(), statePath(), now, GetParam());
    }

    QTemporaryDir dir;
    StoreBuilder store{dir.filePath(QStringLiteral("store"))};
    const QDateTime t0 = utcAt(2026, 12, 14, 8, 0);
    const qint64 now0 = t0.toSecsSinceEpoch();
};

TEST_P(ReminderSchedulerTest, AnAlarmIsGivenAtItsTimeWithOneWakeUpBefore) {
    write(QStringLiteral("standup"),
          timed(QStringLiteral("standup"), t0.addSecs(3600), alarm(QStringLiteral(":-PT15M"))));
    auto r = run(now0);
    EXPECT_TRUE(r->shown.shown.empty());
    // The one wake-up waits for the alarm itself, nothing in between.
    EXPECT_EQ(r->clock.wake(), now0 + 45 * 60);
    r->clock.setNow(now0 + 45 * 60 - 1);
    EXPECT_TRUE(r->shown.shown.empty());
    r->clock.setNow(now0 + 45 * 60);
    ASSERT_EQ(r->shown.shown.size(), 1u);
    const ReminderScheduler::Notice& notice = r->shown.shown.front();
    EXPECT_FALSE(notice.missed);
    ASSERT_EQ(notice.items.size(), 1u);
    EXPECT_EQ(notice.items[0].title, QStringLiteral("standup"));
    EXPECT_EQ(notice.items[0].calendarTitle, QStringLiteral("Work"));
    EXPECT_EQ(notice.items[0].start, t0.addSecs(3600));
    // Given once: later looks leave it.
    r->scheduler->lookNow();
    r->clock.setNow(now0 + 3 * 3600);
    EXPECT_EQ(r->shown.shown.size(), 1u);
}

TEST_P(ReminderSchedulerTest, EveryOccurrenceRemindsMovedOnesAtTheirTimeCancelledOnesNever) {
    // Daily at 09:00 UTC; the second day cancelled, the third moved to 13:00
    // with an alarm of its own.
    const QDateTime first = utcAt(2026, 12, 14, 9, 0);
    QStringList master{QStringLiteral("DTSTART:") + icalUtc(first),
                       QStringLiteral("DTEND:") + icalUtc(first.addSecs(3600)),
                       QStringLiteral("SUMMARY:daily"), QStringLiteral("RRULE:FREQ=DAILY;COUNT=4"),
                       QStringLiteral("EXDATE:") + icalUtc(first.addDays(1))};
    master << alarm(QStringLiteral(":-PT10M"));
    QStringList moved{QStringLiteral("RECURRENCE-ID:") + icalUtc(first.addDays(2)),
                      QStringLiteral("DTSTART:") + icalUtc(first.addDays(2).addSecs(4 * 3600)),
                      QStringLiteral("DTEND:") + icalUtc(first.addDays(2).addSecs(5 * 3600)),
                      QStringLiteral("SUMMARY:daily moved")};
    moved << alarm(QStringLiteral(":-PT25M"));
    QStringList lines = testsupport::vevent(QStringLiteral("daily"), master);
    lines << testsupport::vevent(QStringLiteral("daily"), moved);
    write(QStringLiteral("daily"), testsupport::calendarText(lines));

    auto r = run(now0);
    std::vector<qint64> given;
    for (int step = 0; step < 5 * 24 * 6; ++step) {
        r->clock.setNow(now0 + step * 600);
        for (; given.size() < r->shown.shown.size();)
            given.push_back(r->shown.shown[given.size()].items.front().triggerUtc);
    }
    const qint64 tenBefore = first.toSecsSinceEpoch() - 600;
    EXPECT_EQ(given, (std::vector<qint64>{tenBefore, tenBefore + 2 * 86400 + 4 * 3600 - 15 * 60,
                                          tenBefore + 3 * 86400}));
    EXPECT_EQ(r->shown.titles(),
              (QStringList{QStringLiteral("daily"), QStringLiteral("daily moved"),
                           QStringLiteral("daily")}));
}

// Cancelled as servers and organisers write it: one occurrence changed to
// STATUS:CANCELLED (its alarm kept), a whole event marked so, and an event
// cancelled by another program while its reminder shows, which takes it away.
TEST_P(ReminderSchedulerTest, CancelledEventsAndOccurrencesNeverRemind) {
    const QDateTime first = utcAt(2026, 12, 14, 9, 0);
    QStringList lines = testsupport::vevent(
        QStringLiteral("weekly"),
        QStringList{QStringLiteral("DTSTART:") + icalUtc(first),
                    QStringLiteral("DTEND:") + icalUtc(first.addSecs(3600)),
                    QStringLiteral("SUMMARY:weekly"), QStringLiteral("RRULE:FREQ=DAILY;COUNT=3")} +
            alarm(QStringLiteral(":-PT10M")));
    lines << testsupport::vevent(
        QStringLiteral("weekly"),
        QStringList{QStringLiteral("RECURRENCE-ID:") + icalUtc(first.addDays(1)),
                    QStringLiteral("DTSTART:") + icalUtc(first.addDays(1)),
                    QStringLiteral("DTEND:") + icalUtc(first.addDays(1).addSecs(3600)),
                    QStringLiteral("SUMMARY:weekly"), QStringLiteral("STATUS:CANCELLED"),
                    QStringLiteral("SEQUENCE:2")} +
            alarm(QStringLiteral(":-PT10M")));
    write(QStringLiteral("weekly"), testsupport::calendarText(lines));
    write(QStringLiteral("called-off"), timed(QStringLiteral("called-off"), t0.addSecs(3 * 3600),
                                              QStringList{QStringLiteral("STATUS:CANCELLED")} +
                                                  alarm(QStringLiteral(":-PT15M"))));
    write(QStringLiteral("review"),
          timed(QStringLiteral("review"), t0.addSecs(1800), alarm(QStringLiteral(":-PT10M"))));

    auto r = run(now0);
    r->clock.setNow(now0 + 1200);
    ASSERT_EQ(r->shown.titles(), QStringList{QStringLiteral("review")});
    // The organiser calls the review off while its reminder shows.
    write(QStringLiteral("review"),
          timed(QStringLiteral("review"), t0.addSecs(1800),
                QStringList{QStringLiteral("STATUS:CANCELLED"), QStringLiteral("SEQUENCE:1")} +
                    alarm(QStringLiteral(":-PT10M"))));
    ASSERT_TRUE(r->store->rescan());
    r->scheduler->lookNow();
    EXPECT_EQ(r->shown.withdrawn, std::vector<quint64>{r->shown.shown[0].id});

    std::vector<qint64> given;
    for (qint64 t = now0 + 1200; t <= now0 + 3 * 86400; t += 600) {
        r->clock.setNow(t);
        for (; given.size() < r->shown.shown.size();)
            given.push_back(r->shown.shown[given.size()].items.front().triggerUtc);
    }
    const qint64 tenBefore = first.toSecsSinceEpoch() - 600;
    EXPECT_EQ(given, (std::vector<qint64>{t0.addSecs(1200).toSecsSinceEpoch(), tenBefore,
                                          tenBefore + 2 * 86400}));
}

TEST_P(ReminderSchedulerTest, WhichAlarmsRemind) {
    const QDateTime at = t0.addSecs(3600);
    const QString ackAfter = icalUtc(at.addSecs(-5 * 60));
    struct Case {
        const char* uid;
        QStringList lines;
        int notices;  // given when the clock passes the event's start
    };
    const Case cases[] = {
        {"two-alarms", alarm(QStringLiteral(":-PT30M")) + alarm(QStringLiteral(":-PT10M")), 2},
        {"acknowledged",
         alarm(QStringLiteral(":-PT15M"), {QStringLiteral("ACKNOWLEDGED:") + ackAfter}), 0},
        {"acknowledged-before",
         alarm(QStringLiteral(":-PT15M"),
               {QStringLiteral("ACKNOWLEDGED:") + icalUtc(t0.addDays(-1))}),
         1},
        {"moz-lastack",
         QStringList{QStringLiteral("X-MOZ-LASTACK:") + ackAfter} +
             alarm(QStringLiteral(":-PT15M")),
         0},
        {"procedure",
         QStringList{QStringLiteral("BEGIN:VALARM"), QStringLiteral("ACTION:PROCEDURE"),
                     QStringLiteral("ATTACH:file:///bin/false"), QStringLiteral("TRIGGER:-PT15M"),
                     QStringLiteral("END:VALARM")},
         0},
        {"audio",
         QStringList{QStringLiteral("BEGIN:VALARM"), QStringLiteral("ACTION:AUDIO"),
                     QStringLiteral("TRIGGER;RELATED=END:PT5M"), QStringLiteral("END:VALARM")},
         1},
        {"absolute", alarm(QStringLiteral(";VALUE=DATE-TIME:") + icalUtc(at.addSecs(-20 * 60))), 1},
        {"repeated",
         alarm(QStringLiteral(":-PT20M"),
               {QStringLiteral("REPEAT:2"), QStringLiteral("DURATION:PT5M")}),
         3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.uid);
        QDir(root() + QStringLiteral("/work")).removeRecursively();
        QFile::remove(statePath());
        store.addCalendar(QStringLiteral("work"), QStringLiteral("Work"));
        write(QString::fromLatin1(c.uid), timed(QString::fromLatin1(c.uid), at, c.lines));
        foundation::LogCapture log;
        auto r = run(now0);
        for (qint64 t = now0; t <= now0 + 3 * 3600; t += 60) r->clock.setNow(t);
        EXPECT_EQ(int(r->shown.shown.size()), c.notices);
        if (QByteArray(c.uid) == "procedure") {
            EXPECT_TRUE(log.contains(QStringLiteral("run a program")));
        }
    }
}

TEST_P(ReminderSchedulerTest, AlarmsDueTogetherComeAsOneNotice) {
    for (int i = 0; i < 7; ++i) {
        const QString uid = QStringLiteral("meeting%1").arg(i);
        write(uid, timed(uid, t0.addSecs(3600), alarm(QStringLiteral(":-PT15M"))));
    }
    auto r = run(now0);
    r->clock.setNow(now0 + 45 * 60);
    ASSERT_EQ(r->shown.shown.size(), 1u);
    EXPECT_EQ(r->shown.shown[0].items.size(), 7u);
    EXPECT_FALSE(r->shown.shown[0].missed);
}

TEST_P(ReminderSchedulerTest, AlarmsMissedWhileNothingRanAreGivenOnceAtTheNextStart) {
    write(QStringLiteral("early"),
          timed(QStringLiteral("early"), t0.addSecs(3600), alarm(QStringLiteral(":-PT15M"))));
    { auto first = run(now0); }  // ran, then the machine was off
    for (int i = 0; i < 3; ++i) {
        const QString uid = QStringLiteral("while-off%1").arg(i);
        write(uid, timed(uid, t0.addSecs(2 * 3600 + i * 1800), alarm(QStringLiteral(":-PT10M"))));
    }
    // A week and more back is no longer given.
    write(QStringLiteral("long-ago"),
          timed(QStringLiteral("long-ago"), t0.addDays(-10), alarm(QStringLiteral(":-PT10M"))));
    const qint64 later = now0 + 5 * 3600;
    {
        auto second = run(later);
        ASSERT_EQ(second->shown.shown.size(), 1u);
        EXPECT_TRUE(second->shown.shown[0].missed);
        EXPECT_EQ(second->shown.shown[0].items.size(), 4u);
    }
    auto third = run(later + 60);
    EXPECT_TRUE(third->shown.shown.empty());
}

// After ten days off, the alarms of the last week come as missed ones and
// those before it are left; each calendar was reminding all along.
TEST_P(ReminderSchedulerTest, AlarmsMissedAreGivenBackAWeekAndNoFurther) {
    { auto first = run(now0); }  // the calendar reminds from now0 on
    const QDateTime back = t0.addDays(10);
    for (const int daysBefore : {9, 8, 6, 3}) {
        const QString uid = QStringLiteral("missed%1").arg(daysBefore);
        write(uid, timed(uid, back.addDays(-daysBefore), alarm(QStringLiteral(":-PT10M"))));
    }
    auto r = run(back.toSecsSinceEpoch());
    ASSERT_EQ(r->shown.shown.size(), 1u);
    EXPECT_TRUE(r->shown.shown[0].missed);
    EXPECT_EQ(r->shown.titles(), QStringList{QStringLiteral("missed6+missed3")});
}

TEST_P(ReminderSchedulerTest, ACalendarWithYearsOfPastAlarmsGivesNone) {
    for (int i = 1; i <= 40; ++i) {
        const QString uid = QStringLiteral("past%1").arg(i);
        write(uid,
              timed(uid, t0.addDays(-i * 20).addSecs(-3600), alarm(QStringLiteral(":-PT15M"))));
    }
    write(QStringLiteral("yesterday"),
          timed(QStringLiteral("yesterday"), t0.addDays(-1), alarm(QStringLiteral(":-PT15M"))));
    auto r = run(now0);
    EXPECT_TRUE(r->shown.shown.empty());
    // Nor when the calendar comes into a store already reminding.
    store.addCalendar(QStringLiteral("old"), QStringLiteral("Old"));
    store.addEvent(
        QStringLiteral("old"), QStringLiteral("old1"),
        timed(QStringLiteral("old1"), t0.addSecs(-2 * 3600), alarm(QStringLiteral(":-PT15M"))));
    r->store->rescan();
    r->clock.setNow(now0 + 60);
    r->scheduler->lookNow();
    EXPECT_TRUE(r->shown.shown.empty());
}

TEST_P(ReminderSchedulerTest, SnoozeGivesTheReminderAgainAfterItsLength) {
    write(QStringLiteral("call"),
          timed(QStringLiteral("call"), t0.addSecs(1800), alarm(QStringLiteral(":-PT10M"))));
    auto r = run(now0);
    r->clock.setNow(now0 + 1200);
    ASSERT_EQ(r->shown.shown.size(), 1u);
    r->scheduler->snooze(r->shown.shown[0].id, 300);
    EXPECT_EQ(r->clock.wake(), now0 + 1500);
    r->clock.setNow(now0 + 1499);
    EXPECT_EQ(r->shown.shown.size(), 1u);
    r->clock.setNow(now0 + 1500);
    ASSERT_EQ(r->shown.shown.size(), 2u);
    EXPECT_EQ(r->shown.shown[1].items[0].title, QStringLiteral("call"));
    // A snooze lives on in the state: a restart still gives it.
    r->scheduler->snooze(r->shown.shown[1].id, 600);
    r.reset();
    auto again = run(now0 + 1600);
    again->clock.setNow(now0 + 2100);
    ASSERT_EQ(again->shown.shown.size(), 1u);
    EXPECT_EQ(again->shown.shown[0].items[0].title, QStringLiteral("call"));
}

TEST_P(ReminderSchedulerTest, AMovedEventRemindsAgainAndADeletedOneIsWithdrawn) {
    write(QStringLiteral("review"),
          timed(QStringLiteral("review"), t0.addSecs(1800), alarm(QStringLiteral(":-PT10M"))));
    auto r = run(now0);
    r->clock.setNow(now0 + 1200);
    ASSERT_EQ(r->shown.shown.size(), 1u);
    r->scheduler->closed(r->shown.shown[0].id);  // dismissed
    // Another program moves it an hour on: its alarm comes again then.
    write(QStringLiteral("review"), timed(QStringLiteral("review"), t0.addSecs(1800 + 3600),
                                          alarm(QStringLiteral(":-PT10M"))));
    r->store->rescan();
    r->scheduler->lookNow();
    EXPECT_EQ(r->shown.shown.size(), 1u);
    r->clock.setNow(now0 + 1200 + 3600);
    ASSERT_EQ(r->shown.shown.size(), 2u);
    // Deleted while its reminder shows: the reminder goes.
    QFile::remove(root() + QStringLiteral("/work/review.ics"));
    r->store->rescan();
    r->scheduler->lookNow();
    EXPECT_EQ(r->shown.withdrawn, std::vector<quint64>{r->shown.shown[1].id});
}

// Another program changes the trigger of an alarm already dismissed, the
// event staying where it was: the alarm reminds again at its new time, once.
TEST_P(ReminderSchedulerTest, ADismissedReminderComesBackWhenItsTriggerChanges) {
    write(QStringLiteral("review"),
          timed(QStringLiteral("review"), t0.addSecs(1800), alarm(QStringLiteral(":-PT10M"))));
    auto r = run(now0);
    r->clock.setNow(now0 + 1200);
    ASSERT_EQ(r->shown.shown.size(), 1u);
    r->scheduler->closed(r->shown.shown[0].id);
    write(QStringLiteral("review"),
          timed(QStringLiteral("review"), t0.addSecs(1800), alarm(QStringLiteral(":-PT5M"))));
    ASSERT_TRUE(r->store->rescan());
    r->scheduler->lookNow();
    EXPECT_EQ(r->clock.wake(), now0 + 1500);
    r->clock.setNow(now0 + 1500);
    ASSERT_EQ(r->shown.shown.size(), 2u);
    EXPECT_EQ(r->shown.shown[1].items[0].triggerUtc, now0 + 1500);
    r->clock.setNow(now0 + 3 * 3600);
    EXPECT_EQ(r->shown.shown.size(), 2u);
}

TEST_P(ReminderSchedulerTest, AnAlarmAddedByAnotherProgramToAFileWithoutOneReminds) {
    write(QStringLiteral("sync"), timed(QStringLiteral("sync"), t0.addSecs(3600), {}));
    auto r = run(now0);
    r->clock.setNow(now0 + 600);
    EXPECT_TRUE(r->shown.shown.empty());
    // A sync brings the alarm: a file of another length, read again.
    write(QStringLiteral("sync"),
          timed(QStringLiteral("sync"), t0.addSecs(3600), alarm(QStringLiteral(":-PT15M"))));
    ASSERT_TRUE(r->store->rescan());
    r->scheduler->lookNow();
    EXPECT_EQ(r->clock.wake(), now0 + 45 * 60);
    r->clock.setNow(now0 + 45 * 60);
    EXPECT_EQ(r->shown.titles(), QStringList{QStringLiteral("sync")});
}

TEST_P(ReminderSchedulerTest, AnAlarmTakenAwayByAnotherProgramWithdrawsItsReminder) {
    write(QStringLiteral("call"),
          timed(QStringLiteral("call"), t0.addSecs(1800), alarm(QStringLiteral(":-PT10M"))));
    write(QStringLiteral("later"),
          timed(QStringLiteral("later"), t0.addSecs(7200), alarm(QStringLiteral(":-PT10M"))));
    auto r = run(now0);
    r->clock.setNow(now0 + 1200);
    ASSERT_EQ(r->shown.shown.size(), 1u);
    // The event stays, its alarm goes: the reminder on the screen goes too,
    // and the alarm of the other event taken away gives none.
    write(QStringLiteral("call"), timed(QStringLiteral("call"), t0.addSecs(1800), {}));
    write(QStringLiteral("later"), timed(QStringLiteral("later"), t0.addSecs(7200), {}));
    ASSERT_TRUE(r->store->rescan());
    r->scheduler->lookNow();
    EXPECT_EQ(r->shown.withdrawn, std::vector<quint64>{r->shown.shown[0].id});
    r->clock.setNow(now0 + 3 * 3600);
    EXPECT_EQ(r->shown.shown.size(), 1u);
}

TEST_P(ReminderSchedulerTest, AnOccurrenceChangedOnItsOwnRemindsWithTheAlarmOnlyItHas) {
    // Daily at 09:00 UTC without an alarm; the second day moved to 11:00 with one.
    const QDateTime first = utcAt(2026, 12, 14, 9, 0);
    QStringList lines = testsupport::vevent(
        QStringLiteral("standup"),
        {QStringLiteral("DTSTART:") + icalUtc(first),
         QStringLiteral("DTEND:") + icalUtc(first.addSecs(900)), QStringLiteral("SUMMARY:standup"),
         QStringLiteral("RRULE:FREQ=DAILY;COUNT=3")});
    lines << testsupport::vevent(
        QStringLiteral("standup"),
        QStringList{QStringLiteral("RECURRENCE-ID:") + icalUtc(first.addDays(1)),
                    QStringLiteral("DTSTART:") + icalUtc(first.addDays(1).addSecs(2 * 3600)),
                    QStringLiteral("DTEND:") + icalUtc(first.addDays(1).addSecs(2 * 3600 + 900)),
                    QStringLiteral("SUMMARY:standup moved")} +
            alarm(QStringLiteral(":-PT5M")));
    write(QStringLiteral("standup"), testsupport::calendarText(lines));
    auto r = run(now0);
    for (qint64 t = now0; t <= now0 + 3 * 86400; t += 600) r->clock.setNow(t);
    ASSERT_EQ(r->shown.titles(), QStringList{QStringLiteral("standup moved")});
    EXPECT_EQ(r->shown.shown[0].items[0].triggerUtc,
              first.addDays(1).addSecs(2 * 3600 - 5 * 60).toSecsSinceEpoch());
}

TEST_P(ReminderSchedulerTest, ABrokenStateFileGivesAReminderAgainRatherThanLosingOne) {
    write(QStringLiteral("lunch"),
          timed(QStringLiteral("lunch"), t0.addSecs(1800), alarm(QStringLiteral(":-PT10M"))));
    {
        auto r = run(now0);
        r->clock.setNow(now0 + 1200);
        ASSERT_EQ(r->shown.shown.size(), 1u);
    }
    QFile file(statePath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("{\"version\": 1, \"given\": [tru");
    file.close();
    foundation::LogCapture log;
    auto r = run(now0 + 1300);
    ASSERT_EQ(r->shown.shown.size(), 1u);
    EXPECT_EQ(r->shown.shown[0].items[0].title, QStringLiteral("lunch"));
    EXPECT_EQ(log.count(QStringLiteral("cannot be read")), 1);
    EXPECT_TRUE(QFile::exists(statePath() + QStringLiteral(".broken")));
}

TEST_P(ReminderSchedulerTest, BadAlarmsAreSkippedWithOneLineNamingTheFile) {
    const QDateTime at = t0.addSecs(3600);
    struct Case {
        const char* uid;
        QStringList lines;
        const char* logged;
        int notices;
    };
    const Case cases[] = {
        {"no-trigger",
         {QStringLiteral("BEGIN:VALARM"), QStringLiteral("ACTION:DISPLAY"),
          QStringLiteral("END:VALARM")},
         "without a TRIGGER",
         0},
        {"bad-trigger", alarm(QStringLiteral(":soon")), "TRIGGER", 0},
        {"negative-repeat",
         alarm(QStringLiteral(":-PT15M"),
               {QStringLiteral("REPEAT:-3"), QStringLiteral("DURATION:PT5M")}),
         "negative REPEAT", 1},
        {"huge-repeat",
         alarm(QStringLiteral(":-PT15M"),
               {QStringLiteral("REPEAT:100000000"), QStringLiteral("DURATION:PT1M")}),
         "REPEAT of more than", 1},
        {"many-repeats",
         alarm(QStringLiteral(":-PT15M"),
               {QStringLiteral("REPEAT:40"), QStringLiteral("DURATION:PT1M")}),
         "given at most 11 times", 11},
        {"repeats-in-seconds",
         alarm(QStringLiteral(":-PT15M"),
               {QStringLiteral("REPEAT:5"), QStringLiteral("DURATION:PT10S")}),
         "less than a minute apart", 1},
        {"thirty-years", alarm(QStringLiteral(":-P10950D")), "ten years", 0},
        {"nine-days", alarm(QStringLiteral(":-P9D")), "more than 8 days", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.uid);
        QDir(root() + QStringLiteral("/work")).removeRecursively();
        QFile::remove(statePath());
        store.addCalendar(QStringLiteral("work"), QStringLiteral("Work"));
        write(QString::fromLatin1(c.uid), timed(QString::fromLatin1(c.uid), at, c.lines));
        foundation::LogCapture log;
        auto r = run(now0);
        for (qint64 t = now0; t <= now0 + 4 * 3600; t += 60) r->clock.setNow(t);
        r->scheduler->lookNow();
        EXPECT_EQ(int(r->shown.shown.size()), c.notices);
        const QString name = QString::fromLatin1(c.uid) + QStringLiteral(".ics");
        EXPECT_EQ(log.count(name), 1) << log.lines().join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(log.contains(QString::fromLatin1(c.logged)));
    }
}

// A series that repeats every minute, or every second, with an alarm: one
// notification of the event at a time, changed in place as its alarms come
// (the same notice given again), never one per alarm.
TEST_P(ReminderSchedulerTest, ASeriesWithoutEndNeitherBlocksNorFloods) {
    struct Case {
        const char* frequency;
        qint64 since;  // the series' start, seconds before now
        qint64 step;   // seconds between the looks
        int looks;
    };
    for (const Case c : {Case{"MINUTELY", 86400, 600, 1}, Case{"SECONDLY", 60, 1, 5}}) {
        SCOPED_TRACE(c.frequency);
        const QString uid = QStringLiteral("ticker-") + QLatin1String(c.frequency);
        const QDateTime from = t0.addSecs(-c.since);
        QStringList lines{QStringLiteral("DTSTART:") + icalUtc(from),
                          QStringLiteral("DTEND:") + icalUtc(from.addSecs(1)),
                          QStringLiteral("SUMMARY:") + uid,
                          QStringLiteral("RRULE:FREQ=") + QLatin1String(c.frequency)};
        lines << alarm(QStringLiteral(":-PT0S"));
        write(uid, testsupport::eventFile(uid, lines));
        auto r = run(now0);
        EXPECT_TRUE(r->shown.shown.empty());
        for (int i = 1; i <= c.looks; ++i) r->clock.setNow(now0 + i * c.step);
        ASSERT_FALSE(r->shown.shown.empty());
        std::set<quint64> ids;
        for (const auto& notice : r->shown.shown) {
            ids.insert(notice.id);
            ASSERT_EQ(notice.items.size(), 1u);
        }
        EXPECT_EQ(ids.size(), 1u) << "one notification per event";
        // It names the latest occurrence.
        const auto& last = r->shown.shown.back();
        EXPECT_EQ(last.items.front().occurrence.toSecsSinceEpoch(), now0 + c.looks * c.step);
        EXPECT_FALSE(last.missed);
        EXPECT_TRUE(r->shown.withdrawn.empty());
        EXPECT_EQ(r->clock.wake(), now0 + c.looks * c.step + (c.step == 1 ? 1 : 60));
        QFile::remove(root() + QStringLiteral("/work/") + uid + QStringLiteral(".ics"));
    }
}

TEST_P(ReminderSchedulerTest, AFullDayEventRemindsFromTheLocalStartOfItsDay) {
    const ScopedUserCalendar berlin("Europe/Berlin", 2, 4);
    // The last Sunday of March, short a summer-time hour.
    write(QStringLiteral("day"),
          testsupport::eventFile(QStringLiteral("day"),
                                 QStringList{QStringLiteral("DTSTART;VALUE=DATE:20260329"),
                                             QStringLiteral("DTEND;VALUE=DATE:20260330"),
                                             QStringLiteral("SUMMARY:day")} +
                                     alarm(QStringLiteral(":-PT15H")) +
                                     alarm(QStringLiteral(";RELATED=END:-PT1H"))));
    const qint64 from = testtimes::berlinAt(2026, 3, 28, 8, 0).toSecsSinceEpoch();
    auto r = run(from);
    std::vector<qint64> given;
    for (qint64 t = from; t <= from + 2 * 86400; t += 1800) {
        r->clock.setNow(t);
        for (; given.size() < r->shown.shown.size();)
            given.push_back(r->shown.shown[given.size()].items.front().triggerUtc);
    }
    // The day before at 09:00, and 23:00 of the day itself.
    EXPECT_EQ(given,
              (std::vector<qint64>{testtimes::berlinAt(2026, 3, 28, 9, 0).toSecsSinceEpoch(),
                                   testtimes::berlinAt(2026, 3, 29, 23, 0).toSecsSinceEpoch()}));
}

// A new time zone moves the alarms of floating times: they are computed anew,
// and one that the move has made due is given at once rather than lost.
TEST_P(ReminderSchedulerTest, ANewTimeZoneMovesFloatingAlarmsAndGivesThoseNowDue) {
    const ScopedUserCalendar berlin("Europe/Berlin", 2, 4);
    // 12:00 on the wall clock, reminding two hours before.
    write(QStringLiteral("lunch"),
          testsupport::eventFile(QStringLiteral("lunch"),
                                 QStringList{QStringLiteral("DTSTART:20261214T120000"),
                                             QStringLiteral("DTEND:20261214T130000"),
                                             QStringLiteral("SUMMARY:lunch")} +
                                     alarm(QStringLiteral(":-PT2H"))));
    // The calendar is first read at 05:00 UTC, 06:00 in Berlin.
    auto r = run(now0 - 3 * 3600);
    EXPECT_EQ(r->clock.wake(), utcAt(2026, 12, 14, 9, 0).toSecsSinceEpoch());
    // At 08:00 UTC, in New York the alarm is at 10:00 there.
    foundation::UserCalendar::setCurrent(
        foundation::UserCalendar(QTimeZone("America/New_York"), 2, 4));
    r->clock.jumpTo(now0);
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return r->clock.wake() == utcAt(2026, 12, 14, 15, 0).toSecsSinceEpoch(); }));
    EXPECT_TRUE(r->shown.shown.empty());
    // In Moscow the alarm was at 10:00 there, 07:00 UTC: it is given now, its
    // event still to come.
    foundation::UserCalendar::setCurrent(
        foundation::UserCalendar(QTimeZone("Europe/Moscow"), 2, 4));
    r->clock.jumpTo(now0 + 60);
    ASSERT_TRUE(testsupport::waitUntil([&] { return !r->shown.shown.empty(); }));
    EXPECT_EQ(r->shown.titles(), QStringList{QStringLiteral("lunch")});
    EXPECT_EQ(r->shown.shown.front().items.front().start, utcAt(2026, 12, 14, 9, 0));
}

INSTANTIATE_TEST_SUITE_P(Stores, ReminderSchedulerTest,
                         ::testing::Values(calstore::Keeping::AllSeries,
                                           calstore::Keeping::SeriesWithAlarms),
                         [](const ::testing::TestParamInfo<calstore::Keeping>& info) {
                             return info.param == calstore::Keeping::AllSeries
                                        ? std::string("KeepingAll")
                                        : std::string("KeepingAlarmsOnly");
                         });

// The system clock hears the system's time zone change, whether its file is
// written anew or, as the system's tools do, a link to another zone replaces
// it; the user's calendar takes the new zone and keeps its weeks.
TEST(ReminderClockTest, ANewSystemTimeZoneIsHeardAndBecomesTheCalendarsZone) {
    const ScopedUserCalendar berlin("Europe/Berlin", 2, 4);
    QTemporaryDir dir;
    const QString zoneFile = dir.filePath(QStringLiteral("localtime"));
    const QString zones = QStringLiteral("/usr/share/zoneinfo/");
    ASSERT_TRUE(QFile::link(zones + QStringLiteral("Europe/Berlin"), zoneFile));
    // The zone Qt reads for the system follows TZ, which stands here for the
    // system's file.
    const testsupport::EnvValue tz("TZ", QStringLiteral("Europe/Berlin"));
    const std::unique_ptr<ReminderClock> clock = ReminderClock::system(zoneFile);
    int heard = 0;
    clock->setClockChangedHandler([&] { ++heard; });

    struct Change {
        const char* zone;
        bool byLink;
    };
    // The file written anew comes last: its removal and its writing are each
    // heard, and a late one must not stand in for the next change.
    for (const Change& change : {Change{"America/New_York", true}, Change{"Europe/Moscow", true},
                                 Change{"Asia/Tokyo", false}}) {
        SCOPED_TRACE(change.zone);
        const QString zone = QString::fromLatin1(change.zone);
        qputenv("TZ", change.zone);
        const QString fresh = dir.filePath(QStringLiteral("localtime.new"));
        if (change.byLink) {
            ASSERT_TRUE(QFile::link(zones + zone, fresh));
            ASSERT_EQ(::rename(QFile::encodeName(fresh).constData(),
                               QFile::encodeName(zoneFile).constData()),
                      0);
        } else {
            QFile source(zones + zone);
            ASSERT_TRUE(source.open(QIODevice::ReadOnly));
            QFile::remove(zoneFile);
            QFile target(zoneFile);
            ASSERT_TRUE(target.open(QIODevice::WriteOnly));
            target.write(source.readAll());
        }
        const int before = heard;
        ASSERT_TRUE(testsupport::waitUntil([&] { return heard > before; }));
        EXPECT_EQ(foundation::UserCalendar::current().timeZone().id(), zone.toLatin1());
        EXPECT_EQ(foundation::UserCalendar::current().firstWeekday(), 2);
        EXPECT_EQ(foundation::UserCalendar::current().minimumDaysInFirstWeek(), 4);
    }
}

}  // namespace

// The state file is written in the background, in order: the state's end (a
// quit right after a change) leaves the last state on disk, never an older
// one after it.
TEST(ReminderState, BackgroundSavesEndWithTheLastStateOnDisk) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("state/reminders.json"));
    {
        ReminderState state(path);
        state.load(1000);
        for (int i = 0; i < 20; ++i) {
            state.markGiven(QStringLiteral("alarm-%1").arg(i), 1000 + i);
            state.setLastChecked(1000 + i);
            state.saveInBackground();
            EXPECT_FALSE(state.isDirty());
        }
    }
    ReminderState again(path);
    again.load(5000);
    EXPECT_EQ(again.lastChecked(), 1019);
    for (int i = 0; i < 20; ++i) EXPECT_TRUE(again.wasGiven(QStringLiteral("alarm-%1").arg(i)));
    // A save that waits sees what the background ones left.
    again.markGiven(QStringLiteral("alarm-20"), 2000);
    ASSERT_TRUE(again.save());
    ReminderState third(path);
    third.load(5000);
    EXPECT_TRUE(third.wasGiven(QStringLiteral("alarm-20")));
}

// The state file is Zolt's own: the user's alone, whatever the umask, a link
// in its place replaced and not followed, and a named pipe there neither
// hangs the reminders (the service's window stayed black) nor is replaced.
TEST(ReminderState, TheStateFileIsTheUsersAloneWhateverLiesAtItsPath) {
    for (const testsupport::Planted planted : testsupport::kPlantedCases) {
        SCOPED_TRACE(testsupport::plantedName(planted));
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("state/reminders.json"));
        const auto write = [&] {
            ReminderState state(path);
            std::atomic<bool> loaded{false};
            std::thread loading([&] {
                state.load(1000);
                loaded = true;
            });
            if (!testsupport::waitUntil([&] { return loaded.load(); }, 60)) {
                // Stuck in opening the pipe: a writer lets it go on.
                const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_NONBLOCK);
                if (fd >= 0) ::close(fd);
                ADD_FAILURE() << "reading the state waits on what is at its path";
            }
            loading.join();
            state.markGiven(QStringLiteral("alarm"), 1000);
            return state.save();
        };
        EXPECT_EQ(testsupport::ownFileProblem(planted, path, dir.filePath(QStringLiteral("aside")),
                                              write),
                  QString());
    }
}

// One store has one state and one reminder role, whichever way it is named:
// through a link, or by a path with "..".
TEST(ReminderState, OneStoreHasOneStateFileWhicheverWayItIsNamed) {
    QTemporaryDir dir;
    const QString store = dir.filePath(QStringLiteral("store"));
    ASSERT_TRUE(QDir().mkpath(store));
    ASSERT_TRUE(QFile::link(store, dir.filePath(QStringLiteral("link"))));
    const QString state = ReminderState::defaultPathFor(store);
    EXPECT_EQ(ReminderState::defaultPathFor(dir.filePath(QStringLiteral("link"))), state);
    EXPECT_EQ(ReminderState::defaultPathFor(store + QStringLiteral("/../store/")), state);
    EXPECT_NE(ReminderState::defaultPathFor(dir.filePath(QStringLiteral("other"))), state);
}

// A state that cannot be written is logged once, in the window's process as
// before, and written again with the next change.
TEST_P(ReminderSchedulerTest, AStateFileThatCannotBeWrittenIsToldAndTriedAgain) {
    ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("blocked"))));
    QFile blocker(dir.filePath(QStringLiteral("blocked/state")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.write("a file where a folder should be");
    blocker.close();
    const QString path = dir.filePath(QStringLiteral("blocked/state/reminders.json"));
    write(QStringLiteral("lunch"),
          timed(QStringLiteral("lunch"), t0.addSecs(1800), alarm(QStringLiteral(":-PT10M"))));
    foundation::LogCapture log;
    Reminding r(root(), path, now0, GetParam());
    r.clock.setNow(now0 + 1200);
    ASSERT_EQ(r.shown.shown.size(), 1u);
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return log.count(QStringLiteral("cannot be written")) == 1; }));
    EXPECT_TRUE(log.contains(path));
    EXPECT_TRUE(r.state.isDirty()) << "written again with the next change";
}

// Which calendars remind: every writable calendar of events until its menu
// turns it off; birthdays, holidays, markers, subscriptions and folders this
// user cannot write only once turned on; task lists never.
TEST(ReminderCalendars, WritableEventCalendarsRemindUnlessTheSettingSaysOtherwise) {
    struct Case {
        const char* name;
        QString storeType;
        bool holdsTasks, folderWritable;
        int calendarType;  // the window's kind of the calendar; 0: no entry
        QVariant reminds;  // the calendar menu's setting; invalid: never set
        bool expected;
    };
    const QString local = calstore::CalendarTypeLocal;
    const Case cases[] = {
        {"a new calendar", local, false, true, 0, {}, true},
        {"a normal one", local, false, true, ::Calendar::kTypeNormal, {}, true},
        {"on a server", calstore::CalendarTypeCalendarServer, false, true, 0, {}, true},
        {"turned off", local, false, true, ::Calendar::kTypeNormal, false, false},
        {"holidays", local, false, true, ::Calendar::kTypeHoliday, {}, false},
        {"birthdays", local, false, true, ::Calendar::kTypeBirthday, {}, false},
        {"the store's birthdays", calstore::CalendarTypeBirthday, false, true, 0, {}, false},
        {"markers", local, false, true, ::Calendar::kTypeMarker, {}, false},
        {"a subscription", calstore::CalendarTypeSubscription, false, true, 0, {}, false},
        {"a folder not writable", local, false, false, 0, {}, false},
        {"holidays turned on", local, false, true, ::Calendar::kTypeHoliday, true, true},
        {"a task list", local, true, true, 0, {}, false},
        {"a task list turned on", local, true, true, ::Calendar::kTypeNormal, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::shared_ptr<calstore::Calendar> calendar = calstore::Calendar::calendar();
        calendar->setType(c.storeType);
        calendar->setHoldsTasks(c.holdsTasks);
        calendar->setFolderWritable(c.folderWritable);
        QVariantMap entry;
        if (c.calendarType != 0) entry.insert(QStringLiteral("Calendar Type"), c.calendarType);
        if (c.reminds.isValid()) entry.insert(ReminderCalendars::remindsKey, c.reminds);
        QVariantMap prefs;
        if (!entry.isEmpty()) prefs.insert(calendar->uid(), entry);
        EXPECT_EQ(ReminderCalendars::reminds(prefs, *calendar), c.expected);
    }
}
