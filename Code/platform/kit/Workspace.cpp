/*
 * Opens addresses, files and programs through the desktop. On each failure it logs a warning and
 * returns false, so callers only check the flag. openFile turns an existing path into an absolute
 * file URL and goes through openURL, where an opener installed by a test takes the place of
 * QDesktopServices.
 */
#include "platform/kit/Workspace.h"

#include "platform/foundation/Log.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace kit {

namespace {

// Function-local static shared by setURLOpenerForTesting and openURL; it starts empty, and setting
// it empty again restores the desktop.
Workspace::URLOpener& urlOpenerForTesting() {
    static Workspace::URLOpener opener;
    return opener;
}

}  // namespace

void Workspace::setURLOpenerForTesting(URLOpener opener) {
    urlOpenerForTesting() = std::move(opener);
}

bool Workspace::openURL(const QUrl& url) {
    // A reference without a scheme is refused before it reaches the desktop.
    if (!url.isValid() || url.scheme().isEmpty()) {
        foundation::log(
            QStringLiteral("Cannot open \"%1\": not a complete address").arg(url.toString()),
            foundation::LogLevel::Warning);
        return false;
    }
    const URLOpener& fake = urlOpenerForTesting();
    if (fake ? fake(url) : QDesktopServices::openUrl(url)) return true;
    foundation::log(QStringLiteral("Cannot open \"%1\"").arg(url.toString()),
                    foundation::LogLevel::Warning);
    return false;
}

bool Workspace::openFile(const QString& path) {
    if (!QFileInfo::exists(path)) {
        foundation::log(QStringLiteral("Cannot open \"%1\": no such file").arg(path),
                        foundation::LogLevel::Warning);
        return false;
    }
    // Made absolute so the desktop receives a full file URL that does not depend on the working
    // directory.
    return openURL(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()));
}

bool Workspace::launchApplication(const QString& application, const QStringList& arguments) {
    QString program = application;
    // A name without a slash is looked up on PATH; one with a slash is used as given.
    if (!application.contains(u'/')) program = QStandardPaths::findExecutable(application);
    if (program.isEmpty() || !QFileInfo(program).isExecutable()) {
        foundation::log(QStringLiteral("Cannot start \"%1\": no such program").arg(application),
                        foundation::LogLevel::Warning);
        return false;
    }
    // Detached: the program outlives this one, and its exit status is never read.
    if (QProcess::startDetached(program, arguments)) return true;
    foundation::log(QStringLiteral("Cannot start \"%1\"").arg(application),
                    foundation::LogLevel::Warning);
    return false;
}

void Workspace::beep() {
    QApplication::beep();
}

}  // namespace kit
