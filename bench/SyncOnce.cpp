// Syncs one calendar account once, as the program's sync does, and prints
// how long it took: "<seconds> <downloaded> <uploaded>" (used by
// compare-vdirsyncer.sh). The password is read from standard input.
//
//   zolt-sync-once URL USER STORE STATE < password

#include "platform/sync/AccountSync.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMetaObject>
#include <QTextStream>

#include <cstdio>
#include <thread>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 5) {
        std::fprintf(stderr, "usage: zolt-sync-once URL USER STORE STATE < password\n");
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
    std::thread worker([&] {
        QElapsedTimer timer;
        timer.start();
        result = calsync::AccountSync(settings).run();
        nanoseconds = timer.nsecsElapsed();
        QMetaObject::invokeMethod(
            &app, [] { QCoreApplication::quit(); }, Qt::QueuedConnection);
    });
    app.exec();
    worker.join();
    if (!result.ok) {
        std::fprintf(stderr, "the sync failed: %s\n", qPrintable(result.error));
        return 1;
    }
    std::printf("%.4f %d %d\n", double(nanoseconds) / 1e9, result.downloaded, result.uploaded);
    return 0;
}
