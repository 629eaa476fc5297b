#pragma once

#include <QMenuBar>
#include <QPointer>

namespace kit {

class Menu;
class Window;

// The application's menu bar: the main menu, whose items' submenus are the
// menus of the bar. The bar is shown at the top of the windows it is attached to
// and follows the main menu as items are inserted and removed. It is reached
// from the keyboard: F10 opens its first menu (the arrow keys go on to the
// others), and each title carries a letter of its own that opens it with Alt.
// Alt alone never takes the focus from a text being typed. Main thread only.
class MenuBar final : public QMenuBar {
    Q_OBJECT

public:
    // The application's main menu (null until set); the application owns it.
    static Menu* mainMenu();
    static void setMainMenu(Menu* menu);
    // Shows a bar of the main menu at the top of `window` (the window takes it);
    // answers the bar.
    static MenuBar* attachToWindow(Window* window);

    explicit MenuBar(Menu* menu);
    Menu* menu() const;
    void setMenu(Menu* menu);

    // Opens the first menu of the bar with its first item chosen, as F10 does.
    void openFirstMenu();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuild();

    QPointer<Menu> menu_;
    QMetaObject::Connection connection_;
};

}  // namespace kit
