// The main window controller: the window it builds, the enabling of its toolbar
// and menu items, the title on today's date, the Add menu from the calendar
// groups, the key hand-off to popups, the progress strip's slides, printing the
// week into a PDF, and the commands it forwards to the views.

#include "data/CalendarSources.h"
#include "data/YearViewEventLoader.h"
#include "platform/foundation/Defaults.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/kit/Animation.h"
#include "platform/kit/Application.h"
#include "platform/kit/Graphics.h"
#include "platform/kit/Menu.h"
#include "platform/kit/MenuItem.h"
#include "platform/kit/PrintInfo.h"
#include "platform/kit/Sheet.h"
#include "platform/kit/TextField.h"
#include "platform/kit/Toolbar.h"
#include "platform/kit/ToolbarItem.h"
#include "platform/kit/View.h"
#include "platform/store/Store.h"
#include "shell/AppDelegate.h"
#include "shell/DayPopupHooks.h"
#include "shell/EventHoverHooks.h"
#include "shell/MainWindowCtrl.h"
#include "shell/MainWindowViews.h"
#include "shell/NotesHoverHooks.h"
#include "shell/NotesPopupHooks.h"
#include "shell/YearPage.h"
#include "support/MainWindowViewStubs.h"
#include "support/StoreBuilder.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <thread>

using foundation::Defaults;
using foundation::LogCapture;

namespace {

// What the fake views were asked, in order, across all of them.
QStringList calls;

// The year area: answers which panes are open and records what it is told.
class FakeYearArea : public testsupport::StubYearArea {
public:
    using StubYearArea::StubYearArea;
    bool yearOpen = true;
    bool weekOpen = true;
    QPointer<kit::View> page;
    bool eventsOnMainThread = false;

