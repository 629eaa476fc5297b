/*
 * Runs the find panel as a single shared window controller: it builds the whole window in code,
 * keeps the search options in a stored preferences group, and drives the shared EventFinder, which
 * reports back through searchFoundEvent(s), invalidateFoundEvent(s) and searchComplete. Option
 * controls write into prefs_ and set searchOptionsChanged_, so the next find() restarts the finder
 * with the new options; otherwise a text that extends the previous one only narrows the running
 * search. Typing is debounced by one timer, and event-data notifications start delayed re-searches
 * on timers of their own. Withdrawn hits are gathered and removed in one pass that keeps the
 * selection attached to the events rather than to the row numbers.
 */
#include "sources/FindPanelController.h"

#include "data/Calendar.h"
#include "data/CalendarSources.h"
#include "data/MyDate.h"
#include "data/PrefGroups.h"
#include "data/YearViewEventLoader.h"
#include "events/EventHoverController.h"
#include "platform/foundation/Defaults.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Localized.h"
#include "platform/foundation/LocalizedFormat.h"
#include "platform/foundation/MainThreadObserver.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Timer.h"
#include "platform/kit/Button.h"
#include "platform/kit/DatePicker.h"
#include "platform/kit/Image.h"
#include "platform/kit/ImageCell.h"
#include "platform/kit/Matrix.h"
#include "platform/kit/MenuItem.h"
#include "platform/kit/Mnemonics.h"
#include "platform/kit/PopUpButton.h"
#include "platform/kit/ProgressIndicator.h"
#include "platform/kit/ScrollView.h"
#include "platform/kit/Sheet.h"
#include "platform/kit/TableColumn.h"
#include "platform/kit/TextField.h"
#include "platform/kit/Window.h"
#include "shell/ApplicationKeys.h"
#include "shell/CollapsablePanel.h"
#include "shell/HoverPanels.h"
#include "sources/FindPanelScroller.h"
#include "sources/IcsExportSheetController.h"
#include "yearview/YearViewModel.h"

#include <QPointer>

#include <algorithm>
#include <array>
#include <unordered_set>

namespace {

// The one shared instance. Only the constructor sets it, and only the destructor of that same
// object clears it.
FindPanelController* FP_sharedWinController = nullptr;

constexpr double kWidth = 520;
constexpr double kHeight = 620;
constexpr double kPaneContentHeight = 166;  // quick mode: every row with a margin below

// Looks up the localized string for a Latin-1 key.
QString text(const char* key) {
    return foundation::localized(QString::fromLatin1(key));
}

// The order matches fieldCheckbox indices 0 to 4; searchFieldChanged and setupEntries pair
// checkboxes and keys by index.
const QString kFieldKeys[5] = {EventFinder::kSearchInTitle, EventFinder::kSearchInLocation,
                               EventFinder::kSearchInAttendees, EventFinder::kSearchInNotes,
                               EventFinder::kSearchInUid};
// The order matches filterCheckbox and filterPopUp indices 0 to 2.
const QString kFilterKeys[3] = {EventFinder::kFilterForEventType,
                                EventFinder::kFilterForRecurrenceType,
                                EventFinder::kFilterForCalendar};

// May return null; setupEntries checks the result before listing calendars.
std::shared_ptr<CalendarSources> model() {
    return YearViewEventLoader::calendarSources();
}

}  // namespace

FindPanelController* FindPanelController::sharedWinController() {
    // The new object is not stored here, because its constructor records itself as the shared
    // instance.
    if (!FP_sharedWinController) new FindPanelController();
    FP_sharedWinController->window();  // the window is always loaded
    return FP_sharedWinController;
}

FindPanelController* FindPanelController::existingWinController() {
    // Never creates the controller; returns null when none exists yet.
    return FP_sharedWinController;
}

void FindPanelController::resetSharedWinController() {
    // The destructor clears the shared pointer. On null, delete does nothing.
    delete FP_sharedWinController;
}

FindPanelController::FindPanelController() : finder_(EventFinder::sharedEventFinder()) {
    // Only the first instance becomes the shared one, but every instance binds itself to the
    // finder on the next line.
    if (!FP_sharedWinController) FP_sharedWinController = this;
    finder_->setController(this);
    // Deletion passes each entry to YearViewEventLoader::deleteEvent unless deleter_ is replaced.
    deleter_ = [](const EventDayPtr& entry) { return YearViewEventLoader::deleteEvent(entry); };
}

FindPanelController::~FindPanelController() {
    // Observers are removed and the finder is cancelled and detached first, so no notification or
    // search callback reaches an object that is being torn down.
    foundation::NotificationCenter::defaultCenter().removeObserver(this);
    finder_->cancel();
    finder_->setController(nullptr);
    // A delete sheet still attached to the window is ended before it is deleted.
    if (gui_deleteSheet && kit::Sheet::sheetParent(gui_deleteSheet))
        kit::Sheet::endSheet(gui_deleteSheet);
    delete gui_deleteSheet;
    if (FP_sharedWinController == this) FP_sharedWinController = nullptr;
}

// --- Interface ------------------------------------------------------------------------

kit::Button* FindPanelController::fieldCheckbox(int index) const {
    // Out-of-range indices give null, and so does a QPointer whose button has been destroyed.
    const QPointer<kit::Button> boxes[5] = {gui_sfieldTitle, gui_sfieldLocation,
                                            gui_sfieldAttendees, gui_sfieldNotes, gui_sfieldUid};
    return index >= 0 && index < 5 ? boxes[index].data() : nullptr;
}

