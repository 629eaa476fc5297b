/*
 * Builds the main window's side column: a bottom bar with two borderless buttons, a scrolling
 * outline list laid out above that bar, a background filled from a stored colour, and a grip at
 * the bar's right end that drives the enclosing split view's divider. The list reaches back to
 * this view through setSourceView, which both setSiblingView and setCalendarSources call once a
 * list subview exists. Menus are rebuilt each time they open; row commands capture the row's UID
 * and a weak pointer to the shared CalendarSources, and select that row again before acting. A
 * grip drag runs through mouseDown (records the start), mouseDragged (moves the divider) and
 * mouseUp (saves the position and ends the sibling's live resize), in that order.
 */
#include "sources/CalendarSourceView.h"

#include "data/CalendarSources.h"
#include "data/ReminderCalendars.h"
#include "data/SourceListOutline.h"
#include "platform/foundation/Localized.h"
#include "platform/foundation/Log.h"
#include "platform/kit/Button.h"
#include "platform/kit/ColorScheme.h"
#include "platform/kit/Cursor.h"
#include "platform/kit/Event.h"
#include "platform/kit/Graphics.h"
#include "platform/kit/Menu.h"
#include "platform/kit/MenuItem.h"
#include "platform/kit/ScrollView.h"
#include "shell/AppDelegate.h"
#include "shell/MainWindowCtrl.h"
#include "shell/WsSplitView.h"
#include "sources/CalendarSourceOutlineView.h"
#include "sources/FindPanelController.h"
#include "sources/SubscriptionSheetController.h"

using foundation::localized;

namespace {

// Wraps a plain callback as the item's action handler, ignoring the sender, and returns the item
// so callers can still set its represented object, state or enabled flag.
kit::MenuItem* addCommand(kit::Menu* menu, const QString& key, const QString& english,
                          std::function<void()> command) {
    auto* item = new kit::MenuItem(localized(key, english));
    item->setActionHandler([command = std::move(command)](QObject*) { command(); });
    menu->addItem(item);
    return item;
}

}  // namespace

// Each button is 30 wide and bar-high, at x 0 and x 30; the max-margin masks keep them pinned at
// the origin corner while the column resizes. Their action names must match the Q_INVOKABLE
// addButton and modifyButton methods below.
CalendarSourceView::CalendarSourceView(const QRectF& frame) : kit::View(frame) {
    auto* add = new kit::Button(QRectF(0, 0, 30, kBarHeight));
    add->setTitle(QStringLiteral("+"));
    add->setBordered(false);
    add->setTarget(this);
    add->setAction("addButton");
    add->setAutoresizingMask(kit::View::MaxXMargin | kit::View::MaxYMargin);
    // The glyphs are no names to hear.
    add->setAccessibleName(localized(QStringLiteral("csAddButtonName"), QStringLiteral("Add")));
    // The tooltip reuses the localized accessible name, so both read the same.
    add->setToolTip(add->accessibleName());
    addSubview(add);
    addButton_ = add;
    auto* modify = new kit::Button(QRectF(30, 0, 30, kBarHeight));
    // A gear, as bottom bars show the commands for the selected row.
    modify->setTitle(QStringLiteral("\u2699"));
    modify->setBordered(false);
    modify->setTarget(this);
    modify->setAction("modifyButton");
    modify->setAutoresizingMask(kit::View::MaxXMargin | kit::View::MaxYMargin);
    modify->setAccessibleName(
        localized(QStringLiteral("csModifyButtonName"), QStringLiteral("Actions")));
    modify->setToolTip(modify->accessibleName());
    addSubview(modify);
    modifyButton_ = modify;
}

CalendarSourceView::~CalendarSourceView() = default;

// The scroll view draws no background and the outline is transparent, so the column's own fill
// shows through; the outline only tracks width, its height being the list's.
kit::View* CalendarSourceView::makeSourceListView(const QRectF& frame) {
    auto* scroll = new kit::ScrollView(frame);
    scroll->setHasVerticalScroller(true);
    scroll->setAutohidesScrollers(true);
    scroll->setDrawsBackground(false);
    auto* outline = new CalendarSourceOutlineView(QRectF(0, 0, frame.width(), frame.height()));
    outline->setAutoresizingMask(kit::View::WidthSizable);
    outline->setBackgroundColor(Qt::transparent);
    scroll->setDocumentView(outline);
    scroll->setVerticalScroller(new CalendarSourceScroller(outline));
    return scroll;
}

