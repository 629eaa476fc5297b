// Scheduling the reminders after a change of the store, on the main thread:
// the 50k sample store with an alarm on every tenth event series (5k alarms),
// looked at as the scheduler does after each change, and the first look after
// the store has read its files.
#include "BenchMain.h"
#include "SampleStore.h"

#include "data/ReminderClock.h"
#include "data/ReminderScheduler.h"
#include "data/ReminderState.h"
#include "platform/store/Store.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include <memory>

namespace {

struct Discard final : ReminderScheduler::Presenter {
    int shown = 0;
    void present(const ReminderScheduler::Notice&) override { ++shown; }
    void withdraw(quint64) override {}
};

// A copy of the sample store whose every tenth series has a display alarm.
const QString& storeWithAlarms() {
    static QTemporaryDir dir;
    static const QString root = [] {
        const QString source = bench::SampleStore::cachedRoot(50000);
        const QString target = dir.filePath(QStringLiteral("store"));
        QDirIterator it(source, QDir::Files, QDirIterator::Subdirectories);
        int n = 0;
        while (it.hasNext()) {
            const QString path = it.next();
            const QString out = target + QLatin1Char('/') + QDir(source).relativeFilePath(path);
            QDir().mkpath(QFileInfo(out).absolutePath());
            QFile in(path);
            if (!in.open(QIODevice::ReadOnly)) continue;
            QByteArray text = in.readAll();
            if (path.endsWith(QStringLiteral(".ics")) && n++ % 10 == 0) {
                const qsizetype end = text.indexOf("END:VEVENT");
                if (end >= 0)
                    text.insert(end,
                                "BEGIN:VALARM\r\nACTION:DISPLAY\r\nDESCRIPTION:Reminder\r\n"
                                "TRIGGER:-PT15M\r\nEND:VALARM\r\n");
            }
            QFile file(out);
            if (file.open(QIODevice::WriteOnly)) file.write(text);
        }
        return target;
    }();
    return root;
}

// A busy day of the sample years.
constexpr qint64 kNow = 1718348400;  // 2024-06-14 07:00 UTC

void BM_ReminderLookAfterChange(benchmark::State& state) {
    const auto store = calstore::Store::openAt(storeWithAlarms());
    QTemporaryDir stateDir;
    ManualReminderClock clock(kNow);
    ReminderState reminderState(stateDir.filePath(QStringLiteral("reminders.json")));
    reminderState.load(kNow);
    Discard shown;
    ReminderScheduler scheduler(store, clock, reminderState, shown);
    scheduler.lookNow();  // the first look, as the start makes it
    for (auto _ : state) scheduler.lookNow();
    state.counters["next_wake_in_s"] = double(scheduler.nextWake() - kNow);
}

void BM_ReminderFirstLook(benchmark::State& state) {
    const auto store = calstore::Store::openAt(storeWithAlarms());
    QTemporaryDir stateDir;
    for (auto _ : state) {
        ManualReminderClock clock(kNow);
        ReminderState reminderState(stateDir.filePath(QStringLiteral("reminders.json")));
        reminderState.load(kNow);
        Discard shown;
        ReminderScheduler scheduler(store, clock, reminderState, shown);
        scheduler.lookNow();
    }
}

BENCHMARK(BM_ReminderLookAfterChange)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReminderFirstLook)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return bench::runWithApplication(argc, argv);
}