    bool yearViewVisible() const override { return yearOpen; }
    bool weekViewVisible() const override { return weekOpen; }
    kit::View* currentYearView() const override { return page; }
    void setYearSubviews() override { calls << "area.setYearSubviews"; }
    void loadPreferences() override { calls << "area.loadPreferences"; }
    void setWeekSubview(kit::View*) override { calls << "area.setWeekSubview"; }
    void setSplitSuperview(kit::View*) override { calls << "area.setSplitSuperview"; }
    void windowDidResize() override { calls << "area.windowDidResize"; }
    void showWeekView(QObject*) override { calls << "area.showWeekView"; }
    void showYearView(QObject*) override { calls << "area.showYearView"; }
    void ensureWeekViewVisibility() override { calls << "area.ensureWeekViewVisibility"; }
    void moveViewsToYear(int year) override {
        calls << QStringLiteral("area.moveViewsToYear %1").arg(year);
    }
    void eventsUpdated(const QVariantMap& changes) override {
        eventsOnMainThread = foundation::isMainThread();
        calls << QStringLiteral("area.eventsUpdated %1").arg(changes.keys().join(','));
    }
    void calendarsRemoved(const std::vector<CalendarPtr>& calendars) override {
        calls << QStringLiteral("area.calendarsRemoved %1").arg(calendars.size());
    }
};

// A year page: the first responder of the window, with its year.
class FakePage : public kit::View, public YearPage {
public:
    using kit::View::View;
    QList<int> keys;
    bool acceptsFirstResponder() override { return true; }
    void keyDown(const kit::Event& e) override { keys << e.keyCode(); }
    int year() const override { return 2031; }
    void invalidateEvents() override { calls << "page.invalidateEvents"; }
    void startLoadingEvents() override {}
};

class FakeWeekView : public testsupport::StubWeekPane {
public:
    using StubWeekPane::StubWeekPane;
    bool canCreate = true;
    MyDatePtr reference = MyDate::dateWithDayMonthYear(9, 6, 2031);
    bool canCreateNewEvent() const override { return canCreate; }
    void createNewEvent() override { calls << "week.createNewEvent"; }
    void loadPreferences() override { calls << "week.loadPreferences"; }
    void applicationFinishedLaunching() override { calls << "week.applicationFinishedLaunching"; }
    void repositionViewsDuringResize() override { calls << "week.repositionViewsDuringResize"; }
    void forcedRedraw() override { calls << "week.forcedRedraw"; }
    void cmiShow5dayWeek(QObject*) override { calls << "week.cmiShow5dayWeek"; }
    MyDatePtr referenceDate() const override { return reference; }
    void moveToWeekOf(const MyDatePtr& date) override {
        calls
            << QStringLiteral("week.moveToWeekOf %1.%2.").arg(date->dayNum()).arg(date->monthNum());
    }
};

class FakeSourceView : public testsupport::StubSourceColumn {
public:
    using StubSourceColumn::StubSourceColumn;
    std::shared_ptr<CalendarSources> sources;
    QPointer<QObject> lastSender;
    void setCalendarSources(const std::shared_ptr<CalendarSources>& s) override { sources = s; }
    void setWindowKeyStatus(bool key) override {
        calls << QStringLiteral("source.setWindowKeyStatus %1").arg(key);
    }
    void cmiNewCalendar(QObject* sender) override {
        lastSender = sender;
        calls << "source.cmiNewCalendar";
    }
};

// Stands for the week's print view: draws a word, records the steps.
class FakePrintView : public testsupport::StubWeekPrintout {
public:
    using StubWeekPrintout::StubWeekPrintout;
    QSizeF adjustedTo;
    void drawRect(kit::Graphics& g, const QRectF&) override {
        g.setFillColor(QColor(200, 220, 255));
        g.fillRect(bounds());
        g.drawString(QStringLiteral("WeekOfPrinting"), QPointF(40, 40),
                     kit::TextAttributes(kit::Font::systemFont(36), Qt::black));
    }
    void openCacheWin() override { calls << "print.openCacheWin"; }
    void loadCacheImage() override { calls << "print.loadCacheImage"; }
    void adjustSizeTo(const QSizeF& size) override {
        adjustedTo = size;
        calls << "print.adjustSizeTo";
    }
    void purgeCacheImage() override { calls << "print.purgeCacheImage"; }
};

// Answers Info and Edit for its focus object.
// A day popup that takes the key codes of `takes` and notes what the window
// hands it in `calls`.
class FakeDayPopup final : public DayPopupHooks {
public:
    explicit FakeDayPopup(const QList<int>& takes) : takes_(takes) {}
    bool windowOpen() const override { return false; }
    void showWindowForCellInView(const std::shared_ptr<YearViewCell>&, YearView*) override {}
    void closeWindow(YearView*) override {}
    void reloadData() override {}
    bool scrollNotify(const kit::Event&) override { return false; }
    void originatingViewMoved() override { calls << "moved day popup"; }
    void loadPreferences() override {}
    void updatePreferences() override {}
    std::optional<kit::Event> keyPressed(const kit::Event& e) override {
        calls << QStringLiteral("popup %1").arg(e.keyCode());
        if (takes_.contains(e.keyCode())) return std::nullopt;
        return e;
    }

private:
    const QList<int>& takes_;
};

// An event hover that notes in `calls` that the window moved.
class FakeEventHover final : public EventHoverHooks {
public:
    bool windowOpen() const override { return false; }
    void showWindowForEventAtRectInView(const EventDayPtr&, const QRectF&, kit::View*) override {}
    void closeWindow(QObject*) override {}
    bool scrollNotify(const kit::Event&) override { return false; }
    void originatingViewMoved() override { calls << "moved event hover"; }
    void loadPreferences() override {}
    void updatePreferences() override {}
};

// A notes hover that notes in `calls` that the window moved.
class FakeNotesHover final : public NotesHoverHooks {
public:
    bool windowOpen() const override { return false; }
    void showWindowForCellAtRectInView(const std::shared_ptr<YearViewCell>&, const QRectF&,
                                       kit::View*) override {}
    void showWindowForCellAtRectInViewWithString(const std::shared_ptr<YearViewCell>&,
                                                 const QRectF&, kit::View*,
                                                 const QString&) override {}
    void showWindowInEditModeForCellAtRectInViewWithString(const std::shared_ptr<YearViewCell>&,
                                                           const QRectF&, kit::View*,
                                                           const QString&) override {}
    void closeWindow(QObject*) override {}
    void closeWindowIfNoHover(QObject*) override {}
    void triggerRectExited() override {}
    void originatingViewMoved() override { calls << "moved notes hover"; }
};

// A notes popup that notes in `calls` that the window moved.
class FakeNotesPopup final : public NotesPopupHooks {
public:
    bool windowOpen() const override { return false; }
    void showWindowForCellInViewWithString(const std::shared_ptr<YearViewCell>&, YearView*,
                                           const QString&) override {}
    void originatingViewMoved() override { calls << "moved notes popup"; }
};

class FocusController : public QObject {
    Q_OBJECT
public:
    QVariant got;
    Q_INVOKABLE void menuCommandEdit(const QVariant& object) {
        got = object;
        calls << "focus.menuCommandEdit";
    }
    Q_INVOKABLE void menuCommandInformation(const QVariant& object) {
        got = object;
        calls << "focus.menuCommandInformation";
    }
};

// A controller over fakes of the modules above the shell, with a delegate of its own for
// today's date and the model root.
class MainWindowCtrlFixture : public ::testing::Test {
protected:
    // Sets each test up with a preferences file in its own temporary directory, so frames,
    // splitter positions and date settings written by one test never reach the next. It also fixes
    // the delegate's today, installs view factories that build the fakes and keep pointers to
    // them, installs services that record into `calls`, and shares the four popup and hover fakes.
    // All of this must be in place before `make()`, because the controller takes these pieces when
    // it builds its window.
    void SetUp() override {
        // Defaults are reset to a file in the temp dir; TearDown resets them back to the standard
        // store after everything else is released.
        Defaults::resetStandard(dir.file(QStringLiteral("Defaults.plist")));
        calls.clear();
        delegate = std::make_unique<AppDelegate>();
        // Today is fixed here, and the title test checks it is what the window shows: day-first,
        // it appears as "5. March" with the year.
        delegate->today = MyDate::dateWithDayMonthYear(5, 3, 2031);
        auto views = std::make_shared<testsupport::ViewFactories>();
        // Builds the year area with a page that fills its frame and is a subview of the area, so
        // deleting the area also deletes its page. The page is also handed to the area as the view
        // it reports as current.
        views->yearScroller = [this](const QRectF& f) -> YearArea* {
            area = new FakeYearArea(f);
            page = new FakePage(QRectF(0, 0, f.width(), f.height()));
            area->addSubview(page);
            area->page = page;
            return area.data();
        };
        // Each factory stores what it makes in a QPointer member, which reads null once the view
        // is deleted. The test of vanished views depends on that.
        views->weekView = [this](const QRectF& f) -> WeekPane* {
            return (week = new FakeWeekView(f)).data();
        };
        views->sourceView = [this](const QRectF& f) -> SourceColumn* {
            return (source = new FakeSourceView(f)).data();
        };
        // Records the size the controller asks for, which the print test expects as "print.make
        // 2400x1700". It also keeps the week view it was handed, so the test can check it is the
        // window's week view.
        views->printView = [this](kit::View* weekView, const QSizeF& size) -> WeekPrintout* {
            calls << QStringLiteral("print.make %1x%2").arg(size.width()).arg(size.height());
            printedWeek = weekView;
            return (printView = new FakePrintView(QRectF(0, 0, 960, 680))).data();
        };
        MainWindowViews::setShared(views);
        MainWindowCtrl::Services s;
        // The services only append to `calls`, so the reload command's steps can be checked in
        // order: invalidate, redraw count 1, populate.
        s.setViewsToRedraw = [](int n) { calls << QStringLiteral("setViewsToRedraw %1").arg(n); };
        s.startPopulatingView = [](kit::View*) { calls << "startPopulatingView"; };
        // Works like the fake day popup: it records the key and consumes it if it is in
        // `hoverTakes`. Otherwise it returns the event so the key travels on to the next handler.
        s.calSourceHoverKeyPressed = [this](const kit::Event& e) -> std::optional<kit::Event> {
            calls << QStringLiteral("hover %1").arg(e.keyCode());
            if (hoverTakes.contains(e.keyCode())) return std::nullopt;
            return e;
        };
        s.calSourceHoverOriginatingViewMoved = [] { calls << "moved calendar hover"; };
        // Services are replaced through a callback on the installed set; TearDown uses the same
        // call to clear them to an empty set.
        MainWindowCtrl::changeServices([&](auto& installed) { installed = std::move(s); });
        // The popup is given the fixture's `popupTakes` by reference, so a test that assigns the
        // list after SetUp changes what this already-installed popup consumes.
        DayPopupHooks::setShared(std::make_shared<FakeDayPopup>(popupTakes));
        EventHoverHooks::setShared(std::make_shared<FakeEventHover>());
        NotesHoverHooks::setShared(std::make_shared<FakeNotesHover>());
        NotesPopupHooks::setShared(std::make_shared<FakeNotesPopup>());
        // Animations finish at once unless a test turns this off, as the strip-slide test does.
        kit::Animation::setInstantForTesting(true);
    }
    // The controller is destroyed first, while the services, views and hooks it might still call
    // are installed; the shared pieces are uninstalled after it. The default store and Defaults go
    // last.
    void TearDown() override {
        controller.reset();
        MainWindowCtrl::changeServices([](auto& installed) { installed = {}; });
        MainWindowViews::setShared(nullptr);
        DayPopupHooks::setShared(nullptr);
        EventHoverHooks::setShared(nullptr);
        NotesHoverHooks::setShared(nullptr);
        NotesPopupHooks::setShared(nullptr);
        kit::Animation::setInstantForTesting(false);
        delegate.reset();
        calstore::Store::setDefaultStore(nullptr);
        Defaults::resetStandard();
    }

