// The commands of the source list on the selected calendar or marker: the
// information and edit sheets, purge and delete, new calendars and markers, and
// renaming in place. The sheets they open are reached through
// SourceSheetHooks, the day popup they close through Services.
#include "data/CalSourceHoverHooks.h"
#include "data/CalendarSources.h"
#include "data/SourceListOutline.h"
#include "data/SourceSheetHooks.h"
#include "platform/foundation/Log.h"

using foundation::Guard;

namespace {

// The services live in one function-local static, built on first use and shared by every
// CalendarSources; changeServices edits that set in place and services() reads it.
CalendarSources::Services& installedServices() {
    static CalendarSources::Services services;
    return services;
}

template <typename Fn, typename... Args>
void call(const Fn& fn, Args&&... args) {
    // An empty std::function is skipped, so a service nobody installed is simply not called.
    if (fn) fn(std::forward<Args>(args)...);
}

}  // namespace

void CalendarSources::changeServices(const std::function<void(Services&)>& change) {
    // The change gets the installed set itself and not a copy, so whatever it assigns holds for
    // every later call to services().
    change(installedServices());
}

const CalendarSources::Services& CalendarSources::services() {
    return installedServices();
}

// The day popup is closed only when something is selected; with no selection nothing is closed and
// null is returned.
SourceListItemPtr CalendarSources::selectedItemClosingDayPopup() {
    const SourceListItemPtr item = selectedItem();
    if (item) call(services().closeDayPopup);
    return item;
}

// Birthday and holiday calendars open their own sheet whatever optionHeld says. Other calendars,
// and markers, open the edit sheet when option is held, and otherwise the hover panel at the
// selected row.
void CalendarSources::entryDoubleClick(bool optionHeld) {
    const SourceListItemPtr item = selectedItemClosingDayPopup();
    SourceListOutline* view = outlineView();
    // The row's rectangle is taken before anything opens; with no outline view it is an empty
    // QRectF, and the hover panel gets a null view.
    const QRectF rect = view ? view->rectOfSourceRow(view->selectedRow()) : QRectF();
    if (const CalendarPtr calendar = sourceItemAs<Calendar>(item)) {
        // The calendar is remembered before any sheet opens, because calendarUpdatedWithData,
        // deleteCalendar and removeEditedCalendar all act on editedCalendar_ and not on the
        // selection.
        editedCalendar_ = calendar;
        SourceSheetHooks* sheets = SourceSheetHooks::shared();
        if (calendar->calendarType() == Calendar::kTypeBirthday) {
            if (sheets) sheets->openBirthdaySheet(calendar);
        } else if (calendar->calendarType() == Calendar::kTypeHoliday) {
            if (sheets) sheets->openHolidaySheet(calendar);
        } else if (optionHeld) {
            // entryEdit reads the selection again and closes the day popup once more, so it works
            // the same when called alone.
            entryEdit();
        } else if (CalSourceHoverHooks* hover = CalSourceHoverHooks::shared()) {
            hover->showForCalendar(calendar, rect, view);
        }
    } else if (const EMarkerPtr marker = sourceItemAs<EMarker>(item)) {
        editedMarker_ = marker;
        if (optionHeld)
            entryEdit();
        else if (CalSourceHoverHooks* hover = CalSourceHoverHooks::shared())
            hover->showForMarker(marker, rect, view);
    }
}

// An item that is neither a calendar nor a marker does nothing. Without a sheets hook the item is
// still remembered as edited, but no sheet opens.
void CalendarSources::entryEdit() {
    const SourceListItemPtr item = selectedItemClosingDayPopup();
    SourceSheetHooks* sheets = SourceSheetHooks::shared();
    if (const CalendarPtr calendar = sourceItemAs<Calendar>(item)) {
        editedCalendar_ = calendar;
        if (sheets) sheets->openCalendarSheet(calendar);
    } else if (const EMarkerPtr marker = sourceItemAs<EMarker>(item)) {
        editedMarker_ = marker;
        if (sheets) sheets->openMarkerSheet(marker);
    }
}

void CalendarSources::purgeEvents() {
    // Purge works only on a selected calendar; a selected marker, or no selection, leaves the day
    // popup open and opens nothing.
    const CalendarPtr calendar = selectedCalendar();
    if (!calendar) return;
    editedCalendar_ = calendar;
    call(services().closeDayPopup);
    if (SourceSheetHooks* sheets = SourceSheetHooks::shared()) sheets->openPurgeSheet(calendar);
}

