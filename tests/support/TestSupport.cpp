/*
 * Helpers the test programs share: file writing and reading in scratch folders, environment
 * overrides, waits that keep the Qt event loop turning, a run under an unprivileged user, pixel
 * checks, and ownFileProblem with its four planted cases. runQueuedCalls and waitUntilFocused poll
 * through waitUntil, which runs the events of the calling thread between checks. ownFileProblem
 * plants with writeFile, mkfifo and symlink, lets the caller's `write` run, and judges the result
 * with lstat, so whatever lies at the path is looked at itself and never followed.
 */
#include "support/TestSupport.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Defaults.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Threads.h"

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPainter>
#include <QPalette>
#include <QThread>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

const char* plantedName(Planted planted) {
    switch (planted) {
        case Planted::Nothing:
            return "nothing there";
        case Planted::LinkToFile:
            return "a link to another's file";
        case Planted::LinkToPipe:
            return "a link to a named pipe";
        case Planted::Pipe:
            return "a named pipe";
    }
    return "";
}

QString ownFileProblem(Planted planted, const QString& path, const QString& aside,
                       const std::function<bool()>& write) {
    const QByteArray at = QFile::encodeName(path);
    const QString theirs = aside + QStringLiteral("/theirs");
    const QByteArray pipe = QFile::encodeName(aside + QStringLiteral("/pipe"));
    // Both folders come first: the file's own for the write, `aside` for the plant. Whatever an
    // earlier case left at the path is then removed, so each case starts from its own plant alone.
    if (!QDir().mkpath(aside) || !QDir().mkpath(QFileInfo(path).absolutePath()))
        return QStringLiteral("cannot make the folders");
    ::unlink(at.constData());
    bool made = true;
    // LinkToFile links the path to `aside`/theirs holding "theirs", LinkToPipe links it to a named
    // pipe `aside`/pipe, Pipe puts the named pipe at the path itself; Nothing leaves the path
    // empty.
    switch (planted) {
        case Planted::Nothing:
            break;
        case Planted::LinkToFile:
            made = writeFile(theirs, "theirs") &&
                   ::symlink(QFile::encodeName(theirs).constData(), at.constData()) == 0;
            break;
        case Planted::LinkToPipe:
            made = ::mkfifo(pipe.constData(), 0600) == 0 &&
                   ::symlink(pipe.constData(), at.constData()) == 0;
            break;
        case Planted::Pipe:
            made = ::mkfifo(at.constData(), 0600) == 0;
            break;
    }
    if (!made)
        return QStringLiteral("cannot plant: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
    // With the umask at 0, a file keeps whatever group and other bits its creator asks for, so
    // only a write that sets 0600 itself passes the mode check below; the old mask returns right
    // after `write`.
    const mode_t umask = ::umask(0);
    const bool written = write();
    ::umask(umask);
    struct stat st {};
    const bool there = ::lstat(at.constData(), &st) == 0;
    // For a named pipe the write must report failure and the pipe must still be there.
    if (planted == Planted::Pipe) {
        if (!there || !S_ISFIFO(st.st_mode)) return QStringLiteral("the named pipe was replaced");
        if (written) return QStringLiteral("a write to a named pipe says it was done");
        return {};
    }
    if (!written) return QStringLiteral("the file was not written");
    if (!there || !S_ISREG(st.st_mode))
        return QStringLiteral("no regular file at the path (a link was kept)");
    // Only the permission bits count, printed in octal: a file made 0644 reads "the file's mode is
    // 644, not 600".
    if ((st.st_mode & 07777) != 0600)
        return QStringLiteral("the file's mode is %1, not 600").arg(st.st_mode & 07777, 0, 8);
    // The link's old target must still hold exactly what was planted; any change means the write
    // followed the link.
    QFile kept(theirs);
    if (planted == Planted::LinkToFile &&
        (!kept.open(QIODevice::ReadOnly) || kept.readAll() != "theirs"))
        return QStringLiteral("the link's target was written");
    struct stat target {};
    if (planted == Planted::LinkToPipe &&
        (::lstat(pipe.constData(), &target) != 0 || !S_ISFIFO(target.st_mode)))
        return QStringLiteral("the named pipe the link led to was replaced");
    return {};
}

// Creates missing parent folders and truncates an existing file; true only when every byte was
// written.
bool writeFile(const QString& path, const QByteArray& data) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    return f.write(data) == data.size();
}

QMap<QString, QByteArray> filesUnder(const QString& root) {
    QMap<QString, QByteArray> out;
    // Hidden files are included; each key keeps the slash after the root: root "/tmp/x" and
    // "/tmp/x/work/a.ics" give "/work/a.ics". A file that cannot be opened is left out.
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile f(path);
        if (f.open(QIODevice::ReadOnly)) out.insert(path.mid(root.size()), f.readAll());
    }
    return out;
}

TempDir::TempDir() {
    dir_.setAutoRemove(true);
}

bool TempDir::write(const QString& name, const QByteArray& data) const {
    return writeFile(file(name), data);
}

// Starts from this process's environment, so what the test run set (XDG_CONFIG_HOME,
// XDG_CACHE_HOME) passes through; the settings file lies under config/ here.
QProcessEnvironment TempDir::programEnvironment() const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ZOLT_STORE_DIR"), file(QStringLiteral("store")));
    env.insert(QStringLiteral("ZOLT_DEFAULTS"), file(QStringLiteral("config/Defaults.plist")));
    env.insert(QStringLiteral("ZOLT_CLOUD_DIR"), file(QStringLiteral("cloud")));
    env.insert(QStringLiteral("XDG_STATE_HOME"), file(QStringLiteral("state")));
    return env;
}

