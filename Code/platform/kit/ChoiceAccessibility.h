#pragma once

#include <QAccessible>
#include <QRect>
#include <QString>

#include <functional>

class QWidget;

namespace kit {

// One choice of a widget that draws several (a radio button of a group, a
// segment of a segmented control), as assistive tools see it. Its rectangle
// is in the widget's coordinates.
struct AccessibleChoice {
    QString name;
    QRect rect;
    bool checked = false;
    bool enabled = true;
    bool hidden = false;
    bool focused = false;
};

// What a widget of choices shows assistive tools: its own role, its choices'
// role, and the choices as its children, asked for each time.
struct AccessibleChoices {
    QAccessible::Role groupRole = QAccessible::Grouping;
    QAccessible::Role choiceRole = QAccessible::RadioButton;
    std::function<int()> count;
    std::function<AccessibleChoice(int)> choice;
    // Makes the choice the chosen one, as a click on it does.
    std::function<void(int)> press;
};

// Assistive tools see `widget` (a group of radio buttons, a segmented
// control drawn by one widget) with `choices` as its children, for as long
// as the widget lives. Call it before the widget is first shown. Main thread
// only.
void setAccessibleChoices(QWidget* widget, AccessibleChoices choices);

}  // namespace kit
