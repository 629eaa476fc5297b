// The editor's registry, the life of its window and the filling of its panes.
#include "events/EventConfigController.h"

#include "data/CalendarSources.h"
#include "data/MainWindowHooks.h"
#include "data/MyEventStore.h"
#include "data/PrefGroups.h"
#include "data/PrefKeys.h"
#include "data/StoreColor.h"
#include "data/YearViewEventLoader.h"
#include "data/appPref.h"
#include "events/MyDatePicker.h"
#include "platform/foundation/Defaults.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Localized.h"
#include "platform/foundation/LocalizedFormat.h"
#include "platform/foundation/MainThreadObserver.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/kit/Alert.h"
#include "platform/kit/Button.h"
#include "platform/kit/DatePicker.h"
#include "platform/kit/Geometry.h"
#include "platform/kit/ImageView.h"
#include "platform/kit/Panel.h"
#include "platform/kit/Screen.h"
#include "platform/kit/SegmentedControl.h"
#include "platform/kit/Sheet.h"
#include "platform/kit/TextField.h"
#include "platform/kit/TextView.h"
#include "platform/kit/Window.h"
#include "shell/CollapsablePanel.h"
#include "shell/CollapsablePanelHead.h"
#include "shell/HoverPanels.h"
#include "shell/MainWindowCtrl.h"
#include "weekview/WeekView.h"

#include <QHash>

#include <cmath>

namespace {

// The registry: one editor per event UID. Only the main thread uses it.
QHash<QString, QPointer<EventConfigController>>& controllers() {
    static QHash<QString, QPointer<EventConfigController>> registry;
    return registry;
}

bool ECC_weekStartsSunday = true;

void dropController(const QString& uid) {
    const QPointer<EventConfigController> controller = controllers().take(uid);
    // The editor may be in the middle of one of its own calls (eventUpdate
    // drops its own entry); it goes once that has returned.
    if (controller) controller->deleteLater();
}

}  // namespace

// -- Class operations

namespace {

// The editor as the week view reaches it: the one editor of the event.
class EventEditorReach final : public EventEditorHooks {
public:
    void showWindowForEvent(const calstore::EventPtr& event, QObject* sender) override {
        if (EventConfigController* editor = EventConfigController::controllerForEvent(event))
            editor->showWindow(sender);
    }
    bool showWindowForNewEvent(const calstore::EventPtr& event, QObject* sender) override {
        EventConfigController* editor = EventConfigController::controllerForEvent(event);
        if (editor) editor->showWindowForNew(sender);
        return editor;
    }
};

}  // namespace

std::shared_ptr<EventEditorHooks> EventConfigController::hooks() {
    return std::make_shared<EventEditorReach>();
}

void EventConfigController::updatePreferences() {
    appPref general =
        appPref::fromMap(foundation::Defaults::standard().dictionaryForKey(PrefGroups::general));
    ECC_weekStartsSunday = general.boolForKey(GeneralPrefs::weekBeginsOnSunday);
    for (const QPointer<EventConfigController>& controller : controllers())
        if (controller) {
            controller->applyWeekStart();
            controller->applyDateOrder();
        }
}

// The panes' summaries are written anew in the date order now set.
void EventConfigController::applyDateOrder() {
    const EventTexts now = EventTexts::forUser(false);
    if (now.englishOrder() == texts_.englishOrder()) return;
    texts_ = now;
    if (!window() || !gui_datePane) return;
    dpUpdatePaneText();
    if (gui_alarmPane) alpUpdatePaneText();
    if (gui_recurrencePane) rpUpdatePaneSummary();
}

// The month calendars start their weeks where the week view does.
void EventConfigController::applyWeekStart() {
    const int first = ECC_weekStartsSunday ? 1 : 2;  // Sunday, Monday
    if (gui_dpDates) gui_dpDates->setFirstWeekday(first);
    for (int kind = 0; kind < 4; ++kind)
        if (kit::DatePicker* ending = rpControls(kind).endingDate) ending->setFirstWeekday(first);
}

bool EventConfigController::weekStartsSunday() {
    return ECC_weekStartsSunday;
}

