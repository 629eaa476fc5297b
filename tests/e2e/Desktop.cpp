/*
 * Runs the end-to-end tests' headless desktop and the program under it. Desktop starts an Xvfb
 * server and openbox, then drives input through xdotool, reads window state through xwininfo and
 * xprop, and takes screenshots with import. Sandbox holds the scratch store, defaults and cloud
 * folders. App starts the program with the desktop's environment plus those folders, then finds
 * its windows by process id. Desktop::start must succeed before an App starts, because the display
 * it finds feeds every later environment. waitFor polls the slow, asynchronous steps, and the
 * hashing and pixel helpers let tests check store changes and colours.
 */
#include "e2e/Desktop.h"

#include "platform/foundation/PropertyList.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QThread>

#include <cstdlib>

namespace e2e {

// Creates the folder on every call; creating one that exists still succeeds. Callers can therefore
// save into it straight away, beside the test binary.
QString artefactFolder() {
    const QString dir = QCoreApplication::applicationDirPath() + QStringLiteral("/test-output/e2e");
    QDir().mkpath(dir);
    return dir;
}

// Removes every variable an X, Wayland or Qt client uses to pick a display, so the program must
// start with none. The store, defaults and cloud paths point into the scratch folder, so a run
// never reads or writes the user's own files.
QProcessEnvironment environmentWithoutDisplay(const QTemporaryDir& scratch) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QString::fromLatin1(name));
    env.insert(QStringLiteral("ZOLT_STORE_DIR"), scratch.filePath(QStringLiteral("store")));
    env.insert(QStringLiteral("ZOLT_DEFAULTS"), scratch.filePath(QStringLiteral("Defaults.plist")));
    env.insert(QStringLiteral("ZOLT_CLOUD_DIR"), scratch.filePath(QStringLiteral("cloud")));
    return env;
}

// Checks the condition before the deadline, so one that already holds returns true even with zero
// seconds. Each round handles this process's events for up to 20 ms and then sleeps 100 ms, so 30
// seconds give roughly 250 checks.
bool waitFor(const std::function<bool()>& done, double seconds) {
    QDeadlineTimer deadline(qint64(seconds * 1000));
    while (true) {
        if (done()) return true;
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(100);
    }
}

// Keys are paths relative to the root and include hidden files in subfolders, with a SHA-1 hash of
// each file's contents. A file that cannot be opened is left out, so changedFiles reports it as
// missing.
FileHashes hashFiles(const QString& root) {
    FileHashes hashes;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) continue;
        hashes.insert(QDir(root).relativeFilePath(path),
                      QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha1));
    }
    return hashes;
}

// Marks "+" for a file only in after, "~" for changed contents and "-" for a file only in before,
// then sorts. For example, before {a:x, b:y} and after {a:z, c:w} give "+c", "-b", "~a".
QStringList changedFiles(const FileHashes& before, const FileHashes& after) {
    QStringList changes;
    for (auto it = after.begin(); it != after.end(); ++it) {
        if (!before.contains(it.key()))
            changes << QStringLiteral("+") + it.key();
        else if (before.value(it.key()) != it.value())
            changes << QStringLiteral("~") + it.key();
    }
    for (auto it = before.begin(); it != before.end(); ++it)
        if (!after.contains(it.key())) changes << QStringLiteral("-") + it.key();
    changes.sort();
    return changes;
}

