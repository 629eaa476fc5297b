// Menus: look-up, insertion and removal, states, validation through the target,
// the delegate's menuWillOpen, actions by name and by function, the menu bar.

#include "platform/foundation/Log.h"
#include "platform/kit/Action.h"
#include "platform/kit/ContextMenu.h"
#include "platform/kit/Event.h"
#include "platform/kit/Menu.h"
#include "platform/kit/MenuBar.h"
#include "platform/kit/MenuItem.h"
#include "platform/kit/View.h"
#include "platform/kit/Window.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QKeySequence>

#include <gtest/gtest.h>

#include <memory>

using namespace kit;

namespace {

// A target that takes some operations and validates items by their tags:
// tag 1 disabled, any other tag enabled.
class Target : public QObject {
    Q_OBJECT
public:
    // Records each sender in order, so a test can check both which item sent the action and that
    // it was sent once.
    Q_INVOKABLE void cmiShowEvents(QObject* sender) { senders << sender; }
    // Takes no sender; the "Bare" item's performAction still reaches it and counts one call, so an
    // action method without a parameter is invoked too.
    Q_INVOKABLE void cmiNoSender() { ++noSender; }
    // Counts each call and returns false only for tag 1, so the "validated no" case, the
    // "Disabled" item and the delegate's inserted item all come out disabled while any other tag
    // stays enabled.
    Q_INVOKABLE bool validateMenuItem(QObject* item) {
        ++validations;
        return static_cast<MenuItem*>(item)->tag() != 1;
    }
    QList<QObject*> senders;
    int noSender = 0;
    int validations = 0;
};

// A target without validateMenuItem.
class PlainTarget : public QObject {
    Q_OBJECT
public:
    // With no validateMenuItem on this target, the "plain target" case expects its item enabled
    // only because the target has the method named by the action.
    Q_INVOKABLE void cmiMarkDaysAs(QObject* sender) { senders << sender; }
    QList<QObject*> senders;
};

// A menu delegate that inserts an item the first time the menu opens, as the
// context menus of the year and week views do.
class Delegate : public QObject {
    Q_OBJECT
public:
    // Counts each opening and inserts "Inserted" at index 0 only when no item has that title, so
    // the second pop-up finds the first one's item and the menu stays at two items.
    Q_INVOKABLE void menuWillOpen(QObject* menu) {
        ++opened;
        auto* m = static_cast<Menu*>(menu);
        // False on the first opening and true from the second on, since the first opening inserts
        // the item.
        validatedBeforeDelegate = m->itemWithTitle("Inserted") != nullptr;
        if (!m->itemWithTitle("Inserted")) {
            // Index 0 puts the item ahead of "Fixed", which is why the context-menu handler
            // expects "Inserted" first and "Fixed" second.
            auto* item = m->insertItemWithTitle("Inserted", "cmiShowEvents", QString(), 0);
            item->setTarget(target);
            // Target::validateMenuItem turns tag 1 down; seeing it disabled in the shown menu
            // proves that validation runs after menuWillOpen and covers what the delegate
            // inserted.
            item->setTag(1);  // the target disables it
        }
    }
    // Counted so the test can check that each pop-up is closed as well as opened.
    Q_INVOKABLE void menuDidClose(QObject*) { ++closed; }
    QObject* target = nullptr;
    int opened = 0, closed = 0;
    bool validatedBeforeDelegate = false;
};

// A view of a window that takes an operation sent without a target.
class ChainView : public View {
    Q_OBJECT
public:
    explicit ChainView(const QRectF& f) : View(f) {}
    // Taking first responder lets makeFirstResponder succeed, which puts this view at the head of
    // the key window's chain.
    bool acceptsFirstResponder() override { return true; }
    // Reached only through the responder chain, since the "Next Year" item has no target.
    Q_INVOKABLE void menuCommandNextYear(QObject* sender) { senders << sender; }
    QList<QObject*> senders;
};

// The last stop for an untargeted action: "Preferences" has no handler in the window's chain, so
// its action lands here.
class AppDelegate : public QObject {
    Q_OBJECT
public:
    Q_INVOKABLE void menuPreferences(QObject* sender) { senders << sender; }
    QList<QObject*> senders;
};

// Restores the normal showing of context menus at the end of a test.
struct ContextMenuHandler {
    // Installs the handler for this object's lifetime; the destructor puts back an empty handler
    // so later tests show menus normally, even when a failed assertion ends a test early.
    explicit ContextMenuHandler(ContextMenu::Handler h) { ContextMenu::setHandlerForTesting(h); }
    ~ContextMenuHandler() { ContextMenu::setHandlerForTesting({}); }
};

}  // namespace

