#pragma once

#include "platform/kit/Panel.h"

#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class QFileDialog;

namespace kit {

class Alert;
class TextField;

// The panel that asks the user where to save a file: Qt's own (non-native)
// file widget in save mode, hosted in a kit panel and shown as a sheet on a
// window like the open panel. The user chooses a folder and types a name; the
// required file name extension is added when the name lacks it; choosing a
// file that exists asks first, in an alert sheet on the panel, whether to
// replace it (Cancel keeps the panel up). It ends with ModalSession::OK and
// the chosen path, or with Cancel. The panel writes nothing. A panel is used
// once. Main thread only.
class SavePanel final : public Panel {
    Q_OBJECT

public:
    SavePanel();
    ~SavePanel() override;

    // The extension every chosen name ends with ("ics"); empty: any name.
    void setRequiredFileType(const QString& extension);
    QString requiredFileType() const { return type_; }
    // Where the panel starts, and the name it proposes.
    void setDirectory(const QString& folder);
    void setNameFieldStringValue(const QString& name);
    QString nameFieldStringValue() const;
    // The line above the files and the label of the button that saves.
    void setMessage(const QString& text);
    QString message() const;
    void setPrompt(const QString& text);

    // The chosen file as a local path, the extension added (empty until chosen).
    QString path() const { return chosen_; }
    // The folder the panel shows now.
    QString directory() const;

    using Handler = std::function<void(int response)>;
    // Shows the panel as a sheet on `window`; `handler` gets the response.
    bool beginSheetModalForWindow(Window* window, Handler handler);
    // As the Save and Cancel buttons: Save takes the name typed (and may ask
    // about replacing a file first).
    Q_INVOKABLE void ok(QObject* sender = nullptr);
    Q_INVOKABLE void cancel(QObject* sender = nullptr);

    // The question whether to replace an existing file while it is up.
    Alert* replaceAlert() const { return replace_.get(); }
    QFileDialog* fileDialog() const { return dialog_; }

    // The name with the extension added when it lacks it ("x" → "x.ics",
    // "x.ICS" kept).
    static QString withExtension(const QString& name, const QString& extension);

private:
    // The file widget's Save: a folder typed is opened; a file that
    // exists is replaced only when the user says so.
    void savePressed();
    void choose(const QString& path);
    void end(int response);
    void layoutParts();

    QFileDialog* dialog_ = nullptr;  // inside the panel, which owns it
    View* files_ = nullptr;
    TextField* messageField_ = nullptr;
    QString type_;
    QString chosen_;
    std::unique_ptr<Alert> replace_;
    Handler handler_;
    bool ended_ = false;

    friend class SaveFileWidget;
};

}  // namespace kit
