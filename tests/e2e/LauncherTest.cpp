// The launcher (`zolt`): a command of the command line runs the program that
// links no window system's libraries, every other start the window's program,
// with the arguments unchanged; a launcher without its programs says why.
// Which program ran is read from what the dynamic loader mapped (LD_DEBUG):
// the launcher maps no Qt library, the command line's program Qt Core but not
// Qt Gui, the window's program Qt Gui.
#include "e2e/Desktop.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

const QString kLauncher = QStringLiteral(ZOLT_E2E_APP);

QString beside(const QString& program) {
    return QFileInfo(kLauncher).absolutePath() + QLatin1Char('/') + program;
}

enum class Ran { Nothing, CommandLine, Window };

const char* nameOf(Ran ran) {
    switch (ran) {
        case Ran::CommandLine:
            return "the command line's program";
        case Ran::Window:
            return "the window's program";
        case Ran::Nothing:
            break;
    }
    return "no program of Qt's";
}

struct Outcome {
    int exitCode = -1;  // -1: still running when the window showed (then ended)
    QString err;
    QString trace;  // the dynamic loader's lines
};

// Which program the loader's lines show: Qt Gui mapped is the window's.
Ran ranIn(const QString& trace) {
    if (trace.contains(QLatin1String("file=libQt6Gui.so"))) return Ran::Window;
    if (trace.contains(QLatin1String("file=libQt6Core.so"))) return Ran::CommandLine;
    return Ran::Nothing;
}

// Runs `program` with `args` on a scratch store and settings, without a
// display, the dynamic loader writing what it maps into a file. A start that
// `goesOn` (a window) is ended once the window's program has begun its own start.
Outcome runTraced(const QString& program, const QStringList& args, bool goesOn) {
    QTemporaryDir scratch;
    QProcessEnvironment env = e2e::environmentWithoutDisplay(scratch);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), scratch.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_STATE_HOME"), scratch.filePath(QStringLiteral("state")));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), scratch.filePath(QStringLiteral("cache")));
    env.insert(QStringLiteral("LD_DEBUG"), QStringLiteral("files"));
    env.insert(QStringLiteral("LD_DEBUG_OUTPUT"), scratch.filePath(QStringLiteral("trace")));
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(program, args);
    Outcome run;
    if (!p.waitForStarted(30000)) return run;
    const QString trace = scratch.filePath(QStringLiteral("trace.%1").arg(p.processId()));
    const auto traced = [&trace] {
        QFile f(trace);
        return f.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(f.readAll()) : QString();
    };
    const bool ended = e2e::waitFor(
        [&] {
            // The window's program once its own start ran: the C library
            // names the program only after the loader handed over control.
            const QString lines = goesOn ? traced() : QString();
            const auto gui = lines.indexOf(QLatin1String("file=libQt6Gui.so"));
            return p.state() == QProcess::NotRunning ||
                   (goesOn && gui >= 0 &&
                    lines.indexOf(QLatin1String("initialize program: "), gui) >= 0);
        },
        60.0);
    if (p.state() != QProcess::NotRunning) {
        p.kill();
        p.waitForFinished(30000);
    } else if (ended) {
        run.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
    }
    run.err = QString::fromLocal8Bit(p.readAllStandardError());
    run.trace = traced();
    return run;
}

