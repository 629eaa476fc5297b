// The real program's window while a calendar account's events arrive: a
// local Radicale holds one calendar of N generated events (none downloaded
// yet), the password is in a Secret Service on a private bus, and the program
// starts offscreen on an empty store. Once the window has settled, the
// account is set up and synced through the source list's Sync Now, and the
// measuring process reports:
//  - download_s: from Sync Now until every event is on the year pages (the
//    shown year and its two neighbours hold all of them) and the sync ended;
//  - stall_download_ms: the longest the main thread left a question
//    unanswered meanwhile;
//  - changed_s and stall_changed_ms: the same for a sync that brings one
//    event changed on the server (moved to another day of the shown year).
// BENCH_STALL_STACKS=<ms> writes the main thread's stacks of the stalls
// longer than that (see MainThreadWatch.h; stall-stacks.py sums them up).
//
// Radicale (tools/setup.sh), dbus-daemon and gnome-keyring must be installed.
#include "MainThreadWatch.h"
#include "ProgramBenchmark.h"

#include "support/dav/SecretService.h"

#include "data/AccountCenter.h"
#include "data/CalendarSources.h"
#include "data/YearViewEventLoader.h"
#include "platform/sync/AccountList.h"
#include "platform/sync/DavClient.h"
#include "platform/sync/SecretStore.h"
#include "shell/AppDelegate.h"
#include "shell/MainWindowCtrl.h"
#include "sources/AccountGroupMenu.h"
#include "yearview/YearView.h"
#include "yearview/YearViewScroller.h"

#include <QDate>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <atomic>
#include <thread>