// Null for any view that is not a scroll view holding this outline class; outline() and layoutBar
// use this to tell the list apart from the bar's buttons.
CalendarSourceOutlineView* CalendarSourceView::outlineViewOf(kit::View* sourceListView) {
    auto* scroll = qobject_cast<kit::ScrollView*>(sourceListView);
    return scroll ? qobject_cast<CalendarSourceOutlineView*>(scroll->documentView()) : nullptr;
}

// Null until the list view has been added as a subview.
CalendarSourceOutlineView* CalendarSourceView::outline() const {
    for (kit::View* child : subviews())
        if (CalendarSourceOutlineView* found = outlineViewOf(child)) return found;
    return nullptr;
}

// The list leaves the bottom bar free.
void CalendarSourceView::layoutBar() {
    for (kit::View* child : subviews()) {
        if (!outlineViewOf(child)) continue;
        const QRectF b = bounds();
        // For bounds 200 by 400 the list gets (0, 23, 200, 377); a view shorter than the bar gives
        // height 0 rather than a negative one.
        child->setFrame(QRectF(0, kBarHeight, b.width(), std::max(0.0, b.height() - kBarHeight)));
    }
}

void CalendarSourceView::setSiblingView(kit::View* view) {
    sibling_ = view;
    layoutBar();
    // Called again here because the list may have been added after the sources were set.
    if (CalendarSourceOutlineView* list = outline()) list->setSourceView(this);
}

void CalendarSourceView::setCalendarSources(const std::shared_ptr<CalendarSources>& sources) {
    sources_ = sources;
    // The list needs the view passed again once sources exist, as its menus are built from them.
    if (CalendarSourceOutlineView* list = outline()) list->setSourceView(this);
}

void CalendarSourceView::setWindowKeyStatus(bool isKey) {
    winIsKey_ = isKey;
    // The colour setter also schedules a redraw, so a key change repaints at once.
    setBackgroundColor(isKey ? kKeyColor : kNotKeyColor);
}

void CalendarSourceView::setBackgroundColor(const QColor& color) {
    bgColor_ = color;
    setNeedsDisplay();
}

void CalendarSourceView::drawRect(kit::Graphics& g, const QRectF&) {
    // The whole bounds are filled whatever the dirty rect, through the scheme's shade of the
    // stored colour.
    g.setFillColor(kit::ColorScheme::shade(bgColor_));
    g.fillRect(bounds());
}

// -- Grip

QRectF CalendarSourceView::gripRect() const {
    // For a column 200 wide this gives x 185 to 200, y 0 to 23: the right end of the bottom bar.
    return QRectF(frame().width() - kGripWidth, 0, kGripWidth, kBarHeight);
}

double CalendarSourceView::clampedWidth(double startWidth, double dx) {
    // With startWidth 200, dx 80 gives 280, clamped to 250; dx -60 gives 140, clamped to 155.
    return std::clamp(startWidth + dx, kMinWidth, kMaxWidth);
}

void CalendarSourceView::resetCursorRects() {
    addCursorRect(gripRect(), kit::Cursor(Qt::SizeHorCursor));
}

void CalendarSourceView::mouseDown(const kit::Event& event) {
    // Converted to view coordinates only for the grip test; pressX_ below stays in window
    // coordinates, as mouseDragged reads them, so the column moving under the pointer does not
    // skew dx.
    const QPointF p = convertPointFromView(event.locationInWindow(), nullptr);
    if (!gripRect().contains(p)) {
        kit::View::mouseDown(event);
        return;
    }
    resizing_ = true;
    pressX_ = event.locationInWindow().x();
    startWidth_ = frame().width();
    // Paired with viewDidEndLiveResize in mouseUp; resizing_ routes the drag and release events
    // here until then.
    if (sibling_) sibling_->viewWillStartLiveResize();
}

// The main split view around the column, whose first pane holds it.
WsSplitView* CalendarSourceView::mainSplitView() const {
    // Takes the nearest split view up the chain; with none, a drag changes nothing and mouseUp
    // saves nothing.
    for (kit::View* v = superview(); v; v = v->superview())
        if (auto* split = qobject_cast<WsSplitView*>(v)) return split;
    return nullptr;
}