kit::Button* FindPanelController::filterCheckbox(int index) const {
    // Index order matches kFilterKeys; out of range gives null.
    const QPointer<kit::Button> boxes[3] = {gui_sfilterType, gui_sfilterRecurrence,
                                            gui_sfilterCalendar};
    return index >= 0 && index < 3 ? boxes[index].data() : nullptr;
}

kit::PopUpButton* FindPanelController::filterPopUp(int index) const {
    // Index order matches kFilterKeys, so a checkbox and its pop-up share an index.
    const QPointer<kit::PopUpButton> pops[3] = {gui_sfilterTypeSelect, gui_sfilterRecurrenceSelect,
                                                gui_sfilterCalendarSelect};
    return index >= 0 && index < 3 ? pops[index].data() : nullptr;
}

// Frames count up from the bottom of the window: the search field sits at 620 - 44 = 576, so its
// top edge is 20 below the title area, while the footer sits 12 above the bottom edge.
kit::Window* FindPanelController::loadWindow() {
    auto* window =
        new kit::Window(QRectF(0, 0, kWidth, kHeight),
                        kit::Window::Titled | kit::Window::Closable | kit::Window::Resizable);
    window->setTitle(text("findPanelTitle"));
    window->setDelegate(this);
    // Escape first empties a search field that holds text, and the list with it.
    ApplicationKeys::closeWithEscape(window, [this] {
        // With no text, false leaves Escape to closeWithEscape's own handling; true means the key
        // clearing the field was consumed.
        if (!gui_searchText || gui_searchText->stringValue().isEmpty()) return false;
        gui_searchText->setStringValue(QString());
        find(QString());
        return true;
    });
    kit::View* content = window->contentView();

    gui_searchText = new kit::TextField(QRectF(20, kHeight - 44, kWidth - 40, 24));
    gui_searchText->setEditable(true);
    gui_searchText->setPlaceholderString(text("findPanelSearchPlaceholder"));
    // Return triggers findEnterPressed, and the delegate link delivers controlTextDidChange for
    // each edit.
    gui_searchText->setTarget(this);
    gui_searchText->setAction("findEnterPressed");
    gui_searchText->setDelegate(this);
    // The flexible bottom margin keeps the field pinned to the top when the window is resized.
    gui_searchText->setAutoresizingMask(kit::View::WidthSizable | kit::View::MinYMargin);
    content->addSubview(gui_searchText);

    // The options pane, collapsed below the search field.
    const double paneHeight = 22 + kPaneContentHeight;
    gui_optionsPane =
        new CollapsablePanel(QRectF(10, kHeight - 54 - paneHeight, kWidth - 20, paneHeight),
                             text("findPanelOptionsText"));
    gui_optionsPane->setAutoresizingMask(kit::View::WidthSizable | kit::View::MinYMargin);
    content->addSubview(gui_optionsPane);
    auto place = [this](kit::View* view) { gui_optionsPane->addToContentView(view); };
    // The mode row sits at 166 - 26 = 140 in pane content coordinates, and the date row directly
    // under it at about 118.
    double y = kPaneContentHeight - 26;
    // Tag 1 means quick mode and tag 2 full mode; searchModeChanged, setupEntries and
    // windowWillClose all rely on these tags.
    gui_smode = new kit::Matrix(QRectF(10, y, 300, 20), 2);
    gui_smode->addCell(text("findPanelModeQuick"), 1);
    gui_smode->addCell(text("findPanelModeFull"), 2);
    gui_smode->setTarget(this);
    gui_smode->setAction("searchModeChanged");
    place(gui_smode);
    // The date row comes under the mode row in full mode; the rows below make
    // room for it (setFullModeControls).
    gui_fromLabel =
        kit::TextField::labelWithString(text("findPanelFrom"), QRectF(10, y - 20, 40, 18));
    gui_fromDate = new kit::DatePicker(QRectF(50, y - 22, 120, 22));
    gui_toLabel = kit::TextField::labelWithString(text("findPanelTo"), QRectF(190, y - 20, 30, 18));
    gui_toDate = new kit::DatePicker(QRectF(220, y - 22, 120, 22));
    for (kit::DatePicker* picker : {gui_fromDate.data(), gui_toDate.data()}) {
        picker->setDatePickerElements(kit::DatePicker::Elements::Date);
        picker->setTarget(this);
        picker->setAction("searchDatesChanged");
    }
    // The date row starts hidden because the panel opens in quick mode; setFullModeControls shows
    // it and shifts it into place.
    for (kit::View* view :
         {static_cast<kit::View*>(gui_fromLabel), static_cast<kit::View*>(gui_fromDate),
          static_cast<kit::View*>(gui_toLabel), static_cast<kit::View*>(gui_toDate)}) {
        view->setHidden(true);
        place(view);
    }
    // Field checkboxes start at y = 110.
    y -= 30;
    const char* fieldTitles[5] = {"findPanelFieldTitle", "findPanelFieldLocation",
                                  "findPanelFieldAttendees", "findPanelFieldNotes",
                                  "findPanelFieldUid"};
    QPointer<kit::Button>* fields[5] = {&gui_sfieldTitle, &gui_sfieldLocation, &gui_sfieldAttendees,
                                        &gui_sfieldNotes, &gui_sfieldUid};
    for (int i = 0; i < 5; ++i) {
        // Three columns 160 apart: for i = 3 the checkbox lands at column 0, row 1, i.e. (10, 88),
        // and for i = 4 it lands at (170, 88).
        const int column = i % 3, row = i / 3;
        auto* box = new kit::Button(QRectF(10 + column * 160, y - row * 22, 150, 20),
                                    kit::Button::Type::Checkbox);
        box->setTitle(text(fieldTitles[i]));
        box->setTarget(this);
        box->setAction("searchFieldChanged");
        *fields[i] = box;
        place(box);
    }
    // The filter rows go at 58, 34 and 10, which leaves the 10-point margin at the bottom of the
    // pane.
    y -= 52;
    const char* filterTitles[3] = {"findPanelFilterType", "findPanelFilterRecurrence",
                                   "findPanelFilterCalendar"};
    QPointer<kit::Button>* filters[3] = {&gui_sfilterType, &gui_sfilterRecurrence,
                                         &gui_sfilterCalendar};
    QPointer<kit::PopUpButton>* pops[3] = {&gui_sfilterTypeSelect, &gui_sfilterRecurrenceSelect,
                                           &gui_sfilterCalendarSelect};
    // kEventType stores the selected index, so reordering these items would change what a stored
    // type index means.
    const QStringList typeItems{text("findPanelTypeFullday"), text("findPanelTypeBirthday"),
                                text("findPanelTypeHoliday"), text("findPanelTypeMark"),
                                text("findPanelTypeNotes")};
    const QStringList recurrenceItems{text("findPanelRecurNone"), text("findPanelRecurDaily"),
                                      text("findPanelRecurWeekly"), text("findPanelRecurMonthly"),
                                      text("findPanelRecurYearly")};
    for (int i = 0; i < 3; ++i) {
        auto* box = new kit::Button(QRectF(10, y - i * 24, 200, 20), kit::Button::Type::Checkbox);
        box->setTitle(text(filterTitles[i]));
        box->setTarget(this);
        box->setAction("searchFilterChanged");
        *filters[i] = box;
        place(box);
        auto* pop = new kit::PopUpButton(QRectF(220, y - i * 24 - 1, 250, 22));
        // The third pop-up, the calendar one, stays empty here; setupEntries fills it from the
        // calendar sources on each show.
        if (i == 0) pop->addItemsWithTitles(typeItems);
        if (i == 1) pop->addItemsWithTitles(recurrenceItems);
        pop->setTarget(this);
        pop->setAction("searchFilterChanged");
        *pops[i] = pop;
        place(pop);
    }

    // The results list and the line under it.
    const double listTop = kHeight - 54 - paneHeight - 6;  // below the disclosed pane
    // The list spans from y = 40 up to listTop = 620 - 54 - 188 - 6 = 372, which makes it 332
    // high.
    gui_resultsScrollView = new kit::ScrollView(QRectF(10, 40, kWidth - 20, listTop - 40));
    gui_resultsScrollView->setAutoresizingMask(kit::View::WidthSizable | kit::View::HeightSizable);
    gui_resultsScrollView->setHasVerticalScroller(true);
    gui_resultsScrollView->setVerticalScroller(new FindPanelScroller(this));
    gui_resultsTable = new kit::TableView(QRectF(0, 0, kWidth - 20, listTop - 40));
    gui_resultsTable->setAllowsMultipleSelection(true);
    gui_resultsTable->setAccessibleName(text("findPanelResults"));
    gui_resultsTable->setAllowsEmptySelection(true);
    gui_resultsTable->addTableColumn(QStringLiteral("type"), 24)
        ->setDataCell(std::make_unique<kit::ImageCell>());
    gui_resultsTable->addTableColumn(QStringLiteral("date"), 90);
    // The text column takes the rest of the width: 520 - 20 - 24 - 90 - 20 = 366.
    gui_resultsTable->addTableColumn(QStringLiteral("text"), kWidth - 20 - 24 - 90 - 20);
    gui_resultsTable->setDataSource(this);
    gui_resultsTable->setDelegate(this);
    gui_resultsTable->setTarget(this);
    gui_resultsTable->setDoubleAction("doubleClick");
    gui_resultsScrollView->setDocumentView(gui_resultsTable);
    content->addSubview(gui_resultsScrollView);
    // The footer shows the count line; it is hidden until searchComplete fills it.
    gui_footer = kit::TextField::labelWithString(QString(), QRectF(20, 12, 230, 18));
    content->addSubview(gui_footer);
    gui_progress = new kit::ProgressIndicator(QRectF(kWidth - 40, 12, 16, 16));
    gui_progress->setIndeterminate(true);
    gui_progress->setAutoresizingMask(kit::View::MinXMargin);
    content->addSubview(gui_progress);
    gui_deleteButton = new kit::Button(QRectF(kWidth - 140, 8, 90, 26));
    gui_deleteButton->setTitle(text("findPanelDelete"));
    gui_deleteButton->setTarget(this);
    gui_deleteButton->setAction("deletePressed");
    gui_deleteButton->setAutoresizingMask(kit::View::MinXMargin);
    content->addSubview(gui_deleteButton);
    gui_exportButton = new kit::Button(QRectF(kWidth - 246, 8, 100, 26));
    gui_exportButton->setTitle(text("findPanelExport"));
    gui_exportButton->setTarget(this);
    gui_exportButton->setAction("exportPressed");
    gui_exportButton->setAutoresizingMask(kit::View::MinXMargin);
    // Enabled only by updateExportButton, once there are results that match the current text.
    gui_exportButton->setEnabled(false);
    content->addSubview(gui_exportButton);

    // The delete sheet.
    gui_deleteSheet = new kit::Window(QRectF(0, 0, 400, 110), kit::Window::Titled);
    kit::View* sheetContent = gui_deleteSheet->contentView();
    gui_deleteText = kit::TextField::labelWithString(QString(), QRectF(20, 60, 360, 36));
    gui_deleteText->setWraps(true);
    sheetContent->addSubview(gui_deleteText);
    gui_okDelete = new kit::Button(QRectF(280, 14, 100, 28));
    gui_okDelete->setTitle(text("findPanelDeleteOK"));
    // Return confirms the deletion and Escape cancels it.
    gui_okDelete->setKeyEquivalent(QStringLiteral("\r"));
    gui_okDelete->setTarget(this);
    gui_okDelete->setAction("okDeletePressed");
    gui_cancelDelete = new kit::Button(QRectF(172, 14, 100, 28));
    gui_cancelDelete->setTitle(text("findPanelDeleteCancel"));
    gui_cancelDelete->setKeyEquivalent(QStringLiteral("\x1b"));
    gui_cancelDelete->setTarget(this);
    gui_cancelDelete->setAction("cancelDeletePressed");
    gui_deleteProgress = new kit::ProgressIndicator(QRectF(20, 20, 360, 16));
    gui_deleteProgress->setIndeterminate(false);
    for (kit::View* view :
         {static_cast<kit::View*>(gui_okDelete), static_cast<kit::View*>(gui_cancelDelete),
          static_cast<kit::View*>(gui_deleteProgress)})
        sheetContent->addSubview(view);

    // awakeFromNib calls window(), so the window must be set before it runs.
    setWindow(window);
    awakeFromNib();
    return window;
}

