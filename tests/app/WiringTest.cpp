// The program's wiring: after it every entry of every services table is set,
// and an entry left empty is logged with its owner and name.

#include "app/Wiring.h"

#include "platform/foundation/Log.h"
#include "prefs/PrefsRefresh.h"
#include "shell/AppDelegate.h"
#include "shell/MainWindowCtrl.h"
#include "weekview/WeekView.h"

#include <gtest/gtest.h>

namespace {

TEST(WiringTest, LeavesNoEntryEmpty) {
    AppDelegate delegate;
    foundation::LogCapture log;
    wiring::wireZolt(delegate);
    EXPECT_EQ(wiring::unwiredEntries(delegate), QStringList());
    EXPECT_EQ(log.count(QStringLiteral("not wired")), 0)
        << log.lines().join(QLatin1Char('\n')).toStdString();
}

TEST(WiringTest, EachEmptyEntryIsLoggedWithItsOwnerAndName) {
    AppDelegate delegate;
    wiring::wireZolt(delegate);
    delegate.changeServices([](AppDelegate::Services& app) { app.showHelp = nullptr; });
    MainWindowCtrl::changeServices([](MainWindowCtrl::Services& window) {
        window.makeWeekView = nullptr;
    });
    WeekView::changeServices([](WeekView::Services& week) { week.showWeekViewPreferences = nullptr; });
    PrefsRefresh::changeServices(
        [](PrefsRefresh::Services& refresh) { refresh.eventEditorUpdatePreferences = nullptr; });

    foundation::LogCapture log;
    wiring::reportUnwiredEntries(delegate);
    EXPECT_EQ(log.lines(),
              QStringList({QStringLiteral("oops, AppDelegate::showHelp not wired"),
                           QStringLiteral("oops, MainWindowCtrl::makeWeekView not wired"),
                           QStringLiteral("oops, WeekView::showWeekViewPreferences not wired"),
                           QStringLiteral("oops, PrefsRefresh::eventEditorUpdatePreferences not wired")}));
}

}  // namespace
