#pragma once

// The real program on a display of its own: an X server (Xvfb) per test with
// a window manager (openbox) framing its windows, the built `zolt` started on
// a store, settings file and cloud folder of the test, and real X input
// (xdotool) and screenshots (ImageMagick's import) on it.

#include <QByteArray>
#include <QImage>
#include <QMap>
#include <QPoint>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariantMap>

#include <functional>

namespace e2e {

// The folder every screenshot of the journeys is kept in (test-output/e2e next
// to the test program).
QString artefactFolder();

// How long a journey waits for the program at most: the program answers in a
// second or two, but a loaded machine running the whole suite (two cores, every
// test program busy) can keep it from the processor for a minute.
constexpr double kPatience = 150.0;

// Polls `done` every 100 ms until it answers true or `seconds` have passed;
// answers whether it became true.
bool waitFor(const std::function<bool()>& done, double seconds = kPatience);

// This process's environment without any display (X11, Wayland or Qt's
// platform), the program's store, settings and shared settings in `scratch`.
QProcessEnvironment environmentWithoutDisplay(const QTemporaryDir& scratch);

// A file tree as relative path -> SHA-1 of the contents, to tell what a journey wrote.
using FileHashes = QMap<QString, QByteArray>;
FileHashes hashFiles(const QString& root);
// The paths added, removed and changed between two pictures, each marked with
// "+", "-" or "~".
QStringList changedFiles(const FileHashes& before, const FileHashes& after);

// Colour checks on screenshots.
bool colorNear(QRgb a, QRgb b, int tolerance);
int countColor(const QImage& image, const QRect& area, QRgb color, int tolerance = 24);
// The pixels of `area` (clipped to the image) for which `wanted` answers true.
int countPixels(const QImage& image, const QRect& area, const std::function<bool(QRgb)>& wanted);
// A red that marks and red checkboxes are drawn in (purplish under the year
// view's blue selection); no background or text of the window is that red.
inline bool isReddish(QRgb c) {
    return qRed(c) - qGreen(c) >= 50 && qRed(c) > qBlue(c) + 10;
}
// A clear green (a green calendar's colour, a done step's bullet); the
// window's own parts have none.
inline bool isGreenish(QRgb c) {
    return qGreen(c) - qRed(c) >= 50 && qGreen(c) - qBlue(c) >= 30;
}

// A point given in a window's own coordinates, x from the left edge and y
// upwards from the bottom edge as the program's views count, on the screen.
inline QPoint inWindow(const QRect& window, double x, double y) {
    return {window.x() + int(x), window.y() + window.height() - int(y)};
}

// One X server for one test.
class Desktop final {
public:
    static constexpr int kWidth = 1600;
    static constexpr int kHeight = 1000;

    Desktop() = default;
    ~Desktop();
    Desktop(const Desktop&) = delete;
    Desktop& operator=(const Desktop&) = delete;

    // The screen's size in pixels, kWidth x kHeight unless set before start().
    QSize screenSize() const { return size_; }
    void setScreenSize(const QSize& size) { size_ = size; }
    // Whether the window manager leaves the main window (and every other
    // ordinary window) without a title bar and borders; before start(). The
    // journeys that find the main window's parts at fixed places on the screen
    // (MainLayout.h) want it so, with the window filling the screen; dialogs
    // and panels are framed either way.
    void setMainWindowUndecorated(bool undecorated) { mainUndecorated_ = undecorated; }
    // Starts Xvfb on a display number it picks itself and the window manager
    // on it, and waits until the window manager runs; false with the reason.
    bool start(QString* why);
    QString display() const { return display_; }
    QProcessEnvironment environment() const;
    // For failure messages: whether the X server still runs, and what it said.
    QString serverState();

    // Runs an X client of the display (xdotool, import); answers its exit status
    // as success and its standard output in `out`.
    bool run(const QString& program, const QStringList& args, QByteArray* out = nullptr,
             int timeoutMs = 15000) const;
    bool xdo(const QStringList& args, QByteArray* out = nullptr) const {
        return run(QStringLiteral("xdotool"), args, out);
    }

