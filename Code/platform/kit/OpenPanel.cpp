/*
 * Puts a QFileDialog behind the FilePanel interface. The setters turn the panel's options into the
 * dialog's file mode, name filters, option flags and directory filter. Accepting the dialog, ok()
 * and cancel() all end the panel through FilePanel's end with a ModalSession code. The accessory
 * view is sized and placed by FilePanel's layout through accessoryHeight and layoutAccessory.
 */
#include "platform/kit/OpenPanel.h"

#include "platform/kit/ModalSession.h"
#include "platform/kit/View.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QUrl>

namespace kit {

OpenPanel::OpenPanel() : FilePanel(new QFileDialog) {
    dialog_->setFileMode(QFileDialog::ExistingFile);
    dialog_->setAcceptMode(QFileDialog::AcceptOpen);
    // Accepting the dialog itself also ends the panel with OK, the same code ok() gives.
    connect(dialog_, &QFileDialog::accepted, this, [this] { end(ModalSession::OK); });
}

OpenPanel::~OpenPanel() = default;

double OpenPanel::accessoryHeight() const {
    return accessory_ ? accessory_->frame().height() : 0;
}

void OpenPanel::layoutAccessory(const QRectF& frame) {
    if (!accessory_) return;
    accessory_->setFrame(frame);
    accessory_->setAutoresizingMask(accessory_->autoresizingMask() | View::WidthSizable);
}

// All extensions share one filter entry. For example, {"plist", "txt"} becomes "*.plist *.txt", so
// both types show at once; an empty list shows everything with "*".
void OpenPanel::setAllowedFileTypes(const QStringList& extensions) {
    types_ = extensions;
    QStringList patterns;
    for (const QString& e : extensions) patterns << QStringLiteral("*.") + e;
    dialog_->setNameFilters(patterns.isEmpty() ? QStringList{QStringLiteral("*")}
                                               : QStringList{patterns.join(QLatin1Char(' '))});
}

void OpenPanel::setNameFieldStringValue(const QString& name) {
    if (!name.isEmpty()) dialog_->selectFile(name);
}

// Creating folders is tied to the inverse of the dialog's ReadOnly option.
void OpenPanel::setCanCreateDirectories(bool on) {
    dialog_->setOption(QFileDialog::ReadOnly, !on);
}

bool OpenPanel::canCreateDirectories() const {
    return !dialog_->testOption(QFileDialog::ReadOnly);
}

// The file mode depends on both flags, and choosing folders wins over multiple selection. That is
// why setAllowsMultipleSelection calls this again to recompute the mode.
void OpenPanel::setCanChooseDirectories(bool on) {
    chooseDirectories_ = on;
    dialog_->setFileMode(on ? QFileDialog::Directory
                            : (multiple_ ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile));
}

void OpenPanel::setAllowsMultipleSelection(bool on) {
    multiple_ = on;
    setCanChooseDirectories(chooseDirectories_);
}

void OpenPanel::setShowsHiddenFiles(bool on) {
    QDir::Filters f = dialog_->filter();
    dialog_->setFilter(on ? (f | QDir::Hidden) : (f & ~QDir::Hidden));
}

void OpenPanel::setNameFieldLabel(const QString& text) {
    if (!text.isEmpty()) dialog_->setLabelText(QFileDialog::FileName, text);
}

// The old accessory is detached and deleted later. layoutParts then lays the panel out again for
// the new accessory's height.
void OpenPanel::setAccessoryView(View* view) {
    if (view == accessory_) return;
    if (accessory_) {
        accessory_->removeFromSuperview();
        accessory_->deleteLater();
    }
    accessory_ = view;
    if (view) contentView()->addSubview(view);
    layoutParts();
}

QStringList OpenPanel::paths() const {
    QStringList out;
    for (const QUrl& url : dialog_->selectedUrls()) {
        // URLs that are not local files are skipped; the paths that remain are normalised with
        // cleanPath.
        if (!url.isLocalFile()) continue;
        const QString path = url.toLocalFile();
        const QFileInfo info(path);
        // The folder shown is no choice unless folders may be chosen.
        if (info.isDir() && !chooseDirectories_) continue;
        if (!path.isEmpty()) out << QDir::cleanPath(path);
    }
    return out;
}

QString OpenPanel::path() const {
    const QStringList all = paths();
    return all.isEmpty() ? QString() : all.first();
}

void OpenPanel::ok(QObject*) {
    end(ModalSession::OK);
}

void OpenPanel::cancel(QObject*) {
    end(ModalSession::Cancel);
}

}  // namespace kit