// Sets images and pane titles, loads the stored options, and registers for data notifications. The
// collapsed pane title is recomputed by textForOptions once readOptions has filled prefs_.
void FindPanelController::awakeFromNib() {
    window()->center();
    typeImgMark = kit::Image::named(QStringLiteral("MiniMarker2"));
    typeImgNote = kit::Image::named(QStringLiteral("MiniNotes1"));
    typeImgHoliday = kit::Image::named(QStringLiteral("MiniStar2"));
    typeImgBirthday = kit::Image::named(QStringLiteral("MiniCandle1"));
    typeImgEvent = kit::Image::named(QStringLiteral("MiniEvent1"));
    gui_optionsPane->setTitleForCollapsedState(QStringLiteral("Search Options: none"));
    gui_optionsPane->setTitleForDisclosedState(QStringLiteral("Search Options"));
    gui_optionsPane->setUsesAnimation(true);
    gui_optionsPane->setDrawsContentBackground(true);
    gui_optionsPane->setCollapsedState(true);
    readOptions();
    kit::mnemonics::assign(window());
    gui_optionsPane->setTitleForCollapsedState(textForOptions());
    gui_optionsPane->setTitleForDisclosedState(text("findPanelOptionsText"));
    auto& center = foundation::NotificationCenter::defaultCenter();
    // Both notifications lead to eventDataChanged, which re-searches only on the main thread and
    // only while the panel is open.
    for (const QString& name : {YearViewEventLoader::eventDataChangedNotification,
                                CalendarSources::calendarSelectionChangedNotification})
        center.addObserver(this, name, nullptr,
                           [this](const foundation::Notification&) { eventDataChanged(); });
    // A deleted series leaves the list at once, whoever deleted it.
    foundation::MainThreadObserver::observe(
        this, YearViewEventLoader::eventDataChangedNotification, nullptr,
        [this](const foundation::Notification& n) {
            // Only changes of kind "deleted" matter here. An empty UID is ignored; otherwise the
            // UID and its calendar UID go to dropSeries.
            if (n.userInfo.value(YearViewEventLoader::kChangesKey).toString() !=
                QLatin1String("deleted"))
                return;
            const QString uid = n.userInfo.value(YearViewEventLoader::kUIDKey).toString();
            if (!uid.isEmpty())
                dropSeries(nullptr, uid,
                           n.userInfo.value(YearViewEventLoader::kCalendarUIDKey).toString());
        });
    // Stays false until showWindow, so notifications that arrive before the panel is first shown
    // start no re-search.
    _windowIsOpen = false;
}