void CalendarSourceView::mouseDragged(const kit::Event& event) {
    if (!resizing_) return kit::View::mouseDragged(event);
    // The width is always the start width plus the total pointer travel, not an increment on the
    // current frame, so clamping at a bound loses no travel when the pointer turns back.
    const double width = clampedWidth(startWidth_, event.locationInWindow().x() - pressX_);
    // The main split view's divider moves, so that the year area follows and
    // the saved position stays true.
    if (WsSplitView* split = mainSplitView()) {
        split->setSplitterPositionAnimate(float(width), false);
        // The divider rects are recomputed and redrawn so the divider appears at the new position
        // during the drag.
        split->wsRecalculateDividerRects();
        split->setNeedsDisplay();
    }
}

void CalendarSourceView::mouseUp(const kit::Event& event) {
    if (!resizing_) return kit::View::mouseUp(event);
    resizing_ = false;
    // The position is saved only when the split view has an autosave name.
    if (WsSplitView* split = mainSplitView())
        if (!split->positionAutosaveName().isEmpty())
            split->savePositionUsingName(split->positionAutosaveName());
    if (sibling_) sibling_->viewDidEndLiveResize();
}

// -- Menus and commands

void CalendarSourceView::addButton(QObject*) {
    if (kit::Menu* menu = contextMenuForAdd()) {
        // The menu opens at (2, bar height), the top-left of the bar, through a synthetic left
        // mouse-down converted to window coordinates.
        const QPointF at = convertPointToView(QPointF(2, kBarHeight), nullptr);
        kit::Menu::popUpContextMenu(menu, kit::Event::mouseEvent(kit::EventType::LeftMouseDown, at),
                                    this);
    }
}

void CalendarSourceView::modifyButton(QObject*) {
    if (kit::Menu* menu = modifyMenu()) {
        // x 32 lines the menu up with the modify button, which starts at x 30.
        const QPointF at = convertPointToView(QPointF(32, kBarHeight), nullptr);
        kit::Menu::popUpContextMenu(menu, kit::Event::mouseEvent(kit::EventType::LeftMouseDown, at),
                                    this);
    }
}

kit::Menu* CalendarSourceView::modifyMenu() {
    // Replacing the unique_ptr destroys the previous menu, so no item from an earlier opening
    // survives.
    modifyMenu_ = std::make_unique<kit::Menu>();
    kit::Menu* menu = modifyMenu_.get();
    // Auto-enabling is off so the setEnabled calls below are what the menu shows.
    menu->setAutoenablesItems(false);
    SourceListOutline* list = sources_ ? sources_->outlineView() : nullptr;
    const SourceListItemPtr selected = list ? list->itemAtRow(list->selectedRow()) : nullptr;
    const CalendarPtr calendar = sourceItemAs<Calendar>(selected);
    const EMarkerPtr marker = sourceItemAs<EMarker>(selected);
    // Group rows and rows of other kinds give an empty UID, which leaves every row command
    // disabled.
    const QString uid = calendar ? calendar->uid() : marker ? marker->uID() : QString();
    // Without a row the row's commands stand disabled, so that the menu always
    // reads the same.
    auto rowCommand = [&](const QString& key, const QString& english,
                          void (CalendarSources::*command)(), bool allowed) {
        kit::MenuItem* item = addRowCommand(menu, key, english, uid, command);
        item->setEnabled(allowed && !uid.isEmpty());
    };
    rowCommand(QStringLiteral("csvCalModMenuEdit"), QStringLiteral("Edit..."),
               &CalendarSources::entryEdit, true);
    QString infoKey = QStringLiteral("csvCalModMenuInformation"),
            infoEnglish = QStringLiteral("Information");
    // Holiday and birthday calendars relabel the item; it still runs showInformation.
    if (calendar && calendar->calendarType() == Calendar::kTypeHoliday) {
        infoKey = QStringLiteral("csvCalModMenuManageHolidays");
        infoEnglish = QStringLiteral("Manage Holidays...");
    } else if (calendar && calendar->calendarType() == Calendar::kTypeBirthday) {
        infoKey = QStringLiteral("csvCalModMenuManageBirthdays");
        infoEnglish = QStringLiteral("Manage Birthdays...");
    }
    rowCommand(infoKey, infoEnglish, &CalendarSources::showInformation, true);
    menu->addItem(kit::MenuItem::separatorItem());
    // Find Events stands for a calendar's row (it searches that calendar) and
    // is there without one too.
    QPointer<CalendarSourceView> self(this);
    auto* find = new kit::MenuItem(
        localized(QStringLiteral("csvModMenuFindEvents"), QStringLiteral("Find Events...")));
    find->setActionHandler([self](QObject* sender) {
        if (self) self->cmiFindEvents(sender);
    });
    // cmiFindEvents reads this UID; for a marker or no row it stays empty and the window's own
    // Find runs.
    if (calendar) find->setRepresentedObject(calendar->uid());
    menu->addItem(find);
    // Only calendars hold events to purge.
    rowCommand(QStringLiteral("csvCalModMenuPurge"), QStringLiteral("Purge Events..."),
               &CalendarSources::purgeEvents, bool(calendar));
    menu->addItem(kit::MenuItem::separatorItem());
    rowCommand(QStringLiteral("csvCalModMenuDelete"), QStringLiteral("Delete..."),
               &CalendarSources::deleteEntry, true);
    return menu;
}