    // Asks for the window straight away so the factories in SetUp have run. That way `area`,
    // `page`, `week` and `source` are set by the time `make` returns and the test uses them.
    MainWindowCtrl* make() {
        controller = std::make_unique<MainWindowCtrl>();
        controller->window();
        return controller.get();
    }
    // Also runs the launch step; the command test shows it loads the area's and the week's
    // preferences and tells the week that launching finished.
    MainWindowCtrl* launched() {
        make()->applicationFinishedLaunching();
        return controller.get();
    }
    // Reports false when the toolbar has no item with that identifier; otherwise it returns the
    // item's own validation, which asks the controller.
    bool toolbarEnabled(const char* identifier) {
        kit::ToolbarItem* item = controller->window()->toolbar()->itemWithIdentifier(identifier);
        return item && item->validate();
    }
    // Like toolbarEnabled, but it finds the menu item through the controller's tag lookup; a
    // missing tag counts as disabled.
    bool menuEnabled(int tag) {
        kit::MenuItem* item = controller->menuItemWithTag(tag);
        return item && item->validate();
    }

    // A store with a local calendar, a subscription and an account group.
    void loadModel() {
        // Writes three calendars of different types into the store. The third carries a group uid
        // that matches the account group written below, so the sources know at least three group
        // names, which the Add menu test checks with ASSERT_GE.
        storeFiles.addCalendar("home", "Home")
            .setAttributes("home", R"({"type": "local", "items": "events"})");
        storeFiles.addCalendar("sports", "Sports")
            .setAttributes("sports", R"({"type": "subscription", "items": "events"})");
        storeFiles.addCalendar("team", "Team")
            .setAttributes("team",
                           R"({"type": "calendar-server", "items": "events", "group": "acct-1"})");
        storeFiles.write("zolt-groups.json", R"({"groups": [
            {"uid": "acct-1", "type": "calendar-server", "title": "Work account",
             "principalURL": "https://cal.example.com/p/me/"}]})");
        // The default store is opened only after the files are written; the calendar sources then
        // load from it, and TearDown clears the default store.
        calstore::Store::setDefaultStore(calstore::Store::openAt(dir.file("store")));
        delegate->calendarSources = std::make_shared<CalendarSources>();
        delegate->calendarSources->loadCalendarsFromICal();
        delegate->calendarSources->loadMarkers();
    }

    // The temporary directory is declared before `storeFiles`, which is built with a path inside
    // it, so the directory exists first.
    testsupport::TempDir dir;
    testsupport::StoreBuilder storeFiles{dir.file(QStringLiteral("store"))};
    std::unique_ptr<AppDelegate> delegate;
    std::unique_ptr<MainWindowCtrl> controller;
    // These QPointers let tests delete a view and then see null. TearDown does not delete them;
    // the window owns the views.
    QPointer<FakeYearArea> area;
    QPointer<FakePage> page;
    QPointer<FakeWeekView> week;
    QPointer<FakeSourceView> source;
    QPointer<FakePrintView> printView;
    QPointer<kit::View> printedWeek;
    // The key codes the fake day popup and the calendar hover consume. Both start empty, so each
    // key passes through to the page unless a test fills them.
    QList<int> popupTakes, hoverTakes;
};

}  // namespace

// Drops a shared controller left by a test suite, so that every suite of this
// program starts without a main window (its split views hold their autosave
// names while they exist).
class DropSharedMainWindow : public ::testing::EmptyTestEventListener {
    // Runs after each test suite and resets the controller's shared instance.
    void OnTestSuiteEnd(const ::testing::TestSuite&) override {
        MainWindowCtrl::resetSharedWinController();
    }
};
// Appended during static initialization, so the listener is in place before any test runs; gtest's
// listener list takes ownership of it.
static const bool dropSharedMainWindowInstalled = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new DropSharedMainWindow);
    return true;
}();

// Checks how the window is built: two nested split views with their autosave names, the source
// column on the left, and the year area above the week view. It also checks the ten toolbar items
// in order, each with an image, the menu bar, and the Add menu.
TEST_F(MainWindowCtrlFixture, TheWindowHoldsTheSourceListYearAndWeekAreasInItsSplitViews) {
    MainWindowCtrl* c = make();
    MainWindow* w = c->mainWindow();
    ASSERT_NE(w, nullptr);
    // The main split view is the window's content, and the controller is the window's delegate;
    // later tests rely on the delegate to get move and main-state notices.
    EXPECT_EQ(w->contentView(), c->mainWindowSplitView());
    EXPECT_EQ(w->delegate(), c);
    EXPECT_EQ(c->mainWindowSplitView()->leftSubview(), c->leftViewContainer());
    EXPECT_EQ(c->mainWindowSplitView()->rightSubview(), c->yearWeekSplitView());
    EXPECT_EQ(c->yearWeekSplitView()->upperSubview(), c->topRightViewContainer());
    EXPECT_EQ(c->yearWeekSplitView()->lowerSubview(), week);
    // The split views and the window are saved under fixed names; the next test restores the
    // window frame under the "MainWindow" name.
    EXPECT_EQ(c->mainWindowSplitView()->positionAutosaveName(), "MainWindowMainSplitter");
    EXPECT_EQ(c->yearWeekSplitView()->positionAutosaveName(), "YearWeekSplitter");
    EXPECT_EQ(w->frameAutosaveName(), "MainWindow");

    // The source view fills its container and holds the list above the strip;
    // the year area fills its container, the first of its subviews.
    EXPECT_EQ(c->calSourceView(), source);
    EXPECT_EQ(source->superview(), c->leftViewContainer());
    EXPECT_EQ(source->frame(), c->leftViewContainer()->bounds());
    EXPECT_EQ(c->calSourceListView()->superview(), source);
    EXPECT_EQ(c->progressView()->superview(), source);
    // The progress strip exists from the start but is hidden until shown.
    EXPECT_TRUE(c->progressView()->isHidden());
    EXPECT_EQ(c->calYearScroller(), area);
    EXPECT_EQ(c->topRightViewContainer()->subviews().front(), area);
    EXPECT_EQ(area->frame(), c->topRightViewContainer()->bounds());
    EXPECT_EQ(c->currentYearView(), page);
    EXPECT_EQ(c->currentWeekView(), week);
    // The year area was handed its parts.
    EXPECT_TRUE(calls.contains("area.setWeekSubview"));
    EXPECT_TRUE(calls.contains("area.setSplitSuperview"));

    // Spaces and separators are skipped, so the list holds only the items that act, in toolbar
    // order.
    QStringList identifiers;
    for (kit::ToolbarItem* item : w->toolbar()->items())
        if (!item->isSpaceOrSeparator()) identifiers << item->itemIdentifier();
    EXPECT_EQ(identifiers, QStringList({"TBToday", "TBYear", "TBWeek", "TBNewEvent", "TBNewCal",
                                        "TBEdit", "TBInfo", "TBFind", "TBPrint", "TBPrefs"}));
    for (kit::ToolbarItem* item : w->toolbar()->items())
        if (!item->isSpaceOrSeparator()) {
            EXPECT_FALSE(item->image().isNull()) << item->itemIdentifier().toStdString();
        }
    EXPECT_NE(w->menuBarWidget(), nullptr);
    EXPECT_NE(c->addMenu(), nullptr);
}

