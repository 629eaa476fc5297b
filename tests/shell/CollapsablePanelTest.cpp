// The collapsible pane in a real window: collapsing, disclosing and changing the
// content's height keep the window's top edge and the views above the pane on
// screen and move the views below with the bottom edge; clicks on the header
// band, the delegate, the disclosure button during a change, and the drawing of
// the header and the pane.

#include "ShellTestViews.h"
#include "platform/kit/Animation.h"
#include "platform/kit/Button.h"
#include "platform/kit/Event.h"
#include "platform/kit/TextField.h"
#include "platform/kit/Window.h"
#include "shell/CollapsablePanel.h"
#include "shell/CollapsablePanelHead.h"
#include "support/TestSupport.h"

#include <QObject>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using kit::Animation;
using kit::Event;
using kit::EventType;
using shelltest::PaneView;
using shelltest::ranEventLoop;

namespace {

// Records what the pane looks like each time it reports a change.
class ToggleRecorder : public QObject {
    Q_OBJECT
public:
    // One snapshot per report: the sender as passed, plus the collapsed flag and button state read
    // at the moment of the call. A test can therefore see what the pane looked like while it was
    // changing, not only after.
    struct Call {
        QObject* pane;
        bool collapsed;
        int buttonState;
    };
    std::vector<Call> calls;
    // Q_INVOKABLE makes the method reachable by name through Qt's meta-object system. A sender
    // that is not a CollapsablePanel records as not collapsed with button state 99, and so does a
    // pane without a disclosure button.
    Q_INVOKABLE void collapsablePanelToggled(QObject* sender) {
        auto* pane = qobject_cast<CollapsablePanel*>(sender);
        calls.push_back(
            {sender, pane && pane->isCollapsed(),
             pane && pane->disclosureButton() ? pane->disclosureButton()->state() : 99});
    }
};

// A window of 300 by 300 points at (100, 100): a view below the pane (0 to 100),
// the pane (100 to 221, a 20-point header and 100 points of content) and a view
// above it (221 to 300). Its minimum height is 250.
class CollapsablePanelFixture : public ::testing::Test {
protected:
    // Views are added bottom to top in window coordinates, where y grows upward: below at 0, the
    // pane at 100, above at 221.
    void SetUp() override {
        // Instant animations make every setCollapsed and height change finish before it returns,
        // so the assertions after each call see the end state. TearDown switches this back.
        Animation::setInstantForTesting(true);
        // The minimum height follows each change: collapsing by 101 points lowers it to 149, and a
        // 30-point growth raises it to 280.
        window.setMinSize(QSizeF(200, 250));
        window.contentView()->addSubview(below);
        window.contentView()->addSubview(pane);
        window.contentView()->addSubview(above);
        // MinYMargin keeps the view above at its distance from the window's top edge, and
        // MaxYMargin keeps the view below at its distance from the bottom edge.
        above->setAutoresizingMask(kit::View::MinYMargin | kit::View::WidthSizable);
        below->setAutoresizingMask(kit::View::MaxYMargin);
        // The window must be on screen for onScreen to give real screen positions.
        window.makeKeyAndOrderFront();
    }
    void TearDown() override { Animation::setInstantForTesting(false); }

    // Where a view is on screen.
    QRectF onScreen(kit::View* view) const {
        // nullptr converts to window coordinates, which the window then maps to the screen.
        // Comparing these rects before and after a change shows whether a view stayed put on
        // screen even when its frame in the window moved.
        return window.convertRectToScreen(view->convertRectToView(view->bounds(), nullptr));
    }
    // A mouse event at a point of the window.
    void mouse(EventType type, const QPointF& at, unsigned flags = 0) {
        // Each event is sent synchronously with a click count of 1, so its effect on the pane is
        // visible when mouse returns.
        window.sendEvent(Event::mouseEvent(type, at, flags, 1, &window));
    }

    kit::Window window{QRectF(100, 100, 300, 300)};
    PaneView* below = new PaneView(QRectF(0, 0, 300, 100), QColor(Qt::green));
    // 121 points: a 20-point header at the top, 100 points of content and a 1-point line at the
    // bottom. That line is why the content frame is (0, 1, 300, 100).
    CollapsablePanel* pane =
        new CollapsablePanel(QRectF(0, 100, 300, 121), QStringLiteral("Dates"));
    PaneView* above = new PaneView(QRectF(0, 221, 300, 79), QColor(Qt::blue));
    // The header is the top 20 points of the pane, 201 to 221, so 211 is the middle of the band.
    const QPointF headerMiddle{150, 211};
};

}  // namespace