TEST(Launcher, ACommandRunsTheCommandLineProgramAndTheRestTheWindow) {
    struct Case {
        QString program;
        QStringList args;
        Ran ran;
        int exitCode;  // -1: the window, ended once it ran
    };
    const QString launcher = kLauncher, commandLine = beside(QStringLiteral("zolt-cli"));
    const QString offscreen = QStringLiteral("offscreen");
    const std::vector<Case> cases = {
        {launcher, {QStringLiteral("--help")}, Ran::CommandLine, 0},
        {launcher, {QStringLiteral("-v")}, Ran::CommandLine, 0},
        {launcher, {QStringLiteral("--accounts")}, Ran::CommandLine, 0},
        // A command's usage error comes from the command line's program.
        {launcher,
         {QStringLiteral("--sync"), QStringLiteral("--user"), QStringLiteral("me")},
         Ran::CommandLine,
         2},
        {launcher, {QStringLiteral("--accounts"), QStringLiteral("extra")}, Ran::CommandLine, 2},
        {launcher,
         {QStringLiteral("-platform"), offscreen, QStringLiteral("--version")},
         Ran::CommandLine,
         0},
        // The toolkit's own -sync is no command.
        {launcher,
         {QStringLiteral("-platform"), offscreen, QStringLiteral("-sync")},
         Ran::Window,
         -1},
        {launcher, {QStringLiteral("-platform"), offscreen}, Ran::Window, -1},
        // What is no command's is the window program's to answer.
        {launcher, {QStringLiteral("calendar.ics")}, Ran::Window, 2},
        {launcher, {QStringLiteral("--"), QStringLiteral("--sync")}, Ran::Window, 2},
        // The command line's program hands a start without a command on.
        {commandLine, {QStringLiteral("-platform"), offscreen}, Ran::Window, -1},
        {commandLine, {QStringLiteral("--version")}, Ran::CommandLine, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(
            (QFileInfo(c.program).fileName() + QLatin1Char(' ') + c.args.join(' ')).toStdString());
        const Outcome run = runTraced(c.program, c.args, c.exitCode == -1);
        EXPECT_EQ(ranIn(run.trace), c.ran) << "ran " << nameOf(ranIn(run.trace)) << "\n"
                                           << run.err.toStdString();
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err.toStdString();
        // The arguments go on unchanged, the program's name too.
        EXPECT_TRUE(run.trace.contains(QStringLiteral("initialize program: ") + c.program))
            << run.trace.left(2000).toStdString();
    }
}

// The command line's program links Qt's Core, Network and D-Bus, no window
// system's libraries; the launcher no Qt at all.
TEST(Launcher, TheCommandLineProgramLinksNoWindowSystem) {
    const auto needed = [](const QString& program) {
        QProcess readelf;
        readelf.start(QStringLiteral("readelf"), {QStringLiteral("-d"), program});
        EXPECT_TRUE(readelf.waitForFinished(30000));
        EXPECT_EQ(readelf.exitCode(), 0) << readelf.readAllStandardError().toStdString();
        QStringList libraries;
        for (const QByteArray& line : readelf.readAllStandardOutput().split('\n'))
            if (line.contains("(NEEDED)"))
                libraries << QString::fromLatin1(line.mid(line.indexOf('[') + 1))
                                 .section(QLatin1Char(']'), 0, 0);
        return libraries;
    };
    const QStringList commandLine = needed(beside(QStringLiteral("zolt-cli")));
    ASSERT_TRUE(commandLine.contains(QStringLiteral("libQt6Core.so.6")))
        << commandLine.join(' ').toStdString();
    for (const QString& library : commandLine)
        for (const char* windowSystem : {"Gui", "Widgets", "Svg", "PrintSupport", "libxcb",
                                         "libX11", "fontconfig", "freetype", "libGL", "libEGL"})
            EXPECT_FALSE(library.contains(QLatin1String(windowSystem))) << library.toStdString();
    // (Linked statically, it needs no library at all.)
    const QStringList launcher = needed(kLauncher);
    for (const QString& library : launcher)
        EXPECT_FALSE(library.startsWith(QLatin1String("libQt"))) << library.toStdString();
    // And the window's program has them, so that the check above means something.
    EXPECT_TRUE(
        needed(beside(QStringLiteral("zolt-window"))).contains(QStringLiteral("libQt6Gui.so.6")));
}

// A launcher without its programs (or with one it cannot run) ends with 1 and
// the reason; nothing else runs.
TEST(Launcher, AProgramThatCannotStartIsReportedWithItsReason) {
    struct Case {
        QStringList args;
        QString program;
        bool presentButNotExecutable;
        QString reason;
    };
    const std::vector<Case> cases = {
        {{QStringLiteral("--version")},
         QStringLiteral("zolt-cli"),
         false,
         QStringLiteral("No such file or directory")},
        {{}, QStringLiteral("zolt-window"), false, QStringLiteral("No such file or directory")},
        {{QStringLiteral("--sync")},
         QStringLiteral("zolt-cli"),
         true,
         QStringLiteral("Permission denied")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        QTemporaryDir alone;
        const QString launcher = alone.filePath(QStringLiteral("zolt"));
        ASSERT_TRUE(QFile::copy(kLauncher, launcher));
        if (c.presentButNotExecutable) {
            QFile program(alone.filePath(c.program));
            ASSERT_TRUE(program.open(QIODevice::WriteOnly));
            program.write("#!/bin/sh\necho ran\n");
        }
        QProcess p;
        p.start(launcher, c.args);
        ASSERT_TRUE(p.waitForFinished(30000));
        const QString err = QString::fromLocal8Bit(p.readAllStandardError());
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), 1) << err.toStdString();
        EXPECT_TRUE(err.startsWith(QStringLiteral("zolt: cannot start ")) &&
                    err.contains(c.program) && err.contains(c.reason))
            << err.toStdString();
        EXPECT_TRUE(p.readAllStandardOutput().isEmpty());
    }
}

}  // namespace
