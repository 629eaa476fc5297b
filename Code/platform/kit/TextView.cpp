/*
 * Hosts a QTextEdit subclass in a kit control and routes the user's input through the view's
 * delegate hooks. Kit key events reach keyDown, which turns them into Qt key events and sends them
 * to the editor while inFlight_ holds the original. The editor's keyPressEvent offers Return,
 * Enter, Escape, Tab and Backtab as commands, works out the edit a key would make, and asks
 * shouldChangeTextInRange before letting Qt act; keys it has no use for go back up as kit events.
 * Program changes run inside quietly, so the textChanged handler skips didChangeText. Layout size
 * changes, width changes and superview moves all lead to fitHeight.
 */
#include "platform/kit/TextView.h"

#include "platform/kit/ClipView.h"
#include "platform/kit/ColorScheme.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QCoreApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QPalette>
#include <QTextBlockFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

#include <algorithm>
#include <cmath>

namespace kit {

namespace {

// The Qt key and text of a kit key event, for the keys a text editor acts on.
QKeyEvent qtKeyEventFor(const Event& e) {
    // Key up becomes KeyRelease; any other type, key down included, becomes KeyPress.
    const auto type = e.type() == EventType::KeyUp ? QEvent::KeyRelease : QEvent::KeyPress;
    Qt::KeyboardModifiers mods = Event::qtModifiersFromFlags(e.modifierFlags());
    // A function key's character names the key; it is no text to insert.
    QString text = Event::typedText(e.characters());
    // Each case below sets the Qt key and the text Qt expects; keys that only move the caret or
    // delete forwards carry no text.
    int key = Qt::Key_unknown;
    switch (e.keyCode()) {
        case KeyCodes::Return:
            key = Qt::Key_Return, text = QStringLiteral("\r");
            break;
        case KeyCodes::KeypadEnter:
            // Keypad Enter carries KeypadModifier, as Qt reports keys from the keypad; handleKey
            // still treats it as InsertNewline.
            key = Qt::Key_Enter, text = QStringLiteral("\r"), mods |= Qt::KeypadModifier;
            break;
        case KeyCodes::Escape:
            key = Qt::Key_Escape, text = QStringLiteral("\x1b");
            break;
        case KeyCodes::Tab:
            // Shift+Tab becomes Backtab, which handleKey offers as InsertBacktab and, unless the
            // delegate takes it, passes back along the chain instead of to the editor.
            key = (mods & Qt::ShiftModifier) ? Qt::Key_Backtab : Qt::Key_Tab;
            text = QStringLiteral("\t");
            break;
        case KeyCodes::Delete:
            // The kit's Delete erases backwards, so it becomes Backspace; ForwardDelete becomes
            // Qt's Delete.
            key = Qt::Key_Backspace, text = QStringLiteral("\b");
            break;
        case KeyCodes::ForwardDelete:
            key = Qt::Key_Delete, text.clear();
            break;
        case KeyCodes::LeftArrow:
            key = Qt::Key_Left, text.clear();
            break;
        case KeyCodes::RightArrow:
            key = Qt::Key_Right, text.clear();
            break;
        case KeyCodes::UpArrow:
            key = Qt::Key_Up, text.clear();
            break;
        case KeyCodes::DownArrow:
            key = Qt::Key_Down, text.clear();
            break;
        case KeyCodes::Home:
            key = Qt::Key_Home, text.clear();
            break;
        case KeyCodes::End:
            key = Qt::Key_End, text.clear();
            break;
        case KeyCodes::PageUp:
            key = Qt::Key_PageUp, text.clear();
            break;
        case KeyCodes::PageDown:
            key = Qt::Key_PageDown, text.clear();
            break;
        default: {
            // The key is named by the character made without modifiers, falling back to the typed
            // text, so Shift+a still names the A key.
            const QString base = e.charactersIgnoringModifiers().isEmpty()
                                     ? text
                                     : Event::typedText(e.charactersIgnoringModifiers());
            // A letter's Qt key is its upper-case character: 'a' gives 0x41, which is Qt::Key_A;
            // with no character at all the key code is mapped instead.
            key = base.isEmpty() ? Event::qtKeyFromKeyCode(e.keyCode())
                                 : int(base.at(0).toUpper().unicode());
            // With Command (Ctrl) held the key is a shortcut, not text to insert.
            if (mods & Qt::ControlModifier) text.clear();
        }
    }
    // The repeat flag goes along as Qt's autorepeat.
    return QKeyEvent(type, key, mods, text, e.isARepeat());
}

// The editor the text view hosts: it asks its view before each of the user's
// edits and offers command keys to it first.
class HostedTextEdit final : public QTextEdit {
public:
    // Scroll bars stay off: the view grows to fit its text, and any scrolling belongs to an
    // enclosing scroll view.
    explicit HostedTextEdit(TextView* owner) : owner_(owner) {
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setAcceptRichText(true);
    }

protected:
    void keyPressEvent(QKeyEvent* e) override {
        // A key sent by TextView::keyDown arrives with its kit event in flight; one Qt delivers
        // straight to the focused editor is converted here.
        const Event ke = owner_->eventInFlight() ? *owner_->eventInFlight()
                                                 : Event::fromQtKeyEvent(e, owner_->window());
        if (!handleKey(e, ke)) {
            // Keys the editor has no use for go on along the responder chain, as
            // kit events, and stop here as Qt events.
            e->accept();
            // The qualified call skips TextView::keyDown, which with nothing in flight would send
            // the key back into this editor.
            owner_->View::keyDown(ke);
        }
    }
    // Releases are accepted so they do not travel on to parent widgets.
    void keyReleaseEvent(QKeyEvent* e) override { e->accept(); }