// Compares each colour channel on its own, ignores alpha, and treats the tolerance as inclusive.
// 0x808080 and 0x848080 match at tolerance 4 but not at 3.
bool colorNear(QRgb a, QRgb b, int tolerance) {
    return std::abs(qRed(a) - qRed(b)) <= tolerance &&
           std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
           std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

// Clips the area to the image, so only pixels on the image are counted. An area wholly outside it
// gives an empty intersection and a count of 0.
int countPixels(const QImage& image, const QRect& area, const std::function<bool(QRgb)>& wanted) {
    const QRect r = area.intersected(image.rect());
    int count = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (wanted(image.pixel(x, y))) ++count;
    return count;
}

// Counts the pixels within the tolerance of the colour, using colorNear per channel.
int countColor(const QImage& image, const QRect& area, QRgb color, int tolerance) {
    return countPixels(image, area, [&](QRgb c) { return colorNear(c, color, tolerance); });
}

// -- Desktop

Desktop::~Desktop() {
    // Stops the window manager before the server, since it is a client of that display. Each
    // process gets 5 seconds to end on a terminate signal before it is killed.
    if (windowManager_.state() != QProcess::NotRunning) {
        windowManager_.terminate();
        if (!windowManager_.waitForFinished(5000)) windowManager_.kill();
        windowManager_.waitForFinished(2000);
    }
    if (xvfb_.state() != QProcess::NotRunning) {
        xvfb_.terminate();
        if (!xvfb_.waitForFinished(5000)) xvfb_.kill();
        xvfb_.waitForFinished(2000);
    }
}

bool Desktop::start(QString* why) {
    // The server writes the display number it found free to standard output.
    // It listens on the abstract socket only: a server starting beside it
    // removes the socket files of the numbers it tries, this one's among them.
    // It never resets: each xdotool call is its only client for a moment, and
    // a server resetting as that client leaves drops every connection not yet
    // set up, the program's own when it connects just then.
    xvfb_.setProgram(QStringLiteral("Xvfb"));
    // The screen size becomes "WIDTHxHEIGHTx24", for example "1280x800x24" for a 1280 by 800
    // desktop at 24-bit depth.
    xvfb_.setArguments(
        {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
         QStringLiteral("0"), QStringLiteral("%1x%2x24").arg(size_.width()).arg(size_.height()),
         QStringLiteral("-nolisten"), QStringLiteral("tcp"), QStringLiteral("-nolisten"),
         QStringLiteral("unix"), QStringLiteral("-noreset")});
    xvfb_.setProcessChannelMode(QProcess::SeparateChannels);
    xvfb_.start();
    if (!xvfb_.waitForStarted(10000)) {
        *why = QStringLiteral("Xvfb does not start: ") + xvfb_.errorString();
        return false;
    }
    // Output is gathered across reads because the number may arrive in pieces. The wait ends once
    // a full line is in or Xvfb has exited.
    QByteArray number;
    const bool found = waitFor(
        [&] {
            xvfb_.waitForReadyRead(50);
            number += xvfb_.readAllStandardOutput();
            return number.contains('\n') || xvfb_.state() == QProcess::NotRunning;
        },
        30);
    // The wait also counts as done when Xvfb has ended, so the newline is checked again to tell a
    // display number from a dead server.
    if (!found || !number.contains('\n')) {
        *why = QStringLiteral("Xvfb names no display: ") +
               QString::fromLocal8Bit(xvfb_.readAllStandardError());
        return false;
    }
    // A reply of "7\n" becomes the display name ":7".
    display_ = QStringLiteral(":") + QString::fromLatin1(number.trimmed());
    return startWindowManager(why);
}

bool Desktop::startWindowManager(QString* why) {
    // The window manager's own settings, whatever the user's: its packaged
    // ones, with ordinary windows left bare where asked.
    QFile packaged(QStringLiteral("/etc/xdg/openbox/rc.xml"));
    if (!packaged.open(QIODevice::ReadOnly)) {
        *why = QStringLiteral("openbox's settings are missing: ") + packaged.fileName();
        return false;
    }
    QByteArray settings = packaged.readAll();
    // Sets keepBorder to no and adds a rule for every normal window, whatever its class, that
    // turns its decorations off.
    if (mainUndecorated_) {
        settings.replace("<keepBorder>yes</keepBorder>", "<keepBorder>no</keepBorder>");
        settings.replace("</applications>",
                         "<application class=\"*\" type=\"normal\">"
                         "<decor>no</decor></application></applications>");
    }
    // A key that maximises the focused window, as a task bar's menu would: a
    // double click on the title bar is judged by the window manager against its
    // double-click time, which a loaded machine's pointer events can miss. It
    // maximises (never restores), so that pressing it again is harmless.
    settings.replace("</keyboard>",
                     "<keybind key=\"W-Up\"><action name=\"Maximize\"/>"
                     "</keybind></keyboard>");
    // The settings go to the desktop's own config folder through QSaveFile, which writes the whole
    // file or leaves none behind.
    const QString config = windowManagerConfig_.filePath(QStringLiteral("rc.xml"));
    QSaveFile file(config);
    if (!file.open(QIODevice::WriteOnly) || file.write(settings) != settings.size() ||
        !file.commit()) {
        *why = QStringLiteral("cannot write openbox's settings to ") + config;
        return false;
    }
    // openbox needs the new DISPLAY, which environment() only knows once start has read the
    // server's number.
    windowManager_.setProcessEnvironment(environment());
    windowManager_.setProcessChannelMode(QProcess::MergedChannels);
    windowManager_.start(QStringLiteral("openbox"),
                         {QStringLiteral("--sm-disable"), QStringLiteral("--config-file"), config});
    if (!windowManager_.waitForStarted(10000)) {
        *why = QStringLiteral("openbox does not start: ") + windowManager_.errorString();
        return false;
    }
    // A window manager that has taken over the screen names its check window
    // on the root window; windows mapped before that would go unframed.
    const bool running = waitFor([&] {
        return windowManager_.state() == QProcess::NotRunning ||
               !property(QString(), QStringLiteral("_NET_SUPPORTING_WM_CHECK")).isEmpty();
    });
    // The wait also ends when openbox exits, so its state is checked again. What openbox printed
    // then explains the failure.
    if (!running || windowManager_.state() == QProcess::NotRunning) {
        *why = QStringLiteral("openbox does not take the screen: ") +
               QString::fromLocal8Bit(windowManager_.readAll());
        return false;
    }
    return true;
}

// Used in failure messages. It consumes whatever Xvfb has written to standard error since the last
// read, so a second call shows only newer output.
QString Desktop::serverState() {
    QString state =
        xvfb_.state() == QProcess::NotRunning
            ? QStringLiteral("Xvfb on %1 has ended (status %2)").arg(display_).arg(xvfb_.exitCode())
            : QStringLiteral("Xvfb on %1 runs").arg(display_);
    const QByteArray said = xvfb_.readAllStandardError().trimmed();
    if (!said.isEmpty()) state += QStringLiteral("; it said: ") + QString::fromLocal8Bit(said);
    return state;
}

// Starts from this process's environment, so PATH and the rest carry over. DISPLAY is whatever
// start found, which is empty before it runs.
QProcessEnvironment Desktop::environment() const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display_);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    return env;
}