EventConfigController* EventConfigController::controllerForEvent(const calstore::EventPtr& event) {
    foundation::requireMainThread("EventConfigController::controllerForEvent");
    if (!event) return nullptr;
    const QString uid = event->uid();
    if (EventConfigController* known = controllers().value(uid)) {
        // An open editor keeps the event it shows (another occurrence of the
        // series asks with another event object); a closed one takes the new one.
        if (!known->windowOpen()) known->setEventEntity(event);
        return known;
    }
    controllers().remove(uid);
    garbageCollectControllers();
    auto* controller = new EventConfigController(event);
    controller->window();  // every interface element exists from here on
    controllers().insert(uid, controller);
    return controller;
}

void EventConfigController::garbageCollectControllers() {
    if (controllers().size() < kCollectionThreshold) return;
    const QList<QString> uids = controllers().keys();
    for (const QString& uid : uids) {
        const QPointer<EventConfigController> controller = controllers().value(uid);
        if (!controller || !controller->windowOpen()) dropController(uid);
    }
}

void EventConfigController::removeControllerForEvent(const calstore::EventPtr& event) {
    if (!event || !controllers().contains(event->uid())) return;
    if (EventConfigController* controller = controllers().value(event->uid()))
        controller->stopObserving();
    dropController(event->uid());
}

EventConfigController* EventConfigController::registeredControllerForUID(const QString& uid) {
    return controllers().value(uid);
}

int EventConfigController::numberOfRegisteredControllers() {
    return int(controllers().size());
}

// -- Life

EventConfigController::EventConfigController(const calstore::EventPtr& event)
    : _event(event), texts_(EventTexts::forUser(false)) {
    static const bool prefsRead = [] {
        updatePreferences();
        return true;
    }();
    Q_UNUSED(prefsRead);
    observer_ = foundation::MainThreadObserver::observe(
        this, YearViewEventLoader::eventDataChangedNotification, nullptr,
        [this](const foundation::Notification& n) { eventUpdate(n); });
}

EventConfigController::~EventConfigController() {
    stopObserving();
    // A quit waiting for this editor's answer goes on without it.
    if (std::function<void(bool)> then = std::move(closeQuestionDone_)) then(true);
    for (auto it = controllers().begin(); it != controllers().end();) {
        if (it.value() == this || it.value().isNull())
            it = controllers().erase(it);
        else
            ++it;
    }
}

void EventConfigController::stopObserving() {
    if (observer_) observer_->stop();
}

void EventConfigController::setEventEntity(const calstore::EventPtr& event) {
    _event = event;
}

QString EventConfigController::eventUID() const {
    return _event ? _event->uid() : QString();
}

// -- Opening and closing

void EventConfigController::showWindow(QObject*) {
    openWindow(false);
}

void EventConfigController::showWindowForNew(QObject*) {
    openWindow(true);
}

void EventConfigController::openWindow(bool forNew) {
    if (!_event) return;
    kit::Window* w = window();
    if (!w) return;
    if (_windowIsOpen) {
        // Asked for again while open (perhaps behind another window): it
        // comes to the front as it is, edits and all.
        w->makeKeyAndOrderFront();
        return;
    }
    foundation::NotificationCenter::defaultCenter().post(closeHoverPanelsNotification, this);
    eventIsNew = forNew;
    eventGone_ = false;
    // An occurrence changed on its own is shown by its series: the editor
    // edits the whole series, so it shows the series' own date and time.
    if (!forNew && _event->isDetached() && MyEventStore::defaultCalendarStore())
        if (calstore::EventPtr own = MyEventStore::seriesEventWithUID(_event->uid())) _event = own;
    setupEntries();
    for (CollapsablePanel* pane : panes())
        if (pane) pane->setCollapsedState(!(forNew && pane == gui_datePane));
    // The main window may have moved since the editor was placed.
    w->setFrame(clearOfMainWindowBars(w->frame(), w->decorationMargins()));
    cascadeFromOpenEditors();
    kit::WindowController::showWindow(nullptr);
    _windowIsOpen = true;
    // A new event's title is the placeholder the week gave it: the keyboard
    // starts in it with all of it selected, so that typing replaces it.
    if (forNew && gui_title) {
        w->makeFirstResponder(gui_title);
        gui_title->selectText();
    }
}

