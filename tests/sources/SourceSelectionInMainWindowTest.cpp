// The source list in the main window as the program builds it: what the
// window's Edit and Information act on as the user moves between the list
// and the year page.

#include "events/WeekWindowWorld.h"
#include "platform/kit/Event.h"
#include "platform/kit/MenuItem.h"
#include "platform/kit/Window.h"
#include "sources/CalendarSourceOutlineView.h"
#include "sources/CalendarSourceView.h"
#include "yearview/YearView.h"

#include <gtest/gtest.h>

namespace {

class SourceSelectionInMainWindowFixture : public eventswindow::WeekWindowWorldFixture {
protected:
    void TearDown() override { tearDownWindow({}); }
    CalendarSourceOutlineView* list() const {
        return CalendarSourceView::outlineViewOf(controller->calSourceListView());
    }
    // A click as the user makes it, at a point of the window.
    void click(const QPointF& at) {
        kit::Window* w = controller->window();
        w->sendEvent(kit::Event::mouseEvent(kit::EventType::LeftMouseDown, at, 0, 1, w));
        w->sendEvent(kit::Event::mouseEvent(kit::EventType::LeftMouseUp, at, 0, 1, w));
    }
    void clickRow(int row) {
        CalendarSourceOutlineView* outline = list();
        outline->scrollRowToVisible(row);
        click(outline->convertPointToView(outline->rectOfRow(row).center(), nullptr));
    }
    bool editAndInfoEnabled() const {
        kit::MenuItem* edit = controller->menuItemWithTag(MainWindowCtrl::kTagEdit);
        kit::MenuItem* info = controller->menuItemWithTag(MainWindowCtrl::kTagInformation);
        return edit && info && controller->validateMenuItem(edit) &&
               controller->validateMenuItem(info);
    }
};

// Select a calendar, click a day, click the calendar's row again: Edit and
// Information act on the calendar once more.
TEST_F(SourceSelectionInMainWindowFixture, ClickingTheSelectedRowAgainTakesEditAndInfoBack) {
    openWindow([this] { return list() && list()->numberOfRows() > 1; });
    CalendarSourceOutlineView* outline = list();
    ASSERT_TRUE(outline);
    int row = -1;
    for (int r = 0; r < outline->numberOfRows() && row < 0; ++r)
        if (sourceItemAs<Calendar>(outline->itemAtRow(r))) row = r;
    ASSERT_GE(row, 0);

    clickRow(row);
    ASSERT_EQ(outline->selectedRow(), row);
    EXPECT_TRUE(editAndInfoEnabled());

    auto* page = qobject_cast<YearView*>(controller->currentYearView());
    ASSERT_TRUE(page);
    // The page lays out its days when it first draws; drawn here, its day is
    // where the click lands even before the window has painted it.
    yvpage::PageFixture::render(page);
    const QPointF day = yvpage::PageFixture::dayCenterInWindow(page, 12, 3);
    kit::View* hit = controller->window()->contentView()->hitTest(day);
    ASSERT_TRUE(hit && (hit == page || hit->isDescendantOf(page)));
    click(day);
    EXPECT_EQ(outline->selectedRow(), row);  // the row stays highlighted
    EXPECT_EQ(controller->currentGlobalObjectController(), page);

    clickRow(row);
    EXPECT_EQ(outline->selectedRow(), row);
    EXPECT_TRUE(editAndInfoEnabled());
    EXPECT_EQ(controller->currentGlobalObjectController(), controller->calSourceView());
}

}  // namespace
