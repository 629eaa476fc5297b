// Every command of the main window's menus and toolbar, chosen once in the
// window the program builds (its panes, the source list, the sheets and
// windows the commands open), with a calendar of the source list as what Edit
// and Information act on: none of them may fail to reach what answers it.

#include "data/CalendarSources.h"
#include "data/SourceSheetHooks.h"
#include "data/YearViewEventLoader.h"
#include "events/DayPopupController.h"
#include "events/EventHoverController.h"
#include "platform/foundation/Defaults.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Threads.h"
#include "platform/kit/Action.h"
#include "platform/kit/Animation.h"
#include "platform/kit/Menu.h"
#include "platform/kit/MenuItem.h"
#include "platform/kit/ModalSession.h"
#include "platform/kit/PrintInfo.h"
#include "platform/kit/Sheet.h"
#include "platform/kit/Toolbar.h"
#include "platform/kit/ToolbarItem.h"
#include "platform/kit/Window.h"
#include "platform/store/Store.h"
#include "prefs/AboutWinController.h"
#include "prefs/HelpWinController.h"
#include "prefs/SetupWinController.h"
#include "shell/AppDelegate.h"
#include "shell/MainWindowCtrl.h"
#include "sources/CalSourceHoverController.h"
#include "sources/CalendarSheetController.h"
#include "sources/CalendarSourceOutlineView.h"
#include "sources/FindPanelController.h"
#include "sources/MarkerSheetController.h"
#include "support/StoreBuilder.h"
#include "support/TestSupport.h"
#include "support/WiredZolt.h"
#include "weekview/WeekView.h"
#include "yearview/YearView.h"
#include "yearview/YearViewScroller.h"

#include <QApplication>
#include <QDialog>
#include <QFileInfo>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace {

class MainWindowCommandsFixture : public ::testing::Test {
protected:
    void SetUp() override {
        calstore::Store::setDefaultStore(nullptr);
        foundation::Defaults::resetStandard(dir.file(QStringLiteral("Defaults.plist")));
        storeFiles.addCalendar(QStringLiteral("work"), QStringLiteral("Work"),
                               QStringLiteral("#3366CC"));
        kit::Animation::setInstantForTesting(true);
        MainWindowCtrl::resetSharedWinController();
        delegate = std::make_unique<AppDelegate>();
        kit::Action::setApplicationDelegate(delegate.get());
        wire();
        delegate->awakeFromNib();
        delegate->applicationWillFinishLaunching();
        delegate->applicationDidFinishLaunching();
        controller = MainWindowCtrl::sharedWinController();
        ASSERT_TRUE(controller && controller->window());
        ASSERT_TRUE(
            testsupport::waitUntil([] { return YearViewEventLoader::taskCounts().toDo == 0; }));
        // Dialogs and modal windows a command opens are dismissed as soon as
        // they run.
        dismisser.setInterval(50);
        QObject::connect(&dismisser, &QTimer::timeout, [] { dismissModals(); });
        dismisser.start();
    }
    void TearDown() override {
        dismisser.stop();
        testsupport::releaseCalendarSources(delegate.get());
        closeSheet();
        if (controller && controller->window()) controller->window()->close();
        foundation::waitForThreads(10.0);
        testsupport::runQueuedCalls();
        MainWindowCtrl::resetSharedWinController();
        MainWindowCtrl::changeServices([](auto& s) { s = {}; });
        YearViewScroller::changeServices([](auto& s) { s = {}; });
        WeekView::changeServices([](auto& s) { s = {}; });
        CalendarSources::changeServices([](auto& s) { s = {}; });
        SourceSheetHooks::setShared(nullptr);
        kit::Action::setApplicationDelegate(nullptr);
        delegate.reset();
        AboutWinController::resetSharedWinControllerForTesting();
        HelpWinController::resetSharedWinControllerForTesting();
        SetupWinController::resetSharedWinController();
        CalendarSheetController::resetSharedWinController();
        MarkerSheetController::resetSharedWinController();
        FindPanelController::resetSharedWinController();
        EventHoverController::resetSharedWinController();
        CalSourceHoverController::resetSharedWinController();
        DayPopupController::resetSharedWinController();
        kit::Animation::setInstantForTesting(false);
        calstore::Store::setDefaultStore(nullptr);
        foundation::Defaults::resetStandard();
    }

    // The views, entries and windows the commands reach, as the program wires
    // them; the setup assistant finds every store defined.
    void wire() { testsupport::wireZoltAfterSetup(*delegate); }

    static void dismissModals() {
        if (kit::ModalSession::isRunning()) kit::ModalSession::abortModal();
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
            dialog->reject();
    }
    void closeSheet() {
        if (!controller || !controller->window()) return;
        if (kit::Window* sheet = kit::Sheet::attachedSheet(controller->window()))
            kit::Sheet::endSheet(sheet, kit::ModalSession::Cancel);
    }