    void inputMethodEvent(QInputMethodEvent* e) override {
        // Only committed text counts as an edit; text still being composed passes through without
        // asking. A refusal accepts the event and drops the commit.
        if (!isReadOnly() && !e->commitString().isEmpty() &&
            !owner_->shouldChangeTextInRange(selectionOrCaret(textCursor()), e->commitString())) {
            e->accept();
            return;
        }
        QTextEdit::inputMethodEvent(e);
    }

    // Pastes and drops. Only text (plain or rich) goes in: an empty clipboard
    // hands over data with no formats at all, which Qt's own paste code does not
    // expect, and an image has no place in the text.
    bool canInsertFromMimeData(const QMimeData* source) const override {
        return holdsText(source) && QTextEdit::canInsertFromMimeData(source);
    }
    void insertFromMimeData(const QMimeData* source) override {
        if (!holdsText(source) || isReadOnly()) return;
        // The delegate is shown the data's plain text as the replacement, even when rich text is
        // what goes in.
        if (!owner_->shouldChangeTextInRange(selectionOrCaret(textCursor()), source->text()))
            return;
        QTextEdit::insertFromMimeData(source);
    }

private:
    static bool holdsText(const QMimeData* source) {
        return source && !source->formats().isEmpty() && (source->hasText() || source->hasHtml());
    }
    static TextRange selectionOrCaret(const QTextCursor& c) {
        // A caret gives length 0 at its position; a selection from 3 to 7 gives {3, 4}.
        return TextRange{c.selectionStart(), c.selectionEnd() - c.selectionStart()};
    }

    // Answers whether the key was taken (by the delegate, a refusal or the editor).
    bool handleKey(QKeyEvent* e, const Event& ke) {
        // Only Return, Enter, Escape, Tab and Backtab become commands; every other key goes
        // straight to the edit check.
        std::optional<TextCommand> command;
        switch (e->key()) {
            case Qt::Key_Return:
            case Qt::Key_Enter:
                command = TextCommand::InsertNewline;
                break;
            case Qt::Key_Escape:
                command = TextCommand::CancelOperation;
                break;
            case Qt::Key_Tab:
                command = TextCommand::InsertTab;
                break;
            case Qt::Key_Backtab:
                command = TextCommand::InsertBacktab;
                break;
            default:
                break;
        }
        // A delegate that takes the command ends the key here, before any edit.
        if (command && owner_->doCommandBySelector(*command, ke)) return true;
        // Escape and Backtab mean nothing to the editor here, so unless taken they go back along
        // the responder chain.
        if (command == TextCommand::CancelOperation || command == TextCommand::InsertBacktab)
            return false;
        // Read-only text is never changed by the editor, so the delegate is asked only when the
        // text is editable.
        if (!isReadOnly()) {
            if (const std::optional<std::pair<TextRange, QString>> edit = prospectiveEdit(e)) {
                // A refused edit counts as taken, so the key neither edits nor travels on.
                if (!owner_->shouldChangeTextInRange(edit->first, edit->second)) return true;
            }
        }
        // Starting accepted lets the editor's own ignore() show whether it had a use for the key.
        e->setAccepted(true);
        QTextEdit::keyPressEvent(e);
        return e->isAccepted();
    }

