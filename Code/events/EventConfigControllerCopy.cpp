// The editor of an event whose calendar cannot be written (a subscribed
// calendar): its entries read-only, and a copy of the event into a calendar of
// the user's in the place of Save.
#include "events/EventConfigController.h"

#include "data/CalendarSources.h"
#include "data/MainWindowHooks.h"
#include "data/MyEventStore.h"
#include "data/UndoHistory.h"
#include "data/YearViewEventLoader.h"
#include "platform/foundation/Localized.h"
#include "platform/kit/Button.h"
#include "platform/kit/Event.h"
#include "platform/kit/Menu.h"
#include "platform/kit/MenuItem.h"
#include "platform/kit/TextField.h"
#include "platform/kit/TextView.h"
#include "platform/store/IcsImport.h"
#include "platform/store/Store.h"
#include "shell/CollapsablePanel.h"
#include "shell/CollapsablePanelHead.h"

#include <QFileInfo>
#include <QPointer>
#include <QUuid>

namespace {

// Every control in the view's tree, the view included.
void forEachControl(kit::View* view, const std::function<void(kit::Control*)>& act) {
    // Walks the tree depth first and calls act on the view itself before its subviews.
    if (!view) return;
    if (auto* control = qobject_cast<kit::Control*>(view)) act(control);
    for (kit::View* sub : view->subviews()) forEachControl(sub, act);
}

}  // namespace

// Only an existing event in a read-only calendar is read-only. A new event, or one with no
// calendar, stays editable.
void EventConfigController::applyReadOnly() {
    const calstore::CalendarPtr calendar = _event ? _event->calendar() : nullptr;
    const bool was = readOnly_;
    readOnly_ = !eventIsNew && calendar && calendar->isReadOnly();
    const bool editable = !readOnly_;
    // Save and Copy take turns: exactly one of them is visible.
    gui_saveButton->setHidden(readOnly_);
    gui_copyButton->setHidden(!readOnly_);
    // The entries of an editable event are left as the panes set them up.
    if (!readOnly_ && !was) return;
    auto apply = [editable](kit::Control* control) {
        // A text stays selectable, so that it can be copied.
        if (auto* field = qobject_cast<kit::TextField*>(control))
            field->setEditable(editable);
        else if (auto* text = qobject_cast<kit::TextView*>(control))
            text->setEditable(editable);
        else
            control->setEnabled(editable);
    };
    // The title and every pane are covered. So are the four repeat views, which are walked on
    // their own whether or not a pane holds them at that moment.
    apply(gui_title);
    for (CollapsablePanel* pane : panes())
        if (pane) forEachControl(pane->contentView(), apply);
    for (kit::View* subview :
         {gui_rpDaily.view, gui_rpWeekly.view, gui_rpMonthly.view, gui_rpYearly.view})
        forEachControl(subview, apply);
    if (readOnly_) {
        gui_seriesLabel->setStringValue(
            foundation::localized(QStringLiteral("eceReadOnly"),
                                  QStringLiteral("\"%1\" cannot be changed: copy the event into "
                                                 "a calendar of yours to change it."))
                .arg(calendar->title()));
        gui_seriesLabel->setHidden(false);
    } else {
        // Back on an editable event, the label gets the whole-series text again. Whether it is
        // hidden is left unchanged.
        gui_seriesLabel->setStringValue(
            foundation::localized(QStringLiteral("wveipEditsWholeSeries")));
    }
}

// Each call builds a new menu that replaces the one held before. It has one item per calendar that
// takes events, and each item carries that calendar's UID.
kit::Menu* EventConfigController::copyMenu() {
    copyMenu_ = std::make_unique<kit::Menu>();
    const std::shared_ptr<CalendarSources> sources = YearViewEventLoader::calendarSources();
    if (!sources) return copyMenu_.get();
    // The menu keeps only a guarded pointer, so choosing an item after the editor is gone does
    // nothing.
    QPointer<EventConfigController> self(this);
    for (const CalendarPtr& calendar : sources->calendarsTakingEvents()) {
        auto* item = new kit::MenuItem(calendar->title());
        item->setRepresentedObject(calendar->uid());
        item->setActionHandler([self, item](QObject*) {
            if (self) self->copyToCalendar(item->representedObject().toString());
        });
        copyMenu_->addItem(item);
    }
    return copyMenu_.get();
}

// Pops the menu up at the button's origin, converted to window coordinates, as if the left mouse
// button were pressed there.
void EventConfigController::copyButton(QObject*) {
    if (!readOnly_ || !gui_copyButton) return;
    kit::Menu* menu = copyMenu();
    const QPointF at = gui_copyButton->convertPointToView(QPointF(0, 0), nullptr);
    kit::Menu::popUpContextMenu(menu, kit::Event::mouseEvent(kit::EventType::LeftMouseDown, at),
                                gui_copyButton);
}

