/*
 * Runs the sheet that subscribes to a published calendar by its address, the same sheet for
 * changing an existing subscription's refresh interval and alarms, and the alert that removes a
 * subscription. A new subscription takes two OK presses. The first fetches the feed on a worker
 * thread and shows a preview. The second adds the subscription to the list, stores any password
 * and refreshes it into the store, taking it all back on failure. Each background step reports on
 * the main thread, where fetchNumber_ drops results the user has since replaced or cancelled, and
 * busy_ blocks new requests while one runs.
 */
#include "sources/SubscriptionSheetController.h"

#include "data/CalendarSources.h"
#include "data/MyEventStore.h"
#include "data/ReminderCalendars.h"
#include "data/StoreColor.h"
#include "data/YearViewEventLoader.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Localized.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Threads.h"
#include "platform/kit/Font.h"
#include "platform/kit/MenuItem.h"
#include "platform/kit/Panel.h"
#include "platform/kit/Sheet.h"
#include "platform/store/Store.h"
#include "platform/sync/SecretStore.h"
#include "platform/sync/SubscriptionFeed.h"
#include "platform/sync/SubscriptionScheduler.h"
#include "sources/SourceSheetBuilder.h"

#include <QLocale>

#include <initializer_list>
#include <utility>

using calsync::Subscription;
using calsync::SubscriptionList;
using foundation::localized;

namespace {

// Set by the first controller constructed and cleared by its destructor, so sharedWinController
// makes a controller only while none exists.
SubscriptionSheetController* SSC_sharedWinController = nullptr;
QPointer<calsync::SubscriptionScheduler>& scheduler() {
    // A QPointer, so a deleted scheduler reads as null and refreshNow then runs refreshes on its
    // own threads.
    static QPointer<calsync::SubscriptionScheduler> shared;
    return shared;
}

constexpr double kWidth = 500;
constexpr double kHeight = 330;
// The account sheet's intervals, and Manually.
constexpr int kMinutes[] = {1, 5, 15, 30, SubscriptionSheetController::kManualMinutes};
// Preselected for a new subscription, and taken by chosenInterval when the popup's tag is zero or
// below.
constexpr int kNewInterval = 30;

// The default calendar store's root, or the store class's default root when there is no store;
// subscriptions are tied to this root.
QString storeRoot() {
    const calstore::StorePtr store = MyEventStore::defaultCalendarStore();
    return store ? store->rootPath() : calstore::Store::defaultRootPath();
}

// The store takes in what a refresh wrote now, and the views redraw.
void rescanStore(const QString& root) {
    // Only when the default store still has the root the refresh wrote into, so a store that
    // changed its root meanwhile is not rescanned.
    if (const calstore::StorePtr store = MyEventStore::defaultCalendarStore();
        store && store->rootPath() == root)
        store->rescan();
}

// The source list and the pages learn of calendars the store took out as of
// another program's removals: the store tells no one of its own.
void announceRemoved(const QString& calendarUid) {
    // Posted as an external change with no inserted or updated records and only this one calendar
    // deleted; nothing is announced when there are no sources.
    const std::shared_ptr<CalendarSources> sources = YearViewEventLoader::calendarSources();
    if (!sources) return;
    sources->iCalCalendarChanges(
        {calstore::Store::calendarsChangedExternallyNotification,
         nullptr,
         {{calstore::Store::insertedRecordsKey, QStringList()},
          {calstore::Store::updatedRecordsKey, QStringList()},
          {calstore::Store::deletedRecordsKey, QStringList{calendarUid}}}});
}

// Rows that show subscriptions read them again.
void announceChange() {
    foundation::NotificationCenter::defaultCenter().post(
        SubscriptionSheetController::subscriptionsChangedNotification);
}

// Reads the list file again on every call, so it sees what other threads have written.
std::optional<Subscription> subscriptionWithId(const QString& id) {
    for (const Subscription& s : SubscriptionList::load(SubscriptionList::defaultPath()))
        if (s.id == id) return s;
    return std::nullopt;
}

// A count of 1 gives the singular text; any other count, 0 included, gives the plural with the
// number.
QString eventsText(int count) {
    return count == 1
               ? localized(QStringLiteral("subscriptionSheetOneEvent"), QStringLiteral("1 event"))
               : localized(QStringLiteral("subscriptionSheetEvents"), QStringLiteral("%1 events"))
                     .arg(count);
}

}  // namespace