// --- Options --------------------------------------------------------------------------

void FindPanelController::readOptions() {
    // A non-empty stored group is used as read, even if keys are missing. An empty group is seeded
    // with quick mode, five years back from today up to today, all five fields, no filters, index
    // 0 for type and recurrence, and an empty calendar title, and is then written back.
    auto& defaults = foundation::Defaults::standard();
    prefs_ = appPref::fromMap(defaults.dictionaryForKey(PrefGroups::searchOptions));
    if (!prefs_.isEmpty()) return;  // a group with some keys is used as it stands
    const MyDatePtr today = MyDate::date();
    prefs_.setBoolForKey(true, EventFinder::kQuickSearchMode);
    prefs_.setDateForKey(*today->dateByAddingYearsMonthsDays(-5, 0, 0), EventFinder::kSearchFrom);
    prefs_.setDateForKey(*today, EventFinder::kSearchTo);
    for (const QString& key : kFieldKeys) prefs_.setBoolForKey(true, key);
    prefs_.setBoolForKey(false, EventFinder::kFilterForEventType);
    prefs_.setIntForKey(0, EventFinder::kEventType);
    prefs_.setBoolForKey(false, EventFinder::kFilterForRecurrenceType);
    prefs_.setIntForKey(0, EventFinder::kRecurrenceType);
    prefs_.setBoolForKey(false, EventFinder::kFilterForCalendar);
    prefs_.setObject(EventFinder::kCalendar, QString());
    writeOptions();
}

void FindPanelController::writeOptions() {
    // Writes all of prefs_ over the stored group.
    foundation::Defaults::standard().setObject(PrefGroups::searchOptions, prefs_.toVariantMap());
}

