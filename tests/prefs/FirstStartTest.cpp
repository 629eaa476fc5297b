// The first start on a store without a calendar for events: start-up makes
// one, so that New Event makes an event at once; a store that has one, shown
// or hidden, is left alone. Where New Event can make no event, it says why in
// a sheet on the window. And the store's problems that hide events reach the
// window in one sheet.

#include "data/CalendarSources.h"
#include "data/MyEventStore.h"
#include "data/SourceSheetHooks.h"
#include "data/YearViewEventLoader.h"
#include "events/DayPopupController.h"
#include "events/EventHoverController.h"
#include "platform/foundation/Defaults.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Threads.h"
#include "platform/kit/Action.h"
#include "platform/kit/Alert.h"
#include "platform/kit/Animation.h"
#include "platform/kit/MenuItem.h"
#include "platform/kit/Sheet.h"
#include "platform/kit/TextField.h"
#include "platform/kit/Toolbar.h"
#include "platform/kit/ToolbarItem.h"
#include "platform/kit/Window.h"
#include "platform/store/Store.h"
#include "prefs/AboutWinController.h"
#include "prefs/HelpWinController.h"
#include "prefs/SetupWinController.h"
#include "shell/AppDelegate.h"
#include "shell/MainWindowCtrl.h"
#include "sources/CalSourceHoverController.h"
#include "sources/CalendarSheetController.h"
#include "sources/FindPanelController.h"
#include "sources/MarkerSheetController.h"
#include "support/StoreBuilder.h"
#include "support/TestSupport.h"
#include "support/WiredZolt.h"
#include "weekview/WeekView.h"
#include "weekview/WeekdayView.h"
#include "yearview/YearViewScroller.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QTest>

#include <gtest/gtest.h>

#include <map>
#include <memory>

namespace {

// Every file under the folder, relative path -> SHA-1 of its contents.
std::map<QString, QByteArray> hashes(const QString& root) {
    std::map<QString, QByteArray> all;
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile f(path);
        if (f.open(QIODevice::ReadOnly))
            all[QDir(root).relativeFilePath(path)] =
                QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha1);
    }
    return all;
}

QVariantMap calendarEntry(const QString& name, bool selected, int type, int sequence) {
    return QVariantMap{{QStringLiteral("Name"), name},
                       {QStringLiteral("Selected"), selected},
                       {QStringLiteral("Calendar Type"), type},
                       {QStringLiteral("Sequence"), sequence}};
}

class FirstStartFixture : public testsupport::WiredZoltFixture {
protected:
    void SetUp() override {
        resetStoreAndSettings();
        QDir().mkpath(storePath());
        kit::Animation::setInstantForTesting(true);
    }
    void TearDown() override {
        if (controller && controller->window())
            if (kit::Window* sheet = kit::Sheet::attachedSheet(controller->window()))
                kit::Sheet::endSheet(sheet, kit::Alert::FirstButtonReturn);
        closeWiredZolt();
    }

    QString storePath() const { return dir.file(QStringLiteral("store")); }

    // Starts the program's window on what the test wrote, as main() does.
    void launch() {
        controller = testsupport::startWiredZolt(delegate);
        ASSERT_TRUE(controller);
    }

    // The calendar folders of the store, by name.
    QStringList folders() const {
        return QDir(storePath()).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    }
    QStringList eventFiles(const QString& folder) const {
        return QDir(storePath() + u'/' + folder)
            .entryList({QStringLiteral("*.ics")}, QDir::Files, QDir::Name);
    }

    // New Event as the File menu (and its Ctrl+N) chooses it.
    bool chooseNewEvent() {
        kit::MenuItem* item = controller->menuItemWithTag(MainWindowCtrl::kTagNewEvent);
        if (!item) return false;
        controller->mainMenu()->validateItems();
        return item->isEnabled() && item->performAction();
    }