TEST(Menu, FindsItemsByTitleTagAndRepresentedObjectAndKeepsOrderOnInsertAndRemove) {
    Menu menu("Context");
    // These six items take indices 0 to 5, so index 2 is "Holidays", 3 is "Birthdays" and 4 is
    // "Notes".
    for (const char* t : {"Show Events", "Colorize", "Holidays", "Birthdays", "Notes", "Prefs"})
        menu.addItemWithTitle(t, "cmiShowEvents");
    menu.itemAtIndex(2)->setTag(42);
    menu.itemAtIndex(3)->setRepresentedObject(QStringLiteral("uid-birthdays"));
    // Index 6 equals the count, so the separator goes at the end.
    menu.insertItemAtIndex(MenuItem::separatorItem(), 6);
    menu.insertItemWithTitle("Mark As", QByteArray(), QString(), 6);
    // Each insertion at 6 pushes the earlier ones down: "Edit Notes" at 6, "Mark As" at 7, the
    // separator at 8, nine items in all.
    menu.insertItemWithTitle("Edit Notes", "cmiShowEvents", QString(), 6);

    EXPECT_EQ(menu.numberOfItems(), 9);
    EXPECT_EQ(menu.indexOfItemWithTitle("Edit Notes"), 6);
    EXPECT_EQ(menu.indexOfItemWithTitle("Mark As"), 7);
    EXPECT_TRUE(menu.itemAtIndex(8)->isSeparatorItem());
    EXPECT_EQ(menu.indexOfItemWithTag(42), 2);
    EXPECT_EQ(menu.itemWithTag(42)->title(), "Holidays");
    EXPECT_EQ(menu.indexOfItemWithRepresentedObject(QStringLiteral("uid-birthdays")), 3);
    // Model objects shared by pointer are found by identity.
    const auto calendar = std::make_shared<int>(7);
    menu.itemAtIndex(4)->setRepresentedObject(QVariant::fromValue(calendar));
    EXPECT_EQ(menu.indexOfItemWithRepresentedObject(QVariant::fromValue(calendar)), 4);
    EXPECT_EQ(menu.indexOfItemWithRepresentedObject(QVariant::fromValue(std::make_shared<int>(7))),
              -1);
    EXPECT_EQ(menu.indexOfItemWithTitle("Missing"), -1);
    EXPECT_EQ(menu.itemWithTag(7), nullptr);
    // Indices outside 0 to count-1, above or below, give nullptr instead of failing.
    EXPECT_EQ(menu.itemAtIndex(99), nullptr);
    EXPECT_EQ(menu.itemAtIndex(-1), nullptr);

    // Removing at the position of the first block item three times takes the
    // block out again; the interface items keep their order.
    const int p = menu.indexOfItemWithTitle("Edit Notes");
    // p is 6; each removal shifts the next block item into 6, so three removals take "Edit Notes",
    // "Mark As" and the separator, leaving six items with "Prefs" at 5.
    for (int i = 0; i < 3; ++i) menu.removeItemAtIndex(p);
    EXPECT_EQ(menu.numberOfItems(), 6);
    EXPECT_EQ(menu.itemAtIndex(5)->title(), "Prefs");
    // An index with no item there leaves the menu unchanged.
    menu.removeItemAtIndex(17);  // nothing there
    EXPECT_EQ(menu.numberOfItems(), 6);

    // An index past the end appends.
    menu.insertItemWithTitle("Last", QByteArray(), QString(), 100);
    // Six items remain, so the requested index 100 is clamped to an append at 6.
    EXPECT_EQ(menu.indexOfItemWithTitle("Last"), 6);
    menu.removeAllItems();
    EXPECT_EQ(menu.numberOfItems(), 0);
}

