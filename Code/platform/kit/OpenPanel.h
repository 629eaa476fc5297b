#pragma once

#include "platform/kit/FilePanel.h"

#include <QPointer>
#include <QString>
#include <QStringList>

namespace kit {

class View;

// The panel that asks the user for a file, hosted and shown as every file
// panel is. It ends with ModalSession::OK when the user opens a file, or when
// code (an accessory view's button) calls ok(); with Cancel otherwise. The
// chosen file is given as a local path, never as text cut from a URL. Main
// thread only.
class OpenPanel final : public FilePanel {
    Q_OBJECT

public:
    OpenPanel();
    ~OpenPanel() override;

    // File name extensions that may be chosen ("plist"); empty: any.
    void setAllowedFileTypes(const QStringList& extensions);
    // The file name the panel starts with.
    void setNameFieldStringValue(const QString& name);
    void setCanCreateDirectories(bool on);
    bool canCreateDirectories() const;
    // Folders are never chosen unless allowed; files always can be.
    void setCanChooseDirectories(bool on);
    void setShowsHiddenFiles(bool on);
    void setAllowsMultipleSelection(bool on);
    // The label of the name field.
    void setNameFieldLabel(const QString& text);
    // A view shown under the files, as wide as the panel (the panel takes it).
    void setAccessoryView(View* view);

    // The chosen files as local paths; the first (empty when none).
    QStringList paths() const;
    QString path() const;

    // End the panel as if its buttons were clicked.
    Q_INVOKABLE void ok(QObject* sender = nullptr);
    Q_INVOKABLE void cancel(QObject* sender = nullptr);

private:
    double accessoryHeight() const override;
    void layoutAccessory(const QRectF& frame) override;

    QPointer<View> accessory_;
    QStringList types_;
    bool chooseDirectories_ = false;
    bool multiple_ = false;
};

}  // namespace kit
