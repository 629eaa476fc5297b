#pragma once

#include <QList>
#include <QObject>

class QWidget;

namespace kit {

class Window;

// Tab and Shift+Tab in a window go through its controls in the order the
// window shows them: from top to bottom, and from left to right along a row.
// Controls that are hidden (a collapsed pane's, a sub-view not in the window),
// disabled or that take no keyboard focus are passed over, so the order
// follows whatever the window shows at the time of the key. Tab leaves every
// control, text views and time fields included. Main thread only.
class TabOrder final : public QObject {
    Q_OBJECT

public:
    // Makes Tab follow the layout in `window` for as long as it exists.
    static void followLayout(Window* window);
    // The controls Tab goes through in `window` now, in order.
    static QList<QWidget*> chain(const Window* window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit TabOrder(QWidget* top);
    QWidget* top_;
};

}  // namespace kit