namespace {

using bench::Clock;
using bench::Figures;
using bench::msSince;
using bench::runUntil;
using bench::StallWatch;

const QString kAccountId = QStringLiteral("bench-account");
const QString kUser = QStringLiteral("alice");
const QString kPassword = QStringLiteral("secret");
const QString kChangedUid = QStringLiteral("bench-00042");
const QString kChangedTitle = QStringLiteral("Changed on the server");

// Event `i` of the generated calendar: over the three years around `year`,
// one in ten weekly for ten weeks.
QByteArray generatedEvent(int i, int year) {
    const int day = 1 + i % 28;
    const int month = 1 + (i / 28) % 12;
    const int y = year - 1 + (i / 336) % 3;
    const int hour = 8 + i % 10;
    const QString start = QStringLiteral("%1%2%3T%4")
                              .arg(y, 4, 10, QLatin1Char('0'))
                              .arg(month, 2, 10, QLatin1Char('0'))
                              .arg(day, 2, 10, QLatin1Char('0'))
                              .arg(hour, 2, 10, QLatin1Char('0'));
    return QStringLiteral(
               "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//bench//EN\r\n"
               "BEGIN:VEVENT\r\nUID:bench-%1\r\nDTSTAMP:20250101T000000Z\r\n"
               "DTSTART:%2\r\nDTEND:%3\r\nSUMMARY:Event %4\r\n"
               "LOCATION:Room %5\r\nDESCRIPTION:Generated for the sync benchmark\r\n"
               "%6END:VEVENT\r\nEND:VCALENDAR\r\n")
        .arg(i, 5, 10, QLatin1Char('0'))
        .arg(start + QStringLiteral("0000Z"), start + QStringLiteral("3000Z"))
        .arg(i)
        .arg(i % 40)
        .arg(i % 10 == 0 ? QStringLiteral("RRULE:FREQ=WEEKLY;COUNT=10\r\n") : QString())
        .toUtf8();
}

// -- In the measuring process

QUrl serverUrl() {
    return QUrl(qEnvironmentVariable("ZOLT_BENCH_DAV_URL"));
}

// The distinct events on the three year pages around `year`, and whether
// the event of `uid` is on `day`/`month` of `year` with `title`.
struct PageLook {
    int events = 0;
    bool changedShown = false;
};
PageLook lookAtPages(int year) {
    PageLook look;
    YearViewScroller* area = bench::yearArea();
    if (!area) return look;
    QSet<QString> uids;
    uids.reserve(qEnvironmentVariableIntValue("ZOLT_BENCH_EVENTS"));
    for (int slot = 0; slot < 3; ++slot) {
        YearView* page = area->yearView(slot);
        if (!page) return look;
        for (int month = 1; month <= 12; ++month)
            for (int day = 1; day <= 31; ++day) {
                const YearViewCell::EventListPtr events = page->eventsForDayAndMonth(day, month);
                if (!events) continue;
                for (const EventDayPtr& record : *events) {
                    if (!record || !record->event()) continue;
                    const QString& uid = record->event()->uid();
                    uids.insert(uid);
                    if (uid == kChangedUid && page->year() == year && month == 2 && day == 15 &&
                        record->event()->title() == kChangedTitle)
                        look.changedShown = true;
                }
            }
    }
    look.events = int(uids.size());
    return look;
}

// Syncs the account through the source list's Sync Now and runs the event
// loop until the sync has ended, the pages are loaded and `complete` holds;
// the time that took in milliseconds, negative when it never did.
double syncUntil(int year, const std::function<bool(const PageLook&)>& complete) {
    const auto start = Clock::now();
    double tookMs = -1;
    AccountGroupMenu::syncNow(kAccountId);
    const bool held = runUntil(
        [&] {
            // The look at the pages is the measuring's own work on the main
            // thread: taken only once no change is on its way to them.
            const std::shared_ptr<AccountCenter> accounts = AccountCenter::shared();
            if (accounts->isSyncing(kAccountId)) return false;
            if (const calsync::AccountStatus status = accounts->status(kAccountId);
                status.state != calsync::AccountStatus::State::Synced)
                bench::failMeasuring(qPrintable("the sync failed: " + status.error));
            if (!bench::pagesLoaded(year)) return false;
            const std::shared_ptr<CalendarSources> sources = YearViewEventLoader::calendarSources();
            if ((sources && sources->hasUndeliveredEventChanges()) ||
                YearViewEventLoader::eventUpdatesUnderway())
                return false;
            if (!complete(lookAtPages(year))) return false;
            tookMs = msSince(start);
            return true;
        },
        300, 600000);
    return held ? tookMs : -1;
}

void measureSyncInWindow() {
    StallWatch watch;
    MainWindowCtrl* window = MainWindowCtrl::sharedWinController();
    if (!runUntil([] { return AppDelegate::obj() && AppDelegate::obj()->launchFinished(); }, 0))
        bench::failMeasuring("the window did not start");
    auto* page = qobject_cast<YearView*>(window->currentYearView());
    if (!page) bench::failMeasuring("no year page");
    const int year = page->year();
    if (!runUntil([year] { return bench::pagesLoaded(year); }, 1000))
        bench::failMeasuring("the year pages did not load");

    // The account as the account sheet keeps it; its password is in the
    // Secret Service already.
    calsync::Account account;
    account.id = kAccountId;
    account.description = QStringLiteral("Bench");
    account.url = serverUrl();
    account.user = kUser;
    account.intervalMinutes = AccountCenter::kManualMinutes;
    QString why;
    if (!calsync::AccountList::save(calsync::AccountList::defaultPath(), {account}, &why))
        bench::failMeasuring(qPrintable(why));

    const int events = qEnvironmentVariableIntValue("ZOLT_BENCH_EVENTS");
    watch.takeLongest();
    const double downloadMs =
        syncUntil(year, [events](const PageLook& look) { return look.events == events; });
    if (downloadMs < 0) bench::failMeasuring("the events did not all come to the pages");
    const double downloadStall = watch.takeLongest();

    // Another device moves one event to 15 February of the shown year.
    calsync::DavResponse put;
    std::atomic<bool> sent{false};
    std::thread phone([&] {
        calsync::DavClient::Options options;
        options.origin = serverUrl();
        options.user = kUser;
        options.password = kPassword;
        calsync::DavClient client(options);
        const QString date = QStringLiteral("%1").arg(year, 4, 10, QLatin1Char('0')) + "0215";
        const QByteArray ics = QStringLiteral(
                                   "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//bench//EN\r\n"
                                   "BEGIN:VEVENT\r\nUID:%1\r\nDTSTAMP:20250101T000000Z\r\n"
                                   "DTSTART:%2T100000Z\r\nDTEND:%2T110000Z\r\nSUMMARY:%3\r\n"
                                   "END:VEVENT\r\nEND:VCALENDAR\r\n")
                                   .arg(kChangedUid, date, kChangedTitle)
                                   .toUtf8();
        put = client.send(
            calsync::DavRequest{"PUT",
                                serverUrl().resolved(QUrl(kUser + "/work/" + kChangedUid + ".ics")),
                                ics,
                                {{"Content-Type", "text/calendar; charset=utf-8"}}});
        sent = true;
    });
    // The main thread answers meanwhile: its wait is not the sync's.
    runUntil([&sent] { return sent.load(); }, 100);
    phone.join();
    if (!put.ok()) bench::failMeasuring(qPrintable(put.describe()));
    watch.takeLongest();
    const double changedMs =
        syncUntil(year, [](const PageLook& look) { return look.changedShown; });
    if (changedMs < 0) bench::failMeasuring("the changed event did not come to the page");
    const double changedStall = watch.takeLongest();

    bench::finishMeasuring({{"download_s", downloadMs / 1000},
                            {"stall_download_ms", downloadStall},
                            {"changed_s", changedMs / 1000},
                            {"stall_changed_ms", changedStall}});
}

// -- In the benchmark

quint16 freePort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// A Radicale on the loopback address whose calendar alice/work holds
// `events` generated events, written into its folder as it keeps them.
class Radicale final {
public:
    explicit Radicale(int events) {
        const QString program = QStandardPaths::findExecutable(QStringLiteral("radicale"));
        if (program.isEmpty()) {
            why_ = QStringLiteral("Radicale is not installed (tools/setup.sh installs it)");
            return;
        }
        const QString calendar = dir_.filePath(QStringLiteral("data/collection-root/alice/work"));
        QDir().mkpath(calendar);
        const int year = QDate::currentDate().year();
        auto write = [](const QString& path, const QByteArray& data) {
            QFile file(path);
            return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
        };
        bool written = write(calendar + "/.Radicale.props",
                             R"({"tag": "VCALENDAR", "D:displayname": "Work", )"
                             R"("ICAL:calendar-color": "#FF8800", )"
                             R"("C:supported-calendar-component-set": "VEVENT"})") &&
                       write(dir_.filePath(QStringLiteral("users")),
                             (kUser + ':' + kPassword + '\n').toUtf8());
        for (int i = 0; written && i < events; ++i)
            written =
                write(calendar + QStringLiteral("/bench-%1.ics").arg(i, 5, 10, QLatin1Char('0')),
                      generatedEvent(i, year));
        if (!written) {
            why_ = QStringLiteral("cannot write the server's folder");
            return;
        }
        port_ = freePort();
        process_.setProcessChannelMode(QProcess::MergedChannels);
        process_.setStandardOutputFile(dir_.filePath(QStringLiteral("server.log")));
        process_.start(program,
                       {QStringLiteral("--config"), QString(),
                        "--storage-filesystem-folder=" + dir_.filePath(QStringLiteral("data")),
                        QStringLiteral("--server-hosts=127.0.0.1:%1").arg(port_),
                        QStringLiteral("--auth-type=htpasswd"),
                        "--auth-htpasswd-filename=" + dir_.filePath(QStringLiteral("users")),
                        QStringLiteral("--auth-htpasswd-encryption=plain"),
                        QStringLiteral("--logging-level=warning")});
        QDeadlineTimer deadline(60000);
        while (!deadline.hasExpired() && process_.state() != QProcess::NotRunning) {
            QTcpSocket probe;
            probe.connectToHost(QStringLiteral("127.0.0.1"), port_);
            if (probe.waitForConnected(1000)) {
                running_ = true;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        if (!running_) {
            why_ = QStringLiteral("Radicale did not start");
            return;
        }
        // The server's first look at its files and its first sync token of
        // them (each takes it many seconds on 10,000 events), outside every
        // figure.
        calsync::DavClient::Options options;
        options.origin = url();
        options.user = kUser;
        options.password = kPassword;
        options.timeoutSeconds = 600;
        calsync::DavClient client(options);
        client.send(calsync::DavRequest::xml(
            "PROPFIND", url().resolved(QUrl(kUser + "/work/")),
            R"(<?xml version="1.0"?><propfind xmlns="DAV:"><prop><getetag/></prop></propfind>)",
            "1"));
        client.send(calsync::DavRequest::xml(
            "PROPFIND", url().resolved(QUrl(kUser + "/")),
            R"(<?xml version="1.0"?><propfind xmlns="DAV:"><prop><sync-token/></prop></propfind>)",
            "1"));
    }
    ~Radicale() {
        if (process_.state() == QProcess::NotRunning) return;
        process_.terminate();
        if (!process_.waitForFinished(10000)) process_.kill();
        process_.waitForFinished(10000);
    }
    Radicale(const Radicale&) = delete;
    Radicale& operator=(const Radicale&) = delete;

    bool running() const { return running_; }
    QString why() const { return why_; }
    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(port_)); }

private:
    QTemporaryDir dir_;
    QProcess process_;
    quint16 port_ = 0;
    bool running_ = false;
    QString why_;
};

// The first download of the account's N events into the running window,
// then a sync with one event changed.
void BM_SyncIntoWindow(benchmark::State& state) {
    synctest::SecretService& keyring = synctest::SecretService::shared();
    if (!keyring.running()) {
        state.SkipWithError(qPrintable(keyring.skipReason()));
        return;
    }
    const int events = int(state.range(0));
    // One server for every round: each starts on an empty store, so that its
    // first sync downloads every event again.
    const Radicale server(events);
    if (!server.running()) {
        state.SkipWithError(qPrintable(server.why()));
        return;
    }
    QString why;
    if (!calsync::SecretStore::store(kAccountId, QStringLiteral("Bench"), kPassword, &why)) {
        state.SkipWithError(qPrintable(why));
        return;
    }
    Figures figures;
    while (state.KeepRunning()) {
        QTemporaryDir scratch;
        QDir().mkpath(scratch.filePath(QStringLiteral("store")));
        QProcessEnvironment env;
        keyring.addTo(env);
        env.insert(QStringLiteral("XDG_CACHE_HOME"), scratch.filePath(QStringLiteral("cache")));
        env.insert(QStringLiteral("XDG_STATE_HOME"), scratch.filePath(QStringLiteral("state")));
        env.insert(QStringLiteral("ZOLT_BENCH_DAV_URL"), server.url().toString());
        env.insert(QStringLiteral("ZOLT_BENCH_EVENTS"), QString::number(events));
        figures = bench::measureInProcess(scratch.filePath(QStringLiteral("store")), env);
        state.SetIterationTime(figures.empty() ? 0 : figures.at(QStringLiteral("download_s")));
    }
    bench::reportFigures(state, figures,
                         {"download_s", "stall_download_ms", "changed_s", "stall_changed_ms"});
}

}  // namespace

BENCHMARK(BM_SyncIntoWindow)
    ->Arg(10000)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    return bench::programBenchmarkMain(argc, argv, &measureSyncInWindow);
}