// Returns false when the tool runs past its time (it is then killed), crashes or exits with a
// non-zero status. Output is stored whenever the process finished, even with a failing status.
bool Desktop::run(const QString& program, const QStringList& args, QByteArray* out,
                  int timeoutMs) const {
    QProcess p;
    p.setProcessEnvironment(environment());
    p.start(program, args);
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished(2000);
        return false;
    }
    if (out) *out = p.readAllStandardOutput();
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

namespace {
QString num(int v) {
    return QString::number(v);
}
}  // namespace

void Desktop::moveTo(QPoint p) const {
    xdo({QStringLiteral("mousemove"), num(p.x()), num(p.y())});
}

// Pauses 0.15 s after moving so the program sees the pointer arrive before the press. Repeats the
// click count times, 80 ms apart, so a count of 2 makes a double click.
void Desktop::click(QPoint p, int count, int button) const {
    xdo({QStringLiteral("mousemove"), num(p.x()), num(p.y()), QStringLiteral("sleep"),
         QStringLiteral("0.15"), QStringLiteral("click"), QStringLiteral("--repeat"), num(count),
         QStringLiteral("--delay"), QStringLiteral("80"), num(button)});
}

void Desktop::drag(QPoint from, QPoint to, const QStringList& modifiers) const {
    QStringList args;
    // Each modifier stays held for the whole drag and is released at the end in the same order.
    for (const QString& m : modifiers) args << QStringLiteral("keydown") << m;
    // The pauses let a drag that the press starts (marks carried between days)
    // take the pointer before it moves, and see where it ends before the release.
    args << QStringLiteral("mousemove") << num(from.x()) << num(from.y()) << QStringLiteral("sleep")
         << QStringLiteral("0.15") << QStringLiteral("mousedown") << QStringLiteral("1")
         << QStringLiteral("sleep") << QStringLiteral("0.25");
    // Moves in twelve equal steps, 60 ms apart, so the program sees motion and not a jump. From
    // (0,0) to (120,60) the points are (10,5), (20,10) and so on, up to exactly (120,60) at the
    // last step.
    const int steps = 12;
    for (int i = 1; i <= steps; ++i) {
        const QPoint p = from + (to - from) * i / steps;
        args << QStringLiteral("sleep") << QStringLiteral("0.06") << QStringLiteral("mousemove")
             << num(p.x()) << num(p.y());
    }
    args << QStringLiteral("sleep") << QStringLiteral("0.4") << QStringLiteral("mouseup")
         << QStringLiteral("1");
    for (const QString& m : modifiers) args << QStringLiteral("keyup") << m;
    xdo(args);
}

