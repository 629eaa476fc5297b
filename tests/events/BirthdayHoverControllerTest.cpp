// The birthday hover: its size from the measured text, opening below the mark
// of a view in a window, moving without new text while open, closing.

#include "events/BirthdayHoverController.h"
#include "platform/kit/Animation.h"
#include "platform/kit/Font.h"
#include "platform/kit/Geometry.h"
#include "platform/kit/ScrollView.h"
#include "platform/kit/TextAttributes.h"
#include "platform/kit/TextView.h"
#include "platform/kit/View.h"
#include "platform/kit/Window.h"
#include "shell/SpringPanel.h"
#include "shell/SpringPanelView.h"
#include "support/TestSupport.h"
#include "weekview/WeekView.h"
#include "yearview/YearViewScroller.h"

#include <gtest/gtest.h>

namespace {

class BirthdayHoverControllerFixture : public ::testing::Test {
protected:
    // Animations are made instant, so opening and closing take effect at once, which the
    // visibility checks right after each call rely on.
    void SetUp() override {
        kit::Animation::setInstantForTesting(true);
        window = std::make_unique<kit::Window>(QRectF(200, 200, 600, 400));
        mark = new kit::View(QRectF(300, 300, 18, 18));
        window->contentView()->addSubview(mark);
        window->orderFront();
        // The controller is shared and outlives each test, so TearDown must close its window to
        // keep one test's state from reaching the next.
        hover = BirthdayHoverController::sharedWinController();
    }
    void TearDown() override {
        // The shared hover is closed first, while the mark it was opened against still exists;
        // only then are the window and its views destroyed and animations restored.
        hover->closeWindow();
        window.reset();
        kit::Animation::setInstantForTesting(false);
    }

    std::unique_ptr<kit::Window> window;
    kit::View* mark = nullptr;  // owned by the window
    BirthdayHoverController* hover = nullptr;
};

}  // namespace

TEST_F(BirthdayHoverControllerFixture, ThePanelIsSizedToTheMeasuredText) {
    // Worked numbers: a measured size of 120.4 by 28.6 gives a text box of 132 by 29, and that box
    // gives a panel of 182 by 89, which is 50 wider and 60 taller than the box.
    const QSizeF box = BirthdayHoverController::textBoxForMeasuredSize(QSizeF(120.4, 28.6));
    EXPECT_EQ(box, QSizeF(132, 29));
    EXPECT_EQ(BirthdayHoverController::panelSizeForTextBox(box), QSizeF(182, 89));

    // A real text: the panel and the scroll view follow its measured size.
    const QString text = QStringLiteral("Ada Lovelace (209)\nAlan Turing (99)\nGrace Hopper (105)");
    hover->setupEntries(text);
    // Measured the way the test expects the controller to measure: the small system font in white,
    // so the expected and actual boxes come from the same numbers.
    const QSizeF measured =
        kit::TextAttributes(kit::Font::systemFont(kit::Font::smallSystemFontSize()), Qt::white)
            .sizeOfString(text);
    const QSizeF expected = BirthdayHoverController::textBoxForMeasuredSize(measured);
    EXPECT_EQ(hover->panel()->frame().size(),
              BirthdayHoverController::panelSizeForTextBox(expected));
    kit::ScrollView* scroll = hover->textView()->enclosingScrollView();
    ASSERT_TRUE(scroll);
    // The scroll view sits at (25, 30) inside the panel with exactly the text box's size; the
    // remaining 50 by 60 of the panel surrounds it.
    EXPECT_EQ(scroll->frame(), QRectF(QPointF(25, 30), expected));
    EXPECT_EQ(hover->textView()->string(), text);
    EXPECT_FALSE(hover->textView()->isEditable());
}

TEST_F(BirthdayHoverControllerFixture, OpensBelowTheMarkMovesWhileOpenAndCloses) {
    const QRectF rect(0, 0, 18, 18);
    // rect is in the mark's own coordinates; the controller converts it to the screen itself.
    hover->showWindowForRectInViewWithString(rect, mark, QStringLiteral("Ada"));
    ASSERT_TRUE(hover->windowOpen());
    SpringPanel* panel = hover->panel();
    EXPECT_TRUE(panel->isVisible());
    // The panel cannot become the key window, so showing the hover does not take keyboard focus
    // from the window below.
    EXPECT_FALSE(panel->canBecomeKeyWindow());
    EXPECT_EQ(panel->desiredOpeningDirection(), SpringPanel::Down);
    const QRectF onScreen = mark->convertRectToScreen(rect);
    EXPECT_EQ(panel->referenceRect(), onScreen);
    // Checking maxY against minY means that, with y growing upwards, the panel's whole frame lies
    // at or under the mark's lower edge.
    EXPECT_LE(kit::maxY(panel->frame()), kit::minY(onScreen)) << "below the mark";
    testsupport::saveForInspection(panel->widget()->grab().toImage(),
                                   QStringLiteral("birthday-hover"));

    // Shown again while open: it moves, its text stays.
    mark->setFrameOrigin(QPointF(100, 300));
    hover->showWindowForRectInViewWithString(rect, mark, QStringLiteral("Bob"));
    // A second show while the panel is open only moves it: the new text Bob is ignored and Ada
    // remains.
    EXPECT_EQ(hover->textView()->string(), QStringLiteral("Ada"));
    EXPECT_EQ(panel->referenceRect(), mark->convertRectToScreen(rect));

    // The week header and the year area close it through its hooks.
    BirthdayHoverHooks::setShared(BirthdayHoverController::hooks());
    // closeWindow closes the hover both when given the mark and when given nullptr, as the two
    // calls here show.
    BirthdayHoverHooks::shared()->closeWindow(mark);
    EXPECT_FALSE(hover->windowOpen());
    EXPECT_FALSE(panel->isVisible());
    BirthdayHoverHooks::shared()->showWindowForRectInViewWithString(rect, mark,
                                                                    QStringLiteral("Cy"));
    EXPECT_EQ(hover->textView()->string(), QStringLiteral("Cy"));
    BirthdayHoverHooks::shared()->closeWindow(nullptr);
    EXPECT_FALSE(hover->windowOpen());
    BirthdayHoverHooks::setShared(nullptr);

    // Closing the panel any other way leaves the hover closed too.
    hover->showWindowForRectInViewWithString(rect, mark, QStringLiteral("Di"));
    // Closing the panel directly still updates the controller, so windowOpen becomes false without
    // a call to closeWindow.
    panel->close();
    EXPECT_FALSE(hover->windowOpen());
}
