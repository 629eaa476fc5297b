// Windows and their controllers: frames and their autosave, placement, key and
// main state told to the delegate, closing once, bars on top of the content,
// toolbar validation, offscreen windows.

#include "KitTestViews.h"
#include "platform/foundation/Defaults.h"
#include "platform/kit/Animation.h"
#include "platform/kit/Application.h"
#include "platform/kit/Geometry.h"
#include "platform/kit/OffscreenWindow.h"
#include "platform/kit/Panel.h"
#include "platform/kit/Screen.h"
#include "platform/kit/Sheet.h"
#include "platform/kit/Toolbar.h"
#include "platform/kit/ToolbarItem.h"
#include "platform/kit/View.h"
#include "platform/kit/Window.h"
#include "platform/kit/WindowController.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QExposeEvent>
#include <QGuiApplication>
#include <QMoveEvent>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QWindow>

#include <gtest/gtest.h>

using namespace kit;

namespace {

// Records what a window tells its delegate, as "<title>:<operation>".
class Recorder : public QObject {
    Q_OBJECT
public:
    Q_INVOKABLE void windowDidBecomeKey(QObject* w) { note(w, "becomeKey"); }
    Q_INVOKABLE void windowDidResignKey(QObject* w) { note(w, "resignKey"); }
    Q_INVOKABLE void windowDidBecomeMain(QObject* w) { note(w, "becomeMain"); }
    Q_INVOKABLE void windowDidResignMain(QObject* w) { note(w, "resignMain"); }
    Q_INVOKABLE void windowDidResize(QObject* w) { note(w, "resize"); }
    Q_INVOKABLE void windowDidMove(QObject* w) { note(w, "move"); }
    Q_INVOKABLE void windowWillClose(QObject* w) {
        note(w, "willClose");
        // Closing again from inside the notice must not notify again.
        if (closeAgain) static_cast<Window*>(w)->close();
    }
    Q_INVOKABLE bool windowShouldClose(QObject*) { return mayClose; }
    void note(QObject* w, const char* what) {
        calls << static_cast<Window*>(w)->title() + ":" + what;
    }
    QStringList calls;
    bool closeAgain = false;
    bool mayClose = true;
};

// Takes the toolbar's actions and disables "TBWeek" while `weekShown`.
class ToolbarTarget : public QObject {
    Q_OBJECT
public:
    Q_INVOKABLE void toolbarGotoWeek(QObject* sender) { senders << sender; }
    Q_INVOKABLE void toolbarShowToday(QObject* sender) { senders << sender; }
    Q_INVOKABLE bool validateToolbarItem(QObject* item) {
        auto* i = static_cast<ToolbarItem*>(item);
        return !(i->itemIdentifier() == "TBWeek" && weekShown);
    }
    bool weekShown = false;
    QList<QObject*> senders;
};

class Controller : public WindowController {
    Q_OBJECT
public:
    int loads = 0, didLoads = 0;

protected:
    Window* loadWindow() override {
        ++loads;
        auto* w = new Window(QRectF(50, 60, 320, 240));
        w->setTitle("Loaded");
        return w;
    }
    void windowDidLoad() override { ++didLoads; }
};

ToolbarItem* toolbarItem(const QString& id, const QByteArray& action, QObject* target) {
    auto* item = new ToolbarItem(id);
    item->setLabel(id);
    item->setAction(action);
    item->setTarget(target);
    return item;
}

}  // namespace

TEST(Window, FrameIsInScreenCoordinatesAndKeepsWithinItsSizeLimits) {
    Window w(QRectF(100, 200, 400, 300));
    EXPECT_TRUE(equalRects(w.frame(), QRectF(100, 200, 400, 300)));
    // y grows upwards: the Qt top edge is the screen height less the frame's top.
    const QRectF qt = Screen::toQtRect(w.frame());
    EXPECT_EQ(w.widget()->geometry().topLeft(), qt.topLeft().toPoint());
    EXPECT_TRUE(equalRects(w.contentView()->frame(), QRectF(0, 0, 400, 300)));

    w.setMinSize(QSizeF(200, 150));
    w.setMaxSize(QSizeF(800, 600));
    struct Case {
        QSizeF asked, got;
    };
    const Case cases[] = {{{100, 100}, {200, 150}},
                          {{500, 400}, {500, 400}},
                          {{900, 900}, {800, 600}},
                          {{100, 900}, {200, 600}}};
    for (const Case& c : cases) {
        w.setFrame(QRectF(QPointF(10, 20), c.asked));
        EXPECT_TRUE(equalSizes(w.frame().size(), c.got))
            << c.asked.width() << "x" << c.asked.height();
        EXPECT_TRUE(equalSizes(w.contentView()->frame().size(), c.got));
    }
}