void EventConfigController::cascadeFromOpenEditors() {
    kit::Window* w = window();
    if (!w) return;
    // A window opening exactly over another editor would hide it: each one in
    // the way moves it a step right and down, as far as the screen allows.
    constexpr double kStep = 22;
    const QRectF screen = kit::Screen::visibleFrame();
    QRectF f = w->frame();
    for (bool moved = true; moved;) {
        moved = false;
        for (const QPointer<EventConfigController>& other : controllers()) {
            if (!other || other == this || !other->windowOpen() || !other->window()) continue;
            const QRectF o = other->window()->frame();
            if (std::abs(o.x() - f.x()) < 2 && std::abs(kit::maxY(o) - kit::maxY(f)) < 2) {
                f.translate(kStep, -kStep);
                moved = !screen.isEmpty() && f.y() >= screen.y();
            }
        }
    }
    w->setFrameOrigin(f.topLeft());
}

void EventConfigController::closeWindow(QObject*) {
    _windowIsOpen = false;
    // Closed from elsewhere (a change in the store) while asking: the
    // question goes too, and whoever waits for it learns that it closed.
    std::function<void(bool)> then = std::move(closeQuestionDone_);
    closeQuestionDone_ = nullptr;
    if (kit::Alert* question = closeQuestion_) {
        closeQuestion_ = nullptr;
        kit::Sheet::endSheet(question->window(), kit::Alert::ThirdButtonReturn);
    }
    if (kit::Alert* question = moveQuestion_) {
        moveQuestion_ = nullptr;
        kit::Sheet::endSheet(question->window(), kit::Alert::SecondButtonReturn);
    }
    if (window()) window()->close();
    if (then) then(true);
}

kit::Alert* EventConfigController::closeQuestion() const {
    return closeQuestion_;
}

kit::Alert* EventConfigController::moveQuestion() const {
    return moveQuestion_;
}

bool EventConfigController::windowShouldClose(QObject*) {
    if (!_windowIsOpen || !hasUnsavedEdits()) return true;
    closeAsking();
    return false;
}

void EventConfigController::closeAsking(std::function<void(bool)> done) {
    kit::Window* w = window();
    if (!w || !_windowIsOpen) {
        if (done) done(true);
        return;
    }
    if (!hasUnsavedEdits()) {
        closeWindow(this);
        if (done) done(true);
        return;
    }
    closeQuestionDone_ = std::move(done);
    w->makeKeyAndOrderFront();
    if (closeQuestion_) return;
    const QString title = gui_title ? gui_title->stringValue().trimmed() : QString();
    auto* question = new kit::Alert;
    question->setMessageText(
        title.isEmpty() ? foundation::localized(QStringLiteral("eceCloseQuestionUntitled"))
                        : foundation::formatLocalizedWith(
                              foundation::localized(QStringLiteral("eceCloseQuestion")), title));
    question->setInformativeText(foundation::localized(QStringLiteral("eceCloseInformative")));
    question->addButtonWithTitle(foundation::localized(QStringLiteral("eceCloseSave")));
    question->addButtonWithTitle(foundation::localized(QStringLiteral("eceCloseDontSave")));
    question->addButtonWithTitle(foundation::localized(QStringLiteral("eceCloseCancel")));
    closeQuestion_ = question;
    QPointer<EventConfigController> self(this);
    const bool shown = question->beginSheetModalForWindow(w, [self, question](int answer) {
        question->deleteLater();
        if (!self || self->closeQuestion_ != question) return;
        self->closeQuestion_ = nullptr;
        std::function<void(bool)> then = std::move(self->closeQuestionDone_);
        self->closeQuestionDone_ = nullptr;
        if (answer == kit::Alert::FirstButtonReturn) {
            self->saveButton(self);
        } else if (answer == kit::Alert::SecondButtonReturn) {
            self->closeWindow(self);
        }
        const bool closed = !self || !self->windowOpen();
        if (then) then(closed);
    });
    // A quit asked meanwhile comes to this same question (reviewUnsavedEditors).
    if (shown) kit::Sheet::setPassesQuit(question->window(), true);
    if (!shown) {
        // No sheet on the window (another one is up): nothing is thrown away.
        closeQuestion_ = nullptr;
        question->deleteLater();
        std::function<void(bool)> then = std::move(closeQuestionDone_);
        closeQuestionDone_ = nullptr;
        if (then) then(false);
    }
}

