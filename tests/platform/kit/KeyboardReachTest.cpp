// What a keyboard-only user and a screen reader meet in the kit's windows:
// Return on the focused push button, letters that Alt reaches buttons and
// menu items by, F6 and Tab into the areas of views, and groups of radio
// buttons and segments heard as such, with what does not show said so.
#include "platform/kit/Alert.h"
#include "platform/kit/Button.h"
#include "platform/kit/KeyboardAreas.h"
#include "platform/kit/Matrix.h"
#include "platform/kit/Menu.h"
#include "platform/kit/MenuItem.h"
#include "platform/kit/Mnemonics.h"
#include "platform/kit/Panel.h"
#include "platform/kit/PopUpButton.h"
#include "platform/kit/SegmentedControl.h"
#include "platform/kit/TabOrder.h"
#include "platform/kit/TextField.h"
#include "platform/kit/View.h"
#include "platform/kit/Window.h"
#include "support/TestSupport.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <set>

using namespace kit;

namespace {

// A view that takes the keyboard and counts the keys it gets.
class AreaView final : public View {
public:
    using View::View;
    bool acceptsFirstResponder() override { return true; }
    void keyDown(const Event&) override { ++keys; }
    int keys = 0;
};

struct ShownWindow {
    explicit ShownWindow(const QRectF& frame) : window(frame) {}
    bool show() {
        window.makeKeyAndOrderFront();
        window.widget()->activateWindow();
        return testsupport::waitUntilFocused(window.widget());
    }
    Window window;
};

QAccessibleInterface* accessible(QWidget* widget) {
    return QAccessible::queryAccessibleInterface(widget);
}

}  // namespace

