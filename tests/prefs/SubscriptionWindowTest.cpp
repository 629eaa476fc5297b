// Subscriptions from the real main window: File › Subscribe to Calendar… with
// its sheet (bad addresses and bad feeds told in it, the calendar's name,
// colour and events shown before it is kept), the calendar in the source list
// and the store (and khal), Refresh and the alarms from the list's menu,
// removal that asks first, and the read-only editor that copies an event into
// a calendar of the user's.

#include "app/Wiring.h"
#include "data/Calendar.h"
#include "data/CalendarSources.h"
#include "data/ReminderCalendars.h"
#include "data/YearViewEventLoader.h"
#include "events/EventConfigController.h"
#include "platform/kit/Alert.h"
#include "platform/kit/Button.h"
#include "platform/kit/ColorWell.h"
#include "platform/kit/Menu.h"
#include "platform/kit/MenuItem.h"
#include "platform/kit/OutlineView.h"
#include "platform/kit/PopUpButton.h"
#include "platform/kit/Sheet.h"
#include "platform/kit/TableView.h"
#include "platform/kit/TextField.h"
#include "platform/store/Store.h"
#include "platform/sync/Subscription.h"
#include "prefs/CalSourceInfoView.h"
#include "prefs/LxPrefsController.h"
#include "prefs/PrefSources.h"
#include "shell/MainWindowCtrl.h"
#include "sources/CalendarSourceOutlineView.h"
#include "sources/SubscriptionSheetController.h"
#include "support/FeedServer.h"
#include "support/Khal.h"
#include "support/TestSupport.h"
#include "support/WiredZolt.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace {

using calsync::Subscription;
using calsync::SubscriptionList;

// Wraps the given VEVENT texts in one VCALENDAR that carries the calendar's name and colour. The
// sheet's preview later reads back the name "Chess club" and the colour #2E9E44.
QByteArray feed(const QList<QByteArray>& events) {
    QByteArray text =
        "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Club//EN\r\nX-WR-CALNAME:Chess club\r\n"
        "X-APPLE-CALENDAR-COLOR:#2E9E44\r\n";
    for (const QByteArray& e : events) text += e;
    return text + "END:VCALENDAR\r\n";
}

// Builds a two-hour event starting at 18:00 UTC on `day`. With `alarm` set, it adds a display
// alarm 30 minutes before, so the alarms check can find a VALARM the store first leaves out.
QByteArray event(const QByteArray& uid, const QByteArray& day, const QByteArray& title,
                 bool alarm = false) {
    return "BEGIN:VEVENT\r\nUID:" + uid + "\r\nDTSTAMP:20260101T000000Z\r\nDTSTART:" + day +
           "T180000Z\r\nDURATION:PT2H\r\nSUMMARY:" + title + "\r\n" +
           (alarm ? QByteArray("BEGIN:VALARM\r\nACTION:DISPLAY\r\nDESCRIPTION:Soon\r\n"
                               "TRIGGER:-PT30M\r\nEND:VALARM\r\n")
                  : QByteArray()) +
           "END:VEVENT\r\n";
}

// Each test runs against the wired main window with subscriptions started. `sheet` is the shared
// subscription sheet controller that the File menu, the source list and the Sources pane all open.
class SubscriptionWindowTest : public testsupport::WiredZoltFixture {
protected:
    // The work store is prepared before the window starts, and subscriptions start only once the
    // controller exists.
    void SetUp() override {
        prepareWorkStore();
        controller = testsupport::startWiredZolt(delegate);
        ASSERT_TRUE(controller);
        wiring::startSubscriptions();
        sheet = SubscriptionSheetController::sharedWinController();
    }
    // Takes down the sheet and the Preferences window first, then ends background work, then
    // closes the window. A refresh still running would otherwise outlive the window it reports to.
    void TearDown() override {
        SubscriptionSheetController::resetSharedWinController();
        LxPrefsController::sharedWinController()->destroyPreferencesWindow();
        wiring::endBackgroundWork(10);
        closeWiredZolt();
    }

