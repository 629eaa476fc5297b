// Dragging the marks of a day onto another day of the same page: the Move/Copy
// menu, the job it starts, drags from elsewhere refused, the source forgotten
// when the drag ends.

#include "YearViewPageWorld.h"

#include "platform/kit/ContextMenu.h"
#include "platform/kit/DragSession.h"
#include "platform/kit/Menu.h"
#include "platform/kit/MenuItem.h"

#include <gtest/gtest.h>

using namespace yvpage;
using yvtest::makeAllDay;
namespace Flags = kit::ModifierFlags;

namespace {

// Two 2024 pages side by side in one window, both with marks on 5 May, are used to test dragging
// marks from day to day. A test-only context-menu handler stands in for the user's choice in the
// Move/Copy drop menu, and a test-only drag driver steps the pointer across days. SetUp draws both
// pages, fills them from a thread and draws them again, so each test starts with its marks loaded.
// TearDown clears both test hooks before the page world goes, so no later test inherits them. Each
// test then reads the job log, the selection and the dragged cell to see what the drop started and
// what it left.
class YearViewMarkDragFixture : public PageFixture {
protected:
    void SetUp() override {
        PageFixture::SetUp();
        // The window is 1000 wide to hold both 500-wide pages, and other is framed at x 500 so
        // that its days do not lie under page's.
        window = std::make_unique<kit::Window>(QRectF(100, 100, 1000, 623));
        window->orderFront();
        window->makeKeyWindow();
        page = makePage(2024, QSizeF(500, 600));
        other = makePage(2024, QSizeF(500, 600));
        other->setFrame(QRectF(500, 23, 500, 600));
        render(page);
        render(other);
        const auto mark = [](const QString& uid) { return QStringLiteral("Zolt:") + uid; };
        // page holds three marks on 5 May, two of kMarkerShade and one of kMarkerDot, so the
        // submenus list All Marks and two markers, and the choices below carry 2, 1 and 3 events.
        fillFromThread(page, {{makeAllDay(2024, 5, 5, "V", mark(kMarkerShade)), markers},
                              {makeAllDay(2024, 5, 5, "V", mark(kMarkerShade)), markers},
                              {makeAllDay(2024, 5, 5, "G", mark(kMarkerDot)), markers}});
        // other's single dot mark on the same day means its drag is refused for coming from
        // another page, not for lacking marks.
        fillFromThread(other, {{makeAllDay(2024, 5, 5, "G", mark(kMarkerDot)), markers}});
        render(page);
        render(other);
    }
    void TearDown() override {
        kit::DragSession::setDriverForTesting({});
        kit::ContextMenu::setHandlerForTesting({});
        PageFixture::TearDown();
    }

