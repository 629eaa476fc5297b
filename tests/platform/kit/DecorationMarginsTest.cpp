// The bars a window manager draws around a window, as far as they are known:
// which report counts when, what the program's other windows learn from a
// framed one, and when a window is told to look again.
#include "platform/kit/DecorationMargins.h"

#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QMoveEvent>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

using kit::DecorationMargins;

namespace {

TEST(DecorationMargins, TheBestKnowledgeCounts) {
    const QMargins testing(2, 20, 2, 2), own(3, 24, 3, 3), desktop(5, 30, 5, 5);
    struct Case {
        const char* what;
        DecorationMargins::Reports reports;
        QMargins expected;
    };
    const Case cases[] = {
        {"set for the tests, before all", {testing, own, true, desktop, true, 1.0}, testing},
        {"the window's own, once framed", {{}, own, true, desktop, true, 1.0}, own},
        {"framed without any: none, not another window's",
         {{}, QMargins(), true, desktop, true, 1.0},
         QMargins()},
        {"the window's own before it is framed, when it has some",
         {{}, own, false, desktop, true, 1.0},
         own},
        {"not framed, none of its own: the program's widest",
         {{}, QMargins(), false, desktop, true, 1.0},
         desktop},
        {"no native window yet: the program's widest",
         {{}, {}, false, desktop, true, 1.0},
         desktop},
        {"nothing known where windows are framed: the guess",
         {{}, {}, false, {}, true, 1.0},
         DecorationMargins::guessed(1.0)},
        {"nothing known elsewhere: none", {{}, {}, false, {}, false, 1.0}, QMargins()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(DecorationMargins::resolve(c.reports), c.expected);
    }
    // The guess counts in the screen's pixels: halved at scale 2, rounded up.
    const QMargins one = DecorationMargins::guessed(1.0), two = DecorationMargins::guessed(2.0);
    EXPECT_GT(one.top(), 0);
    EXPECT_EQ(two.top(), (one.top() + 1) / 2);
    EXPECT_EQ(two.left(), (one.left() + 1) / 2);
}

// Only a framed window's bars teach the others, and the widest of each side
// is kept.
TEST(DecorationMargins, AFramedWindowsBarsTeachTheProgramsOtherWindows) {
    const QMargins before = DecorationMargins::desktopWidest();
    DecorationMargins first(nullptr), second(nullptr);
    const QMargins wide = before + QMargins(10, 10, 10, 10);
    first.opening(QRectF(0, 0, 100, 100));
    first.fittedWith(wide);
    EXPECT_EQ(first.fitted(), wide);
    EXPECT_EQ(DecorationMargins::desktopWidest(), before) << "a guess taught the others";
    first.markFramed();
    first.fittedWith(wide);
    EXPECT_EQ(DecorationMargins::desktopWidest(), wide);
    second.markFramed();
    second.fittedWith(before + QMargins(0, 20, 0, 0));
    EXPECT_EQ(DecorationMargins::desktopWidest(),
              QMargins(wide.left(), before.top() + 20, wide.right(), wide.bottom()));
    // Opening again, a window waits to be framed again.
    first.opening(QRectF(0, 0, 200, 200));
    EXPECT_FALSE(first.framed());
    EXPECT_EQ(first.openingFrame(), QRectF(0, 0, 200, 200));
}

// Moves, resizes and exposures of the watched window come to one look, from
// the event loop, and say whether the window was exposed meanwhile.
TEST(DecorationMargins, TheWatchedWindowsChangesBringOneLookLater) {
    QList<bool> looks;
    DecorationMargins margins([&](bool exposed) { looks << exposed; });
    QWidget widget;
    widget.winId();
    QWindow* handle = widget.windowHandle();
    ASSERT_TRUE(handle);
    margins.watch(handle);
    EXPECT_EQ(margins.watched(), handle);
    QMoveEvent move(QPoint(10, 10), QPoint(0, 0));
    QCoreApplication::sendEvent(handle, &move);
    QCoreApplication::sendEvent(handle, &move);
    EXPECT_TRUE(looks.isEmpty()) << "looked inside the window system's event";
    ASSERT_TRUE(testsupport::waitUntil([&] { return !looks.isEmpty(); }));
    ASSERT_TRUE(testsupport::runQueuedCalls());
    EXPECT_EQ(looks, QList<bool>{false});
    // The window manager's report of the bars, which comes without an event
    // of the window, brings a look too.
    margins.barsReported();
    EXPECT_EQ(looks.size(), 1) << "looked inside the report";
    ASSERT_TRUE(testsupport::waitUntil([&] { return looks.size() == 2; }));
    EXPECT_EQ(looks, (QList<bool>{false, false}));
}

}  // namespace