// The constructor registers itself as the shared instance, so the new object needs no other
// storing here.
SubscriptionSheetController* SubscriptionSheetController::sharedWinController() {
    if (!SSC_sharedWinController) new SubscriptionSheetController();
    return SSC_sharedWinController;
}

// The destructor clears the shared pointer, so the next sharedWinController call makes a fresh
// controller.
void SubscriptionSheetController::resetSharedWinController() {
    delete SSC_sharedWinController;
}

// Passing null leaves only the refreshes that refreshNow runs itself. The root is read when
// connecting, so these handlers keep rescanning that root even if the store's root changes later.
// On started, rows can show Refreshing; on refreshed, the store is also rescanned off the main
// thread.
void SubscriptionSheetController::setScheduler(calsync::SubscriptionScheduler* shared) {
    scheduler() = shared;
    if (!shared) return;
    QObject::connect(shared, &calsync::SubscriptionScheduler::refreshed, shared,
                     [root = storeRoot()](const QString&, bool) {
                         announceChange();
                         foundation::startThread([root] { rescanStore(root); });
                     });
    QObject::connect(shared, &calsync::SubscriptionScheduler::started, shared,
                     [](const QString&) { announceChange(); });
}

// Only the subscriptions whose belongsTo accepts the current store root, so those of another store
// are left out.
QList<Subscription> SubscriptionSheetController::subscriptionsOfStore() {
    QList<Subscription> out;
    const QString root = storeRoot();
    for (const Subscription& s : SubscriptionList::load(SubscriptionList::defaultPath()))
        if (s.belongsTo(root)) out << s;
    return out;
}

SubscriptionSheetController::SubscriptionSheetController() {
    if (!SSC_sharedWinController) SSC_sharedWinController = this;
}

// Ends both the edit sheet and any open removal alert, so neither calls back into the deleted
// controller.
SubscriptionSheetController::~SubscriptionSheetController() {
    if (SSC_sharedWinController == this) SSC_sharedWinController = nullptr;
    sourcesheets::endIfUp(gui_theSheet);
    if (removeQuestion_ && removeQuestion_->window())
        kit::Sheet::endSheet(removeQuestion_->window(), 0);
}

// An empty uid matches nothing; otherwise the first subscription whose folder equals the uid is
// returned.
std::optional<Subscription> SubscriptionSheetController::subscriptionOfCalendar(
    const QString& calendarUid) {
    if (calendarUid.isEmpty()) return std::nullopt;
    for (const Subscription& s : SubscriptionList::load(SubscriptionList::defaultPath()))
        if (s.folder == calendarUid) return s;
    return std::nullopt;
}

// For example, a Failed subscription with the error "timeout", a valid last refresh and a note
// gives three lines: "Refresh failed: timeout", "Last refreshed" with the local short date, and
// the note.
QString SubscriptionSheetController::statusText(const Subscription& s) {
    using State = calsync::AccountStatus::State;
    QString text;
    // The list says so only once the refresh's thread got to it.
    const calsync::SubscriptionScheduler* shared = scheduler();
    // A refresh the scheduler is running shows as Syncing even before the list records it.
    const State state = shared && shared->isRefreshing(s.id) ? State::Syncing : s.status.state;
    switch (state) {
        case State::Never:
            text = localized(QStringLiteral("subscriptionStateNever"),
                             QStringLiteral("Not refreshed yet"));
            break;
        case State::Syncing:
            text = localized(QStringLiteral("subscriptionStateRefreshing"),
                             QStringLiteral("Refreshing\u2026"));
            break;
        case State::Synced:
            text = localized(QStringLiteral("subscriptionStateRefreshed"),
                             QStringLiteral("Refreshed"));
            break;
        case State::Offline:
            text = localized(QStringLiteral("subscriptionStateOffline"), QStringLiteral("Offline"));
            break;
        case State::Failed:
            text = localized(QStringLiteral("subscriptionStateFailed"),
                             QStringLiteral("Refresh failed"));
            break;
    }
    // An error is added only for states other than Synced and Syncing, for which it would be out
    // of date.
    if (!s.status.error.isEmpty() && state != State::Synced && state != State::Syncing)
        text += QStringLiteral(": ") + s.status.error;
    if (s.status.lastSynced.isValid())
        text +=
            QStringLiteral("\n") +
            localized(QStringLiteral("subscriptionLastRefreshed"),
                      QStringLiteral("Last refreshed %1"))
                .arg(QLocale().toString(s.status.lastSynced.toLocalTime(), QLocale::ShortFormat));
    if (!s.note.isEmpty()) text += QStringLiteral("\n") + s.note;
    return text;
}