TEST_F(CollapsablePanelFixture, CollapsingAndDisclosingKeepTheTopEdgeAndTheViewsAbove) {
    const QRectF aboveOnScreen = onScreen(above);
    const QRectF belowInWindow = below->frame();
    pane->setCollapsed(true);
    // 100 points of content and the line under them go.
    EXPECT_EQ(window.frame(), QRectF(100, 201, 300, 199));
    EXPECT_EQ(window.minSize(), QSizeF(200, 149));
    EXPECT_EQ(pane->frame(), QRectF(0, 100, 300, 20));
    EXPECT_EQ(onScreen(above), aboveOnScreen);
    // The window's bottom edge rose 101 points on screen. An unchanged frame in the window
    // therefore means the view below rose with it.
    EXPECT_EQ(below->frame(), belowInWindow) << "moves with the bottom edge";
    EXPECT_EQ(pane->header()->frame(), QRectF(0, 0, 300, 20));
    EXPECT_TRUE(pane->contentView()->isHidden());
    EXPECT_TRUE(pane->isCollapsed());
    EXPECT_TRUE(pane->header()->isCollapsed());
    EXPECT_EQ(pane->disclosureButton()->state(), kit::Button::Off);
    // The masks and the window's own resizing are as they were.
    EXPECT_EQ(above->autoresizingMask(), unsigned(kit::View::MinYMargin | kit::View::WidthSizable));
    EXPECT_EQ(below->autoresizingMask(), unsigned(kit::View::MaxYMargin));
    EXPECT_TRUE(window.contentView()->autoresizesSubviews());
    // With instant animations nothing is still running once setCollapsed returns.
    EXPECT_FALSE(pane->inAnimation());

    pane->setCollapsed(false);
    EXPECT_EQ(window.frame(), QRectF(100, 100, 300, 300));
    EXPECT_EQ(window.minSize(), QSizeF(200, 250));
    EXPECT_EQ(pane->frame(), QRectF(0, 100, 300, 121));
    // Disclosed again, the content sits on the 1-point bottom line.
    EXPECT_EQ(pane->contentView()->frame(), QRectF(0, 1, 300, 100));
    EXPECT_EQ(onScreen(above), aboveOnScreen);
    EXPECT_EQ(above->frame(), QRectF(0, 221, 300, 79));
    EXPECT_FALSE(pane->contentView()->isHidden());
    EXPECT_EQ(pane->disclosureButton()->state(), kit::Button::On);
}

TEST_F(CollapsablePanelFixture, AViewOverlappingThePaneByOnePointStillCountsAsAbove) {
    // The pane's top edge is at 221.
    auto* onePointDown = new PaneView(QRectF(0, 220, 50, 10));
    // It starts at 219, two points under that edge, so it counts as below and moves with the
    // window's bottom edge.
    auto* twoPointsDown = new PaneView(QRectF(60, 219, 50, 10));
    window.contentView()->addSubview(onePointDown);
    window.contentView()->addSubview(twoPointsDown);
    const QRectF fixedOnScreen = onScreen(onePointDown);
    const QRectF movingOnScreen = onScreen(twoPointsDown);
    pane->setCollapsed(true);
    EXPECT_EQ(onScreen(onePointDown), fixedOnScreen);
    // The bottom edge rises 101 points on screen, so the view rises by the same amount while its
    // frame in the window stays as it was.
    EXPECT_EQ(onScreen(twoPointsDown), movingOnScreen.translated(0, 101));
    EXPECT_EQ(twoPointsDown->frame(), QRectF(60, 219, 50, 10));
}

