// Syncs one calendar account once, as the program's sync does, and prints
// how long it took: "<seconds> <CPU seconds> <downloaded> <uploaded>", the
// CPU time being this process's own (all its threads) during the sync, what
// it costs this machine beside the server's time (used by
// compare-vdirsyncer.sh). The password is read from standard input.
//
// With --again the account is synced twice in the one process and the
// second sync is measured: a sync of the running program, whose memory was
// used before, rather than the first one of a new process.
//
//   zolt-sync-once [--again] URL USER STORE STATE < password

#include "platform/sync/AccountSync.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMetaObject>
#include <QTextStream>

#include <sys/resource.h>
#include <cstdio>
#include <thread>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments();
    const bool again = args.size() > 1 && args.at(1) == QLatin1String("--again");
    if (again) args.removeAt(1);
    if (args.size() != 5) {
        std::fprintf(stderr, "usage: zolt-sync-once [--again] URL USER STORE STATE < password\n");
        return 2;
    }
    calsync::AccountSync::Settings settings;
    settings.accountId = QStringLiteral("bench");
    settings.url = QUrl(args.at(1));
    settings.user = args.at(2);
    settings.password = QTextStream(stdin).readLine();
    settings.storeRoot = args.at(3);
    settings.stateFolder = args.at(4);
    settings.timeoutSeconds = 600;
    // As in the program: on a thread of its own, never the main one.
    calsync::AccountSync::Result result;
    qint64 nanoseconds = 0;
    double cpuSeconds = 0;
    const auto cpu = [] {
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
               double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    };
    std::thread worker([&] {
        if (again) result = calsync::AccountSync(settings).run();
        QElapsedTimer timer;
        const double cpuBefore = cpu();
        timer.start();
        result = calsync::AccountSync(settings).run();
        nanoseconds = timer.nsecsElapsed();
        cpuSeconds = cpu() - cpuBefore;
        QMetaObject::invokeMethod(
            &app, [] { QCoreApplication::quit(); }, Qt::QueuedConnection);
    });
    app.exec();
    worker.join();
    if (!result.ok) {
        std::fprintf(stderr, "the sync failed: %s\n", qPrintable(result.error));
        return 1;
    }
    std::printf("%.4f %.4f %d %d\n", double(nanoseconds) / 1e9, cpuSeconds, result.downloaded,
                result.uploaded);
    return 0;
}
