// The main window as the controller builds it: the window with its split views
// and containers, the progress strip, the toolbar, the application menu and the
// error sheet about the external configuration.

#include "shell/MainWindowCtrl.h"

#include "platform/foundation/Localized.h"
#include "platform/kit/Application.h"
#include "platform/kit/Box.h"
#include "platform/kit/Button.h"
#include "platform/kit/Color.h"
#include "platform/kit/Event.h"
#include "platform/kit/Font.h"
#include "platform/kit/Image.h"
#include "platform/kit/MenuBar.h"
#include "platform/kit/Panel.h"
#include "platform/kit/TabOrder.h"
#include "platform/kit/Toolbar.h"
#include "platform/kit/ToolbarItem.h"
#include "shell/AppDelegate.h"
#include "shell/MainWindowViews.h"
#include "shell/SourceColumn.h"
#include "shell/SourceOutline.h"
#include "shell/SplitterHandleImage.h"
#include "shell/WeekPane.h"
#include "shell/YearArea.h"

#include <QCoreApplication>

using foundation::localized;

namespace {

// An empty area of one colour standing for a view of a module above the
// shell that is not wired; none for a plain container.
kit::View* placeholder(const QRectF& frame, const QColor& color) {
    // An invalid colour, which is the default argument, yields a plain unfilled view. Any other
    // colour yields a borderless, square-cornered box filled with that colour.
    if (!color.isValid()) return new kit::View(frame);
    auto* box = new kit::Box(frame, kit::Box::Type::Custom);
    box->setBorderWidth(0);
    box->setCornerRadius(0);
    box->setFillColor(color);
    return box;
}

// The view made, or a placeholder in its place when none was made.
template <class Interface>
GuardedView<Interface> viewOrPlaceholder(Interface* made, const QRectF& frame,
                                         const QColor& color = QColor()) {
    // The made view is wrapped first, and a placeholder with the same frame replaces it when the
    // wrapper holds no view. This is why buildContent calls view() on the result without checking
    // for null.
    GuardedView<Interface> view(made);
    return view.view() ? view : GuardedView<Interface>::of(placeholder(frame, color));
}

// This mask is for views that grow with their parent in both width and height.
constexpr unsigned kFill = kit::View::WidthSizable | kit::View::HeightSizable;

// One button of the toolbar; one without an identifier is a flexible space.
struct ToolbarEntry {
    // The identifier is matched by validateToolbarItem and is also the image name. A null
    // identifier marks a flexible space.
    const char* identifier;
    // This is the localization key for the label; the tooltip's key is this key with Tip appended.
    const char* key;
    const char* english;
    // This is the name of the controller slot that the button calls.
    const char* action;
    const char* tip;
};
// Rows appear on the toolbar in table order. The two null rows become flexible spaces that divide
// the bar into three groups. windowImageNames reads this same table, so a new entry's image is
// listed automatically.
const ToolbarEntry kToolbarEntries[] = {
    {"TBToday", "tbToday", "Today", "toolbarShowToday", "Show today"},
    {"TBYear", "tbYear", "Year", "toolbarGotoYear", "Show the year only"},
    {"TBWeek", "tbWeek", "Week", "toolbarGotoWeek", "Show the week only"},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
    {"TBNewEvent", "tbNewEvent", "New Event", "toolbarNewEvent", "Create a new event"},
    {"TBNewCal", "tbNewCal", "New Calendar", "toolbarNewCalendar", "Create a new calendar"},
    {"TBEdit", "tbEdit", "Edit", "toolbarEdit", "Edit the selection"},
    {"TBInfo", "tbInfo", "Info", "toolbarInfo", "Show information on the selection"},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
    {"TBFind", "tbFind", "Find", "toolbarFind", "Find events"},
    {"TBPrint", "tbPrint", "Print", "toolbarPrint", "Print the week"},
    {"TBPrefs", "tbPrefs", "Preferences", "toolbarPreferences", "Open the preferences"},
};

// The buttons on the bar at the bottom of the year area.
const char* const kYearAreaButtonImages[] = {"YearButton", "WeekButton"};

}  // namespace