TEST_F(MainWindowCtrlFixture, TheFirstStartCentresTheWindowAndLaterStartsRestoreItsFrame) {
    MainWindowCtrl* c = make();
    // The screen frame can be empty when no screen is attached, and then the centring check is
    // skipped.
    const QRectF screen = c->window()->screenFrame();
    const QRectF first = c->window()->frame();
    if (!screen.isEmpty()) {
        EXPECT_NEAR(first.center().x(), screen.center().x(), 1.0);
    }

    // The controller is destroyed after the window is moved. The frame then sits in Defaults under
    // the window's autosave key, and the next controller opens with exactly that frame.
    const QRectF moved(37, 61, 900, 640);
    c->window()->setFrame(moved);
    controller.reset();
    ASSERT_FALSE(Defaults::standard().stringForKey("NSWindow Frame MainWindow").isEmpty());
    EXPECT_EQ(make()->window()->frame(), moved);
}

// The date is written as the user writes dates (month first or day first),
// and follows a change of that setting as it follows the day.
TEST_F(MainWindowCtrlFixture, TheTitleNamesTheProgramBesideTodaysDateAndFollowsTheDayChange) {
    // Writes the US date format flag into the general preferences dictionary, replacing the whole
    // dictionary.
    const auto writeMonthFirst = [](bool monthFirst) {
        Defaults::standard().setObject(
            QStringLiteral("AppPref General"),
            QVariantMap{{QStringLiteral("Use US Date Format"), monthFirst}});
    };
    struct Case {
        int day, month, year;
        bool monthFirst;
        const char* title;
    };
    // Tries both orders, plus a year end and a leap day, through the static title function, which
    // reads the setting each time it is called.
    for (const Case& c :
         {Case{5, 3, 2031, true, "March 5, 2031"}, Case{5, 3, 2031, false, "5. March 2031"},
          Case{31, 12, 1999, true, "December 31, 1999"},
          Case{29, 2, 2024, false, "29. February 2024"}}) {
        writeMonthFirst(c.monthFirst);
        EXPECT_EQ(MainWindowCtrl::windowTitleForDate(
                      *MyDate::dateWithDayMonthYear(c.day, c.month, c.year)),
                  c.title);
    }
    // With day first, the launched window's title is the program's name, a dash, and the
    // delegate's today.
    writeMonthFirst(false);
    MainWindowCtrl* c = launched();
    EXPECT_EQ(c->window()->title(), "Zolt — 5. March 2031");
    delegate->today = MyDate::dateWithDayMonthYear(6, 3, 2031);
    // Posting the delegate's date-changed notice with the delegate as sender makes the controller
    // retitle the window for the new today.
    foundation::NotificationCenter::defaultCenter().post(AppDelegate::kCurrentDateChanged,
                                                         delegate.get());
    EXPECT_EQ(c->window()->title(), "Zolt — 6. March 2031");
    // The format setting is changed and then the date change is run by hand, and the title follows
    // the new order.
    writeMonthFirst(true);
    c->currentDateChange();
    EXPECT_EQ(c->window()->title(), "Zolt — March 6, 2031");
}

// Each case sets the two panes, the focus and whether the week view can create an event, and then
// reads the validation of every toolbar and menu item. In these cases the Year item follows the
// week pane, the Week item follows the year pane, and Edit and Info follow the focus.
TEST_F(MainWindowCtrlFixture, ToolbarAndMenuItemsFollowThePanesTheFocusAndTheWeekView) {
    using C = MainWindowCtrl;
    MainWindowCtrl* c = launched();
    FocusController focus;
    struct Case {
        bool yearOpen, weekOpen, focused, canCreate;
    };
    for (const Case& k : {Case{true, true, false, true}, Case{true, false, true, false},
                          Case{false, true, true, true}, Case{true, true, true, false}}) {
        SCOPED_TRACE(QStringLiteral("year %1 week %2 focus %3 create %4")
                         .arg(k.yearOpen)
                         .arg(k.weekOpen)
                         .arg(k.focused)
                         .arg(k.canCreate)
                         .toStdString());
        area->yearOpen = k.yearOpen;
        area->weekOpen = k.weekOpen;
        week->canCreate = k.canCreate;
        // The focus is given as an object together with its controller, or as an empty value with
        // no controller.
        c->setCurrentGlobalObjectWithController(k.focused ? QVariant(7) : QVariant(),
                                                k.focused ? &focus : nullptr);
        EXPECT_TRUE(toolbarEnabled("TBToday"));
        EXPECT_EQ(toolbarEnabled("TBYear"), k.weekOpen);
        EXPECT_EQ(toolbarEnabled("TBWeek"), k.yearOpen);
        EXPECT_EQ(toolbarEnabled("TBEdit"), k.focused);
        EXPECT_EQ(toolbarEnabled("TBInfo"), k.focused);
        // New Event stays on with the week view, whether a calendar takes the
        // event or not: where none does, choosing it says why.
        EXPECT_TRUE(toolbarEnabled("TBNewEvent"));
        for (const char* always : {"TBNewCal", "TBPrefs", "TBFind", "TBPrint"})
            EXPECT_TRUE(toolbarEnabled(always)) << always;

        EXPECT_EQ(menuEnabled(C::kTagEdit), k.focused);
        EXPECT_EQ(menuEnabled(C::kTagInformation), k.focused);
        EXPECT_EQ(menuEnabled(C::kTagNextYear), k.yearOpen);
        EXPECT_EQ(menuEnabled(C::kTagPrevYear), k.yearOpen);
        EXPECT_EQ(menuEnabled(C::kTagNextWeek), k.weekOpen);
        EXPECT_EQ(menuEnabled(C::kTagPrevWeek), k.weekOpen);
        EXPECT_TRUE(menuEnabled(C::kTagNewEvent));
        // These menu items validate in every case, whatever the panes and the focus.
        for (int tag : {C::kTagGotoToday, C::kTagPrint, C::kTagShowWeek, C::kTagFind,
                        C::kTagReloadData, C::kTagAbout, C::kTagQuit})
            EXPECT_TRUE(menuEnabled(tag)) << tag;
    }
    // An item the controller does not know is never enabled.
    kit::ToolbarItem stranger("TBStranger");
    // Asked directly about a toolbar item it never made, the controller answers false.
    EXPECT_FALSE(c->validateToolbarItem(&stranger));
    // A focus object without its controller is no focus.
    c->setCurrentGlobalObjectWithController(QVariant(7), nullptr);
    EXPECT_FALSE(toolbarEnabled("TBInfo"));
}

