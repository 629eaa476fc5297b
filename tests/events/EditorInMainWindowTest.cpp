// The event editor reached from the main window's week view through the week
// view's editor entries, as the week view's menu and its drawing of a new
// event call them: the main window is built as the program builds it, over a
// store whose events the loaders read.

#include "WeekWindowWorld.h"
#include "data/MyDate.h"
#include "events/EventConfigController.h"
#include "events/EventSheetController.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/kit/Alert.h"
#include "platform/kit/Animation.h"
#include "platform/kit/Button.h"
#include "platform/kit/DatePicker.h"
#include "platform/kit/Geometry.h"
#include "platform/kit/ImageView.h"
#include "platform/kit/Matrix.h"
#include "platform/kit/Panel.h"
#include "platform/kit/PopUpButton.h"
#include "platform/kit/SegmentedControl.h"
#include "platform/kit/Sheet.h"
#include "platform/kit/TextField.h"
#include "platform/kit/Toolbar.h"
#include "shell/CollapsablePanel.h"
#include "shell/CollapsablePanelHead.h"
#include "shell/MainWindowCtrl.h"
#include "weekview/WeekView.h"
#include "weekview/WeekdayView.h"
#include "yearview/YearViewPageWorld.h"
#include "yearview/YearViewScroller.h"

#include <QCoreApplication>
#include <QFile>
#include <QPainter>
#include <QPointer>
#include <QProcess>
#include <QTest>
#include <QTimeZone>

namespace {

using namespace yvpage;
using testtimes::berlinAt;

class EditorInMainWindowFixture : public eventswindow::WeekWindowWorldFixture {
protected:
    void SetUp() override {
        WeekWindowWorldFixture::SetUp();
        // A timed event of the shown week (today is 15 March 2024).
        meetingUID = storeEvent(
            work, QStringLiteral("Planning meeting"), berlinAt(2024, 3, 13, 9, 5),
            berlinAt(2024, 3, 13, 10, 30),
            [](calstore::Event& e) { e.setLocation(QStringLiteral("Room 4, second floor")); });
        // A repeating event of the same day, on its month's second Wednesday.
        editedUID = storeEvent(
            work, QStringLiteral("Monthly review"), berlinAt(2024, 3, 13, 14, 0),
            berlinAt(2024, 3, 13, 15, 0), [](calstore::Event& e) {
                e.setRecurrenceRule(
                    calstore::RecurrenceRule::
                        initMonthlyRecurrenceWithIntervalForDayOfTheWeekForWeekOfTheMonthEnd(
                            1, 4, 2, {}));
            });
        openWindow([this] { return weekRecord() && weekRecord(editedUID); });
    }
    void TearDown() override { tearDownWindow({meetingUID, editedUID}); }
    // The meeting's entry in its week column, once the loader has filled the day.
    EventDayPtr weekRecord(const QString& uid = {}) const {
        return record(uid.isEmpty() ? meetingUID : uid);
    }
    WeekdayView* columnOf(const EventDayPtr& record) const {
        for (WeekdayView* column : week->viewSet())
            for (const EventDayPtr& r : column->events())
                if (r == record) return column;
        return nullptr;
    }
    // The meeting selected in the week and its editor opened as on a new event
    // drawn there; null when it does not open.
    EventConfigController* openMeetingAsNew() {
        const EventDayPtr meeting = weekRecord();
        WeekdayView* column = columnOf(meeting);
        EXPECT_TRUE(column);
        if (!column) return nullptr;
        week->selectEvent(meeting);
        // The column has the event as being created until its editor is done.
        controller->addCurrentCreationEventUID(meetingUID);
        EXPECT_TRUE(EventEditorHooks::shared()->showWindowForNewEvent(meeting->event(), column));
        return EventConfigController::controllerForEvent(meeting->event());
    }
    // The main window with the editor drawn over it, as a person sees them.
    QImage screenshot(EventConfigController* editor) const {
        QImage main = controller->window()->widget()->grab().toImage();
        const QImage over = editor->window()->widget()->grab().toImage();
        QPainter painter(&main);
        const QPoint at((main.width() - over.width()) / 2,
                        std::max(0, (main.height() - over.height()) / 2));
        painter.fillRect(QRect(at + QPoint(4, 4), over.size()), QColor(0, 0, 0, 60));
        painter.drawImage(at, over);
        return main;
    }