void EventConfigController::reviewUnsavedEditors(std::function<void(bool)> reply) {
    // The open editors with edits, in turn; each answer leads to the next.
    QList<QPointer<EventConfigController>> waiting;
    for (const QPointer<EventConfigController>& editor : controllers())
        if (editor && editor->windowOpen() && editor->hasUnsavedEdits()) waiting << editor;
    struct Review {
        QList<QPointer<EventConfigController>> waiting;
        std::function<void(bool)> reply;
        std::function<void()> next;
    };
    auto review = std::make_shared<Review>(Review{waiting, std::move(reply), {}});
    review->next = [weak = std::weak_ptr<Review>(review)] {
        const std::shared_ptr<Review> r = weak.lock();
        if (!r) return;
        while (!r->waiting.isEmpty() && !r->waiting.first()) r->waiting.removeFirst();
        if (r->waiting.isEmpty()) {
            // The quit goes on: a new event nobody touched goes with its
            // editor, as closing the editor would take it.
            closeUntouchedNewEditors();
            const std::function<void(bool)> reply = std::move(r->reply);
            if (reply) reply(true);
            return;
        }
        EventConfigController* editor = r->waiting.takeFirst();
        editor->closeAsking([r](bool closed) {
            if (!closed) {
                const std::function<void(bool)> reply = std::move(r->reply);
                if (reply) reply(false);
                return;
            }
            r->next();
        });
    };
    review->next();
}

void EventConfigController::closeUntouchedNewEditors() {
    QList<QPointer<EventConfigController>> open;
    for (const QPointer<EventConfigController>& editor : controllers())
        if (editor && editor->windowOpen() && editor->isEventNew() && !editor->hasUnsavedEdits())
            open << editor;
    for (const QPointer<EventConfigController>& editor : open)
        if (editor) editor->closeWindow(editor);
}

void EventConfigController::windowWillClose(QObject*) {
    // Deleting the new event below announces it, and the announcement comes
    // back here through eventUpdate: nothing may be undone twice.
    if (closing_) return;
    closing_ = true;
    if (eventIsNew) {
        eventIsNew = false;
        const calstore::EventPtr event = _event;
        clearWeekSelection();
        endCreation();
        if (event && !eventGone_) YearViewEventLoader::deleteEventC(event);
    }
    _windowIsOpen = false;
    closing_ = false;
}

void EventConfigController::clearWeekSelection() {
    if (auto hooks = MainWindowHooks::shared())
        if (auto* week = qobject_cast<WeekView*>(hooks->currentWeekView()))
            week->selectEvent(nullptr);
}

void EventConfigController::endCreation() const {
    if (MainWindowCtrl* main = MainWindowCtrl::existingWinController())
        main->endCurrentCreatedEventUID(eventUID());
}

// -- Filling the panes

void EventConfigController::setupEntries() {
    if (!_event || !window()) return;
    laidOutSunday_ = weekStartsSunday();
    captureRecurrenceSettings();
    gui_eventImage->setImage(eventImageWithColor(calendarColor()));
    gui_title->setStringValue(_event->title());

    eventIsFullday = _event->isAllDay();
    // The alarms first: the header's icons stand by them.
    setupAlarmPane();

    setupStartEndDate();
    gui_dpFullday->setState(eventIsFullday ? kit::Button::On : kit::Button::Off);
    dpClickFullday(gui_dpFullday);

    rpUpdatePaneSummary();
    recurrenceShown_ = false;
    setupRecurrencePaneForTypeFromUI(-1, false);
    if (modifiedRecRule.rule && modifiedRecRule.recurrenceType == 1) rpCheckDays(1, true);
    if (modifiedRecRule.rule && modifiedRecRule.recurrenceType == 2) rpUpdateMonthlyDayUsage(true);
    if (modifiedRecRule.rule && modifiedRecRule.recurrenceType == 3) rpUpdateYearlyDayUsage(true);
    // What the pane shows now is what the user starts from.
    shownRecRule_ = readRecurrenceControls(modifiedRecRule);
    recurrenceChanged_ = false;
    recurrenceShown_ = true;

    setupLocationPane();
    setupAttendeesPane();
    setupUrlPane();
    setupNotesPane();
    lpUpdatePaneText();
    apUpdatePaneText();
    upUpdatePaneText();
    npUpdatePaneText();
    shownTexts_ = textsEntered();
    shownDates_ = datesEntered();
    applyReadOnly();
}

// The colour of the event's calendar as the calendar list knows it now: the
// event the editor holds may have been read before the colour changed.
QColor EventConfigController::calendarColor() const {
    const calstore::CalendarPtr calendar = _event ? _event->calendar() : nullptr;
    if (!calendar) return QColor(Qt::gray);
    if (const std::shared_ptr<CalendarSources> sources = YearViewEventLoader::calendarSources())
        if (const CalendarPtr known = sources->calendarWithUID(calendar->uid()))
            return known->color();
    return StoreColor::toQColor(calendar->color());
}