// The window is built in a fixed order: its content views, then the toolbar, then the menu, then
// the menu bar. The menu bar is made from mainMenu_, so buildMainMenu must run before it.
kit::Window* MainWindowCtrl::loadWindow() {
    auto* window = new MainWindow(QRectF(0, 0, kWindowWidth, kWindowHeight));
    window->setTitle(QStringLiteral("Zolt"));
    // The program's other windows belong to this one: the desktop keeps them above it.
    kit::Window::setApplicationWindow(window);
    // The source column at its narrowest beside the two panes at theirs.
    window->setMinSize(QSizeF(MainSourceSplitView::kMinimumLeftWidth + 1.0 +
                                  MainSourceSplitView::kMinimumRightWidth + 200.0,
                              420.0));
    // The controller becomes the window's delegate.
    window->setDelegate(this);
    buildContent(window);
    buildToolbar(window);
    buildMainMenu();
    auto* bar = new kit::MenuBar(mainMenu_.get());
    window->setMenuBarWidget(bar);
    // Built with its bars, the window keeps its frame from now on: hiding the
    // toolbar gives its room to the year and the week.
    window->setBarsKeepFrame(true);
    return window;
}

void MainWindowCtrl::windowDidLoad() {
    // awakeFromNib places the module views into their containers before the tab order is taken
    // from the layout, so those views are part of the tab order.
    awakeFromNib();
    // Tab goes through the window as it shows: the calendar list, the year
    // page, the week, and the controls around them.
    kit::TabOrder::followLayout(window());
}

// The source column beside the year and week area; the year area above the
// week pane. The views of the modules above the shell are made here and placed by
// awakeFromNib, as the window's interface file would.
void MainWindowCtrl::buildContent(MainWindow* window) {
    // For example, a window 1000 wide with a 200-wide column gives a right part that starts at x
    // 201 and is 799 wide. The extra 1 is the divider between the two sides.
    const double w = kWindowWidth, h = kWindowHeight;
    const double left = kSourceColumnWidth;
    const double rightWidth = w - left - 1.0;

    auto* split = new MainSourceSplitView(QRectF(0, 0, w, h));
    split->setAutoresizingMask(kFill);
    window->setContentView(split);
    gui_mainWindowSplitView = split;

    // The left container starts empty; awakeFromNib places the source view into it.
    gui_mainWindowLeftViewContainer = new EmptyContainerView(QRectF(0, 0, left, h));
    split->addSubview(gui_mainWindowLeftViewContainer);
    auto* yearWeek = new MainSplitView(QRectF(left + 1.0, 0, rightWidth, h));
    split->addSubview(yearWeek);
    gui_yearWeekSplitView = yearWeek;

    // The year container sits on top at height kYearAreaHeight. The week frame starts at y
    // kYearAreaHeight and takes the rest of the height.
    gui_mainWindowTopRightViewContainer =
        new EmptyContainerView(QRectF(0, 0, rightWidth, kYearAreaHeight));
    yearWeek->addSubview(gui_mainWindowTopRightViewContainer);
    MainWindowViews* views = MainWindowViews::shared();
    const QRectF weekFrame(0, kYearAreaHeight, rightWidth, h - kYearAreaHeight);
    // The week view falls back to a white placeholder. Its frame is set again because a made view
    // may have come with a different frame.
    gui_calWeekView = viewOrPlaceholder(views ? views->makeWeekView(weekFrame) : nullptr, weekFrame,
                                        kit::Color::whiteColor());
    gui_calWeekView.view()->setFrame(weekFrame);
    yearWeek->addSubview(gui_calWeekView.view());

    // The split views are woken only after both of their panes have been added.
    split->awakeFromNib();
    yearWeek->awakeFromNib();

    // The parts that awakeFromNib places into the containers.
    const QRectF column(0, 0, left, h);
    // A missing source view becomes an unfilled placeholder.
    gui_calSourceView = viewOrPlaceholder(views ? views->makeSourceView(column) : nullptr, column);
    kit::View* list = views ? views->makeSourceListView(column) : nullptr;
    // A missing list becomes a placeholder in the progress strip's key colour. Either way, it
    // fills the whole column and resizes with it.
    gui_calSourceListView = list ? list : placeholder(column, CSUProgressView::keyColor());
    gui_calSourceListView->setFrame(column);
    gui_calSourceListView->setAutoresizingMask(kFill);
    gui_calSourceView.view()->addSubview(gui_calSourceListView);
    // The outline is looked up only when the shared views exist; otherwise gui_calOLView is left
    // untouched.
    if (views)
        gui_calOLView = GuardedView<SourceOutline>(views->outlineViewOf(gui_calSourceListView));
    // The strip is added after the list, so it is the last subview of the source view.
    buildProgressStrip(gui_calSourceView.view());

    const QRectF yearFrame(0, 0, rightWidth, kYearAreaHeight);
    gui_calYearScroller =
        viewOrPlaceholder(views ? views->makeYearScroller(yearFrame) : nullptr, yearFrame);

    // The splitter handle and the two pane buttons lie on the bar at the
    // bottom of the year area; the year area enables the buttons once it has
    // them.
    const double bar = 23.0;
    // The handle is 43 wide and sits at x rightWidth minus 43, at the right end of the bar. Its
    // mask keeps it at the right edge as the area widens.
    gui_rightSplitButton = new SplitterHandleImage(QRectF(rightWidth - 43.0, 0, 43.0, bar));
    gui_rightSplitButton->setImageScaling(kit::ImageView::Scaling::None);
    gui_rightSplitButton->setAutoresizingMask(kit::View::MinXMargin | kit::View::MaxYMargin);
    // The two buttons are 28 wide and sit at x 47 and 77, which leaves a 2-point gap between 75
    // and 77. Their masks keep them at the left edge.
    gui_yearButton = new BottomButton(QRectF(47.0, 0, 28.0, bar));
    gui_yearButton->setImageNamed(QString::fromLatin1(kYearAreaButtonImages[0]));
    gui_yearButton->setToolTip(
        localized(QStringLiteral("mwYearButtonTip"), QStringLiteral("Show the year only")));
    gui_weekButton = new BottomButton(QRectF(77.0, 0, 28.0, bar));
    gui_weekButton->setImageNamed(QString::fromLatin1(kYearAreaButtonImages[1]));
    gui_weekButton->setToolTip(
        localized(QStringLiteral("mwWeekButtonTip"), QStringLiteral("Show the week only")));
    // They act as the View menu's year-only and week-only items.
    gui_yearButton->setAction("menuCommandShowYear");
    gui_weekButton->setAction("menuCommandShowWeek");
    for (BottomButton* b : {gui_yearButton.data(), gui_weekButton.data()}) {
        b->setTarget(this);
        b->setAutoresizingMask(kit::View::MaxXMargin | kit::View::MaxYMargin);
        // The buttons start disabled.
        b->setEnabled(false);
    }
}