TEST_F(CollapsablePanelFixture, AChangeThatStartsAtItsTargetHeightLeavesTheWindowAlone) {
    // A collapsed pane that grew with its window back to its disclosed height:
    // the disclosure starts where it ends, and nothing may be divided by that
    // zero change.
    pane->setAutoresizingMask(kit::View::HeightSizable);
    // Collapsing drops the window to 199 points. Restoring the 300-point frame then lets the
    // height-sizable pane grow 101 points back to 121 while it is still flagged collapsed.
    pane->setCollapsedState(true);
    window.setFrame(QRectF(100, 100, 300, 300));
    ASSERT_EQ(pane->frame(), QRectF(0, 100, 300, 121));
    pane->setCollapsed(false);
    EXPECT_EQ(window.frame(), QRectF(100, 100, 300, 300));
    EXPECT_EQ(above->frame(), QRectF(0, 221, 300, 79));
    EXPECT_EQ(pane->frame(), QRectF(0, 100, 300, 121));
    EXPECT_FALSE(pane->isCollapsed());
}

TEST_F(CollapsablePanelFixture, ChangingTheContentHeightDisclosesFirstAndMovesTheWindowWithIt) {
    // It spans 70 to 90 in the 100-point content view. After the content grows by 30 it must span
    // 100 to 120, keeping the same gap under the top.
    auto* field = new PaneView(QRectF(10, 70, 50, 20));
    pane->addToContentView(field);  // 10 points under the content's top
    // Collapsed first, so the height change has to disclose before it grows.
    pane->setCollapsedState(true);
    ToggleRecorder recorder;
    pane->setDelegate(&recorder);
    const QRectF aboveOnScreen = onScreen(above);

    // Disclosing restores the 300-point window at y 100. Growing by 30 then gives height 330 at y
    // 70, which keeps the top edge at 400, and a minimum height of 250 + 30 = 280.
    pane->changeContentHeightBy(30);
    ASSERT_EQ(recorder.calls.size(), 1u) << "disclosed first";
    EXPECT_FALSE(pane->isCollapsed());
    EXPECT_EQ(pane->frame(), QRectF(0, 100, 300, 151));
    EXPECT_EQ(pane->contentView()->frame(), QRectF(0, 1, 300, 130));
    EXPECT_EQ(field->frame(), QRectF(10, 100, 50, 20)) << "keeps its distance to the top";
    EXPECT_EQ(window.frame(), QRectF(100, 70, 300, 330));
    EXPECT_EQ(window.minSize(), QSizeF(200, 280));
    EXPECT_EQ(onScreen(above), aboveOnScreen);

    // Shrinking by 30 undoes the growth exactly: the pane, the field, the window and its minimum
    // all return to their starting values.
    pane->changeContentHeightBy(-30);
    EXPECT_EQ(pane->frame(), QRectF(0, 100, 300, 121));
    EXPECT_EQ(field->frame(), QRectF(10, 70, 50, 20));
    EXPECT_EQ(window.frame(), QRectF(100, 100, 300, 300));
    EXPECT_EQ(window.minSize(), QSizeF(200, 250));
    EXPECT_FALSE(pane->contentView()->autoresizesSubviews()) << "only during the change";

    // A change of 0 only discloses.
    pane->setCollapsedState(true);
    // Even with nothing to grow, the call discloses the pane that setCollapsedState just
    // collapsed.
    pane->changeContentHeightBy(0);
    EXPECT_FALSE(pane->isCollapsed());
    EXPECT_EQ(window.frame(), QRectF(100, 100, 300, 300));
    EXPECT_EQ(pane->contentView()->frame(), QRectF(0, 1, 300, 100));
    // Three reports: the disclosure by the first height change, the collapse by setCollapsedState,
    // and this disclosure. The -30 change reported nothing.
    EXPECT_EQ(recorder.calls.size(), 3u);
}

TEST_F(CollapsablePanelFixture, OnlyTheAnimatedChangesBlockInAnAnimation) {
    Animation::setInstantForTesting(false);
    // setCollapsedState changes the state and the window at once without animating, and it leaves
    // usesAnimation as it was.
    EXPECT_FALSE(ranEventLoop([&] { pane->setCollapsedState(true); }));
    EXPECT_TRUE(pane->isCollapsed());
    EXPECT_TRUE(pane->usesAnimation()) << "left as it was";
    EXPECT_EQ(window.frame(), QRectF(100, 201, 300, 199));
    EXPECT_TRUE(ranEventLoop([&] { pane->setCollapsed(false); }));
    EXPECT_EQ(window.frame(), QRectF(100, 100, 300, 300));
    pane->setUsesAnimation(false);
    // With usesAnimation off, setCollapsed no longer animates.
    EXPECT_FALSE(ranEventLoop([&] { pane->setCollapsed(true); }));
    // A height change animates whatever the pane says; its disclosure does not.
    EXPECT_TRUE(ranEventLoop([&] { pane->changeContentHeightBy(10); }));
    // The pane is disclosed back to 300 points and grown by 10, giving height 310 at y 90 with the
    // top edge still at 400.
    EXPECT_EQ(window.frame(), QRectF(100, 90, 300, 310));
}