// Builds the collapsed pane title from the prefix, the mode, whether all five fields are on, and
// whether any filter is on; for example, the defaults give prefix + quick, all fields, no filters.
QString FindPanelController::textForOptions() {
    QString summary = text("findPanelOptionsTextPrefix");
    summary += prefs_.boolForKey(EventFinder::kQuickSearchMode)
                   ? text("findPanelOptionsTextModeQuick")
                   : text("findPanelOptionsTextModeFull");
    summary += QStringLiteral(", ");
    bool all = true;
    for (const QString& key : kFieldKeys) all = all && prefs_.boolForKey(key);
    summary += all ? text("findPanelOptionsTextFieldsAll") : text("findPanelOptionsTextFieldsSome");
    summary += QStringLiteral(", ");
    bool filtered = false;
    for (const QString& key : kFilterKeys) filtered = filtered || prefs_.boolForKey(key);
    summary += filtered ? text("findPanelOptionsTextFiltersApplied")
                        : text("findPanelOptionsTextFiltersNone");
    return summary;
}

// Each call moves rows by kDateRowsHeight, so it must be called only on an actual mode change;
// calling it twice with the same value would shift the rows twice. Every caller shown checks the
// current mode first.
void FindPanelController::setFullModeControls(bool full) {
    const std::array<kit::View*, 4> dateRow = {gui_fromLabel, gui_fromDate, gui_toLabel,
                                               gui_toDate};
    for (kit::View* view : dateRow) view->setHidden(!full);
    // The pane grows or shrinks at its bottom, every row keeping its place under
    // the header; then the rows under the mode row move down to make room for
    // the date row, or up again.
    gui_optionsPane->changeContentHeightBy(full ? kDateRowsHeight : -kDateRowsHeight);
    kit::View* content = gui_optionsPane->contentView();
    // Without a content view, the pane is still resized but no rows move.
    if (!content) return;
    const double shift = full ? -kDateRowsHeight : kDateRowsHeight;
    for (kit::View* view : content->subviews()) {
        if (view == gui_smode || std::find(dateRow.begin(), dateRow.end(), view) != dateRow.end())
            continue;
        view->setFrame(view->frame().translated(0, shift));
    }
    if (!full) return;
    // The date row just under the mode row.
    const double y = gui_smode->frame().y() - 22;
    for (kit::View* view : dateRow) {
        QRectF f = view->frame();
        const bool isLabel = view == gui_fromLabel || view == gui_toLabel;
        f.moveTop(isLabel ? y + 2 : y);
        view->setFrame(f);
    }
}

void FindPanelController::searchModeChanged(QObject* sender) {
    // Compares the tag against the stored mode rather than the previous tag, so reselecting the
    // current mode changes nothing.
    if (sender != gui_smode) return;
    const int tag = gui_smode->selectedTag();
    const int current = prefs_.boolForKey(EventFinder::kQuickSearchMode) ? 1 : 2;
    if (tag == current) return;
    setFullModeControls(tag == 2);
    prefs_.setBoolForKey(tag == 1, EventFinder::kQuickSearchMode);
    gui_optionsPane->setTitleForCollapsedState(textForOptions());
    // The options are not written here; the flag makes the next find() restart the finder with
    // prefs_.
    searchOptionsChanged_ = true;
}

void FindPanelController::searchFieldChanged(QObject* sender) {
    searchOptionsChanged_ = true;
    bool anyOn = false;
    // At least one field must stay searched. If the last checked box was just turned off, Title is
    // turned back on, or Notes if Title was the box turned off.
    for (int i = 0; i < 5; ++i) anyOn = anyOn || fieldCheckbox(i)->state() == kit::Button::On;
    if (!anyOn) {
        // One field is always searched.
        kit::Button* again = sender == gui_sfieldTitle ? gui_sfieldNotes : gui_sfieldTitle;
        again->setState(kit::Button::On);
    }
    for (int i = 0; i < 5; ++i)
        prefs_.setBoolForKey(fieldCheckbox(i)->state() == kit::Button::On, kFieldKeys[i]);
    writeOptions();
    gui_optionsPane->setTitleForCollapsedState(textForOptions());
}

void FindPanelController::searchFilterChanged(QObject* sender) {
    searchOptionsChanged_ = true;
    for (int i = 0; i < 3; ++i) {
        // A filter checkbox enables or disables its pop-up, so a filter that is off cannot be
        // adjusted.
        if (sender == filterCheckbox(i)) {
            const bool on = filterCheckbox(i)->state() == kit::Button::On;
            prefs_.setBoolForKey(on, kFilterKeys[i]);
            filterPopUp(i)->setEnabled(on);
        }
    }
    if (sender == gui_sfilterTypeSelect)
        prefs_.setIntForKey(gui_sfilterTypeSelect->indexOfSelectedItem(), EventFinder::kEventType);
    if (sender == gui_sfilterRecurrenceSelect)
        prefs_.setIntForKey(gui_sfilterRecurrenceSelect->indexOfSelectedItem(),
                            EventFinder::kRecurrenceType);
    // The calendar is stored both by title and by UID; setupEntries later matches the UID first.
    if (sender == gui_sfilterCalendarSelect) {
        // The title for the record; the UID names the calendar itself.
        prefs_.setObject(EventFinder::kCalendar, gui_sfilterCalendarSelect->titleOfSelectedItem());
        const kit::MenuItem* item = gui_sfilterCalendarSelect->selectedItem();
        prefs_.setObject(EventFinder::kCalendarUID,
                         item ? item->representedObject().toString() : QString());
    }
    writeOptions();
    gui_optionsPane->setTitleForCollapsedState(textForOptions());
}

