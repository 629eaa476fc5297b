// Importing a file of 10,000 events into an empty calendar (reading and
// checking the file, then writing one file per event) and exporting the
// calendars of the 10k sample store as one file; with the process's peak
// resident memory.
#include "SampleStore.h"

#include "platform/store/IcsExport.h"
#include "platform/store/IcsImport.h"
#include "platform/store/Store.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

// The peak resident memory of the process so far, in MiB.
double peakMiB() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024;
    return 0;
}

// 10,000 events as other programs write them: zoned, in UTC, all-day and
// weekly, with a zone definition, attendees, an alarm and categories.
QByteArray tenThousandEvents() {
    QByteArray text =
        "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Example//Club//EN\r\n"
        "BEGIN:VTIMEZONE\r\nTZID:Europe/Berlin\r\nBEGIN:STANDARD\r\nDTSTART:19701025T030000\r\n"
        "RRULE:FREQ=YEARLY;BYMONTH=10;BYDAY=-1SU\r\nTZOFFSETFROM:+0200\r\nTZOFFSETTO:+0100\r\n"
        "END:STANDARD\r\nBEGIN:DAYLIGHT\r\nDTSTART:19700329T020000\r\n"
        "RRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU\r\nTZOFFSETFROM:+0100\r\nTZOFFSETTO:+0200\r\n"
        "END:DAYLIGHT\r\nEND:VTIMEZONE\r\n";
    for (int i = 0; i < 10000; ++i) {
        const QDate day = QDate(2024, 1, 1).addDays(i % 1000);
        const QByteArray date = day.toString(QStringLiteral("yyyyMMdd")).toLatin1();
        const QByteArray n = QByteArray::number(i);
        text += "BEGIN:VEVENT\r\nUID:bench-" + n + "@example.org\r\nDTSTAMP:20240101T000000Z\r\n";
        switch (i % 4) {
            case 0:
                text += "DTSTART;TZID=Europe/Berlin:" + date +
                        "T090000\r\nDTEND;TZID=Europe/Berlin:" + date + "T100000\r\n";
                break;
            case 1:
                text += "DTSTART:" + date + "T143000Z\r\nDURATION:PT45M\r\n";
                break;
            case 2:
                text += "DTSTART;VALUE=DATE:" + date + "\r\n";
                break;
            default:
                text += "DTSTART;TZID=Europe/Berlin:" + date +
                        "T180000\r\nDURATION:PT2H\r\nRRULE:FREQ=WEEKLY;COUNT=10\r\n";
        }
        text += "SUMMARY:Club evening number " + n +
                "\r\nCATEGORIES:Club\r\nORGANIZER;CN=Ann:mailto:ann@example.org\r\n"
                "ATTENDEE;PARTSTAT=ACCEPTED;CN=Bob:mailto:bob@example.org\r\n"
                "BEGIN:VALARM\r\nACTION:DISPLAY\r\nDESCRIPTION:Reminder\r\nTRIGGER:-PT15M\r\n"
                "END:VALARM\r\nEND:VEVENT\r\n";
    }
    return text + "END:VCALENDAR\r\n";
}

void BM_ImportTenThousandEvents(benchmark::State& state) {
    QTemporaryDir source;
    const QString file = source.filePath(QStringLiteral("club.ics"));
    {
        QFile f(file);
        if (!f.open(QIODevice::WriteOnly) || f.write(tenThousandEvents()) < 0) {
            state.SkipWithError("the file to import could not be written");
            return;
        }
    }
    int imported = 0;
    // The stores of the rounds stay until the end: removing one round's 10,000
    // files is no part of the next round's import.
    std::vector<std::unique_ptr<QTemporaryDir>> roots;
    for (auto _ : state) {
        state.PauseTiming();
        roots.push_back(std::make_unique<QTemporaryDir>());
        const QString root = roots.back()->path();
        QDir(root).mkpath(QStringLiteral("club"));
        auto store = calstore::Store::openAt(root);
        state.ResumeTiming();
        const auto read = calstore::IcsImport::readFile(file);
        const auto result =
            store->importEvents(QStringLiteral("club"), calstore::IcsImport::importable({read}),
                                calstore::OnDuplicate::Skip, calstore::OnCancel::MarkCancelled);
        imported = result.imported;
        state.PauseTiming();
        if (!result.succeeded()) state.SkipWithError(qPrintable(result.error));
        store.reset();
        state.ResumeTiming();
    }
    state.counters["events"] = imported;
    state.counters["peak_MiB"] = peakMiB();
}

void BM_ExportTenThousandEvents(benchmark::State& state) {
    const auto store = calstore::Store::openAt(bench::SampleStore::cachedRoot(10000));
    QStringList uids;
    for (const auto& c : store->calendars()) uids << c->uid();
    qsizetype bytes = 0;
    for (auto _ : state) {
        QByteArray text;
        calstore::IcsExport::calendarsText(*store, uids, &text);
        bytes = text.size();
    }
    state.counters["MiB"] = double(bytes) / (1024 * 1024);
    state.counters["peak_MiB"] = peakMiB();
}

}  // namespace

BENCHMARK(BM_ImportTenThousandEvents)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->MeasureProcessCPUTime();
BENCHMARK(BM_ExportTenThousandEvents)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