TEST_F(MainWindowCtrlFixture, InfoAndEditGoToTheFocusControllerWithItsObject) {
    MainWindowCtrl* c = launched();
    FocusController focus;
    // No focus was set yet, so Info goes nowhere and nothing reaches the focus controller.
    c->menuCommandInformation(nullptr);  // no focus: nothing
    EXPECT_TRUE(calls.filter("focus.").isEmpty());

    c->setCurrentGlobalObjectWithController(QVariant(QStringLiteral("3 days")), &focus);
    // Running the Info menu item hands the focus object, here a string, to the focus controller.
    // Edit from the toolbar follows, and the two calls arrive in that order.
    ASSERT_TRUE(c->menuItemWithTag(MainWindowCtrl::kTagInformation)->performAction());
    EXPECT_EQ(focus.got, QVariant(QStringLiteral("3 days")));
    c->window()->toolbar()->itemWithIdentifier("TBEdit")->performAction();
    EXPECT_EQ(calls.filter("focus."),
              QStringList({"focus.menuCommandInformation", "focus.menuCommandEdit"}));

    c->setCurrentGlobalObjectWithController(QVariant(), nullptr);
    // With the focus cleared, the Edit item's action reports false and does not run.
    EXPECT_FALSE(c->menuItemWithTag(MainWindowCtrl::kTagEdit)->performAction());
}

TEST_F(MainWindowCtrlFixture, TheAddMenuListsEveryGroupAndOnlyTheLocalOneTakesANewCalendar) {
    loadModel();
    MainWindowCtrl* c = launched();
    // Called again after launch; the item count still equals the number of groups, so the menu is
    // cleared before it is filled.
    c->updateAddMenuWithCalendarGroups();  // rebuilt, not added to
    const QStringList groups = delegate->calendarSources->knownCalendarGroupNames();
    ASSERT_GE(groups.size(), 3);
    ASSERT_EQ(c->addMenu()->numberOfItems(), groups.size());
    // One item per known group, in the order the sources give the names. Each item is titled after
    // its group and maps back to it, and only the item for the group named "Local" validates.
    for (int i = 0; i < groups.size(); ++i) {
        kit::MenuItem* item = c->addMenu()->itemAtIndex(i);
        EXPECT_EQ(item->title(), QStringLiteral("New Calendar in %1...").arg(groups[i]));
        EXPECT_EQ(c->calendarGroupNameForMenuItem(item), groups[i]);
        EXPECT_EQ(item->validate(), groups[i] == "Local") << groups[i].toStdString();
    }
    // The source column was given the same CalendarSources object as the delegate.
    EXPECT_EQ(source->sources, delegate->calendarSources);

    // The item stands for its group whatever its title says.
    kit::MenuItem* local = c->addMenu()->itemAtIndex(0);
    // Only the title is changed. Running the item still reaches the source column's new-calendar
    // command, with this item as sender.
    local->setTitle(QStringLiteral("New Calendar in Work account..."));
    ASSERT_TRUE(local->performAction());
    EXPECT_EQ(calls.filter("source."), QStringList({"source.cmiNewCalendar"}));
    EXPECT_EQ(source->lastSender, local);

    // Asking for a calendar in the account group only logs that it is not supported, and reaches
    // no view.
    LogCapture log;
    c->menuCommandNewCalendar(c->addMenu()->itemAtIndex(groups.indexOf("Work account")));
    EXPECT_TRUE(log.contains("not yet supported: add calendar via CalDAV"));
    // Not from a plain Add menu item: nothing.
    kit::ToolbarItem toolbarItem("TBNewCal");
    c->menuCommandNewCalendar(&toolbarItem);
    kit::MenuItem stray(QStringLiteral("New Calendar in Local..."));
    c->menuCommandNewCalendar(&stray);
    // Neither the toolbar item nor a menu item outside the Add menu reaches the source column, so
    // the count stays at the one call made earlier.
    EXPECT_EQ(calls.filter("source.cmiNewCalendar").size(), 1);
}

// A key sent to the window goes to the day popup first, then to the calendar hover, then to the
// year page, which is the first responder. Each stage that consumes the key stops it there.
TEST_F(MainWindowCtrlFixture, KeysGoToTheDayPopupThenTheCalendarHoverThenTheYearPage) {
    MainWindowCtrl* c = launched();
    // The window must be key for the page to be first responder; the assertion checks that before
    // any keys are sent.
    c->window()->makeKeyAndOrderFront();
    ASSERT_EQ(c->window()->firstResponder(), static_cast<kit::Responder*>(page.data()));
    popupTakes = {123, 124, 125, 126, 49};  // the open popup takes arrows and Space
    hoverTakes = {53};                      // the open hover takes Escape
    struct Case {
        int key;
        QStringList asked;
        bool reachesPage;
    };
    // 124 and 49 are in the popup's list and stop there. 53 passes the popup and is taken by the
    // hover. 0 is in neither list and reaches the page after both were asked.
    for (const Case& k :
         {Case{124, {"popup 124"}, false}, Case{49, {"popup 49"}, false},
          Case{53, {"popup 53", "hover 53"}, false}, Case{0, {"popup 0", "hover 0"}, true}}) {
        calls.clear();
        page->keys.clear();
        // The key-down event is sent through the application with the window as target, as a real
        // keystroke would be.
        kit::Application::shared().sendEvent(
            kit::Event::keyEvent(kit::EventType::KeyDown, k.key, "x", 0, false, "x", c->window()));
        EXPECT_EQ(calls, k.asked) << k.key;
        EXPECT_EQ(page->keys.contains(k.key), k.reachesPage) << k.key;
    }
}