// Splits on spaces and presses each chord in turn, 80 ms apart. For example, "ctrl+a Delete"
// selects all and then deletes.
void Desktop::key(const QString& keys) const {
    xdo(QStringList{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("80")} +
        keys.split(u' ', Qt::SkipEmptyParts));
}

// Types the text one character at a time, 30 ms apart.
void Desktop::type(const QString& text) const {
    xdo({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"), text});
}

// Returns a null image when import fails. Converting to RGB32 gives every screenshot one pixel
// format, so pixel comparisons see the same values.
QImage Desktop::grab() const {
    QByteArray png;
    if (!run(QStringLiteral("import"),
             {QStringLiteral("-window"), QStringLiteral("root"), QStringLiteral("png:-")}, &png))
        return {};
    QImage image;
    image.loadFromData(png, "PNG");
    return image.convertToFormat(QImage::Format_RGB32);
}

QRect Desktop::geometry(const QString& windowId) const {
    // xwininfo, not xdotool: xdotool counts the window manager's bars twice
    // into the place of a framed window.
    QByteArray text;
    // Parses lines of the form "Width: 800" into a map. A key that is missing reads as 0, which
    // leaves the rectangle empty or misplaced.
    if (!run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), windowId}, &text)) return {};
    QMap<QByteArray, int> v;
    for (const QByteArray& line : text.split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0) v.insert(line.left(colon).trimmed(), line.mid(colon + 1).trimmed().toInt());
    }
    return QRect(v.value("Absolute upper-left X"), v.value("Absolute upper-left Y"),
                 v.value("Width"), v.value("Height"));
}

// An empty windowId reads the property from the root window.
QString Desktop::property(const QString& windowId, const QString& name) const {
    QByteArray out;
    const QStringList where = windowId.isEmpty() ? QStringList{QStringLiteral("-root")}
                                                 : QStringList{QStringLiteral("-id"), windowId};
    if (!run(QStringLiteral("xprop"), where + QStringList{name}, &out)) return QString();
    // "NAME(TYPE) = values" or "NAME(TYPE): window id # values"; "NAME:  not found."
    const QString text = QString::fromLatin1(out.trimmed());
    // "_NET_FRAME_EXTENTS(CARDINAL) = 1, 1, 22, 4" yields "1, 1, 22, 4", and
    // "WM_TRANSIENT_FOR(WINDOW): window id # 0x1a00003" yields "0x1a00003". A "not found." reply
    // has neither marker and yields an empty string.
    const qsizetype at = text.indexOf(QRegularExpression(QStringLiteral("[=#] ")));
    return at < 0 ? QString() : text.mid(at + 2).trimmed();
}

namespace {
// xprop's window ids (hexadecimal) as xdotool names them (decimal).
QStringList windowIdsIn(const QString& values) {
    // "0x1a00003, 0x0" gives ["27262979"]. Zero and values that do not parse are skipped.
    QStringList ids;
    for (const QString& v : values.split(u',', Qt::SkipEmptyParts)) {
        QString hex = v.trimmed();
        if (hex.startsWith(QLatin1String("0x"))) hex = hex.mid(2);
        bool ok = false;
        const qulonglong id = hex.toULongLong(&ok, 16);
        if (ok && id) ids << QString::number(id);
    }
    return ids;
}
}  // namespace