TEST_F(CollapsablePanelFixture, ShiftHeldAsTheChangeBeginsStretchesIt) {
    struct Case {
        unsigned flags;
        // The expected changeDuration: 0.15 for a plain click and 1.2, eight times as long, with
        // Shift held.
        double duration;
    };
    // The two clicks run one after the other, and each toggles the pane from wherever the previous
    // one left it.
    for (const Case& c : {Case{0, 0.15}, Case{kit::ModifierFlags::Shift, 1.2}}) {
        SCOPED_TRACE(c.flags);
        const bool was = pane->isCollapsed();
        // The header's middle wherever the last change left the pane.
        const QPointF header(150, pane->frame().y() + pane->frame().height() - 10);
        mouse(EventType::LeftMouseDown, header, c.flags);
        mouse(EventType::LeftMouseUp, header, c.flags);
        EXPECT_NE(pane->isCollapsed(), was);
        EXPECT_DOUBLE_EQ(pane->changeDuration(), c.duration);
    }
}

TEST_F(CollapsablePanelFixture, AHeaderClickCountsOnlyWhenReleasedInsideTheBand) {
    // y 150 lies in the content area, which spans 101 to 201 in the window.
    const QPointF outside(150, 150);  // in the content area
    mouse(EventType::LeftMouseDown, headerMiddle);
    // The press is tracked both by the pane and by its header, which draws the pressed look.
    EXPECT_TRUE(pane->isHeaderPressed());
    EXPECT_TRUE(pane->header()->isHeaderPressed());
    mouse(EventType::LeftMouseDragged, outside);
    // Leaving the band clears the header's pressed look while the button is still down.
    EXPECT_FALSE(pane->header()->isHeaderPressed());
    mouse(EventType::LeftMouseUp, outside);
    EXPECT_FALSE(pane->isCollapsed());
    // Released outside, the press is dropped: no toggle and no change to the window.
    EXPECT_EQ(window.frame(), QRectF(100, 100, 300, 300));

    // Dragged back in before the release, it counts; at the header's own edge too.
    mouse(EventType::LeftMouseDown, QPointF(298, 219.5));
    mouse(EventType::LeftMouseDragged, outside);
    mouse(EventType::LeftMouseDragged, headerMiddle);
    EXPECT_TRUE(pane->header()->isHeaderPressed());
    mouse(EventType::LeftMouseUp, headerMiddle);
    EXPECT_TRUE(pane->isCollapsed());
    // After the release, both the pane and its header forget the press.
    EXPECT_FALSE(pane->isHeaderPressed());
    EXPECT_FALSE(pane->header()->isHeaderPressed());

    // A press in the content area is no header click.
    pane->setCollapsedState(false);
    // A press outside the band starts no header click, so the release on the header toggles
    // nothing.
    mouse(EventType::LeftMouseDown, outside);
    mouse(EventType::LeftMouseUp, headerMiddle);
    EXPECT_FALSE(pane->isCollapsed());
}

TEST_F(CollapsablePanelFixture, TheDelegateIsToldOncePerChangeWhileTheButtonShowsTheMixedState) {
    ToggleRecorder recorder;
    pane->setDelegate(&recorder);
    // Two reports are expected: this collapse and the triangle's toggle back. The repeated
    // setCollapsed(true) and setCollapsedState(false) on a pane that is already disclosed change
    // nothing and report nothing.
    pane->setCollapsed(true);
    pane->setCollapsed(true);  // no change
    // Called directly with no sender, the triangle's action still toggles the pane.
    pane->disclosureTrianglePressed(nullptr);
    pane->setCollapsedState(false);  // no change
    ASSERT_EQ(recorder.calls.size(), 2u);
    EXPECT_EQ(recorder.calls[0].pane, pane);
    EXPECT_TRUE(recorder.calls[0].collapsed);
    // While the delegate is told, the button shows Mixed. Only afterwards does it settle, here on
    // On for disclosed.
    EXPECT_EQ(recorder.calls[0].buttonState, kit::Button::Mixed);
    EXPECT_FALSE(recorder.calls[1].collapsed);
    EXPECT_EQ(recorder.calls[1].buttonState, kit::Button::Mixed);
    EXPECT_EQ(pane->disclosureButton()->state(), kit::Button::On);
}