    // The Work calendar's row selected in the source list, which makes the
    // source list what Edit and Information act on.
    void selectCalendarRow() {
        auto* outline = qobject_cast<CalendarSourceOutlineView*>(controller->calOLView());
        ASSERT_TRUE(outline);
        for (int row = 0; row < outline->numberOfRows(); ++row) {
            const SourceListItemPtr item = outline->itemAtRow(row);
            if (auto calendar = sourceItemAs<Calendar>(item);
                calendar && calendar->title() == QStringLiteral("Work")) {
                outline->deselectAll();
                outline->selectRow(row);
                ASSERT_EQ(controller->currentGlobalObjectController(), controller->calSourceView());
                return;
            }
        }
        FAIL() << "no row of the Work calendar";
    }

    // Runs one command, then dismisses what it opened on the window.
    void choose(const QString& what, const std::function<bool()>& command) {
        SCOPED_TRACE(what.toStdString());
        ASSERT_NO_FATAL_FAILURE(selectCalendarRow());
        foundation::LogCapture log;
        command();
        testsupport::runQueuedCalls();
        closeSheet();
        for (const QString& line : log.lines())
            EXPECT_FALSE(line.startsWith(QStringLiteral("oops,"))) << line.toStdString();
        ++chosen;
    }

    // Every item of the menu and its submenus but Quit; Close Window is kept
    // for last, since the window is gone after it.
    void chooseAll(kit::Menu* menu, kit::MenuItem*& closeWindow) {
        for (kit::MenuItem* item : menu->itemArray()) {
            if (item->isSeparatorItem()) continue;
            if (item->hasSubmenu()) {
                chooseAll(item->submenu(), closeWindow);
                continue;
            }
            if (item->tag() == MainWindowCtrl::kTagQuit) continue;
            if (item->tag() == MainWindowCtrl::kTagCloseWindow) {
                closeWindow = item;
                continue;
            }
            choose(item->title(), [&] {
                menu->validateItems();
                return item->isEnabled() && item->performAction();
            });
        }
    }

    testsupport::TempDir dir;
    testsupport::StoreBuilder storeFiles{dir.file(QStringLiteral("store"))};
    testsupport::ScopedEnv storeDir{"ZOLT_STORE_DIR", dir.file(QStringLiteral("store"))};
    testsupport::ScopedEnv defaults{"ZOLT_DEFAULTS", dir.file(QStringLiteral("Defaults.plist"))};
    testsupport::ScopedEnv cloud{"ZOLT_CLOUD_DIR", dir.file(QStringLiteral("cloud"))};
    std::unique_ptr<AppDelegate> delegate;
    MainWindowCtrl* controller = nullptr;
    QTimer dismisser;
    int chosen = 0;
};

}  // namespace

TEST_F(MainWindowCommandsFixture, EveryMenuAndToolbarCommandReachesWhatAnswersIt) {
    kit::Toolbar* toolbar = controller->window()->toolbar();
    ASSERT_TRUE(toolbar);
    for (kit::ToolbarItem* item : toolbar->items()) {
        if (item->action().isEmpty() && !item->target()) continue;
        choose(item->itemIdentifier(), [&] { return item->performAction(); });
    }
    ASSERT_TRUE(controller->mainMenu());
    kit::MenuItem* closeWindow = nullptr;
    chooseAll(controller->mainMenu(), closeWindow);
    ASSERT_TRUE(closeWindow);
    choose(closeWindow->title(), [&] { return closeWindow->performAction(); });
    EXPECT_GT(chosen, 30);
}

// Each key a menu shows reaches its command whichever pane has the keyboard:
// the year page, the week or the source list.
TEST_F(MainWindowCommandsFixture, EveryMenuKeyWorksFromEveryPane) {
    kit::Window* window = controller->window();
    window->makeKeyAndOrderFront();
    window->widget()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window->widget()));

    // Every item with a key but Quit and Close Window counts what reaches it.
    std::map<int, int> reached;
    std::vector<kit::MenuItem*> keyed;
    std::function<void(kit::Menu*)> collect = [&](kit::Menu* menu) {
        for (kit::MenuItem* item : menu->itemArray()) {
            if (kit::Menu* submenu = item->submenu()) collect(submenu);
            if (item->shortcut().isEmpty() || item->tag() == MainWindowCtrl::kTagQuit ||
                item->tag() == MainWindowCtrl::kTagCloseWindow)
                continue;
            const int tag = item->tag();
            item->setActionHandler([&reached, tag](QObject*) { ++reached[tag]; });
            keyed.push_back(item);
        }
    };
    collect(controller->mainMenu());
    ASSERT_GE(keyed.size(), 10u);

    auto* scroller = qobject_cast<YearViewScroller*>(controller->calYearScroller());
    ASSERT_TRUE(scroller && scroller->yearView(1));
    const std::pair<const char*, kit::View*> panes[] = {
        {"year page", scroller->yearView(1)},
        {"week", controller->currentWeekView()},
        {"source list", controller->calOLView()},
    };
    for (const auto& [name, pane] : panes) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(pane);
        ASSERT_TRUE(window->makeFirstResponder(pane));
        for (kit::MenuItem* item : keyed) {
            SCOPED_TRACE(item->title().toStdString());
            reached.clear();
            const QKeyCombination key = item->shortcut()[0];
            QWidget* focus = QApplication::focusWidget();
            QTest::keyClick(focus ? focus : window->widget(), key.key(), key.keyboardModifiers());
            EXPECT_EQ(reached[item->tag()], 1) << item->shortcut().toString().toStdString();
        }
    }
}

