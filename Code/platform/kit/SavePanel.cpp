/*
 * Runs a save dialog on Qt's file widget but routes its Save to the panel, which opens typed
 * folders, adds the required extension and asks in its own alert sheet before replacing an
 * existing file. SaveFileWidget::accept calls savePressed. That path ends in choose, which stores
 * chosen_ and ends the panel with OK. replace_ holds the replace question while it is up, and
 * savePressed does nothing while it exists or once the panel has ended. end clears chosen_ for any
 * response but OK, so path() is non-empty only after a real choice.
 */
#include "platform/kit/SavePanel.h"

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Localized.h"
#include "platform/foundation/LocalizedFormat.h"
#include "platform/kit/Alert.h"
#include "platform/kit/Button.h"
#include "platform/kit/ModalSession.h"
#include "platform/kit/Sheet.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

namespace kit {

// Qt's file widget whose Save goes to the panel first: Qt's own question on
// replacing a file would be a window of its own that the kit does not know.
class SaveFileWidget final : public QFileDialog {
public:
    // The panel whose Save this is, once it is made.
    void setPanel(SavePanel* panel) { panel_ = panel; }

    // Qt calls this for Save or Enter. Instead of closing, it hands the press to the panel; with
    // no panel set, or the panel already destroyed, the press is dropped.
    void accept() override {
        if (panel_) panel_->savePressed();
    }
    // Qt's own Save: opens the folder typed in the name field.
    void openTypedFolder() { QFileDialog::accept(); }

private:
    // A QPointer, so a destroyed panel reads as null here rather than dangling.
    QPointer<SavePanel> panel_;
};

namespace {

// Looks up `key` in the localized strings, with the English text as the fallback.
QString text(const char* key, const char* english) {
    return foundation::localized(QString::fromLatin1(key), QString::fromUtf8(english));
}

}  // namespace

SavePanel::SavePanel() : FilePanel(new SaveFileWidget) {
    // dialog_ is the SaveFileWidget passed to FilePanel above, so this cast and the ones in
    // savePressed hold.
    static_cast<SaveFileWidget*>(dialog_)->setPanel(this);
    // The panel asks itself, in a sheet of the kit.
    dialog_->setOption(QFileDialog::DontConfirmOverwrite, true);
    dialog_->setFileMode(QFileDialog::AnyFile);
    dialog_->setAcceptMode(QFileDialog::AcceptSave);
}

SavePanel::~SavePanel() {
    // Ends the replace question's sheet, if it is still shown, with Abort before replace_ is
    // destroyed with the panel.
    if (replace_ && replace_->window()) Sheet::endSheet(replace_->window(), ModalSession::Abort);
}

// For example, "notes" with "ics" gives "notes.ics" and "notes.ICS" stays as it is; an empty name
// or extension returns the name unchanged.
QString SavePanel::withExtension(const QString& name, const QString& extension) {
    if (extension.isEmpty() || name.isEmpty()) return name;
    const QString suffix = QLatin1Char('.') + extension;
    return name.endsWith(suffix, Qt::CaseInsensitive) ? name : name + suffix;
}

void SavePanel::setRequiredFileType(const QString& extension) {
    type_ = extension;
    dialog_->setNameFilters(extension.isEmpty() ? QStringList{QStringLiteral("*")}
                                                : QStringList{QStringLiteral("*.") + extension});
}

void SavePanel::setNameFieldStringValue(const QString& name) {
    dialog_->selectFile(name);
}

// Takes the first selected entry; a folder, or no selection, gives an empty name.
QString SavePanel::nameFieldStringValue() const {
    const QStringList files = dialog_->selectedFiles();
    if (files.isEmpty()) return {};
    const QFileInfo info(files.first());
    return info.isDir() ? QString() : info.fileName();
}

bool SavePanel::beginSheetModalForWindow(Window* window, Handler handler) {
    chosen_.clear();
    return FilePanel::beginSheetModalForWindow(window, std::move(handler));
}

void SavePanel::ok(QObject*) {
    savePressed();
}

void SavePanel::cancel(QObject*) {
    if (replace_ && replace_->window()) Sheet::endSheet(replace_->window(), ModalSession::Abort);
    end(ModalSession::Cancel);
}

void SavePanel::savePressed() {
    // Guards against a second Save stacking another alert while the question is up, or acting
    // after the panel ended.
    if (ended() || replace_) return;
    auto* widget = static_cast<SaveFileWidget*>(dialog_);
    const QStringList typed = dialog_->selectedFiles();
    if (typed.isEmpty() || typed.first().isEmpty()) return;
    const QFileInfo info(typed.first());
    // A folder named in the field (or none: the folder shown) is opened.
    if (info.isDir()) {
        widget->openTypedFolder();
        return;
    }
    // The extension is added before the existence check, so "notes" in /home/a with type "ics"
    // checks /home/a/notes.ics.
    const QString path = QDir::cleanPath(info.absolutePath() + QLatin1Char('/') +
                                         withExtension(info.fileName(), type_));
    const QFileInfo target(path);
    // With the extension added the name may name a folder, which is then shown instead of being
    // chosen.
    if (target.isDir()) {
        dialog_->setDirectory(path);
        return;
    }
    if (!target.exists()) {
        choose(path);
        return;
    }
    // replace_ is set before the sheet begins, so savePressed's guard already holds while it is
    // up.
    replace_ = std::make_unique<Alert>();
    replace_->setAlertStyle(Alert::Style::Warning);
    replace_->setMessageText(foundation::formatLocalizedWith(
        text("savePanelReplaceTitle", "\u201C%@\u201D already exists. Do you want to replace it?"),
        target.fileName()));
    replace_->setInformativeText(foundation::formatLocalizedWith(
        text("savePanelReplaceText",
             "A file with that name already exists in \u201C%@\u201D. Replacing it overwrites "
             "what it holds."),
        target.absolutePath()));
    replace_->addButtonWithTitle(text("savePanelReplace", "Replace"));
    // Replace is added first, so it answers FirstButtonReturn; Escape triggers Cancel.
    replace_->addButtonWithTitle(text("savePanelCancel", "Cancel"))
        ->setKeyEquivalent(QStringLiteral("\x1b"));
    QPointer<SavePanel> self(this);
    const bool up = replace_->beginSheetModalForWindow(this, [self, path](int code) {
        if (!self) return;
        // The alert lives until its handler has run.
        foundation::onMain([self, path, code] {
            if (!self) return;
            self->replace_.reset();
            // Only Replace chooses; any other code leaves the panel up with replace_ cleared, so
            // Save works again.
            if (code == Alert::FirstButtonReturn) self->choose(path);
        });
    });
    // If the sheet could not be shown, dropping the alert keeps it from blocking every later Save.
    if (!up) replace_.reset();
}

void SavePanel::choose(const QString& path) {
    if (ended()) return;
    chosen_ = path;
    end(ModalSession::OK);
}

void SavePanel::end(int response) {
    if (ended()) return;
    // After Cancel or Abort, path() reads empty even if a path was stored before.
    if (response != ModalSession::OK) chosen_.clear();
    FilePanel::end(response);
}

}  // namespace kit