void FindPanelController::searchDatesChanged(QObject* sender) {
    searchOptionsChanged_ = true;
    QDate from = gui_fromDate->dateValue().toLocalTime().date();
    QDate to = gui_toDate->dateValue().toLocalTime().date();
    // Keeps "to" after "from" by moving the other date: with From at 10 March, setting To to 5
    // March pulls From to 4 March, while setting From to 12 March against To on 10 March pushes To
    // to 13 March.
    if (to < from) {
        if (sender == gui_toDate)
            from = to.addDays(-1);
        else
            to = from.addDays(1);
    }
    // Both pickers are reset to midnight, so only the day is kept.
    gui_fromDate->setDateValue(QDateTime(from, QTime(0, 0)));
    gui_toDate->setDateValue(QDateTime(to, QTime(0, 0)));
    prefs_.setDateForKey(*MyDate::dateWithDayMonthYear(from.day(), from.month(), from.year()),
                         EventFinder::kSearchFrom);
    prefs_.setDateForKey(*MyDate::dateWithDayMonthYear(to.day(), to.month(), to.year()),
                         EventFinder::kSearchTo);
    writeOptions();
}

// --- Showing and closing ----------------------------------------------------------------

void FindPanelController::setupEntries() {
    // Resets the controls from prefs_ on each show. The panel always opens in quick mode, whatever
    // mode was stored.
    gui_optionsPane->setDrawsContentBackground(true);
    const bool wasFull = gui_smode->selectedTag() == 2;
    prefs_.setBoolForKey(true, EventFinder::kQuickSearchMode);
    gui_smode->selectCellWithTag(1);
    // Rows are shifted back only if the full-mode controls were actually on.
    if (wasFull) setFullModeControls(false);
    const auto pickerDate = [this](const QString& key) {
        const MyDatePtr date = prefs_.dateForKey(key);
        return QDateTime(QDate(date->yearNum(), date->monthNum(), date->dayNum()), QTime(0, 0));
    };
    gui_fromDate->setDateValue(pickerDate(EventFinder::kSearchFrom));
    gui_toDate->setDateValue(pickerDate(EventFinder::kSearchTo));
    for (int i = 0; i < 5; ++i)
        fieldCheckbox(i)->setState(prefs_.boolForKey(kFieldKeys[i]) ? kit::Button::On
                                                                    : kit::Button::Off);
    for (int i = 0; i < 3; ++i) {
        const bool on = prefs_.boolForKey(kFilterKeys[i]);
        filterCheckbox(i)->setState(on ? kit::Button::On : kit::Button::Off);
        filterPopUp(i)->setEnabled(on);
    }
    gui_sfilterTypeSelect->selectItemAtIndex(prefs_.intForKey(EventFinder::kEventType));
    gui_sfilterRecurrenceSelect->selectItemAtIndex(prefs_.intForKey(EventFinder::kRecurrenceType));
    // The calendar pop-up is rebuilt on each show. A stored UID match wins over a title match;
    // with several calendars sharing the stored title, the last one listed wins.
    gui_sfilterCalendarSelect->removeAllItems();
    const QString wantedTitle = prefs_.object(EventFinder::kCalendar).toString();
    const QString wantedUID = prefs_.object(EventFinder::kCalendarUID).toString();
    int byTitle = -1;
    int byUID = -1;
    if (const auto sources = model()) {
        for (const CalendarPtr& calendar : sources->allCalendars()) {
            if (!calendar) continue;
            kit::MenuItem* item = gui_sfilterCalendarSelect->addItemWithTitle(calendar->title());
            item->setRepresentedObject(calendar->uid());
            const int index = gui_sfilterCalendarSelect->numberOfItems() - 1;
            if (calendar->title() == wantedTitle) byTitle = index;
            if (!wantedUID.isEmpty() && calendar->uid() == wantedUID) byUID = index;
        }
    }
    const int chosen = byUID >= 0 ? byUID : byTitle;
    // With no calendars at all, the stored title and UID stay unchanged.
    if (gui_sfilterCalendarSelect->numberOfItems() > 0) {
        gui_sfilterCalendarSelect->selectItemAtIndex(chosen >= 0 ? chosen : 0);
        // The filter searches what the pop-up shows: a calendar chosen here in
        // place of the stored one (none stored yet, or renamed) is stored.
        const kit::MenuItem* item = gui_sfilterCalendarSelect->selectedItem();
        const QString title = gui_sfilterCalendarSelect->titleOfSelectedItem();
        const QString uid = item ? item->representedObject().toString() : QString();
        // When nothing matched, the first calendar is shown and stored, so the stored filter
        // always names the calendar the pop-up displays.
        if (title != wantedTitle || uid != wantedUID) {
            prefs_.setObject(EventFinder::kCalendar, title);
            prefs_.setObject(EventFinder::kCalendarUID, uid);
            // Only these two keys: a group the user left partial stays so.
            foundation::Defaults& defaults = foundation::Defaults::standard();
            QVariantMap stored = defaults.dictionaryForKey(PrefGroups::searchOptions);
            stored.insert(EventFinder::kCalendar, title);
            stored.insert(EventFinder::kCalendarUID, uid);
            defaults.setObject(PrefGroups::searchOptions, stored);
        }
    }
    if (!gui_optionsPane->isCollapsed()) gui_optionsPane->setCollapsed(true);
    gui_optionsPane->setTitleForCollapsedState(textForOptions());
    // The list, the search text and any pending typing search are cleared, so the panel opens
    // empty.
    results_.clear();
    searchString_.clear();
    listStale_ = false;
    if (typingPause_) typingPause_->stop();
    reloadTable();
    gui_searchText->setStringValue(QString());
    gui_footer->setHidden(true);
    gui_progress->setHidden(true);
    gui_deleteButton->setHidden(true);
    gui_resultsScrollView->setScrollerStyle(kit::Scroller::Style::Overlay);
}