// Without a scheduler, the refresh runs on its own thread with the list path and store root taken
// now, then rescans the store and announces the change back on the main thread.
void SubscriptionSheetController::refreshNow(const QString& id) {
    if (calsync::SubscriptionScheduler* shared = scheduler()) {
        shared->refreshNow(id);
        return;
    }
    foundation::startThread([id, list = SubscriptionList::defaultPath(), root = storeRoot()] {
        calsync::SubscriptionFeed::refresh(list, id, root);
        rescanStore(root);
        foundation::onMain([] { announceChange(); });
    });
}

// Returns false, with why filled by the update, when the id is unknown or the list cannot be
// written; reminders are switched and a refresh started only after the list holds the new setting.
bool SubscriptionSheetController::setAlarms(const QString& id, bool on, QString* why) {
    std::optional<Subscription> now = subscriptionWithId(id);
    if (!now) return false;
    // Without the version in hand the next refresh fetches the calendar
    // whole, and writes each event again with or without its alarms.
    if (!SubscriptionList::update(
            SubscriptionList::defaultPath(), id,
            [on](Subscription& s) {
                s.alarms = on;
                s.etag.clear();
                s.lastModified.clear();
            },
            why))
        return false;
    ReminderCalendars::setReminds(now->folder, on);
    refreshNow(id);
    return true;
}