    // The replacement the key would make, when it edits the text.
    std::optional<std::pair<TextRange, QString>> prospectiveEdit(QKeyEvent* e) const {
        // textCursor() hands back a copy, so moving it here leaves the editor's selection as it
        // was.
        QTextCursor c = textCursor();
        const bool hasSelection = c.hasSelection();
        auto deletion =
            [&](QTextCursor::MoveOperation op) -> std::optional<std::pair<TextRange, QString>> {
            // With a selection the key deletes just that; otherwise the cursor reaches one unit in
            // the key's direction, so Backspace at 5 gives {4, 1}.
            if (!hasSelection) c.movePosition(op, QTextCursor::KeepAnchor);
            if (!c.hasSelection()) return std::nullopt;  // nothing to delete
            return std::make_pair(selectionOrCaret(c), QString());
        };
        if (e->matches(QKeySequence::Paste)) return std::nullopt;  // asked in insertFromMimeData
        // Cut with no selection removes nothing, so nothing is asked.
        if (e->matches(QKeySequence::Cut))
            return hasSelection ? std::optional(std::make_pair(selectionOrCaret(c), QString()))
                                : std::nullopt;
        if (e->matches(QKeySequence::DeleteStartOfWord)) return deletion(QTextCursor::PreviousWord);
        if (e->matches(QKeySequence::DeleteEndOfWord)) return deletion(QTextCursor::EndOfWord);
        if (e->matches(QKeySequence::DeleteEndOfLine)) return deletion(QTextCursor::EndOfLine);
        if (e->key() == Qt::Key_Backspace) return deletion(QTextCursor::PreviousCharacter);
        if (e->matches(QKeySequence::Delete)) return deletion(QTextCursor::NextCharacter);
        if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)
            return std::make_pair(selectionOrCaret(c), QStringLiteral("\n"));
        if (e->key() == Qt::Key_Tab)
            return std::make_pair(selectionOrCaret(c), QStringLiteral("\t"));
        const QString text = e->text();
        // Shortcut chords insert no text, so they are not offered as edits.
        if (text.isEmpty() || (e->modifiers() & (Qt::ControlModifier | Qt::MetaModifier)))
            return std::nullopt;
        // Control characters such as the escape or backspace text are not typed text either.
        if (std::any_of(text.begin(), text.end(), [](QChar ch) { return !ch.isPrint(); }))
            return std::nullopt;
        return std::make_pair(selectionOrCaret(c), text);
    }

    TextView* owner_;
};

}  // namespace

TextView::TextView(const QRectF& frame) : Control(frame) {
    auto* edit = new HostedTextEdit(this);
    edit_ = edit;
    // The control's value starts as empty text.
    storeValue(QString());
    // Only the user's edits are reported; quietly raises quiet_ around the program's own changes.
    connect(edit, &QTextEdit::textChanged, this, [this] {
        if (quiet_ == 0) didChangeText();
    });
    // Any change in the laid-out size, from typing or from formatting, refits the height.
    connect(edit->document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged,
            this, [this] { fitHeight(); });
    // Only while the editor has the focus and the program is not changing the text, so setting
    // text or a selection does not scroll.
    connect(edit, &QTextEdit::cursorPositionChanged, this, [this] {
        // Keep the insertion point in sight in an enclosing scroll view.
        if (quiet_ == 0 && edit_->window()->focusWidget() == edit_)
            scrollRectToVisible(QRectF(edit_->cursorRect()).adjusted(0, -2, 0, 2));
    });
    setHostedWidget(edit);
    // Focus given to the view (as the window does for its first responder) goes
    // into the editor.
    setFocusProxy(edit);
    restyle();
    // Restyling on a scheme switch makes colours left unset follow the new palette.
    ColorScheme::observe(this, [this] { restyle(); });
}

TextView::~TextView() {
    // The editor goes after this object (with its QWidget part): it must not call
    // back into a text view that is half taken down.
    if (edit_) {
        // Cuts every signal from the editor and its layout to this object, so none reaches it
        // while it is destroyed.
        QObject::disconnect(edit_, nullptr, this, nullptr);
        QObject::disconnect(edit_->document()->documentLayout(), nullptr, this, nullptr);
    }
}

template <typename F>
void TextView::quietly(F&& change) {
    // A counter rather than a flag, so quiet changes may nest; didChangeText is skipped while it
    // is above zero.
    ++quiet_;
    change();
    --quiet_;
}

QTextEdit* TextView::textEdit() const {
    return edit_;
}

// -- Content