// The calendar groups come from the File menu's builder, rebuilt on every
// opening; then the marker and the sources settings.
kit::Menu* CalendarSourceView::contextMenuForAdd() {
    // The Add menu object is kept and emptied rather than replaced; its calendar items target this
    // view's cmiNewCalendar.
    if (!addMenu_) addMenu_ = std::make_unique<kit::Menu>();
    addMenu_->removeAllItems();
    MainWindowCtrl::addCalendarGroupItemsToMenu(addMenu_.get(), sources_.get(), this,
                                                "cmiNewCalendar");
    addMenu_->addItem(kit::MenuItem::separatorItem());
    QPointer<CalendarSourceView> self(this);
    addCommand(addMenu_.get(), QStringLiteral("csvAddMenuNewMarker"), QStringLiteral("New Marker"),
               [self] {
                   if (self) self->cmiNewMarker(nullptr);
               });
    addCommand(addMenu_.get(), QStringLiteral("csvAddMenuSubscribe"),
               QStringLiteral("Subscribe to Calendar..."), [self] {
                   // Subscribing needs a host window; without one the command does nothing.
                   if (self && self->window())
                       SubscriptionSheetController::sharedWinController()->subscribeOnWindow(
                           self->window());
               });
    addMenu_->addItem(kit::MenuItem::separatorItem());
    addCommand(addMenu_.get(), QStringLiteral("csvAddMenuEditSources"),
               QStringLiteral("Edit Sources..."), [self] {
                   if (self) self->cmiEditSources(nullptr);
               });
    return addMenu_.get();
}

// Each item stands for the row the menu was opened on, by its UID; a command
// selects that row again (the selection may have moved meanwhile) and acts on
// it.
kit::MenuItem* CalendarSourceView::addRowCommand(kit::Menu* menu, const QString& key,
                                                 const QString& english, const QString& uid,
                                                 void (CalendarSources::*command)()) {
    // The weak pointer keeps an open menu from holding the sources alive; if they are gone when
    // the item fires, nothing happens.
    std::weak_ptr<CalendarSources> weak = sources_;
    kit::MenuItem* item = addCommand(menu, key, english, [weak, uid, command] {
        const std::shared_ptr<CalendarSources> sources = weak.lock();
        if (!sources) return;
        // Calendars are searched before markers by the same UID. Example: a menu opened on row A,
        // then the selection moves to B, then Delete: A is selected again and deleteEntry acts on
        // A.
        SourceListItemPtr row = sources->calendarWithUID(uid);
        if (!row) row = sources->markerWithUID(uid);
        if (!row) return;
        sources->ensureCalendarIsSelected(row);
        // A row out of sight (its group closed) cannot be selected: then the
        // command must not fall on another row.
        SourceListOutline* list = sources->outlineView();
        // Also covers the outline being gone or no row being selected.
        if (!list || list->itemAtRow(list->selectedRow()) != row) return;
        ((*sources).*command)();
    });
    // Lets other code learn which row the item stands for.
    item->setRepresentedObject(uid);
    return item;
}