// Kit coordinates put y = 0 at the bottom, so rows go down the sheet with falling y: the headline
// at 290, the address at 250, down to the alarms box at 128, then the notice above the buttons at
// 12.
kit::Window* SubscriptionSheetController::loadWindow() {
    auto* made = new kit::Window(QRectF(0, 0, kWidth, kHeight), kit::Window::Titled);
    made->setTitle(localized(QStringLiteral("subscriptionSheetTitle"),
                             QStringLiteral("Subscribe to Calendar")));
    kit::View* content = made->contentView();
    gui_headline =
        kit::TextField::labelWithString(QString(), QRectF(20, kHeight - 40, kWidth - 40, 22));
    gui_headline->setTextFont(kit::Font::boldSystemFont(kit::Font::systemFontSize()));
    content->addSubview(gui_headline);
    const double labelX = 20, labelW = 130, fieldX = 156, fieldW = kWidth - 176;
    auto rowLabel = [&](const QString& key, const QString& english, double y) {
        sourcesheets::label(content, localized(key, english), QRectF(labelX, y + 3, labelW, 20));
    };
    rowLabel(QStringLiteral("subscriptionSheetAddress"), QStringLiteral("Address:"), 250);
    gui_address = sourcesheets::field(content, QRectF(fieldX, 250, fieldW, 24), this);
    gui_address->setPlaceholderString(QStringLiteral("webcal://example.org/calendar.ics"));
    gui_address->setAccessibleName(
        localized(QStringLiteral("subscriptionSheetAddressName"), QStringLiteral("Address")));
    rowLabel(QStringLiteral("subscriptionSheetName"), QStringLiteral("Name:"), 218);
    gui_name = kit::TextField::labelWithString(QString(), QRectF(fieldX, 221, fieldW - 40, 20));
    content->addSubview(gui_name);
    // Disabled, because the colour comes from the feed or the store and is only shown here.
    gui_color = new kit::ColorWell(QRectF(kWidth - 56, 218, 36, 24));
    gui_color->setEnabled(false);
    content->addSubview(gui_color);
    rowLabel(QStringLiteral("subscriptionSheetEventsLabel"), QStringLiteral("Events:"), 190);
    gui_count = kit::TextField::labelWithString(QString(), QRectF(fieldX, 193, fieldW, 20));
    content->addSubview(gui_count);
    rowLabel(QStringLiteral("subscriptionSheetRefresh"), QStringLiteral("Refresh:"), 158);
    gui_interval = new kit::PopUpButton(QRectF(fieldX, 158, 200, 26));
    content->addSubview(gui_interval);
    gui_alarms =
        sourcesheets::checkbox(content,
                               localized(QStringLiteral("subscriptionSheetAlarms"),
                                         QStringLiteral("Remind of the calendar's alarms")),
                               QRectF(fieldX, 128, fieldW, 24));
    gui_progress = new kit::ProgressIndicator(QRectF(20, 104, 60, 12));
    gui_progress->setIndeterminate(true);
    content->addSubview(gui_progress);
    gui_notice = kit::TextField::labelWithString(QString(), QRectF(20, 50, kWidth - 40, 50));
    gui_notice->setWraps(true);
    gui_notice->setSelectable(true);
    content->addSubview(gui_notice);
    // Its title is set later by subscribeOnWindow or editOnWindow; Return presses it and Escape
    // presses Cancel.
    gui_ok = sourcesheets::button(content, QString(), QStringLiteral("\r"),
                                  QRectF(kWidth - 140, 12, 120, 28), this, "okPressed");
    gui_cancel = sourcesheets::button(
        content, localized(QStringLiteral("csvSheetCancel"), QStringLiteral("Cancel")),
        QStringLiteral("\x1b"), QRectF(kWidth - 248, 12, 100, 28), this, "cancelPressed");
    gui_theSheet = made;
    return made;
}

bool SubscriptionSheetController::isSheetUp() const {
    return sourcesheets::isUp(gui_theSheet);
}

// Dropping the preview and raising fetchNumber_ makes any result from an earlier opening arrive
// stale, so it is ignored.
void SubscriptionSheetController::openSheet(kit::Window* host) {
    host_ = host;
    preview_.reset();
    ++fetchNumber_;
    setWorking(false);
    // A new subscription starts in the address field; an edit, whose address cannot change, starts
    // at OK.
    gui_theSheet->makeFirstResponder(editedId_.isEmpty() ? static_cast<kit::View*>(gui_address)
                                                         : static_cast<kit::View*>(gui_ok));
    if (!kit::Sheet::beginSheet(gui_theSheet, host))
        foundation::log(QStringLiteral("oops, the subscription sheet could not be shown"));
}

// Refused when there is no host, while the sheet is up or work is under way, or when window()
// gives null.
void SubscriptionSheetController::subscribeOnWindow(kit::Window* host) {
    if (!host || isSheetUp() || busy_ || !window()) return;
    editedId_.clear();
    gui_headline->setStringValue(localized(QStringLiteral("subscriptionSheetHeadline"),
                                           QStringLiteral("Subscribe to a published calendar")));
    gui_address->setStringValue(QString());
    gui_address->setEditable(true);
    gui_name->setStringValue(QString());
    gui_count->setStringValue(QString());
    gui_color->setColor(QColor(Qt::gray));
    gui_interval->removeAllItems();
    // Each interval's menu title is looked up by its minute count, and the item's tag keeps the
    // minutes for chosenInterval.
    for (const int minutes : kMinutes) {
        const QString key = minutes == kManualMinutes
                                ? QStringLiteral("prefPaneCalSourceUpdateManually")
                                : QStringLiteral("prefPaneCalSourceUpdate%1").arg(minutes);
        gui_interval->addItemWithTitle(localized(key))->setTag(minutes);
    }
    gui_interval->selectItemWithTag(kNewInterval);
    gui_alarms->setState(kit::Button::Off);
    gui_ok->setTitle(localized(QStringLiteral("subscriptionSheetFetch"), QStringLiteral("Fetch")));
    setNotice(localized(QStringLiteral("subscriptionSheetIntro"),
                        QStringLiteral("Type the address of a published calendar (https, http, "
                                       "webcals or webcal). Zolt fetches it and shows what it "
                                       "holds before subscribing.")),
              false);
    openSheet(host);
}