// With real animation, the strip rises from above the list's column and falls back. The list moves
// at once, the slide lasts 0.3 seconds, and a reversal starts from wherever the strip is.
TEST_F(MainWindowCtrlFixture, TheStripSlidesInAndOutAndTheListGivesWay) {
    kit::Animation::setInstantForTesting(false);
    MainWindowCtrl* c = make();
    kit::View* strip = c->progressView();
    kit::View* list = c->calSourceListView();
    const double H = c->calSourceView()->bounds().height();
    const double h = MainWindowCtrl::kProgressStripHeight;
    const double w = c->calSourceView()->bounds().width();
    // The moving state is 0 before any slide, 1 after a raise and -1 after a lowering; it stays at
    // that value once the slide ends.
    EXPECT_EQ(c->progressViewMoving(), 0);

    c->showProgressView();
    EXPECT_EQ(c->progressViewMoving(), 1);
    EXPECT_FALSE(strip->isHidden());
    // The list gives up the strip's height at the top at once, before the strip has moved.
    EXPECT_EQ(list->frame(), QRectF(0, h, w, H - h));  // at once
    ASSERT_TRUE(c->progressAnimation()->isAnimating());
    EXPECT_NEAR(c->progressAnimation()->duration(), 0.3, 1e-9);
    // Half-way up, a hide starts the descent from where the strip is.
    ASSERT_TRUE(testsupport::waitUntil([&] { return strip->frame().y() > -h + 6; }));
    c->hideProgressView();
    const double from = strip->frame().y();
    EXPECT_EQ(c->progressViewMoving(), -1);
    EXPECT_EQ(list->frame(), QRectF(0, 0, w, H));
    // The new animation's frame at value 0 is the strip's position when the hide began, so the
    // strip does not jump back to the top first.
    EXPECT_EQ(
        kit::ViewAnimation::frameAtValue(c->progressAnimation()->viewAnimations().front(), 0).y(),
        from);
    ASSERT_TRUE(testsupport::waitUntil([&] { return !c->progressAnimation()->isAnimating(); }));
    // Fully lowered, the strip sits just above the column, at y -h with its own height.
    EXPECT_EQ(strip->frame(), QRectF(0, -h, w, h));

    // Up, and a second raise while it is up does nothing.
    c->showProgressView();
    ASSERT_TRUE(testsupport::waitUntil([&] { return !c->progressAnimation()->isAnimating(); }));
    EXPECT_EQ(strip->frame(), QRectF(0, 0, w, h));
    c->showProgressView();
    // A raise while the strip is already up starts no animation and leaves the frame alone.
    EXPECT_FALSE(c->progressAnimation()->isAnimating());
    EXPECT_EQ(strip->frame(), QRectF(0, 0, w, h));
}

// The list starts 23 units down, as if a bar sat above it. A raise moves it to the strip's height,
// and the lowering puts back exactly the frame it had before, not the full column.
TEST_F(MainWindowCtrlFixture, TheListTakesBackOnlyItsOwnRoomAboveTheColumnsBar) {
    MainWindowCtrl* c = make();
    kit::View* list = c->calSourceListView();
    const double H = c->calSourceView()->bounds().height();
    const double w = c->calSourceView()->bounds().width();
    const double bar = 23;
    list->setFrame(QRectF(0, bar, w, H - bar));  // the column keeps a bottom bar
    c->showProgressView();
    EXPECT_EQ(list->frame(), QRectF(0, MainWindowCtrl::kProgressStripHeight, w,
                                    H - MainWindowCtrl::kProgressStripHeight));
    c->hideProgressView();
    EXPECT_EQ(list->frame(), QRectF(0, bar, w, H - bar));
}

// A lowering with no raise before it still counts as moving down and places the strip at -h. The
// list keeps the full column height.
TEST_F(MainWindowCtrlFixture, TheFirstLoweringAfterStartSlidesTheStripDown) {
    MainWindowCtrl* c = make();
    c->hideProgressView();
    EXPECT_EQ(c->progressViewMoving(), -1);
    EXPECT_EQ(c->progressView()->frame().y(), -MainWindowCtrl::kProgressStripHeight);
    EXPECT_EQ(c->calSourceListView()->frame().height(), c->calSourceView()->bounds().height());
}

// A raise asked for on another thread is handed to the main thread. The state is still 0 right
// after the thread joins and becomes 1 only once the main loop runs the queued call.
TEST_F(MainWindowCtrlFixture, JobsRaiseAndLowerTheStripOnTheMainThreadOnly) {
    MainWindowCtrl* c = make();
    // Registering the controller's progress sink with the event loader lets the loader's begin and
    // end of activity raise and lower the strip.
    YearViewEventLoader::setProgressIndicatorAndTextField(c->progressSink());
    std::thread job([c] { c->showProgressViewFromThread(); });
    job.join();
    EXPECT_EQ(c->progressViewMoving(), 0);  // handed over, not done on the job's thread
    ASSERT_TRUE(testsupport::waitUntil([&] { return c->progressViewMoving() == 1; }));

    // The loader's activity brackets drive it the same way.
    std::thread loaderJob([] { YearViewEventLoader::endActivity(); });
    loaderJob.join();
    ASSERT_TRUE(testsupport::waitUntil([&] { return c->progressViewMoving() == -1; }));
    std::thread again([] { YearViewEventLoader::beginActivity(); });
    again.join();
    ASSERT_TRUE(testsupport::waitUntil([&] { return c->progressViewMoving() == 1; }));
    // Ended from the main thread, the activity is still checked with a wait, so the test does not
    // depend on whether that path runs at once or queued.
    YearViewEventLoader::endActivity();
    ASSERT_TRUE(testsupport::waitUntil([&] { return c->progressViewMoving() == -1; }));
    // The sink is cleared here, so the loader keeps no sink after TearDown destroys this
    // controller.
    YearViewEventLoader::setProgressIndicatorAndTextField(nullptr);
}

// Print info set to save to a path turns printing the week into writing a PDF file. The test
// checks the logged paper size, the print view's steps in order, and with the poppler tools a
// single landscape page holding the word the fake print view draws.
TEST_F(MainWindowCtrlFixture, PrintingWritesTheWeekOnOneLandscapePageOfAPdf) {
    // The shared print info is restored right after printing, before any assertion can return
    // early from the test.
    const kit::PrintInfo saved = kit::PrintInfo::shared();
    kit::PrintInfo info;
    info.setJobDisposition(kit::PrintInfo::Disposition::Save);
    info.setSavePath(dir.file("week.pdf"));
    kit::PrintInfo::setShared(info);
    MainWindowCtrl* c = launched();
    calls.clear();
    LogCapture log;
    c->window()->toolbar()->itemWithIdentifier("TBPrint")->performAction();
    kit::PrintInfo::setShared(saved);

    const QSizeF paper = info.paperSize();
    // The log gives both paper dimensions with one decimal place, from the same print info the
    // test set up.
    EXPECT_TRUE(log.contains(QStringLiteral("print! %1 x %2")
                                 .arg(paper.width(), 0, 'f', 1)
                                 .arg(paper.height(), 0, 'f', 1)));
    EXPECT_EQ(printedWeek, week);
    // The print view is built from the week view at 2400 by 1700. It is then cached, sized to the
    // page and its cache purged, in that order.
    EXPECT_EQ(calls,
              QStringList({"print.make 2400x1700", "print.openCacheWin", "print.loadCacheImage",
                           "print.adjustSizeTo", "print.purgeCacheImage"}));
    ASSERT_TRUE(QFile::exists(dir.file("week.pdf")));

    QProcess pdfinfo;
    // The poppler tools are found through PATH; the waits give each of them up to 30 seconds.
    pdfinfo.start(QStandardPaths::findExecutable("pdfinfo"), {dir.file("week.pdf")});
    ASSERT_TRUE(pdfinfo.waitForFinished(30000));
    const QString out = QString::fromUtf8(pdfinfo.readAllStandardOutput());
    EXPECT_TRUE(out.contains(QRegularExpression(R"(Pages:\s+1\b)"))) << out.toStdString();
    // Reads the page width and height from pdfinfo's "Page size" line as decimals.
    const auto size = QRegularExpression(R"(Page size:\s+([\d.]+) x ([\d.]+))").match(out);
    ASSERT_TRUE(size.hasMatch()) << out.toStdString();
    EXPECT_GT(size.captured(1).toDouble(), size.captured(2).toDouble());  // landscape
    QProcess text;
    text.start(QStandardPaths::findExecutable("pdftotext"), {dir.file("week.pdf"), "-"});
    ASSERT_TRUE(text.waitForFinished(30000));
    EXPECT_TRUE(text.readAllStandardOutput().contains("WeekOfPrinting"));
}