// Return clicks the push button that holds the keyboard, also in a window
// whose default button takes Return otherwise.
TEST(KeyboardReach, ReturnClicksTheFocusedPushButton) {
    ShownWindow w(QRectF(100, 100, 300, 120));
    auto* save = new Button(QRectF(20, 20, 100, 28));
    save->setTitle(QStringLiteral("Save"));
    auto* other = new Button(QRectF(140, 20, 100, 28));
    other->setTitle(QStringLiteral("Close"));
    other->setKeyEquivalent(QStringLiteral("\r"));
    int saves = 0, others = 0;
    save->setActionHandler([&](QObject*) { ++saves; });
    other->setActionHandler([&](QObject*) { ++others; });
    w.window.contentView()->addSubview(save);
    w.window.contentView()->addSubview(other);
    ASSERT_TRUE(w.show());
    ASSERT_TRUE(w.window.makeFirstResponder(save));
    ASSERT_TRUE(testsupport::waitUntil([&] { return save->hostedWidget()->hasFocus(); }));
    QTest::keyClick(save->hostedWidget(), Qt::Key_Return);
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(others, 0);
    QTest::keyClick(save->hostedWidget(), Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(saves, 2);
    // With the keyboard elsewhere, Return is the default button's again.
    auto* box = new Button(QRectF(20, 70, 200, 24), Button::Type::Checkbox);
    box->setTitle(QStringLiteral("All day"));
    w.window.contentView()->addSubview(box);
    ASSERT_TRUE(w.window.makeFirstResponder(box));
    ASSERT_TRUE(testsupport::waitUntil([&] { return box->hostedWidget()->hasFocus(); }));
    QTest::keyClick(box->hostedWidget(), Qt::Key_Return);
    // A shortcut's click is shown pressed for a moment first.
    EXPECT_TRUE(testsupport::waitUntil([&] { return others == 1; }));
    EXPECT_EQ(saves, 2);
}

TEST(KeyboardReach, MnemonicsAreLettersOfTheTitlesThatDoNotClash) {
    struct Case {
        QStringList titles;
        QStringList marked;
    };
    const Case cases[] = {
        {{"Save", "Don\u2019t Save", "Cancel"}, {"&Save", "&Don\u2019t Save", "&Cancel"}},
        {{"Show Week", "Show Year", "Same"}, {"&Show Week", "Show &Year", "S&ame"}},
        {{"Holidays & Birthdays", "Help"}, {"&Holidays && Birthdays", "H&elp"}},
        {{"A", "a"}, {"&A", "a"}},  // no letter left: none marked
    };
    for (const Case& c : cases) {
        const QList<QChar> letters = mnemonics::choose(c.titles);
        ASSERT_EQ(letters.size(), c.titles.size());
        for (qsizetype i = 0; i < c.titles.size(); ++i)
            EXPECT_EQ(mnemonics::marked(c.titles[i], letters[i]), c.marked[i])
                << c.titles[i].toStdString();
    }
}

// The buttons of a question answer to Alt with their own letters, as the
// items of a menu do to their letters once it opens.
TEST(KeyboardReach, AlertButtonsAndMenuItemsHaveMnemonics) {
    ShownWindow main(QRectF(100, 100, 400, 300));
    ASSERT_TRUE(main.show());
    Alert alert;
    alert.setMessageText(QStringLiteral("Save the changes?"));
    alert.addButtonWithTitle(QStringLiteral("Save"));
    alert.addButtonWithTitle(QStringLiteral("Don\u2019t Save"));
    alert.addButtonWithTitle(QStringLiteral("Cancel"));
    int answer = 0;
    ASSERT_TRUE(alert.beginSheetModalForWindow(&main.window, [&](int code) { answer = code; }));
    std::set<QChar> letters;
    for (Button* b : alert.buttons()) {
        EXPECT_FALSE(b->mnemonic().isNull()) << b->title().toStdString();
        letters.insert(b->mnemonic().toCaseFolded());
        const auto* shown = qobject_cast<QAbstractButton*>(b->hostedWidget());
        ASSERT_NE(shown, nullptr);
        EXPECT_TRUE(shown->text().contains(u'&')) << shown->text().toStdString();
    }
    EXPECT_EQ(letters.size(), alert.buttons().size());
    QWidget* panel = alert.window()->widget();
    ASSERT_TRUE(testsupport::waitUntil([&] { return panel->isActiveWindow(); }));
    QTest::keyClick(panel, Qt::Key_D, Qt::AltModifier);
    EXPECT_EQ(answer, Alert::SecondButtonReturn);

    Menu menu(QStringLiteral("File"));
    for (const char* title : {"New Event", "New Calendar", "Open\u2026", "Close", "Print\u2026"})
        menu.addItemWithTitle(QString::fromUtf8(title), "noSuchAction");
    menu.addItem(MenuItem::separatorItem());
    menu.addItemWithTitle(QStringLiteral("Quit"), "noSuchAction");
    emit menu.aboutToShow();
    std::set<QChar> menuLetters;
    int items = 0;
    for (MenuItem* item : menu.itemArray()) {
        if (item->isSeparator()) continue;
        ++items;
        EXPECT_TRUE(item->text().contains(u'&')) << item->text().toStdString();
        menuLetters.insert(item->mnemonic().toCaseFolded());
    }
    EXPECT_EQ(int(menuLetters.size()), items);
    emit menu.aboutToHide();
}

// Tab and F6 reach views that take the keyboard (lists, pages of days) as
// they reach controls; what does not show (collapsed to no height) is passed
// over, and the view reached is its window's first responder.
TEST(KeyboardReach, TabAndF6ReachTheAreasThatShow) {
    ShownWindow w(QRectF(100, 100, 400, 300));
    auto* field = new TextField(QRectF(20, 260, 200, 24));
    auto* list = new AreaView(QRectF(0, 0, 150, 250));
    auto* page = new AreaView(QRectF(150, 120, 250, 130));
    auto* week = new AreaView(QRectF(150, 0, 250, 120));
    for (View* v : std::initializer_list<View*>{field, list, page, week}) {
        if (dynamic_cast<AreaView*>(v)) v->setFocusPolicy(Qt::TabFocus);
        w.window.contentView()->addSubview(v);
    }
    TabOrder::followLayout(&w.window);
    KeyboardAreas::install(&w.window, [&] { return QList<View*>{list, page, week}; });
    ASSERT_TRUE(w.show());
    ASSERT_TRUE(w.window.makeFirstResponder(field));
    ASSERT_TRUE(testsupport::waitUntil([&] { return field->hostedWidget()->hasFocus(); }));

    // Tab: the field on top, then the list and the page beside it, then the week.
    EXPECT_EQ(TabOrder::chain(&w.window),
              (QList<QWidget*>{field->hostedWidget(), list, page, week}));
    const auto press = [](Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
        QTest::keyClick(QApplication::focusWidget(), key, modifiers);
    };
    press(Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), list);
    EXPECT_EQ(w.window.firstResponder(), list);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    EXPECT_EQ(list->keys, 1);

    // F6 goes through the areas only, round.
    for (View* expected : std::initializer_list<View*>{page, week, list, page}) {
        press(Qt::Key_F6);
        EXPECT_EQ(QApplication::focusWidget(), expected);
        EXPECT_EQ(w.window.firstResponder(), expected);
    }
    press(Qt::Key_F6, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), list);

    // The area the keyboard reached wears a ring along its edge, over what
    // it draws; once the keyboard has gone on, it wears none.
    const QColor highlight = list->palette().color(QPalette::Active, QPalette::Highlight);
    const auto edge = [&] {
        const QImage shown = list->grab().toImage();
        return shown.pixelColor(shown.width() / 2, 1);
    };
    EXPECT_TRUE(testsupport::colorNear(edge(), highlight, 40)) << edge().name().toStdString();
    press(Qt::Key_F6);
    EXPECT_FALSE(testsupport::colorNear(edge(), highlight, 40)) << edge().name().toStdString();
    press(Qt::Key_F6, Qt::ShiftModifier);

    // The week collapsed to no height shows nowhere: neither key reaches it.
    week->setFrame(QRectF(150, 0, 250, 0));
    page->setFrame(QRectF(150, 0, 250, 250));
    EXPECT_EQ(TabOrder::chain(&w.window), (QList<QWidget*>{field->hostedWidget(), list, page}));
    press(Qt::Key_F6);
    EXPECT_EQ(QApplication::focusWidget(), page);
    press(Qt::Key_F6);
    EXPECT_EQ(QApplication::focusWidget(), list);
    QAccessibleInterface* weekAccess = accessible(week);
    ASSERT_NE(weekAccess, nullptr);
    EXPECT_TRUE(weekAccess->state().invisible);
    EXPECT_FALSE(accessible(page)->state().invisible);
}

