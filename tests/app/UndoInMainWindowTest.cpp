// Edit › Undo and Redo in the real main window over a temporary store: every
// kind of change the window makes is taken back and made again, and the
// store's files are compared byte for byte with those before and after it.

#include "weekview/WeekViewWindowWorld.h"

#include "support/StoreFiles.h"
#include "yearview/YearViewPageWorld.h"

#include "data/CalendarSources.h"
#include "data/UndoHistory.h"
#include "events/EventConfigController.h"
#include "events/EventSheetController.h"
#include "events/NotesPopupController.h"
#include "platform/kit/Alert.h"
#include "platform/kit/Button.h"
#include "platform/kit/ColorWell.h"
#include "platform/kit/ContextMenu.h"
#include "platform/kit/DatePicker.h"
#include "platform/kit/Event.h"
#include "platform/kit/Menu.h"
#include "platform/kit/MenuItem.h"
#include "platform/kit/OpenPanel.h"
#include "platform/kit/PopUpButton.h"
#include "platform/kit/Sheet.h"
#include "platform/kit/TableView.h"
#include "platform/kit/TextField.h"
#include "platform/kit/TextView.h"
#include "platform/kit/Toolbar.h"
#include "platform/kit/ToolbarItem.h"
#include "sources/CalendarSheetController.h"
#include "sources/FindPanelController.h"
#include "sources/IcsImportSheetController.h"
#include "sources/PurgeJob.h"
#include "sources/PurgeSheetController.h"
#include "weekview/WDEventsView.h"
#include "weekview/WDHeaderView.h"
#include "yearview/YearPageJobHooks.h"

#include <QDirIterator>
#include <QFileDialog>
#include <QPointer>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <ostream>