// The same refusals as subscribeOnWindow, plus an id that is no longer in the list.
void SubscriptionSheetController::editOnWindow(const QString& id, kit::Window* host) {
    const std::optional<Subscription> s = subscriptionWithId(id);
    if (!s || !host || isSheetUp() || busy_ || !window()) return;
    editedId_ = id;
    gui_headline->setStringValue(s->name);
    gui_address->setStringValue(s->url.toDisplayString(QUrl::RemoveUserInfo));
    gui_address->setEditable(false);
    gui_name->setStringValue(s->name);
    // Counts the events of the subscription's folder in the default store, or shows 0 when there
    // is no store.
    gui_count->setStringValue(
        eventsText(int(calstore::Store::defaultStore()
                           ? calstore::Store::defaultStore()->eventUidsOfCalendar(s->folder).size()
                           : 0)));
    const calstore::CalendarPtr calendar =
        calstore::Store::defaultStore()
            ? calstore::Store::defaultStore()->calendarWithUID(s->folder)
            : nullptr;
    gui_color->setColor(calendar ? StoreColor::toQColor(calendar->color()) : QColor(Qt::gray));
    gui_interval->removeAllItems();
    bool listed = false;
    for (const int minutes : kMinutes) {
        const QString key = minutes == kManualMinutes
                                ? QStringLiteral("prefPaneCalSourceUpdateManually")
                                : QStringLiteral("prefPaneCalSourceUpdate%1").arg(minutes);
        gui_interval->addItemWithTitle(localized(key))->setTag(minutes);
        // Records whether the saved interval is among kMinutes, so that it is not added twice.
        listed = listed || minutes == s->intervalMinutes;
    }
    // An interval given on the command line stays on offer.
    if (!listed)
        gui_interval
            ->addItemWithTitle(localized(QStringLiteral("subscriptionSheetEveryMinutes"),
                                         QStringLiteral("Every %1 minutes"))
                                   .arg(s->intervalMinutes))
            ->setTag(s->intervalMinutes);
    gui_interval->selectItemWithTag(s->intervalMinutes);
    gui_alarms->setState(s->alarms ? kit::Button::On : kit::Button::Off);
    gui_ok->setTitle(localized(QStringLiteral("okButton"), QStringLiteral("OK")));
    // The notice takes the failure colour only for Failed and Offline.
    setNotice(statusText(*s), s->status.state == calsync::AccountStatus::State::Failed ||
                                  s->status.state == calsync::AccountStatus::State::Offline);
    openSheet(host);
}

void SubscriptionSheetController::setNotice(const QString& text, bool failure) {
    gui_notice->setStringValue(text);
    gui_notice->setTextColor(failure ? QColor(180, 30, 30) : QColor(60, 60, 60));
}

// Cancel and the address field stay usable, so a running request can be given up; meanwhile busy_
// makes okPressed and both open calls do nothing.
void SubscriptionSheetController::setWorking(bool working) {
    busy_ = working;
    gui_progress->setHidden(!working);
    if (working)
        gui_progress->startAnimation();
    else
        gui_progress->stopAnimation();
    for (kit::Control* c : std::initializer_list<kit::Control*>{gui_ok, gui_interval, gui_alarms})
        c->setEnabled(!working);
}

// A tag of 0 or below falls back to kNewInterval, 30 minutes.
int SubscriptionSheetController::chosenInterval() const {
    const int tag = gui_interval->selectedTag();
    return tag > 0 ? tag : kNewInterval;
}