TEST_F(MainWindowCtrlFixture, CommandsGoToTheYearAreaAndTheWeekViewInOrder) {
    MainWindowCtrl* c = launched();
    // Launching loads the year area's subviews and preferences, then the week's preferences, then
    // tells the week that launching finished.
    EXPECT_EQ(calls.filter(QRegularExpression("Preferences|setYearSubviews|applicationFinished")),
              QStringList({"area.setYearSubviews", "area.loadPreferences", "week.loadPreferences",
                           "week.applicationFinishedLaunching"}));
    struct Case {
        int tag;
        QStringList expected;
    };
    // The year page says 2031, so next and previous year move the area to 2032 and 2030. The
    // week's reference day is 9 of month 6, so next and previous week move it to the week of day
    // 16 and of day 2.
    const std::vector<Case> cases = {
        {MainWindowCtrl::kTagReloadData,
         {"page.invalidateEvents", "setViewsToRedraw 1", "startPopulatingView"}},
        {MainWindowCtrl::kTagWeek5Day, {"area.ensureWeekViewVisibility", "week.cmiShow5dayWeek"}},
        {MainWindowCtrl::kTagNextYear, {"area.moveViewsToYear 2032"}},
        {MainWindowCtrl::kTagPrevYear, {"area.moveViewsToYear 2030"}},
        {MainWindowCtrl::kTagNextWeek, {"week.moveToWeekOf 16.6."}},
        {MainWindowCtrl::kTagPrevWeek, {"week.moveToWeekOf 2.6."}},
        {MainWindowCtrl::kTagShowWeek, {"area.showWeekView"}},
        {MainWindowCtrl::kTagNewEvent, {"week.createNewEvent"}},
    };
    for (const Case& k : cases) {
        calls.clear();
        ASSERT_TRUE(c->menuItemWithTag(k.tag)->performAction()) << k.tag;
        EXPECT_EQ(calls, k.expected) << k.tag;
    }
    // The week view's display mode changed: the new one gets the commands.
    auto* replacement = new FakeWeekView(week->frame());
    // After the exchange the new view is the current week view. The original goes back in before
    // the replacement is deleted, so TearDown and the QPointer still find the week the window
    // holds.
    c->exchangeWeekSubviewTo(replacement);
    EXPECT_EQ(c->currentWeekView(), replacement);
    c->exchangeWeekSubviewTo(week);
    delete replacement;

    calls.clear();
    // A window move is passed to the day popup, the notes popup, the notes hover, the event hover
    // and the calendar hover, in that order.
    c->windowDidMove(c->window());
    EXPECT_EQ(calls, QStringList({"moved day popup", "moved notes popup", "moved notes hover",
                                  "moved event hover", "moved calendar hover"}));
    calls.clear();
    // A toolbar toggle that did not resize the window resizes the year area, repositions the
    // week's views and redraws the week, in that order.
    c->toolbarToggledWithoutWindowResize();
    EXPECT_EQ(calls, QStringList({"area.windowDidResize", "week.repositionViewsDuringResize",
                                  "week.forcedRedraw"}));
}

// The views go with their modules (a week view exchanged, a year area taken
// down): the commands then reach nothing, the answers come from the split
// view, and printing reports that it has no week.
TEST_F(MainWindowCtrlFixture, CommandsOnViewsThatAreGoneDoNothing) {
    // With the week view and the year area deleted, each command, the toolbar toggle and an events
    // update reach no fake. Printing only logs that there is no week.
    MainWindowCtrl* c = launched();
    delete week.data();
    delete area.data();  // with its page
    calls.clear();
    LogCapture log;
    // Runs every listed command through a pointer to member, each with a null sender.
    for (auto command :
         {&MainWindowCtrl::menuCommandNewEvent, &MainWindowCtrl::menuCommandWeek5Day,
          &MainWindowCtrl::menuCommandNextYear, &MainWindowCtrl::menuCommandNextWeek,
          &MainWindowCtrl::menuCommandGotoToday, &MainWindowCtrl::menuCommandShowWeek,
          &MainWindowCtrl::menuCommandReloadData, &MainWindowCtrl::menuCommandCustWeekView,
          &MainWindowCtrl::toolbarShowToday, &MainWindowCtrl::menuCommandPrint})
        (c->*command)(nullptr);
    c->toolbarToggledWithoutWindowResize();
    c->eventsUpdated({{QStringLiteral("uid-1"), 2}});
    EXPECT_EQ(calls, QStringList());
    EXPECT_TRUE(log.contains(QStringLiteral("oops, no week view to print")));
    EXPECT_EQ(c->currentYearView(), nullptr);
    EXPECT_EQ(c->currentWeekView(), nullptr);
    // With the area gone, the panes' answers come from the split view: the year pane counts as
    // shown and the week pane as not. New Event then no longer validates.
    EXPECT_TRUE(c->yearViewVisible());
    EXPECT_FALSE(c->weekViewVisible());
    EXPECT_FALSE(c->validateMenuItem(c->menuItemWithTag(MainWindowCtrl::kTagNewEvent)));
}

// Changes reported from another thread reach the year area only later, through the main thread.
// Right after the thread joins, no events call has been recorded.
TEST_F(MainWindowCtrlFixture, ChangesFromJobThreadsReachTheYearAreaOnTheMainThread) {
    MainWindowCtrl* c = make();
    std::thread writer([c] {
        // Two null calendars are passed, so the area records a count of 2.
        c->eventsUpdated({{QStringLiteral("uid-1"), 2}});
        c->calendarsRemoved({nullptr, nullptr});
    });
    writer.join();
    EXPECT_TRUE(calls.filter("area.events").isEmpty());
    // The test waits for the later of the two calls and then checks the earlier one, so it relies
    // on the hand-offs arriving in the order they were made.
    ASSERT_TRUE(
        testsupport::waitUntil([] { return calls.filter("area.calendarsRemoved").size() == 1; }));
    EXPECT_TRUE(calls.contains("area.eventsUpdated uid-1"));
    EXPECT_TRUE(area->eventsOnMainThread);
}