namespace {

// The two markers' ids. They are the keys of the marker settings, and a mark event names its
// marker with LOCATION "Zolt:" plus the id.
const QString kMarkerA = QStringLiteral("AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA");
const QString kMarkerB = QStringLiteral("BBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBB");

// Today plus `offset` days as yyyyMMdd, with "T" and `time` appended when given. For example,
// day(-7, "070000") is the date a week ago followed by T070000, a floating local time with no Z.
QString day(int offset, const char* time = nullptr) {
    const QString date = QDate::currentDate().addDays(offset).toString(QStringLiteral("yyyyMMdd"));
    return time ? date + QLatin1Char('T') + QLatin1String(time) : date;
}

using testsupport::storeFilesOf;

// The files in which two states of the store differ, with both versions.
std::string differences(const QMap<QString, QByteArray>& now,
                        const QMap<QString, QByteArray>& expected) {
    QStringList names = now.keys() + expected.keys();
    names.removeDuplicates();
    QString out;
    for (const QString& name : names)
        if (now.value(name, "<none>") != expected.value(name, "<none>"))
            out += QStringLiteral("\n%1 is:\n%2\nexpected:\n%3")
                       .arg(name, QString::fromUtf8(now.value(name, "<none>")),
                            QString::fromUtf8(expected.value(name, "<none>")));
    return out.toStdString();
}

// Declared early because UndoCase's function takes the fixture before its definition.
class UndoInMainWindowFixture;

// One change made in the window: what drives it, and the verb its Undo item
// names.
struct UndoCase {
    const char* name;
    const char* verb;
    // Makes exactly one change through the window; the test then checks that the history holds one
    // step.
    std::function<void(UndoInMainWindowFixture&)> drive;
};

// Prints the case by its name so gtest shows which change failed.
void PrintTo(const UndoCase& c, std::ostream* out) {
    *out << c.name;
}

class UndoInMainWindowFixture : public wvwindow::WindowWorldFixture,
                                public ::testing::WithParamInterface<UndoCase> {
public:  // the cases drive the window through the fixture
    using wvwindow::WindowWorldFixture::controller;
    using wvwindow::WindowWorldFixture::week;
    using wvwindow::WindowWorldFixture::window;

    // The history is cleared before the window starts, so undoCount counts only this case's
    // change.
    void SetUp() override {
        UndoHistory::shared().clear();
        // In place of showing a menu, the context menu is caught in shownMenu so titleMenuItem can
        // pick its items. This must be set before the window starts.
        kit::ContextMenu::setHandlerForTesting(
            [this](QMenu* menu, const kit::Event&, kit::View*) { shownMenu = menu; });
        wvwindow::WindowWorldFixture::SetUp();
        // A failed base setup has no window to work with.
        if (HasFatalFailure()) return;
        sources = delegate->calendarSources.get();
        // The morning in sight, where today's events are.
        week->scrollWheelProgress(week->viewSet().front()->scrollPercentForHour(8));
        settleAll();
        today = todaysColumn();
        ASSERT_TRUE(today);
        // Today's timed events have to be loaded before any case can find Review or Lunch by
        // entry().
        ASSERT_TRUE(testsupport::waitUntil([this] { return today->events().size() >= 2; }));
        // Redraw and settle again, so the event views are laid out before drags hit-test them.
        for (WeekdayView* c : week->viewSet()) c->forceRedraw();
        settleAll();
    }
    // Closes whatever a case can leave open: the editor of Review, the find panel and any sheet on
    // the window. Then it resets the shared controllers so the next case starts with fresh ones.
    // The base teardown runs before the menu handler and the history are cleared.
    void TearDown() override {
        if (EventConfigController* editor =
                EventConfigController::registeredControllerForUID(QStringLiteral("review"))) {
            editor->closeWindow();
            delete editor;
        }
        if (FindPanelController* find = FindPanelController::existingWinController())
            find->closeWindow();
        if (window)
            if (kit::Window* sheet = kit::Sheet::attachedSheet(window))
                kit::Sheet::endSheet(sheet, 0);
        settleAll();
        EventSheetController::resetSharedWinController();
        PurgeSheetController::resetSharedWinController();
        IcsImportSheetController::resetSharedWinController();
        NotesPopupController::resetSharedWinController();
        wvwindow::WindowWorldFixture::TearDown();
        kit::ContextMenu::setHandlerForTesting({});
        UndoHistory::shared().clear();
    }

    // Work and a marker store with markers A and B. Today: Review at 9, Lunch
    // at 12, a mark of A, and the daily Standup at 7, a series as servers
    // write it: a cancelled day, a moved day, an alarm, X- properties and an
    // attendee without a name.
    void prepareStore() override {
        // A Work calendar and a Markers calendar, each with a display name and a colour.
        yvpage::writeCalendars(
            dir, {{"work", "Work", "#3366CC", 1}, {"markers", "Markers", "#888888", 4}});
        // Marker A is "Alpha" and marker B is "Beta"; both are stored in the defaults the calendar
        // sources read.
        foundation::Defaults::standard().setObject(
            CalendarSources::kMarkersPrefs,
            QVariantMap{{kMarkerA, yvpage::markerSettings(QStringLiteral("Alpha"),
                                                          QStringLiteral("90 170 250 0.8"), 4, 0)},
                        {kMarkerB, yvpage::markerSettings(QStringLiteral("Beta"),
                                                          QStringLiteral("230 60 60 1.0"), 8, 1)}});
        // An event from `from` to `to` today, in floating local time.
        const auto timed = [](const QString& uid, const QString& title, const char* from,
                              const char* to) {
            return testsupport::eventFile(
                uid, {QStringLiteral("DTSTAMP:20240101T000000Z"),
                      QStringLiteral("DTSTART:") + day(0, from),
                      QStringLiteral("DTEND:") + day(0, to), QStringLiteral("SUMMARY:") + title});
        };
        storeFiles.addEvent(
            QStringLiteral("work"), QStringLiteral("review"),
            timed(QStringLiteral("review"), QStringLiteral("Review"), "090000", "100000"));
        storeFiles.addEvent(
            QStringLiteral("work"), QStringLiteral("lunch"),
            timed(QStringLiteral("lunch"), QStringLiteral("Lunch"), "120000", "130000"));
        // Today's all-day mark, which carries marker A's id in LOCATION. The Unmark and
        // YearViewDayMove cases act on it.
        storeFiles.addEvent(QStringLiteral("markers"), QStringLiteral("mark-a"),
                            testsupport::eventFile(QStringLiteral("mark-a"),
                                                   {QStringLiteral("DTSTAMP:20240101T000000Z"),
                                                    QStringLiteral("DTSTART;VALUE=DATE:") + day(0),
                                                    QStringLiteral("DTEND;VALUE=DATE:") + day(1),
                                                    QStringLiteral("SUMMARY:A"),
                                                    QStringLiteral("LOCATION:Zolt:") + kMarkerA}));
        // Standup starts a week ago with 30 daily occurrences, so it runs from day -7 through day
        // 22. Yesterday is left out by EXDATE, and the day after tomorrow is overridden by a
        // second VEVENT with the same UID that moves it to 15:00. Both VEVENTs are in one file, so
        // undo must restore that file whole.
        storeFiles.addEvent(
            QStringLiteral("work"), QStringLiteral("standup"),
            testsupport::calendarText(
                testsupport::vevent(
                    QStringLiteral("standup"),
                    {QStringLiteral("DTSTAMP:20240101T000000Z"),
                     QStringLiteral("DTSTART:") + day(-7, "070000"),
                     QStringLiteral("DTEND:") + day(-7, "074500"),
                     QStringLiteral("RRULE:FREQ=DAILY;COUNT=30"),
                     QStringLiteral("EXDATE:") + day(-1, "070000"),
                     QStringLiteral("SUMMARY:Standup"), QStringLiteral("X-SERVER-TAG:keep me"),
                     QStringLiteral("ATTENDEE;PARTSTAT=ACCEPTED:mailto:pat@example.org"),
                     QStringLiteral("BEGIN:VALARM"), QStringLiteral("ACTION:DISPLAY"),
                     QStringLiteral("TRIGGER:-PT10M"), QStringLiteral("DESCRIPTION:Standup"),
                     QStringLiteral("X-ALARM-TAG:mine"), QStringLiteral("END:VALARM")}) +
                testsupport::vevent(QStringLiteral("standup"),
                                    {QStringLiteral("DTSTAMP:20240101T000000Z"),
                                     QStringLiteral("RECURRENCE-ID:") + day(2, "070000"),
                                     QStringLiteral("DTSTART:") + day(2, "150000"),
                                     QStringLiteral("DTEND:") + day(2, "154500"),
                                     QStringLiteral("SUMMARY:Standup (moved)")})));
    }

    // The loaders have finished, their redraws have run and the week rests.
    void settleAll() {
        // Loader tasks must reach zero before the threads are waited for and the window settles,
        // so the redraws they queue are done by the time settle returns.
        ASSERT_TRUE(
            testsupport::waitUntil([] { return YearViewEventLoader::taskCounts().toDo == 0; }));
        foundation::waitForThreads(10.0);
        WindowWorldFixture::settle();
    }

    QMap<QString, QByteArray> storeNow() const {
        return storeFilesOf(dir.file(QStringLiteral("store")));
    }

    // The week's entry of the UID today.
    EventDayPtr entry(const QString& uid) const {
        // Looks in both the timed list and the all-day list.
        for (const auto* list : {&today->events(), &today->fdevents()})
            for (const EventDayPtr& r : *list)
                if (r && r->event() && r->event()->uid() == uid) return r;
        return nullptr;
    }

    // A point at an hour of today's column, in window coordinates.
    QPointF atHour(double hour) const {
        // Hours count up from the bottom of the events view: y is the frame's top plus (24 - hour)
        // hour heights. For example, hour 9.5 lies 14.5 hour heights above frame().y(). x = 40
        // stays inside the column.
        return today->convertPointToView(
            QPointF(40, today->eventsView()->frame().y() + (24 - hour) * today->hourHeight()),
            nullptr);
    }
    kit::Event mouse(kit::EventType type, const QPointF& p) const {
        return kit::Event::mouseEvent(type, p, 0, 1, window);
    }
    // A press, the drags and the release, as the window takes them from the user.
    void drag(const std::vector<QPointF>& points) {
        // The drags and the release are queued before the press is sent, so they are already
        // waiting when the press is handled.
        for (size_t i = 1; i < points.size(); ++i)
            window->postEvent(mouse(kit::EventType::LeftMouseDragged, points[i]));
        window->postEvent(mouse(kit::EventType::LeftMouseUp, points.back()));
        window->sendEvent(mouse(kit::EventType::LeftMouseDown, points.front()));
        settleAll();
    }

    // The Delete key on the event selected in the week, and Delete in the sheet.
    void deleteWithKey(const QString& uid) {
        const EventDayPtr record = entry(uid);
        ASSERT_TRUE(record);
        // The Delete key acts on the selected event, so the event is selected first.
        week->selectEvent(record);
        week->keyDown(kit::Event::keyEvent(kit::EventType::KeyDown, kit::KeyCodes::Delete, {}));
        // A repeating event asks first, in the delete sheet.
        if (EventSheetController* sheet = EventSheetController::existingWinController();
            sheet && sheet->isSheetUp()) {
            // Choosing delete in the sheet removes the whole series; the sheet must report no
            // failure.
            sheet->deleteButton()->performClick();
            EXPECT_TRUE(sheet->lastFailure().isEmpty()) << sheet->lastFailure().toStdString();
        }
        settleAll();
    }

    // A right click on a column's title, and the item of its submenu
    // (`submenu` the marks or the deletion) at `index`.
    void titleMenuItem(WeekdayView* column, bool marks, int index,
                       const QString& calendar = QString()) {
        // Cleared so a menu caught earlier cannot stand in for this one.
        shownMenu = nullptr;
        WDHeaderView* header = column->headerView();
        const QRectF b = header->bounds();
        // A right click in the middle of the title strip, half the title height above the header's
        // bottom edge.
        window->sendEvent(kit::Event::mouseEvent(
            kit::EventType::RightMouseDown,
            header->convertPointToView(
                QPointF(b.center().x(), b.bottom() - WeekdayView::kTitleHeight / 2), nullptr),
            0, 1, window));
        auto* menu = qobject_cast<kit::Menu*>(shownMenu.data());
        ASSERT_TRUE(menu);
        // Lets the menu fill its submenus the way it would before being shown.
        menu->willOpen();
        kit::Menu* sub = (marks ? week->gui_markDays() : week->gui_remFromCals())->submenu();
        // When a calendar UID is given, its item is looked up and `index` is ignored.
        if (!calendar.isEmpty()) index = sub->indexOfItemWithRepresentedObject(calendar);
        ASSERT_TRUE(sub && index >= 0 && index < sub->numberOfItems());
        ASSERT_TRUE(sub->itemAtIndex(index)->performAction());
        if (!marks) {
            // The deletion asks first, in the year area's sheet.
            kit::Alert* alert = week->yearArea() ? week->yearArea()->deleteEventsSheet() : nullptr;
            ASSERT_TRUE(alert && alert->window() &&
                        kit::Sheet::attachedSheet(window) == alert->window());
            // The first button of the alert confirms the deletion.
            alert->buttons().front()->performClick();
        }
        settleAll();
    }

    // Returns null when that date is not a column of the week on screen.
    WeekdayView* column(int offset) const {
        const QDate wanted = QDate::currentDate().addDays(offset);
        for (WeekdayView* c : week->viewSet())
            if (c->date() &&
                QDate(c->date()->yearNum(), c->date()->monthNum(), c->date()->dayNum()) == wanted)
                return c;
        return nullptr;
    }

    CalendarPtr work() const { return sources->calendarWithUID(QStringLiteral("work")); }

    // The calendar sheet of Work (or of a new calendar), changed by `fill`, and OK.
    void calendarSheet(bool create, const std::function<void(CalendarSheetController*)>& fill) {
        // A new calendar, or the edit sheet of Work after selecting it. Either way the shared
        // sheet must be up before `fill` runs.
        if (create) {
            sources->newCalendar();
        } else {
            sources->ensureCalendarIsSelected(work());
            sources->entryEdit();
        }
        CalendarSheetController* sheet = CalendarSheetController::sharedWinController();
        ASSERT_TRUE(sheet->isEditSheetUp());
        fill(sheet);
        // OK must close the sheet; a sheet still up means the change was not taken.
        sheet->okPressed();
        EXPECT_FALSE(sheet->isEditSheetUp());
        settleAll();
    }

    // The Undo or Redo item of the Edit menu, validated as before it shows.
    kit::MenuItem* editItem(bool undo) const {
        kit::MenuItem* item =
            controller->menuItemWithTag(undo ? MainWindowCtrl::kTagUndo : MainWindowCtrl::kTagRedo);
        // Validation updates the item's title and enabled state just as before the menu opens,
        // which the test reads.
        if (item && item->menu()) item->menu()->validateItems();
        return item;
    }
    void choose(bool undo) {
        kit::MenuItem* item = editItem(undo);
        ASSERT_TRUE(item);
        ASSERT_TRUE(item->isEnabled());
        // The plan is asked for first, so that any file undo would refuse is reported by name and
        // not just as a wrong result.
        const calstore::RestoreOutcome plan =
            undo ? UndoHistory::shared().planUndo() : UndoHistory::shared().planRedo();
        EXPECT_TRUE(plan.refused.isEmpty()) << plan.refused.join(u'\n').toStdString();
        ASSERT_TRUE(item->performAction());
        // Nothing was refused: no question or message came up.
        EXPECT_FALSE(kit::Sheet::attachedSheet(window));
        settleAll();
    }

    // Set in SetUp from the delegate's calendar sources.
    CalendarSources* sources = nullptr;
    // Today's column in the week, found after loading.
    WeekdayView* today = nullptr;
    // A QPointer, so it reads null if the menu has been deleted.
    QPointer<QMenu> shownMenu;
    // A folder apart from the store for the import file, so storeNow never sees it.
    testsupport::TempDir inbox;
};

// Each case's name becomes its test name; its verb must appear in "Undo <verb> of".
const UndoCase kCases[] = {
    {"Create", "Create",
     [](UndoInMainWindowFixture& t) {
         kit::ToolbarItem* item =
             t.window->toolbar()->itemWithIdentifier(QStringLiteral("TBNewEvent"));
         ASSERT_TRUE(item);
         // Validation before performAction, as the toolbar does before a click.
         t.window->toolbar()->validateVisibleItems();
         ASSERT_TRUE(item->performAction());
         t.settleAll();
     }},
    {"EditorSave", "Edit",
     [](UndoInMainWindowFixture& t) {
         const EventDayPtr record = t.entry(QStringLiteral("review"));
         ASSERT_TRUE(record);
         t.week->selectEvent(record);
         EventConfigController* editor = EventConfigController::controllerForEvent(record->event());
         ASSERT_TRUE(editor);
         // The editor's window opens over the week, its title field is changed, and Save must
         // close it.
         editor->showWindow(t.week);
         editor->gui_title->setStringValue(QStringLiteral("Review, room 5"));
         editor->saveButton();
         EXPECT_FALSE(editor->windowOpen());
         t.settleAll();
     }},
    {"WeekMove", "Move",
     [](UndoInMainWindowFixture& t) {
         // The press at 9.5 lands inside Review (9 to 10). A small step comes first, then the
         // pointer moves on to 11.5, two hours later.
         t.drag({t.atHour(9.5), t.atHour(9.52), t.atHour(11.5)});
     }},
    {"WeekResize", "Resize",
     [](UndoInMainWindowFixture& t) {
         // The press is two points inside Review's lower edge at 10. It is nudged one point
         // sideways, then dragged one hour height upward.
         const QPointF bottom = t.atHour(10 - 2 / t.today->hourHeight());
         t.drag({bottom, bottom + QPointF(1, 0), bottom - QPointF(0, t.today->hourHeight())});
     }},
    {"DeleteOneEvent", "Delete",
     [](UndoInMainWindowFixture& t) { t.deleteWithKey(QStringLiteral("review")); }},
    {"DeleteWholeSeries", "Delete",
     [](UndoInMainWindowFixture& t) { t.deleteWithKey(QStringLiteral("standup")); }},
    {"DeleteADay", "Delete",
     [](UndoInMainWindowFixture& t) { t.titleMenuItem(t.today, false, 0); }},
    // Tomorrow Work holds only the Standup: its occurrence alone goes.
    {"DeleteOneOccurrence", "Delete",
     [](UndoInMainWindowFixture& t) {
         // Tomorrow is the only day of the Standup's occurrences that this case deletes.
         WeekdayView* tomorrow = t.column(1);
         if (!tomorrow) GTEST_SKIP() << "tomorrow is in another week";
         // The submenu item for the Work calendar is chosen by its UID.
         t.titleMenuItem(tomorrow, false, 0, QStringLiteral("work"));
     }},
    {"FindPanelDelete", "Delete",
     [](UndoInMainWindowFixture& t) {
         // The results are fed straight in with Lunch's entry, so no search text is typed; row 0
         // is then Lunch.
         FindPanelController* find = FindPanelController::sharedWinController();
         find->showWindow();
         find->searchFoundEvent(t.entry(QStringLiteral("lunch")));
         find->searchComplete();
         find->resultsTable()->selectRowIndexes({0}, false);
         find->deletePressed();
         // The delete sheet must open before OK is pressed in it, and close before the window
         // takes over again.
         ASSERT_TRUE(find->deleteSheetOpen());
         find->okDeletePressed();
         ASSERT_TRUE(testsupport::waitUntil([find] { return !find->deleteSheetOpen(); }));
         // Back in the main window, where the search field's typing is not undone.
         t.window->makeKeyAndOrderFront();
         t.settleAll();
     }},
    {"Mark", "Marking", [](UndoInMainWindowFixture& t) { t.titleMenuItem(t.today, true, 1); }},
    {"Unmark", "Unmarking", [](UndoInMainWindowFixture& t) { t.titleMenuItem(t.today, true, 0); }},
    {"YearViewDayMove", "Move",
     [](UndoInMainWindowFixture& t) {
         // Moves today's single mark three days. It moves back after the 15th and forward
         // otherwise, so the target stays in the same month: on the 20th it goes to the 17th, on
         // the 2nd to the 5th.
         auto* page = qobject_cast<YearView*>(t.controller->currentYearView());
         ASSERT_TRUE(page);
         const QDate from = QDate::currentDate();
         const QDate to = from.day() > 15 ? from.addDays(-3) : from.addDays(3);
         const YearViewCellPtr source = page->cellForDayAndMonth(from.day(), from.month());
         const YearViewCellPtr target = page->cellForDayAndMonth(to.day(), to.month());
         ASSERT_TRUE(source && target);
         QList<calstore::EventPtr> marks;
         for (const EventDayPtr& mark : source->zoltMarks())
             if (mark->event()) marks << mark->event();
         // Only mark-a is on today's cell.
         ASSERT_EQ(marks.size(), 1);
         YearPageJobHooks::shared()->startMovingEventsFromDayToDay(marks, source->cellDate(),
                                                                   target->cellDate(), false, page);
         t.settleAll();
     }},
    {"Notes", "Notes",
     [](UndoInMainWindowFixture& t) {
         auto* page = qobject_cast<YearView*>(t.controller->currentYearView());
         ASSERT_TRUE(page);
         // The popup runs its own loop: the text is taken there, as OK does.
         QTimer::singleShot(0, qApp, [] {
             NotesPopupController* notes = NotesPopupController::sharedWinController();
             ASSERT_TRUE(notes->notesView());
             notes->notesView()->setString(QStringLiteral("Call Ann"));
             notes->okPressed();
         });
         const QDate d = QDate::currentDate();
         // Opens the popup for today with empty notes and returns when its loop ends.
         ASSERT_TRUE(page->editNotesForDayMonthWithString(d.day(), d.month(), QString()));
         EXPECT_FALSE(NotesPopupController::sharedWinController()->windowOpen());
         t.settleAll();
     }},
    // From tomorrow on: the Standup ends today, Review and Lunch stay.
    {"PurgeThisAndFuture", "Purge",
     [](UndoInMainWindowFixture& t) {
         // Opens the purge sheet for Work, ticks events, and picks a start date of tomorrow at
         // 00:00.
         t.sources->ensureCalendarIsSelected(t.work());
         t.sources->purgeEvents();
         PurgeSheetController* sheet = PurgeSheetController::sharedWinController();
         ASSERT_TRUE(sheet->isSheetUp());
         sheet->eventsBox()->performClick();
         sheet->timeTypePopUp()->selectItemAtIndex(PurgeJob::kFromDate);
         sheet->timeTypeChanged();
         sheet->datePicker()->setDateValue(QDateTime(QDate::currentDate().addDays(1), QTime(0, 0)));
         sheet->purgeButton()->performClick();
         // The purge runs after the button, so the sheet closing marks its end.
         ASSERT_TRUE(testsupport::waitUntil([sheet] { return !sheet->isSheetUp(); }));
         t.settleAll();
     }},
    {"Import", "Import",
     [](UndoInMainWindowFixture& t) {
         // Two events in club.ics: a timed rehearsal and an all-day concert, written to the inbox
         // and not to the store.
         ASSERT_TRUE(t.inbox.write(
             QStringLiteral("club.ics"),
             testsupport::calendarText(
                 testsupport::vevent(
                     QStringLiteral("one@example.org"),
                     {QStringLiteral("DTSTART:20260310T100000Z"), QStringLiteral("DURATION:PT1H"),
                      QStringLiteral("SUMMARY:Rehearsal")}) +
                 testsupport::vevent(QStringLiteral("two@example.org"),
                                     {QStringLiteral("DTSTART;VALUE=DATE:20260311"),
                                      QStringLiteral("SUMMARY:Concert")}))));
         IcsImportSheetController* importer = IcsImportSheetController::sharedWinController();
         // Import opens an open panel as a sheet; the case waits for it, points it at club.ics and
         // confirms.
         ASSERT_TRUE(t.controller->menuItemWithTag(MainWindowCtrl::kTagImport)->performAction());
         ASSERT_TRUE(testsupport::waitUntil([&] {
             return importer->openPanel() && kit::Sheet::sheetParent(importer->openPanel());
         }));
         importer->openPanel()->fileDialog()->setDirectory(t.inbox.path());
         importer->openPanel()->fileDialog()->selectFile(t.inbox.file(QStringLiteral("club.ics")));
         importer->openPanel()->ok();
         // Then the import sheet comes up; Import runs, and the result alert must be shown and
         // then dismissed before the store settles.
         ASSERT_TRUE(testsupport::waitUntil([&] { return importer->isSheetUp(); }));
         importer->importButton()->performClick();
         ASSERT_TRUE(testsupport::waitUntil([&] {
             return importer->resultAlert() && importer->resultAlert()->window() &&
                    kit::Sheet::sheetParent(importer->resultAlert()->window());
         }));
         importer->resultAlert()->buttons().front()->performClick();
         ASSERT_TRUE(testsupport::waitUntil([&] { return !importer->resultAlert(); }));
         t.settleAll();
     }},
    {"CalendarCreate", "Create",
     [](UndoInMainWindowFixture& t) {
         t.calendarSheet(true, [](CalendarSheetController* s) {
             s->nameField()->setStringValue(QStringLiteral("Trips"));
         });
     }},
    {"CalendarRename", "Rename",
     [](UndoInMainWindowFixture& t) {
         t.calendarSheet(false, [](CalendarSheetController* s) {
             s->nameField()->setStringValue(QStringLiteral("Office"));
         });
     }},
    {"CalendarColour", "Colour",
     [](UndoInMainWindowFixture& t) {
         t.calendarSheet(false, [](CalendarSheetController* s) {
             // The well's colour is set, then the sheet takes it through colorChanged.
             s->colorWell()->setColor(QColor(0x22, 0x88, 0x44));
             s->colorChanged();
         });
     }},
    {"CalendarDelete", "Delete",
     [](UndoInMainWindowFixture& t) {
         // Deletes Work with its events, after the delete sheet asks.
         t.sources->ensureCalendarIsSelected(t.work());
         t.sources->deleteEntry();
         CalendarSheetController* sheet = CalendarSheetController::sharedWinController();
         ASSERT_TRUE(sheet->isDeleteSheetUp());
         sheet->deleteButton()->performClick();
         t.settleAll();
     }},
};

}  // namespace