    // The text of the message sheet up on the main window (empty when none).
    QString messageText() const {
        kit::Window* sheet = controller->messageSheet();
        if (!sheet) return QString();
        QStringList texts;
        std::function<void(kit::View*)> collect = [&](kit::View* view) {
            if (auto* field = qobject_cast<kit::TextField*>(view)) texts << field->stringValue();
            for (kit::View* sub : view->subviews()) collect(sub);
        };
        collect(sheet->contentView());
        return texts.join(u'\n');
    }

    void expectACalendarForEventsMadeAndUsed();
};

}  // namespace

// An empty store, and one that holds only the stores the setup assistant
// makes: start-up makes a local calendar titled "New Calendar" with its files,
// lists it in the settings as an ordinary shown calendar, and New Event makes
// an event in it at once.
void FirstStartFixture::expectACalendarForEventsMadeAndUsed() {
    const QStringList before = folders();
    ASSERT_NO_FATAL_FAILURE(launch());

    QStringList made = folders();
    for (const QString& f : before) made.removeOne(f);
    ASSERT_EQ(made.size(), 1) << folders().join(u' ').toStdString();
    const QString folder = made.first();
    EXPECT_EQ(QDir(storePath() + u'/' + folder).entryList(QDir::Files | QDir::Hidden, QDir::Name),
              QStringList({"color", "displayname", "zolt-calendar.json"}));
    EXPECT_EQ(
        dir.read(QStringLiteral("store/") + folder + QStringLiteral("/displayname")).trimmed(),
        QByteArray("New Calendar"));
    const QVariantMap saved = foundation::Defaults::standard()
                                  .dictionaryForKey(CalendarSources::kCalendarsPrefs)
                                  .value(folder)
                                  .toMap();
    EXPECT_EQ(saved.value(QStringLiteral("Calendar Type")).toInt(), 1);
    EXPECT_TRUE(saved.value(QStringLiteral("Selected")).toBool());
    const CalendarPtr calendar = delegate->calendarSources->calendarWithUID(folder);
    ASSERT_TRUE(calendar);
    EXPECT_EQ(delegate->calendarSources->groupOfCalendar(calendar),
              delegate->calendarSources->localGroup());
    EXPECT_EQ(delegate->calendarSources->firstCalendarForNewEvents(), calendar);

    // New Event: a new event's file in the new calendar, and no message.
    ASSERT_TRUE(chooseNewEvent());
    EXPECT_EQ(eventFiles(folder).size(), 1);
    EXPECT_EQ(controller->messageSheet(), nullptr);
}

TEST_F(FirstStartFixture, AnEmptyStoreGetsACalendarForEventsAndNewEventMakesAnEvent) {
    expectACalendarForEventsMadeAndUsed();
}

TEST_F(FirstStartFixture, AStoreOfTheAssistantsStoresGetsACalendarForEvents) {
    storeFiles.addCalendar(QStringLiteral("marks"), QStringLiteral("Marks"));
    storeFiles.addCalendar(QStringLiteral("holidays"), QStringLiteral("Holidays"));
    storeFiles.addCalendar(QStringLiteral("birthdays"), QStringLiteral("Birthdays"));
    foundation::Defaults::standard().setObject(
        CalendarSources::kCalendarsPrefs,
        QVariantMap{{"marks", calendarEntry("Marks", true, 4, 0)},
                    {"holidays", calendarEntry("Holidays", true, 2, 1)},
                    {"birthdays", calendarEntry("Birthdays", true, 3, 2)}});
    expectACalendarForEventsMadeAndUsed();
    // The stores are left as they were.
    EXPECT_EQ(delegate->calendarSources->calendarWithUID(QStringLiteral("marks"))->calendarType(),
              4);
    EXPECT_TRUE(eventFiles(QStringLiteral("holidays")).isEmpty());
}

