// What the calendar and marker sheets hand back, deletions, the setup
// assistant's calendars and markers, and the consistency check.
#include "data/AccountCenter.h"
#include "data/CalendarSources.h"
#include "data/MainWindowHooks.h"
#include "data/MyEventStore.h"
#include "data/SourceListOutline.h"
#include "data/UndoHistory.h"
#include "data/YearViewEventLoader.h"
#include "platform/foundation/Localized.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"

#include <QDate>

#include <exception>
#include <optional>

using foundation::Guard;

namespace {

bool colorsDiffer(const QColor& a, const QColor& b) {
    // Only the 16-bit RGBA channels are compared, so two colours with equal channels but different
    // colour specs count as the same.
    return a.rgba64() != b.rgba64();
}

// The colour of a calendar the setup assistant makes, by calendar type.
QColor assistantColorForType(int type) {
    // Each type not listed, kTypeNormal included, gets green.
    switch (type) {
        case Calendar::kTypeHoliday:
            return QColor::fromRgbF(1, 1, 0);
        case Calendar::kTypeBirthday:
            return QColor::fromRgbF(1, 0.5, 0);
        case Calendar::kTypeMarker:
            return QColor::fromRgbF(0.5, 0, 0.5);
        default:
            return QColor::fromRgbF(0, 1, 0);
    }
}

QString storeMessage(const QString& error) {
    // An empty store error becomes a generic message, so a failed save never leaves the update
    // error blank.
    return error.isEmpty() ? QStringLiteral("The calendar could not be saved.") : error;
}

}  // namespace

void CalendarSources::reloadOutline() {
    if (SourceListOutline* view = outlineView()) view->reloadData();
}

void CalendarSources::expandInOutline(const CalendarGroupPtr& group) {
    if (SourceListOutline* view = outlineView(); view && group) view->expandSourceItem(group);
}

void CalendarSources::postTypeOrColorChanged() {
    // The notification is posted with this CalendarSources as its sender.
    foundation::NotificationCenter::defaultCenter().post(calendarTypeOrColorChangedNotification,
                                                         this);
}

bool CalendarSources::calendarChangedSince(const CalendarPtr& calendar, const QByteArray& version) {
    // The store reads the files again, so that it knows a change it has not
    // seen yet; a calendar changed since `version` takes what they hold.
    if (!calendar || !iCalStore || version.isEmpty()) return false;
    iCalStore->rescan();
    const calstore::CalendarPtr now = iCalStore->calendarWithUID(calendar->uid());
    if (!now || now->readVersion() == version) return false;
    // The wrapped store calendar is replaced by the store's current copy, so our unsaved edits are
    // dropped.
    calendar->setCalendar(now);
    return true;
}

bool CalendarSources::saveStoreCalendar(const CalendarPtr& calendar) {
    QString error;
    const calstore::CalendarPtr stored = calendar->calendar();
    // Named by what changes: a new calendar, its title, its colour.
    const calstore::CalendarPtr was =
        stored && iCalStore ? iCalStore->calendarWithUID(stored->uid()) : nullptr;
    using Verb = UndoHistory::Verb;
    // The undo step is named by comparing the store's copy with ours. With no copy it is
    // CreateCalendar; a different title gives Rename; a different colour gives Recolour; anything
    // else is Edit. For example, store "Home" and ours "Work" gives Rename. The scope lives until
    // the function returns, so it spans the save.
    const UndoHistory::Scope undoable(!was                              ? Verb::CreateCalendar
                                      : was->title() != stored->title() ? Verb::Rename
                                      : was->color() != stored->color() ? Verb::Recolour
                                                                        : Verb::Edit);
    // Without a store calendar or an iCalStore the save fails and the generic message is recorded;
    // a successful save clears any earlier error.
    if (stored && iCalStore && iCalStore->saveCalendar(stored, &error)) {
        calendar->setUpdateError(QString());
        return true;
    }
    calendar->setUpdateError(storeMessage(error));
    return false;
}

YearViewEventLoaderPtr CalendarSources::loaderForCurrentPage(YearViewTargetPtr* page) const {
    *page = services().currentYearPage ? services().currentYearPage() : nullptr;
    const int year = *page ? (*page)->year() : QDate::currentDate().year();
    return YearViewEventLoader::newEventLoaderForYear(year);
}