TEST(Window, FrameAutosaveRestoresTheSavedFrameAndSavesEveryChange) {
    const QString name = "WindowTestMain";
    const QString key = Window::frameDefaultsKey(name);
    EXPECT_EQ(key, "NSWindow Frame WindowTestMain");
    foundation::Defaults::standard().removeObject(key);
    {
        Window first(QRectF(100, 100, 400, 300));
        // First start: nothing saved, so nothing applied; the caller centres.
        EXPECT_FALSE(first.setFrameAutosaveName(name));
        first.center();
        first.setFrame(QRectF(120, 140, 500, 350));
    }
    EXPECT_EQ(foundation::Defaults::standard().stringForKey(key),
              stringFromRect(QRectF(120, 140, 500, 350)));
    Window second(QRectF(0, 0, 200, 100));
    EXPECT_TRUE(second.setFrameAutosaveName(name));
    EXPECT_TRUE(equalRects(second.frame(), QRectF(120, 140, 500, 350)));

    // A garbled saved frame is not applied.
    foundation::Defaults::standard().setObject(key, QStringLiteral("{{1, 2}, {0, nonsense}}"));
    Window third(QRectF(5, 6, 200, 100));
    EXPECT_FALSE(third.setFrameUsingName(name));
    EXPECT_TRUE(equalRects(third.frame(), QRectF(5, 6, 200, 100)));
}

TEST(Window, CentresOnItsScreenAndKnowsThatScreen) {
    Window w(QRectF(0, 0, 300, 200));
    const QRectF screen = w.screenFrame();
    ASSERT_FALSE(screen.isEmpty());
    w.center();
    EXPECT_NEAR(midX(w.frame()), midX(screen), 1.0);
    EXPECT_GE(midY(w.frame()), midY(screen) - 1.0);  // never below the middle
    EXPECT_TRUE(containsRect(screen, w.frame()));
    // Far away from every screen it is on none.
    w.setFrameOrigin(QPointF(-100000, -100000));
    EXPECT_TRUE(w.screenFrame().isEmpty());
}

