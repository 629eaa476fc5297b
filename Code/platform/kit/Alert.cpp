/*
 * Builds and shows an alert panel. The setters only store the texts, style and icon. layout, which
 * window, runModal and beginSheetModalForWindow all run first, makes the subviews once and then
 * sizes and places them for the current texts and buttons, so changes made before showing take
 * effect. Each button's handler calls answer with its return code, and answer ends the modal
 * session or the sheet according to mode_. The buttons are placed right to left in the order they
 * were added, with mnemonics chosen across all their titles.
 */
#include "platform/kit/Alert.h"

#include "platform/kit/Button.h"
#include "platform/kit/Font.h"
#include "platform/kit/ImageView.h"
#include "platform/kit/Mnemonics.h"
#include "platform/kit/ModalSession.h"
#include "platform/kit/Panel.h"
#include "platform/kit/Sheet.h"
#include "platform/kit/TextField.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QStyle>

#include <algorithm>
#include <cmath>

namespace kit {

namespace {

constexpr double kWidth = 420, kMargin = 20, kIcon = 64, kGap = 16, kButtonHeight = 28;

QImage styleIcon(Alert::Style style) {
    const QStyle::StandardPixmap p = style == Alert::Style::Critical ? QStyle::SP_MessageBoxCritical
                                     : style == Alert::Style::Warning
                                         ? QStyle::SP_MessageBoxWarning
                                         : QStyle::SP_MessageBoxInformation;
    // The style's standard icon is drawn at 64 by 64 and turned into an image for the icon view.
    return QApplication::style()->standardIcon(p).pixmap(int(kIcon), int(kIcon)).toImage();
}

double textHeight(TextField* field, double width) {
    QLabel* l = field->label();
    // An empty text takes no height, so layout also drops the 8-unit gap before the informative
    // text.
    if (!l || field->stringValue().isEmpty()) return 0;
    // Rounded up so the last wrapped line is not cut off.
    return std::ceil(double(l->heightForWidth(int(width))));
}

}  // namespace

Alert::Alert() {
    panel_ = new Panel(QRectF(0, 0, kWidth, 150), Panel::Titled);
    // Parented to the alert, so the panel is deleted with it.
    panel_->setParent(this);
    panel_->setTitle(QString());
}

Alert::~Alert() {
    // Its owner lets it go, perhaps from its own destructor: the sheet comes
    // down without calling back into that owner.
    letGo_ = true;
    // letGo_ is set before ending the sheet, so the completion handler returns without calling the
    // owner's handler.
    if (Sheet::sheetParent(panel_)) Sheet::endSheet(panel_, ModalSession::Abort);
}

QImage Alert::icon() const {
    return icon_.isNull() ? styleIcon(style_) : icon_;
}

Button* Alert::addButtonWithTitle(const QString& title) {
    auto* b = new Button(QRectF(0, 0, 80, kButtonHeight));
    b->setTitle(title);
    // The code counts from FirstButtonReturn by order of adding: the third button answers 1002.
    const int code = FirstButtonReturn + int(buttons_.size());
    b->setActionHandler([this, code](QObject*) { answer(code); });
    // The first button takes Return even when titled "Cancel"; only a later "Cancel" takes Escape.
    if (buttons_.empty())
        b->setKeyEquivalent(QStringLiteral("\r"));
    else if (title == QStringLiteral("Cancel"))
        b->setKeyEquivalent(QStringLiteral("\x1b"));
    buttons_.push_back(b);
    return b;
}

Panel* Alert::window() {
    layout();
    return panel_;
}

void Alert::layout() {
    if (buttons_.empty()) addButtonWithTitle(QStringLiteral("OK"));
    View* content = panel_->contentView();
    const double textX = kMargin + kIcon + kGap;
    const double textW = kWidth - textX - kMargin;
    // The fields are made and added once; later layouts only update their texts and frames.
    if (!messageField_) {
        messageField_ = TextField::labelWithString(QString());
        messageField_->setWraps(true);
        messageField_->setTextFont(Font::boldSystemFont(Font::systemFontSize()));
        informativeField_ = TextField::labelWithString(QString());
        informativeField_->setWraps(true);
        informativeField_->setTextFont(Font::systemFont(Font::smallSystemFontSize()));
        content->addSubview(messageField_);
        content->addSubview(informativeField_);
    }
    messageField_->setStringValue(message_);
    informativeField_->setStringValue(informative_);
    const double messageH = textHeight(messageField_, textW);
    const double infoH = textHeight(informativeField_, textW);
    const double textH = messageH + (infoH > 0 ? 8 + infoH : 0);
    // The texts or the icon, whichever is taller, set the height: a 17-unit message with no
    // informative text gives 20 + 64 + 16 + 28 + 20 = 148.
    const double height = kMargin + std::max(kIcon, textH) + kGap + kButtonHeight + kMargin;
    panel_->setContentSize(QSizeF(kWidth, height));

    // y grows upwards: the texts hang from the top, the buttons stand on the bottom.
    const double top = panel_->contentRect().height() - kMargin;
    if (!iconView_) {
        iconView_ = new ImageView(QRectF());
        content->addSubview(iconView_);
    }
    iconView_->setFrame(QRectF(kMargin, top - kIcon, kIcon, kIcon));
    iconView_->setImage(icon());
    messageField_->setFrame(QRectF(textX, top - messageH, textW, messageH));
    // The informative text's top edge is at top − messageH − 8, just below the message.
    informativeField_->setFrame(QRectF(textX, top - textH, textW, infoH));

    const bool escapeTaken = std::any_of(buttons_.begin(), buttons_.end(), [](Button* b) {
        return b->keyEquivalent() == QLatin1String("\x1b");
    });
    // The shortcut is made once, for a lone button without its own Escape. Its handler checks
    // again because buttons may be added after it is made.
    if (buttons_.size() == 1 && !escapeTaken && !escape_) {
        escape_ = new QShortcut(QKeySequence(Qt::Key_Escape), panel_->widget());
        escape_->setContext(Qt::WindowShortcut);
        connect(escape_, &QShortcut::activated, this, [this] {
            if (buttons_.size() == 1 && buttons_.front()->isEnabled()) answer(FirstButtonReturn);
        });
    }

    // Each button answers to Alt with a letter of its own as well.
    QStringList titles;
    for (const Button* b : buttons_) titles << b->title();
    const QList<QChar> letters = mnemonics::choose(titles);
    for (size_t i = 0; i < buttons_.size(); ++i) buttons_[i]->setMnemonic(letters[qsizetype(i)]);

    double right = kWidth - kMargin;
    for (Button* b : buttons_) {
        const QFontMetrics fm(b->hostedWidget()->font());
        // At least 80 wide, else the title's advance plus 32: a title 100 wide gives a 132-wide
        // button.
        const double w = std::max(80.0, double(fm.horizontalAdvance(b->title())) + 32.0);
        // y grows upwards, so the buttons stand kMargin above the bottom.
        b->setFrame(QRectF(right - w, kMargin, w, kButtonHeight));
        if (!b->superview()) content->addSubview(b);
        // Each next button goes 8 to the left of the one before, so the first added is rightmost.
        right -= w + 8;
    }
}

int Alert::runModal() {
    layout();
    panel_->center();
    // Set before the loop runs, so answer stops this session; reset once it returns.
    mode_ = Mode::Modal;
    const int code = ModalSession::runModalForWindow(panel_);
    mode_ = Mode::None;
    panel_->orderOut();
    return code;
}

bool Alert::beginSheetModalForWindow(Window* window, std::function<void(int)> handler) {
    layout();
    // Guards against the alert being deleted before the sheet ends.
    QPointer<Alert> self(this);
    const bool begun =
        Sheet::beginSheet(panel_, window, [self, handler = std::move(handler)](Window*, int code) {
            if (self) self->mode_ = Mode::None;
            if (self && self->letGo_) return;
            if (handler) handler(code);
        });
    // When the sheet could not begin, mode_ stays None and no handler will run.
    if (!begun) return false;
    mode_ = Mode::Sheet;
    // A window that goes with the alert up answers it as the button that
    // Escape presses (Cancel), or with Abort when none does.
    for (size_t i = 0; i < buttons_.size(); ++i)
        if (buttons_[i]->keyEquivalent() == QLatin1String("\x1b"))
            Sheet::setCancelReturnCode(panel_, FirstButtonReturn + int(i));
    return true;
}

void Alert::answer(int code) {
    // An answer given while the alert is not showing does nothing.
    if (mode_ == Mode::Modal)
        ModalSession::stopModalWithCode(code);
    else if (mode_ == Mode::Sheet)
        Sheet::endSheet(panel_, code);
}

}  // namespace kit