// Extents come as left, right, top, bottom. Extents 1, 1, 22, 4 around an inner rectangle at
// (100,100) of 400x300 give the frame at (99,78) of 402x326. Missing extents or an unreadable
// inner rectangle give an empty rectangle.
QRect Desktop::decoratedGeometry(const QString& windowId) const {
    const QString extents = property(windowId, QStringLiteral("_NET_FRAME_EXTENTS"));
    const QStringList v = extents.split(u',', Qt::SkipEmptyParts);
    const QRect inner = geometry(windowId);
    if (v.size() != 4 || !inner.isValid()) return {};
    // left, right, top, bottom
    return inner.adjusted(-v[0].trimmed().toInt(), -v[2].trimmed().toInt(), v[1].trimmed().toInt(),
                          v[3].trimmed().toInt());
}

// The first window id named in WM_TRANSIENT_FOR, or an empty string if there is none.
QString Desktop::transientFor(const QString& windowId) const {
    return windowIdsIn(property(windowId, QStringLiteral("WM_TRANSIENT_FOR"))).value(0);
}

// Client windows in the root window's stacking list, bottom to top as the EWMH standard orders
// them.
QStringList Desktop::stackingOrder() const {
    return windowIdsIn(property(QString(), QStringLiteral("_NET_CLIENT_LIST_STACKING")));
}

// The root window's active window, or an empty string when none is named.
QString Desktop::activeWindow() const {
    return windowIdsIn(property(QString(), QStringLiteral("_NET_ACTIVE_WINDOW"))).value(0);
}

// Numbers the shots per Desktop with two digits. The second kept image of journey "dark" named
// "label-Today" becomes "dark-02-label-Today.png". The image is returned for use in the caller's
// next step.
QImage Desktop::keep(const QString& journey, const QString& name, const QImage& image) {
    image.save(artefactFolder() + QStringLiteral("/%1-%2-%3.png")
                                      .arg(journey)
                                      .arg(++shots_, 2, 10, QLatin1Char('0'))
                                      .arg(name));
    return image;
}

// -- Sandbox

Sandbox::Sandbox() {
    // Only the folders exist up front; the defaults file appears once writeDefaults runs.
    QDir().mkpath(store());
    QDir().mkpath(cloud());
}

// Fails if the settings give no XML. QSaveFile replaces the defaults file whole or not at all.
bool Sandbox::writeDefaults(const QVariantMap& settings) const {
    QString error;
    const QByteArray xml = foundation::PropertyList::toXml(settings, &error);
    if (xml.isEmpty()) return false;
    QSaveFile f(defaults());
    return f.open(QIODevice::WriteOnly) && f.write(xml) == xml.size() && f.commit();
}

// A missing or unreadable file gives an empty map.
QVariantMap Sandbox::readDefaults() const {
    QFile f(defaults());
    if (!f.open(QIODevice::ReadOnly)) return {};
    return foundation::PropertyList::fromData(f.readAll()).toMap();
}

// Creates the parent folders of a nested relative path before writing the file into the store.
bool Sandbox::writeStoreFile(const QString& relativePath, const QByteArray& data) const {
    const QString path = store() + u'/' + relativePath;
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size() && f.commit();
}

// -- App

App::~App() {
    // Kills the process outright with no graceful quit; a test that wants a clean exit goes
    // through quit.
    if (process_.state() != QProcess::NotRunning) {
        process_.kill();
        process_.waitForFinished(5000);
    }
}

// Later entries win, so extra_ goes last and can override anything set before it, including the
// sandbox paths.
QProcessEnvironment App::environment() const {
    QProcessEnvironment env = desktop_.environment();
    env.insert(QStringLiteral("ZOLT_STORE_DIR"), sandbox_.store());
    env.insert(QStringLiteral("ZOLT_DEFAULTS"), sandbox_.defaults());
    env.insert(QStringLiteral("ZOLT_CLOUD_DIR"), sandbox_.cloud());
    env.insert(QStringLiteral("XDG_DATA_HOME"), sandbox_.root() + QStringLiteral("/data"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), sandbox_.root() + QStringLiteral("/config"));
    env.insert(QStringLiteral("XDG_STATE_HOME"), sandbox_.root() + QStringLiteral("/state"));
    // A desktop session's folder for the user's sockets, only the user's.
    const QString runtime = sandbox_.root() + QStringLiteral("/runtime");
    QDir().mkpath(runtime);
    // Owner-only permissions, as desktop sessions give this folder.
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    env.insert(extra_);
    return env;
}

