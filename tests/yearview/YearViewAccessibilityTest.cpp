// What assistive tools hear of a year page, asked through QAccessible: one
// cell per day of the year, told with its date, its events and its marks,
// selected like the day, lying where the day is drawn.
#include "YearViewPageWorld.h"
#include "yearview/YearViewAccessibility.h"

#include <QAccessible>

using namespace yvpage;
using yvtest::berlinAt;
using yvtest::makeAllDay;
using yvtest::makeEvent;

namespace {

class YearViewAccessibilityFixture : public PageFixture {
protected:
    void SetUp() override {
        PageFixture::SetUp();
        YearViewAccessibility::install();
    }
    static QString mark(const QString& uid) { return QStringLiteral("Zolt:") + uid; }
    // The element of the day (the page's elements come after its subviews).
    static QAccessibleInterface* day(YearView* page, int dayOfYear) {
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(page);
        const int days = QDate::isLeapYear(page->year()) ? 366 : 365;
        return iface->child(iface->childCount() - days + dayOfYear - 1);
    }
};

TEST_F(YearViewAccessibilityFixture, EachDayIsACellToldWithItsEventsAndMarks) {
    YearView* page = makePage(2026);
    fillFromThread(
        page, {{makeEvent(berlinAt(2026, 12, 11, 10), berlinAt(2026, 12, 11, 11),
                          QStringLiteral("Team review")),
                work},
               {makeEvent(berlinAt(2026, 12, 11, 18), berlinAt(2026, 12, 11, 22),
                          QStringLiteral("Party")),
                home},
               {makeAllDay(2026, 12, 11, QStringLiteral("Fair")), work},
               {makeAllDay(2026, 12, 11, QStringLiteral("Vacation"), mark(kMarkerShade)), markers},
               {makeAllDay(2026, 12, 12, QStringLiteral("Lunch")), home}});
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(page);
    ASSERT_TRUE(iface);
    EXPECT_EQ(iface->role(), QAccessible::Table);
    ASSERT_GE(iface->childCount(), 365);

    QAccessibleInterface* friday = day(page, 345);  // 11 December
    ASSERT_TRUE(friday);
    EXPECT_EQ(friday->role(), QAccessible::Cell);
    EXPECT_EQ(friday->text(QAccessible::Name),
              QStringLiteral("Friday 11 December 2026, 3 events, marked Vacation"));
    EXPECT_EQ(day(page, 346)->text(QAccessible::Name),
              QStringLiteral("Saturday 12 December 2026, 1 event"));
    EXPECT_EQ(day(page, 1)->text(QAccessible::Name),
              QStringLiteral("Thursday 1 January 2026, no events"));
    EXPECT_TRUE(day(page, 365)
                    ->text(QAccessible::Name)
                    .startsWith(QStringLiteral("Thursday 31 December 2026, ")));

    // The cell lies where the day is drawn: its centre hits that day.
    const QPointF inWidget = page->mapFromGlobal(friday->rect().center());
    const QRectF b = page->bounds();
    const YearView::GridHit hit =
        page->hitTestGrid(QPointF(inWidget.x() + b.x(), b.height() - inWidget.y() + b.y()));
    EXPECT_EQ(hit.month, 12);
    EXPECT_EQ(hit.day, 11);

    EXPECT_FALSE(friday->state().selected);
    page->setHighlightStatusForDayMonthHighlight(11, 12, 1);
    EXPECT_TRUE(friday->state().selected);
    EXPECT_FALSE(day(page, 346)->state().selected);
}

TEST_F(YearViewAccessibilityFixture, ALeapYearHasItsTwentyNinthOfFebruary) {
    YearView* page = makePage(2028);
    EXPECT_EQ(day(page, 60)->text(QAccessible::Name),
              QStringLiteral("Tuesday 29 February 2028, no events"));
    EXPECT_TRUE(day(page, 61)
                    ->text(QAccessible::Name)
                    .startsWith(QStringLiteral("Wednesday 1 March 2028, ")));
}

}  // namespace
