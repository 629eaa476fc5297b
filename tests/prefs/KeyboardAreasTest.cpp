// The main window from the keyboard alone, typed as real keys into the window
// the program builds: F6 and Tab reach the calendar list, the year page and
// the week; the arrows then move what is selected there as the mouse's
// selection does, and Space switches the selected calendar on or off.
#include "data/Calendar.h"
#include "platform/kit/Animation.h"
#include "platform/kit/KeyboardAreas.h"
#include "platform/kit/TabOrder.h"
#include "platform/kit/Window.h"
#include "shell/MainWindowCtrl.h"
#include "shell/SourceOutline.h"
#include "sources/CalendarSourceOutlineView.h"
#include "support/WiredZolt.h"
#include "weekview/WeekView.h"
#include "weekview/WeekdayView.h"
#include "yearview/YearView.h"
#include "yearview/YearViewCell.h"

#include <QAccessible>
#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class KeyboardAreasFixture : public testsupport::WiredZoltFixture {
protected:
    void SetUp() override {
        prepareWorkStore();
        // Two events a day for a fortnight around today: whichever week shows
        // has events on each of its days.
        const QDate today = QDate::currentDate();
        for (int d = -7; d <= 7; ++d)
            for (const int hour : {9, 14}) {
                const QDate day = today.addDays(d);
                const QString uid =
                    QStringLiteral("ev-%1-%2").arg(day.toString(Qt::ISODate)).arg(hour);
                const QString stamp = day.toString(QStringLiteral("yyyyMMdd")) + u'T';
                const QString start = stamp + QString::number(hour * 10000).rightJustified(6, u'0');
                const QString end =
                    stamp + QString::number(hour * 10000 + 3000).rightJustified(6, u'0');
                storeFiles.addEvent(
                    QStringLiteral("work"), uid,
                    testsupport::eventFile(
                        uid, {QStringLiteral("DTSTART:") + start, QStringLiteral("DTEND:") + end,
                              QStringLiteral("SUMMARY:") + uid}));
            }
        controller = testsupport::startWiredZolt(delegate);
        ASSERT_TRUE(controller);
        window = controller->window();
        window->makeKeyAndOrderFront();
        window->widget()->activateWindow();
        ASSERT_TRUE(testsupport::waitUntilFocused(window->widget()))
            << (QGuiApplication::focusWindow()
                    ? QGuiApplication::focusWindow()->title().toStdString()
                    : std::string("no window has the keyboard"));
        list = controller->calOLView();
        page = qobject_cast<YearView*>(controller->currentYearView());
        week = qobject_cast<WeekView*>(controller->currentWeekView());
        ASSERT_TRUE(list && page && week);
    }
    void TearDown() override { closeWiredZolt(); }

    static void press(Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        QTest::keyClick(focus, key, modifiers);
    }
    // The area (or the view inside it) that holds the keyboard.
    kit::View* focusedArea() const {
        for (QWidget* w = QApplication::focusWidget(); w; w = w->parentWidget())
            for (kit::View* area : {list.data(), static_cast<kit::View*>(page.data()),
                                    static_cast<kit::View*>(week.data())})
                if (w == area) return area;
        return nullptr;
    }
    // Moves the keyboard with F6 until `area` has it; false after a round.
    bool f6To(kit::View* area) {
        for (int i = 0; i < 5; ++i) {
            press(Qt::Key_F6);
            if (focusedArea() == area) return window->firstResponder() == area;
        }
        return false;
    }

    kit::Window* window = nullptr;
    QPointer<kit::View> list;
    QPointer<YearView> page;
    QPointer<WeekView> week;
};

TEST_F(KeyboardAreasFixture, F6AndTabReachTheAreasInTheOrderTheyShow) {
    ASSERT_TRUE(kit::KeyboardAreas::shows(week)) << "the week pane is collapsed";
    ASSERT_TRUE(f6To(list));
    QList<kit::View*> visited;
    for (int i = 0; i < 3; ++i) {
        press(Qt::Key_F6);
        visited << focusedArea();
        EXPECT_EQ(window->firstResponder(), visited.last());
    }
    EXPECT_EQ(visited, (QList<kit::View*>{page, week, list}));
    press(Qt::Key_F6, Qt::ShiftModifier);
    EXPECT_EQ(focusedArea(), week);
    press(Qt::Key_F6);
    EXPECT_EQ(focusedArea(), list);

    // Tab: the list, the page beside it and the week below, in that order.
    const QList<QWidget*> chain = kit::TabOrder::chain(window);
    const qsizetype atList = chain.indexOf(list), atPage = chain.indexOf(page),
                    atWeek = chain.indexOf(week);
    EXPECT_GE(atList, 0);
    EXPECT_GT(atPage, atList);
    EXPECT_GT(atWeek, atPage);
    // The pages beside the one shown are no stops.
    for (QWidget* stop : chain) {
        if (auto* other = qobject_cast<YearView*>(stop)) {
            EXPECT_EQ(other, page.data());
        }
    }
    ASSERT_TRUE(f6To(list));
    for (qsizetype i = atList; i < atPage; ++i) press(Qt::Key_Tab);
    EXPECT_EQ(focusedArea(), page);
    EXPECT_EQ(window->firstResponder(), page.data());
}

