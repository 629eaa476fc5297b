#pragma once

#include "platform/kit/Panel.h"

#include <QRectF>
#include <QString>

#include <functional>

class QFileDialog;

namespace kit {

class TextField;
class View;

// What the open and the save panel share: Qt's own (non-native) file widget
// hosted in a kit panel under a line of message, shown as a sheet on a window
// so that the kit's modality and key window know it, and ended once with a
// response (ModalSession::OK or Cancel). A panel is used once. Main thread
// only.
class FilePanel : public Panel {
    Q_OBJECT

public:
    ~FilePanel() override;

    // The folder the panel starts in (an empty one is ignored), and the one it
    // shows now. Unless set, a panel starts in the folder the last panel of
    // the process was answered in, and the first in the home folder.
    void setDirectory(const QString& folder);
    QString directory() const;
    // Forgets the last panel's folder, as at the start of the process.
    static void forgetLastFolderForTesting();
    // The line above the files, and the label of the button that chooses.
    void setMessage(const QString& text);
    QString message() const;
    void setPrompt(const QString& text);

    using Handler = std::function<void(int response)>;
    // Shows the panel as a sheet on `window`; `handler` gets the response.
    bool beginSheetModalForWindow(Window* window, Handler handler);

    QFileDialog* fileDialog() const { return dialog_; }

protected:
    // Takes `dialog` into the panel, which owns it; its Cancel ends the panel.
    explicit FilePanel(QFileDialog* dialog);

    // Ends the panel with `response`, once.
    virtual void end(int response);
    bool ended() const { return ended_; }
    // The message line over the files, and under them the room an accessory
    // takes (laid out by layoutAccessory()).
    void layoutParts();
    virtual double accessoryHeight() const { return 0; }
    virtual void layoutAccessory(const QRectF& frame) { (void)frame; }

    QFileDialog* dialog_ = nullptr;  // inside the panel, which owns it

private:
    void layoutMessageAndFiles(double bottom);

    View* files_ = nullptr;
    TextField* messageField_ = nullptr;
    Handler handler_;
    bool ended_ = false;
};

}  // namespace kit