TEST(Menu, TitlesAreTakenLiterally) {
    Menu menu;
    MenuItem* item = menu.addItemWithTitle("Holidays & Birthdays");
    // title() and lookup keep the single ampersand; only text(), the string Qt draws, doubles it.
    EXPECT_EQ(item->title(), "Holidays & Birthdays");
    EXPECT_EQ(menu.indexOfItemWithTitle("Holidays & Birthdays"), 0);
    // Qt would otherwise read the ampersand as a mnemonic.
    EXPECT_EQ(item->text(), "Holidays && Birthdays");
}

TEST(Menu, AnItemIsInOneMenuAtATime) {
    foundation::LogCapture log;
    Menu a, b;
    MenuItem* item = a.addItemWithTitle("Only once");
    // Adding an item that already belongs to a menu fails, whether the menu is another one or its
    // own, and the count stays at one.
    EXPECT_FALSE(b.addItem(item));
    EXPECT_FALSE(a.addItem(item));
    EXPECT_EQ(a.numberOfItems(), 1);
    EXPECT_EQ(b.numberOfItems(), 0);
    // The refusal is logged, which LogCapture lets the test see.
    EXPECT_TRUE(log.contains("already in menu"));
    // Taken out, it may go elsewhere.
    EXPECT_EQ(a.takeItem(item), item);
    EXPECT_TRUE(b.addItem(item));
    EXPECT_EQ(item->menu(), &b);
}

TEST(Menu, StatesAreOnOffOrMixedAndShowInTheIconColumn) {
    struct Case {
        int set;
        int expected;
    };
    // Any positive value reads back as On and any negative one as Mixed: 5 gives On and -7 gives
    // Mixed, while only 0 gives Off.
    const Case cases[] = {{1, MenuItem::On},
                          {0, MenuItem::Off},
                          {-1, MenuItem::Mixed},
                          {5, MenuItem::On},
                          {-7, MenuItem::Mixed}};
    for (const Case& c : cases) {
        MenuItem item("Marker");
        item.setState(c.set);
        EXPECT_EQ(item.state(), c.expected) << c.set;
        // With no image set, the icon is null only in the Off state, so On and Mixed draw a mark
        // in the icon column.
        EXPECT_EQ(item.icon().isNull(), c.expected == MenuItem::Off) << c.set;
    }
    MenuItem withImage("Marker");
    QImage img(16, 16, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::red);
    withImage.setImage(img);
    EXPECT_FALSE(withImage.icon().isNull());
    withImage.setState(MenuItem::Mixed);
    // The variable named on holds the Mixed icon; comparing it with the Off icon shows that the
    // state changes the image even when the item has its own picture.
    const QImage on = withImage.icon().pixmap(16, 16).toImage();
    withImage.setState(MenuItem::Off);
    const QImage off = withImage.icon().pixmap(16, 16).toImage();
    EXPECT_NE(on, off);  // the badge shows
}

// A checked item with an image (a marker in the Mark As menu) shows both: the
// mark beside the image, neither drawn over the other.
TEST(Menu, AStateMarkStandsBesideTheItemsImage) {
    MenuItem item("Marker");
    QImage red(16, 16, QImage::Format_ARGB32_Premultiplied);
    red.fill(Qt::red);
    item.setImage(red);
    for (int state : {MenuItem::On, MenuItem::Mixed}) {
        SCOPED_TRACE(state);
        item.setState(state);
        // Asking for 16 by 16 at a device pixel ratio of 2.0 gives a 32 by 32 image, which the
        // next assertion requires before pixels are counted.
        const QImage icon =
            item.icon().pixmap(QSize(16, 16), 2.0).toImage().convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(icon.size(), QSize(32, 32));
        int dark = 0, red = 0, darkOnRed = 0;
        for (int y = 0; y < icon.height(); ++y)
            for (int x = 0; x < icon.width(); ++x) {
                const QColor c = icon.pixelColor(x, y);
                // Dark means mostly opaque with red and green below 100, as a mark is; red means
                // mostly opaque with red above 200 and green below 60, as the image fill is.
                const bool isDark = c.alpha() > 128 && c.red() < 100 && c.green() < 100;
                const bool isRed = c.alpha() > 128 && c.red() > 200 && c.green() < 60;
                dark += isDark;
                red += isRed;
                // Inside the image's square no mark is drawn.
                if (x >= 14 && y >= 8 && y < 24 && isDark) ++darkOnRed;
            }
        // More than four dark pixels means a mark was drawn; more than 150 red ones means the
        // image was not covered by it.
        EXPECT_GT(dark, 4);
        EXPECT_GT(red, 150);
        // Dark pixels in columns 14 and up on rows 8 to 23 would be a mark over the image, so
        // there must be none.
        EXPECT_EQ(darkOnRed, 0);
    }
}

