// The program's wiring: after it every entry of every services table is set
// and every interface to a module above has its implementation; an entry left
// empty is logged with its owner and name, an interface by its name.

#include "app/Wiring.h"

#include "data/EventFinder.h"
#include "data/SourceSheetHooks.h"
#include "platform/foundation/Log.h"
#include "prefs/PrefsRefresh.h"
#include "shell/AppDelegate.h"
#include "shell/DayPopupHooks.h"
#include "shell/MainWindowCtrl.h"
#include "shell/MainWindowViews.h"
#include "shell/SetupAssistantHooks.h"
#include "sources/SourceSheetBuilder.h"
#include "weekview/WeekView.h"
#include "yearview/YearPageJobHooks.h"

#include <gtest/gtest.h>

namespace {

// Wires a fresh delegate, then checks two things: the list that unwiredEntries returns, and the
// captured log. The log text goes into the failure message, so any "not wired" line shows which
// entry was left empty.
TEST(WiringTest, LeavesNoEntryEmpty) {
    AppDelegate delegate;
    foundation::LogCapture log;
    wiring::wireZolt(delegate);
    EXPECT_EQ(wiring::unwiredEntries(delegate), QStringList());
    EXPECT_EQ(log.count(QStringLiteral("not wired")), 0)
        << log.lines().join(QLatin1Char('\n')).toStdString();
}

// After full wiring, empties one entry in each of the four services tables, the year-pages
// provider, the help handler and five shared interfaces. The report must then name exactly these,
// services entries as owner::name and interfaces by name alone.
TEST(WiringTest, EachEmptyEntryAndInterfaceIsLoggedByName) {
    AppDelegate delegate;
    wiring::wireZolt(delegate);
    delegate.changeServices([](AppDelegate::Services& app) { app.showHelp = nullptr; });
    MainWindowCtrl::changeServices(
        [](MainWindowCtrl::Services& window) { window.showFindPanel = nullptr; });
    WeekView::changeServices(
        [](WeekView::Services& week) { week.showWeekViewPreferences = nullptr; });
    PrefsRefresh::changeServices(
        [](PrefsRefresh::Services& refresh) { refresh.eventEditorUpdatePreferences = nullptr; });
    EventFinder::setYearPagesProvider(nullptr);
    sourcesheets::setHelpHandler(nullptr);
    DayPopupHooks::setShared(nullptr);
    MainWindowViews::setShared(nullptr);
    SetupAssistantHooks::setShared(nullptr);
    SourceSheetHooks::setShared(nullptr);
    YearPageJobHooks::setShared(nullptr);

    // The capture starts only after the clearing, so the comparison sees only the lines that
    // reportUnwiredEntries writes.
    foundation::LogCapture log;
    wiring::reportUnwiredEntries(delegate);
    const QStringList expected = {
        QStringLiteral("oops, AppDelegate::showHelp not wired"),
        QStringLiteral("oops, MainWindowCtrl::showFindPanel not wired"),
        QStringLiteral("oops, WeekView::showWeekViewPreferences not wired"),
        QStringLiteral("oops, PrefsRefresh::eventEditorUpdatePreferences not wired"),
        QStringLiteral("oops, EventFinder::yearPagesProvider not wired"),
        QStringLiteral("oops, sourcesheets::helpHandler not wired"),
        QStringLiteral("oops, MainWindowViews not wired"),
        QStringLiteral("oops, DayPopupHooks not wired"),
        QStringLiteral("oops, SourceSheetHooks not wired"),
        QStringLiteral("oops, SetupAssistantHooks not wired"),
        QStringLiteral("oops, YearPageJobHooks not wired"),
    };
    // Compared as a whole list, so an extra line, a missing line or a changed order all fail.
    // MainWindowViews is expected before DayPopupHooks although it was cleared after it: the order
    // comes from the report, not from the order of clearing.
    EXPECT_EQ(log.lines(), expected);
}

}  // namespace
