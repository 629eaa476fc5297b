#pragma once

// The main window built as the program builds it, over a year page's store,
// for the tests of what opens from its week view (the editor, the hover, the
// delete sheet): the services wired, the test's events stored, the window
// shown, and everything undone afterwards.

#include "app/Wiring.h"
#include "data/YearViewEventLoader.h"
#include "events/EventConfigController.h"
#include "platform/kit/Animation.h"
#include "shell/MainWindowCtrl.h"
#include "support/TestTimes.h"
#include "weekview/WeekView.h"
#include "weekview/WeekdayView.h"
#include "yearview/YearViewPageWorld.h"
#include "yearview/YearViewScroller.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QPointer>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <memory>

namespace eventswindow {

using testtimes::berlinAt;

class WeekWindowWorldFixture : public yvpage::PageFixture {
protected:
    // Wires every module as the program does.
    void SetUp() override {
        PageFixture::SetUp();
        kit::Animation::setInstantForTesting(true);
        MainWindowCtrl::resetSharedWinController();
        wiring::wireZolt(*delegate);
        YearViewEventLoader::setCalendarSources(delegate->calendarSources);
    }

    // Builds and shows the main window and waits until `loaded` holds.
    void openWindow(const std::function<bool()>& loaded) {
        controller = std::make_unique<MainWindowCtrl>();
        controller->window();
        controller->applicationFinishedLaunching();
        controller->window()->makeKeyAndOrderFront();
        week = qobject_cast<WeekView*>(controller->currentWeekView());
        ASSERT_TRUE(week);
        ASSERT_TRUE(testsupport::waitUntil(loaded, 20));
        // The window lays out its panes and the week completes its columns in
        // calls queued meanwhile; the columns draw their hours on painter
        // threads and take each drawing when it is done, and a click finds an
        // event's box once its column has taken a drawing of it.
        ASSERT_TRUE(testsupport::runQueuedCalls());
        ASSERT_TRUE(testsupport::waitUntil(
            [this] { return columnsComplete() && timedEntriesDrawn(); }, 20));
    }

    // Whether the week shown has a column for every day it shows.
    bool columnsComplete() const {
        return week && week == controller->currentWeekView() &&
               int(week->viewSet().size()) == week->numberOfDaysInDisplay();
    }

    // Whether every timed entry of the week has the box of a drawing.
    bool timedEntriesDrawn() const {
        if (!week) return false;
        for (WeekdayView* column : week->viewSet())
            for (const EventDayPtr& entry : column->events())
                if (entry && entry->hitW() <= 0) return false;
        return true;
    }

    // Stores a new event of `calendar` as the program stores one, with what
    // `more` sets besides; answers its UID.
    QString storeEvent(const CalendarPtr& calendar, const QString& title, const QDateTime& start,
                       const QDateTime& end,
                       const std::function<void(calstore::Event&)>& more = {}) {
        auto event = calstore::Event::event();
        event->setCalendar(calendar->calendar());
        event->setTitle(title);
        event->setStartDate(start);
        event->setEndDate(end);
        if (more) more(*event);
        EXPECT_TRUE(
            YearViewEventLoader::storeNewlyCreatedEventOnCalOnView(event, calendar, nullptr));
        return event->uid();
    }

    // The entry of the UID in the week's columns (timed or full-day), once the
    // loader has filled its day; with a day of the month, the one of that day.
    EventDayPtr record(const QString& uid, int day = 0) const {
        if (!week) return nullptr;
        for (WeekdayView* column : week->viewSet()) {
            if (day && column->date() && column->date()->dayNum() != day) continue;
            for (const auto* list : {&column->events(), &column->fdevents()})
                for (const EventDayPtr& r : *list)
                    if (r && r->event() && r->event()->uid() == uid) return r;
        }
        return nullptr;
    }

    // Closes the editors a test left open on these events, then undoes the wiring.
    void tearDownWindow(std::initializer_list<QString> editedUIDs) {
        for (const QString& uid : editedUIDs)
            if (EventConfigController* editor =
                    EventConfigController::registeredControllerForUID(uid)) {
                editor->eventWasSaved();
                editor->closeWindow();
                delete editor;
            }
        testsupport::waitUntil([] { return YearViewEventLoader::taskCounts().toDo == 0; }, 10);
        controller.reset();
        MainWindowCtrl::changeServices([](auto& installed) { installed = {}; });
        WeekView::changeServices([](auto& installed) { installed = {}; });
        YearViewScroller::changeServices([](auto& installed) { installed = {}; });
        YearViewEventLoader::setCalendarSources(nullptr);
        kit::Animation::setInstantForTesting(false);
        PageFixture::TearDown();
    }

    std::unique_ptr<MainWindowCtrl> controller;
    QPointer<WeekView> week;
};

}  // namespace eventswindow