TEST_F(KeyboardAreasFixture, TheArrowsMoveTheSelectedDayAndShiftExtendsIt) {
    ASSERT_TRUE(f6To(page));
    page->deHighlightAll();
    const QDate today = QDate::currentDate();
    // From no selection the arrows start at today.
    press(Qt::Key_Up);
    const QDate before = today.addDays(-1);
    ASSERT_EQ(YearViewCell::selectCount(), 1);
    if (before.year() == today.year()) {
        EXPECT_TRUE(page->isHighlightedForDayMonth(before.day(), before.month()));
    }
    press(Qt::Key_Down);
    EXPECT_EQ(YearViewCell::selectCount(), 1);
    EXPECT_TRUE(page->isHighlightedForDayMonth(today.day(), today.month()));
    press(Qt::Key_Up, Qt::ShiftModifier);
    if (before.year() == today.year()) {
        EXPECT_EQ(YearViewCell::selectCount(), 2);
        EXPECT_TRUE(page->isHighlightedForDayMonth(today.day(), today.month()));
    }
}

TEST_F(KeyboardAreasFixture, TheArrowsMoveTheSelectedEventOfTheWeek) {
    ASSERT_TRUE(kit::KeyboardAreas::shows(week)) << "the week pane is collapsed";
    // The week's columns are filled by a job of their own.
    const auto eventsShown = [&] {
        int count = 0;
        for (const WeekdayView* column : week->viewSet()) count += int(column->events().size());
        return count;
    };
    ASSERT_TRUE(testsupport::waitUntil([&] { return eventsShown() >= 10; }, 20))
        << eventsShown() << " events in the week";
    ASSERT_TRUE(f6To(week));
    week->selectEvent(nullptr);
    const auto selectedUid = [&] {
        const EventDayPtr s = week->selection();
        return s && s->event() ? s->event()->uid() : QString();
    };
    // Down from nothing: the first event of the week, at 9; down again, 14.
    press(Qt::Key_Down);
    const QString first = selectedUid();
    ASSERT_TRUE(first.endsWith(QStringLiteral("-9"))) << first.toStdString();
    press(Qt::Key_Down);
    const QString second = selectedUid();
    EXPECT_EQ(second, QString(first).replace(QStringLiteral("-9"), QStringLiteral("-14")));
    // Right: the next day's event at the same place in its day.
    press(Qt::Key_Right);
    const QDate day = QDate::fromString(first.mid(3, 10), Qt::ISODate);
    EXPECT_EQ(selectedUid(), QStringLiteral("ev-%1-14").arg(day.addDays(1).toString(Qt::ISODate)));
    press(Qt::Key_Left);
    press(Qt::Key_Up);
    EXPECT_EQ(selectedUid(), first);
    // The main window's Info and Edit act on the event the keys selected.
    EXPECT_EQ(controller->currentGlobalObject().value<EventDayPtr>(), week->selection());
}

TEST_F(KeyboardAreasFixture, TheArrowsSelectCalendarsAndSpaceSwitchesOne) {
    auto* outline = qobject_cast<CalendarSourceOutlineView*>(list);
    ASSERT_NE(outline, nullptr);
    ASSERT_TRUE(f6To(list));
    outline->deselectAll();
    // Down until the calendar "Work" is selected (group rows come first).
    CalendarPtr work;
    for (int i = 0; i < 8 && !work; ++i) {
        press(Qt::Key_Down);
        work = sourceItemAs<Calendar>(outline->itemAtRow(outline->selectedRow()));
    }
    ASSERT_TRUE(work);
    EXPECT_EQ(work->title(), QStringLiteral("Work"));
    const bool was = work->isSelected();
    press(Qt::Key_Space);
    EXPECT_EQ(work->isSelected(), !was);
    press(Qt::Key_Space);
    EXPECT_EQ(work->isSelected(), was);
}

}  // namespace