TEST(Menu, ValidationAsksTheTargetOrWhetherAnyoneTakesTheAction) {
    Target target;
    PlainTarget plain;
    Menu menu;
    struct Case {
        const char* title;
        QByteArray action;
        QObject* target;
        int tag;
        bool hasSubmenu;
        bool ownEnabled;
        bool expected;
    };
    const Case cases[] = {
        {"validated yes", "cmiShowEvents", &target, 0, false, true, true},
        {"validated no", "cmiShowEvents", &target, 1, false, true, false},
        {"target lacks action", "cmiMissing", &target, 0, false, true, false},
        {"plain target", "cmiMarkDaysAs", &plain, 0, false, true, true},
        {"no action", "", nullptr, 0, false, true, false},
        {"submenu enabled", "", nullptr, 0, true, true, true},
        {"submenu disabled", "", nullptr, 0, true, false, false},
        {"nobody takes it", "cmiNobodyHasThis", nullptr, 0, false, true, false},
    };
    for (const Case& c : cases) {
        // An empty action with a submenu falls back on the item's own enabled flag, so "submenu
        // enabled" and "submenu disabled" differ only by ownEnabled.
        MenuItem* item = menu.addItemWithTitle(c.title, c.action);
        item->setTarget(c.target);
        item->setTag(c.tag);
        if (c.hasSubmenu) item->setSubmenu(new Menu(c.title));
        item->setEnabled(c.ownEnabled);
    }
    MenuItem* fn = menu.addItemWithTitle("function");
    // An item with a function handler and no action name counts as taken, so validation enables
    // it.
    fn->setActionHandler([](QObject*) {});

    // Recomputes every item's enabled state: a target's validateMenuItem when it has one, else
    // whether anyone takes the action.
    menu.validateItems();
    for (const Case& c : cases)
        EXPECT_EQ(menu.itemWithTitle(c.title)->isEnabled(), c.expected) << c.title;
    EXPECT_TRUE(fn->isEnabled());
    // At least the two items whose target both has the action and validates were asked; how often
    // validation runs beyond that is left open.
    EXPECT_GE(target.validations, 2);

    // A menu that does not enable its items keeps what they were given.
    Menu manual;
    // With autoenabling off, validateItems keeps whatever setEnabled gave, true or false, even for
    // an action nobody takes.
    manual.setAutoenablesItems(false);
    MenuItem* kept = manual.addItemWithTitle("kept", "cmiNobodyHasThis");
    manual.validateItems();
    EXPECT_TRUE(kept->isEnabled());
    kept->setEnabled(false);
    manual.validateItems();
    EXPECT_FALSE(kept->isEnabled());
}

TEST(Menu, ChoosingAnItemSendsItsActionWithTheItemAsSender) {
    Target target;
    Menu menu;
    MenuItem* show = menu.addItemWithTitle("Show", "cmiShowEvents");
    show->setTarget(&target);
    MenuItem* bare = menu.addItemWithTitle("Bare", "cmiNoSender");
    bare->setTarget(&target);
    MenuItem* disabled = menu.addItemWithTitle("Disabled", "cmiShowEvents");
    disabled->setTarget(&target);
    disabled->setTag(1);
    QObject* lambdaSender = nullptr;
    MenuItem* fn = menu.addItemWithTitle("Function");
    fn->setActionHandler([&](QObject* s) { lambdaSender = s; });

    // trigger goes the way of a user's choice and passes the item as sender, as the final check of
    // senders shows.
    show->trigger();  // as the user's choice
    EXPECT_TRUE(bare->performAction());
    // The target validates tag 1 to disabled, so performAction refuses, returns false and sends
    // nothing; senders holds only "Show".
    EXPECT_FALSE(disabled->performAction());
    fn->trigger();
    EXPECT_EQ(target.senders, QList<QObject*>({show}));
    EXPECT_EQ(target.noSender, 1);
    EXPECT_EQ(lambdaSender, fn);
}