TEST_F(CollapsablePanelFixture, TheButtonAndTheLabelsFollowTheState) {
    auto* withData = new CollapsablePanel(QRectF(0, 0, 300, 60), QStringLiteral("Repeat"), true);
    // Both titles start as the title the pane was made with, and the collapsed data starts empty.
    EXPECT_EQ(withData->titleForCollapsedState(), QStringLiteral("Repeat"));
    EXPECT_EQ(withData->titleForDisclosedState(), QStringLiteral("Repeat"));
    EXPECT_EQ(withData->dataForCollapsedState(), QString());
    window.contentView()->addSubview(withData);
    withData->setTitleForCollapsedState(QStringLiteral("Repeat…"));
    withData->setDataForCollapsedState(QStringLiteral("every week"));
    // While the pane is disclosed, the labels show the disclosed title and no data, whatever has
    // been set for the collapsed state.
    EXPECT_EQ(withData->titleLabel()->stringValue(), QStringLiteral("Repeat")) << "disclosed";
    EXPECT_EQ(withData->dataLabel()->stringValue(), QString());
    withData->setCollapsedState(true);
    EXPECT_EQ(withData->titleLabel()->stringValue(), QStringLiteral("Repeat…"));
    EXPECT_EQ(withData->dataLabel()->stringValue(), QStringLiteral("every week"));
    // While collapsed, a change to the collapsed data shows at once.
    withData->setDataForCollapsedState(QStringLiteral("every day"));
    EXPECT_EQ(withData->dataLabel()->stringValue(), QStringLiteral("every day"));

    // Clicking the triangle itself collapses and discloses too.
    pane->disclosureButton()->performClick();
    EXPECT_TRUE(pane->isCollapsed());
    EXPECT_EQ(pane->disclosureButton()->state(), kit::Button::Off);
    // No collapsed title was set for this pane, so collapsing keeps the title it was made with.
    EXPECT_EQ(pane->titleLabel()->stringValue(), QStringLiteral("Dates"));
}

namespace {

// Reads the red channel as the grey level, counting rows from the bottom because image rows run
// top-down. On a 20-row image, yFromBottom 0 is row 19.
int grey(const QImage& image, int x, int yFromBottom) {
    return testsupport::pixel(image, x, image.height() - 1 - yFromBottom).red();
}

}  // namespace

