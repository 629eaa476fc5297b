#pragma once
// What assistive tools are told of a window, walked through QAccessible from
// the window down as a screen reader walks it: the shown controls that have
// no name, and the views the kit hides that are told as shown.

#include "platform/kit/View.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QCheckBox>
#include <QString>
#include <QStringList>
#include <QToolButton>
#include <QWidget>

#include <algorithm>

namespace testsupport {

struct AccessibleFindings {
    QStringList unnamed;           // shown controls without a name
    QStringList hiddenButShown;    // hidden views not told as invisible
    QStringList namedControls;     // the shown controls' names, for a look
    QStringList unnamedFocusable;  // shown nodes that take the focus, without a name
    QStringList falseCheckBoxes;   // told as check boxes, being radio buttons or toggles
    QStringList withoutMnemonic;   // shown titled buttons and boxes that Alt reaches not
};

// The roles of what a user acts on.
inline bool isControlRole(QAccessible::Role role) {
    switch (role) {
        case QAccessible::PushButton:
        case QAccessible::CheckBox:
        case QAccessible::RadioButton:
        case QAccessible::ComboBox:
        case QAccessible::EditableText:
        case QAccessible::SpinBox:
        case QAccessible::Slider:
        case QAccessible::Dial:
        case QAccessible::List:
        case QAccessible::Table:
        case QAccessible::Tree:
        case QAccessible::PageTabList:
        case QAccessible::ButtonMenu:
        case QAccessible::ButtonDropDown:
            return true;
        default:
            return false;
    }
}

inline QString describeAccessible(QAccessibleInterface* iface) {
    QString what = QStringLiteral("role %1").arg(int(iface->role()));
    if (QObject* object = iface->object()) {
        what += u' ' + QString::fromLatin1(object->metaObject()->className());
        if (QObject* parent = object->parent())
            what += QStringLiteral(" in ") + QString::fromLatin1(parent->metaObject()->className());
    }
    const QString name = iface->text(QAccessible::Name);
    if (!name.isEmpty()) what += QStringLiteral(" \"") + name + u'"';
    return what;
}

inline void walkAccessible(QAccessibleInterface* iface, AccessibleFindings& findings,
                           int depth = 0) {
    if (!iface || !iface->isValid() || depth > 80) return;
    const QAccessible::State state = iface->state();
    if (auto* view = qobject_cast<kit::View*>(iface->object());
        view && view->isHiddenOrHasHiddenAncestor() && !state.invisible)
        findings.hiddenButShown << describeAccessible(iface);
    const bool named = !iface->text(QAccessible::Name).trimmed().isEmpty();
    if (!state.invisible && isControlRole(iface->role())) {
        if (!named)
            findings.unnamed << describeAccessible(iface);
        else
            findings.namedControls << iface->text(QAccessible::Name);
    }
    if (!state.invisible && state.focusable && !named)
        findings.unnamedFocusable << describeAccessible(iface);
    // Only a check box is one: a pane button or a colour well is not.
    if (!state.invisible && iface->role() == QAccessible::CheckBox &&
        !qobject_cast<QCheckBox*>(iface->object()))
        findings.falseCheckBoxes << describeAccessible(iface);
    // A button or box titled in words has a letter marked for Alt (a
    // toolbar's buttons are reached as a bar).
    if (auto* button = qobject_cast<QAbstractButton*>(iface->object());
        button && !state.invisible && !qobject_cast<QToolButton*>(button)) {
        QString title = button->text();
        const bool words =
            std::any_of(title.cbegin(), title.cend(), [](QChar c) { return c.isLetter(); });
        if (words && !title.remove(QStringLiteral("&&")).contains(u'&'))
            findings.withoutMnemonic << describeAccessible(iface);
    }
    for (int i = 0; i < iface->childCount(); ++i)
        walkAccessible(iface->child(i), findings, depth + 1);
}

// The role and name a window is told by: a frame or a dialog, named.
inline bool isNamedFrameOrDialog(QWidget* widget, QString* what) {
    QAccessibleInterface* iface =
        widget ? QAccessible::queryAccessibleInterface(widget->window()) : nullptr;
    if (!iface) return false;
    *what = describeAccessible(iface);
    const QAccessible::Role role = iface->role();
    return (role == QAccessible::Window || role == QAccessible::Dialog) &&
           !iface->text(QAccessible::Name).trimmed().isEmpty();
}

// The findings of the window that shows `widget`.
inline AccessibleFindings accessibleFindingsOf(QWidget* widget) {
    AccessibleFindings findings;
    if (widget) walkAccessible(QAccessible::queryAccessibleInterface(widget->window()), findings);
    return findings;
}

}  // namespace testsupport
