/*
 * Turns an item's title, mnemonic, state, image and key equivalent into the QAction's text, icon
 * and shortcut, recomputing each when one of its inputs changes. Choosing the item by click or
 * shortcut arrives through the triggered signal at performAction, which checks for a modal hold,
 * re-validates or uses the stored enabled state, ends notices and sends the action with the item
 * as sender. validate decides enabling from the action's handler or name and the target's answers;
 * an autoenabling Menu applies it when it opens. The item and its menus keep back-pointers: Menu
 * sets menu_, setSubmenu sets the submenu's superItem_, and the destructor leaves its menu and
 * deletes its submenu.
 */
#include "platform/kit/MenuItem.h"

#include "platform/foundation/Dispatch.h"
#include "platform/kit/Event.h"
#include "platform/kit/Image.h"
#include "platform/kit/Menu.h"
#include "platform/kit/Mnemonics.h"
#include "platform/kit/ModalSession.h"
#include "platform/kit/Perform.h"
#include "platform/kit/Sheet.h"

#include <QIcon>
#include <QKeySequence>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <algorithm>

namespace kit {

namespace {

// Maps a key character to a Qt key: the special key characters by the table, 35 function-key
// characters from F1 to Key_F1 onward, and anything else to its upper-case code; e.g. 's' gives
// Qt::Key_S.
int qtKeyFor(QChar c) {
    switch (c.unicode()) {
        case KeyCharacters::Return:
        case KeyCharacters::Enter:
            return Qt::Key_Return;
        case KeyCharacters::Escape:
            return Qt::Key_Escape;
        case KeyCharacters::Delete:
        // The ASCII backspace character maps to Backspace as well.
        case 0x08:
            return Qt::Key_Backspace;
        case KeyCharacters::Tab:
            return Qt::Key_Tab;
        case KeyCharacters::UpArrow:
            return Qt::Key_Up;
        case KeyCharacters::DownArrow:
            return Qt::Key_Down;
        case KeyCharacters::LeftArrow:
            return Qt::Key_Left;
        case KeyCharacters::RightArrow:
            return Qt::Key_Right;
        case KeyCharacters::ForwardDelete:
            return Qt::Key_Delete;
        case KeyCharacters::Home:
            return Qt::Key_Home;
        case KeyCharacters::End:
            return Qt::Key_End;
        case KeyCharacters::PageUp:
            return Qt::Key_PageUp;
        case KeyCharacters::PageDown:
            return Qt::Key_PageDown;
        default:
            break;
    }
    if (c.unicode() >= KeyCharacters::F1 && c.unicode() < KeyCharacters::F1 + 35)
        return Qt::Key_F1 + (c.unicode() - KeyCharacters::F1);
    // Printable keys: Qt numbers them by their upper-case character.
    return c.toUpper().unicode();
}

// The check mark or dash of a state, in `rect`.
void drawStateMark(QPainter& p, const QRectF& r, int state, const QColor& color) {
    // The pen is a sixth of the mark's width, at least 1.5; e.g. the 12-wide lone mark gets a
    // 2-wide pen.
    QPen pen(color, std::max(1.5, r.width() / 6.0), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // Any state other than On draws the dash; updateIcon calls this only for On and Mixed.
    if (state == MenuItem::On) {
        QPainterPath path;
        path.moveTo(r.x() + r.width() * 0.15, r.y() + r.height() * 0.55);
        path.lineTo(r.x() + r.width() * 0.42, r.y() + r.height() * 0.82);
        path.lineTo(r.x() + r.width() * 0.88, r.y() + r.height() * 0.18);
        p.drawPath(path);
    } else {
        p.drawLine(QPointF(r.x() + r.width() * 0.2, r.center().y()),
                   QPointF(r.x() + r.width() * 0.8, r.center().y()));
    }
}

}  // namespace

MenuItem::MenuItem(const QString& title, const QByteArray& action, const QString& keyEquivalent)
    : keyMask_(ModifierFlags::Command) {
    action_.setName(action);
    setTitle(title);
    setIconVisibleInMenu(true);
    // Runs after keyMask_ is set, so the first shortcut already carries the default modifier.
    setKeyEquivalent(keyEquivalent);
    // Every trigger goes through performAction, which validates again before sending.
    connect(this, &QAction::triggered, this, &MenuItem::triggeredByUser);
}

MenuItem::~MenuItem() {
    if (Menu* m = menu()) m->forgetItem(this);
    // The item owns its submenu, so the submenu is deleted with it.
    delete submenu_.data();
}

MenuItem* MenuItem::separatorItem() {
    auto* item = new MenuItem;
    item->setSeparator(true);
    return item;
}

Menu* MenuItem::menu() const {
    return menu_;
}

Menu* MenuItem::submenu() const {
    return submenu_;
}

void MenuItem::setTitle(const QString& title) {
    foundation::requireMainThread("MenuItem::setTitle");
    title_ = title;
    updateText();
}

void MenuItem::setMnemonic(QChar letter) {
    foundation::requireMainThread("MenuItem::setMnemonic");
    mnemonic_ = letter;
    updateText();
}

void MenuItem::assignMnemonics(const std::vector<MenuItem*>& items) {
    QStringList titles;
    for (const MenuItem* item : items) titles << item->title();
    // The answer is read as one letter per title, in order: letters[i] belongs to items[i].
    const QList<QChar> letters = mnemonics::choose(titles);
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i]->mnemonic() != letters[qsizetype(i)])
            items[i]->setMnemonic(letters[qsizetype(i)]);
}

