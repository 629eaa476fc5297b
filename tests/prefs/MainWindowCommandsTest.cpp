// Every command of the main window's menus and toolbar, chosen once in the
// window the program builds (its panes, the source list, the sheets and
// windows the commands open), with a calendar of the source list as what Edit
// and Information act on: none of them may fail to reach what answers it.

#include "data/CalendarSources.h"
#include "data/SourceSheetHooks.h"
#include "data/YearViewEventLoader.h"
#include "events/DayPopupController.h"
#include "events/EventHoverController.h"
#include "events/EventSheetController.h"
#include "events/NotesPopupController.h"
#include "platform/foundation/Defaults.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Threads.h"
#include "platform/kit/Action.h"
#include "platform/kit/Animation.h"
#include "platform/kit/Control.h"
#include "platform/kit/Menu.h"
#include "platform/kit/MenuItem.h"
#include "platform/kit/ModalSession.h"
#include "platform/kit/Perform.h"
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
#include "sources/BirthdaySheetController.h"
#include "sources/CalSourceHoverController.h"
#include "sources/CalendarSheetController.h"
#include "sources/CalendarSourceOutlineView.h"
#include "sources/FindPanelController.h"
#include "sources/HolidaySheetController.h"
#include "sources/MarkerSheetController.h"
#include "sources/PurgeSheetController.h"
#include "support/StoreBuilder.h"
#include "support/TestSupport.h"
#include "support/WiredZolt.h"
#include "weekview/WeekView.h"
#include "yearview/YearView.h"
#include "yearview/YearViewScroller.h"

#include <QApplication>
#include <QDate>
#include <QDialog>
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace {

class MainWindowCommandsFixture : public testsupport::WiredZoltFixture {
protected:
    void SetUp() override {
        prepareWorkStore();
        beforeStart();
        controller = testsupport::startWiredZolt(delegate, [this](AppDelegate&) { wire(); });
        ASSERT_TRUE(controller);
        // Dialogs and modal windows a command opens are dismissed as soon as
        // they run.
        dismisser.setInterval(50);
        QObject::connect(&dismisser, &QTimer::timeout, [] { dismissModals(); });
        dismisser.start();
    }
    void TearDown() override {
        dismisser.stop();
        closeSheet();
        closeWiredZolt();
    }

    // What a fixture adds to the store and the settings before the program starts.
    virtual void beforeStart() {}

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

    QTimer dismisser;
    int chosen = 0;
};

// Every item of the menu and its submenus.
void collectItems(kit::Menu* menu, std::vector<kit::MenuItem*>& items) {
    if (!menu) return;
    for (kit::MenuItem* item : menu->itemArray()) {
        items.push_back(item);
        collectItems(item->submenu(), items);
    }
}

// The view and every view below it.
void collectViews(kit::View* view, std::vector<kit::View*>& views) {
    if (!view) return;
    views.push_back(view);
    for (kit::View* subview : view->subviews()) collectViews(subview, views);
}

// Expects that every item's and every shown control's action of the window is taken
// by its target, or without one by a view of the window, the window's
// delegate, `owner` or the application's delegate; answers how many actions
// were checked.
int expectEveryActionAnswered(kit::Window* window, std::vector<kit::MenuItem*> items,
                              QObject* owner = nullptr) {
    std::vector<kit::View*> views;
    collectViews(window->contentView(), views);
    std::vector<QObject*> responders(views.begin(), views.end());
    for (QObject* other : {static_cast<QObject*>(window), window->delegate(), owner,
                           kit::Action::applicationDelegate()})
        if (other) responders.push_back(other);

    struct Named {
        QString what;
        QObject* target;
        QByteArray action;
    };
    std::vector<Named> named;
    for (kit::View* view : views) collectItems(qobject_cast<kit::Menu*>(view->menu()), items);
    for (kit::MenuItem* item : items)
        named.push_back(
            {QStringLiteral("menu item ") + item->title(), item->target(), item->action()});
    if (kit::Toolbar* toolbar = window->toolbar())
        for (kit::ToolbarItem* item : toolbar->items())
            named.push_back({QStringLiteral("toolbar item ") + item->itemIdentifier(),
                             item->target(), item->action()});
    // A control that stays hidden (the entry list sheets' Help button) is
    // never clicked.
    for (kit::View* view : views)
        if (auto* control = qobject_cast<kit::Control*>(view); control && !control->isHidden())
            named.push_back({QStringLiteral("control ") +
                                 QString::fromLatin1(control->metaObject()->className()),
                             control->target(), control->action()});

    int checked = 0;
    for (const Named& each : named) {
        if (each.action.isEmpty()) continue;
        ++checked;
        bool answered = false;
        if (each.target)
            answered = kit::respondsTo(each.target, each.action.constData());
        else
            for (QObject* responder : responders)
                answered = answered || kit::respondsTo(responder, each.action.constData());
        EXPECT_TRUE(answered) << each.what.toStdString() << ": nobody takes \""
                              << each.action.toStdString() << "\"";
    }
    return checked;
}

kit::MenuItem* itemWithTag(kit::Menu* menu, int tag) {
    std::vector<kit::MenuItem*> items;
    collectItems(menu, items);
    for (kit::MenuItem* item : items)
        if (item->tag() == tag) return item;
    return nullptr;
}

}  // namespace