// -- Store changes of other writers

void EventConfigController::eventUpdate(const foundation::Notification& n) {
    if (!_event) return;
    const QVariantMap& info = n.userInfo;
    const auto given = info.value(YearViewEventLoader::kEventKey).value<calstore::EventPtr>();
    const QString changes = info.value(YearViewEventLoader::kChangesKey).toString();
    const QString mine = eventUID();
    // The change names the event it concerns by the event it carries or by
    // "uid"; an event replaced under another UID is named by "old-uid".
    const bool concerns = (given && given->uid() == mine) ||
                          info.value(YearViewEventLoader::kUIDKey).toString() == mine ||
                          info.value(YearViewEventLoader::kOldUIDKey).toString() == mine;
    if (!concerns) return;
    const bool datesChanged = changes == QLatin1String("startDate") ||
                              changes == QLatin1String("endDate") ||
                              changes == QLatin1String("dates");
    if (datesChanged) {
        if (given) {
            takeMovedEvent(given);
        } else if (!eventIsNew && window()) {
            // Without the event: the dates pane shows the event's dates again.
            setupStartEndDate();
            shownDates_ = datesEntered();
        }
        return;
    }
    if (eventIsNew && changes != QLatin1String("deleted")) return;
    // A change from elsewhere closes the editor; edits it held are lost, and
    // the user is told so, with who made the change, as the change says.
    if (!saving_ && !closing_ && _windowIsOpen && hasUnsavedEdits()) {
        const bool byAnotherProgram = info.value(YearViewEventLoader::kOriginKey).toString() ==
                                      YearViewEventLoader::kOriginOtherProgram;
        tellEditsNotSaved(changes == QLatin1String("deleted"), byAnotherProgram);
    }
    if (changes == QLatin1String("deleted")) {
        eventGone_ = true;
        closeWindow(this);
    } else {
        const calstore::EventPtr old = _event;
        if (given) _event = given;
        closeWindow(this);
        stopObserving();
        if (controllers().value(old->uid()) == this) dropController(old->uid());
        if (_event && controllers().value(_event->uid()) == this) dropController(_event->uid());
    }
}

void EventConfigController::takeMovedEvent(const calstore::EventPtr& moved) {
    // The same occurrence is the one with the same UID and recurrence identifier.
    const bool own =
        eventIsNew || !_event->isRecurring() || moved->occurrence() == _event->occurrence();
    if (own) {
        // The store's version of the event with its new dates; what else was
        // typed stays.
        _event = moved;
        if (window()) {
            setupStartEndDate();
            shownDates_ = datesEntered();
        }
        return;
    }
    // Another occurrence moved: the dates shown stay, but a save must start
    // from the series as the store now holds it.
    if (calstore::EventPtr fresh =
            MyEventStore::eventWithUIDOccurrence(_event->uid(), _event->occurrence()))
        _event = fresh;
}

// -- Texts of the edited event

QString EventConfigController::determineDatesTextForStartAndEnd(const QDateTime& start,
                                                                const QDateTime& end) const {
    return texts_.determineDatesTextForStartAndEndIsFullday(start, end, eventIsFullday);
}

QString EventConfigController::determineRecurrenceText() const {
    // Until the user changes the repetition, the summary tells the rule as
    // stored, not the defaults the controls were filled with.
    const LocalRecurrenceRule& rule = recurrenceChanged_ ? modifiedRecRule : storedRecRule_;
    if (rule.rule && (rule.recurrenceType < 0 || rule.recurrenceType > 3))
        return foundation::localized(QStringLiteral("wveipRecurrenceOtherRule"));
    return texts_.determineRecurrenceText(rule, _event ? seriesStartNow() : QDateTime());
}

QString EventConfigController::determineLocationText() const {
    return _event ? _event->location() : QString();
}

QString EventConfigController::determineAttendeesText() const {
    return _event ? attendeesFieldText(_event->attendees()) : QString();
}

QString EventConfigController::determineUrlText() const {
    return _event && !_event->url().isEmpty() ? _event->url().toString(QUrl::FullyEncoded)
                                              : QString();
}

QString EventConfigController::determineNotesText() const {
    return _event ? _event->notes() : QString();
}