    // The list of kept subscriptions lives as a JSON file in the temporary directory.
    QString listPath() const { return dir.file(QStringLiteral("subscriptions.json")); }
    // Loads the list from disk on each call, so every check sees what the app last wrote rather
    // than a cached copy.
    QList<Subscription> subscriptions() const { return SubscriptionList::load(listPath()); }
    // Each subscription writes into its own folder under store/. The same `folder` string is also
    // looked up as the calendar's UID in the source list.
    QString folderPath(const Subscription& s) const {
        return dir.file(QStringLiteral("store/") + s.folder);
    }
    // The .ics files of a folder, their texts by name.
    static QStringList texts(const QString& folder) {
        // Reads the files in the directory's name order, so two reads of unchanged files compare
        // equal; this is what the `texts(folder) == before` checks rely on. Files that cannot be
        // opened are skipped, and a missing folder gives an empty list.
        QStringList out;
        const QDir d(folder);
        for (const QString& f : d.entryList({QStringLiteral("*.ics")}, QDir::Files)) {
            QFile file(d.filePath(f));
            if (file.open(QIODevice::ReadOnly)) out << QString::fromUtf8(file.readAll());
        }
        return out;
    }
    // True when any one file's text holds `what`. It is used to wait for a refresh or an alarm
    // change to reach disk.
    static bool anyContains(const QStringList& texts, const QString& what) {
        for (const QString& t : texts)
            if (t.contains(what)) return true;
        return false;
    }

    // Types the address into the sheet and presses its default button; waits
    // for the sheet's answer.
    void enter(const QString& address) {
        // Setting the field does not tell the sheet by itself, so the text-change callback is
        // called by hand, as typing would.
        sheet->addressField()->setStringValue(address);
        sheet->controlTextDidChange(sheet->addressField());
        // The first press fetches and checks the address. Its answer shows up in the notice or
        // preview labels once the sheet is no longer busy.
        sheet->okButton()->performClick();
        // A fatal assertion here only returns from `enter`, which is why callers wrap it in
        // ASSERT_NO_FATAL_FAILURE.
        ASSERT_TRUE(testsupport::waitUntil([&] { return !sheet->isBusy(); }, 30));
    }

    // The source list's menu of the calendar, opened on its row.
    kit::Menu* menuOfCalendar(const QString& uid) {
        // Any missing piece (outline, sources, calendar, selected row) gives nullptr, which
        // `choose` turns into false.
        auto* outline = qobject_cast<CalendarSourceOutlineView*>(controller->calOLView());
        const std::shared_ptr<CalendarSources> sources = delegate->calendarSources;
        if (!outline || !sources) return nullptr;
        const CalendarPtr calendar = sources->calendarWithUID(uid);
        if (!calendar) return nullptr;
        // Selecting the calendar gives the outline a selected row to click on.
        sources->ensureCalendarIsSelected(calendar);
        const int row = outline->selectedRow();
        if (row < 0) return nullptr;
        // The row's centre is converted to window coordinates, since a right mouse-down event is
        // placed in the window's space.
        const QPointF point =
            outline->convertPointToView(outline->rectOfRow(row).center(), nullptr);
        return qobject_cast<kit::Menu*>(
            outline->menuForEvent(kit::Event::mouseEvent(kit::EventType::RightMouseDown, point)));
    }
    // Subscribes to the feed at the path through File › Subscribe to Calendar…;
    // answers the subscription kept.
    std::optional<Subscription> subscribeTo(const QString& path) {
        // Each of the following fails to std::nullopt: no menu item, no sheet, no close, or not
        // exactly one kept subscription.
        kit::MenuItem* item = controller->menuItemWithTag(MainWindowCtrl::kTagSubscribe);
        if (!item || !item->performAction() ||
            !testsupport::waitUntil([&] { return sheet->isSheetUp(); }))
            return std::nullopt;
        // The first OK (inside `enter`) fetches the feed for the preview; the second OK at the
        // next line keeps the subscription and closes the sheet.
        enter(server.url(path));
        sheet->okButton()->performClick();
        if (!testsupport::waitUntil([&] { return !sheet->isSheetUp(); }, 30) ||
            subscriptions().size() != 1)
            return std::nullopt;
        // Loaded again, so the answer holds the id and folder the app wrote.
        return subscriptions().first();
    }

    // Picks a menu item by its visible title, for example "Refresh" or "Delete...". It answers
    // false when the menu or the item is missing or the action does not run.
    bool choose(const QString& uid, const QString& title) {
        kit::Menu* menu = menuOfCalendar(uid);
        kit::MenuItem* item = menu ? menu->itemWithTitle(title) : nullptr;
        return item && item->performAction();
    }

    testsupport::FeedServer server;
    // Not owned: it is the shared controller, reset in TearDown.
    SubscriptionSheetController* sheet = nullptr;
};