// Every action the window's menus, toolbar, context menus and controls are
// given by name is one that its target has; an item without a target has an
// action that a view of the window, the window's delegate or the
// application's delegate takes. A misspelt action would leave a dead item.
TEST_F(MainWindowCommandsFixture, EveryActionOfTheWindowIsAnsweredByAResponder) {
    kit::Window* window = controller->window();
    std::vector<kit::MenuItem*> items;
    collectItems(controller->mainMenu(), items);
    auto* scroller = qobject_cast<YearViewScroller*>(controller->calYearScroller());
    auto* week = qobject_cast<WeekView*>(controller->currentWeekView());
    ASSERT_TRUE(scroller && week);
    collectItems(scroller->contextMenu(), items);
    collectItems(week->contextMenu(), items);
    collectItems(week->contextMenuForTitle(), items);
    EXPECT_GT(expectEveryActionAnswered(window, items), 40);
}

// The same for the controls of the program's other windows, panels and sheets.
TEST_F(MainWindowCommandsFixture, EveryActionOfTheOtherWindowsIsAnsweredByAResponder) {
    const std::pair<const char*, std::function<kit::WindowController*()>> controllers[] = {
        {"find panel", [] { return FindPanelController::sharedWinController(); }},
        {"event delete sheet", [] { return EventSheetController::sharedWinController(); }},
        {"day popup", [] { return DayPopupController::sharedWinController(); }},
        {"notes popup", [] { return NotesPopupController::sharedWinController(); }},
        {"event hover", [] { return EventHoverController::sharedWinController(); }},
        {"calendar hover", [] { return CalSourceHoverController::sharedWinController(); }},
        {"calendar sheet", [] { return CalendarSheetController::sharedWinController(); }},
        {"marker sheet", [] { return MarkerSheetController::sharedWinController(); }},
        {"holiday sheet", [] { return HolidaySheetController::sharedWinController(); }},
        {"birthday sheet", [] { return BirthdaySheetController::sharedWinController(); }},
        {"purge sheet", [] { return PurgeSheetController::sharedWinController(); }},
        {"setup assistant", [] { return SetupWinController::sharedWinController(); }},
        {"about window", [] { return AboutWinController::sharedWinController(); }},
        {"help window", [] { return HelpWinController::sharedWinController(); }},
    };
    int checked = 0;
    for (const auto& [name, make] : controllers) {
        SCOPED_TRACE(name);
        kit::WindowController* owner = make();
        ASSERT_TRUE(owner && owner->window());
        checked += expectEveryActionAnswered(owner->window(), {}, owner);
    }
    EXPECT_GT(checked, 40);
    NotesPopupController::resetSharedWinController();
    EventSheetController::resetSharedWinController();
    HolidaySheetController::resetSharedWinController();
    BirthdaySheetController::resetSharedWinController();
    PurgeSheetController::resetSharedWinController();
}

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
    ASSERT_TRUE(testsupport::waitUntilFocused(window->widget()));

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
            ASSERT_TRUE(testsupport::waitUntilFocused(window->widget()));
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

namespace {

// Marker identifiers: 32 characters each.
const QString kKeptMarker = QStringLiteral("2222222222222222222222222222222A");
const QString kGoneMarker = QStringLiteral("DEADDEADDEADDEADDEADDEADDEADDEAD");

// A store with a calendar of marks: one of a marker the settings define and
// one of a marker that is gone, both this year.
class CheckConsistencyFixture : public MainWindowCommandsFixture {
protected:
    void beforeStart() override {
        storeFiles.addCalendar(QStringLiteral("marks"), QStringLiteral("Marks"));
        mark(QStringLiteral("kept"), kKeptMarker, 3);
        mark(QStringLiteral("orphan"), kGoneMarker, 4);
        const QDateTime newYear(QDate(year, 1, 1), QTime(0, 0));
        foundation::Defaults::standard().setObject(
            CalendarSources::kMarkersPrefs,
            QVariantMap{{kKeptMarker,
                         QVariantMap{{QStringLiteral("Name"), QStringLiteral("Kept")},
                                     {QStringLiteral("Selected"), true},
                                     {QStringLiteral("Description"), QString()},
                                     {QStringLiteral("Color"), QStringLiteral("255 0 0 1.000000")},
                                     {QStringLiteral("Type"), qint64(2)},
                                     {QStringLiteral("Calendar"), QStringLiteral("marks")},
                                     {QStringLiteral("First"), double(newYear.toSecsSinceEpoch())},
                                     {QStringLiteral("Last"), double(newYear.toSecsSinceEpoch())},
                                     {QStringLiteral("Sequence"), qint64(0)}}}});
    }

