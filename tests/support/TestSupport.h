#pragma once

// Shared helpers for the test programs.

#include "platform/foundation/Log.h"

#include <QColor>
#include <QImage>
#include <QMap>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

#include <functional>

class QFileDialog;
class QWidget;

namespace testsupport {

// Writes the file, making its folders as needed; false when it could not be written.
bool writeFile(const QString& path, const QByteArray& data);
// Every file under the folder (hidden ones and those of sub-folders) with its
// bytes, by its path from the folder on ("/work/a.ics").
QMap<QString, QByteArray> filesUnder(const QString& root);

// A temporary folder removed with the object.
class TempDir final {
public:
    TempDir();
    QString path() const { return dir_.path(); }
    QString file(const QString& name) const { return dir_.filePath(name); }
    bool write(const QString& name, const QByteArray& data) const;  // makes sub-folders
    QByteArray read(const QString& name) const;
    // This environment, for a Zolt started with its store ("store"), its
    // settings, its shared folder and its state inside this folder.
    QProcessEnvironment programEnvironment() const;

private:
    QTemporaryDir dir_;
};

// Sets an environment variable for the lifetime of the object.
class ScopedEnv final {
public:
    ScopedEnv(const char* name, const QString& value);
    ~ScopedEnv();

private:
    QByteArray name_;
    QByteArray old_;
    bool had_ = false;
};

// Runs the event loop until `done` answers true or `seconds` have passed;
// answers whether `done` became true.
bool waitUntil(const std::function<bool()>& done, double seconds = 5.0);

// Waits until the window of `widget` has the keyboard focus itself. Qt calls a
// window active while the window it is transient for has the focus, before its
// own activation has arrived; keys sent then go to that other window.
bool waitUntilFocused(const QWidget* widget, double seconds = 5.0);

// Chooses `path` in a file dialog as a click on it in the list of files does:
// the list takes the keyboard from the name field, which has it as the
// dialog opens and would keep its own text over the choice.
void chooseInFileDialog(QFileDialog* dialog, const QString& path);

// Runs the calls queued for the main thread so far (foundation::onMain, queued
// connections, posted events): returns once a call queued now has run, after
// them; false when it did not within `seconds`.
bool runQueuedCalls(double seconds = 30.0);

// Runs `body` as a user whom file permissions bind. An ordinary user runs it
// at once; the superuser (as CI runs) in a forked child that first becomes
// the unprivileged user "zolt-test" (tools/setup.sh makes it; else "nobody").
// The child prints its own failures, and any fails the test here. The body
// makes its temporary folders itself (the user must be able to reach them)
// and must not need the event loop.
void runUnprivileged(const std::function<void()>& body);

// What may lie where a file Zolt makes for itself (an index, a state file)
// belongs, put there by another program or user, and what a write of that
// file must have left: the file Zolt's alone (0600, whatever the umask), a
// link replaced and not followed, a named pipe (or a device) never replaced
// nor written to. `write` writes the file (true: it says it was written);
// it runs under an umask that opens new files to everyone. Answers what is
// wrong afterwards, empty when nothing is; each case plants in a folder of
// its own beside the file (`aside`).
enum class Planted { Nothing, LinkToFile, LinkToPipe, Pipe };
inline constexpr Planted kPlantedCases[] = {Planted::Nothing, Planted::LinkToFile,
                                            Planted::LinkToPipe, Planted::Pipe};
const char* plantedName(Planted planted);
QString ownFileProblem(Planted planted, const QString& path, const QString& aside,
                       const std::function<bool()>& write);

// Pixel checks on rendered images. Points are in image pixels, (0,0) top left.
bool colorNear(const QColor& a, const QColor& b, int tolerance = 8);
QColor pixel(const QImage& image, int x, int y);
// Saves an image under the build tree's test-output folder for a person to look at;
// answers the path.
QString saveForInspection(const QImage& image, const QString& name);
// Saves a hover's drawing on the hover's box (the windows' colour), as a
// person sees it.
void saveOnHoverBox(const QImage& ink, const QString& name);

// Registers the application's factory settings under the process's settings, as
// start-up does; false with the reason in `error` when they cannot be read.
bool registerFactoryDefaults(QString* error = nullptr);

}  // namespace testsupport

// Readable failure messages for Qt's text types.
#include <ostream>
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}
inline void PrintTo(const QStringList& l, std::ostream* os) {
    *os << '{';
    for (qsizetype i = 0; i < l.size(); ++i)
        *os << (i ? ", \"" : "\"") << l[i].toStdString() << '"';
    *os << '}';
}