// A single walk through the whole life of a subscription. Each step depends on the state the
// previous one left.
TEST_F(SubscriptionWindowTest, SubscribesFromTheFileMenuRefreshesTurnsAlarmsOnAndRemovesAsking) {
    // The third argument changes between publishes ("1" here, "2" later) along with the feed's
    // contents.
    server.publish(QStringLiteral("/club.ics"),
                   feed({event("opening", "20260310", "Opening night", true),
                         event("final", "20260312", "Final round")}),
                   "\"1\"");
    // A fixed HTTP response that is HTML, not a calendar. It is used to see the sheet turn a web
    // page away.
    server.raw(QStringLiteral("/page"),
               "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 27\r\n\r\n"
               "<html><body>Hi</body></html");

    // The Subscribe item is found by its tag, as the menu bar does, not by its title.
    kit::MenuItem* item = controller->menuItemWithTag(MainWindowCtrl::kTagSubscribe);
    ASSERT_TRUE(item);
    ASSERT_TRUE(item->performAction());
    ASSERT_TRUE(testsupport::waitUntil([&] { return sheet->isSheetUp(); }));

    // What is no calendar's address, and a web page, are told in the sheet.
    ASSERT_NO_FATAL_FAILURE(enter(QStringLiteral("ftp://example.org/club.ics")));
    EXPECT_TRUE(sheet->noticeLabel()->stringValue().contains(QStringLiteral("webcal://")))
        << sheet->noticeLabel()->stringValue().toStdString();
    QString page = server.url(QStringLiteral("/page"));
    ASSERT_NO_FATAL_FAILURE(
        enter(page.replace(QStringLiteral("http://"), QStringLiteral("webcal://"))));
    EXPECT_TRUE(sheet->noticeLabel()->stringValue().contains(QStringLiteral("web page")))
        << sheet->noticeLabel()->stringValue().toStdString();
    EXPECT_TRUE(sheet->isSheetUp());
    // Neither refusal keeps anything.
    EXPECT_TRUE(subscriptions().isEmpty());

    // The calendar's name, colour and events, before anything is kept.
    QString address = server.url(QStringLiteral("/club.ics"));
    address.replace(QStringLiteral("http://"), QStringLiteral("webcal://"));
    ASSERT_NO_FATAL_FAILURE(enter(address));
    // The preview shows what the feed carries: its name and colour properties, and 2 events for
    // the two VEVENTs. The interval defaults to 30 and alarms to off.
    EXPECT_EQ(sheet->nameLabel()->stringValue(), QStringLiteral("Chess club"));
    EXPECT_EQ(sheet->colorWell()->color(), QColor(QStringLiteral("#2E9E44")));
    EXPECT_EQ(sheet->countLabel()->stringValue(), QStringLiteral("2 events"));
    EXPECT_EQ(sheet->intervalPopUp()->selectedTag(), 30);
    EXPECT_EQ(sheet->alarmsBox()->state(), kit::Button::Off);
    EXPECT_TRUE(subscriptions().isEmpty());

    // This second OK keeps the subscription shown in the preview.
    sheet->okButton()->performClick();
    ASSERT_TRUE(testsupport::waitUntil([&] { return !sheet->isSheetUp(); }, 30))
        << sheet->noticeLabel()->stringValue().toStdString();
    ASSERT_EQ(subscriptions().size(), 1);
    const Subscription s = subscriptions().first();
    EXPECT_EQ(s.url.scheme(), QStringLiteral("http"));
    EXPECT_EQ(s.intervalMinutes, 30);
    EXPECT_FALSE(s.alarms);
    const QString folder = folderPath(s);
    // Two VEVENTs give two files, one per event.
    EXPECT_EQ(texts(folder).size(), 2);
    // Alarms stay out while they do not remind.
    EXPECT_FALSE(anyContains(texts(folder), QStringLiteral("BEGIN:VALARM")));
    // The calendar appears in the source list some time after the sheet closes, hence the wait.
    const std::shared_ptr<CalendarSources> sources = delegate->calendarSources;
    ASSERT_TRUE(
        testsupport::waitUntil([&] { return sources->calendarWithUID(s.folder) != nullptr; }));
    const CalendarPtr calendar = sources->calendarWithUID(s.folder);
    EXPECT_EQ(calendar->title(), QStringLiteral("Chess club"));
    // A subscribed calendar is read-only and sits in the subscriptions group.
    EXPECT_TRUE(calendar->isReadOnly());
    EXPECT_EQ(sources->groupOfCalendar(calendar)->type(), CalendarGroup::kTypeSubscriptions);
    EXPECT_TRUE(
        SubscriptionSheetController::statusText(s).contains(QStringLiteral("Last refreshed")));
    // The khal checks run only when a khal program is found. Otherwise the folder's format is
    // checked only by this app's own reading.
    const bool khal = !testsupport::Khal::program().isEmpty();
    if (khal) {
        // khal reads the folder directly, which shows the files are plain calendar files outside
        // this app.
        const QString listed = testsupport::Khal().list(folder, QStringLiteral("2026-03-10"), 5);
        EXPECT_TRUE(listed.contains(QStringLiteral("Opening night")) &&
                    listed.contains(QStringLiteral("Final round")))
            << listed.toStdString();
    }

    // The feed changes: Refresh from the list's menu takes it in.
    server.publish(QStringLiteral("/club.ics"),
                   feed({event("opening", "20260310", "Opening night", true),
                         event("final", "20260313", "Final round moved")}),
                   "\"2\"");
    // The new feed moves and renames "final". Refresh must replace its file, so the count stays at
    // 2 below.
    ASSERT_TRUE(choose(s.folder, QStringLiteral("Refresh")));
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return anyContains(texts(folder), QStringLiteral("Final round moved")); }, 30));
    EXPECT_EQ(texts(folder).size(), 2);
    if (khal) {
        const QString listed = testsupport::Khal().list(folder, QStringLiteral("2026-03-10"), 5);
        EXPECT_TRUE(listed.contains(QStringLiteral("Final round moved"))) << listed.toStdString();
    }

    // Its alarms remind once turned on, and not before.
    ASSERT_TRUE(calendar->calendar());
    EXPECT_FALSE(ReminderCalendars::reminds(*calendar->calendar()));
    ASSERT_TRUE(choose(s.folder, QStringLiteral("Remind of Alarms")));
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return anyContains(texts(folder), QStringLiteral("BEGIN:VALARM")); }, 30));
    // Turning alarms on is kept in the subscription list as well as written into the files.
    EXPECT_TRUE(subscriptions().first().alarms);
    EXPECT_TRUE(ReminderCalendars::reminds(*calendar->calendar()));

    // Removal asks first: Cancel keeps it, Remove takes out its folder.
    ASSERT_TRUE(choose(s.folder, QStringLiteral("Delete...")));
    // Delete asks through a question held by the sheet controller. Its second button keeps the
    // subscription and its first removes it, as the next checks show.
    ASSERT_TRUE(testsupport::waitUntil([&] { return sheet->removeQuestion() != nullptr; }));
    sheet->removeQuestion()->buttons().at(1)->performClick();
    ASSERT_TRUE(testsupport::waitUntil([&] { return sheet->removeQuestion() == nullptr; }));
    // After Cancel the folder and the list entry both remain.
    EXPECT_TRUE(QFileInfo(folder).isDir());
    EXPECT_EQ(subscriptions().size(), 1);
    ASSERT_TRUE(choose(s.folder, QStringLiteral("Delete...")));
    ASSERT_TRUE(testsupport::waitUntil([&] { return sheet->removeQuestion() != nullptr; }));
    sheet->removeQuestion()->buttons().at(0)->performClick();
    // Removal deletes the folder and the list entry, and then the calendar leaves the source list.
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return !QFileInfo(folder).exists() && subscriptions().isEmpty(); }, 30));
    EXPECT_TRUE(
        testsupport::waitUntil([&] { return sources->calendarWithUID(s.folder) == nullptr; }));
}