    YearView* page = nullptr;
    YearView* other = nullptr;
};

struct Choice {
    const char* name;
    // The index among the drop menu's two top items.
    int submenu;     // 0 Move, 1 Copy
    QString marker;  // empty: all marks
    const char* job;
    // The number of events the started job is told to carry, read back from log->lastText.
    int events;
};

TEST_F(YearViewMarkDragFixture, TheDropMenuCarriesTheChosenMarks) {
    const Choice choices[] = {{"copy one marker", 1, kMarkerShade, "startCopyingMarks", 2},
                              {"move one marker", 0, kMarkerDot, "startMovingMarks", 1},
                              {"move all marks", 0, QString(), "startMovingMarks", 3}};
    for (const Choice& c : choices) {
        SCOPED_TRACE(c.name);
        // The log is cleared for each choice so that count(c.job) and the last days and text
        // belong to this drag alone.
        log->calls.clear();
        QStringList topTitles, moveTitles, copyTitles;
        kit::ContextMenu::setHandlerForTesting([&](QMenu* qmenu, const kit::Event&, kit::View*) {
            auto* menu = qobject_cast<kit::Menu*>(qmenu);
            ASSERT_TRUE(menu);
            ASSERT_EQ(menu->numberOfItems(), 2);
            for (kit::MenuItem* item : menu->itemArray()) topTitles << item->title();
            for (kit::MenuItem* item : menu->itemAtIndex(0)->submenu()->itemArray())
                moveTitles << item->title();
            for (kit::MenuItem* item : menu->itemAtIndex(1)->submenu()->itemArray())
                copyTitles << item->title();
            kit::Menu* sub = menu->itemAtIndex(c.submenu)->submenu();
            // An empty marker picks the item tagged kAllMarksTag; otherwise the item whose
            // represented object is that marker.
            kit::MenuItem* chosen =
                c.marker.isEmpty()
                    ? sub->itemWithTag(YearView::kAllMarksTag)
                    : sub->itemAtIndex(sub->indexOfItemWithRepresentedObject(c.marker));
            ASSERT_TRUE(chosen);
            EXPECT_TRUE(chosen->performAction());
        });
        dragMarks(page, 5, 5, page, 8, 5);
        EXPECT_EQ(topTitles, (QStringList{QStringLiteral("Move"), QStringLiteral("Copy")}));
        // All marks first, then each marker once, in the same order in both.
        ASSERT_EQ(moveTitles.size(), 3);
        EXPECT_EQ(moveTitles.front(), QStringLiteral("All Marks"));
        EXPECT_EQ(moveTitles, copyTitles);
        ASSERT_EQ(log->count(c.job), 1);
        ASSERT_EQ(log->lastDays.size(), 2u);
        EXPECT_EQ(log->lastDays[0]->dayNum(), 5);
        EXPECT_EQ(log->lastDays[1]->dayNum(), 8);
        // The third choice still expects 3, so the earlier move only logged a job and left the
        // page's marks as they were.
        EXPECT_EQ(log->lastText.toInt(), c.events);
        // The drag is over: no source, no target highlight.
        EXPECT_FALSE(page->draggedYVCell());
        EXPECT_EQ(page->numberOfSelectedDays(), 0);
    }
}

TEST_F(YearViewMarkDragFixture, DropsWithoutMarksOnTheSourceOrFromElsewhereAreRefused) {
    int menus = 0;
    kit::ContextMenu::setHandlerForTesting([&](QMenu*, const kit::Event&, kit::View*) { ++menus; });
    // Each of these drops is refused before any menu appears: a drop onto its own source day, a
    // drag from a day with no marks, and a drag that began on other.
    dragMarks(page, 5, 5, page, 5, 5);   // onto itself
    dragMarks(page, 9, 5, page, 12, 5);  // a day without marks
    dragMarks(other, 5, 5, page, 8, 5);  // another page's drag
    EXPECT_EQ(menus, 0);
    EXPECT_EQ(log->count("startMovingMarks") + log->count("startCopyingMarks"), 0);
    EXPECT_FALSE(page->isHighlightedForDayMonth(8, 5));
    EXPECT_FALSE(other->draggedYVCell());
    EXPECT_FALSE(page->draggedYVCell());
    // A drag that was refused everywhere leaves no source behind either.
    EXPECT_EQ(page->numberOfSelectedDays(), 0);
}

TEST_F(YearViewMarkDragFixture, TheTargetFollowsThePointerOverExistingDaysOnly) {
    std::vector<unsigned> answers;
    // The driver runs within the drag started by the mouse-down below, so answers is filled before
    // sendEvent returns.
    kit::DragSession::setDriverForTesting([&](kit::DragSession& session) {
        answers.push_back(session.moveTo(window.get(), dayCenterInWindow(page, 7, 5)));
        EXPECT_TRUE(page->isHighlightedForDayMonth(7, 5));
        // 30 February has no cell in 2024, so the answer is None and the highlight on 7 May is
        // dropped.
        answers.push_back(session.moveTo(window.get(), dayCenterInWindow(page, 30, 2)));
        EXPECT_FALSE(page->isHighlightedForDayMonth(7, 5));
        answers.push_back(session.moveTo(window.get(), dayCenterInWindow(page, 9, 5)));
        session.cancel();
    });
    const QPointF p = dayCenterInWindow(page, 5, 5);
    // Option with Shift on a day that has marks starts a drag of those marks.
    window->sendEvent(kit::Event::mouseEvent(kit::EventType::LeftMouseDown, p,
                                             Flags::Option | Flags::Shift, 1, window.get()));
    EXPECT_EQ(answers, (std::vector<unsigned>{kit::DragOperation::Move, kit::DragOperation::None,
                                              kit::DragOperation::Move}));
    // Cancelling clears the target highlight and the source alike.
    EXPECT_EQ(page->numberOfSelectedDays(), 0);
    EXPECT_FALSE(page->draggedYVCell());
}

}  // namespace