// The strip shares the source column with the list and lies below the
// column's bottom edge, hidden, until a job raises it.
void MainWindowCtrl::buildProgressStrip(kit::View* sourceView) {
    const double w = sourceView->bounds().width();
    const double h = kProgressStripHeight;
    // The strip's frame starts at y minus h. For example, with a height of 24 it spans y minus 24
    // to 0.
    gui_progressView = new CSUProgressView(QRectF(0, -h, w, h));
    gui_progressView->setAutoresizingMask(kit::View::WidthSizable | kit::View::MaxYMargin);
    gui_progressView->setHidden(true);

    gui_progressTxt = kit::TextField::labelWithString(
        localized(QStringLiteral("progressViewText"), QStringLiteral("Loading")),
        QRectF(8, 4, 64, 16));
    gui_progressTxt->setTextFont(kit::Font::systemFont(11));
    gui_progressTxt->setTextColor(kit::Color::white(0.3));
    // Laid out once and kept: the strip's slides and the busy bar's frames
    // draw the label again and again.
    gui_progressTxt->setCachesDrawing(true);
    gui_progressView->addSubview(gui_progressTxt);

    // The label starts at x 8, is 64 wide and ends at 72. The indicator starts at 76 and is w
    // minus 84 wide, so it ends 8 points from the right edge, matching the label's left inset.
    gui_progressInd = new kit::ProgressIndicator(QRectF(76, 7, w - 84, 10));
    gui_progressInd->setAutoresizingMask(kit::View::WidthSizable);
    gui_progressInd->setIndeterminate(true);
    gui_progressView->addSubview(gui_progressInd);

    sourceView->addSubview(gui_progressView);
}

// This lists every image the window loads: each toolbar identifier, skipping the flexible spaces,
// and for each year-area button both its image and its disabled image. With the current tables
// that is 10 plus 4, so 14 names.
QStringList MainWindowCtrl::windowImageNames() {
    QStringList names;
    for (const ToolbarEntry& entry : kToolbarEntries)
        if (entry.identifier) names << QString::fromLatin1(entry.identifier);
    for (const char* image : kYearAreaButtonImages) {
        names << QString::fromLatin1(image);
        names << BottomButton::disabledImageNameFor(QString::fromLatin1(image));
    }
    return names;
}

