// What assistive tools hear of a week column, asked through QAccessible: one
// element per event shown, timed and full-day, told with its title, day,
// times and calendar.
#include "WeekdayViewTestSupport.h"
#include "weekview/WeekdayViewAccessibility.h"

#include <QAccessible>

using namespace wdvtest;

namespace {

class WeekdayViewAccessibilityFixture : public ColumnFixture {
protected:
    void SetUp() override {
        ColumnFixture::SetUp();
        WeekdayViewAccessibility::install();
    }
    // The names of the column's elements (they come after its subviews).
    static QStringList names(WeekdayView* column) {
        QStringList out;
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(column);
        for (int i = 0; i < iface->childCount(); ++i)
            if (QAccessibleInterface* child = iface->child(i); child && !child->object())
                out << child->text(QAccessible::Name);
        return out;
    }
};

TEST_F(WeekdayViewAccessibilityFixture, TimedAndFullDayEventsAreToldWithDayTimesAndCalendar) {
    timed(work, "10:00", "11:00", QStringLiteral("Team review"));
    timed(home, "18:30", "20:00", QStringLiteral("Dinner"));
    fullday(home, QStringLiteral("Holiday"));
    auto col = column(600);
    col->setYVCell(cell);
    ASSERT_TRUE(QAccessible::queryAccessibleInterface(col.get()));
    EXPECT_EQ(QAccessible::queryAccessibleInterface(col.get())->role(), QAccessible::List);
    EXPECT_EQ(
        names(col.get()),
        QStringList({QString::fromUtf8("Team review, Tuesday 5 March, 10:00\u201311:00, Work"),
                     QString::fromUtf8("Dinner, Tuesday 5 March, 18:30\u201320:00, Home"),
                     QStringLiteral("Holiday, Tuesday 5 March, all day, Home")}));

    // A hidden calendar's events are not shown, so not told either.
    home->setSelected(false);
    col->eventlistChanged();
    EXPECT_EQ(
        names(col.get()),
        QStringList({QString::fromUtf8("Team review, Tuesday 5 March, 10:00\u201311:00, Work")}));
}

TEST_F(WeekdayViewAccessibilityFixture, AnEventFollowsItsSelection) {
    const auto review = timed(work, "10:00", "11:00", QStringLiteral("Team review"));
    auto col = column(600);
    col->setYVCell(cell);
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(col.get());
    QAccessibleInterface* element = iface->child(iface->childCount() - 1);
    ASSERT_TRUE(element);
    EXPECT_EQ(element->role(), QAccessible::ListItem);
    EXPECT_FALSE(element->state().selected);
    recordOf(review)->setIsSelected(true);
    EXPECT_TRUE(element->state().selected);
}

}  // namespace