// The change, its undo and its redo, each through the window: the files are
// those before the change after the undo, and those after it after the redo.
TEST_P(UndoInMainWindowFixture, TheChangeIsUndoneAndRedoneByteForByte) {
    const UndoCase& c = GetParam();
    // The state of the files before the change, to compare with after undo.
    const auto before = storeNow();
    c.drive(*this);
    // A case that failed or skipped, such as tomorrow falling in another week, stops here.
    if (HasFatalFailure() || IsSkipped()) return;
    const auto after = storeNow();
    // A change that writes nothing would make undo's comparison prove nothing.
    ASSERT_NE(after, before) << "the change wrote nothing";
    // The Undo item's title names the case's verb.
    kit::MenuItem* undo = editItem(true);
    ASSERT_TRUE(undo);
    EXPECT_TRUE(undo->title().startsWith(QStringLiteral("Undo %1 of ").arg(c.verb)))
        << undo->title().toStdString();
    EXPECT_EQ(UndoHistory::shared().undoCount(), 1) << "one change, one step";

    ASSERT_NO_FATAL_FAILURE(choose(true));
    // After undo the files match those before the change byte for byte; then redo must bring back
    // the state after it.
    EXPECT_EQ(differences(storeNow(), before), "");
    EXPECT_TRUE(editItem(false)->title().startsWith(QStringLiteral("Redo %1 of ").arg(c.verb)));
    ASSERT_NO_FATAL_FAILURE(choose(false));
    EXPECT_EQ(differences(storeNow(), after), "");
    // And once more back: the window took the files it was given.
    ASSERT_NO_FATAL_FAILURE(choose(true));
    // A second undo after the redo must restore the files before the change again.
    EXPECT_EQ(differences(storeNow(), before), "");
}

// Test names come from the case names.
INSTANTIATE_TEST_SUITE_P(EveryChange, UndoInMainWindowFixture, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<UndoCase>& info) {
                             return std::string(info.param.name);
                         });