// A message in the window only tells: File › Subscribe to Calendar… chosen
// while it is up puts it away and shows its own sheet.
TEST_F(SubscriptionWindowTest, AMessageInTheWindowHoldsNoMenuCommandBack) {
    // A message sheet is put up first, so the Subscribe command meets a window that already has a
    // sheet.
    ASSERT_TRUE(controller->showMessageSheet(QStringLiteral("Some Events Are Not Shown"),
                                             QStringLiteral("A file cannot be read.")));
    ASSERT_TRUE(controller->shownMessage());
    kit::MenuItem* item = controller->menuItemWithTag(MainWindowCtrl::kTagSubscribe);
    ASSERT_TRUE(item);
    EXPECT_TRUE(item->performAction());
    // The message is dismissed rather than blocking the command.
    EXPECT_FALSE(controller->shownMessage());
    EXPECT_TRUE(sheet->isSheetUp());
    // The subscription sheet is attached to the main window, not shown as a separate window.
    EXPECT_EQ(kit::Sheet::sheetParent(sheet->window()), controller->window());
    sheet->cancelButton()->performClick();
    EXPECT_TRUE(testsupport::waitUntil([&] { return !sheet->isSheetUp(); }));
}

// Preferences › Sources lists the subscription beside the accounts: its name,
// address and how its last refresh went, followed as refreshes end; edit opens
// its settings, remove asks first and takes it out as the list's Delete… does.
TEST_F(SubscriptionWindowTest, TheSourcesPaneShowsASubscriptionsStateAndEditsAndRemovesIt) {
    // Subscribes first through the menu, so the pane has a subscription row to show.
    server.publish(QStringLiteral("/club.ics"),
                   feed({event("opening", "20260310", "Opening night")}), "\"1\"");
    const std::optional<Subscription> s = subscribeTo(QStringLiteral("/club.ics"));
    ASSERT_TRUE(s);
    const QString folder = folderPath(*s);

    LxPrefsController* prefs = LxPrefsController::sharedWinController();
    prefs->showPanes({QStringLiteral("Sources")}, QStringLiteral("Sources"));
    auto* pane = dynamic_cast<PrefSources*>(prefs->paneWithID(QStringLiteral("Sources")));
    ASSERT_TRUE(pane);
    // Scans the pane's rows for the one whose subscription id matches. It gives -1 when none does,
    // which is how removal is seen below.
    const auto rowOf = [&] {
        for (int row = 0; row < pane->numberOfRowsInTableView(pane->gui_sourcesList); ++row)
            if (pane->subscriptionOfRow(row) == s->id) return row;
        return -1;
    };
    const int row = rowOf();
    ASSERT_GE(row, 0);
    // Column nullptr: the row's shown value is the calendar's name.
    EXPECT_EQ(
        pane->tableViewObjectValueForTableColumnRow(pane->gui_sourcesList, nullptr, row).toString(),
        QStringLiteral("Chess club"));
    // Selecting the row does not run the pane's callback on its own, so the callback is called as
    // a click would.
    pane->gui_sourcesList->selectRow(row);
    pane->tableViewSelectionDidChange(pane->gui_sourcesList);
    EXPECT_FALSE(pane->gui_infoView->isHidden());
    EXPECT_TRUE(pane->gui_typeStr->stringValue().startsWith(QStringLiteral("Subscription")));
    // For a subscription the info view labels the address line "Address:" and shows the http
    // address as stored.
    EXPECT_EQ(pane->gui_urlLabel->stringValue(), QStringLiteral("Address:"));
    EXPECT_EQ(pane->gui_urlStr->stringValue(), server.url(QStringLiteral("/club.ics")));
    EXPECT_TRUE(pane->gui_configuredLabel->stringValue().contains(QStringLiteral("Last refreshed")))
        << pane->gui_configuredLabel->stringValue().toStdString();
    EXPECT_TRUE(pane->gui_editSource->isEnabled());
    EXPECT_TRUE(pane->gui_removeSource->isEnabled());

    // The feed turns into a web page: the row says the refresh failed and why,
    // without being chosen again.
    server.raw(QStringLiteral("/club.ics"),
               "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 27\r\n\r\n"
               "<html><body>Hi</body></html");
    // Refreshes the subscription directly, not through the pane, so the label must follow the
    // refresh without the row being chosen again.
    SubscriptionSheetController::refreshNow(s->id);
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            return pane->gui_configuredLabel->stringValue().contains(
                QStringLiteral("Refresh failed"));
        },
        30))
        << pane->gui_configuredLabel->stringValue().toStdString();
    // A failed refresh keeps the last good time in the label beside the reason.
    const QString failed = pane->gui_configuredLabel->stringValue();
    EXPECT_TRUE(failed.contains(QStringLiteral("web page"))) << failed.toStdString();
    EXPECT_TRUE(failed.contains(QStringLiteral("Last refreshed"))) << failed.toStdString();
    // The earlier file stays: a failed refresh leaves the folder as it was.
    EXPECT_EQ(texts(folder).size(), 1);

    // Edit opens the subscription's settings on the Preferences window.
    kit::Window* prefsWindow = pane->gui_sourcesList->window();
    // Edit opens the same subscription sheet, this time attached to the Preferences window.
    pane->gui_editSource->performClick();
    ASSERT_TRUE(sheet->isSheetUp());
    EXPECT_TRUE(kit::Sheet::attachedSheet(prefsWindow));
    EXPECT_EQ(sheet->nameLabel()->stringValue(), QStringLiteral("Chess club"));
    sheet->cancelButton()->performClick();
    ASSERT_TRUE(testsupport::waitUntil([&] { return !sheet->isSheetUp(); }));

    // Remove asks first: Cancel keeps it, Remove takes it out of the store,
    // the list and the pane.
    pane->gui_removeSource->performClick();
    ASSERT_TRUE(sheet->removeQuestion());
    sheet->removeQuestion()->buttons().at(1)->performClick();
    ASSERT_TRUE(testsupport::waitUntil([&] { return sheet->removeQuestion() == nullptr; }));
    EXPECT_TRUE(QFileInfo(folder).isDir());
    // Cancel leaves the row in the pane.
    EXPECT_GE(rowOf(), 0);
    pane->gui_removeSource->performClick();
    ASSERT_TRUE(sheet->removeQuestion());
    sheet->removeQuestion()->buttons().at(0)->performClick();
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return !QFileInfo(folder).exists() && subscriptions().isEmpty() && rowOf() < 0; },
        30));
    EXPECT_TRUE(testsupport::waitUntil(
        [&] { return delegate->calendarSources->calendarWithUID(s->folder) == nullptr; }));
}