TEST(CollapsablePanelHead, DrawsAFlatBarWhileCollapsedAndTheGradientBarOtherwise) {
    struct Case {
        const char* what;
        bool collapsed, drawsWhileCollapsed, pressed, inAnimation;
        bool gradient;
        double pressedShade;  // 1, or 0.93 for the pressed look
    };
    // Each case sets the header's four flags and states which bar should appear. Pressed during a
    // change keeps shade 1, so the pressed look is not drawn while in animation.
    const std::vector<Case> cases = {
        {"disclosed", false, false, false, false, true, 1.0},
        {"collapsed", true, false, false, false, false, 1.0},
        {"collapsed, drawing the bar", true, true, false, false, true, 1.0},
        {"disclosed and pressed", false, false, true, false, true, 0.93},
        {"collapsed and pressed", true, false, true, false, false, 0.93},
        {"pressed during a change", false, false, true, true, true, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A 100 by 20 header, sampled at column 50, away from its edges.
        CollapsablePanelHead head(QRectF(0, 0, 100, 20));
        head.setCollapsed(c.collapsed);
        head.setDrawsWhileCollapsed(c.drawsWhileCollapsed);
        head.setHeaderPressed(c.pressed);
        head.setInAnimation(c.inAnimation);
        const QImage image = head.renderToImage();
        // Every expected level is scaled by the shade. A pressed flat bar, for example, must read
        // 0.91 * 0.93 * 255, about 216, instead of about 232, within 2.5 levels.
        const auto expect = [&](int y, double level) {
            EXPECT_NEAR(grey(image, 50, y), level * c.pressedShade * 255, 2.5) << "row " << y;
        };
        if (!c.gradient) {
            // The flat bar is one grey from bottom to top.
            for (int y : {0, 10, 19}) expect(y, 0.91);
            continue;
        }
        expect(19, 0.659 * 0.97);  // the top line, washed
        expect(18, 0.925 * 0.97);
        expect(0, 0.612 * 0.97);  // the bottom line
        EXPECT_GT(grey(image, 50, 16), grey(image, 50, 3)) << "lighter at the top";
        // The middle row is compared with the mean of 0.88 and 0.773, with a wider tolerance of 4.
        EXPECT_NEAR(grey(image, 50, 10), (0.88 + 0.773) / 2 * 0.97 * c.pressedShade * 255, 4);
    }
}

TEST(CollapsablePanel, DrawsTheContentBackgroundAndTheBottomLine) {
    CollapsablePanel pane(QRectF(0, 0, 100, 60), QStringLiteral("Notes"));
    QImage image = pane.renderToImage();
    // Row 1 from the bottom holds the line, row 0 stays transparent and row 20 lies in the content
    // area.
    EXPECT_NEAR(grey(image, 50, 1), 156, 2) << "the bottom line";
    EXPECT_EQ(testsupport::pixel(image, 50, image.height() - 1 - 20).alpha(), 0)
        << "no content background unless asked";
    EXPECT_EQ(testsupport::pixel(image, 50, image.height() - 1).alpha(), 0)
        << "the lowest point stays clear";
    // Turned on, the background fills the content area, and the bottom line is drawn over it.
    pane.setDrawsContentBackground(true);
    image = pane.renderToImage();
    EXPECT_NEAR(grey(image, 50, 20), 247, 2);
    EXPECT_NEAR(grey(image, 50, 1), 156, 2) << "the line over the background";
    pane.setContentBackgroundColor(QColor(200, 0, 0));
    // The earlier image's height is reused, since the pane's size has not changed.
    EXPECT_TRUE(testsupport::colorNear(
        testsupport::pixel(pane.renderToImage(), 50, image.height() - 1 - 20), QColor(200, 0, 0)));
}

TEST(CollapsablePanel, ThreePanesInAWindowRender) {
    // Without a fixture, this test turns instant animations on and off itself.
    Animation::setInstantForTesting(true);
    kit::Window window(QRectF(200, 200, 320, 330));
    const char* titles[] = {"Date", "Repeat", "Notes"};
    // Panes are stacked from the top edge down, each 101 points tall, at y 229, 128 and 27.
    double y = 330;
    std::vector<CollapsablePanel*> panes;
    for (const char* title : titles) {
        auto* pane =
            new CollapsablePanel(QRectF(0, y - 101, 320, 101), QString::fromUtf8(title), true, 170);
        pane->setDrawsContentBackground(true);
        pane->setDrawsTitlebarWhileCollapsed(false);
        auto* content = new PaneView(QRectF(20, 20, 200, 50), QColor(120, 160, 220));
        pane->addToContentView(content);
        window.contentView()->addSubview(pane);
        panes.push_back(pane);
        y -= 101;
    }
    window.orderFront();
    panes[1]->setDataForCollapsedState(QStringLiteral("every week"));
    panes[1]->setCollapsed(true);
    // Collapsing the middle pane removes 81 points, leaving it 20 points high.
    EXPECT_EQ(window.frame().height(), 330 - 81);
    // The pane above keeps its screen position, so in the shorter window its y drops by 81, from
    // 229 to 148. The pane below keeps y 27.
    EXPECT_EQ(panes[0]->frame(), QRectF(0, 148, 320, 101)) << "above: fixed on screen";
    EXPECT_EQ(panes[2]->frame(), QRectF(0, 27, 320, 101)) << "below: with the bottom edge";
    // Rendered at scale 2 and saved for a person to look at; nothing here checks its pixels.
    const QImage image = window.contentView()->renderToImage(2.0);
    testsupport::saveForInspection(image, "collapsible-panes");
    Animation::setInstantForTesting(false);
}

#include "CollapsablePanelTest.moc"