// The creation list counts duplicates: each end removes one entry, so a uid added twice stays
// known until it is ended twice. Ending a uid that was never added, or ending one before any was
// added, changes nothing.
TEST_F(MainWindowCtrlFixture, EventsInCreationAreKnownUntilTheirCreationEnds) {
    MainWindowCtrl* c = make();
    EXPECT_FALSE(c->isCurrentlyInCreation("a"));  // before the list exists
    c->endCurrentCreatedEventUID("a");
    c->addCurrentCreationEventUID("a");
    c->addCurrentCreationEventUID("a");
    c->addCurrentCreationEventUID("b");
    EXPECT_TRUE(c->isCurrentlyInCreation("a"));
    c->endCurrentCreatedEventUID("a");  // the first entry only
    EXPECT_TRUE(c->isCurrentlyInCreation("a"));
    c->endCurrentCreatedEventUID("a");
    EXPECT_FALSE(c->isCurrentlyInCreation("a"));
    EXPECT_TRUE(c->isCurrentlyInCreation("b"));
    c->endCurrentCreatedEventUID("zzz");
    EXPECT_TRUE(c->isCurrentlyInCreation("b"));
}

TEST_F(MainWindowCtrlFixture, AConfigurationConflictShowsTheErrorSheetOnceAfterLaunching) {
    MainWindowCtrl* c = make();
    // The flag is set before launching, and the launch shows the sheet for it.
    c->setNeedsToShowErrorPanelExternalPrefs();
    c->applicationFinishedLaunching();
    // The sheet is not attached during the launch call itself; it appears once queued work runs.
    EXPECT_EQ(kit::Sheet::attachedSheet(c->window()), nullptr);  // not before the window is up
    ASSERT_TRUE(testsupport::waitUntil([&] { return kit::Sheet::attachedSheet(c->window()); }));
    // Showing the sheet clears the flag. The OK action detaches the sheet and hides it, and after
    // the remaining queued calls run no sheet is attached again, so it was shown once.
    EXPECT_FALSE(c->needsToShowErrorPanelExternalPrefs());
    kit::Window* sheet = c->errorPanelExternalConfig();
    EXPECT_EQ(kit::Sheet::attachedSheet(c->window()), sheet);
    c->okErrorPanelExternalPrefs();
    EXPECT_EQ(kit::Sheet::attachedSheet(c->window()), nullptr);
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_TRUE(testsupport::runQueuedCalls());
    EXPECT_EQ(kit::Sheet::attachedSheet(c->window()), nullptr);
}

// Checks that each non-empty text field on the configuration sheet is at least as tall as its
// label needs at its width and lies inside the sheet. It then closes the sheet with Escape, shows
// it again, and closes it with OK.
TEST_F(MainWindowCtrlFixture, TheConfigurationErrorShowsItsWholeTextAndEscapeClosesIt) {
    MainWindowCtrl* c = make();
    c->window()->makeKeyAndOrderFront();
    c->showErrorPanelExternalPrefs();
    kit::Window* sheet = c->errorPanelExternalConfig();
    ASSERT_NE(sheet, nullptr);
    ASSERT_EQ(kit::Sheet::attachedSheet(c->window()), sheet);
    QStringList texts;
    const QRectF bounds = sheet->contentView()->bounds();
    for (kit::View* v : sheet->contentView()->subviews()) {
        auto* field = qobject_cast<kit::TextField*>(v);
        if (!field || field->stringValue().isEmpty()) continue;
        texts << field->stringValue();
        // Every line fits: the field is as tall as its text at its width.
        const QRectF f = field->frame();
        // The label's heightForWidth gives the height its wrapped text needs at the field's width,
        // so a shorter field would cut off lines.
        EXPECT_GE(f.height(), field->label()->heightForWidth(int(f.width())))
            << field->stringValue().toStdString();
        EXPECT_TRUE(bounds.contains(f)) << field->stringValue().toStdString();
    }
    EXPECT_TRUE(texts.contains(QStringLiteral("External Configuration Not Read")));
    // The field holding this sentence appears once, so the text is not split across fields or
    // repeated.
    EXPECT_EQ(texts.filter(QStringLiteral("turn the external configuration on again.")).size(), 1);
    testsupport::saveForInspection(sheet->contentView()->renderToImage(),
                                   QStringLiteral("external-config-error"));

    // Escape is sent only once the sheet's widget is the active window, so the key goes to the
    // sheet and not to the main window.
    ASSERT_TRUE(testsupport::waitUntil([&] { return sheet->widget()->isActiveWindow(); }));
    QTest::keyClick(sheet->widget(), Qt::Key_Escape);
    EXPECT_EQ(kit::Sheet::attachedSheet(c->window()), nullptr);
    EXPECT_FALSE(sheet->isVisible());

    // And again, closed by its OK button.
    c->showErrorPanelExternalPrefs();
    // Showing the sheet again attaches the same window object as the first time.
    ASSERT_EQ(kit::Sheet::attachedSheet(c->window()), sheet);
    c->okErrorPanelExternalPrefs();
    EXPECT_EQ(kit::Sheet::attachedSheet(c->window()), nullptr);
    EXPECT_FALSE(sheet->isVisible());
}

// Losing main status turns the strip to the non-key colour and tells the source column 0;
// regaining it sets the strip's key status back and tells the column 1.
TEST_F(MainWindowCtrlFixture, TheStripAndTheSourceViewFollowTheWindowsMainState) {
    MainWindowCtrl* c = make();
    c->windowDidResignMain(c->window());
    EXPECT_FALSE(c->progressView()->windowKeyStatus());
    EXPECT_EQ(c->progressView()->backgroundColor(), CSUProgressView::nonKeyColor());
    c->windowDidBecomeMain(c->window());
    EXPECT_TRUE(c->progressView()->windowKeyStatus());
    EXPECT_EQ(calls.filter("source."),
              QStringList({"source.setWindowKeyStatus 0", "source.setWindowKeyStatus 1"}));
}

TEST_F(MainWindowCtrlFixture, TheWholeWindowDrawnForInspection) {
    // With no shared view factories, the controller builds its window from placeholder views
    // instead of the fakes.
    MainWindowViews::setShared(nullptr);  // placeholders for the modules above
    MainWindowCtrl* c = make();
    c->window()->orderFront();
    // Animations are instant in this fixture, so the strip is fully raised before the window is
    // grabbed.
    c->showProgressView();
    const QImage shot = c->window()->widget()->grab().toImage();
    testsupport::saveForInspection(shot, "main-window");
    ASSERT_FALSE(shot.isNull());
    // The grab's height equals the window frame's height, so the grab covers the whole window.
    EXPECT_EQ(shot.height(), int(c->window()->frame().height()));
    // The source list's colour fills the column down to the raised strip.
    const QImage column = c->calSourceView()->renderToImage();
    // One pixel near the top of the column and one near its lower left corner are both close to
    // the strip's key colour.
    EXPECT_TRUE(
        testsupport::colorNear(testsupport::pixel(column, 50, 20), CSUProgressView::keyColor()));
    EXPECT_TRUE(testsupport::colorNear(testsupport::pixel(column, 4, column.height() - 3),
                                       CSUProgressView::keyColor()));
}

#include "MainWindowCtrlTest.moc"