QString TextView::string() const {
    // edit_ is a QPointer, so once the editor is gone the text reads as empty.
    return edit_ ? edit_->toPlainText() : QString();
}

void TextView::setString(const QString& text) {
    // Program text is neither offered to the delegate nor reported to it; storeValue records it as
    // the control's value.
    quietly([&] { edit_->setPlainText(text); });
    // New text starts with plain paragraphs, so the set alignment and spacing are applied again.
    applyParagraphFormat();
    storeValue(text);
    fitHeight();
}

QString TextView::html() const {
    return edit_ ? edit_->toHtml() : QString();
}

void TextView::setHtml(const QString& html) {
    quietly([&] { edit_->setHtml(html); });
    applyParagraphFormat();
    // The value kept is the plain text, not the HTML.
    storeValue(string());
    fitHeight();
}

void TextView::setObjectValue(const QVariant& value) {
    setString(value.toString());
}

TextRange TextView::selectedRange() const {
    const QTextCursor c = edit_->textCursor();
    return TextRange{c.selectionStart(), c.selectionEnd() - c.selectionStart()};
}

void TextView::setSelectedRange(TextRange range) {
    QTextCursor c = edit_->textCursor();
    // characterCount includes the closing paragraph separator, so "abc" counts 4 and its positions
    // run from 0 to 3.
    const int end = int(edit_->document()->characterCount()) - 1;
    // Both ends are clamped, so {10, 5} in "abc" becomes a caret at 3.
    c.setPosition(std::clamp(range.location, 0, end));
    c.setPosition(std::clamp(range.location + range.length, 0, end), QTextCursor::KeepAnchor);
    // Done quietly so a selection set by the program does not scroll the view.
    quietly([&] { edit_->setTextCursor(c); });
}

// -- Behaviour

void TextView::setEditable(bool editable) {
    editable_ = editable;
    restyle();
}

void TextView::setSelectable(bool selectable) {
    selectable_ = selectable;
    restyle();
}

void TextView::setVerticallyResizable(bool on) {
    verticallyResizable_ = on;
    fitHeight();
}

bool TextView::doCommandBySelector(TextCommand command, const Event& event) {
    // Without a delegate no command is taken, so the editor acts on Return and Tab itself.
    return delegate_ && delegate_->textViewDoCommandBySelector(this, command, event);
}

bool TextView::shouldChangeTextInRange(TextRange range, const QString& replacement) {
    // Without a delegate every edit is allowed.
    return !delegate_ ||
           delegate_->textViewShouldChangeTextInRangeReplacementString(this, range, replacement);
}

void TextView::didChangeText() {
    storeValue(string());
    if (delegate_) delegate_->textDidChange(this);
}

bool TextView::becomeFirstResponder() {
    // Only selectable text moves the focus into its editor.
    if (edit_ && isSelectable()) edit_->setFocus(Qt::OtherFocusReason);
    return true;
}

void TextView::keyDown(const Event& event) {
    // A key coming back up from the editor goes on along the chain.
    if (!edit_ || inFlight_) {
        // Not Control::keyDown: that hands the key to the editor it came from.
        View::keyDown(event);  // NOLINT(bugprone-parent-virtual-call)
        return;
    }
    // inFlight_ lets the editor's keyPressEvent use this event rather than build one, and sends a
    // key it hands back to View::keyDown above.
    QKeyEvent qe = qtKeyEventFor(event);
    inFlight_ = event;
    QCoreApplication::sendEvent(edit_, &qe);
    // sendEvent delivers at once, so the key has been handled by the time it is cleared.
    inFlight_.reset();
}

// -- Appearance

QColor TextView::textColor() const {
    // An invalid colour means unset: the palette's current text colour is read each time.
    return textColor_.isValid() ? textColor_
                                : QApplication::palette().color(QPalette::Active, QPalette::Text);
}

QColor TextView::backgroundColor() const {
    return background_.isValid() ? background_
                                 : QApplication::palette().color(QPalette::Active, QPalette::Base);
}

void TextView::setTextColor(const QColor& color) {
    textColor_ = color;
    restyle();
    // Merging into every character recolours text already there, rich text included; the editor's
    // own text colour applies to what is typed next.
    quietly([&] {
        QTextCursor c(edit_->document());
        c.select(QTextCursor::Document);
        QTextCharFormat f;
        f.setForeground(color);
        c.mergeCharFormat(f);
        edit_->setTextColor(color);
    });
}

void TextView::setBackgroundColor(const QColor& color) {
    background_ = color;
    restyle();
}