TEST_F(SubscriptionWindowTest, ASubscribedEventOpensReadOnlyAndIsCopiedIntoACalendarOfTheUser) {
    server.publish(QStringLiteral("/club.ics"),
                   feed({event("opening", "20260310", "Opening night")}), "\"1\"");
    // Subscribes by hand rather than through `subscribeTo`, then takes the folder's texts as the
    // baseline every write check compares against.
    ASSERT_TRUE(controller->menuItemWithTag(MainWindowCtrl::kTagSubscribe)->performAction());
    ASSERT_TRUE(testsupport::waitUntil([&] { return sheet->isSheetUp(); }));
    ASSERT_NO_FATAL_FAILURE(enter(server.url(QStringLiteral("/club.ics"))));
    sheet->okButton()->performClick();
    ASSERT_TRUE(testsupport::waitUntil([&] { return !sheet->isSheetUp(); }, 30));
    ASSERT_EQ(subscriptions().size(), 1);
    const QString folder = folderPath(subscriptions().first());
    const QStringList before = texts(folder);

    const calstore::StorePtr store = calstore::Store::defaultStore();
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return store->eventWithUIDOccurrence(QStringLiteral("opening"), {}) != nullptr; }));
    const calstore::EventPtr opened = store->eventWithUIDOccurrence(QStringLiteral("opening"), {});
    EventConfigController* editor = EventConfigController::controllerForEvent(opened);
    ASSERT_TRUE(editor);
    editor->showWindow();
    ASSERT_TRUE(editor->windowOpen());
    // The editor opens read-only: the title cannot be edited, Save is hidden, and Copy is offered
    // in its place.
    EXPECT_TRUE(editor->isReadOnly());
    EXPECT_FALSE(editor->gui_title->isEditable());
    EXPECT_TRUE(editor->gui_saveButton->isHidden());
    EXPECT_FALSE(editor->gui_copyButton->isHidden());
    // Save does nothing to it.
    editor->saveButton();
    EXPECT_EQ(texts(folder), before);

    kit::Menu* menu = editor->copyMenu();
    ASSERT_TRUE(menu);
    // Only calendars that take events are offered.
    EXPECT_FALSE(menu->itemWithTitle(QStringLiteral("Chess club")));
    kit::MenuItem* work = menu->itemWithTitle(QStringLiteral("Work"));
    ASSERT_TRUE(work);
    ASSERT_TRUE(work->performAction());
    // The copy is the one .ics file in the work folder.
    const QStringList copies = texts(dir.file(QStringLiteral("store/work")));
    ASSERT_EQ(copies.size(), 1);
    EXPECT_TRUE(copies.first().contains(QStringLiteral("SUMMARY:Opening night")));
    // The copy gets its own UID instead of the subscribed event's.
    EXPECT_FALSE(copies.first().contains(QStringLiteral("UID:opening")));
    // Either form of the start is accepted, as long as the copy keeps the same day.
    EXPECT_TRUE(copies.first().contains(QStringLiteral("DTSTART:20260310T180000Z")) ||
                copies.first().contains(QStringLiteral("20260310T")))
        << copies.first().toStdString();
    EXPECT_EQ(texts(folder), before);
    // Copying closes the editor.
    EXPECT_FALSE(editor->windowOpen());

    // What a drag and a deletion in the week view write leaves it alone.
    EXPECT_FALSE(YearViewEventLoader::updateStartTimeAndEndTimeForEvent(
        opened->startDate().addSecs(3600), opened->endDate().addSecs(3600), opened));
    EXPECT_FALSE(YearViewEventLoader::deleteEventC(opened));
    const CalendarPtr subscribed =
        delegate->calendarSources->calendarWithUID(subscriptions().first().folder);
    ASSERT_TRUE(subscribed);
    // The calendar itself refuses deletions.
    EXPECT_FALSE(subscribed->canDeleteEvents());
    EXPECT_EQ(texts(folder), before);
}

