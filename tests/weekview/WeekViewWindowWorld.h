#pragma once

// The real main window, started as the program starts over a temporary store
// and settings (each test fills the store first), with the week view as the
// main window shows it.

#include "data/YearViewEventLoader.h"
#include "platform/foundation/Defaults.h"
#include "platform/foundation/Threads.h"
#include "platform/kit/Action.h"
#include "platform/kit/Animation.h"
#include "platform/kit/Application.h"
#include "platform/kit/Window.h"
#include "platform/store/Store.h"
#include "shell/AppDelegate.h"
#include "shell/MainWindowCtrl.h"
#include "support/StoreBuilder.h"
#include "support/TestSupport.h"
#include "support/WiredZolt.h"
#include "weekview/EventEditorHooks.h"
#include "weekview/WeekView.h"
#include "weekview/WeekdayView.h"
#include "yearview/YearView.h"
#include "yearview/YearViewScroller.h"

#include <gtest/gtest.h>

#include <memory>

namespace wvwindow {

class WindowWorldFixture : public testsupport::WiredZoltFixture {
protected:
    void SetUp() override {
        resetStoreAndSettings();
        prepareStore();
        openStore();
        kit::Animation::setInstantForTesting(true);
        // Wired as the program wires it, the setup assistant done before; the
        // loaders have filled this week's days.
        controller = testsupport::startWiredZolt(delegate, [](AppDelegate& d) {
            testsupport::wireZoltAfterSetup(d);
            // No event editor opens over the window for an event made here: the
            // week view's own part of creating events is checked, with the main
            // window staying key (the editor's part is the events module's).
            EventEditorHooks::setShared(nullptr);
        });
        ASSERT_TRUE(controller);
        window = controller->window();
        settle();
        week = qobject_cast<WeekView*>(controller->currentWeekView());
        ASSERT_TRUE(week);
    }
    void TearDown() override { closeWiredZolt(); }

    // Lets queued input and calls run: waits until a call queued now has run,
    // the kit's queue holds no input, no animation holds it and the week shown
    // is in no gesture.
    void settle() {
        ASSERT_TRUE(testsupport::runQueuedCalls());
        kit::Application& app = kit::Application::shared();
        ASSERT_TRUE(testsupport::waitUntil([&] {
            auto* shown = qobject_cast<WeekView*>(controller->currentWeekView());
            return !app.holdsInput() &&
                   !app.nextEventMatchingMask(kit::EventMasks::Any, 0.0, false) &&
                   !(shown && shown->inModalGesture());
        }));
    }

    // Fills the store's folder and the settings before the program starts;
    // by default one calendar, Work.
    virtual void prepareStore() {
        storeFiles.addCalendar(QStringLiteral("work"), QStringLiteral("Work"),
                               QStringLiteral("#3366CC"));
    }

    // The program's store opens on first use, read at once; a test may open it
    // otherwise before the program starts.
    virtual void openStore() {}

    WeekdayView* todaysColumn() const {
        for (WeekdayView* c : week->viewSet())
            if (c->date() && c->date()->isSameDateAs(MyDate::date())) return c;
        return nullptr;
    }

    kit::Window* window = nullptr;
    WeekView* week = nullptr;
};

}  // namespace wvwindow