void TextView::setDrawsBackground(bool draws) {
    drawsBackground_ = draws;
    restyle();
}

void TextView::setAlignment(TextAlignment alignment) {
    alignment_ = alignment;
    applyParagraphFormat();
}

void TextView::setLineSpacing(double points) {
    // Negative values tighten the lines, down to lines that touch.
    lineSpacing_ = std::max(-font_.lineHeight() / 2, points);
    applyParagraphFormat();
}

void TextView::setFont(const Font& font) {
    font_ = font;
    restyle();
    fitHeight();
}

double TextView::textContainerInset() const {
    return edit_->document()->documentMargin();
}

void TextView::setTextContainerInset(double points) {
    // A negative inset becomes 0.
    quietly([&] { edit_->document()->setDocumentMargin(std::max(0.0, points)); });
    fitHeight();
}

double TextView::textHeight() const {
    QTextDocument* doc = edit_->document();
    // The editor follows its width only once Qt has delivered its resize.
    if (doc->textWidth() != frame().width()) doc->setTextWidth(frame().width());
    // Rounded up to whole points: a height of 40.2 gives 41.
    return std::ceil(doc->size().height());
}

void TextView::restyle() {
    if (!edit_) return;
    edit_->setReadOnly(!editable_);
    Qt::TextInteractionFlags flags = Qt::NoTextInteraction;
    // Editable text takes full editing; selectable text takes only mouse and keyboard selection;
    // any other takes no interaction.
    if (editable_)
        flags = Qt::TextEditorInteraction;
    else if (selectable_)
        flags = Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard;
    edit_->setTextInteractionFlags(flags);
    // Text that cannot be selected takes no focus at all.
    edit_->setFocusPolicy(isSelectable() ? Qt::StrongFocus : Qt::NoFocus);
    const QFont f = font_.qfont(edit_);
    edit_->setFont(f);
    // Run quietly so any change signal this raises is not taken for a user edit.
    quietly([&] { edit_->document()->setDefaultFont(f); });
    QPalette pal = edit_->palette();
    pal.setColor(QPalette::Text, textColor());
    // Without a background the base is transparent, and the viewport does not fill itself.
    pal.setColor(QPalette::Base, drawsBackground_ ? backgroundColor() : QColor(Qt::transparent));
    edit_->setPalette(pal);
    edit_->viewport()->setPalette(pal);
    edit_->viewport()->setAutoFillBackground(drawsBackground_);
}

void TextView::applyParagraphFormat() {
    // Rich text keeps its own alignment and spacing until they are set.
    if (alignment_ == TextAlignment::Natural && lineSpacing_ == 0) return;
    quietly([&] {
        QTextCursor c(edit_->document());
        c.select(QTextCursor::Document);
        QTextBlockFormat f;
        f.setAlignment(qtAlignment(alignment_));
        // LineDistanceHeight adds lineSpacing_ points between lines, so 0 leaves the font's own
        // spacing.
        f.setLineHeight(lineSpacing_, QTextBlockFormat::LineDistanceHeight);
        c.mergeBlockFormat(f);
    });
    fitHeight();
}

void TextView::fitHeight() {
    // fitting_ stops the resize below from starting a second fit when it comes back round through
    // setFrame.
    if (!verticallyResizable_ || fitting_ || !edit_) return;
    // With text 120 high, no minimum and a clip view 300 high, the height becomes 300; a change
    // under half a point is ignored.
    double h = std::max(textHeight(), minHeight_);
    if (auto* clip = qobject_cast<ClipView*>(superview())) h = std::max(h, clip->bounds().height());
    if (std::abs(h - frame().height()) < 0.5) return;
    fitting_ = true;
    setFrameSize(QSizeF(frame().width(), h));
    fitting_ = false;
}

void TextView::setFrame(const QRectF& frame) {
    // Only a new width changes how the lines wrap, so only then is the height fitted again.
    const double oldWidth = this->frame().width();
    Control::setFrame(frame);
    if (frame.width() != oldWidth) fitHeight();
}

}  // namespace kit

namespace kit {

// The clip view the text view is the document of sets its least height.
void TextView::viewDidMoveToSuperview() {
    Control::viewDidMoveToSuperview();
    // Entering or leaving a clip view changes the least height.
    fitHeight();
}

void TextView::resizeWithOldSuperviewSize(const QSizeF& oldSize) {
    Control::resizeWithOldSuperviewSize(oldSize);
    // A resize by the superview may change the width and the clip view's height.
    fitHeight();
}

}  // namespace kit
