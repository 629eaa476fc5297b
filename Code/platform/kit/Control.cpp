#include "platform/kit/Control.h"

#include "platform/foundation/Dispatch.h"
#include "platform/kit/Event.h"
#include "platform/kit/TextField.h"
#include "platform/kit/Window.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QWheelEvent>

namespace kit {

namespace {

// Marks a hosted widget whose name for assistive tools the kit gave it (and
// may give it anew), as opposed to one its maker set.
const char* const kNamedByKit = "zoltNamedByKit";

// A label's text as a name: without the colon or ellipsis that ends it.
QString asName(QString text) {
    text = text.trimmed();
    while (text.endsWith(u':') || text.endsWith(u'\u2026')) text.chop(1);
    return text.trimmed();
}

// The text of a label of the control's superview that names it: the nearest
// shown label at its left on its row, else one just at its right (the title
// beside a disclosure triangle), else the nearest one just above it,
// overlapping it sideways.
QString labelBeside(const Control* control) {
    const View* superview = control->superview();
    if (!superview) return QString();
    const QRectF f = control->frame();
    const double middle = f.y() + f.height() / 2.0;
    struct Nearest {
        const TextField* label = nullptr;
        double gap = 0;
        void consider(const TextField* l, double g) {
            if (!label || g < gap) {
                label = l;
                gap = g;
            }
        }
    } left, right, above;
    for (const View* v : superview->subviews()) {
        const auto* label = qobject_cast<const TextField*>(v);
        if (!label || label == control || label->isEditable() || label->isHidden()) continue;
        if (asName(label->stringValue()).isEmpty()) continue;
        const QRectF l = label->frame();
        const bool onRow = l.y() <= middle && middle <= l.y() + l.height();
        if (onRow && l.x() + l.width() <= f.x() + 4) {
            left.consider(label, f.x() - (l.x() + l.width()));
        } else if (onRow && l.x() >= f.x() + f.width() - 4 && l.x() - (f.x() + f.width()) <= 12) {
            right.consider(label, l.x() - (f.x() + f.width()));
        } else if (l.y() >= f.y() + f.height() - 2 && l.y() - (f.y() + f.height()) <= 24 &&
                   l.x() < f.x() + f.width() && f.x() < l.x() + l.width()) {
            above.consider(label, l.y() - (f.y() + f.height()));
        }
    }
    for (const Nearest& n : {left, right, above})
        if (n.label) return asName(n.label->stringValue());
    return QString();
}

// The name of the nearest enclosing view that has one (a titled section).
QString groupName(const Control* control) {
    for (const View* v = control->superview(); v; v = v->superview())
        if (!v->accessibleName().isEmpty()) return asName(v->accessibleName());
    return QString();
}

// What assistive tools call a control's hosted widget, given each time the
// control shows: the name given to the control (QWidget::setAccessibleName),
// else a button's own title, else the label beside the control, a field's
// placeholder, the control's tool tip or the name of the titled section it
// stands in. A name the widget's maker gave it stays.
void nameHostedWidget(Control* control) {
    QWidget* host = control->hostedWidget();
    // A label is heard by its own text.
    if (!host || qobject_cast<QLabel*>(host)) return;
    if (!host->accessibleName().isEmpty() && !host->property(kNamedByKit).toBool()) return;
    QString name = control->accessibleName();
    // A button with a title is heard by it.
    const auto* button = qobject_cast<QAbstractButton*>(host);
    if (name.isEmpty() && button && !button->text().isEmpty()) {
        if (host->property(kNamedByKit).toBool()) host->setAccessibleName(QString());
        return;
    }
    if (name.isEmpty()) name = labelBeside(control);
    if (const auto* line = qobject_cast<QLineEdit*>(host); name.isEmpty() && line)
        name = asName(line->placeholderText());
    if (name.isEmpty())
        name = asName(control->toolTip().isEmpty() ? host->toolTip() : control->toolTip());
    if (name.isEmpty()) name = groupName(control);
    if (name.isEmpty() || name == host->accessibleName()) return;
    host->setProperty(kNamedByKit, true);
    host->setAccessibleName(name);
}

}  // namespace

Control::Control(const QRectF& frame) : View(frame) {}

bool Control::sendAction() {
    return action_.send(this);
}

void Control::setObjectValue(const QVariant& value) {
    foundation::requireMainThread("Control::setObjectValue");
    value_ = value;
    setNeedsDisplay();
}

void Control::setHostedWidget(QWidget* widget) {
    if (widget == hosted_) return;
    if (hosted_) {
        // Later: the old widget may be the one whose signal is being handled.
        hosted_->removeEventFilter(this);
        hosted_->hide();
        hosted_->deleteLater();
    }
    hosted_ = widget;
    setFocusProxy(widget);
    if (!widget) return;
    widget->setParent(this);
    widget->setGeometry(rect());
    widget->installEventFilter(this);
    widget->show();
    if (isVisible()) nameHostedWidget(this);
}

void Control::resizeEvent(QResizeEvent* event) {
    View::resizeEvent(event);
    if (hosted_) hosted_->setGeometry(rect());
}

bool Control::eventFilter(QObject* watched, QEvent* event) {
    // The widget took the keyboard (a click, Tab): the control is the window's
    // first responder from now on.
    if (watched == hosted_ && event->type() == QEvent::FocusIn) {
        Window* w = window();
        if (w && w->firstResponder() != this) w->makeFirstResponder(this);
    }
    return View::eventFilter(watched, event);
}

bool Control::event(QEvent* event) {
    if (event->type() == QEvent::Show) nameHostedWidget(this);
    if (!Event::isUserInput(event)) return View::event(event);
    if (forwarding_) {
        // The hosted widget left a kit event we handed it: it goes back to the
        // kit's chain from forwardToHost, not through Qt's parents.
        hostIgnored_ = true;
        event->accept();
        return true;
    }
    const bool was = fromQt_;
    fromQt_ = true;
    const bool handled = View::event(event);
    fromQt_ = was;
    return handled;
}

bool Control::forwardToHost(const Event& e) {
    QWidget* host = hosted_;
    if (!host || fromQt_ || forwarding_) return false;
    // A disabled control takes the user's clicks and keys without acting.
    if (!isEnabled()) return true;
    std::unique_ptr<QEvent> qe;
    const QPointF own = convertPointFromView(e.locationInWindow(), nullptr);
    const QPointF local = widgetTransform().map(own) - QPointF(host->pos());
    const QPointF scene = host->mapTo(host->window(), local);
    const QPointF global = host->mapToGlobal(local);
    const Qt::KeyboardModifiers mods = Event::qtModifiersFromFlags(e.modifierFlags());
    switch (e.type()) {
        case EventType::LeftMouseDown:
            qe = std::make_unique<QMouseEvent>(
                e.clickCount() >= 2 ? QEvent::MouseButtonDblClick : QEvent::MouseButtonPress, local,
                scene, global, Qt::LeftButton, Qt::LeftButton, mods);
            break;
        case EventType::LeftMouseDragged:
            qe = std::make_unique<QMouseEvent>(QEvent::MouseMove, local, scene, global,
                                               Qt::NoButton, Qt::LeftButton, mods);
            break;
        case EventType::LeftMouseUp:
            qe = std::make_unique<QMouseEvent>(QEvent::MouseButtonRelease, local, scene, global,
                                               Qt::LeftButton, Qt::NoButton, mods);
            break;
        case EventType::ScrollWheel: {
            const bool precise = e.hasPreciseScrollingDeltas();
            const QPoint pixels = precise ? QPoint(int(e.deltaX()), int(e.deltaY())) : QPoint();
            const QPoint angle(int(e.deltaX() * (precise ? 1 : 120)),
                               int(e.deltaY() * (precise ? 1 : 120)));
            qe = std::make_unique<QWheelEvent>(local, global, pixels, angle, Qt::NoButton, mods,
                                               Qt::NoScrollPhase, false);
            break;
        }
        case EventType::KeyDown:
        case EventType::KeyUp:
            qe = e.toQtKeyEvent();
            break;
        default:
            return false;
    }
    if (!qe) return false;
    QPointer<Control> alive(this);
    forwarding_ = true;
    hostIgnored_ = false;
    QApplication::sendEvent(host, qe.get());
    if (!alive) return true;
    forwarding_ = false;
    return qe->isAccepted() && !hostIgnored_;
}

void Control::mouseDown(const Event& event) {
    if (!forwardToHost(event)) View::mouseDown(event);
}

void Control::mouseDragged(const Event& event) {
    if (!forwardToHost(event)) View::mouseDragged(event);
}

void Control::mouseUp(const Event& event) {
    if (!forwardToHost(event)) View::mouseUp(event);
}

void Control::keyDown(const Event& event) {
    if (!forwardToHost(event)) View::keyDown(event);
}

void Control::keyUp(const Event& event) {
    if (!forwardToHost(event)) View::keyUp(event);
}

void Control::scrollWheel(const Event& event) {
    if (!forwardToHost(event)) View::scrollWheel(event);
}

}  // namespace kit