TEST(Menu, AnItemMayRemoveItselfWhileItActs) {
    Menu menu;
    MenuItem* item = menu.addItemWithTitle("Once");
    QPointer<MenuItem> guard(item);
    item->setActionHandler([&](QObject* sender) {
        // The item leaves the menu at once, so the count inside its own handler is already zero.
        menu.removeItem(static_cast<MenuItem*>(sender));
        EXPECT_EQ(menu.numberOfItems(), 0);
    });
    item->trigger();
    // The item is deleted through a deferred delete, so it outlives the handler that removed it
    // and is gone only once those events are sent.
    EXPECT_TRUE(guard);  // dropped after the event, not under its own feet
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(guard);
}

TEST(Menu, OpeningTellsTheDelegateThenValidatesWhatItInserted) {
    Target target;
    Delegate delegate;
    delegate.target = &target;
    Menu menu;
    menu.setDelegate(&delegate);
    menu.addItemWithTitle("Fixed", "cmiShowEvents")->setTarget(&target);
    View view(QRectF(0, 0, 50, 50));
    // Enabled here, yet validation on opening decides again, which the handler's check of index 1
    // relies on.
    menu.itemAtIndex(0)->setEnabled(true);

    int shown = 0;
    // The handler runs inside popUpContextMenu, so shown is already 2 after the two calls; an
    // ASSERT inside it returns only from the lambda.
    ContextMenuHandler handler([&](QMenu* m, const Event&, View* v) {
        ++shown;
        EXPECT_EQ(m, &menu);
        EXPECT_EQ(v, &view);
        // What the user sees: the inserted item, disabled by the target.
        auto* km = static_cast<Menu*>(m);
        ASSERT_EQ(km->numberOfItems(), 2);
        EXPECT_EQ(km->itemAtIndex(0)->title(), "Inserted");
        EXPECT_FALSE(km->itemAtIndex(0)->isEnabled());
        EXPECT_TRUE(km->itemAtIndex(1)->isEnabled());
    });
    const Event click = Event::mouseEvent(EventType::RightMouseDown, QPointF(5, 5));
    // Each pop-up tells the delegate, validates, shows through the handler and then reports the
    // close, so the counts of opens and closes both reach 2.
    Menu::popUpContextMenu(&menu, click, &view);
    Menu::popUpContextMenu(&menu, click, &view);
    EXPECT_EQ(shown, 2);
    EXPECT_EQ(delegate.opened, 2);
    EXPECT_EQ(delegate.closed, 2);
    EXPECT_EQ(menu.numberOfItems(), 2);  // inserted once, found by title the second time
    // Opening twice without closing tells the delegate once.
    menu.willOpen();
    // A second willOpen while already open is not passed on, so the count rises by one only;
    // didClose then balances the open.
    menu.willOpen();
    EXPECT_EQ(delegate.opened, 3);
    menu.didClose();
}