// Returns true only when the copy is saved, after the editor window is closed. It does nothing
// while the event is editable or a save is already running.
bool EventConfigController::copyToCalendar(const QString& calendarUid) {
    if (!_event || !readOnly_ || saving_) return false;
    const std::shared_ptr<CalendarSources> sources = YearViewEventLoader::calendarSources();
    const CalendarPtr target = sources ? sources->calendarWithUID(calendarUid) : nullptr;
    const calstore::CalendarPtr stored = target ? target->calendar() : nullptr;
    // The chosen calendar must still exist and be writable, or the user gets a warning.
    if (!stored || stored->isReadOnly()) {
        showWarning(foundation::localized(QStringLiteral("eceCopyNoCalendar"),
                                          QStringLiteral("That calendar cannot take events.")));
        return false;
    }
    // Repeating and detached events take the whole-series path, so their rules and changed
    // occurrences come along.
    if (_event->isRecurring() || _event->isDetached()) return copySeriesToCalendar(stored);
    // The event shown, as a single event of the user's own.
    auto copy = calstore::Event::event();
    copy->setCalendar(stored);
    copy->setTitle(_event->title());
    copy->setLocation(_event->location());
    copy->setNotes(_event->notes());
    copy->setUrl(_event->url());
    copy->setIsAllDay(_event->isAllDay());
    copy->setStartDate(_event->startDate());
    copy->setEndDate(_event->endDate());
    copy->setAlarms(_event->alarms());
    // saving_ turns away any other copy or save request until this one returns.
    saving_ = true;
    bool saved = false;
    {
        // The undo scope ends at the closing brace, so Undo takes back the creation as a single
        // step.
        const UndoHistory::Scope undoable(UndoHistory::Verb::Create);
        saved = YearViewEventLoader::saveEventGuarded(copy, QStringLiteral("copying event"));
    }
    saving_ = false;
    if (!saved) {
        showWarning(foundation::localized(QStringLiteral("wveipWarningNotSaved")));
        return false;
    }
    // The main window learns of the one inserted UID before the editor closes.
    if (const auto hooks = MainWindowHooks::shared())
        hooks->eventsUpdated({{copy->uid(), YearViewEventLoader::kEventInserted}});
    closeWindow(this);
    return true;
}

// A repeating event is copied as its series: the file the calendar holds it
// in (rules, extra and left-out dates, changed and cancelled occurrences,
// time zones and every property of its own), each of its events under one new
// UID, written in one step that Undo takes back whole.
bool EventConfigController::copySeriesToCalendar(const calstore::CalendarPtr& target) {
    const calstore::StorePtr store = MyEventStore::defaultCalendarStore();
    const calstore::CalendarPtr from = _event->calendar();
    const QString uid = _event->uid();
    const auto fail = [this](const QString& why) {
        showWarning(foundation::localized(QStringLiteral("eceCopyFailed"),
                                          QStringLiteral("The event could not be copied: %1"))
                        .arg(why));
        return false;
    };
    // The series is read back from the file the store keeps for it. An empty path means the
    // calendar no longer holds the event.
    const QString file = store && from ? store->eventFile(from->uid(), uid) : QString();
    if (file.isEmpty()) return fail(QStringLiteral("its calendar no longer holds it"));
    const calstore::ImportFile read = calstore::IcsImport::readFile(file);
    if (!read.problem.isEmpty()) return fail(read.problem);
    const calstore::ImportEvent* series = nullptr;
    // Cancellations and entries with problems are skipped. If several entries match, the last one
    // is used.
    for (const calstore::ImportEvent& e : read.events)
        if (e.uid == uid && e.problem.isEmpty() && !e.cancellation) series = &e;
    if (!series) return fail(QStringLiteral("its file does not hold the series"));
    // A new UID in upper case without braces replaces the old one throughout the series text. The
    // text is then parsed again under the old file name.
    const QString copyUid = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    const calstore::ImportFile renamed = calstore::IcsImport::readText(
        calstore::IcsImport::withUid(series->text, copyUid), QFileInfo(file).fileName());
    const QList<calstore::ImportEvent> events = calstore::IcsImport::importable({renamed});
    // The renamed text must yield exactly one importable event carrying the new UID, or nothing is
    // written.
    if (!renamed.problem.isEmpty() || events.size() != 1 || events.first().uid != copyUid)
        return fail(renamed.problem.isEmpty() ? QStringLiteral("its copy could not be read")
                                              : renamed.problem);
    saving_ = true;
    calstore::ImportResult result;
    {
        const UndoHistory::Scope undoable(UndoHistory::Verb::Create);
        // If the UID is still taken, the store gives the series another one. Cancelled occurrences
        // are kept as cancelled.
        result = store->importEvents(target->uid(), events, calstore::OnDuplicate::NewUid,
                                     calstore::OnCancel::MarkCancelled);
    }
    saving_ = false;
    if (!result.succeeded()) return fail(result.error);
    if (const auto hooks = MainWindowHooks::shared()) {
        QVariantMap changes;
        // Every UID the import inserted is reported to the main window.
        for (const QString& inserted : result.insertedUids)
            changes.insert(inserted, YearViewEventLoader::kEventInserted);
        hooks->eventsUpdated(changes);
    }
    closeWindow(this);
    return true;
}