// --- Marker stores ------------------------------------------------------------------

void CalendarSources::checkAllMarkers() {
    const CalendarGroupPtr group = markersGroup();
    if (!group) return;
    for (const auto& marker : group->markers()) {
        // A marker whose calendar uid is unknown has the uid cleared and its error left as it was.
        // A calendar of the wrong type sets an error, and a marker calendar clears it.
        const CalendarPtr store = calendarWithUID(marker->calendarUID());
        if (!store)
            marker->setCalendarUID(QString(""));
        else if (store->calendarType() != Calendar::kTypeMarker)
            marker->setErrorMsg(foundation::localized(QStringLiteral("markerErrorBadCalendar")));
        else
            marker->setErrorMsg(QString(""));
    }
}

// --- The calendar sheet ------------------------------------------------------------------

bool CalendarSources::calendarUpdatedWithData(const QVariantMap& data) {
    const CalendarPtr calendar = editedCalendar_;
    // Returns false only for a title that clashes in the group, or when another program changed
    // the calendar; in both cases editedCalendar_ is kept. The early returns here and below also
    // keep it.
    if (!calendar) return true;
    const CalendarGroupPtr group = groupOfCalendar(calendar);
    if (!group && !allCalendars().contains(calendar)) {
        foundation::log(QStringLiteral("calendar???"));
        return true;
    }
    // The flag is cleared on every call and set only when another program's change wins.
    calendarChangedElsewhere_ = false;
    const QString title = data.value(QStringLiteral("title")).toString();
    if (group && group->nameHasDuplicateAside(title, calendar)) return false;

    const QString notes = data.value(QStringLiteral("notes")).toString();
    const QColor color = data.value(QStringLiteral("color")).value<QColor>();
    const int type = data.value(QStringLiteral("type")).toInt();
    const bool titleChanged = calendar->title() != title;
    const bool notesChanged = calendar->notes() != notes;
    const bool colorChanged = colorsDiffer(calendar->color(), color);
    const bool typeChanged = calendar->calendarType() != type;
    const bool isNew = calendar->isNew();
    // A new calendar in an account is not saved to the local store: its values are set, the server
    // is asked to make it, and it is done here.
    if (const QString account = isNew ? accountOfCalendar(calendar) : QString();
        !account.isEmpty()) {
        calendar->setColor(color);
        calendar->setTitle(title);
        calendar->setNotes(notes);
        calendar->setCalendarType(type);
        makeCalendarInAccount(calendar, account);
        editedCalendar_.reset();
        return true;
    }

    const calstore::CalendarPtr before = calendar->calendar();
    // The old store calendar and type are kept so the sheet's version can fall back to the old
    // read version, and so the type can be restored after a conflict.
    const int typeBefore = calendar->calendarType();
    if (isNew) calendar->setCalendar(calstore::Calendar::calendar());
    calendar->setColor(color);
    calendar->setTitle(title);
    calendar->setNotes(notes);
    // The store takes the values only over the version the sheet was filled from.
    const QByteArray version = data.contains(QStringLiteral("version"))
                                   ? data.value(QStringLiteral("version")).toByteArray()
                               : before ? before->readVersion()
                                        : QByteArray();
    if (const calstore::CalendarPtr changed = calendar->calendar(); changed && !isNew)
        changed->setReadVersion(version);
    calendar->setCalendarType(type);
    // A marker needs a calendar of the marker type, so a type change rechecks every marker.
    if (typeChanged) checkAllMarkers();
    // A type change alone is not written to the store; it reaches the calendar config further
    // down.
    if (titleChanged || colorChanged || notesChanged || isNew) {
        const bool saved = saveStoreCalendar(calendar);
        // calendarChangedSince has already swapped in the store's copy, so only the type chosen in
        // the sheet is undone here.
        if (!saved && !isNew && calendarChangedSince(calendar, version)) {
            // Another program changed the calendar: nothing is written, and it
            // shows what that program left.
            calendar->setUpdateError(QString());
            calendar->setCalendarType(typeBefore);
            if (typeChanged) checkAllMarkers();
            reloadOutline();
            postTypeOrColorChanged();
            calendarChangedElsewhere_ = true;
            return false;
        }
        if (!saved) {
            foundation::log(QStringLiteral("oops, updating calendar to iCal failed"));
            // A calendar the store never took stays new: nothing is recorded
            // for a folder that does not exist.
            if (isNew) calendar->setIsDeleted();
        }
    }
    if (titleChanged || colorChanged || typeChanged || isNew) reloadOutline();
    if (colorChanged || typeChanged) postTypeOrColorChanged();
    if (typeChanged || isNew) saveCalendarConfig();
    // The edit ends here whether or not the save worked.
    editedCalendar_.reset();
    return true;
}