// The keys of Print Week, Today, Week Only and Year Only do what their
// commands do, whichever pane has the keyboard: the week is printed, today's
// year and week come back, the other pane folds away.
TEST_F(MainWindowCommandsFixture, PrintTodayAndThePaneKeysActFromEveryPane) {
    kit::Window* window = controller->window();
    auto* scroller = qobject_cast<YearViewScroller*>(controller->calYearScroller());
    auto* week = qobject_cast<WeekView*>(controller->currentWeekView());
    ASSERT_TRUE(scroller && week);
    // The shared print information is the program's again after the test.
    struct SavedPrintInfo {
        kit::PrintInfo info = kit::PrintInfo::shared();
        ~SavedPrintInfo() { kit::PrintInfo::setShared(info); }
    } saved;
    const MyDatePtr today = MyDate::date();
    const MyDatePtr later = today->dateByAddingYearsMonthsDays(2, 0, 0);
    QString pdf;
    int printed = 0;

    struct Key {
        const char* name;
        QKeyCombination key;
        std::function<void()> before;
        std::function<void()> check;
    };
    const Key keys[] = {
        {"Print Week", Qt::CTRL | Qt::Key_P,
         [&] {
             // Printed into a file, so that no print panel waits for an answer.
             pdf = dir.file(QStringLiteral("week-%1.pdf").arg(++printed));
             kit::PrintInfo info;
             info.setJobDisposition(kit::PrintInfo::Disposition::Save);
             info.setSavePath(pdf);
             kit::PrintInfo::setShared(info);
         },
         [&] {
             kit::PrintInfo::setShared(saved.info);
             EXPECT_GT(QFileInfo(pdf).size(), 0);
         }},
        {"Today", Qt::CTRL | Qt::Key_T,
         [&] {
             scroller->moveViewsToYear(later->yearNum());
             week->moveToWeekOf(later);
             ASSERT_NE(scroller->yearView(1)->year(), today->yearNum());
             ASSERT_FALSE(week->referenceDate()->isSameDateAs(week->newReferenceDateForDay(today)));
         },
         [&] {
             ASSERT_TRUE(scroller->yearView(1));
             EXPECT_EQ(scroller->yearView(1)->year(), today->yearNum());
             ASSERT_TRUE(week->referenceDate());
             EXPECT_TRUE(week->referenceDate()->isSameDateAs(week->newReferenceDateForDay(today)))
                 << week->referenceDate()->description().toStdString();
         }},
        {"Week Only",
         Qt::CTRL | Qt::Key_2,
         {},
         [&] {
             EXPECT_FALSE(controller->yearViewVisible());
             EXPECT_TRUE(controller->weekViewVisible());
         }},
        {"Year Only",
         Qt::CTRL | Qt::Key_1,
         {},
         [&] {
             EXPECT_TRUE(controller->yearViewVisible());
             EXPECT_FALSE(controller->weekViewVisible());
         }},
    };
    // The pane is looked up for each key: moving to another year makes new pages.
    const std::pair<const char*, std::function<kit::View*()>> panes[] = {
        {"year page", [&]() -> kit::View* { return scroller->yearView(1); }},
        {"week", [&]() -> kit::View* { return controller->currentWeekView(); }},
        {"source list", [&]() -> kit::View* { return controller->calOLView(); }},
    };
    for (const auto& [paneName, paneNow] : panes) {
        SCOPED_TRACE(paneName);
        for (const Key& key : keys) {
            SCOPED_TRACE(key.name);
            // Both panes open, the window active and the pane holding the keyboard.
            scroller->showYearView(nullptr);
            scroller->ensureWeekViewVisibility();
            ASSERT_TRUE(controller->yearViewVisible() && controller->weekViewVisible());
            if (key.before) key.before();
            window->makeKeyAndOrderFront();
            window->widget()->activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(window->widget()));
            kit::View* pane = paneNow();
            ASSERT_TRUE(pane);
            ASSERT_TRUE(window->makeFirstResponder(pane));
            QWidget* focus = QApplication::focusWidget();
            ASSERT_TRUE(focus);
            QTest::keyClick(focus, key.key.key(), key.key.keyboardModifiers());
            testsupport::runQueuedCalls();
            key.check();
        }
    }
}