kit::Menu* CalendarSourceView::contextMenuForModCal() {
    modCalMenu_ = std::make_unique<kit::Menu>();
    const CalendarPtr calendar = sources_ ? sources_->selectedCalendar() : nullptr;
    // With no selected calendar the menu stays empty.
    if (!calendar) return modCalMenu_.get();
    QString key = QStringLiteral("csvCalModMenuInformation"),
            english = QStringLiteral("Information");
    if (calendar->calendarType() == Calendar::kTypeHoliday) {
        key = QStringLiteral("csvCalModMenuManageHolidays");
        english = QStringLiteral("Manage Holidays...");
    } else if (calendar->calendarType() == Calendar::kTypeBirthday) {
        key = QStringLiteral("csvCalModMenuManageBirthdays");
        english = QStringLiteral("Manage Birthdays...");
    }
    kit::Menu* menu = modCalMenu_.get();
    const QString uid = calendar->uid();
    addRowCommand(menu, key, english, uid, &CalendarSources::showInformation);
    addRowCommand(menu, QStringLiteral("csvCalModMenuEdit"), QStringLiteral("Edit..."), uid,
                  &CalendarSources::entryEdit);
    // The menu holds Information and Edit at this point, so index 2 puts the separator after them
    // and before Purge.
    menu->insertItemAtIndex(kit::MenuItem::separatorItem(), 2);
    addRowCommand(menu, QStringLiteral("csvCalModMenuPurge"), QStringLiteral("Purge Events..."),
                  uid, &CalendarSources::purgeEvents);
    addRowCommand(menu, QStringLiteral("csvCalModMenuDelete"), QStringLiteral("Delete..."), uid,
                  &CalendarSources::deleteEntry);
    // A subscription is refreshed on demand, and its settings (with how its
    // last refresh went) are its own; its alarms remind as the subscription says.
    if (const auto subscription = SubscriptionSheetController::subscriptionOfCalendar(uid)) {
        // Subscription calendars return from this branch, so they never get the store-based
        // reminder item below.
        menu->addItem(kit::MenuItem::separatorItem());
        QPointer<CalendarSourceView> self(this);
        const QString id = subscription->id;
        kit::MenuItem* refresh =
            addCommand(menu, QStringLiteral("csvCalModMenuRefresh"), QStringLiteral("Refresh"),
                       [id] { SubscriptionSheetController::refreshNow(id); });
        refresh->setRepresentedObject(uid);
        kit::MenuItem* settings =
            addCommand(menu, QStringLiteral("csvCalModMenuSubscription"),
                       QStringLiteral("Subscription Settings..."), [self, id] {
                           if (self && self->window())
                               SubscriptionSheetController::sharedWinController()->editOnWindow(
                                   id, self->window());
                       });
        settings->setRepresentedObject(uid);
        // The alarm state is read when the menu is built; choosing the item stores its opposite.
        const bool alarms = subscription->alarms;
        kit::MenuItem* item = addCommand(
            menu, QStringLiteral("csvCalModMenuReminds"), QStringLiteral("Remind of Alarms"),
            [id, alarms] { SubscriptionSheetController::setAlarms(id, !alarms, nullptr); });
        item->setRepresentedObject(uid);
        item->setState(alarms ? kit::MenuItem::On : kit::MenuItem::Off);
        return menu;
    }
    // Whether the calendar's alarms remind; the item stands for the calendar by its UID.
    if (const calstore::CalendarPtr storeCalendar = calendar->calendar()) {
        menu->addItem(kit::MenuItem::separatorItem());
        // The checkmark shows the current state; the item writes the opposite by the calendar's
        // UID.
        const bool reminds = ReminderCalendars::reminds(*storeCalendar);
        kit::MenuItem* item = addCommand(
            menu, QStringLiteral("csvCalModMenuReminds"), QStringLiteral("Remind of Alarms"),
            [uid, reminds] { ReminderCalendars::setReminds(uid, !reminds); });
        item->setRepresentedObject(uid);
        item->setState(reminds ? kit::MenuItem::On : kit::MenuItem::Off);
    }
    return menu;
}