// A club's weekly evening in Berlin time: its fourth week left out, its second
// moved an hour on, its third called off, one extra evening, and properties of
// the club's own on the series and on the moved evening.
QByteArray weeklySeries() {
    // Three VEVENTs share one UID: the master and two overrides. The master repeats weekly six
    // times, leaves out its fourth evening by EXDATE, and adds one evening by RDATE. The first
    // override moves the second evening from 19:00 to 20:00 and gives it room Cellar. The second
    // override marks the third evening cancelled.
    return "BEGIN:VTIMEZONE\r\nTZID:Europe/Berlin\r\n"
           "BEGIN:STANDARD\r\nDTSTART:19701025T030000\r\nTZOFFSETFROM:+0200\r\n"
           "TZOFFSETTO:+0100\r\nRRULE:FREQ=YEARLY;BYMONTH=10;BYDAY=-1SU\r\nEND:STANDARD\r\n"
           "BEGIN:DAYLIGHT\r\nDTSTART:19700329T020000\r\nTZOFFSETFROM:+0100\r\n"
           "TZOFFSETTO:+0200\r\nRRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU\r\nEND:DAYLIGHT\r\n"
           "END:VTIMEZONE\r\n"
           "BEGIN:VEVENT\r\nUID:club-evening\r\nDTSTAMP:20260101T000000Z\r\n"
           "DTSTART;TZID=Europe/Berlin:20260105T190000\r\nDURATION:PT2H\r\n"
           "RRULE:FREQ=WEEKLY;COUNT=6\r\nRDATE;TZID=Europe/Berlin:20260210T190000\r\n"
           "EXDATE;TZID=Europe/Berlin:20260126T190000\r\nSUMMARY:Club evening\r\n"
           "X-CLUB-ROOM:Hall B\r\nEND:VEVENT\r\n"
           "BEGIN:VEVENT\r\nUID:club-evening\r\nDTSTAMP:20260101T000000Z\r\n"
           "RECURRENCE-ID;TZID=Europe/Berlin:20260112T190000\r\n"
           "DTSTART;TZID=Europe/Berlin:20260112T200000\r\nDURATION:PT2H\r\n"
           "SUMMARY:Club evening (late)\r\nX-CLUB-ROOM:Cellar\r\nEND:VEVENT\r\n"
           "BEGIN:VEVENT\r\nUID:club-evening\r\nDTSTAMP:20260101T000000Z\r\n"
           "RECURRENCE-ID;TZID=Europe/Berlin:20260119T190000\r\n"
           "DTSTART;TZID=Europe/Berlin:20260119T190000\r\nDURATION:PT2H\r\n"
           "SUMMARY:Club evening\r\nSTATUS:CANCELLED\r\nEND:VEVENT\r\n";
}

