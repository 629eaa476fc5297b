#include "platform/kit/TextField.h"

#include "platform/foundation/Dispatch.h"
#include "platform/kit/Action.h"
#include "platform/kit/ColorScheme.h"

#include <QApplication>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPalette>
#include <QValidator>

#include <algorithm>

namespace kit {

namespace {

// A selectable label takes the focus on a click; one that shows no text has
// nothing to select, and would be a nameless stop for assistive tools.
void followSelectable(QLabel* label, bool selectable) {
    label->setTextInteractionFlags(
        selectable && !label->text().isEmpty() ? Qt::TextSelectableByMouse : Qt::NoTextInteraction);
}

// Line breaks and tabs in text[from, to) become spaces.
void spaceOutBreaks(QString& text, qsizetype from, qsizetype to) {
    for (qsizetype i = from; i < to; ++i) {
        const QChar::Category category = text[i].category();
        if (category == QChar::Other_Control || category == QChar::Separator_Line ||
            category == QChar::Separator_Paragraph)
            text[i] = QLatin1Char(' ');
    }
}

// A field holds one line: a line break or a tab that comes in with a paste, a
// drop or an input method (text copied from notes) becomes a space. Only what
// was put in is changed: text the program gave the field (a title another
// program wrote) is left as it is. A secure field takes what it is given.
class OneLineValidator final : public QValidator {
public:
    using QValidator::QValidator;

    // While on, the text comes from the program and is taken as it is.
    void setTakesAsGiven(bool on) { asGiven_ = on; }

    State validate(QString& input, int&) const override {
        const auto* edit = qobject_cast<const QLineEdit*>(parent());
        if (!asGiven_ && edit && edit->echoMode() == QLineEdit::Normal) {
            // What differs from the text seen last is what was put in.
            const qsizetype most = std::min(input.size(), seen_.size());
            qsizetype head = 0;
            while (head < most && input[head] == seen_[head]) ++head;
            qsizetype tail = 0;
            while (tail < most - head &&
                   input[input.size() - 1 - tail] == seen_[seen_.size() - 1 - tail])
                ++tail;
            spaceOutBreaks(input, head, input.size() - tail);
        }
        seen_ = input;
        return Acceptable;
    }

private:
    bool asGiven_ = false;
    mutable QString seen_;
};

// The editor an editable field hosts: it takes pastes and drops of text only, and
// a paste with no text on the clipboard leaves the field (and its selection) as
// it is.
class HostedLineEdit final : public QLineEdit {
public:
    HostedLineEdit() { setValidator(oneLine_); }

    // A text given by the program shows from its beginning, as a long one
    // is read (Qt's own setText leaves the cursor, and the view, at its end).
    void setTextAsGiven(const QString& text) {
        oneLine_->setTakesAsGiven(true);
        setText(text);
        oneLine_->setTakesAsGiven(false);
        setCursorPosition(0);
    }
    // All of the text selected, shown from its beginning.
    void selectAllFromStart() { setSelection(int(text().size()), -int(text().size())); }

protected:
    void keyPressEvent(QKeyEvent* e) override {
        if (e->matches(QKeySequence::Paste)) {
            if (!clipboardHoldsText()) {
                e->accept();
                return;
            }
            // Text of several lines goes in as one, and the paste can be undone.
            QString pasted = QGuiApplication::clipboard()->text();
            spaceOutBreaks(pasted, 0, pasted.size());
            if (!isReadOnly() && echoMode() == Normal &&
                pasted != QGuiApplication::clipboard()->text()) {
                insert(pasted);
                e->accept();
                return;
            }
        }
        QLineEdit::keyPressEvent(e);
    }
    void dragEnterEvent(QDragEnterEvent* e) override {
        if (holdsText(e->mimeData()))
            QLineEdit::dragEnterEvent(e);
        else
            e->ignore();
    }
    void dragMoveEvent(QDragMoveEvent* e) override {
        if (holdsText(e->mimeData()))
            QLineEdit::dragMoveEvent(e);
        else
            e->ignore();
    }
    void dropEvent(QDropEvent* e) override {
        if (holdsText(e->mimeData()))
            QLineEdit::dropEvent(e);
        else
            e->ignore();
    }

private:
    static bool holdsText(const QMimeData* data) {
        return data && !data->formats().isEmpty() && data->hasText();
    }
    static bool clipboardHoldsText() {
        const QClipboard* board = QGuiApplication::clipboard();
        return board && holdsText(board->mimeData()) && !board->text().isEmpty();
    }

