/*
 * Checks that a single store answers range queries from eight threads at once exactly as it
 * answered them beforehand on one thread. The store holds three calendars of mixed series built by
 * fill. Twenty-four random spans are each queried once up front, and the flattened result is kept
 * as the expected answer. The worker threads then repeat those queries while the main thread keeps
 * calling calendars() and eventWithUIDOccurrence. Every difference from the expected answer is
 * counted.
 */
#include "StoreTestSupport.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace calstore;
using namespace storetest;

namespace {

// Flattens each event to one string of its UID, start and end in the zone, calendar title and
// summary, joined by '|'. A comparison of two such lists therefore also fails when the same events
// come back in a different order.
QStringList describe(const QList<EventPtr>& events) {
    QStringList out;
    for (const auto& e : events)
        out << e->uid() + QLatin1Char('|') + inZone(e->startDate()) + QLatin1Char('|') +
                   inZone(e->endDate()) + QLatin1Char('|') + e->calendar()->title() +
                   QLatin1Char('|') + e->title();
    return out;
}

// A store of every kind of series: single, all-day, timed in two zones and UTC,
// repeating by the store's own expansion and by libical's, with exclusions and
// changed occurrences.
void fill(StoreDir& dir) {
    // Series with index i take their rule from this list at i modulo 6, so each rule kind recurs
    // across the 40 events.
    const QStringList rules = {
        QStringLiteral("FREQ=DAILY;COUNT=40"),
        QStringLiteral("FREQ=WEEKLY;BYDAY=MO,TH"),
        QStringLiteral("FREQ=MONTHLY;BYDAY=-1FR"),
        QStringLiteral("FREQ=YEARLY;BYMONTH=3,9"),
        QStringLiteral("FREQ=MONTHLY;BYDAY=MO,TU;BYSETPOS=1"),
        QStringLiteral("FREQ=HOURLY;INTERVAL=7;COUNT=300"),
    };
    const QStringList starts = {QStringLiteral("DTSTART;TZID=Europe/Berlin:20240105T090000"),
                                QStringLiteral("DTSTART;TZID=America/New_York:20231230T170000"),
                                QStringLiteral("DTSTART:20240210T120000Z"),
                                QStringLiteral("DTSTART;VALUE=DATE:20240301")};
    for (int c = 0; c < 3; ++c) {
        const QString folder = QStringLiteral("cal%1").arg(c);
        dir.addCalendar(folder, QStringLiteral("Calendar %1").arg(c));
        for (int i = 0; i < 40; ++i) {
            const QString uid = QStringLiteral("e%1-%2").arg(c).arg(i);
            QStringList props{starts[i % starts.size()], QStringLiteral("SUMMARY:Event ") + uid};
            // Index 3 of starts is the all-day DTSTART, which gets no DURATION; every other start
            // gets 30 to 90 minutes.
            if (i % starts.size() != 3)
                props << QStringLiteral("DURATION:PT%1M").arg(30 + 15 * (i % 5));
            // Every third event (i divisible by 3) stays a single occurrence without an RRULE.
            if (i % 3 != 0) props << QStringLiteral("RRULE:") + rules[i % rules.size()];
            QStringList lines = vevent(uid, props);
            // Events 1, 8, 15, 22, 29 and 36 of each calendar also get an override for the New
            // York start. Of these, only event 1 both starts at that time and repeats, on the
            // weekly Monday and Thursday rule.
            if (i % 7 == 1) {
                lines << vevent(
                    uid, {QStringLiteral("RECURRENCE-ID;TZID=America/New_York:20231230T170000"),
                          QStringLiteral("DTSTART;TZID=America/New_York:20240102T080000"),
                          QStringLiteral("DURATION:PT2H"), QStringLiteral("SUMMARY:Moved")});
            }
            dir.write(folder, uid + QStringLiteral(".ics"), calendarText(lines));
        }
    }
}

}  // namespace

class StoreThreadsFixture : public BerlinFixture {};

TEST_F(StoreThreadsFixture, ConcurrentQueriesAnswerWhatOneThreadWould) {
    StoreDir dir;
    fill(dir);
    const auto store = dir.open();
    const auto calendars = store->calendars();
    ASSERT_EQ(calendars.size(), 3);

    struct Span {
        QDateTime from, to;
        QStringList expected;
    };
    std::vector<Span> spans;
    // The fixed seed makes the same 24 spans on every run. Each span starts on a whole hour up to
    // 400 days after 1 December 2023 and lasts from 1 hour to 60 days.
    QRandomGenerator rng(99);
    for (int i = 0; i < 24; ++i) {
        const QDateTime from = berlinAt(2023, 12, 1).addSecs(qint64(rng.bounded(400 * 24)) * 3600);
        const QDateTime to = from.addSecs(qint64(1 + rng.bounded(60 * 24)) * 3600);
        spans.push_back({from, to, describe(query(store, from, to))});
    }
    // Guards against a run whose first spans are both empty, where matching answers would prove
    // little.
    ASSERT_FALSE(spans[0].expected.isEmpty() && spans[1].expected.isEmpty());

    std::atomic<int> mismatches{0};
    std::atomic<int> done{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 6; ++round) {
                for (size_t i = 0; i < spans.size(); ++i) {
                    // Each thread starts its walk five spans further on than the one before, so
                    // different queries overlap in time.
                    const Span& span = spans[(i + size_t(t) * 5) % spans.size()];
                    if (describe(query(store, span.from, span.to)) != span.expected) ++mismatches;
                }
            }
            ++done;
        });
    }
    // The main thread keeps reading meanwhile.
    int reads = 0;
    // The main thread stops polling only after all eight workers have raised done.
    while (done < 8) {
        EXPECT_EQ(store->calendars().size(), 3);
        const auto e = store->eventWithUIDOccurrence(QStringLiteral("e0-1"), QDateTime());
        EXPECT_TRUE(e);
        ++reads;
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(mismatches, 0);
    EXPECT_GT(reads, 0);
}