// A missing or unreadable file answers an empty array, just as an empty file does.
QByteArray TempDir::read(const QString& name) const {
    QFile f(file(name));
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

// The old value is copied, since the pointer getenv answers need not survive the setenv that
// follows.
ScopedEnv::ScopedEnv(const char* name, const QString& value) : name_(name) {
    if (const char* old = std::getenv(name)) {
        had_ = true;
        old_ = old;
    }
    setenv(name, value.toUtf8().constData(), 1);
}

// Two objects for one name must be destroyed in the reverse order of making for the first value to
// come back.
ScopedEnv::~ScopedEnv() {
    if (had_)
        setenv(name_.constData(), old_.constData(), 1);
    else
        unsetenv(name_.constData());
}

// `done` is asked before the clock, so a condition already true answers true even with zero
// seconds. Each round runs events for at most 10 ms, then sleeps 1 ms; the default 5 seconds end
// after 5000 ms.
bool waitUntil(const std::function<bool()>& done, double seconds) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > seconds * 1000.0) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}

bool waitUntilFocused(const QWidget* widget, double seconds) {
    // A widget whose top-level window has no native window answers false at once, without waiting.
    const QWindow* window = widget->window()->windowHandle();
    return window && waitUntil([&] { return QGuiApplication::focusWindow() == window; }, seconds);
}

void chooseInFileDialog(QFileDialog* dialog, const QString& path) {
    // The list of files shows as a list or in detail, one at a time.
    for (const char* name : {"listView", "treeView"})
        if (auto* files = dialog->findChild<QAbstractItemView*>(QLatin1String(name));
            files && files->isVisible())
            files->setFocus();
    dialog->selectFile(path);
}

bool runQueuedCalls(double seconds) {
    // The flag is shared with the queued lambda so it stays alive if the wait gives up before the
    // lambda runs; events posted earlier run first, so the flag marks that they have run.
    auto reached = std::make_shared<bool>(false);
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [reached] { *reached = true; }, Qt::QueuedConnection);
    return waitUntil([&] { return *reached; }, seconds);
}

void runUnprivileged(const std::function<void()>& body) {
    if (::geteuid() != 0) {
        body();
        return;
    }
    const struct passwd* user = ::getpwnam("zolt-test");
    if (!user) user = ::getpwnam("nobody");
    // ASSERT_NE returns from this function on failure, so nothing forks without a user.
    ASSERT_NE(user, nullptr) << "no unprivileged user to run as (tools/setup.sh makes zolt-test)";
    // The fields are copied at once, since getpwnam answers a static record that a later lookup
    // may overwrite.
    const std::string name = user->pw_name;
    const uid_t uid = user->pw_uid;
    const gid_t gid = user->pw_gid;
    // The jobs of earlier tests end first: a lock one of them held at the fork
    // would stay held in the child for ever.
    foundation::waitForThreads(60.0);
    // Output still buffered at the fork would otherwise be printed by both processes.
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0) << "cannot fork: " << std::strerror(errno);
    if (child == 0) {
        // Groups go before the user id: once it is dropped, the process may no longer change its
        // groups. A child that cannot switch exits with 2.
        if (::setgroups(0, nullptr) != 0 || ::setresgid(gid, gid, gid) != 0 ||
            ::setresuid(uid, uid, uid) != 0) {
            std::fprintf(stderr, "cannot become the user %s: %s\n", name.c_str(),
                         std::strerror(errno));
            std::fflush(stderr);
            ::_exit(2);
        }
        // The child leaves by _exit, so its copies of the application and the test framework run
        // no destructors or exit handlers; the status says whether the body recorded a failure.
        body();
        std::fflush(stdout);
        std::fflush(stderr);
        ::_exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // Only a normal exit with 0 passes; a signal, 1 or 2 fails the test here.
    const bool passed = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    EXPECT_TRUE(passed) << "the part run as the user " << name
                        << " failed (its messages are above)";
}

// Each channel, alpha included, may differ by at most `tolerance`: with 8, (100,100,100) and
// (108,92,100) are near, (109,100,100) is not.
bool colorNear(const QColor& a, const QColor& b, int tolerance) {
    return std::abs(a.red() - b.red()) <= tolerance &&
           std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance &&
           std::abs(a.alpha() - b.alpha()) <= tolerance;
}

QColor pixel(const QImage& image, int x, int y) {
    return image.pixelColor(x, y);
}

QString saveForInspection(const QImage& image, const QString& name) {
    // The folder lies beside the test program; the path is answered whether or not the save
    // worked.
    const QString dir = QCoreApplication::applicationDirPath() + QStringLiteral("/test-output");
    QDir().mkpath(dir);
    const QString path = dir + u'/' + name + QStringLiteral(".png");
    image.save(path);
    return path;
}

void saveOnHoverBox(const QImage& ink, const QString& name) {
    // The window colour goes in first, and drawImage blends the ink's translucent pixels over it.
    QImage image(ink.size(), QImage::Format_ARGB32_Premultiplied);
    // The panels' box is drawn in the windows' own colour.
    image.fill(QGuiApplication::palette().color(QPalette::Active, QPalette::Window));
    QPainter(&image).drawImage(0, 0, ink);
    saveForInspection(image, name);
}

bool registerFactoryDefaults(QString* error) {
    const QVariant factory = foundation::PropertyList::fromData(
        foundation::Bundle::resourceData(QStringLiteral("UserDefaults"), QStringLiteral("plist")),
        error);
    // Anything but a map, a failed read included, answers false and registers nothing.
    if (factory.typeId() != QMetaType::QVariantMap) return false;
    foundation::Defaults::standard().registerDefaults(factory.toMap());
    return true;
}

}  // namespace testsupport