// Only a new subscription with a preview reacts. Changing the address away from the previewed text
// drops the preview and any fetch in flight, so OK fetches again instead of subscribing to what
// was previewed.
void SubscriptionSheetController::controlTextDidChange(QObject*) {
    if (!editedId_.isEmpty() || !preview_) return;
    if (gui_address->stringValue().trimmed() == preview_->address) return;
    preview_.reset();
    ++fetchNumber_;
    setWorking(false);
    gui_name->setStringValue(QString());
    gui_count->setStringValue(QString());
    gui_ok->setTitle(localized(QStringLiteral("subscriptionSheetFetch"), QStringLiteral("Fetch")));
}

void SubscriptionSheetController::cancelPressed(QObject*) {
    // A fetch or subscription under way ends unseen; a subscription that
    // went through is kept.
    ++fetchNumber_;
    setWorking(false);
    sourcesheets::endIfUp(gui_theSheet);
}

// An edit saves its settings; a new subscription subscribes when the address still matches the
// preview, and fetches otherwise.
void SubscriptionSheetController::okPressed(QObject*) {
    if (busy_ || !isSheetUp()) return;
    if (!editedId_.isEmpty()) return saveSettings();
    const QString typed = gui_address->stringValue().trimmed();
    if (preview_ && preview_->address == typed) return subscribe();
    fetch(typed);
}

// addressFrom rejects text that is no calendar address and puts the reason in why; it is shown as
// a failure and no work starts.
void SubscriptionSheetController::fetch(const QString& typed) {
    QString why;
    const std::optional<QUrl> url = SubscriptionList::addressFrom(typed, &why);
    if (!url) {
        setNotice(localized(QStringLiteral("subscriptionSheetBadAddress"),
                            QStringLiteral("This is no address of a calendar: %1."))
                      .arg(why),
                  true);
        return;
    }
    setWorking(true);
    setNotice(localized(QStringLiteral("subscriptionSheetFetching"),
                        QStringLiteral("Fetching the calendar\u2026")),
              false);
    // Tags this fetch. Cancelling, retyping or reopening raises fetchNumber_, so a late reply is
    // dropped: a fetch tagged 3 whose sheet is cancelled, making the counter 4, is ignored when
    // its reply comes.
    const int number = ++fetchNumber_;
    QPointer<SubscriptionSheetController> self(this);
    // The network is never waited for on the main thread.
    foundation::startThread([self, number, typed, url = *url] {
        calsync::SubscriptionFeed::Request request;
        // Credentials typed into the address are sent apart from the URL, not inside it.
        request.url = url.adjusted(QUrl::RemoveUserInfo);
        request.user = url.userName();
        request.password = url.password();
        const calsync::Feed feed = calsync::SubscriptionFeed::fetch(request);
        foundation::onMain([self, number, typed, url, feed] {
            if (!self || number != self->fetchNumber_) return;
            self->setWorking(false);
            if (!feed.ok) {
                self->setNotice(localized(QStringLiteral("subscriptionSheetFetchFailed"),
                                          QStringLiteral("The calendar cannot be subscribed "
                                                         "to: %1."))
                                    .arg(feed.error),
                                true);
                return;
            }
            Preview preview;
            preview.address = typed;
            // A feed that has moved is subscribed at its new address, and the typed user and
            // password are carried over to it.
            preview.url = feed.movedTo.isValid() ? feed.movedTo : url;
            if (feed.movedTo.isValid() && !url.userName().isEmpty()) {
                preview.url.setUserName(url.userName());
                preview.url.setPassword(url.password());
            }
            // When the feed has no name, one is made from the address.
            preview.name = feed.name.isEmpty() ? SubscriptionList::nameFromAddress(url) : feed.name;
            preview.color = feed.color;
            preview.events = int(feed.events.size());
            self->showPreview(preview);
        });
    });
}

void SubscriptionSheetController::showPreview(const Preview& preview) {
    preview_ = preview;
    gui_name->setStringValue(preview.name);
    gui_color->setColor(preview.color.isEmpty() ? QColor(Qt::gray) : QColor(preview.color));
    gui_count->setStringValue(eventsText(preview.events));
    gui_ok->setTitle(
        localized(QStringLiteral("subscriptionSheetSubscribe"), QStringLiteral("Subscribe")));
    setNotice(localized(QStringLiteral("subscriptionSheetFound"),
                        QStringLiteral("Click Subscribe to keep this calendar. Its events can "
                                       "be read and copied, not changed.")),
              false);
}

