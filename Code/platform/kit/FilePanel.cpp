/*
 * Hosts Qt's non-native file widget inside a kit Panel. A message line sits in a band at the
 * high-y end of the content view and is hidden until text is set. Subclasses can keep room for an
 * accessory at y = 0 by overriding accessoryHeight() and layoutAccessory(). A process-wide
 * remembered folder sets where each panel starts, and it is updated only when a panel ends with
 * OK. end() runs at most once: it goes through Sheet::endSheet when the panel is an attached
 * sheet, and otherwise calls the stored handler directly.
 */
#include "platform/kit/FilePanel.h"

#include "platform/kit/Control.h"
#include "platform/kit/ModalSession.h"
#include "platform/kit/Sheet.h"
#include "platform/kit/TextField.h"

#include <QDir>
#include <QFileDialog>
#include <QHeaderView>
#include <QTreeView>

#include <algorithm>

namespace kit {

namespace {

// The part of the panel that shows Qt's file widget.
class FileChooser final : public Control {
public:
    explicit FileChooser(QFileDialog* dialog) { setHostedWidget(dialog); }
};

constexpr double kMessageHeight = 24;

// The folder the last panel was answered in, where the next one starts.
QString& lastFolder() {
    static QString folder;
    return folder;
}

// The list of files gives its room to the names: the size, kind and date
// columns take the width of what they show, so the date is never cut.
void fitColumns(QFileDialog* dialog) {
    auto* list = dialog->findChild<QTreeView*>();
    if (!list) return;
    QHeaderView* header = list->header();
    header->setStretchLastSection(false);
    // Keeps each column at least 60 wide even when its contents are narrower.
    header->setMinimumSectionSize(60);
    for (int column = 0; column < header->count(); ++column)
        header->setSectionResizeMode(
            column, column == 0 ? QHeaderView::Stretch : QHeaderView::ResizeToContents);
}

}  // namespace

FilePanel::FilePanel(QFileDialog* dialog)
    : Panel(QRectF(200, 200, 640, 440), Titled | Resizable), dialog_(dialog) {
    // Makes the dialog a plain child widget instead of a top-level window, so it can be embedded
    // in the panel.
    dialog->setWindowFlags(Qt::Widget);
    // Only Qt's own widget implementation can be reparented into the panel; a native dialog is a
    // separate system window.
    dialog->setOption(QFileDialog::DontUseNativeDialog, true);
    // Not the process's working folder: the one of the last answer, else home.
    dialog->setDirectory(lastFolder().isEmpty() ? QDir::homePath() : lastFolder());
    fitColumns(dialog);
    // The dialog's Cancel path ends the panel; the accept path is left to subclasses.
    connect(dialog, &QFileDialog::rejected, this, [this] { end(ModalSession::Cancel); });

    View* content = contentView();
    messageField_ = TextField::labelWithString(QString());
    messageField_->setHidden(true);
    content->addSubview(messageField_);
    files_ = new FileChooser(dialog);
    content->addSubview(files_);
    // Lays out with no accessory room; layoutParts() adds the accessory's height once a subclass
    // asks for it.
    layoutMessageAndFiles(0);
}

FilePanel::~FilePanel() = default;

void FilePanel::layoutParts() {
    const double bottom = accessoryHeight();
    layoutMessageAndFiles(bottom);
    layoutAccessory(QRectF(0, 0, contentView()->bounds().width(), bottom));
}

void FilePanel::layoutMessageAndFiles(double bottom) {
    const QRectF b = contentView()->bounds();
    // A hidden message gives its band back to the files. Example: content 640×440, message shown,
    // accessory 40 gives a file area at y = 40 with height 440 − 24 − 40 = 376.
    const double top = messageField_->isHidden() ? 0 : kMessageHeight;
    messageField_->setFrame(
        QRectF(12, b.height() - kMessageHeight, b.width() - 24, kMessageHeight));
    messageField_->setAutoresizingMask(View::WidthSizable | View::MinYMargin);
    // Clamped so a panel shorter than the message plus the accessory gives the files zero height
    // rather than a negative one.
    files_->setFrame(QRectF(0, bottom, b.width(), std::max(0.0, b.height() - top - bottom)));
    files_->setAutoresizingMask(View::WidthSizable | View::HeightSizable);
}

void FilePanel::setDirectory(const QString& folder) {
    // An empty folder keeps the starting folder chosen in the constructor.
    if (!folder.isEmpty()) dialog_->setDirectory(folder);
}

QString FilePanel::directory() const {
    return dialog_->directory().absolutePath();
}

void FilePanel::forgetLastFolderForTesting() {
    lastFolder().clear();
}

void FilePanel::setMessage(const QString& text) {
    messageField_->setStringValue(text);
    // Hiding on empty text, followed by the relayout, lets the files fill the freed band.
    messageField_->setHidden(text.isEmpty());
    layoutParts();
}

QString FilePanel::message() const {
    return messageField_->stringValue();
}

void FilePanel::setPrompt(const QString& text) {
    // An empty prompt keeps the dialog's current accept-button label.
    if (!text.isEmpty()) dialog_->setLabelText(QFileDialog::Accept, text);
}

bool FilePanel::beginSheetModalForWindow(Window* window, Handler handler) {
    handler_ = std::move(handler);
    // Re-arms end() so that this session can be ended.
    ended_ = false;
    return Sheet::beginSheet(this, window, [this](Window*, int code) {
        // The handler is moved out and cleared before it runs, so it runs once, and a handler that
        // begins another sheet can store a new one without it being wiped.
        Handler h = std::move(handler_);
        handler_ = nullptr;
        if (h) h(code);
    });
}

void FilePanel::end(int response) {
    // A second end, such as a rejected signal after an accept, is ignored.
    if (ended_) return;
    ended_ = true;
    // Only an OK answer becomes the next panel's starting folder.
    if (response == ModalSession::OK) lastFolder() = directory();
    if (Sheet::sheetParent(this))
        Sheet::endSheet(this, response);
    else if (Handler h = std::move(handler_)) {
        handler_ = nullptr;
        h(response);
    }
}

}  // namespace kit