kit::Menu* CalendarSourceView::contextMenuForModMrk() {
    modMrkMenu_ = std::make_unique<kit::Menu>();
    kit::Menu* menu = modMrkMenu_.get();
    // Empty when there are no sources, no outline, or no selected row; the marker cast then yields
    // null and the menu stays empty.
    const SourceListItemPtr selected =
        sources_ && sources_->outlineView()
            ? sources_->outlineView()->itemAtRow(sources_->outlineView()->selectedRow())
            : nullptr;
    const EMarkerPtr marker = sourceItemAs<EMarker>(selected);
    if (!marker) return menu;
    const QString uid = marker->uID();
    addRowCommand(menu, QStringLiteral("csvMrkModMenuInformation"), QStringLiteral("Information"),
                  uid, &CalendarSources::showInformation);
    addRowCommand(menu, QStringLiteral("csvMrkModMenuEdit"), QStringLiteral("Edit..."), uid,
                  &CalendarSources::entryEdit);
    menu->addItem(kit::MenuItem::separatorItem());
    addRowCommand(menu, QStringLiteral("csvMrkModMenuDelete"), QStringLiteral("Delete..."), uid,
                  &CalendarSources::deleteEntry);
    menu->addItem(kit::MenuItem::separatorItem());
    QPointer<CalendarSourceView> self(this);
    addCommand(menu, QStringLiteral("csvMrkModMenuFindOrphaned"),
               QStringLiteral("Find Orphaned Marks"), [self] {
                   if (self) self->cmiFindOrphanedMarks(nullptr);
               });
    return menu;
}

void CalendarSourceView::cmiNewCalendar(QObject* sender) {
    // A missing sender or missing sources does nothing.
    if (!sender || !sources_) return;
    // The window controller as sender makes a calendar in the default way; any other sender must
    // be a menu item naming a group.
    if (sender != MainWindowCtrl::existingWinController()) {
        auto* item = qobject_cast<kit::MenuItem*>(sender);
        if (!item) return;
        const QString group = MainWindowCtrl::calendarGroupNameForMenuItem(item);
        if (group.isEmpty()) return;
        // Only the first known group counts as local; any other group makes the calendar in its
        // account, or is logged and dropped when no account matches.
        if (group != sources_->knownCalendarGroupNames().value(0)) {
            // A calendar account's group: made on its server.
            if (const QString account = sources_->accountGroupNamed(group); !account.isEmpty())
                return sources_->newCalendarInAccount(account);
            foundation::log(QStringLiteral("not yet supported: add calendar via CalDAV"));
            return;
        }
    }
    sources_->newCalendar();
}

void CalendarSourceView::cmiNewMarker(QObject*) {
    if (sources_) sources_->newMarker();
}

void CalendarSourceView::cmiEditSources(QObject*) {
    AppDelegate* app = AppDelegate::obj();
    if (!app) return;
    // Runs only when the app exists and offers the preferences service, opening it on the Sources
    // pane.
    if (const auto& show = app->services().showPreferences)
        show({QStringLiteral("Sources")}, QStringLiteral("Sources"));
}

// From an item standing for a calendar the find panel searches that calendar;
// otherwise it opens as the window's Find opens it.
void CalendarSourceView::cmiFindEvents(QObject* sender) {
    const auto* item = qobject_cast<const kit::MenuItem*>(sender);
    // A sender that is no menu item, an empty represented object, or a UID matching no calendar
    // all fall back to the window's Find.
    const CalendarPtr calendar =
        item && sources_ ? sources_->calendarWithUID(item->representedObject().toString())
                         : nullptr;
    if (calendar) {
        FindPanelController::sharedWinController()->showWindowForCalendar(calendar);
        return;
    }
    if (MainWindowCtrl* window = MainWindowCtrl::sharedWinController())
        window->menuCommandFind(this);
}

void CalendarSourceView::cmiFindOrphanedMarks(QObject*) {
    // Does nothing when the service is not set.
    if (const auto& remove = MainWindowCtrl::services().removeOrphanedMarks) remove();
}

// Information and Edit of the main window's menu and toolbar, with a row
// selected (this view is then the focus controller). Without one the focus is
// cleared.
bool CalendarSourceView::focusHasRow() const {
    // selectedRow() is negative with no selection; any row at zero or above counts.
    if (sources_ && sources_->outlineView() && sources_->outlineView()->selectedRow() >= 0)
        return true;
    if (MainWindowCtrl* window = MainWindowCtrl::existingWinController())
        window->setCurrentGlobalObjectWithController(QVariant(), nullptr);
    return false;
}

void CalendarSourceView::menuCommandInformation(const QVariant&) {
    // A true result implies sources_ is set, so the call needs no null check.
    if (focusHasRow()) sources_->showInformation();
}

void CalendarSourceView::menuCommandEdit(const QVariant&) {
    // Acts on whichever row is currently selected, unlike the menu commands, which select their
    // captured row first.
    if (focusHasRow()) sources_->entryEdit();
}