void CalendarSources::makeCalendarInAccount(const CalendarPtr& calendar, const QString& accountId) {
    // The row stays, new, while the server makes the calendar; then the
    // calendar of the store takes its place (listed once, whichever of the
    // answer and the store's news comes first), or it goes with the reason.
    std::weak_ptr<CalendarSources> weak = weak_from_this();
    const QString title = calendar->title();
    // Title and type are copied now, because the callback uses them after the placeholder row has
    // been removed.
    const int type = calendar->calendarType();
    AccountCenter::shared()->makeCalendar(
        accountId, title, calendar->color(), calendar->notes(),
        [weak, calendar, title, type](const QString& uid, const QString& why) {
            const auto self = weak.lock();
            if (!self) return;
            const CalendarGroupPtr group = self->groupOfCalendar(calendar);
            {
                Guard guard(self->lock_);
                if (group) group->removeElement(calendar);
                self->allCalendars_.removeAll(calendar);
            }
            // An empty uid means nothing was made: the placeholder is removed, and only the
            // failure is shown.
            CalendarPtr made = uid.isEmpty() ? nullptr : self->calendarWithUID(uid);
            if (!made && !uid.isEmpty())
                if (const calstore::CalendarPtr stored = MyEventStore::calendarWithUID(uid)) {
                    made = std::make_shared<Calendar>(stored);
                    self->sortCalendarIntoGroups(made);
                }
            if (made) {
                // The type chosen in the sheet lives only in the calendar config, so it is carried
                // over to the calendar the server made and then saved.
                made->setCalendarType(type);
                self->saveCalendarConfig();
            }
            self->reloadOutline();
            if (made)
                if (SourceListOutline* view = self->outlineView()) {
                    const int row = view->rowForItem(made);
                    if (row >= 0) view->selectRow(row);
                }
            if (!why.isEmpty())
                if (const auto window = MainWindowHooks::shared())
                    window->showFailure(
                        foundation::localized(QStringLiteral("accountCalendarNotMadeTitle"),
                                              QStringLiteral("The calendar \"%1\" was not made"))
                            .arg(title),
                        why);
        });
}

void CalendarSources::deleteCalendar() {
    const CalendarPtr calendar = editedCalendar_;
    if (!calendar) return;
    // A new calendar, or one in no account, is removed here at once, as a step that can be undone.
    const QString account = calendar->isNew() ? QString() : accountOfCalendar(calendar);
    if (account.isEmpty()) {
        removeCalendarHere(calendar, true);
        return;
    }
    // Deleted on the server first; here only once the server agreed. That
    // cannot be undone here, so no step of the history is made.
    std::weak_ptr<CalendarSources> weak = weak_from_this();
    AccountCenter::shared()->deleteCalendar(
        account, calendar->uid(), [weak, calendar](const QString& why) {
            const auto self = weak.lock();
            if (!self) return;
            if (why.isEmpty()) {
                self->removeCalendarHere(calendar, false);
                return;
            }
            // It stays as it was; the window says why.
            if (const auto window = MainWindowHooks::shared())
                window->showFailure(
                    foundation::localized(QStringLiteral("accountCalendarNotDeletedTitle"),
                                          QStringLiteral("The calendar \"%1\" was not deleted"))
                        .arg(calendar->title()),
                    why);
        });
}

