// The small widgets of the main window: containers that pass live resizes on,
// bottom buttons with their own disabled images, the progress strip's
// background, and the main window's toolbar toggle.

#include "ShellTestViews.h"
#include "platform/kit/Image.h"
#include "platform/kit/Toolbar.h"
#include "platform/kit/ToolbarItem.h"
#include "shell/BottomButton.h"
#include "shell/CSUProgressView.h"
#include "shell/EmptyContainerView.h"
#include "shell/MainWindow.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using shelltest::PaneView;

namespace {

// Counts the calls the main window makes on its delegate.
class ToggleDelegate : public QObject {
    Q_OBJECT
public:
    // Counts calls to toolbarToggledWithoutWindowResize; the MainWindow test compares it with the
    // relayouts it expects after each toggle. Q_INVOKABLE puts the method in Qt's meta-object
    // system, and the test only ever reads the count.
    int relayouts = 0;
    Q_INVOKABLE void toolbarToggledWithoutWindowResize() { ++relayouts; }
};

// Pixels of `image` within `tolerance` of `color`.
int countNear(const QImage& image, const QColor& color, int tolerance = 10) {
    // Visits every pixel, so the cost grows with width times height; `tolerance` goes unchanged to
    // colorNear for each pixel.
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (testsupport::colorNear(image.pixelColor(x, y), color, tolerance)) ++n;
    return n;
}

}  // namespace

// A container with no subviews must take both calls without effect. With two subviews only the
// first one is told, and in the order the container got the calls.
TEST(EmptyContainerView, PassesLiveResizesToItsFirstSubviewOnly) {
    EmptyContainerView empty(QRectF(0, 0, 100, 100));
    empty.viewWillStartLiveResize();  // nobody to tell: nothing happens
    empty.viewDidEndLiveResize();

    EmptyContainerView container(QRectF(0, 0, 100, 100));
    auto* first = new PaneView(QRectF(0, 0, 100, 50));
    auto* second = new PaneView(QRectF(0, 50, 100, 50));
    container.addSubview(first);
    container.addSubview(second);
    container.viewWillStartLiveResize();
    container.viewDidEndLiveResize();
    // "will" before "did" shows the calls are passed on in the order they arrive, not merged or
    // reordered.
    EXPECT_EQ(first->calls, QStringList({"will", "did"}));
    EXPECT_TRUE(second->calls.isEmpty());
}

TEST(BottomButton, DrawsItsDisabledCompanionImageWhileDisabled) {
    const QColor ink(0x4e, 0x56, 0x60), faint(0xb4, 0xba, 0xc1);  // of the two images
    // Stops the test when the companion asset is missing, so the colour checks below fail only for
    // the button's own behaviour.
    ASSERT_FALSE(kit::Image::named("YearButton_Disabled").isNull());
    // The companion name is the image name with "_Disabled" appended.
    EXPECT_EQ(BottomButton::disabledImageNameFor("Add"), "Add_Disabled");

    BottomButton button(QRectF(0, 0, 28, 23));
    button.setImageNamed("YearButton");
    EXPECT_EQ(button.imageName(), "YearButton");
    const QImage enabled = button.renderToImage();
    // Rendering in the order enabled, disabled, enabled again shows that switching back restores
    // the first image exactly.
    button.setEnabled(false);
    const QImage disabled = button.renderToImage();
    button.setEnabled(true);
    const QImage again = button.renderToImage();
    // Writes the disabled rendering out for a person to look at; nothing in the test reads it
    // back.
    testsupport::saveForInspection(disabled, "bottom-button-disabled");

    // More than 20 matching pixels counts as the image being drawn, and zero as the other image
    // being absent.
    EXPECT_GT(countNear(enabled, ink), 20);
    EXPECT_EQ(countNear(enabled, faint), 0);
    EXPECT_GT(countNear(disabled, faint), 20);
    EXPECT_EQ(countNear(disabled, ink), 0);
    EXPECT_EQ(again, enabled);

    // Without a companion the platform's disabled look applies.
    button.setImageNamed("Notes");
    // "Notes" has no companion, so the button keeps no disabled image of its own.
    EXPECT_TRUE(button.disabledImage().isNull());
}