void CalendarSources::deleteEntry() {
    // This only opens the confirmation sheet. The removal itself is done by deleteCalendar and
    // deleteMarkerAndMarks, which read editedCalendar_ and editedMarker_ as set here.
    const SourceListItemPtr item = selectedItemClosingDayPopup();
    SourceSheetHooks* sheets = SourceSheetHooks::shared();
    if (const CalendarPtr calendar = sourceItemAs<Calendar>(item)) {
        editedCalendar_ = calendar;
        if (sheets) sheets->openCalendarDeleteSheet(calendar);
    } else if (const EMarkerPtr marker = sourceItemAs<EMarker>(item)) {
        editedMarker_ = marker;
        if (sheets) sheets->openMarkerDeleteSheet(marker);
    }
}

// --- New calendars and markers -------------------------------------------------------

QString CalendarSources::firstFreeTitle(const CalendarGroupPtr& group, const QString& base,
                                        const SourceListItemPtr& passOver) {
    // With no group, or no clash, the base name is kept; otherwise counters are tried in order.
    // For example, if "Work" and "Work-1" are both taken, the result is "Work-2". passOver is left
    // out of the clash check, so an item being renamed does not clash with itself.
    if (!group || !group->nameHasDuplicateAside(base, passOver)) return base;
    // The loop has no upper bound and ends only when a free name is found.
    for (int counter = 1;; ++counter) {
        const QString candidate = QStringLiteral("%1-%2").arg(base).arg(counter);
        if (!group->nameHasDuplicateAside(candidate, passOver)) return candidate;
    }
}

// The item goes into the group under lock_. Calendars are also added to allCalendars_, while
// markers go only into the group. Without an outline view the item is added, but nothing is
// selected and no sheet opens.
void CalendarSources::appendAndEdit(const CalendarGroupPtr& group, const SourceListItemPtr& item) {
    SourceListOutline* view = outlineView();
    if (view) view->expandSourceItem(group);
    {
        // The guard is released at the end of the block, so the view reload below runs outside the
        // lock.
        Guard guard(lock_);
        group->addElement(item);
        if (auto calendar = sourceItemAs<Calendar>(item)) allCalendars_.append(calendar);
    }
    if (!view) return;
    view->reloadData();
    view->expandSourceItem(group);
    const int row = view->rowForItem(item);
    // entryEdit works on the selection, so the new row must be selected first. If the row is not
    // found (-1), entryEdit acts on whatever was already selected.
    if (row >= 0) view->selectRow(row);
    entryEdit();
}

void CalendarSources::newCalendar() {
    // Only the sheet turns the new calendar into a store calendar, or takes it
    // away again on Cancel; without it the row would stay half made.
    const CalendarGroupPtr group = localGroup();
    if (!group || !SourceSheetHooks::shared()) return;
    auto calendar = std::make_shared<Calendar>();
    // The default title of a fresh Calendar is made unique within the group, so two new calendars
    // in a row get, for example, the base name and then base-1.
    calendar->setTitle(firstFreeTitle(group, calendar->title(), nullptr));
    editedCalendar_ = calendar;
    appendAndEdit(group, calendar);
}

void CalendarSources::newCalendarInAccount(const QString& accountId) {
    // An account id with no group in allCalendarGroups makes nothing.
    const CalendarGroupPtr group = allCalendarGroups().value(accountId);
    if (!group || !SourceSheetHooks::shared()) return;
    auto calendar = std::make_shared<Calendar>();
    calendar->setTitle(firstFreeTitle(group, calendar->title(), nullptr));
    editedCalendar_ = calendar;
    appendAndEdit(group, calendar);
}

void CalendarSources::newMarker() {
    // Markers are always added to markersGroup; without it, or without a sheets hook, no marker is
    // made.
    const CalendarGroupPtr group = markersGroup();
    if (!group || !SourceSheetHooks::shared()) return;
    auto marker = std::make_shared<EMarker>();
    marker->setTitle(firstFreeTitle(group, marker->title(), nullptr));
    editedMarker_ = marker;
    appendAndEdit(group, marker);
}

// The calendar leaves only the group and allCalendars_; the store is not touched, and
// editedCalendar_ keeps pointing at it.
void CalendarSources::removeEditedCalendar() {
    const CalendarPtr calendar = editedCalendar_;
    if (!calendar) return;
    const CalendarGroupPtr group = groupOfCalendar(calendar);
    {
        Guard guard(lock_);
        if (group) group->removeElement(calendar);
        allCalendars_.removeAll(calendar);
    }
    deselectAndReload();
}