// A group of radio buttons drawn by one widget is heard as a group of radio
// buttons, each with its title and whether it is the chosen one; a
// segmented control choosing one segment as tabs.
TEST(KeyboardReach, RadioGroupsAndSegmentsAreHeardWithTheirRolesNamesAndStates) {
    ShownWindow w(QRectF(100, 100, 400, 200));
    auto* ends = new Matrix(QRectF(20, 100, 100, 66));
    ends->addCell(QStringLiteral("Never"), 1);
    ends->addCell(QStringLiteral("After"), 2);
    ends->addCell(QStringLiteral("On date"), 3);
    ends->selectCellWithTag(2);
    ends->setAccessibleName(QStringLiteral("Ends"));
    auto* pattern = new SegmentedControl(QRectF(20, 20, 300, 24));
    pattern->setSegmentCount(3);
    for (int i = 0; i < 3; ++i)
        pattern->setLabelForSegment(QStringList{"None", "Daily", "Weekly"}[i], i);
    pattern->setSelectedSegment(1);
    w.window.contentView()->addSubview(ends);
    w.window.contentView()->addSubview(pattern);
    ASSERT_TRUE(w.show());

    QAccessibleInterface* group = accessible(ends->hostedWidget());
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->role(), QAccessible::Grouping);
    EXPECT_EQ(group->text(QAccessible::Name), "Ends");
    ASSERT_EQ(group->childCount(), 3);
    const QStringList names{"Never", "After", "On date"};
    for (int i = 0; i < 3; ++i) {
        QAccessibleInterface* radio = group->child(i);
        ASSERT_NE(radio, nullptr);
        EXPECT_EQ(radio->role(), QAccessible::RadioButton);
        EXPECT_EQ(radio->text(QAccessible::Name), names[i]);
        EXPECT_TRUE(radio->state().checkable);
        EXPECT_EQ(bool(radio->state().checked), i == 1) << i;
        EXPECT_EQ(group->indexOfChild(radio), i);
    }
    // A screen reader's press chooses as a click does.
    QAccessibleActionInterface* action = group->child(2)->actionInterface();
    ASSERT_NE(action, nullptr);
    action->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(ends->selectedTag(), 3);
    EXPECT_TRUE(group->child(2)->state().checked);
    ends->setCellHidden(true, 3);
    EXPECT_TRUE(group->child(2)->state().invisible);

    QAccessibleInterface* tabs = accessible(pattern->hostedWidget());
    ASSERT_NE(tabs, nullptr);
    EXPECT_EQ(tabs->role(), QAccessible::PageTabList);
    ASSERT_EQ(tabs->childCount(), 3);
    EXPECT_EQ(tabs->child(1)->role(), QAccessible::PageTab);
    EXPECT_EQ(tabs->child(1)->text(QAccessible::Name), "Daily");
    EXPECT_TRUE(tabs->child(1)->state().selected);
    EXPECT_FALSE(tabs->child(0)->state().selected);
}

// A pop-up's list of items is heard as hidden while the pop-up is closed.
TEST(KeyboardReach, AClosedPopUpsListIsHidden) {
    ShownWindow w(QRectF(100, 100, 300, 120));
    auto* popUp = new PopUpButton(QRectF(20, 20, 160, 28));
    popUp->addItemsWithTitles({QStringLiteral("Home"), QStringLiteral("Work")});
    w.window.contentView()->addSubview(popUp);
    ASSERT_TRUE(w.show());
    QAccessibleInterface* combo = accessible(popUp->hostedWidget());
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(combo->role(), QAccessible::ComboBox);
    EXPECT_FALSE(combo->state().invisible);
    bool sawList = false;
    for (int i = 0; i < combo->childCount(); ++i) {
        QAccessibleInterface* child = combo->child(i);
        if (!child || child->role() != QAccessible::List) continue;
        sawList = true;
        EXPECT_TRUE(child->state().invisible) << i;
        for (int j = 0; j < child->childCount(); ++j) {
            if (QAccessibleInterface* item = child->child(j)) {
                EXPECT_TRUE(item->state().invisible) << item->text(QAccessible::Name).toStdString();
            }
        }
    }
    EXPECT_TRUE(sawList);
    EXPECT_FALSE(combo->state().expanded);
}