// Fitting a frame into a screen's visible part (y upwards): shrunk where it is
// larger, never below the minimum size, the top edge kept where it can be, and
// a frame that stays larger than the area at the area's left and top edges.
TEST(Screen, FitFrameShrinksToTheMinimumSizeAndKeepsTheTopOnTheScreen) {
    const QRectF area(0, 40, 1366, 700);  // a panel along the bottom edge
    struct Case {
        const char* what;
        QRectF frame;
        QSizeF minSize;
        QRectF fitted;
    };
    const Case cases[] = {
        {"fits already", {100, 200, 400, 300}, {0, 0}, {100, 200, 400, 300}},
        {"taller: shrunk below its top", {133, -60, 1100, 844}, {606, 420}, {133, 40, 1100, 700}},
        {"top above the screen: moved down", {100, 600, 400, 300}, {0, 0}, {100, 440, 400, 300}},
        {"below the screen: moved up", {100, -500, 400, 300}, {0, 0}, {100, 40, 400, 300}},
        {"off the left edge", {-300, 200, 400, 300}, {0, 0}, {0, 200, 400, 300}},
        {"off the right edge", {1200, 200, 400, 300}, {0, 0}, {966, 200, 400, 300}},
        {"saved on a bigger screen", {40, -120, 1900, 1150}, {606, 420}, {0, 40, 1366, 700}},
        {"minimum larger than the area", {300, 100, 1500, 900}, {1400, 800}, {0, -60, 1400, 800}},
        {"on another screen: brought over", {3000, 2000, 400, 300}, {0, 0}, {966, 440, 400, 300}},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(equalRects(Screen::fitFrame(c.frame, c.minSize, area), c.fitted))
            << c.what << ": "
            << stringFromRect(Screen::fitFrame(c.frame, c.minSize, area)).toStdString();
}

// A window that opens is fitted into the visible part of the screen that holds
// most of it, with room for its title bar; one that fits stays where it is.
TEST(Window, OpeningFitsTheFrameIntoItsScreen) {
    // A small main screen and a big one to its right.
    const QRectF small(0, 0, 1366, 768), big(1366, 0, 2560, 1440);
    Screen::setFramesForTesting({small, big});
    struct Case {
        const char* what;
        QRectF frame;
        QSizeF minSize;
        QRectF screen;
    };
    const Case cases[] = {
        {"a first window taller than the screen", {133, -50, 1100, 844}, {606, 420}, small},
        {"a frame saved on a bigger screen", {40, -120, 1900, 1150}, {606, 420}, small},
        {"mostly on the big screen", {1300, 100, 2000, 1600}, {606, 420}, big},
        {"a sheet above the top edge", {400, 600, 500, 300}, {0, 0}, small},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Window w(c.frame);
        w.setMinSize(c.minSize);
        w.setFrame(c.frame);
        w.orderFront();
        const QRectF f = w.frame();
        EXPECT_TRUE(containsRect(c.screen, f)) << stringFromRect(f).toStdString();
        EXPECT_GE(f.width(), c.minSize.width());
        EXPECT_GE(f.height(), c.minSize.height());
        // The title bar the desktop puts above the frame is on the screen too.
        const QMargins bar = w.widget()->windowHandle()->frameMargins();
        EXPECT_LE(maxY(f) + bar.top(), maxY(c.screen));
        w.orderOut();
    }
    // Larger than the screen at its minimum size: at its left and top edges.
    Window huge(QRectF(200, 100, 1500, 900));
    huge.setMinSize(QSizeF(1400, 800));
    huge.orderFront();
    EXPECT_NEAR(huge.frame().x(), 0, 8);
    EXPECT_GE(huge.frame().width(), 1400);
    EXPECT_LE(maxY(huge.frame()), maxY(small));
    EXPECT_GE(maxY(huge.frame()), maxY(small) - 40);
    huge.orderOut();
    // One that fits stays put, also when ordered front again.
    Window fits(QRectF(100, 200, 400, 300));
    fits.orderFront();
    EXPECT_TRUE(equalRects(fits.frame(), QRectF(100, 200, 400, 300)));
    Screen::setFramesForTesting({});
}

// With the bars a window manager draws around a frame (a title bar on top,
// thin borders), the frame with its bars lies inside the area; one larger
// than the area at its minimum size has its title bar at the area's top.
TEST(Screen, FitFrameKeepsTheWindowManagersBarsOnTheScreen) {
    const QRectF screen(0, 0, 1366, 768);
    const QMargins bars(1, 22, 1, 4);  // left, top, right, bottom
    struct Case {
        const char* what;
        QRectF frame;
        QSizeF minSize;
        QRectF fitted;
    };
    const Case cases[] = {
        {"fits with its bars", {100, 200, 400, 300}, {0, 0}, {100, 200, 400, 300}},
        {"taller than the screen with its bars",
         {133, -50, 1100, 790},
         {606, 420},
         {133, 4, 1100, 742}},
        {"title bar above the top edge", {100, 250, 800, 500}, {0, 0}, {100, 246, 800, 500}},
        {"saved on a bigger screen", {40, -120, 1900, 1150}, {606, 420}, {1, 4, 1364, 742}},
        {"bottom border below the screen", {500, 2, 400, 300}, {0, 0}, {500, 4, 400, 300}},
        {"minimum larger than the screen", {300, 100, 1500, 900}, {1400, 800}, {1, -54, 1400, 800}},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(equalRects(Screen::fitFrame(c.frame, c.minSize, screen, bars), c.fitted))
            << c.what << ": "
            << stringFromRect(Screen::fitFrame(c.frame, c.minSize, screen, bars)).toStdString();
}

namespace {
// Whether the frame with the bars lies on the screen (a window no larger than it).
bool barsOnScreen(const QRectF& frame, const QRectF& screen, const QMargins& bars) {
    return frame.x() - bars.left() >= screen.x() - 0.5 &&
           frame.y() - bars.bottom() >= screen.y() - 0.5 &&
           maxX(frame) + bars.right() <= maxX(screen) + 0.5 &&
           maxY(frame) + bars.top() <= maxY(screen) + 0.5;
}
}  // namespace

// A window keeps its title bar and borders on the screen when it opens, when
// its toolbar appears at the bottom of the screen and when it takes a frame
// saved on a bigger screen while shown.
TEST(Window, TheWindowManagersBarsStayOnTheScreen) {
    const QRectF screen(0, 0, 1366, 768);
    const QMargins bars(1, 22, 1, 4);
    Screen::setFramesForTesting({screen});
    Window::setDecorationForTesting(bars);
    Window w(QRectF(133, -50, 1100, 790));
    w.setMinSize(QSizeF(606, 420));
    EXPECT_EQ(w.decorationMargins(), bars);
    w.orderFront();
    EXPECT_TRUE(barsOnScreen(w.frame(), screen, bars)) << stringFromRect(w.frame()).toStdString();
    EXPECT_DOUBLE_EQ(w.frame().height(), 742.0);  // as tall as the screen allows

    // Its toolbar appears while the window stands on the screen's bottom edge.
    w.setFrame(QRectF(100, 4, 800, 500));
    auto* toolbar = new Toolbar("Main");
    toolbar->addItem(toolbarItem("TBToday", "toolbarShowToday", nullptr));
    w.setToolbar(toolbar);
    ASSERT_TRUE(toolbar->isVisible());
    EXPECT_GT(w.frame().height(), 500.0);
    EXPECT_TRUE(barsOnScreen(w.frame(), screen, bars)) << stringFromRect(w.frame()).toStdString();

    // A frame saved on a bigger screen, taken while shown.
    const QString name = QStringLiteral("BarsOnScreenTest");
    foundation::Defaults::standard().setObject(Window::frameDefaultsKey(name),
                                               QStringLiteral("{{40, 500}, {1900, 1150}}"));
    EXPECT_TRUE(w.setFrameUsingName(name));
    EXPECT_TRUE(barsOnScreen(w.frame(), screen, bars)) << stringFromRect(w.frame()).toStdString();
    foundation::Defaults::standard().removeObject(Window::frameDefaultsKey(name));

    // A window without a title bar has no bars.
    Window bare(QRectF(0, 0, 100, 100), Window::Borderless);
    EXPECT_TRUE(bare.decorationMargins().isNull());
    w.orderOut();
    Window::setDecorationForTesting(std::nullopt);
    Screen::setFramesForTesting({});
}

// On a slow desktop the window manager tells a window's bars late: after the
// window was fitted as it opened, even after it was first shown. The bars end
// on the screen all the same.
TEST(Window, BarsToldLateStillFitTheScreen) {
    const QRectF screen(0, 0, 1366, 768);
    const QMargins bars(1, 22, 1, 4);
    Screen::setFramesForTesting({screen});
    Window::setDecorationForTesting(bars);
    Window w(QRectF(133, 4, 1100, 760));
    w.setMinSize(QSizeF(606, 420));
    w.orderFront();
    QWindow* handle = w.widget()->windowHandle();
    ASSERT_TRUE(handle);
    ASSERT_TRUE(barsOnScreen(w.frame(), screen, bars)) << stringFromRect(w.frame()).toStdString();
    ASSERT_TRUE(testsupport::waitUntil([&] { return handle->isExposed(); }));
    QExposeEvent shown{QRegion(QRect(QPoint(), w.widget()->size()))};
    QCoreApplication::sendEvent(handle, &shown);
    ASSERT_TRUE(testsupport::runQueuedCalls());
    EXPECT_TRUE(barsOnScreen(w.frame(), screen, bars)) << stringFromRect(w.frame()).toStdString();

    // Wider bars, told once the window stands fitted and framed: the frame
    // it asked for when it opened is fitted with them.
    const QMargins wider(4, 30, 4, 8);
    Window::setDecorationForTesting(wider);
    QMoveEvent told(handle->position(), handle->position());
    QCoreApplication::sendEvent(handle, &told);
    ASSERT_TRUE(testsupport::runQueuedCalls());
    EXPECT_TRUE(barsOnScreen(w.frame(), screen, wider)) << stringFromRect(w.frame()).toStdString();
    EXPECT_DOUBLE_EQ(w.frame().height(), 768.0 - 30 - 8);
    w.orderOut();
    Window::setDecorationForTesting(std::nullopt);
    Screen::setFramesForTesting({});
}

// A titled window that opens belongs to the application window, a sheet to
// the window it is on: each is transient for its owner (a dialog to the
// desktop), and keeps its own life: closing or deleting the owner leaves it.
TEST(Window, OwnedWindowsAreTransientForTheirOwnersAndKeepTheirOwnLives) {
    Window main(QRectF(100, 100, 600, 400));
    Window::setApplicationWindow(&main);
    main.makeKeyAndOrderFront();
    EXPECT_EQ(main.ownerWindow(), nullptr);

    Window editor(QRectF(150, 150, 300, 200));
    editor.makeKeyAndOrderFront();
    EXPECT_EQ(editor.ownerWindow(), &main);
    EXPECT_EQ(editor.widget()->windowType(), Qt::Dialog);
    ASSERT_TRUE(editor.widget()->windowHandle());
    EXPECT_EQ(editor.widget()->windowHandle()->transientParent(), main.widget()->windowHandle());
    // Owners never go round in a circle.
    main.setOwnerWindow(&editor);
    EXPECT_EQ(main.ownerWindow(), nullptr);

    Window sheet(QRectF(0, 0, 200, 100), Window::Titled);
    ASSERT_TRUE(Sheet::beginSheet(&sheet, &editor));
    EXPECT_EQ(sheet.ownerWindow(), &editor);
    EXPECT_EQ(sheet.widget()->windowHandle()->transientParent(), editor.widget()->windowHandle());
    Sheet::endSheet(&sheet);

    // A borderless panel is owned by no one, but is transient for the window
    // it serves (so that a window manager keeps it above that window), as a
    // floating panel, and for none once it serves none.
    Panel hover(QRectF(0, 0, 100, 50), Panel::Borderless);
    hover.setFloatingPanel(true);
    hover.setCanBecomeKeyWindow(false);
    hover.setParentWindow(&editor);
    hover.orderFront();
    EXPECT_EQ(hover.ownerWindow(), nullptr);
    ASSERT_TRUE(hover.widget()->windowHandle());
    EXPECT_EQ(hover.widget()->windowHandle()->transientParent(), editor.widget()->windowHandle());
    hover.setParentWindow(nullptr);
    EXPECT_EQ(hover.widget()->windowHandle()->transientParent(), nullptr);
    hover.orderOut();

    main.close();
    EXPECT_TRUE(editor.isVisible());
    EXPECT_FALSE(editor.isClosed());
    {
        auto* other = new Window(QRectF(0, 0, 200, 100));
        editor.setOwnerWindow(other);
        delete other;
    }
    EXPECT_EQ(editor.ownerWindow(), nullptr);
    EXPECT_TRUE(editor.isVisible());
    editor.orderOut();
    Window::setApplicationWindow(nullptr);
}

TEST(Window, TellsItsDelegateOfResizesAndMovesAndAnimatesToTheEndFrame) {
    Recorder r;
    Window w(QRectF(100, 100, 200, 100));
    w.setTitle("W");
    w.setDelegate(&r);
    w.setFrame(QRectF(100, 100, 250, 100));
    w.setFrameOrigin(QPointF(130, 100));
    EXPECT_EQ(r.calls, QStringList({"W:resize", "W:move"}));
    w.orderFront();
    Animation::setInstantForTesting(true);
    w.setFrameDisplayAnimate(QRectF(10, 20, 300, 200), true, true);
    Animation::setInstantForTesting(false);
    EXPECT_TRUE(equalRects(w.frame(), QRectF(10, 20, 300, 200)));
    w.orderOut();
}

TEST(Window, KeyAndMainStateAreToldToTheDelegatesAndPanelsNeverBecomeMain) {
    Recorder r;
    Window a(QRectF(100, 100, 200, 100)), b(QRectF(150, 150, 200, 100));
    Panel titled(QRectF(200, 200, 100, 80), Panel::Titled);
    Panel borderless(QRectF(220, 220, 100, 80), Panel::Borderless);
    a.setTitle("A");
    b.setTitle("B");
    titled.setTitle("P");
    borderless.setTitle("Q");
    for (Window* w : std::initializer_list<Window*>{&a, &b, &titled, &borderless})
        w->setDelegate(&r);

    a.makeKeyAndOrderFront();
    EXPECT_TRUE(a.isKeyWindow());
    EXPECT_TRUE(a.isMainWindow());
    b.makeKeyAndOrderFront();
    titled.makeKeyAndOrderFront();
    EXPECT_TRUE(titled.isKeyWindow());
    EXPECT_TRUE(b.isMainWindow());  // the panel took key, not main
    // A borderless panel does not take key status: the key window stays.
    borderless.makeKeyAndOrderFront();
    EXPECT_TRUE(borderless.isVisible());
    EXPECT_TRUE(titled.isKeyWindow());
    EXPECT_FALSE(borderless.isKeyWindow());

    const QStringList expected = {"A:becomeKey",  "A:becomeMain", "A:resignKey", "B:becomeKey",
                                  "A:resignMain", "B:becomeMain", "B:resignKey", "P:becomeKey"};
    EXPECT_EQ(r.calls.mid(0, expected.size()), expected);
    // Nothing from the borderless panel.
    EXPECT_FALSE(r.calls.join(",").contains("Q:"));

    // A click in the borderless panel does not make it key either.
    auto* v = new View(QRectF(0, 0, 100, 80));
    borderless.contentView()->addSubview(v);
    borderless.sendEvent(Event::mouseEvent(EventType::LeftMouseDown, QPointF(10, 10)));
    borderless.sendEvent(Event::mouseEvent(EventType::LeftMouseUp, QPointF(10, 10)));
    EXPECT_TRUE(titled.isKeyWindow());

    // Ordering the main window out leaves no main window.
    b.orderOut();
    EXPECT_EQ(Application::shared().mainWindow(), nullptr);
    for (Window* w : std::initializer_list<Window*>{&a, &b, &titled, &borderless}) w->orderOut();
}

TEST(Window, ClosingTellsTheDelegateOnceEvenWhenClosedAgainMeanwhile) {
    Recorder r;
    r.closeAgain = true;
    Window w(QRectF(100, 100, 200, 100));
    w.setTitle("W");
    w.setDelegate(&r);
    w.makeKeyAndOrderFront();
    r.calls.clear();
    w.close();
    w.close();
    EXPECT_FALSE(w.isVisible());
    EXPECT_TRUE(w.isClosed());
    EXPECT_EQ(r.calls.count("W:willClose"), 1);
    // Shown again, it closes again.
    w.orderFront();
    w.close();
    EXPECT_EQ(r.calls.count("W:willClose"), 2);

    // The close button asks first.
    w.orderFront();
    r.mayClose = false;
    w.performClose();
    EXPECT_TRUE(w.isVisible());
    r.mayClose = true;
    w.performClose();
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(r.calls.count("W:willClose"), 3);
}

TEST(Window, ShowingAndHidingTheToolbarKeepsTheContentSizeWhereTheFrameCanChange) {
    Window w(QRectF(100, 100, 400, 300));
    auto* toolbar = new Toolbar("Main");
    toolbar->addItem(toolbarItem("TBToday", "toolbarShowToday", nullptr));
    w.setToolbar(toolbar);
    const QRectF framed = w.frame();
    const double barHeight = framed.height() - 300;
    EXPECT_GT(barHeight, 0);
    EXPECT_TRUE(equalSizes(w.contentView()->frame().size(), QSizeF(400, 300)));
    EXPECT_DOUBLE_EQ(maxY(framed), 400.0);  // the top edge stays

    // Hiding: the window shrinks below its top edge; the content keeps its size.
    w.toggleToolbarShown();
    EXPECT_FALSE(toolbar->isVisible());
    EXPECT_DOUBLE_EQ(w.frame().height(), 300.0);
    EXPECT_DOUBLE_EQ(maxY(w.frame()), 400.0);
    EXPECT_TRUE(equalSizes(w.contentView()->frame().size(), QSizeF(400, 300)));

    // A window that cannot grow keeps its height; the content gives up the room.
    w.setMaxSize(QSizeF(1000, 300));
    w.toggleToolbarShown();
    EXPECT_TRUE(toolbar->isVisible());
    EXPECT_DOUBLE_EQ(w.frame().height(), 300.0);
    EXPECT_DOUBLE_EQ(w.contentView()->frame().height(), 300.0 - barHeight);
    w.setMaxSize(QSizeF(16777215, 16777215));

    // The toolbar sits above the content view.
    const QRect bar = toolbar->widget()->geometry();
    EXPECT_EQ(bar.top(), 0);
    EXPECT_EQ(w.contentView()->geometry().top(), bar.bottom() + 1);
}

// A window that keeps its frame for its bars (a main window whose views fill
// it): the toolbar's room goes to the content when it hides, and back.
TEST(Window, AWindowKeepingItsFrameGivesTheToolbarsRoomToTheContent) {
    Window w(QRectF(100, 100, 400, 300));
    auto* toolbar = new Toolbar("Main");
    toolbar->addItem(toolbarItem("TBToday", "toolbarShowToday", nullptr));
    w.setToolbar(toolbar);
    w.setBarsKeepFrame(true);
    const QRectF framed = w.frame();
    const double content = w.contentView()->frame().height();
    w.toggleToolbarShown();
    EXPECT_FALSE(toolbar->isVisible());
    EXPECT_TRUE(equalRects(w.frame(), framed)) << stringFromRect(w.frame()).toStdString();
    EXPECT_DOUBLE_EQ(w.contentView()->frame().height(), framed.height());
    w.toggleToolbarShown();
    EXPECT_TRUE(equalRects(w.frame(), framed));
    EXPECT_DOUBLE_EQ(w.contentView()->frame().height(), content);
}

// A named window keeps whether it is zoomed (maximised by the user or the
// window manager) beside its frame, and comes back so; its zoomed frame is not
// kept, the one it returns to is.
TEST(Window, AZoomedNamedWindowComesBackZoomed) {
    const QString name = QStringLiteral("ZoomedWindowTest");
    auto& defaults = foundation::Defaults::standard();
    const QRectF normal(100, 100, 400, 300);
    {
        Window w(normal);
        w.setFrameAutosaveName(name);
        w.orderFront();
        EXPECT_FALSE(w.isZoomed());
        // As the window manager's maximise button does.
        w.widget()->setWindowState(w.widget()->windowState() | Qt::WindowMaximized);
        ASSERT_TRUE(w.isZoomed());
        EXPECT_TRUE(defaults.boolForKey(Window::zoomedDefaultsKey(name)));
        ASSERT_TRUE(testsupport::waitUntil([&] { return !equalRects(w.frame(), normal); }))
            << "the zoomed window keeps its size";
        EXPECT_EQ(defaults.objectForKey(Window::frameDefaultsKey(name)).toString(),
                  stringFromRect(normal));
        w.orderOut();
    }
    {
        Window again(QRectF(0, 0, 200, 200));
        EXPECT_TRUE(again.setFrameAutosaveName(name));
        EXPECT_TRUE(equalRects(again.frame(), normal));
        again.orderFront();
        EXPECT_TRUE(again.isZoomed()) << "the window does not come back zoomed";
        // Unzoomed, it says so for the next start.
        again.widget()->setWindowState(again.widget()->windowState() & ~Qt::WindowMaximized);
        EXPECT_FALSE(defaults.boolForKey(Window::zoomedDefaultsKey(name)));
        again.orderOut();
    }
    {
        Window third(QRectF(0, 0, 200, 200));
        third.setFrameAutosaveName(name);
        third.orderFront();
        EXPECT_FALSE(third.isZoomed());
        third.orderOut();
    }
    defaults.removeObject(Window::frameDefaultsKey(name));
    defaults.removeObject(Window::zoomedDefaultsKey(name));
}

// Owned windows are dialogs to the desktop: no minimise or maximise button.
// A window that is answered rather than closed or resized (a sheet, an
// assistant) has the size the program gives it; a closable one may be
// resized by the user.
TEST(Window, OwnedWindowsAreDialogsAndAnAnsweredOneKeepsItsSize) {
    Window main(QRectF(100, 100, 600, 400));
    Window::setApplicationWindow(&main);
    main.orderFront();
    EXPECT_TRUE(main.widget()->windowFlags() & Qt::WindowMaximizeButtonHint);
    Window assistant(QRectF(0, 0, 300, 200), Window::Titled);
    Window editor(QRectF(0, 0, 300, 200), Window::Titled | Window::Closable);
    for (Window* w : {&assistant, &editor}) {
        w->orderFront();
        EXPECT_EQ(w->widget()->windowType(), Qt::Dialog);
        EXPECT_FALSE(w->widget()->windowFlags() & Qt::WindowMinMaxButtonsHint);
    }
    const QSize size = assistant.widget()->size();
    EXPECT_EQ(assistant.widget()->minimumSize(), size);
    EXPECT_EQ(assistant.widget()->maximumSize(), size);
    assistant.setFrame(QRectF(0, 0, 340, 260));
    EXPECT_EQ(assistant.widget()->minimumSize(), QSize(340, 260));
    EXPECT_EQ(assistant.widget()->maximumSize(), QSize(340, 260));
    EXPECT_NE(editor.widget()->minimumSize(), editor.widget()->maximumSize());
    assistant.orderOut();
    editor.orderOut();
    main.orderOut();
    Window::setApplicationWindow(nullptr);
}

TEST(Window, ToolbarItemsAreValidatedThroughTheTargetAndSendTheirAction) {
    ToolbarTarget target;
    Window w(QRectF(100, 100, 400, 300));
    auto* toolbar = new Toolbar("Main");
    ToolbarItem* today = toolbarItem("TBToday", "toolbarShowToday", &target);
    ToolbarItem* week = toolbarItem("TBWeek", "toolbarGotoWeek", &target);
    ToolbarItem* nobody = toolbarItem("TBOther", "toolbarNobodyHasThis", &target);
    toolbar->addItem(today);
    toolbar->addItem(new ToolbarItem(ToolbarItem::flexibleSpaceIdentifier()));
    toolbar->addItem(week);
    toolbar->addItem(nobody);
    w.setToolbar(toolbar);
    EXPECT_EQ(toolbar->itemWithIdentifier("TBWeek"), week);

    target.weekShown = true;
    toolbar->validateVisibleItems();
    EXPECT_TRUE(today->isEnabled());
    EXPECT_FALSE(week->isEnabled());
    EXPECT_FALSE(nobody->isEnabled());
    // The buttons follow.
    auto* todayButton = toolbar->widget()->findChild<QToolButton*>("TBToday");
    auto* weekButton = toolbar->widget()->findChild<QToolButton*>("TBWeek");
    ASSERT_TRUE(todayButton && weekButton);
    EXPECT_FALSE(weekButton->isEnabled());
    EXPECT_TRUE(todayButton->isEnabled());
    EXPECT_EQ(todayButton->text(), "TBToday");

    EXPECT_FALSE(week->performAction());
    todayButton->click();
    EXPECT_EQ(target.senders, QList<QObject*>({today}));
    // The window becoming key validates again.
    target.weekShown = false;
    w.makeKeyAndOrderFront();
    EXPECT_TRUE(week->isEnabled());
    EXPECT_TRUE(week->performAction());
    EXPECT_EQ(target.senders.size(), 2);
    w.orderOut();
}

TEST(Window, ControllerLoadsItsWindowOnceAndFollowsItInTheResponderChain) {
    Controller c;
    EXPECT_FALSE(c.isWindowLoaded());
    Window* w = c.window();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(c.window(), w);
    EXPECT_EQ(c.loads, 1);
    EXPECT_EQ(c.didLoads, 1);
    EXPECT_EQ(w->nextResponder(), &c);
    c.showWindow();
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(w->isKeyWindow());
    EXPECT_TRUE(w->isMainWindow());
    c.close();
    EXPECT_FALSE(w->isVisible());
}

TEST(Window, OffscreenWindowLaysOutAndDrawsItsViewsWithoutShowingThem) {
    OffscreenWindow w(QRectF(0, 0, 120, 80));
    auto* v = new kittest::DrawingView(QRectF(0, 0, 60, 40), false, [](Graphics& g) {
        g.setFillColor(QColor(255, 0, 0));
        g.fillRect(QRectF(0, 0, 60, 40));
    });
    w.contentView()->addSubview(v);
    w.orderFront();
    EXPECT_TRUE(w.isVisible());
    EXPECT_FALSE(w.isKeyWindow());
    const QImage img = w.cacheImage();
    ASSERT_EQ(img.size(), QSize(120, 80));
    // The red view fills the lower left corner (y grows upwards).
    EXPECT_TRUE(testsupport::colorNear(testsupport::pixel(img, 5, 75), QColor(255, 0, 0)));
    EXPECT_FALSE(testsupport::colorNear(testsupport::pixel(img, 5, 5), QColor(255, 0, 0)));
    w.orderOut();
}

#include "WindowTest.moc"

// A quit ends the event loop while panels are open: windows only hide when asked
// to close, and that must not turn the quit into closing one of them.
TEST(Window, TerminateEndsTheEventLoopWhileWindowsAreOpen) {
    Window main(QRectF(100, 100, 300, 200), Window::Titled | Window::Closable);
    Window panel(QRectF(150, 150, 200, 100), Window::Titled | Window::Closable);
    main.makeKeyAndOrderFront();
    panel.makeKeyAndOrderFront();
    bool aboutToQuit = false;
    const QMetaObject::Connection told =
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, [&] { aboutToQuit = true; });
    QTimer::singleShot(0, qApp, [] { Application::terminate(); });
    // Should the quit be refused, this ends the loop with another answer.
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [] { QCoreApplication::exit(7); });
    watchdog.start(10000);
    EXPECT_EQ(QCoreApplication::exec(), 0);
    EXPECT_TRUE(aboutToQuit);
    EXPECT_TRUE(panel.isVisible());
    QObject::disconnect(told);
}