    // Real input at screen points.
    void moveTo(QPoint p) const;
    void click(QPoint p, int count = 1, int button = 1) const;
    // Presses at `from`, moves to `to` in small steps and releases, with the
    // keys of `modifiers` (xdotool names: alt, shift, ctrl) held throughout.
    void drag(QPoint from, QPoint to, const QStringList& modifiers = {}) const;
    // Keys one after another, separated by spaces: "ctrl+f", "Down Right Return".
    void key(const QString& keys) const;
    void type(const QString& text) const;

    // The whole screen now.
    QImage grab() const;
    // The whole screen, also kept as <journey>-<n>-<name>.png in the artefacts.
    QImage shot(const QString& journey, const QString& name) { return keep(journey, name, grab()); }
    QImage keep(const QString& journey, const QString& name, const QImage& image);
    // The geometry of a window (its id as xdotool names it).
    QRect geometry(const QString& windowId) const;
    // The window with the bars the window manager draws around it (title bar
    // and borders, as it reports them); empty when it reports none.
    QRect decoratedGeometry(const QString& windowId) const;
    // The window a window is transient for (xdotool's id), empty for none.
    QString transientFor(const QString& windowId) const;
    // The managed windows from the bottom of the stack to its top (xdotool's ids).
    QStringList stackingOrder() const;
    // The window the window manager has made active (xdotool's id), empty for none.
    QString activeWindow() const;

    // A property of the root window (an empty id) or of a window, as xprop
    // prints its values ("_NET_WM_STATE_MODAL, _NET_WM_STATE_ABOVE"); empty
    // when it has none.
    QString property(const QString& windowId, const QString& name) const;

private:
    bool startWindowManager(QString* why);

    QProcess xvfb_;
    QProcess windowManager_;
    QTemporaryDir windowManagerConfig_;
    bool mainUndecorated_ = false;
    QSize size_{kWidth, kHeight};
    QString display_;
    int shots_ = 0;
};

// A store, settings file and cloud folder of one test.
class Sandbox final {
public:
    Sandbox();
    QString root() const { return dir_.path(); }
    QString store() const { return dir_.filePath(QStringLiteral("store")); }
    QString defaults() const { return dir_.filePath(QStringLiteral("Defaults.plist")); }
    QString cloud() const { return dir_.filePath(QStringLiteral("cloud")); }

    // The settings the program starts with; false when they cannot be written.
    bool writeDefaults(const QVariantMap& settings) const;
    QVariantMap readDefaults() const;
    // Writes a file under the store, making its folders (an atomic rename, as
    // another program would).
    bool writeStoreFile(const QString& relativePath, const QByteArray& data) const;

private:
    QTemporaryDir dir_;
};

// The built program, started on a sandbox and a desktop.
class App final {
public:
    App(Desktop& desktop, const Sandbox& sandbox) : desktop_(desktop), sandbox_(sandbox) {}
    ~App();

    // An environment variable the program starts with besides the desktop's
    // and the sandbox's (a desktop theme, say); before start().
    void setEnvironment(const QString& name, const QString& value) { extra_.insert(name, value); }

    // What the program starts with: the desktop's environment, the sandbox's
    // store, settings, cloud and XDG folders, and the variables set here.
    QProcessEnvironment environment() const;
    // Starts the program and waits until its main window is mapped.
    bool start(QString* why);
    // Quits through the application's Quit key and waits for the process to end.
    bool quit(QString* why);
    bool running() const { return process_.state() != QProcess::NotRunning; }
    QString mainWindowId() const { return window_; }
    // The ids of the program's mapped windows, of those with this title (a
    // pattern, as xdotool takes it) when one is given.
    QStringList windowIds(const QString& title) const;
    // The screen rectangle of the program's mapped window with this title (a
    // pattern, as xdotool takes it), waiting for it up to `seconds`; empty
    // when there is none.
    QRect window(const QString& title, double seconds = kPatience) const;
    // Whether no mapped window of the program has this title (waits up to `seconds`).
    bool windowGone(const QString& title, double seconds = kPatience) const;
    // Gives the main window the keyboard again: without a window manager nobody
    // does when another window closes.
    void focusMainWindow() const;
    // What the program logged so far.
    QByteArray log();

private:
    Desktop& desktop_;
    const Sandbox& sandbox_;
    QProcess process_;
    QProcessEnvironment extra_;
    QString window_;
    QByteArray log_;
};

}  // namespace e2e
