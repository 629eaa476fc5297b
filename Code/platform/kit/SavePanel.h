#pragma once

#include "platform/kit/FilePanel.h"

#include <QPointer>
#include <QString>

#include <memory>

namespace kit {

class Alert;

// The panel that asks the user where to save a file: Qt's file widget in save
// mode, hosted and shown as every file panel is. The user chooses a folder and types a name; the
// required file name extension is added when the name lacks it; choosing a
// file that exists asks first, in an alert sheet on the panel, whether to
// replace it (Cancel keeps the panel up). It ends with ModalSession::OK and
// the chosen path, or with Cancel. The panel writes nothing. A panel is used
// once. Main thread only.
class SavePanel final : public FilePanel {
    Q_OBJECT

public:
    SavePanel();
    ~SavePanel() override;

    // The extension every chosen name ends with ("ics"); empty: any name.
    void setRequiredFileType(const QString& extension);
    QString requiredFileType() const { return type_; }
    // The name the panel proposes, and the name typed now.
    void setNameFieldStringValue(const QString& name);
    QString nameFieldStringValue() const;

    // The chosen file as a local path, the extension added (empty until chosen).
    QString path() const { return chosen_; }
    // Shows the panel as a sheet on `window`, nothing chosen yet; `handler`
    // gets the response.
    bool beginSheetModalForWindow(Window* window, Handler handler);
    // As the Save and Cancel buttons: Save takes the name typed (and may ask
    // about replacing a file first).
    Q_INVOKABLE void ok(QObject* sender = nullptr);
    Q_INVOKABLE void cancel(QObject* sender = nullptr);

    // The question whether to replace an existing file while it is up.
    Alert* replaceAlert() const { return replace_.get(); }

    // The name with the extension added when it lacks it ("x" → "x.ics",
    // "x.ICS" kept).
    static QString withExtension(const QString& name, const QString& extension);

private:
    // The file widget's Save: a folder typed is opened; a file that
    // exists is replaced only when the user says so.
    void savePressed();
    void choose(const QString& path);
    void end(int response) override;

    QString type_;
    QString chosen_;
    std::unique_ptr<Alert> replace_;

    friend class SaveFileWidget;
};

}  // namespace kit