    QString meetingUID;
    QString editedUID;  // a further event whose editor a test opened
};

// The texts shown in a window's text fields, joined.
QString textsOf(kit::View* view) {
    QString all;
    if (auto* field = qobject_cast<kit::TextField*>(view)) all += field->stringValue() + u'\n';
    for (kit::View* sub : view->subviews()) all += textsOf(sub);
    return all;
}

// Edit (Ctrl+E, a double click, the information panel's Edit…) on an event
// whose editor is open behind the main window brings that editor to the
// front as it is, edits and all.
TEST_F(EditorInMainWindowFixture, EditingAnEventWhoseEditorIsOpenBringsItForward) {
    const EventDayPtr record = weekRecord();
    EventEditorHooks::shared()->showWindowForEvent(record->event(), week);
    EventConfigController* editor = EventConfigController::controllerForEvent(record->event());
    ASSERT_TRUE(editor && editor->windowOpen());
    editor->gui_title->setStringValue(QStringLiteral("Typed"));
    kit::Window* main = controller->window();
    main->makeKeyAndOrderFront();
    ASSERT_FALSE(editor->window()->isKeyWindow());

    EventEditorHooks::shared()->showWindowForEvent(record->event(), week);
    EXPECT_TRUE(editor->window()->isKeyWindow()) << "the open editor stays behind";
    EXPECT_TRUE(editor->windowOpen());
    EXPECT_EQ(editor->gui_title->stringValue(), QStringLiteral("Typed"));
    editor->closeWindow();
}

// The week view's Edit command: the editor of the selected event, every pane
// collapsed with its summary.
TEST_F(EditorInMainWindowFixture, EditOpensTheEditorOfTheSelectedEvent) {
    const EventDayPtr record = weekRecord();
    week->selectEvent(record);
    ASSERT_TRUE(EventEditorHooks::shared());
    EventEditorHooks::shared()->showWindowForEvent(record->event(), week);
    EventConfigController* editor = EventConfigController::controllerForEvent(record->event());
    ASSERT_TRUE(editor);
    EXPECT_TRUE(editor->windowOpen());
    EXPECT_FALSE(editor->isEventNew());
    EXPECT_EQ(editor->gui_title->stringValue(), QStringLiteral("Planning meeting"));
    for (CollapsablePanel* pane : editor->panes()) EXPECT_TRUE(pane->isCollapsed());
    // In the factory's date order, day first.
    EXPECT_EQ(editor->gui_datePane->dataForCollapsedState(),
              QStringLiteral("Wednesday, 13. March 2024, 9:05 - 10:30"));
    EXPECT_EQ(editor->gui_locationPane->dataForCollapsedState(),
              QStringLiteral("Room 4, second floor"));
    testsupport::saveForInspection(screenshot(editor),
                                   QStringLiteral("editor-edit-over-main-window"));

    // Closing keeps the event.
    editor->closeWindow();
    EXPECT_TRUE(QFile::exists(dir.file(QStringLiteral("store/work/%1.ics").arg(meetingUID))));
}

// The editor opens, and grows as its panes open, below the main window's menu
// and toolbar: the toolbar's labels stay in sight while it is open.
TEST_F(EditorInMainWindowFixture, TheEditorLeavesTheToolbarInSight) {
    EventConfigController* editor = openMeetingAsNew();
    ASSERT_TRUE(editor && editor->windowOpen());
    kit::Window* main = controller->window();
    ASSERT_TRUE(main && main->toolbar() && main->toolbar()->isVisible());
    const double barsBottom = main->frame().y() + main->contentRect().height();
    const auto clear = [&] {
        const QRectF e = editor->window()->frame();
        const bool beside = e.x() >= kit::maxX(main->frame()) || kit::maxX(e) <= main->frame().x();
        return beside || kit::maxY(e) <= barsBottom + 0.5;
    };
    EXPECT_TRUE(clear()) << "editor top " << kit::maxY(editor->window()->frame())
                         << " above the toolbar's bottom " << barsBottom;
    // Every pane open: taller, and still below the bars.
    const double closedHeight = editor->window()->frame().height();
    for (CollapsablePanel* pane : editor->panes())
        if (pane) pane->setCollapsedState(false);
    ASSERT_TRUE(
        testsupport::waitUntil([&] { return editor->window()->frame().height() > closedHeight; }));
    ASSERT_TRUE(testsupport::runQueuedCalls());
    EXPECT_TRUE(clear()) << "editor top " << kit::maxY(editor->window()->frame())
                         << " above the toolbar's bottom " << barsBottom;
    editor->window()->performClose();
}

// A drawn event opens the editor in new-event mode with the dates pane open;
// closed unsaved, the event leaves the store and the week's selection.
TEST_F(EditorInMainWindowFixture, ADrawnEventOpensItInNewEventMode) {
    EventConfigController* editor = openMeetingAsNew();
    ASSERT_TRUE(editor && editor->windowOpen());
    EXPECT_TRUE(editor->isEventNew());
    EXPECT_FALSE(editor->gui_datePane->isCollapsed());
    EXPECT_FALSE(editor->gui_dpTimes->isHidden());
    testsupport::saveForInspection(editor->window()->widget()->grab().toImage(),
                                   QStringLiteral("editor-new-event"));
    testsupport::saveForInspection(screenshot(editor),
                                   QStringLiteral("editor-new-over-main-window"));

    const QString file = dir.file(QStringLiteral("store/work/%1.ics").arg(meetingUID));
    ASSERT_TRUE(QFile::exists(file));
    editor->window()->performClose();
    EXPECT_FALSE(editor->windowOpen());
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_EQ(week->selection(), nullptr);
    EXPECT_FALSE(controller->isCurrentlyInCreation(meetingUID));
}

// A repeating event opened from the week view shows its rule in the
// repetition pane; a changed rule's summary appears when the pane collapses.
TEST_F(EditorInMainWindowFixture, TheRepetitionPaneShowsAndTakesTheRule) {
    ASSERT_TRUE(weekRecord(editedUID));

    const EventDayPtr record = weekRecord(editedUID);
    week->selectEvent(record);
    EventEditorHooks::shared()->showWindowForEvent(record->event(), week);
    EventConfigController* editor = EventConfigController::controllerForEvent(record->event());
    ASSERT_TRUE(editor && editor->windowOpen());
    CollapsablePanel* pane = editor->gui_recurrencePane;
    EXPECT_EQ(pane->dataForCollapsedState(),
              QStringLiteral("Monthly on the 2nd Wednesday of the month"));

    pane->setCollapsedState(false);
    RecurrenceControls& monthly = editor->gui_rpMonthly;
    EXPECT_EQ(editor->gui_rpPattern->selectedSegment(), 3);
    EXPECT_EQ(editor->currentRecurrenceSubview(), monthly.view);
    EXPECT_EQ(monthly.useDays->state(), kit::Button::On);
    EXPECT_EQ(monthly.daysType->selectedTag(), 2);
    EXPECT_EQ(monthly.numPopup->titleOfSelectedItem(), QStringLiteral("2nd"));
    EXPECT_EQ(monthly.weekdayPopup->titleOfSelectedItem(), QStringLiteral("Wednesday"));
    testsupport::saveForInspection(screenshot(editor),
                                   QStringLiteral("editor-monthly-over-main-window"));

    // The user makes it the last Wednesday, ending after 6 times.
    monthly.numPopup->selectItemAtIndex(EventConfigController::kLastOrdinalEntry);
    monthly.endingStyle->selectCellWithTag(2);
    monthly.endingStyle->sendAction();
    monthly.endingNum->setStringValue(QStringLiteral("6"));
    pane->setCollapsed(true);
    EXPECT_TRUE(editor->recurrenceChangedByUser());
    EXPECT_EQ(pane->dataForCollapsedState(),
              QStringLiteral("Monthly on the last Wednesday of the month, e..."));
    EXPECT_EQ(editor->workingRule().toStoreRule()->iCalendarText(),
              QStringLiteral("FREQ=MONTHLY;COUNT=6;BYDAY=-1WE"));
}

// "Show in Week": the week view goes to the event's week and highlights it.
TEST_F(EditorInMainWindowFixture, ShowInWeekHighlightsTheEvent) {
    EventConfigController* editor =
        EventConfigController::controllerForEvent(weekRecord(editedUID)->event());
    editor->showWindow();
    controller->showWeekOfDay(MyDate::dateWithDayMonthYear(14, 2, 2024));
    ASSERT_TRUE(testsupport::waitUntil([this] {
        week = qobject_cast<WeekView*>(controller->currentWeekView());
        return week && !weekRecord(editedUID);
    }));

    editor->gui_findButton->performClick();
    ASSERT_TRUE(testsupport::waitUntil([this] {
        week = qobject_cast<WeekView*>(controller->currentWeekView());
        return week && weekRecord(editedUID);
    }));
    ASSERT_TRUE(week->selection());
    EXPECT_EQ(week->selection()->event()->uid(), editedUID);
    EXPECT_TRUE(editor->windowOpen());
}

// Saved from the editor, a change reaches the week and year views and the file.
TEST_F(EditorInMainWindowFixture, ASavedEditShowsInBothViews) {
    const EventDayPtr record = weekRecord();
    week->selectEvent(record);
    EventConfigController* editor = EventConfigController::controllerForEvent(record->event());
    ASSERT_TRUE(editor);
    editor->showWindow(week);

    // A malformed URL first: the warning, over the main window.
    editor->gui_upUrl->setStringValue(QStringLiteral("http://exa mple.org"));
    editor->gui_title->setStringValue(QStringLiteral("Planning meeting, moved to room 5"));
    editor->saveButton();
    ASSERT_TRUE(editor->windowOpen());
    EXPECT_FALSE(editor->gui_warningLabel->isHidden());
    testsupport::saveForInspection(screenshot(editor),
                                   QStringLiteral("editor-warning-over-main-window"));

    editor->gui_upUrl->setStringValue(QString());
    editor->saveButton();
    EXPECT_FALSE(editor->windowOpen());
    const QString title = QStringLiteral("Planning meeting, moved to room 5");
    EXPECT_TRUE(dir.read(QStringLiteral("store/work/%1.ics").arg(meetingUID))
                    .contains("SUMMARY:Planning meeting\\, moved to room 5"));
    EXPECT_TRUE(testsupport::waitUntil([&] {
        const EventDayPtr shown = weekRecord();
        return shown && shown->event()->title() == title;
    }));
    auto* year = qobject_cast<YearView*>(controller->currentYearView());
    ASSERT_TRUE(year);
    EXPECT_TRUE(testsupport::waitUntil([&] {
        for (const EventDayPtr& entry : *year->eventsForDayAndMonth(13, 3))
            if (entry->event()->uid() == meetingUID) return entry->event()->title() == title;
        return false;
    }));
    testsupport::saveForInspection(controller->window()->widget()->grab().toImage(),
                                   QStringLiteral("editor-saved-main-window"));
}

// Another program rewrites the file of an event whose editor is open: the
// store's watcher picks it up, the editor closes, and edits it held are told
// lost in a sheet on the main window; an untouched editor just closes.
TEST_F(EditorInMainWindowFixture,
       AnEventRewrittenByAnotherProgramClosesItsEditorAndTellsOfLostEdits) {
    calstore::Store::defaultStore()->startWatching();
    const QString lost = QStringLiteral(
        "“Dentist” was changed by another program; your changes to it were not saved.");
    for (const bool edited : {false, true}) {
        SCOPED_TRACE(edited ? "edited" : "untouched");
        // Changes from elsewhere reach the editors for the events of this year
        // and the next.
        const QDate day = QDate::currentDate();
        auto event = calstore::Event::event();
        event->setCalendar(work->calendar());
        event->setTitle(QStringLiteral("Dentist"));
        event->setStartDate(QDateTime(day, QTime(10, 0), QTimeZone("Europe/Berlin")));
        event->setEndDate(QDateTime(day, QTime(11, 0), QTimeZone("Europe/Berlin")));
        calstore::EventPtr stored;
        ASSERT_TRUE(
            YearViewEventLoader::storeNewlyCreatedEventOnCalOnView(event, work, nullptr, &stored));
        ASSERT_TRUE(stored);
        const QString uid = stored->uid();
        const QPointer<EventConfigController> editor =
            EventConfigController::controllerForEvent(stored);
        ASSERT_TRUE(editor);
        editor->showWindow();
        ASSERT_TRUE(editor->windowOpen());
        if (edited) editor->gui_lpLocation->setStringValue(QStringLiteral("Typed, not saved"));

        // The other program writes its version beside the store and moves it
        // over the event's file, as syncing programs do.
        const QString file = QStringLiteral("store/work/%1.ics").arg(uid);
        const QByteArray theirs =
            dir.read(file).replace("SUMMARY:Dentist", "SUMMARY:Dentist, moved to Friday");
        ASSERT_TRUE(theirs.contains("Friday"));
        ASSERT_TRUE(dir.write(QStringLiteral("elsewhere/%1.ics").arg(uid), theirs));
        ASSERT_EQ(QProcess::execute(
                      QStringLiteral("mv"),
                      {dir.file(QStringLiteral("elsewhere/%1.ics").arg(uid)), dir.file(file)}),
                  0);

        ASSERT_TRUE(testsupport::waitUntil([&] { return !editor || !editor->windowOpen(); }, 20))
            << "the editor stayed open";
        kit::Window* sheet = kit::Sheet::attachedSheet(controller->window());
        const QString told = sheet ? textsOf(sheet->contentView()) : QString();
        if (edited) {
            ASSERT_TRUE(sheet) << "no sheet on the main window";
            EXPECT_TRUE(told.contains(lost)) << told.toStdString();
            testsupport::saveForInspection(sheet->widget()->grab().toImage(),
                                           QStringLiteral("editor-edits-lost-sheet"));
            kit::Sheet::endSheet(sheet, kit::Alert::FirstButtonReturn);
        } else {
            EXPECT_FALSE(sheet) << told.toStdString();
        }
        EXPECT_EQ(dir.read(file), theirs);
        if (EventConfigController* left = EventConfigController::registeredControllerForUID(uid))
            delete left;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// The event is deleted in the week while its editor holds typing (the delete
// question stands over the editor, so the typing is out of sight): the editor
// closes, and the main window says that the event was deleted here and that
// the typing was not saved.
TEST_F(EditorInMainWindowFixture, DeletingAnEditedEventInTheWeekSaysItWasDeletedHere) {
    const EventDayPtr record = weekRecord();
    const QPointer<EventConfigController> editor =
        EventConfigController::controllerForEvent(record->event());
    ASSERT_TRUE(editor);
    editor->showWindow(week);
    editor->gui_title->setStringValue(QStringLiteral("Planning meeting, moved"));
    week->selectEvent(record);
    EventSheetController* question = EventSheetController::sharedWinController();
    question->openDeleteSheetForEventOnWindowFrom(record, controller->window(), week);
    ASSERT_TRUE(question->isSheetUp());
    question->deleteButton()->performClick();

    EXPECT_FALSE(QFile::exists(dir.file(QStringLiteral("store/work/%1.ics").arg(meetingUID))));
    ASSERT_TRUE(editor);
    EXPECT_FALSE(editor->windowOpen());
    const QString told = QStringLiteral(
        "“Planning meeting” was deleted in Zolt; your changes to it in its editor were not saved.");
    EXPECT_EQ(editor->closingNotice(), told);
    ASSERT_TRUE(testsupport::waitUntil([this] { return controller->messageSheet() != nullptr; }))
        << "nothing was said in the main window";
    const QString shown = textsOf(controller->messageSheet()->contentView());
    EXPECT_TRUE(shown.contains(told)) << shown.toStdString();
    testsupport::saveForInspection(controller->window()->widget()->grab().toImage(),
                                   QStringLiteral("editor-deleted-here-sheet"));
}

// A double click on Save whose second click comes after the first save has
// closed the editor: the edit is written once, and no failure is shown.
TEST_F(EditorInMainWindowFixture, ADoubleClickOnSaveWritesOnceAndShowsNoFailure) {
    const QString path = QStringLiteral("store/work/%1.ics").arg(meetingUID);
    const QPointer<EventConfigController> editor =
        EventConfigController::controllerForEvent(weekRecord()->event());
    ASSERT_TRUE(editor);
    editor->showWindow(week);
    editor->gui_lpLocation->setStringValue(QStringLiteral("Room 5"));
    // Every write of the event is announced.
    int writes = 0;
    auto& center = foundation::NotificationCenter::defaultCenter();
    const auto token = center.addObserver(
        &writes, YearViewEventLoader::eventDataChangedNotification, nullptr,
        [&](const foundation::Notification& n) {
            if (n.userInfo.value(YearViewEventLoader::kOldUIDKey).toString() == meetingUID)
                ++writes;
        });
    QWidget* save = editor->gui_saveButton->hostedWidget();
    QTest::mouseClick(save, Qt::LeftButton);
    QTest::mouseClick(save, Qt::LeftButton);
    center.removeObserver(token);
    ASSERT_TRUE(editor);
    EXPECT_FALSE(editor->windowOpen());
    EXPECT_EQ(writes, 1);
    EXPECT_TRUE(editor->gui_warningLabel->isHidden())
        << editor->gui_warningLabel->stringValue().toStdString();
    const QByteArray saved = dir.read(path);
    EXPECT_TRUE(saved.contains("LOCATION:Room 5\r\n")) << saved.constData();
    EXPECT_FALSE(controller->messageSheet());
}

// Zolt's own saves leave the copies it holds good: the event object the week
// shows (and the editor was opened on) is saved again right after the editor
// saved it, and once more through a new editor, each save keeping the others.
TEST_F(EditorInMainWindowFixture, SavesInARowOfTheSameCopyAllSucceed) {
    const calstore::EventPtr shown = weekRecord()->event();
    const QString path = QStringLiteral("store/work/%1.ics").arg(meetingUID);
    EventConfigController* editor = EventConfigController::controllerForEvent(shown);
    ASSERT_TRUE(editor);
    editor->showWindow(week);
    editor->gui_title->setStringValue(QStringLiteral("Planning, first"));
    editor->saveButton();
    ASSERT_FALSE(editor->windowOpen()) << editor->gui_warningLabel->stringValue().toStdString();

    // Moved an hour later with the copy read before the save.
    ASSERT_TRUE(YearViewEventLoader::updateStartTimeAndEndTimeForEvent(
        berlinAt(2024, 3, 13, 10, 5), berlinAt(2024, 3, 13, 11, 30), shown));
    // And edited again from it.
    editor = EventConfigController::controllerForEvent(shown);
    ASSERT_TRUE(editor);
    editor->showWindow(week);
    editor->gui_lpLocation->setStringValue(QStringLiteral("Room 5"));
    editor->saveButton();
    EXPECT_FALSE(editor->windowOpen()) << editor->gui_warningLabel->stringValue().toStdString();

    const QByteArray text = dir.read(path);
    EXPECT_TRUE(text.contains("SUMMARY:Planning\\, first\r\n")) << text.constData();
    EXPECT_TRUE(text.contains("LOCATION:Room 5\r\n")) << text.constData();
    EXPECT_TRUE(text.contains("DTSTART;TZID=Europe/Berlin:20240313T100500\r\n"))
        << text.constData();
    EXPECT_FALSE(controller->refusalSheet());
}

// A change another program made since the copy was read is kept, and the
// refusal of the move shows on the main window, with the reason.
TEST_F(EditorInMainWindowFixture, AMoveRefusedForAnotherProgramsChangeIsShown) {
    const calstore::EventPtr shown = weekRecord()->event();
    const QString path = QStringLiteral("store/work/%1.ics").arg(meetingUID);
    QByteArray theirs = dir.read(path);
    theirs.replace("SUMMARY:Planning meeting", "SUMMARY:Their meeting");
    {
        QFile file(dir.file(path));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(theirs);
    }
    EXPECT_FALSE(YearViewEventLoader::updateStartTimeAndEndTimeForEvent(
        berlinAt(2024, 3, 13, 10, 5), berlinAt(2024, 3, 13, 11, 30), shown));
    EXPECT_EQ(dir.read(path), theirs);
    ASSERT_TRUE(testsupport::waitUntil([this] { return controller->refusalSheet() != nullptr; }));
    kit::Alert* sheet = controller->refusalSheet();
    EXPECT_EQ(kit::Sheet::sheetParent(sheet->window()), controller->window());
    EXPECT_EQ(sheet->messageText(), QStringLiteral("A change could not be saved."));
    // The store's reason: the event, and that its file changed since it was read.
    const QString reason = sheet->informativeText();
    EXPECT_TRUE(
        reason.startsWith(QStringLiteral("Could not save the event \"Planning meeting\": ")))
        << reason.toStdString();
    EXPECT_TRUE(reason.contains(QStringLiteral("changed by another program")))
        << reason.toStdString();
    testsupport::saveForInspection(controller->window()->widget()->grab().toImage(),
                                   QStringLiteral("refused-move-sheet"));
}

}  // namespace
