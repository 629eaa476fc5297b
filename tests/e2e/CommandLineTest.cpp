// The command line: --help and --version answer on the terminal and end the
// program without a window system (no display at all), and a mistyped option
// is reported as one.
#include "BuildInfo.h"
#include "e2e/Desktop.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

struct Outcome {
    int exitCode = -1;
    QString out, err;
};

// The built program with `args` and no display of any kind, on a scratch
// store and settings.
Outcome runWithoutDisplay(const QStringList& args) {
    QTemporaryDir scratch;
    QProcessEnvironment env = e2e::environmentWithoutDisplay(scratch);
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(ZOLT_E2E_APP), args);
    Outcome run;
    if (!p.waitForFinished(30000)) {
        p.kill();
        p.waitForFinished();
        return run;
    }
    run.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    run.out = QString::fromLocal8Bit(p.readAllStandardOutput());
    run.err = QString::fromLocal8Bit(p.readAllStandardError());
    return run;
}

TEST(CommandLine, HelpNamesTheOptionsAndTheEnvironmentWithoutADisplay) {
    for (const char* option : {"--help", "-h"}) {
        SCOPED_TRACE(option);
        const Outcome run = runWithoutDisplay({QString::fromLatin1(option)});
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        for (const char* text :
             {"Usage: zolt", "--version", "--reminders", "ZOLT_STORE_DIR",
              "$XDG_DATA_HOME/zolt/calendars", "ZOLT_DEFAULTS",
              "$XDG_CONFIG_HOME/zolt/Defaults.plist", "ZOLT_CLOUD_DIR", "$XDG_DATA_HOME/zolt/cloud",
              "QT_LOGGING_RULES", "\"zolt.*.debug=true\""})
            EXPECT_TRUE(run.out.contains(QString::fromLatin1(text))) << text << "\n"
                                                                     << run.out.toStdString();
        EXPECT_TRUE(run.err.isEmpty()) << run.err.toStdString();
    }
}

TEST(CommandLine, VersionAnswersTheVersionWithoutADisplay) {
    const Outcome run = runWithoutDisplay({QStringLiteral("--version")});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    // The version the build was made with, as the About window and the
    // metainfo name it.
    EXPECT_EQ(run.out, QStringLiteral("zolt " ZOLT_VERSION "\n"));
    EXPECT_TRUE(run.err.isEmpty()) << run.err.toStdString();
}

TEST(CommandLine, AMistypedOptionOrArgumentIsReported) {
    for (const QStringList& args :
         {QStringList{QStringLiteral("--verison")}, QStringList{QStringLiteral("calendar.ics")}}) {
        SCOPED_TRACE(args.join(' ').toStdString());
        const Outcome run = runWithoutDisplay(args);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_TRUE(run.err.contains(QString(args.first()).remove(QLatin1Char('-'))))
            << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(QStringLiteral("zolt --help"))) << run.err.toStdString();
        EXPECT_TRUE(run.out.isEmpty());
    }
}

}  // namespace