    OneLineValidator* oneLine_ = new OneLineValidator(this);
};

}  // namespace

TextField::TextField(const QRectF& frame) : Control(frame) {
    storeValue(QString());
    rebuild();
    // Its colours are the light set's: a switch of scheme shows them anew.
    ColorScheme::observe(this, [this] { restyle(); });
}

TextField* TextField::labelWithString(const QString& text, const QRectF& frame) {
    auto* field = new TextField(frame);
    field->editable_ = false;
    field->selectable_ = false;
    field->bezeled_ = false;
    field->drawsBackground_ = false;
    field->rebuild();
    field->setStringValue(text);
    return field;
}

void TextField::setObjectValue(const QVariant& value) {
    foundation::requireMainThread("TextField::setObjectValue");
    const QString text = value.toString();
    storeValue(text);
    if (edit_ && edit_->text() != text)
        static_cast<HostedLineEdit*>(edit_.data())->setTextAsGiven(text);
    if (label_) {
        label_->setText(text);
        followSelectable(label_, selectable_);
    }
}

void TextField::setEditable(bool editable) {
    if (editable == editable_) return;
    editable_ = editable;
    rebuild();
}

void TextField::setSelectable(bool selectable) {
    selectable_ = selectable;
    restyle();
}

void TextField::setDrawsBackground(bool draws) {
    drawsBackground_ = draws;
    restyle();
}

void TextField::setBackgroundColor(const QColor& color) {
    background_ = color;
    restyle();
}

void TextField::setTextColor(const QColor& color) {
    textColor_ = color;
    restyle();
}

void TextField::setAlignment(TextAlignment alignment) {
    alignment_ = alignment;
    restyle();
}

void TextField::setTextFont(const Font& font) {
    font_ = font;
    restyle();
}

void TextField::setWraps(bool wraps) {
    wraps_ = wraps;
    restyle();
}

void TextField::setPlaceholderString(const QString& text) {
    placeholder_ = text;
    restyle();
}

void TextField::setSecure(bool secure) {
    secure_ = secure;
    restyle();
}

void TextField::setShowsClearButton(bool on) {
    clearButton_ = on;
    restyle();
}

QLabel* TextField::label() const {
    return label_;
}

QLineEdit* TextField::lineEdit() const {
    return edit_;
}

void TextField::selectText() {
    if (!edit_) return;
    edit_->setFocus(Qt::OtherFocusReason);
    static_cast<HostedLineEdit*>(edit_.data())->selectAllFromStart();
}

void TextField::rebuild() {
    if (editable_) {
        auto* e = new HostedLineEdit;
        edit_ = e;
        label_ = nullptr;
        e->setTextAsGiven(stringValue());
        connect(e, &QLineEdit::textEdited, this, [this](const QString& text) {
            storeValue(text);
            QPointer<TextField> alive(this);
            if (delegate_) Action::performWithSender(delegate_, "controlTextDidChange", this);
            // The clear button empties the field as an edit.
            if (alive && (sendsWhileTyping_ || (clearButton_ && text.isEmpty()))) sendAction();
        });
        connect(e, &QLineEdit::editingFinished, this, [this] {
            if (delegate_) Action::performWithSender(delegate_, "controlTextDidEndEditing", this);
        });
        connect(e, &QLineEdit::returnPressed, this, [this] { sendAction(); });
        setHostedWidget(e);
    } else {
        auto* l = new QLabel;
        label_ = l;
        edit_ = nullptr;
        l->setText(stringValue());
        l->setTextFormat(Qt::PlainText);
        setHostedWidget(l);
    }
    restyle();
}

void TextField::restyle() {
    QWidget* w = hostedWidget();
    if (!w) return;
    w->setFont(font_.qfont(w));
    // The colours asked for are the light set's, shown in the current
    // scheme; the text stays readable on what lies behind it (its own
    // background, or the window's).
    const QColor ground = ColorScheme::shade(background_);
    const QColor behind = drawsBackground_
                              ? ground
                              : QApplication::palette().color(QPalette::Active, QPalette::Window);
    const QColor text = ColorScheme::readableOn(ColorScheme::shade(textColor_), behind);
    QPalette pal = w->palette();
    pal.setColor(QPalette::Text, text);
    pal.setColor(QPalette::WindowText, text);
    pal.setColor(QPalette::Base, drawsBackground_ ? ground : QColor(Qt::transparent));
    pal.setColor(QPalette::Window, ground);
    w->setPalette(pal);
    if (edit_) {
        edit_->setFrame(bezeled_);
        edit_->setAlignment(qtAlignment(alignment_) | Qt::AlignVCenter);
        edit_->setPlaceholderText(placeholder_);
        edit_->setEchoMode(secure_ ? QLineEdit::Password : QLineEdit::Normal);
        edit_->setClearButtonEnabled(clearButton_);
    }
    if (label_) {
        label_->setAutoFillBackground(drawsBackground_);
        label_->setWordWrap(wraps_);
        label_->setAlignment(qtAlignment(alignment_) | (wraps_ ? Qt::AlignTop : Qt::AlignVCenter));
        followSelectable(label_, selectable_);
        label_->setFrameShape(bezeled_ ? QFrame::StyledPanel : QFrame::NoFrame);
    }
}

}  // namespace kit