// Needs preview_ to be set, which okPressed checks before calling.
void SubscriptionSheetController::subscribe() {
    const Preview preview = *preview_;
    Subscription s;
    s.id = calsync::AccountList::newId();
    s.url = preview.url.adjusted(QUrl::RemoveUserInfo);
    s.user = preview.url.userName();
    s.folder = SubscriptionList::folderNameFor(s.id);
    s.storeRoot = storeRoot();
    s.intervalMinutes = chosenInterval();
    s.alarms = gui_alarms->state() == kit::Button::On;
    s.name = preview.name;
    const QString listPath = SubscriptionList::defaultPath();
    QString why;
    // A URL already in the list, compared without user info, is refused with the existing
    // subscription's name, and nothing starts.
    for (const Subscription& other : SubscriptionList::load(listPath, &why))
        if (other.url == s.url) {
            setNotice(localized(QStringLiteral("subscriptionSheetAlready"),
                                QStringLiteral("This calendar is subscribed to already, as "
                                               "\"%1\"."))
                          .arg(other.name),
                      true);
            return;
        }
    setWorking(true);
    setNotice(localized(QStringLiteral("subscriptionSheetSubscribing"),
                        QStringLiteral("Subscribing\u2026")),
              false);
    const int number = ++fetchNumber_;
    QPointer<SubscriptionSheetController> self(this);
    // The password travels only in this lambda; the subscription itself holds just the user.
    foundation::startThread([self, number, s, listPath, password = preview.url.password()] {
        QString why;
        bool ok = SubscriptionList::add(listPath, s, &why);
        // A password goes to the Secret Service, never to a file.
        if (ok && !password.isEmpty())
            ok = calsync::SecretStore::store(
                s.id, QStringLiteral("Zolt: %1").arg(s.url.toDisplayString()), password, &why);
        if (ok) {
            const calsync::SubscriptionFeed::Result result =
                calsync::SubscriptionFeed::refresh(listPath, s, s.storeRoot);
            ok = result.ok;
            if (!ok) why = result.error;
        }
        // After a successful refresh the store takes in the new folder at once.
        if (ok) {
            rescanStore(s.storeRoot);
        } else {
            // Nothing is kept of a calendar that could not be subscribed to.
            SubscriptionList::remove(listPath, s.id);
            if (!password.isEmpty()) calsync::SecretStore::remove(s.id, nullptr);
        }
        // Announcing and setting reminders happen even when the sheet was cancelled or closed,
        // since the subscription exists either way; only the sheet's own updates wait for the
        // current fetchNumber_.
        foundation::onMain([self, number, s, ok, why] {
            announceChange();
            if (ok) ReminderCalendars::setReminds(s.folder, s.alarms);
            if (!self || number != self->fetchNumber_) return;
            self->setWorking(false);
            if (!ok) {
                self->setNotice(localized(QStringLiteral("subscriptionSheetFailed"),
                                          QStringLiteral("The calendar could not be subscribed "
                                                         "to: %1."))
                                    .arg(why),
                                true);
                return;
            }
            sourcesheets::endIfUp(self->gui_theSheet);
        });
    });
}

// A subscription removed meanwhile just closes the sheet. The interval is written only when it
// changed, and alarms go through setAlarms, which also refreshes; a failure of either shows its
// reason and keeps the sheet up.
void SubscriptionSheetController::saveSettings() {
    const std::optional<Subscription> s = subscriptionWithId(editedId_);
    if (!s) {
        sourcesheets::endIfUp(gui_theSheet);
        return;
    }
    const int interval = chosenInterval();
    const bool alarms = gui_alarms->state() == kit::Button::On;
    QString why;
    if (interval != s->intervalMinutes &&
        !SubscriptionList::update(
            SubscriptionList::defaultPath(), s->id,
            [interval](Subscription& changed) { changed.intervalMinutes = interval; }, &why)) {
        setNotice(why, true);
        return;
    }
    if (alarms != s->alarms && !setAlarms(s->id, alarms, &why)) {
        setNotice(why, true);
        return;
    }
    sourcesheets::endIfUp(gui_theSheet);
    announceChange();
}

