// The main of every test program: a QApplication on the offscreen platform
// (unless a display is asked for explicitly) and GoogleTest.
#include "platform/foundation/Threads.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
    // Tests never touch the user's own store, settings or cloud folder: unless a
    // test says otherwise they live in a folder of this run, removed at the end.
    QTemporaryDir scratch;
    const QByteArray root = QFile::encodeName(scratch.path());
    // The offscreen screen is a desktop's, large enough for every window at the
    // size it is made with (windows are fitted into the screen they open on);
    // tests of smaller screens give the kit screens of their own.
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (!platform || std::strcmp(platform, "offscreen") == 0) {
        QFile config(scratch.filePath(QStringLiteral("screen.json")));
        if (config.open(QIODevice::WriteOnly) &&
            config.write(
                R"({"screens": [{"name": "desktop", "x": 0, "y": 0, "width": 1920,)"
                R"( "height": 1200, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})") > 0) {
            config.close();
            setenv("QT_QPA_PLATFORM",
                   ("offscreen:configfile=" + QFile::encodeName(config.fileName())).constData(), 1);
        } else {
            setenv("QT_QPA_PLATFORM", "offscreen", 1);
        }
    }
    setenv("ZOLT_STORE_DIR", (root + "/store").constData(), 0);
    setenv("ZOLT_DEFAULTS", (root + "/Defaults.plist").constData(), 0);
    setenv("ZOLT_CLOUD_DIR", (root + "/cloud").constData(), 0);
    // The reminders' state and the autostart entries of the run's own.
    setenv("XDG_STATE_HOME", (root + "/state").constData(), 1);
    setenv("XDG_CONFIG_HOME", (root + "/config").constData(), 1);
    // The store's index lies in the cache folder.
    setenv("XDG_CACHE_HOME", (root + "/cache").constData(), 1);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    // Jobs the tests started must not outlive the application object.
    foundation::waitForThreads(120.0);
    return result;
}