void CalendarSources::removeCalendarHere(const CalendarPtr& calendar, bool undoable) {
    // The undo scope exists only for local deletions, and lasts for the whole removal.
    std::optional<UndoHistory::Scope> undo;
    if (undoable) undo.emplace(UndoHistory::Verb::DeleteCalendar);
    const CalendarGroupPtr group = groupOfCalendar(calendar);
    const QString uid = calendar->uid();
    // The markers that point at this calendar are collected before it goes, so they leave the list
    // together with it.
    QList<EMarkerPtr> heldMarkers;
    if (const CalendarGroupPtr markers = markersGroup())
        for (const auto& marker : markers->markers())
            if (marker->calendarUID() == uid) heldMarkers.append(marker);

    bool removed = false;
    try {
        QString error;
        const calstore::CalendarPtr stored = calendar->calendar();
        // A calendar that never reached the store only leaves the list.
        if (!stored || (iCalStore && iCalStore->removeCalendar(stored, &error))) {
            removed = true;
            calendar->setIsDeleted();
            if (SourceListOutline* view = outlineView()) view->deselectAllRows();
            // The guard lasts to the end of this branch, so group, list and markers change under
            // one lock.
            Guard guard(lock_);
            if (group) group->removeElement(calendar);
            allCalendars_.removeAll(calendar);
            if (markersGroup_)
                for (const auto& marker : heldMarkers) markersGroup_->removeElement(marker);
        } else {
            foundation::log(QStringLiteral("ERROR: deleting calendar failed!"));
            calendar->setUpdateError(
                error.isEmpty() ? QStringLiteral("The calendar could not be deleted.") : error);
            // Only the server path (not undoable) shows a failure window; a local failure shows
            // only through the update error.
            if (!undoable)
                if (const auto window = MainWindowHooks::shared())
                    window->showFailure(
                        foundation::localized(QStringLiteral("accountCalendarNotDeletedTitle"),
                                              QStringLiteral("The calendar \"%1\" was not deleted"))
                            .arg(calendar->title()),
                        calendar->updateError());
        }
    } catch (const std::exception& exception) {
        foundation::log(QStringLiteral("ERROR: deleting calendar failed with exception"));
        calendar->setUpdateError(QString::fromUtf8(exception.what()));
    }
    reloadOutline();
    // The year pages drop the events of a calendar that left the store.
    if (removed && !uid.isEmpty())
        if (const auto hooks = MainWindowHooks::shared()) hooks->calendarsRemoved({calendar});
    // The reload, the notification and both config saves run after success, failure and exception
    // alike.
    foundation::NotificationCenter::defaultCenter().post(calendarSelectionChangedNotification,
                                                         this);
    saveCalendarConfig();
    saveMarkerConfig();
}

// --- The marker sheet --------------------------------------------------------------------

bool CalendarSources::markerUpdatedWithData(const QVariantMap& data) {
    const EMarkerPtr marker = editedMarker_;
    if (!marker) return true;
    const QString title = data.value(QStringLiteral("title")).toString();
    const CalendarGroupPtr group = markersGroup();
    // A clashing title returns false before anything changes, and the marker stays edited.
    if (group && group->nameHasDuplicateAside(title, marker)) return false;

    marker->setNotNew();
    const QString oldStore = marker->calendarUID();
    const QString newStore = data.value(QStringLiteral("calendar")).toString();
    const QColor color = data.value(QStringLiteral("color")).value<QColor>();
    const int type = data.value(QStringLiteral("type")).toInt();
    const bool titleChanged = marker->title() != title;
    const bool storeChanged = oldStore != newStore;
    const bool colorChanged = colorsDiffer(marker->color(), color);
    const bool typeChanged = marker->markerType() != type;

    marker->setColor(color);
    marker->setTitle(title);
    marker->setNotes(data.value(QStringLiteral("notes")).toString());
    marker->setMarkerType(type);
    marker->setCalendarUID(newStore);
    // The error is cleared without rechecking the new calendar's type; checkAllMarkers does that
    // check.
    marker->setErrorMsg(QString(""));
    if (titleChanged || colorChanged) reloadOutline();
    if (colorChanged || typeChanged) postTypeOrColorChanged();
    if (storeChanged) {
        YearViewTargetPtr page;
        // Marks move from the old calendar on the year page that is shown; an unknown old uid
        // passes a null calendar.
        loaderForCurrentPage(&page)->startMovingMarksFromCalFromView(
            marker, calendarWithUID(oldStore), page);
    }
    saveMarkerConfig();
    editedMarker_.reset();
    return true;
}

void CalendarSources::deleteMarkerAndMarks(bool removeMarks) {
    // The marker leaves markersGroup, but editedMarker_ still points at it afterwards.
    const EMarkerPtr marker = editedMarker_;
    if (!marker) return;
    if (const CalendarGroupPtr group = markersGroup()) {
        Guard guard(lock_);
        group->removeElement(marker);
    }
    reloadOutline();
    if (removeMarks) {
        YearViewTargetPtr page;
        loaderForCurrentPage(&page)->startRemovingMarksFromView(marker, page);
    }
    saveMarkerConfig();
}