// One alert at a time: while removeQuestion_ is set, further requests are ignored.
void SubscriptionSheetController::askToRemoveOnWindow(const QString& id, kit::Window* host) {
    const std::optional<Subscription> s = subscriptionWithId(id);
    if (!s || !host || removeQuestion_) return;
    removeQuestion_ = std::make_unique<kit::Alert>();
    removeQuestion_->setMessageText(localized(QStringLiteral("subscriptionRemoveQuestion"),
                                              QStringLiteral("Remove the subscription \"%1\"?"))
                                        .arg(s->name));
    removeQuestion_->setInformativeText(
        localized(QStringLiteral("subscriptionRemoveInformative"),
                  QStringLiteral("Its calendar and the calendar's events are taken out of Zolt. "
                                 "The published calendar is not changed.")));
    // Remove is added first, so FirstButtonReturn means it was chosen.
    removeQuestion_->addButtonWithTitle(
        localized(QStringLiteral("prefPaneCalSourceRemoveButton"), QStringLiteral("Remove")));
    removeQuestion_->addButtonWithTitle(
        localized(QStringLiteral("prefPaneCalSourceConfCancel"), QStringLiteral("Cancel")));
    QPointer<SubscriptionSheetController> self(this);
    QPointer<kit::Window> window(host);
    removeQuestion_->beginSheetModalForWindow(host, [self, window, id, s](int answer) {
        if (!self) return;
        // Released and deleted later because this callback runs from the alert itself; clearing
        // removeQuestion_ lets the next request in.
        self->removeQuestion_.release()->deleteLater();
        if (answer != kit::Alert::FirstButtonReturn) return;
        // The store first takes in what the last refresh wrote, then removes
        // the folder (keeping what it cannot read), away from the window.
        foundation::startThread([self, window, id, s, root = storeRoot()] {
            QString why;
            const calstore::StorePtr store = MyEventStore::defaultCalendarStore();
            if (store && store->rootPath() == root) store->rescan();
            const calstore::CalendarPtr calendar =
                store ? store->calendarWithUID(s->folder) : nullptr;
            // A folder the store does not hold counts as removed, so the list entry is still taken
            // out.
            bool done = !calendar || store->removeCalendar(calendar, &why);
            const bool folderGone = calendar && done;
            if (done) {
                // A false return with an empty why also counts as done.
                done = SubscriptionList::remove(SubscriptionList::defaultPath(), id, &why) ||
                       why.isEmpty();
                // A stored password is removed only when the subscription has a user.
                if (!s->user.isEmpty()) calsync::SecretStore::remove(id, nullptr);
            }
            // announceRemoved runs only when this call took the calendar out of the store; a
            // failure is shown on the host window if that window and the controller still exist.
            foundation::onMain([self, window, why, done, folderGone, s] {
                if (folderGone) announceRemoved(s->folder);
                announceChange();
                if (self && !done) self->showRemoveFailure(window, s->name, why);
            });
        });
    });
}

// Uses the removeQuestion_ slot too, so it is skipped while another alert is up or once the window
// is gone.
void SubscriptionSheetController::showRemoveFailure(kit::Window* window, const QString& name,
                                                    const QString& why) {
    if (!window || removeQuestion_) return;
    QPointer<SubscriptionSheetController> self(this);
    removeQuestion_ = std::make_unique<kit::Alert>();
    removeQuestion_->setAlertStyle(kit::Alert::Style::Warning);
    removeQuestion_->setMessageText(
        localized(QStringLiteral("subscriptionRemoveFailed"),
                  QStringLiteral("The subscription \"%1\" could not be removed."))
            .arg(name));
    removeQuestion_->setInformativeText(why);
    removeQuestion_->beginSheetModalForWindow(window, [self](int) {
        if (self && self->removeQuestion_) self->removeQuestion_.release()->deleteLater();
    });
}
