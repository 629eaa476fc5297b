#pragma once

#include <QAccessible>
#include <QRectF>
#include <QString>

#include <functional>

struct QMetaObject;

namespace kit {

class View;

// A part of a view that assistive tools see as a child of the view: a row of
// a table or outline, a day of a year page, an event of a week column. Its
// rectangle is in the view's own coordinates.
struct AccessibleElement {
    QString name;
    QAccessible::Role role = QAccessible::StaticText;
    QRectF rect;
    bool checkable = false;
    bool checked = false;
    bool selectable = false;
    bool selected = false;
    bool expandable = false;
    bool expanded = false;
};

// What a class of views shows assistive tools: its role, and its elements as
// the view's children after its subviews, each by its index. Main thread only.
struct AccessibleElements {
    QAccessible::Role role = QAccessible::Client;
    std::function<int(const View*)> count;
    std::function<AccessibleElement(const View*, int)> element;
};

// Views of `viewClass` and its subclasses (unless one has its own) show
// `elements`. The kit's tables and outlines have theirs from the start.
void setAccessibleElements(const QMetaObject& viewClass, AccessibleElements elements);

// Makes every kit view known to assistive tools. Called by the first view
// made; calling it again does nothing.
void installAccessibility();

}  // namespace kit