    // A mark of the marker on the first of the month, in "<name>.ics".
    void mark(const QString& name, const QString& marker, int month) {
        const QDate day(year, month, 1);
        storeFiles.addEvent(QStringLiteral("marks"), name,
                            testsupport::eventFile(
                                name, {QStringLiteral("LOCATION:Zolt:") + marker,
                                       QStringLiteral("DTSTART;VALUE=DATE:") +
                                           day.toString(QStringLiteral("yyyyMMdd")),
                                       QStringLiteral("DTEND;VALUE=DATE:") +
                                           day.addDays(1).toString(QStringLiteral("yyyyMMdd"))}));
    }
    QString markFile(const QString& name) const {
        return storeFiles.file(QStringLiteral("marks/") + name + QStringLiteral(".ics"));
    }

    const int year = QDate::currentDate().year();
};

}  // namespace

// File > Check Consistency, chosen in the window the program builds, does what
// its command does: the marks of markers that are gone leave the store, the
// marks of defined markers stay.
TEST_F(CheckConsistencyFixture, TheMenuItemRemovesTheMarksOfMarkersThatAreGone) {
    ASSERT_TRUE(QFileInfo::exists(markFile(QStringLiteral("orphan"))));
    kit::MenuItem* item = itemWithTag(controller->mainMenu(), MainWindowCtrl::kTagCheckConsistency);
    ASSERT_TRUE(item && item->menu());
    EXPECT_EQ(item->title(), QStringLiteral("Check Consistency"));
    item->menu()->validateItems();
    ASSERT_TRUE(item->isEnabled());
    ASSERT_TRUE(item->performAction());

    EXPECT_TRUE(testsupport::waitUntil(
        [&] { return !QFileInfo::exists(markFile(QStringLiteral("orphan"))); }));
    // The check is over when its job is.
    EXPECT_TRUE(testsupport::waitUntil([] { return YearViewEventLoader::taskCounts().toDo == 0; }));
    EXPECT_TRUE(QFileInfo::exists(markFile(QStringLiteral("kept"))));
}

namespace {

// The title and text of the message sheet up on the main window, once it is
// the one titled `title`; empty when none comes.
QString messageOnceUp(MainWindowCtrl* controller, const QString& title) {
    const auto up = [&] {
        const kit::Alert* alert = controller->shownMessage();
        return alert && alert->messageText() == title;
    };
    if (!testsupport::waitUntil(up, 20.0)) return QString();
    return controller->shownMessage()->informativeText();
}

// The consistency check over a store that also holds a file it cannot read.
class CheckConsistencyWithUnreadableFileFixture : public CheckConsistencyFixture {
protected:
    void beforeStart() override {
        CheckConsistencyFixture::beforeStart();
        storeFiles.addEvent(QStringLiteral("marks"), QStringLiteral("broken"),
                            QByteArray("BEGIN:VCALENDAR\nno end\n"));
    }
};

}  // namespace

// The check says in the window what it found: the orphaned marks it removed,
// and, run again, that all is consistent.
TEST_F(CheckConsistencyFixture, TheCheckSaysWhatItFoundAndThatAllIsWell) {
    const QString title = QStringLiteral("Consistency Check");
    const auto check = [&] {
        kit::MenuItem* item =
            itemWithTag(controller->mainMenu(), MainWindowCtrl::kTagCheckConsistency);
        return item && item->performAction();
    };
    ASSERT_TRUE(check());
    QString text = messageOnceUp(controller, title);
    EXPECT_TRUE(text.contains(QStringLiteral("Removed 1 orphaned mark(s)"))) << text.toStdString();
    EXPECT_FALSE(QFileInfo::exists(markFile(QStringLiteral("orphan"))));
    closeSheet();

    ASSERT_TRUE(check());
    text = messageOnceUp(controller, title);
    EXPECT_TRUE(text.startsWith(QStringLiteral("All calendars are consistent")))
        << text.toStdString();
    EXPECT_TRUE(QFileInfo::exists(markFile(QStringLiteral("kept"))));
}

// Files the store cannot read are part of what the check found; they are
// left as they are.
TEST_F(CheckConsistencyWithUnreadableFileFixture, TheCheckNamesFilesThatCannotBeRead) {
    const QString broken = markFile(QStringLiteral("broken"));
    // The same files are named at start-up.
    ASSERT_FALSE(messageOnceUp(controller, QStringLiteral("Some Events Are Not Shown")).isEmpty());
    closeSheet();
    kit::MenuItem* item = itemWithTag(controller->mainMenu(), MainWindowCtrl::kTagCheckConsistency);
    ASSERT_TRUE(item && item->performAction());
    const QString text = messageOnceUp(controller, QStringLiteral("Consistency Check"));
    EXPECT_TRUE(text.contains(QStringLiteral("Removed 1 orphaned mark(s)"))) << text.toStdString();
    EXPECT_TRUE(text.contains(broken + QStringLiteral(": it "))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("All calendars are consistent")));
    QFile file(broken);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("BEGIN:VCALENDAR\nno end\n"));
}