// Closes the hover panels, cancels an open delete sheet, and resets the controls.
// searchOptionsChanged_ is set so the first search restarts the finder with the current options.
void FindPanelController::showWindow(QObject* sender) {
    window();
    foundation::NotificationCenter::defaultCenter().post(closeHoverPanelsNotification, this);
    if (deleteSheetOpen_) cancelDeletePressed();
    setupEntries();
    searchOptionsChanged_ = true;
    kit::WindowController::showWindow(sender);
    window()->makeFirstResponder(gui_searchText);
    gui_optionsPane->setNeedsDisplay(true);
    _windowIsOpen = true;
}

// Turns on the calendar filter for the given calendar and stores it; setupEntries then selects it
// by UID. A null calendar opens the panel with the stored options unchanged.
void FindPanelController::showWindowForCalendar(const CalendarPtr& calendar) {
    window();  // the stored options are read with it
    if (calendar) {
        prefs_.setBoolForKey(true, EventFinder::kFilterForCalendar);
        prefs_.setObject(EventFinder::kCalendar, calendar->title());
        prefs_.setObject(EventFinder::kCalendarUID, calendar->uid());
        writeOptions();
    }
    showWindow();
}

void FindPanelController::closeWindow(QObject*) {
    // The flag is cleared before closing, so eventDataChanged stops re-searching even before
    // windowWillClose runs.
    _windowIsOpen = false;
    if (isWindowLoaded()) window()->close();
}

// Stops pending searches, drops the results, returns to quick mode, closes the event hover, and
// saves the options.
void FindPanelController::windowWillClose(QObject*) {
    if (typingPause_) typingPause_->stop();
    finder_->cancel();
    results_.clear();
    if (gui_smode->selectedTag() != 1) {
        prefs_.setBoolForKey(true, EventFinder::kQuickSearchMode);
        gui_smode->selectCellWithTag(1);
        setFullModeControls(false);
    }
    if (auto* hover = EventHoverController::existingWinController()) hover->closeWindow();
    writeOptions();
    _windowIsOpen = false;
}

void FindPanelController::eventDataChanged() {
    // Changes made by background jobs (this panel's deletion among them) start
    // no search; each one made on the main thread starts its own.
    if (!foundation::isMainThread() || !_windowIsOpen) return;
    // Each notification gets its own timer: an idle timer is reused, otherwise a new one is added.
    // Several re-searches can therefore be pending at once, each one calling findEnterPressed
    // after kReSearchDelay.
    auto idle = std::find_if(reSearches_.begin(), reSearches_.end(),
                             [](const auto& timer) { return !timer->isActive(); });
    if (idle == reSearches_.end()) {
        reSearches_.push_back(std::make_unique<foundation::Timer>(reSearchClock_));
        idle = std::prev(reSearches_.end());
    }
    (*idle)->start(kReSearchDelay, false, [this] { findEnterPressed(); });
}

// --- Searching ---------------------------------------------------------------------------

void FindPanelController::setTypingClock(foundation::ManualClock* clock) {
    // The typing timer is dropped and is recreated on the new clock at the next edit.
    typingPause_.reset();
    typingClock_ = clock;
}

void FindPanelController::setReSearchClock(foundation::ManualClock* clock) {
    // Pending re-search timers are discarded along with the old clock.
    reSearches_.clear();
    reSearchClock_ = clock;
}

bool FindPanelController::typingPauseRunning() const {
    return typingPause_ && typingPause_->isActive();
}

void FindPanelController::controlTextDidChange(QObject* sender) {
    // A null sender is accepted as coming from the search field.
    if (!gui_searchText || (sender && sender != gui_searchText.data())) return;
    // The rows shown are the previous text's: nothing of them is acted on.
    listStale_ = gui_searchText->stringValue() != searchString_;
    if (listStale_) gui_resultsTable->deselectAll();
    updateExportButton();
    // Created lazily on typingClock_. While it is running, each edit restarts it, so the search
    // waits until kTypingPause after the last keystroke.
    if (!typingPause_) typingPause_ = std::make_unique<foundation::Timer>(typingClock_);
    if (typingPause_->isActive()) {
        typingPause_->restart();
        return;
    }
    typingPause_->start(kTypingPause, false, [this] {
        if (!gui_searchText) return;
        gui_resultsTable->deselectAll();
        find(gui_searchText->stringValue());
    });
}

void FindPanelController::findEnterPressed(QObject*) {
    // Enter stops a pending typing search and searches at once.
    if (typingPause_) typingPause_->stop();
    ++searchRequests_;
    const QString text = gui_searchText->stringValue();
    // Clearing searchString_ when the text is unchanged forces find() to run a fresh search
    // instead of returning early or narrowing.
    if (text == searchString_) searchString_.clear();
    gui_resultsTable->deselectAll();
    find(text);
}

// Empty text cancels and clears everything. The same text with unchanged options does nothing.
// Changed options restart the finder with prefs_. A text extending the last one narrows, as "mee"
// to "meet" does. Anything else, as "meet" to "me", starts a new search.
void FindPanelController::find(const QString& t) {
    listStale_ = false;
    if (t.isEmpty()) {
        finder_->cancel();
        searchString_ = t;
        results_.clear();
        reloadTable();
        gui_footer->setHidden(true);
        gui_progress->stopAnimation();
        gui_progress->setHidden(true);
        return;
    }
    if (t == searchString_ && !searchOptionsChanged_) return;
    gui_footer->setHidden(true);
    gui_progress->setHidden(false);
    gui_progress->startAnimation();
    if (searchOptionsChanged_) {
        finder_->setSearchOptions(prefs_.toVariantMap());
        searchString_ = t;
        results_.clear();
        reloadTable();
        finder_->startFinding(t);
        searchOptionsChanged_ = false;
        return;
    }
    if (!searchString_.isEmpty() && t.startsWith(searchString_)) {
        searchString_ = t;
        finder_->narrowSearch(t);
        return;
    }
    searchString_ = t;
    results_.clear();
    reloadTable();
    finder_->startFinding(t);
}