TEST(CSUProgressView, FillsItselfWithTheColourOfTheWindowsMainState) {
    CSUProgressView strip(QRectF(0, 0, 60, 20));
    // A new strip starts as if its window were key.
    EXPECT_TRUE(strip.windowKeyStatus());
    struct Case {
        bool key;
        QColor color;
    };
    for (const Case& c : {Case{false, QColor::fromRgbF(0.91f, 0.91f, 0.91f)},
                          Case{true, QColor::fromRgbF(0.839f, 0.867f, 0.898f)}}) {
        strip.setWindowKeyStatus(c.key);
        EXPECT_EQ(strip.windowKeyStatus(), c.key);
        const QImage image = strip.renderToImage();
        // Pixels near opposite corners of the 60 by 20 strip, within a tolerance of 2, show the
        // whole area is filled, not just a band.
        EXPECT_TRUE(testsupport::colorNear(testsupport::pixel(image, 1, 1), c.color, 2));
        EXPECT_TRUE(testsupport::colorNear(testsupport::pixel(image, 58, 18), c.color, 2));
    }
    // An explicit background colour replaces the state colour; this check uses colorNear's default
    // tolerance.
    strip.setBackgroundColor(Qt::red);
    EXPECT_TRUE(testsupport::colorNear(testsupport::pixel(strip.renderToImage(), 30, 10), Qt::red));
}

// Three cases: a pinned height or a kept frame leads to one delegate call per toggle, while a
// window free to change its height calls the delegate zero times.
TEST(MainWindow, ATogglingThatKeepsTheWindowsHeightRelaysThePanesOnce) {
    struct Case {
        bool heightHeld;
        bool keepsFrame;  // the window keeps its frame for its bars
        int relayouts;
    };
    for (const Case& c : {Case{true, false, 1}, Case{false, false, 0}, Case{false, true, 1}}) {
        // The label tests keepsFrame first; in the third case heightHeld is false anyway.
        SCOPED_TRACE(c.keepsFrame ? "frame kept" : c.heightHeld ? "height held" : "height free");
        MainWindow window(QRectF(100, 100, 600, 400));
        ToggleDelegate delegate;
        window.setDelegate(&delegate);
        // A toolbar with one labelled item, so that showing or hiding it changes how much room the
        // bars take.
        auto* toolbar = new kit::Toolbar("T");
        auto* item = new kit::ToolbarItem("TBToday");
        item->setLabel("Today");
        toolbar->addItem(item);
        window.setToolbar(toolbar);
        window.setBarsKeepFrame(c.keepsFrame);
        // Window and content heights are taken before any toggle, to compare with after the first
        // toggle and after the second.
        const double height = window.frame().height();
        const double content = window.contentView()->frame().height();
        if (c.heightHeld) {
            // Equal minimum and maximum heights pin the window to its current height.
            window.setMinSize(QSizeF(100, height));
            window.setMaxSize(QSizeF(4000, height));
        }
        window.toggleToolbarShown();
        EXPECT_FALSE(toolbar->isVisible());
        // The height is unchanged only where it is pinned or the frame is kept; in the free case
        // the window changes its height when the toolbar hides.
        EXPECT_EQ(window.frame().height() == height, c.heightHeld || c.keepsFrame);
        // Where the frame stays, the toolbar's room goes to the content.
        if (c.keepsFrame) {
            // The content view grows to the full window frame height.
            EXPECT_DOUBLE_EQ(window.contentView()->frame().height(), height);
        }
        EXPECT_EQ(delegate.relayouts, c.relayouts);
        window.toggleToolbarShown();
        // The second toggle shows the toolbar again and calls the delegate as many times as the
        // first: 2 in total or 0.
        EXPECT_EQ(delegate.relayouts, 2 * c.relayouts);
        if (c.keepsFrame) {
            // Showing the toolbar again returns the content to its height before the first toggle.
            EXPECT_DOUBLE_EQ(window.contentView()->frame().height(), content);
        }
    }
}

#include "ShellWidgetsTest.moc"