void MenuItem::updateText() {
    // The shown text comes from the title and the letter; title_ stays the plain title that
    // title() answers.
    setText(mnemonics::marked(title_, mnemonic_));
}

bool MenuItem::performAction() {
    // A window that waits for an answer takes no command; the item stays as
    // it is, for the hold ends by itself.
    if (ModalSession::holdsCommands()) return false;
    Menu* m = menu();
    // An item in a menu that does not autoenable uses the state given to setEnabled; an item with
    // no menu, or in an autoenabling one, is validated now, and the result is shown either way.
    const bool enabled = m && !m->autoenablesItems() ? ownEnabled_ : validate();
    QAction::setEnabled(enabled);
    if (!enabled) return false;
    // A notice that only told something goes: the command may show a sheet
    // of its own on the window.
    Sheet::endNotices();
    return action_.send(this);
}

void MenuItem::triggeredByUser() {
    performAction();
}

void MenuItem::setState(int state) {
    foundation::requireMainThread("MenuItem::setState");
    // Any positive value becomes On and any negative one Mixed; e.g. 5 is On and -2 Mixed. An
    // unchanged state skips redrawing the icon.
    const int s = state > 0 ? On : state < 0 ? Mixed : Off;
    if (s == state_) return;
    state_ = s;
    updateIcon();
}

void MenuItem::setImage(const QImage& image) {
    foundation::requireMainThread("MenuItem::setImage");
    image_ = image;
    updateIcon();
}

void MenuItem::updateIcon() {
    // With no image and state Off there is nothing to draw, so the icon is cleared.
    if (image_.isNull() && state_ == Off) {
        setIcon(QIcon());
        return;
    }
    // The state is drawn where the image goes: a mark alone, or a narrow mark
    // beside a smaller image, so that neither covers the other.
    const double side = 16, dpr = 2, markWidth = 6;
    QImage canvas(int(side * dpr), int(side * dpr), QImage::Format_ARGB32_Premultiplied);
    canvas.setDevicePixelRatio(dpr);
    canvas.fill(Qt::transparent);
    QPainter p(&canvas);
    p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    if (!image_.isNull()) {
        const QRectF room =
            state_ == Off ? QRectF(0, 0, side, side)
                          : QRectF(markWidth, markWidth / 2, side - markWidth, side - markWidth);
        const QSizeF s = Image::sizeInPoints(image_);
        // The image is scaled to fit and centred; e.g. a 32 by 16 point image in the 16 square
        // gets k = 0.5, drawn 16 by 8 at y = 4.
        const double k = std::min(room.width() / s.width(), room.height() / s.height());
        const QSizeF d(s.width() * k, s.height() * k);
        p.drawImage(QRectF(QPointF(room.x() + (room.width() - d.width()) / 2,
                                   room.y() + (room.height() - d.height()) / 2),
                           d),
                    image_);
    }
    if (state_ != Off) {
        // A lone mark takes the 12-point square inset by 2; beside an image it takes a 5 by 6 rect
        // at the left edge, from y = 5.
        const QRectF mark = image_.isNull()
                                ? QRectF(2, 2, 12, 12)
                                : QRectF(0, (side - markWidth) / 2, markWidth - 1, markWidth);
        drawStateMark(p, mark, state_, QColor(30, 30, 30));
    }
    p.end();
    setIcon(QIcon(QPixmap::fromImage(canvas)));
}