void MainWindowCtrl::buildToolbar(MainWindow* window) {
    auto* toolbar = new kit::Toolbar(QStringLiteral("MainWindowToolbar"));
    // For example, the Today row looks up tbToday for its label and tbTodayTip for its tooltip,
    // and uses the image named TBToday.
    for (const ToolbarEntry& entry : kToolbarEntries) {
        if (!entry.identifier) {
            toolbar->addItem(new kit::ToolbarItem(kit::ToolbarItem::flexibleSpaceIdentifier()));
            continue;
        }
        const QString identifier = QString::fromLatin1(entry.identifier);
        auto* item = new kit::ToolbarItem(identifier);
        item->setLabel(
            localized(QString::fromLatin1(entry.key), QString::fromLatin1(entry.english)));
        item->setToolTip(localized(QString::fromLatin1(entry.key) + QStringLiteral("Tip"),
                                   QString::fromLatin1(entry.tip)));
        item->setImage(kit::Image::named(identifier));
        item->setTarget(this);
        item->setAction(entry.action);
        toolbar->addItem(item);
    }
    window->setToolbar(toolbar);
}

// This adds a localized, tagged item. The target is set to this controller only when an action is
// given, so items with an empty action rely on an action handler or a submenu instead.
kit::MenuItem* MainWindowCtrl::addMenuItem(kit::Menu* menu, int tag, const QString& key,
                                           const QString& english, const QByteArray& action,
                                           const QString& keyEquivalent) {
    kit::MenuItem* item = menu->addItemWithTitle(localized(key, english), action, keyEquivalent);
    item->setTag(tag);
    if (!action.isEmpty()) item->setTarget(this);
    return item;
}