void CalendarSources::removeOrphanedMarks() {
    const CalendarGroupPtr group = markersGroup();
    // Without a markers group an empty list is passed, and orphaned marks are still looked for.
    std::vector<EMarkerPtr> markers;
    if (group)
        for (const auto& marker : group->markers()) markers.push_back(marker);
    YearViewTargetPtr page;
    loaderForCurrentPage(&page)->startRemovingOrphanedMarksForMarkersAndView(markers, page);
}

// --- The setup assistant ---------------------------------------------------------------------

bool CalendarSources::newLocalCalendarWithName(const QString& name, int type) {
    const CalendarGroupPtr group = localGroup();
    auto calendar = std::make_shared<Calendar>();
    // A null local group leaves the name unchanged; the calendar is still saved and added to
    // allCalendars_, just not to any group.
    calendar->setTitle(firstFreeTitle(group, name, nullptr));
    calendar->setColor(assistantColorForType(type));
    calendar->setCalendarType(type);
    calendar->setCalendar(calstore::Calendar::calendar());
    calendar->setNotNew();
    // The calendar is saved before it is listed, so a failed save leaves nothing in the list.
    if (!saveStoreCalendar(calendar)) {
        foundation::log(QStringLiteral("oops, assistant failed to create new local calendar"));
        return false;
    }
    expandInOutline(group);
    {
        Guard guard(lock_);
        if (group) group->addElement(calendar);
        allCalendars_.append(calendar);
    }
    reloadOutline();
    saveCalendarConfig();
    return true;
}

bool CalendarSources::ensureCalendarForEvents() {
    // Returns true only when a calendar was made. It returns false both when one already takes
    // events and when making one failed.
    if (!calendarsTakingEvents().isEmpty()) return false;
    const QString title = foundation::localized(QStringLiteral("newCalendarDefaultName"),
                                                QStringLiteral("New Calendar"));
    foundation::log(
        QStringLiteral("The store has no calendar for events: making \"%1\"").arg(title));
    if (newLocalCalendarWithName(title, Calendar::kTypeNormal)) return true;
    foundation::log(QStringLiteral("WARNING: could not make a calendar for events"));
    return false;
}

bool CalendarSources::setCalendarWithName(const QString& name, int type) {
    return retypeCalendar(calendarWithName(name), type);
}

bool CalendarSources::setCalendarWithUID(const QString& uid, int type) {
    return retypeCalendar(calendarWithUID(uid), type);
}

bool CalendarSources::retypeCalendar(const CalendarPtr& calendar, int type) {
    if (!calendar) {
        foundation::log(QStringLiteral("calendar???"));
        return false;
    }
    const int before = calendar->calendarType();
    calendar->setCalendarType(type);
    // The type is compared after it is set, so the follow-up runs only when the stored type really
    // changed; an existing calendar returns true either way.
    if (calendar->calendarType() != before) {
        checkAllMarkers();
        expandInOutline(groupOfCalendar(calendar));
        reloadOutline();
        postTypeOrColorChanged();
        saveCalendarConfig();
    }
    return true;
}

void CalendarSources::newMarkerWithName(const QString& name) {
    const CalendarGroupPtr group = markersGroup();
    // The title is worked out before the checks, so a missing group gives the name unchanged, but
    // nothing is made in that case.
    const QString title = firstFreeTitle(group, name, nullptr);
    const CalendarPtr store = firstMarkerCalendar();
    if (!store || !group) {
        foundation::log(QStringLiteral("oops, no marker calendar???"));
        return;
    }
    auto marker = std::make_shared<EMarker>();
    marker->setTitle(title);
    marker->setColor(QColor::fromRgbF(0, 0, 1));
    // Assistant markers are blue, of marker type 1, and use the first marker calendar as their
    // store.
    marker->setMarkerType(1);
    marker->setCalendarUID(store->uid());
    marker->setErrorMsg(QString(""));
    marker->setNotNew();
    expandInOutline(group);
    {
        Guard guard(lock_);
        group->addElement(marker);
    }
    reloadOutline();
    saveMarkerConfig();
}