void CalendarSources::removeEditedMarker() {
    const EMarkerPtr marker = editedMarker_;
    const CalendarGroupPtr group = markersGroup();
    // A marker is removed from markersGroup only; when that group is missing nothing is removed,
    // but the view is still deselected and reloaded.
    if (!marker) return;
    if (group) {
        Guard guard(lock_);
        group->removeElement(marker);
    }
    deselectAndReload();
}

void CalendarSources::deselectAndReload() {
    if (SourceListOutline* view = outlineView()) {
        // Rows are deselected before the reload, so the reload does not keep a selection on a row
        // that is gone.
        view->deselectAllRows();
        view->reloadData();
    }
}

// --- Renaming in place -----------------------------------------------------------------

bool CalendarSources::titleIsLocked(const CalendarPtr& calendar) const {
    // A title is locked when the store calendar is a birthday calendar or when the calendar sits
    // in the subscriptions group; a null calendar is never locked.
    if (!calendar) return false;
    const calstore::CalendarPtr stored = calendar->calendar();
    if (stored && stored->type() == calstore::CalendarTypeBirthday) return true;
    const CalendarGroupPtr group = groupOfCalendar(calendar);
    return group && group->type() == CalendarGroup::kTypeSubscriptions;
}

// Returns true when the new name stands, which includes an unchanged title and a new calendar not
// yet in the store. Returns false for a blank name, a locked title, a failed save, or an item that
// is neither a calendar nor a marker.
bool CalendarSources::updateNameOf(const SourceListItemPtr& item, const QString& title) {
    // As in the sheets, spaces around a name are no part of it, and spaces
    // alone are no name.
    const QString name = title.trimmed();
    if (name.isEmpty()) return false;
    if (const CalendarPtr calendar = sourceItemAs<Calendar>(item)) {
        if (titleIsLocked(calendar)) return false;
        const QString old = calendar->title();
        // The calendar itself is passed over, so renaming "Home" to "Home" finds no clash, comes
        // back unchanged, and returns early with nothing saved.
        const QString unique = firstFreeTitle(groupOfCalendar(calendar), name, calendar);
        // An edit that ends with the title it began with (a click that started
        // editing, then the focus went elsewhere) changes nothing, so nothing is saved.
        if (unique == old) return true;
        calendar->setTitle(unique);
        const calstore::CalendarPtr stored = calendar->calendar();
        if (!stored) return true;  // a new calendar: its sheet saves it
        // saveStoreCalendar records the update error on the calendar when it fails.
        if (saveStoreCalendar(calendar)) return true;
        // The list keeps showing what the store holds.
        calendar->setTitle(old);
        foundation::log(QStringLiteral("oops, updating calendar to iCal failed"));
        if (SourceListOutline* view = outlineView()) view->reloadData();
        return false;
    }
    if (const EMarkerPtr marker = sourceItemAs<EMarker>(item)) {
        // Unlike calendars, a marker has no check for an unchanged title: the marker config is
        // written on every accepted rename.
        marker->setTitle(firstFreeTitle(markersGroup(), name, marker));
        saveMarkerConfig();
        return true;
    }
    return false;
}

void CalendarSources::serverValid(const QVariantMap& conf, QObject* context,
                                  ServerCheckHooks::ProbeAnswer done) {
    if (ServerCheckHooks* probe = ServerCheckHooks::shared())
        return probe->serverValid(conf, context, std::move(done));
    // With no probe installed, the answer comes at once as false.
    if (done) done(false);
}

void CalendarSources::serverReachable(QVariantMap& conf, QObject* context,
                                      ServerCheckHooks::ProbeAnswer done) {
    if (ServerCheckHooks* probe = ServerCheckHooks::shared())
        return probe->serverReachable(conf, context, std::move(done));
    if (done) done(false);
}

void CalendarSources::serverConfigCheckReplyToSelector(const QVariantMap& conf, QObject* replyTo,
                                                       std::function<void(const QString&)> reply) {
    // With no probe installed, reply is never called.
    if (ServerCheckHooks* probe = ServerCheckHooks::shared())
        probe->startCheck(conf, replyTo, std::move(reply));
}

void CalendarSources::endServerConfigCheck(const QVariantMap& conf) {
    // endCheck is told false here and true in killServerConfigCheck; these are the only two places
    // it is called.
    if (ServerCheckHooks* probe = ServerCheckHooks::shared()) probe->endCheck(conf, false);
}

void CalendarSources::killServerConfigCheck(const QVariantMap& conf) {
    if (ServerCheckHooks* probe = ServerCheckHooks::shared()) probe->endCheck(conf, true);
}