TEST_F(SubscriptionWindowTest, ARepeatingSubscribedEventIsCopiedAsItsWholeSeriesUndoneInOneStep) {
    // The whole series, with its timezone, goes into one feed and so into one file.
    server.publish(QStringLiteral("/club.ics"), feed({weeklySeries()}), "\"1\"");
    const std::optional<Subscription> s = subscribeTo(QStringLiteral("/club.ics"));
    ASSERT_TRUE(s);
    const QString folder = folderPath(*s);
    const QStringList before = texts(folder);
    ASSERT_EQ(before.size(), 1);

    // The editor shows the moved evening; the copy is of the whole series.
    const calstore::StorePtr store = calstore::Store::defaultStore();
    // `moved` is the override's RECURRENCE-ID, the evening's original 19:00 time. The lookup by
    // that time gives the detached override, not the master.
    const QDateTime moved(QDate(2026, 1, 12), QTime(19, 0), QTimeZone("Europe/Berlin"));
    ASSERT_TRUE(testsupport::waitUntil([&] {
        return store->eventWithUIDOccurrence(QStringLiteral("club-evening"), moved) != nullptr;
    }));
    const calstore::EventPtr opened =
        store->eventWithUIDOccurrence(QStringLiteral("club-evening"), moved);
    ASSERT_TRUE(opened->isDetached());
    EventConfigController* editor = EventConfigController::controllerForEvent(opened);
    ASSERT_TRUE(editor);
    editor->showWindow();
    ASSERT_TRUE(editor->isReadOnly());
    kit::Menu* menu = editor->copyMenu();
    kit::MenuItem* work = menu ? menu->itemWithTitle(QStringLiteral("Work")) : nullptr;
    ASSERT_TRUE(work);
    // Copying from the override's editor copies the whole series, not just this one evening.
    ASSERT_TRUE(work->performAction());
    EXPECT_FALSE(editor->windowOpen());

    const QString workFolder = dir.file(QStringLiteral("store/work"));
    const QStringList copies = texts(workFolder);
    ASSERT_EQ(copies.size(), 1);
    const QString copy = copies.first();
    // Every VEVENT under one new UID.
    static const QRegularExpression uidLine(QStringLiteral("\r\nUID:([^\r]*)\r\n"));
    QStringList uids;
    for (auto it = uidLine.globalMatch(copy); it.hasNext();) uids << it.next().captured(1);
    // Three UID lines, one per VEVENT. All of them share a single new UID.
    ASSERT_EQ(uids.size(), 3) << copy.toStdString();
    EXPECT_NE(uids.first(), QStringLiteral("club-evening"));
    EXPECT_EQ(uids.count(uids.first()), 3) << copy.toStdString();
    // The copy keeps the timezone, the rule, the added and excluded dates, both overrides, the
    // cancelled status, and the club's X- properties.
    for (const QString& line :
         {QStringLiteral("BEGIN:VTIMEZONE"), QStringLiteral("TZID:Europe/Berlin"),
          QStringLiteral("DTSTART;TZID=Europe/Berlin:20260105T190000"),
          QStringLiteral("RRULE:FREQ=WEEKLY;COUNT=6"),
          QStringLiteral("RDATE;TZID=Europe/Berlin:20260210T190000"),
          QStringLiteral("EXDATE;TZID=Europe/Berlin:20260126T190000"),
          QStringLiteral("RECURRENCE-ID;TZID=Europe/Berlin:20260112T190000"),
          QStringLiteral("DTSTART;TZID=Europe/Berlin:20260112T200000"),
          QStringLiteral("RECURRENCE-ID;TZID=Europe/Berlin:20260119T190000"),
          QStringLiteral("STATUS:CANCELLED"), QStringLiteral("X-CLUB-ROOM:Hall B"),
          QStringLiteral("X-CLUB-ROOM:Cellar"), QStringLiteral("SUMMARY:Club evening (late)")})
        EXPECT_TRUE(copy.contains(line)) << line.toStdString() << "\n" << copy.toStdString();
    // The store reads the copy as the series it is: the moved evening where it went.
    const calstore::EventPtr copiedMove = store->eventWithUIDOccurrence(uids.first(), moved);
    ASSERT_TRUE(copiedMove);
    EXPECT_EQ(copiedMove->startDate(), moved.addSecs(3600));
    EXPECT_EQ(texts(folder), before);

    // Undo takes the whole copy back in one step.
    kit::MenuItem* undo = controller->menuItemWithTag(MainWindowCtrl::kTagUndo);
    ASSERT_TRUE(undo);
    // The undo menu is validated first, as opening it would be, so the item is set up before its
    // action runs.
    if (undo->menu()) undo->menu()->validateItems();
    ASSERT_TRUE(undo->performAction());
    // One undo empties the work folder of the copied series, and the subscribed folder stays as it
    // was.
    ASSERT_TRUE(testsupport::waitUntil([&] { return texts(workFolder).isEmpty(); }, 30));
    EXPECT_FALSE(store->eventWithUIDOccurrence(uids.first(), {}));
    EXPECT_EQ(texts(folder), before);
}

}  // namespace