// Standard output and standard error are merged so that log() shows both in order.
bool App::start(QString* why) {
    process_.setProcessEnvironment(environment());
    process_.setProcessChannelMode(QProcess::MergedChannels);
    process_.start(QStringLiteral(ZOLT_E2E_APP), {});
    if (!process_.waitForStarted(10000)) {
        *why = QStringLiteral("zolt does not start: ") + process_.errorString();
        return false;
    }
    // The main window is the program's largest mapped window.
    const bool shown = waitFor([&] {
        if (!running()) return true;
        for (const QString& id : windowIds(QString()))
            if (desktop_.geometry(id).width() >= 800) {
                window_ = id;
                return true;
            }
        return false;
    });
    if (!shown || !running()) {
        *why = QStringLiteral("no main window; the program said: ") +
               QString::fromLocal8Bit(log()) + QLatin1Char('\n') + desktop_.serverState();
        return false;
    }
    // Focuses the main window so that keys sent next reach the program.
    desktop_.xdo({QStringLiteral("windowfocus"), window_});
    return true;
}

// Sends ctrl+q to the focused main window. It succeeds only on a normal exit with status 0 within
// the default wait.
bool App::quit(QString* why) {
    if (!running()) {
        *why = QStringLiteral("the program had ended already: ") + QString::fromLocal8Bit(log());
        return false;
    }
    desktop_.xdo({QStringLiteral("windowfocus"), window_});
    desktop_.key(QStringLiteral("ctrl+q"));
    if (!waitFor([&] { return !running(); })) {
        *why = QStringLiteral("the program does not quit");
        return false;
    }
    if (process_.exitStatus() != QProcess::NormalExit || process_.exitCode() != 0) {
        *why = QStringLiteral("the program ended with status %1: ").arg(process_.exitCode()) +
               QString::fromLocal8Bit(log());
        return false;
    }
    return true;
}

// An empty title keeps every visible window of the process. Otherwise the title is a regular
// expression, such as "^Preferences — General$", and a window whose name cannot be read is
// skipped.
QStringList App::windowIds(const QString& title) const {
    QByteArray ids;
    desktop_.xdo({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                  QStringLiteral("--pid"), QString::number(process_.processId())},
                 &ids);
    // Names are compared here: xdotool's own name search misses some of the
    // program's windows.
    const QRegularExpression pattern(title);
    QStringList list;
    for (const QByteArray& line : ids.split('\n')) {
        const QString id = QString::fromLatin1(line.trimmed());
        if (id.isEmpty()) continue;
        QByteArray name;
        if (!title.isEmpty() && (!desktop_.xdo({QStringLiteral("getwindowname"), id}, &name) ||
                                 !pattern.match(QString::fromUtf8(name.trimmed())).hasMatch()))
            continue;
        list << id;
    }
    return list;
}

// Each look keeps the largest valid rectangle by area. When a look matches the one before, that
// result is returned.
QRect App::window(const QString& title, double seconds) const {
    // A window's native children can carry its title too, and may show before
    // it: the window is the largest of them, once two looks agree.
    QRect found, before;
    waitFor(
        [&] {
            QRect largest;
            for (const QString& id : windowIds(title)) {
                const QRect r = desktop_.geometry(id);
                if (r.isValid() &&
                    qint64(r.width()) * r.height() > qint64(largest.width()) * largest.height())
                    largest = r;
            }
            const bool settled = largest.isValid() && largest == before;
            before = largest;
            if (settled) found = largest;
            return settled;
        },
        seconds);
    // If no two looks agreed before the time ran out, the last look is returned, which may be
    // empty.
    return found.isValid() ? found : before;
}

// True once no visible window of the process matches the title.
bool App::windowGone(const QString& title, double seconds) const {
    return waitFor([&] { return windowIds(title).isEmpty(); }, seconds);
}

// Gives the main window found by start the keyboard focus again.
void App::focusMainWindow() const {
    desktop_.xdo({QStringLiteral("windowfocus"), window_});
}

// Reading the process's output consumes it, so it is appended to log_, and each call returns
// everything printed so far.
QByteArray App::log() {
    log_ += process_.readAll();
    return log_;
}

}  // namespace e2e