void MenuItem::setKeyEquivalent(const QString& key) {
    keyEquivalent_ = key;
    updateShortcut();
}

void MenuItem::setKeyEquivalentModifierMask(unsigned mask) {
    keyMask_ = mask;
    updateShortcut();
}

void MenuItem::updateShortcut() {
    setShortcut(keySequenceFor(keyEquivalent_, keyMask_));
}

QKeySequence MenuItem::keySequenceFor(const QString& key, unsigned modifierMask) {
    // An empty key equivalent gives an empty sequence, which clears the shortcut.
    if (key.isEmpty()) return QKeySequence();
    // Only the first character counts; any further characters are ignored.
    const QChar c = key.at(0);
    unsigned flags = modifierMask;
    // E.g. 'S' with the default mask gives Command and Shift with Qt::Key_S, while 's' gives
    // Command alone.
    if (c.isLetter() && c.isUpper()) flags |= ModifierFlags::Shift;
    return QKeySequence(QKeyCombination(Event::qtModifiersFromFlags(flags), Qt::Key(qtKeyFor(c))));
}

void MenuItem::setEnabled(bool enabled) {
    foundation::requireMainThread("MenuItem::setEnabled");
    // ownEnabled_ is untouched by validation, which only calls QAction::setEnabled; it is the
    // state used where the item is not validated and for a submenu item without an action.
    ownEnabled_ = enabled;
    QAction::setEnabled(enabled);
}

bool MenuItem::validate() const {
    if (isSeparator()) return false;
    // A submenu's title stays as it is: it commands nothing itself.
    if (!action_.handler() && action_.name().isEmpty()) return hasSubmenu() && ownEnabled_;
    // A window that waits for an answer takes no command meanwhile.
    if (ModalSession::holdsCommands()) return false;
    // A handler takes the action itself, so no target needs to respond.
    if (action_.handler()) return true;
    const QByteArray name = action_.name();
    QObject* t = action_.resolvedTarget();
    // With no resolved target, or one without an operation of the action's name, nothing would
    // take the action.
    if (!t || !respondsTo(t, name.constData())) return false;
    if (!respondsTo(t, "validateMenuItem")) return true;
    QVariant answer;
    auto* self = const_cast<MenuItem*>(this);
    // If the call to validateMenuItem does not go through, the item stays enabled; otherwise the
    // target's answer decides.
    if (!performWithArguments(t, "validateMenuItem", {QVariant::fromValue<QObject*>(self)},
                              &answer))
        return true;
    return answer.toBool();
}

void MenuItem::setSubmenu(Menu* submenu) {
    // Setting the same submenu again does nothing, so it is not dropped below.
    if (submenu == submenu_) return;
    Menu* old = submenu_;
    submenu_ = submenu;
    if (old) {
        old->superItem_ = nullptr;
        // The replaced submenu is deleted once control returns to the event loop, not at once.
        old->deleteLater();
    }
    if (submenu) {
        submenu->superItem_ = this;
        QAction::setMenu(static_cast<QMenu*>(submenu));
    } else {
        QAction::setMenu(static_cast<QMenu*>(nullptr));
    }
    // The holding menu emits itemsChanged so a bar showing it rebuilds with the new submenu.
    if (Menu* m = menu()) emit m->itemsChanged();
}

}  // namespace kit