// The application menu with every command of the window and the application.
// Items that act on the application delegate call it directly.
void MainWindowCtrl::buildMainMenu() {
    // validateMenuItem and menuItemWithTag search this root menu by tag.
    mainMenu_ = std::make_unique<kit::Menu>(QStringLiteral("MainMenu"));
    // Each submenu hangs from a title item on the root menu in call order, so the order of the
    // calls below is the order of the menu bar.
    auto submenu = [this](const QString& key, const QString& english) {
        const QString title = localized(key, english);
        kit::MenuItem* holder = mainMenu_->addItemWithTitle(title);
        auto* menu = new kit::Menu(title);
        holder->setSubmenu(menu);
        return menu;
    };
    // Delegate items carry no action. Their handler looks up the delegate when clicked and does
    // nothing if there is none.
    auto delegateItem = [this](kit::Menu* menu, int tag, const QString& key, const QString& english,
                               void (AppDelegate::*command)(QObject*),
                               const QString& keyEquivalent = QString()) {
        kit::MenuItem* item = addMenuItem(menu, tag, key, english, QByteArray(), keyEquivalent);
        item->setActionHandler([command](QObject* sender) {
            if (AppDelegate* app = AppDelegate::obj()) (app->*command)(sender);
        });
        return item;
    };
    auto separator = [](kit::Menu* menu) { menu->addItem(kit::MenuItem::separatorItem()); };

    kit::Menu* app = submenu(QStringLiteral("mmApplication"), QStringLiteral("Zolt"));
    delegateItem(app, kTagAbout, QStringLiteral("mmAbout"), QStringLiteral("About Zolt"),
                 &AppDelegate::menuAbout);
    separator(app);
    delegateItem(app, kTagPreferences, QStringLiteral("mmPreferences"),
                 QStringLiteral("Preferences..."), &AppDelegate::menuPreferences,
                 QStringLiteral(","));
    delegateItem(app, kTagAssistant, QStringLiteral("mmAssistant"),
                 QStringLiteral("Setup Assistant..."), &AppDelegate::menuAssistant);
    separator(app);
    kit::MenuItem* quit =
        addMenuItem(app, kTagQuit, QStringLiteral("mmQuit"), QStringLiteral("Quit Zolt"),
                    QByteArray(), QStringLiteral("q"));
    // Quit asks the delegate first, and the application terminates directly only when there is no
    // delegate.
    quit->setActionHandler([](QObject*) {
        if (AppDelegate* app = AppDelegate::obj())
            app->requestQuit();
        else
            kit::Application::terminate();
    });

    kit::Menu* file = submenu(QStringLiteral("mmFile"), QStringLiteral("File"));
    gui_mainMenuNewEvent =
        addMenuItem(file, kTagNewEvent, QStringLiteral("mmNewEvent"), QStringLiteral("New Event"),
                    "menuCommandNewEvent", QStringLiteral("n"));
    kit::MenuItem* add = addMenuItem(file, kTagAddMenu, QStringLiteral("mmAddCalendar"),
                                     QStringLiteral("New Calendar"), QByteArray());
    // The Add submenu starts empty; updateAddMenuWithCalendarGroups fills it with one item per
    // calendar group.
    gui_mainMenuAddMenu = new kit::Menu(add->title());
    add->setSubmenu(gui_mainMenuAddMenu);
    addMenuItem(file, kTagNewMarker, QStringLiteral("mmNewMarker"), QStringLiteral("New Marker"),
                "menuCommandNewMarker");
    separator(file);
    kit::MenuItem* import = addMenuItem(file, kTagImport, QStringLiteral("mmImport"),
                                        QStringLiteral("Import..."), QByteArray());
    import->setActionHandler([this](QObject*) {
        if (const auto& importFiles = services().importIcsFiles) importFiles(window());
});
kit::MenuItem* subscribe = addMenuItem(file, kTagSubscribe, QStringLiteral("mmSubscribe"),
                                       QStringLiteral("Subscribe to Calendar..."), QByteArray());
subscribe->setActionHandler([this](QObject*) {
    if (const auto& subscribeTo = services().subscribeToCalendar) subscribeTo(window());
});
// File › Export… (Alt+F, E by keyboard).
kit::MenuItem* exportItem = addMenuItem(file, kTagExport, QStringLiteral("mmExport"),
                                        QStringLiteral("Export..."), QByteArray());
exportItem->setMnemonic(u'E');
exportItem->setActionHandler([this](QObject*) {
    if (const auto& exportFiles = services().exportIcsFiles) exportFiles(window());
});
separator(file);
addMenuItem(file, kTagReloadData, QStringLiteral("mmReloadData"), QStringLiteral("Reload Year"),
            "menuCommandReloadData", QStringLiteral("r"));
addMenuItem(file, kTagCheckConsistency, QStringLiteral("mmCheckConsistency"),
            QStringLiteral("Check Consistency"), "menuCommandCheckConsistency");
separator(file);
kit::MenuItem* close =
    addMenuItem(file, kTagCloseWindow, QStringLiteral("mmCloseWindow"),
                QStringLiteral("Close Window"), QByteArray(), QStringLiteral("w"));
// Close passes the sender on to the window's performClose.
close->setActionHandler([this](QObject* sender) {
    if (kit::Window* w = window()) w->performClose(sender);
});
separator(file);
// Page Setup takes upper-case P while Print takes lower-case p, in the same way that Redo takes Z
// beside Undo's z.
addMenuItem(file, kTagPageSetup, QStringLiteral("mmPageSetup"), QStringLiteral("Page Setup..."),
            "menuCommandPageSetup", QStringLiteral("P"));
addMenuItem(file, kTagPrint, QStringLiteral("mmPrint"), QStringLiteral("Print Week..."),
            "menuCommandPrint", QStringLiteral("p"));

kit::Menu* edit = submenu(QStringLiteral("mmEdit"), QStringLiteral("Edit"));
addMenuItem(edit, kTagUndo, QStringLiteral("mmUndo"), QStringLiteral("Undo"), "menuCommandUndo",
            QStringLiteral("z"));
addMenuItem(edit, kTagRedo, QStringLiteral("mmRedo"), QStringLiteral("Redo"), "menuCommandRedo",
            QStringLiteral("Z"));
separator(edit);
// The Edit and Information items are stored in fields as well as being reachable by tag.
gui_mainMenuEdit = addMenuItem(edit, kTagEdit, QStringLiteral("mmEditSelection"),
                               QStringLiteral("Edit"), "menuCommandEdit", QStringLiteral("e"));
gui_mainMenuInformation =
    addMenuItem(edit, kTagInformation, QStringLiteral("mmInformation"),
                QStringLiteral("Information"), "menuCommandInformation", QStringLiteral("i"));
separator(edit);
addMenuItem(edit, kTagFind, QStringLiteral("mmFind"), QStringLiteral("Find..."), "menuCommandFind",
            QStringLiteral("f"));

kit::Menu* view = submenu(QStringLiteral("mmView"), QStringLiteral("View"));
addMenuItem(view, kTagShowYear, QStringLiteral("mmShowYear"), QStringLiteral("Year Only"),
            "menuCommandShowYear", QStringLiteral("1"));
addMenuItem(view, kTagShowWeek, QStringLiteral("mmShowWeek"), QStringLiteral("Week Only"),
            "menuCommandShowWeek", QStringLiteral("2"));
separator(view);
addMenuItem(view, kTagWeek5Day, QStringLiteral("mmWeek5Day"), QStringLiteral("Monday to Friday"),
            "menuCommandWeek5Day");
addMenuItem(view, kTagWeek7Day, QStringLiteral("mmWeek7Day"), QStringLiteral("Whole Week"),
            "menuCommandWeek7Day");
addMenuItem(view, kTagWeekNext5, QStringLiteral("mmWeekNext5"), QStringLiteral("Next Five Days"),
            "menuCommandWeekNext5");
addMenuItem(view, kTagWeekNext7, QStringLiteral("mmWeekNext7"), QStringLiteral("Next Seven Days"),
            "menuCommandWeekNext7");
separator(view);
addMenuItem(view, kTagCustYearView, QStringLiteral("mmCustYearView"),
            QStringLiteral("Customize Year View..."), "menuCommandCustYearView");
addMenuItem(view, kTagCustWeekView, QStringLiteral("mmCustWeekView"),
            QStringLiteral("Customize Week View..."), "menuCommandCustWeekView");
separator(view);
// This title is only the starting one; validateMenuItem re-titles the item from the toolbar's
// visibility.
addMenuItem(view, kTagToggleToolbar, QStringLiteral("mmHideToolbar"),
            QStringLiteral("Hide Toolbar"), "toggleToolbarShown");

kit::Menu* go = submenu(QStringLiteral("mmGo"), QStringLiteral("Go"));
addMenuItem(go, kTagGotoToday, QStringLiteral("mmGotoToday"), QStringLiteral("Today"),
            "menuCommandGotoToday", QStringLiteral("t"));
separator(go);
// validateMenuItem enables the two year items while the year view is visible and the two week
// items while the week view is visible.
gui_mainMenuNextYear = addMenuItem(go, kTagNextYear, QStringLiteral("mmNextYear"),
                                   QStringLiteral("Next Year"), "menuCommandNextYear");
gui_mainMenuPrevYear = addMenuItem(go, kTagPrevYear, QStringLiteral("mmPrevYear"),
                                   QStringLiteral("Previous Year"), "menuCommandPrevYear");
gui_mainMenuNextWeek = addMenuItem(go, kTagNextWeek, QStringLiteral("mmNextWeek"),
                                   QStringLiteral("Next Week"), "menuCommandNextWeek");
gui_mainMenuPrevWeek = addMenuItem(go, kTagPrevWeek, QStringLiteral("mmPrevWeek"),
                                   QStringLiteral("Previous Week"), "menuCommandPrevWeek");

kit::Menu* help = submenu(QStringLiteral("mmHelp"), QStringLiteral("Help"));
delegateItem(help, kTagHelp, QStringLiteral("mmZoltHelp"), QStringLiteral("Zolt Help"),
             &AppDelegate::menuHelp, QStringLiteral("?"));
}

// An alert with the reason and an OK button (Return or Escape); made on first
// use, laid out for the whole of its text.
void MainWindowCtrl::buildErrorPanel() {
    // The same title serves as the alert's message text and as its window title.
    const QString title = localized(QStringLiteral("errorPanelExternalConfigTitle"),
                                    QStringLiteral("External Configuration Not Read"));
    auto alert = std::make_unique<kit::Alert>();
    alert->setAlertStyle(kit::Alert::Style::Warning);
    alert->setMessageText(title);
    alert->setInformativeText(
        localized(QStringLiteral("errorPanelExternalConfigText"),
                  QStringLiteral("The external configuration file was written by another "
                                 "version of Zolt. Your settings were not changed, and the "
                                 "file will not be written until you turn the external "
                                 "configuration on again.")));
    alert->addButtonWithTitle(localized(QStringLiteral("okButton"), QStringLiteral("OK")));
    alert->window()->setTitle(title);
    // The alert is kept in gui_errorPanelExternalConfig, replacing any alert held there before.
    gui_errorPanelExternalConfig = std::move(alert);
}