void FindPanelController::searchFoundEvent(const EventDayPtr& eventDay) {
    // Only a row count change is signalled, because hits arrive in order at the end of the list.
    results_.push_back(eventDay);
    // A hit is a row at the end: the rows before stay as they are.
    if (gui_resultsTable) gui_resultsTable->noteNumberOfRowsChanged();
}

void FindPanelController::searchFoundEvents(const std::vector<EventDayPtr>& eventDays) {
    results_.insert(results_.end(), eventDays.begin(), eventDays.end());
    if (gui_resultsTable) gui_resultsTable->noteNumberOfRowsChanged();
    updateExportButton();
}

void FindPanelController::invalidateFoundEvent(const EventDayPtr& eventDay) {
    // A null entry is ignored, but any withdrawals already queued are still applied at once.
    if (eventDay) withdrawing_.push_back(eventDay);
    applyWithdrawals();
}

void FindPanelController::invalidateFoundEvents(const std::vector<EventDayPtr>& eventDays) {
    // A narrowing withdraws its hits in slices, which may queue up behind a
    // busy turn: they are gathered and leave the list in one pass at the next
    // turn of the event loop (or before the count line), however many came.
    withdrawing_.insert(withdrawing_.end(), eventDays.begin(), eventDays.end());
    // When a withdrawal pass is already queued, these entries simply join it.
    if (withdrawalQueued_) return;
    withdrawalQueued_ = true;
    QPointer<FindPanelController> self(this);
    // The QPointer guard drops the pass if the controller is deleted before it runs.
    foundation::afterCurrentEvent([self] {
        if (self) self->applyWithdrawals();
    });
}

// Matches entries by pointer identity. Example: the list is A, B, C, D with B and D selected and D
// selected last; withdrawing C leaves A, B, D and reselects rows 1 and then 2, so D stays the
// selected row.
void FindPanelController::applyWithdrawals() {
    withdrawalQueued_ = false;
    if (withdrawing_.empty()) return;
    std::vector<EventDayPtr> eventDays;
    eventDays.swap(withdrawing_);
    // The selection follows the events, not the rows; a withdrawn event that
    // was selected is no longer. One pass however many are withdrawn.
    const std::unordered_set<const EventDay*> gone = [&] {
        std::unordered_set<const EventDay*> set;
        for (const EventDayPtr& eventDay : eventDays) set.insert(eventDay.get());
        return set;
    }();
    const auto entryAt = [this](int row) {
        return row >= 0 && row < int(results_.size()) ? results_[size_t(row)] : nullptr;
    };
    std::unordered_set<const EventDay*> selected;
    for (int row : gui_resultsTable->selectedRowIndexes())
        if (const EventDayPtr entry = entryAt(row); entry && !gone.count(entry.get()))
            selected.insert(entry.get());
    const EventDayPtr last = entryAt(gui_resultsTable->selectedRow());
    // Erasing the withdrawn entries shifts row numbers, which is why the selection was captured by
    // event above.
    std::erase_if(results_, [&](const EventDayPtr& r) { return gone.count(r.get()) > 0; });
    reloadTable();
    // The row selected last stays the selected row (the one the hover shows).
    std::vector<int> rows;
    int lastRow = -1;
    for (size_t i = 0; i < results_.size(); ++i) {
        if (!selected.count(results_[i].get())) continue;
        if (results_[i] == last)
            lastRow = int(i);
        else
            rows.push_back(int(i));
    }
    // The last-selected row is pushed last, so it becomes the table's selected row again.
    if (lastRow >= 0) rows.push_back(lastRow);
    gui_resultsTable->selectRowIndexes(rows, false);
}

void FindPanelController::searchComplete() {
    // Pending withdrawals are applied first, so the count line matches the rows shown.
    applyWithdrawals();
    updateExportButton();
    gui_progress->stopAnimation();
    gui_progress->setHidden(true);
    const auto count = qulonglong(results_.size());
    QString line = foundation::formatLocalizedWith(
        text(count == 1 ? "findPanelFoundItemsSingle" : "findPanelFoundItemsMultiple"), count);
    // Failed deletions are added to the count line, e.g. "12 items" followed by the localized
    // failure text with its count.
    if (failedDeletions_ > 0)
        line += QStringLiteral(" ") +
                foundation::formatLocalizedWith(text("findPanelDeleteFailed"), failedDeletions_);
    gui_footer->setStringValue(line);
    gui_footer->setHidden(false);
}

void FindPanelController::reloadTable() {
    if (gui_resultsTable) gui_resultsTable->reloadData();
    updateExportButton();
}

void FindPanelController::updateExportButton() {
    // Export is allowed only when there are results and they belong to the text now in the field.
    if (gui_exportButton) gui_exportButton->setEnabled(!results_.empty() && !listStale_);
}

void FindPanelController::exportPressed(QObject*) {
    // Entries that are null or have no event are skipped; the remaining events go to the shared
    // ICS export sheet on this window.
    if (results_.empty() || listStale_ || !window()) return;
    QList<calstore::EventPtr> events;
    for (const EventDayPtr& found : results_)
        if (found && found->event()) events << found->event();
    IcsExportSheetController::sharedWinController()->exportEventsOnWindow(
        events, text("findPanelExportName"), window());
}