TEST(Menu, ActionsWithoutTargetGoAlongTheKeyWindowsChainThenToTheApplicationDelegate) {
    Window window(QRectF(100, 100, 200, 150));
    auto* view = new ChainView(QRectF(10, 10, 50, 50));
    window.contentView()->addSubview(view);
    window.makeKeyAndOrderFront();
    ASSERT_TRUE(window.makeFirstResponder(view));
    AppDelegate app;
    // A process-wide setting, cleared at the end so other tests are not sent these actions.
    Action::setApplicationDelegate(&app);

    Menu menu;
    MenuItem* next = menu.addItemWithTitle("Next Year", "menuCommandNextYear");
    MenuItem* prefs = menu.addItemWithTitle("Preferences", "menuPreferences");
    MenuItem* none = menu.addItemWithTitle("Nothing", "menuNobodyHas");
    // An untargeted action is enabled when the key window's first responder chain or the
    // application delegate takes it, and disabled when neither does.
    menu.validateItems();
    EXPECT_TRUE(next->isEnabled());
    EXPECT_TRUE(prefs->isEnabled());
    EXPECT_FALSE(none->isEnabled());
    next->trigger();
    prefs->trigger();
    EXPECT_EQ(view->senders, QList<QObject*>({next}));
    EXPECT_EQ(app.senders, QList<QObject*>({prefs}));

    // Without a key window the view is out of reach.
    window.orderOut();
    menu.validateItems();
    EXPECT_FALSE(next->isEnabled());
    Action::setApplicationDelegate(nullptr);
}

TEST(Menu, KeyEquivalentsBecomeShortcutsWithCommandAsControl) {
    struct Case {
        QString key;
        unsigned mask;
        QKeySequence expected;
    };
    const Case cases[] = {
        {"n", ModifierFlags::Command, QKeySequence(Qt::CTRL | Qt::Key_N)},
        {"N", ModifierFlags::Command, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_N)},
        {",", ModifierFlags::Command, QKeySequence(Qt::CTRL | Qt::Key_Comma)},
        {"t", ModifierFlags::Command | ModifierFlags::Option,
         QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_T)},
        {QString(QChar(KeyCharacters::RightArrow)), ModifierFlags::Command,
         QKeySequence(Qt::CTRL | Qt::Key_Right)},
        {"", ModifierFlags::Command, QKeySequence()},
    };
    for (const Case& c : cases) {
        MenuItem item("Item", "cmiX", c.key);
        item.setKeyEquivalentModifierMask(c.mask);
        EXPECT_EQ(item.shortcut(), c.expected) << c.key.toStdString();
    }
}

TEST(Menu, SubmenusKnowTheirSupermenuAndGoWithTheirItem) {
    Menu menu("Context");
    MenuItem* markAs = menu.addItemWithTitle("Mark As");
    auto* sub = new Menu("Mark As");
    // Sets both links at once: the item's submenu and the submenu's supermenu.
    menu.setSubmenuForItem(sub, markAs);
    EXPECT_EQ(markAs->submenu(), sub);
    EXPECT_EQ(sub->supermenu(), &menu);
    EXPECT_EQ(menu.indexOfItemWithSubmenu(sub), 0);
    QPointer<Menu> guard(sub);
    // Removing the item takes its submenu too, deleted with the deferred delete that the next line
    // sends.
    menu.removeItem(markAs);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(guard);
}

TEST(Menu, TheMenuBarFollowsTheMainMenu) {
    Menu main;
    MenuItem* file = main.addItemWithTitle("File");
    file->setSubmenu(new Menu("File"));
    MenuBar::setMainMenu(&main);
    Window window(QRectF(100, 100, 300, 200));
    const QRectF before = window.frame();
    // Attaching grows the window by the bar's height while keeping the content size and the bottom
    // edge, y plus height, where it was.
    MenuBar* bar = MenuBar::attachToWindow(&window);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(window.menuBarWidget(), bar);
    EXPECT_EQ(bar->actions().size(), 1);
    // The content keeps its size; the window grows by the bar.
    EXPECT_EQ(window.contentView()->frame().size(), before.size());
    EXPECT_GT(window.frame().height(), before.height());
    EXPECT_DOUBLE_EQ(window.frame().y() + window.frame().height(), before.y() + before.height());

    MenuItem* view = main.addItemWithTitle("View");
    view->setSubmenu(new Menu("View"));
    EXPECT_EQ(bar->actions().size(), 2);
    // The bar shows the main menu's own items, so the item added later appears as the very same
    // object at index 1.
    EXPECT_EQ(bar->actions().at(1), view);
    // Clearing the main menu empties every attached bar.
    MenuBar::setMainMenu(nullptr);
    EXPECT_TRUE(bar->actions().isEmpty());
}

#include "MenuTest.moc"
