// The main window's menus from the keyboard, typed as real keys into the
// window the program builds: F10 opens the first menu and the arrow keys go
// through the others, Escape closes them, and Alt with a title's own letter
// opens that menu; the Ctrl keys and typing into a text field go on as before.
#include "platform/kit/Animation.h"
#include "platform/kit/Menu.h"
#include "platform/kit/MenuBar.h"
#include "platform/kit/MenuItem.h"
#include "platform/kit/TextField.h"
#include "platform/kit/Window.h"
#include "shell/MainWindowCtrl.h"
#include "support/WiredZolt.h"
#include "yearview/YearViewScroller.h"

#include <QApplication>
#include <QLineEdit>
#include <QProxyStyle>
#include <QTest>

#include <gtest/gtest.h>

#include <set>

namespace {

// A style under which Alt alone moves the keyboard to the menu bar, as some
// desktops' styles do.
class AltKeyNavigationStyle final : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* data) const override {
        if (hint == SH_MenuBar_AltKeyNavigation) return 1;
        return QProxyStyle::styleHint(hint, option, widget, data);
    }
};

class MenuKeyboardFixture : public testsupport::WiredZoltFixture {
protected:
    void SetUp() override {
        resetStoreAndSettings();
        kit::Animation::setInstantForTesting(true);
        controller = testsupport::startWiredZolt(delegate);
        ASSERT_TRUE(controller);
        window = controller->window();
        window->makeKeyAndOrderFront();
        window->widget()->activateWindow();
        ASSERT_TRUE(testsupport::waitUntilFocused(window->widget()));
        bar = window->widget()->findChild<kit::MenuBar*>();
        ASSERT_TRUE(bar);
    }
    void TearDown() override {
        if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
        if (bar) bar->setStyle(nullptr);
        closeWiredZolt();
    }

    // A key typed where it goes: into the open menu, else where the focus is.
    void type(Qt::Key key, Qt::KeyboardModifiers modifiers = {}) const {
        QWidget* target = QApplication::activePopupWidget();
        if (!target) target = QApplication::focusWidget();
        QTest::keyClick(target ? target : window->widget(), key, modifiers);
    }
    // The title of the menu open now; empty once it has closed.
    static QString openMenu() {
        auto* menu = qobject_cast<kit::Menu*>(QApplication::activePopupWidget());
        return menu ? menu->title() : QString();
    }
    static bool opens(const QString& title) {
        return testsupport::waitUntil([&] { return openMenu() == title; });
    }

    kit::Window* window = nullptr;
    QPointer<kit::MenuBar> bar;
};

TEST_F(MenuKeyboardFixture, F10OpensTheFirstMenuAndTheArrowsGoThroughTheOthers) {
    const std::vector<kit::MenuItem*> titles = controller->mainMenu()->itemArray();
    ASSERT_GE(titles.size(), 3u);
    type(Qt::Key_F10);
    ASSERT_TRUE(opens(titles[0]->title())) << openMenu().toStdString();
    type(Qt::Key_Right);
    EXPECT_TRUE(opens(titles[1]->title())) << openMenu().toStdString();
    type(Qt::Key_Right);
    EXPECT_TRUE(opens(titles[2]->title())) << openMenu().toStdString();
    type(Qt::Key_Left);
    EXPECT_TRUE(opens(titles[1]->title())) << openMenu().toStdString();
    type(Qt::Key_Escape);
    EXPECT_TRUE(opens(QString())) << openMenu().toStdString();
    // The keyboard is back in the window.
    EXPECT_TRUE(QApplication::focusWidget() &&
                QApplication::focusWidget()->window() == window->widget());
}

TEST_F(MenuKeyboardFixture, AltWithATitlesOwnLetterOpensItsMenu) {
    std::set<QChar> letters;
    for (kit::MenuItem* title : controller->mainMenu()->itemArray()) {
        SCOPED_TRACE(title->title().toStdString());
        const QChar letter = title->mnemonic();
        ASSERT_TRUE(letter.isLetterOrNumber());
        EXPECT_TRUE(letters.insert(letter.toUpper()).second)
            << "taken twice: " << letter.toLatin1();
        // The title reads as before; the letter is marked where it stands.
        EXPECT_TRUE(title->title().contains(letter));
        EXPECT_EQ(QString(title->text()).remove(u'&'), title->title());
        type(Qt::Key(letter.toUpper().unicode()), Qt::AltModifier);
        EXPECT_TRUE(opens(title->title())) << openMenu().toStdString();
        type(Qt::Key_Escape);
        EXPECT_TRUE(opens(QString()));
    }
    // File opens with Alt+F.
    type(Qt::Key_F, Qt::AltModifier);
    EXPECT_TRUE(opens(QStringLiteral("File"))) << openMenu().toStdString();
}

// A text being typed keeps the keyboard: Alt alone does not take it away (not
// even where the style lets Alt move the keyboard to the bar), Alt with a
// letter no title has opens nothing, and the Ctrl keys still reach their
// commands.
TEST_F(MenuKeyboardFixture, TypingAndTheCtrlKeysGoOnAsBefore) {
    AltKeyNavigationStyle style;
    bar->setStyle(&style);
    auto* field = new kit::TextField(QRectF(4, 4, 120, 22));
    controller->calSourceView()->addSubview(field);
    ASSERT_TRUE(window->makeFirstResponder(field));
    auto* edit = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_TRUE(edit);
    QTest::keyClicks(edit, QStringLiteral("ab"));
    type(Qt::Key_Alt, Qt::AltModifier);
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("c"));
    EXPECT_EQ(QApplication::focusWidget(), edit);
    EXPECT_EQ(edit->text(), QStringLiteral("abc"));

    std::set<QChar> letters;
    for (kit::MenuItem* title : controller->mainMenu()->itemArray())
        letters.insert(title->mnemonic().toUpper());
    ASSERT_FALSE(letters.contains(u'Q'));
    type(Qt::Key_Q, Qt::AltModifier);
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("d"));
    EXPECT_TRUE(openMenu().isEmpty()) << openMenu().toStdString();
    EXPECT_EQ(QApplication::focusWidget(), edit);
    EXPECT_TRUE(edit->text().startsWith(QStringLiteral("abc"))) << edit->text().toStdString();
    EXPECT_TRUE(edit->text().endsWith(u'd')) << edit->text().toStdString();

    auto* scroller = qobject_cast<YearViewScroller*>(controller->calYearScroller());
    ASSERT_TRUE(scroller);
    scroller->showYearView(nullptr);
    scroller->ensureWeekViewVisibility();
    type(Qt::Key_2, Qt::ControlModifier);
    EXPECT_TRUE(testsupport::waitUntil(
        [&] { return controller->weekViewVisible() && !controller->yearViewVisible(); }));
    EXPECT_EQ(edit->text().right(1), QStringLiteral("d"));
}

}  // namespace