// A store whose only calendar for events is hidden is left alone at start;
// New Event stays on, writes nothing and says in a sheet which calendar to
// show; once it is shown, New Event makes the event there.
TEST_F(FirstStartFixture, AHiddenCalendarForEventsIsKeptAndNewEventSaysWhatToDo) {
    storeFiles.addCalendar(QStringLiteral("work"), QStringLiteral("Work"));
    storeFiles.addCalendar(QStringLiteral("holidays"), QStringLiteral("Holidays"));
    foundation::Defaults::standard().setObject(
        CalendarSources::kCalendarsPrefs,
        QVariantMap{{"work", calendarEntry("Work", false, 1, 0)},
                    {"holidays", calendarEntry("Holidays", true, 2, 1)}});
    const auto before = hashes(storePath());
    ASSERT_NO_FATAL_FAILURE(launch());
    EXPECT_EQ(folders(), QStringList({"holidays", "work"}));
    EXPECT_EQ(hashes(storePath()), before);

    // The menu item and the toolbar item are on.
    kit::MenuItem* item = controller->menuItemWithTag(MainWindowCtrl::kTagNewEvent);
    ASSERT_TRUE(item);
    controller->mainMenu()->validateItems();
    EXPECT_TRUE(item->isEnabled());
    kit::ToolbarItem* toolbarItem =
        controller->window()->toolbar()->itemWithIdentifier(QStringLiteral("TBNewEvent"));
    ASSERT_TRUE(toolbarItem);
    controller->window()->toolbar()->validateVisibleItems();
    EXPECT_TRUE(toolbarItem->isEnabled());

    foundation::LogCapture log;
    ASSERT_TRUE(chooseNewEvent());
    ASSERT_TRUE(controller->messageSheet()) << "New Event says nothing";
    const QString text = messageText();
    EXPECT_TRUE(text.contains(QStringLiteral("No Calendar Takes New Events")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("hidden (\u201cWork\u201d)"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Tick one in the calendar list")))
        << text.toStdString();
    // What stands in the way is a warning, and wears its icon.
    ASSERT_TRUE(controller->shownMessage());
    EXPECT_EQ(controller->shownMessage()->alertStyle(), kit::Alert::Style::Warning);
    EXPECT_EQ(hashes(storePath()), before);
    // The sheet goes with its OK.
    kit::Sheet::endSheet(controller->messageSheet(), kit::Alert::FirstButtonReturn);
    EXPECT_EQ(controller->messageSheet(), nullptr);

    // The toolbar item says the same.
    ASSERT_TRUE(toolbarItem->performAction());
    ASSERT_TRUE(controller->messageSheet());
    kit::Sheet::endSheet(controller->messageSheet(), kit::Alert::FirstButtonReturn);

    // And so do a double click and a drag on the week's empty space.
    auto* week = qobject_cast<WeekView*>(controller->currentWeekView());
    ASSERT_TRUE(week && !week->viewSet().empty());
    WeekdayView* column = week->viewSet().front();
    const QPointF inColumn =
        column->convertPointToView(QPointF(column->bounds().width() / 2, 100), nullptr);
    column->emptyDoubleClick(inColumn);
    ASSERT_TRUE(controller->messageSheet()) << "a double click says nothing";
    kit::Sheet::endSheet(controller->messageSheet(), kit::Alert::FirstButtonReturn);
    column->startDraggingNewEventFrom(inColumn);
    ASSERT_TRUE(controller->messageSheet()) << "a drag says nothing";
    kit::Sheet::endSheet(controller->messageSheet(), kit::Alert::FirstButtonReturn);
    EXPECT_EQ(hashes(storePath()), before);

    // Shown, it takes the event.
    delegate->calendarSources->calendarWithUID(QStringLiteral("work"))->setSelected(true);
    ASSERT_TRUE(chooseNewEvent());
    EXPECT_EQ(controller->messageSheet(), nullptr);
    EXPECT_EQ(eventFiles(QStringLiteral("work")).size(), 1);

    // Made a holiday store in this run, no calendar takes events: New Event
    // says how to make one.
    ASSERT_TRUE(delegate->calendarSources->setCalendarWithUID(QStringLiteral("work"), 2));
    ASSERT_TRUE(chooseNewEvent());
    ASSERT_TRUE(controller->messageSheet());
    EXPECT_TRUE(messageText().contains(QStringLiteral("Make one with File > New Calendar")))
        << messageText().toStdString();
    EXPECT_EQ(eventFiles(QStringLiteral("work")).size(), 1);
}

// While the setup assistant waits on the main window, the window takes no
// command of its own: Ctrl+N typed into it (the window manager may still give
// it the keyboard, as after a click on it) and its menu item make no event;
// once the assistant is done they do.
TEST_F(FirstStartFixture, WhileTheAssistantWaitsTheMainWindowTakesNoCommand) {
    ASSERT_NO_FATAL_FAILURE(launch());
    const QStringList calendars = folders();
    ASSERT_EQ(calendars.size(), 1);
    const QString folder = calendars.first();
    kit::Window* main = controller->window();
    SetupWinController::sharedWinController()->openSetupSheetOnMainWindow();
    kit::Window* assistant = kit::Sheet::attachedSheet(main);
    ASSERT_TRUE(assistant) << "the assistant is not up";
    EXPECT_TRUE(assistant->isModalForDesktop());
    EXPECT_EQ(assistant->ownerWindow(), main);

    const auto typeCtrlN = [&] {
        main->widget()->activateWindow();
        ASSERT_TRUE(testsupport::waitUntilFocused(main->widget()));
        QWidget* focus = QApplication::focusWidget();
        ASSERT_TRUE(focus && focus->window() == main->widget());
        // Handled at once, shortcuts included: nothing comes of it later.
        QTest::keyClick(focus, Qt::Key_N, Qt::ControlModifier);
    };
    ASSERT_NO_FATAL_FAILURE(typeCtrlN());
    EXPECT_TRUE(eventFiles(folder).isEmpty());
    EXPECT_FALSE(chooseNewEvent());
    EXPECT_TRUE(eventFiles(folder).isEmpty());
    EXPECT_EQ(kit::Sheet::attachedSheet(main), assistant);

    kit::Sheet::endSheet(assistant, 0);
    EXPECT_FALSE(assistant->isModalForDesktop());
    ASSERT_NO_FATAL_FAILURE(typeCtrlN());
    EXPECT_EQ(eventFiles(folder).size(), 1) << "Ctrl+N makes no event once the assistant is done";
}

// With only calendars that cannot take events (a read-only subscription, the
// stores), one is made; New Event, with a holiday store selected in the list,
// still makes its event in a calendar that takes it.
TEST_F(FirstStartFixture, WithNoWritableCalendarForEventsOneIsMade) {
    testsupport::StoreCalendar news;
    news.folder = QStringLiteral("news");
    news.title = QStringLiteral("News");
    news.type = QStringLiteral("subscription");
    storeFiles.add(news);
    foundation::Defaults::standard().setObject(
        CalendarSources::kCalendarsPrefs, QVariantMap{{"news", calendarEntry("News", true, 1, 0)}});
    ASSERT_NO_FATAL_FAILURE(launch());
    QStringList made = folders();
    made.removeOne(QStringLiteral("news"));
    ASSERT_EQ(made.size(), 1);
    ASSERT_TRUE(chooseNewEvent());
    EXPECT_EQ(eventFiles(made.first()).size(), 1);
    EXPECT_TRUE(eventFiles(QStringLiteral("news")).isEmpty());
}

// Problems of the store that hide events reach the window once, in one sheet:
// a folder of calendars one level too deep (which is not listed), and a
// calendar whose zolt-calendar.json declares tasks.
TEST_F(FirstStartFixture, TheStoresProblemsThatHideEventsReachTheWindowOnce) {
    storeFiles.addCalendar(QStringLiteral("work"), QStringLiteral("Work"));
    storeFiles.addCalendar(QStringLiteral("account/family"), QStringLiteral("Family"));
    storeFiles.addCalendar(QStringLiteral("todo"), QStringLiteral("Chores"));
    storeFiles.setAttributes(QStringLiteral("todo"), QByteArray(R"({"items": "tasks"})"));
    storeFiles.addEvent(QStringLiteral("todo"), QStringLiteral("dishes"),
                        testsupport::eventFile(QStringLiteral("dishes"),
                                               {QStringLiteral("DTSTART:20261211T100000Z"),
                                                QStringLiteral("SUMMARY:Dishes")}));
    ASSERT_NO_FATAL_FAILURE(launch());
    // The account folder is no calendar of the list.
    EXPECT_FALSE(delegate->calendarSources->calendarWithUID(QStringLiteral("account")));
    ASSERT_TRUE(testsupport::waitUntil([&] { return controller->messageSheet() != nullptr; }))
        << "the store's problems do not reach the window";
    const QString text = messageText();
    EXPECT_TRUE(text.contains(QStringLiteral("Some Events Are Not Shown"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("The folder ") + storePath() +
                              QStringLiteral("/account was skipped")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(storePath() + QStringLiteral("/<calendar>/<event>.ics")))
        << text.toStdString();
    EXPECT_TRUE(
        text.contains(QStringLiteral("The calendar \"Chores\" shows none of its one "
                                     "event file (dishes.ics)")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(storePath() + QStringLiteral("/todo/zolt-calendar.json")))
        << text.toStdString();
    kit::Sheet::endSheet(controller->messageSheet(), kit::Alert::FirstButtonReturn);

    // Told once: a rescan with nothing new says nothing again.
    MyEventStore::defaultCalendarStore()->rescan();
    controller->showStoreNotices();
    EXPECT_EQ(controller->messageSheet(), nullptr);
}

// A calendar file that cannot be read is named in the window with the reason:
// at start-up, and a file that comes while the program runs once it is
// found, each once. The files stay as they are.
TEST_F(FirstStartFixture, CalendarFilesThatCannotBeReadAreNamedInTheWindowOnce) {
    storeFiles.addCalendar(QStringLiteral("work"), QStringLiteral("Work"));
    storeFiles.addEvent(QStringLiteral("work"), QStringLiteral("meeting"),
                        testsupport::eventFile(QStringLiteral("meeting"),
                                               {QStringLiteral("DTSTART:20261211T100000Z"),
                                                QStringLiteral("SUMMARY:Meeting")}));
    const QByteArray junk("these are no calendar data\n");
    storeFiles.addEvent(QStringLiteral("work"), QStringLiteral("broken"), junk);
    const QString broken = storePath() + QStringLiteral("/work/broken.ics");
    const QString meeting = storePath() + QStringLiteral("/work/meeting.ics");
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_TRUE(testsupport::waitUntil([&] { return controller->messageSheet() != nullptr; }))
        << "the unreadable file is not named in the window";
    QString text = messageText();
    EXPECT_TRUE(text.contains(broken + QStringLiteral(": it is not an iCalendar file")))
        << text.toStdString();
    EXPECT_FALSE(text.contains(meeting)) << text.toStdString();
    kit::Sheet::endSheet(controller->messageSheet(), kit::Alert::FirstButtonReturn);

    // Another program adds a file while the program runs.
    const QString later = storePath() + QStringLiteral("/work/later.ics");
    ASSERT_TRUE(testsupport::writeFile(later, junk));
    MyEventStore::defaultCalendarStore()->rescan();
    ASSERT_TRUE(testsupport::waitUntil([&] { return controller->messageSheet() != nullptr; }))
        << "a file that came while the program ran is not named in the window";
    text = messageText();
    EXPECT_TRUE(text.contains(later + QStringLiteral(": it is not an iCalendar file")))
        << text.toStdString();
    EXPECT_FALSE(text.contains(broken)) << "told twice: " << text.toStdString();
    kit::Sheet::endSheet(controller->messageSheet(), kit::Alert::FirstButtonReturn);

    // Nothing new, nothing said.
    MyEventStore::defaultCalendarStore()->rescan();
    controller->showStoreNotices();
    EXPECT_EQ(controller->messageSheet(), nullptr);
    for (const QString& path : {broken, later}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        EXPECT_EQ(file.readAll(), junk) << path.toStdString();
    }
}
