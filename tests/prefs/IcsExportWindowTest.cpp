// The export of .ics files from the real main window: File › Export… with its
// sheet (the calendars into one file or one file per calendar, the selected
// days' events), the save panel, the confirmation, a target that cannot be
// written, and the find panel's export of its found events. Each file is
// compared with what the command line's export writes and imported back into
// an empty store; the store's own files stay as they were.

#include "data/Calendar.h"
#include "data/EventFinder.h"
#include "platform/kit/Alert.h"
#include "platform/kit/Button.h"
#include "platform/kit/MenuItem.h"
#include "platform/kit/ModalSession.h"
#include "platform/kit/Sheet.h"
#include "platform/store/IcsDocument.h"
#include "platform/store/IcsExport.h"
#include "platform/store/IcsImport.h"
#include "platform/store/Store.h"
#include "shell/MainWindowCtrl.h"
#include "sources/CalendarSourceOutlineView.h"
#include "sources/FindPanelController.h"
#include "sources/IcsExportSheetController.h"
#include "support/StoreBuilder.h"
#include "support/TestSupport.h"
#include "support/WiredZolt.h"
#include "yearview/YearView.h"
#include "yearview/YearViewCell.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QMap>

#include <gtest/gtest.h>

namespace {

using Doc = calstore::IcsDocument;
using testsupport::filesUnder;

// Reads the whole file, or gives an empty array when it cannot be opened, so a missing export
// fails the comparisons that follow instead of stopping the test.
QByteArray bytesOf(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The events of a text, by UID and occurrence, each as its properties.
QMap<QString, QByteArray> eventsOf(const QByteArray& text) {
    // Keys are "UID|RECURRENCE-ID". Values are Doc::canonicalText of each VEVENT, so two texts are
    // compared through that form and not through their raw lines.
    QMap<QString, QByteArray> out;
    for (const auto& c : Doc::parse(text).components("VEVENT")) {
        const auto uid = c->property("UID");
        const auto rid = c->property("RECURRENCE-ID");
        out.insert(QString::fromUtf8((uid ? uid->value : "") + '|' + (rid ? rid->value : "")),
                   Doc::canonicalText(*c));
    }
    return out;
}

// Merges the events of every .ics file in the folder. When two files hold the same UID and
// occurrence, the file listed later wins.
QMap<QString, QByteArray> eventsOfFolder(const QString& folder) {
    QMap<QString, QByteArray> out;
    for (const QString& name : QDir(folder).entryList({QStringLiteral("*.ics")}, QDir::Files))
        out.insert(eventsOf(bytesOf(folder + QLatin1Char('/') + name)));
    return out;
}

// Gives the distinct UIDs, sorted. The standup's master and its moved occurrence count once, so
// the days export gives exactly two entries: dinner and standup.
QStringList uidsOf(const QByteArray& text) {
    QStringList uids;
    for (const QString& key : eventsOf(text).keys()) {
        const QString uid = key.section(QLatin1Char('|'), 0, 0);
        if (!uids.contains(uid)) uids << uid;
    }
    uids.sort();
    return uids;
}

// Each test runs the real main window on a store with the calendars "work" and "home" and three
// events. The test drives a UI export and compares the file against the command line's export,
// against a fresh import, and against the untouched store.
class IcsExportWindowTest : public testsupport::WiredZoltFixture {
protected:
    void SetUp() override {
        prepareWorkStore();
        storeFiles.addCalendar(QStringLiteral("home"), QStringLiteral("Home"),
                               QStringLiteral("#CC3333"));
        // Every date is built in the current year, the year the year view opens on. The standup
        // runs daily from 9 March, with the 12th excluded and the 13th moved to 11:00. Its UNTIL
        // of 08:15Z is 09:15 in Berlin while March is still at +0100, so the 13th is its last
        // occurrence.
        const QString y = QString::number(year);
        // What servers and other programs write: a zone, a rule with an
        // excluded and a changed occurrence, attendees (one without a name),
        // an alarm, X- properties, a UTC start near midnight, long text.
        storeFiles.addEvent(
            QStringLiteral("work"), QStringLiteral("standup"),
            testsupport::calendarText(
                QStringList{
                    QStringLiteral("BEGIN:VTIMEZONE"), QStringLiteral("TZID:Europe/Berlin"),
                    QStringLiteral("BEGIN:STANDARD"), QStringLiteral("DTSTART:19701025T030000"),
                    QStringLiteral("RRULE:FREQ=YEARLY;BYMONTH=10;BYDAY=-1SU"),
                    QStringLiteral("TZOFFSETFROM:+0200"), QStringLiteral("TZOFFSETTO:+0100"),
                    QStringLiteral("END:STANDARD"), QStringLiteral("BEGIN:DAYLIGHT"),
                    QStringLiteral("DTSTART:19700329T020000"),
                    QStringLiteral("RRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU"),
                    QStringLiteral("TZOFFSETFROM:+0100"), QStringLiteral("TZOFFSETTO:+0200"),
                    QStringLiteral("END:DAYLIGHT"), QStringLiteral("END:VTIMEZONE")} +
                testsupport::vevent(
                    QStringLiteral("standup@example.org"),
                    {QStringLiteral("DTSTART;TZID=Europe/Berlin:") + y +
                         QStringLiteral("0309T091500"),
                     QStringLiteral("DTEND;TZID=Europe/Berlin:") + y +
                         QStringLiteral("0309T093000"),
                     QStringLiteral("RRULE:FREQ=DAILY;UNTIL=") + y + QStringLiteral("0313T081500Z"),
                     QStringLiteral("EXDATE;TZID=Europe/Berlin:") + y +
                         QStringLiteral("0312T091500"),
                     QStringLiteral("SUMMARY:Standup"),
                     QStringLiteral("ATTENDEE;CN=Ann;PARTSTAT=ACCEPTED:mailto:ann@example.org"),
                     QStringLiteral("ATTENDEE:mailto:nameless@example.org"),
                     QStringLiteral("X-SERVER-TAG;X-PARAM=1:kept as it is"),
                     QStringLiteral("BEGIN:VALARM"), QStringLiteral("ACTION:DISPLAY"),
                     QStringLiteral("DESCRIPTION:Standup"), QStringLiteral("TRIGGER:-PT5M"),
                     QStringLiteral("END:VALARM")}) +
                testsupport::vevent(QStringLiteral("standup@example.org"),
                                    {QStringLiteral("RECURRENCE-ID;TZID=Europe/Berlin:") + y +
                                         QStringLiteral("0313T091500"),
                                     QStringLiteral("DTSTART;TZID=Europe/Berlin:") + y +
                                         QStringLiteral("0313T110000"),
                                     QStringLiteral("DTEND;TZID=Europe/Berlin:") + y +
                                         QStringLiteral("0313T113000"),
                                     QStringLiteral("SUMMARY:Standup (moved)")})));
        // 23:00Z on 10 March is midnight of the 11th in Berlin. The days test selects both the
        // 10th and the 11th, so the dinner is caught whichever day it is placed on.
        storeFiles.addEvent(
            QStringLiteral("home"), QStringLiteral("dinner"),
            testsupport::eventFile(
                QStringLiteral("dinner@example.org"),
                {QStringLiteral("DTSTART:") + y + QStringLiteral("0310T230000Z"),
                 QStringLiteral("DURATION:PT2H"),
                 QStringLiteral("SUMMARY:Dinner with a very long title that other programs fold "
                                "over several lines \u00e4\u00f6\u00fc \u20ac"),
                 QStringLiteral("CATEGORIES:Family,Food")}));
        // An all-day event from 1 April with an exclusive DTEND of 4 April, so it covers 1 to 3
        // April, away from the selected March days.
        storeFiles.addEvent(QStringLiteral("home"), QStringLiteral("trip"),
                            testsupport::eventFile(
                                QStringLiteral("trip@example.org"),
                                {QStringLiteral("DTSTART;VALUE=DATE:") + y + QStringLiteral("0401"),
                                 QStringLiteral("DTEND;VALUE=DATE:") + y + QStringLiteral("0404"),
                                 QStringLiteral("SUMMARY:Trip")}));
        // Starts the window only after every file is written, so start-up reads the full store.
        controller = testsupport::startWiredZolt(delegate);
        ASSERT_TRUE(controller);
        exporter = IcsExportSheetController::sharedWinController();
        // Takes the snapshot after start-up, so anything written at launch is part of the
        // baseline. Later checks then catch only what an export writes into the store.
        storeBefore = filesUnder(storeFiles.path());
    }
    // Clears the day highlights and selection, ends any result alert, and waits for the finder to
    // stop before the exporter is reset and the window closes.
    void TearDown() override {
        // The controller can be null when SetUp stopped at an assertion before it was set.
        if (auto* page =
                qobject_cast<YearView*>(controller ? controller->currentYearView() : nullptr))
            page->deHighlightAll();
        YearViewCell::deselectAll();
        // Ends a result alert that a failed test left up, so it is not still attached when the
        // window closes.
        if (exporter && exporter->resultAlert() && exporter->resultAlert()->window())
            kit::Sheet::endSheet(exporter->resultAlert()->window(), 0);
        EventFinder::sharedEventFinder()->cancel();
        testsupport::waitUntil([] { return !EventFinder::sharedEventFinder()->isActive(); });
        IcsExportSheetController::resetSharedWinController();
        closeWiredZolt();
    }

    // File › Export… until its sheet is up.
    void openSheet() {
        // Goes through the File menu's Export item by its tag, as a user would, and then waits,
        // because the sheet is not up synchronously.
        kit::MenuItem* item = controller->menuItemWithTag(MainWindowCtrl::kTagExport);
        ASSERT_TRUE(item);
        ASSERT_TRUE(item->performAction());
        ASSERT_TRUE(testsupport::waitUntil([&] { return exporter->isSheetUp(); }));
    }
    // Clicks only when the box differs from the wanted state, so asking twice for the same state
    // leaves it as it is. It then asserts the state that results.
    void check(const QString& calendar, bool on) {
        kit::Button* box = exporter->calendarCheckbox(calendar);
        ASSERT_TRUE(box) << calendar.toStdString();
        if ((box->state() == kit::Button::On) != on) box->performClick();
        ASSERT_EQ(box->state() == kit::Button::On, on);
    }
    // The save panel, up on `window`, saves under `name` in the out folder.
    void saveAs(const QString& name, kit::Window* window) {
        // Waits until the save panel is a sheet of the given window: the main window for File ›
        // Export, the find panel for the finder's export.
        ASSERT_TRUE(testsupport::waitUntil([&] {
            return exporter->savePanel() &&
                   kit::Sheet::sheetParent(exporter->savePanel()) == window;
        }));
        exporter->savePanel()->fileDialog()->setDirectory(out.path());
        exporter->savePanel()->setNameFieldStringValue(name);
        exporter->savePanel()->ok();
    }
    // The sheet that ends the export once it is up on `window`: its text, the
    // sheet closed.
    QString result(kit::Window* window) {
        // Waits for the alert that ends the export on `window`. It returns "message|informative",
        // records the alert's style and icon, presses its first button, and waits until the alert
        // is gone. Without an alert it returns an empty string, so the caller's comparison fails.
        EXPECT_TRUE(testsupport::waitUntil([&] {
            return exporter->resultAlert() && exporter->resultAlert()->window() &&
                   kit::Sheet::sheetParent(exporter->resultAlert()->window()) == window;
        }));
        if (!exporter->resultAlert()) return {};
        // For example "Export finished|3 events written to “…/all.ics”.", as the first test
        // expects.
        const QString text = exporter->resultAlert()->messageText() + QLatin1Char('|') +
                             exporter->resultAlert()->informativeText();
        shownStyle = exporter->resultAlert()->alertStyle();
        shownIcon = exporter->resultAlert()->icon();
        exporter->resultAlert()->buttons().front()->performClick();
        EXPECT_TRUE(testsupport::waitUntil([&] { return !exporter->resultAlert(); }));
        return text;
    }
    // What the command line's export writes for these calendars.
    QByteArray commandLineExport(const QStringList& calendars) const {
        // The reference bytes from IcsExport::calendarsText on the default store, with the
        // calendars in the order given.
        QByteArray text;
        EXPECT_TRUE(
            calstore::IcsExport::calendarsText(*calstore::Store::defaultStore(), calendars, &text));
        return text;
    }
    // The file imported into an empty calendar of a store of its own: the
    // events of its folder.
    QMap<QString, QByteArray> importedIntoEmptyStore(const QString& file) {
        // Builds a store in a temporary folder with one empty calendar, "copy", and imports the
        // file there, skipping duplicates. It then reads back the folder's events, so the result
        // can be compared with storedEvents of the original calendars.
        testsupport::TempDir other;
        testsupport::StoreBuilder builder(other.path());
        builder.addCalendar(QStringLiteral("copy"), QStringLiteral("Copy"));
        const auto store = calstore::Store::openAt(other.path());
        const auto read = calstore::IcsImport::readFile(file);
        const auto r =
            store->importEvents(QStringLiteral("copy"), calstore::IcsImport::importable({read}),
                                calstore::OnDuplicate::Skip, calstore::OnCancel::MarkCancelled);
        EXPECT_TRUE(r.succeeded()) << r.error.toStdString();
        return eventsOfFolder(other.file(QStringLiteral("copy")));
    }
    // The events as they sit in the given calendars' folders, merged: the expected outcome of a
    // lossless export and import.
    QMap<QString, QByteArray> storedEvents(const QStringList& calendars) const {
        QMap<QString, QByteArray> all;
        for (const QString& c : calendars) all.insert(eventsOfFolder(storeFiles.file(c)));
        return all;
    }

    // The icon an alert of that style shows.
    static QImage iconOf(kit::Alert::Style style) {
        // A fresh alert set to the style gives the icon that style should show, to compare with
        // the icon recorded by result().
        kit::Alert probe;
        probe.setAlertStyle(style);
        return probe.icon();
    }

    const int year = QDate::currentDate().year();
    // The style and the icon of the last sheet that ended an export.
    kit::Alert::Style shownStyle = kit::Alert::Style::Critical;
    QImage shownIcon;
    testsupport::TempDir out;
    IcsExportSheetController* exporter = nullptr;
    QMap<QString, QByteArray> storeBefore;
};

// Work and home hold three events: the standup series, counted once, the dinner and the trip. That
// is the "3 events" of the message.
TEST_F(IcsExportWindowTest, ExportsTwoCalendarsIntoOneFileAsTheCommandLineDoes) {
    kit::MenuItem* item = controller->menuItemWithTag(MainWindowCtrl::kTagExport);
    ASSERT_TRUE(item);
    // The ampersand makes E the menu's mnemonic.
    EXPECT_EQ(item->text(), QStringLiteral("&Export\u2026")) << "Alt+F, E reaches it";
    ASSERT_NO_FATAL_FAILURE(openSheet());
    EXPECT_EQ(exporter->numberOfCalendarCheckboxes(), 2);
    EXPECT_EQ(exporter->scopePopUp()->selectedTag(), IcsExportSheetController::kScopeCalendars);
    // Nothing checked: Export says why it cannot go on.
    check(QStringLiteral("work"), false);
    check(QStringLiteral("home"), false);
    EXPECT_FALSE(exporter->exportButton()->isEnabled());
    EXPECT_FALSE(exporter->noteLabel()->stringValue().isEmpty());
    // Without selected days the days' events cannot be exported either.
    exporter->scopePopUp()->selectItemWithTag(IcsExportSheetController::kScopeDays);
    exporter->scopeChanged();
    EXPECT_FALSE(exporter->exportButton()->isEnabled());
    EXPECT_TRUE(exporter->noteLabel()->stringValue().contains(QStringLiteral("No days")));
    // Back to the calendars scope before both boxes are checked for the export itself.
    exporter->scopePopUp()->selectItemWithTag(IcsExportSheetController::kScopeCalendars);
    exporter->scopeChanged();

    check(QStringLiteral("work"), true);
    check(QStringLiteral("home"), true);
    ASSERT_TRUE(exporter->exportButton()->isEnabled());
    exporter->exportButton()->performClick();
    saveAs(QStringLiteral("all"), controller->window());
    const QString file = out.file(QStringLiteral("all.ics"));
    EXPECT_EQ(result(controller->window()),
              QStringLiteral("Export finished|3 events written to \u201C%1\u201D.")
                  .arg(QDir::toNativeSeparators(file)));

    const QByteArray written = bytesOf(file);
    // One VCALENDAR wraps both calendars, and the single Berlin zone appears once.
    EXPECT_EQ(written.count("BEGIN:VCALENDAR"), 1);
    EXPECT_EQ(written.count("BEGIN:VTIMEZONE"), 1);
    // Compares event by event first, so a failure names the event that differs before the byte
    // comparison.
    EXPECT_EQ(eventsOf(written),
              eventsOf(commandLineExport({QStringLiteral("work"), QStringLiteral("home")})));
    // Either order of the two calendars is accepted byte for byte, since this test does not fix
    // the order the sheet writes them in.
    EXPECT_TRUE(written == commandLineExport({QStringLiteral("work"), QStringLiteral("home")}) ||
                written == commandLineExport({QStringLiteral("home"), QStringLiteral("work")}));
    EXPECT_EQ(importedIntoEmptyStore(file),
              storedEvents({QStringLiteral("work"), QStringLiteral("home")}));
    // QDir::Hidden is included, so a hidden leftover beside all.ics would also fail.
    EXPECT_EQ(QDir(out.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"all.ics"});
    EXPECT_EQ(filesUnder(storeFiles.path()), storeBefore);
}

// The calendar selected in the list is the one checked; without a selected
// calendar every shown one is.
TEST_F(IcsExportWindowTest, TheSelectedCalendarIsCheckedFirst) {
    ASSERT_NO_FATAL_FAILURE(openSheet());
    EXPECT_EQ(exporter->calendarCheckbox(QStringLiteral("work"))->state(), kit::Button::On);
    EXPECT_EQ(exporter->calendarCheckbox(QStringLiteral("home"))->state(), kit::Button::On);
    exporter->cancelButton()->performClick();
    ASSERT_TRUE(testsupport::waitUntil([&] { return !exporter->isSheetUp(); }));

    // Scans the outline for the row whose calendar uid is "home". The condition row < 0 stops the
    // scan at the first match.
    auto* outline = qobject_cast<CalendarSourceOutlineView*>(controller->calOLView());
    ASSERT_TRUE(outline);
    int row = -1;
    for (int r = 0; r < outline->numberOfRows() && row < 0; ++r)
        if (auto calendar = sourceItemAs<Calendar>(outline->itemAtRow(r));
            calendar && calendar->uid() == QStringLiteral("home"))
            row = r;
    ASSERT_GE(row, 0);
    // Deselecting first leaves "home" the only selection, so "work" has to open unchecked.
    outline->deselectAll();
    outline->selectRow(row);
    ASSERT_NO_FATAL_FAILURE(openSheet());
    EXPECT_EQ(exporter->calendarCheckbox(QStringLiteral("work"))->state(), kit::Button::Off);
    EXPECT_EQ(exporter->calendarCheckbox(QStringLiteral("home"))->state(), kit::Button::On);
    exporter->cancelButton()->performClick();
    ASSERT_TRUE(testsupport::waitUntil([&] { return !exporter->isSheetUp(); }));
    EXPECT_FALSE(exporter->savePanel()) << "Cancel asks for no file";
}

TEST_F(IcsExportWindowTest, OneFilePerCalendarIsNamedAfterItsCalendarAndReplacesOnlyWhenAsked) {
    // A foreign Work.ics with the name the per-calendar export will use, to draw out the question
    // about replacing it.
    ASSERT_TRUE(out.write(QStringLiteral("Work.ics"), "someone else's file"));
    ASSERT_NO_FATAL_FAILURE(openSheet());
    check(QStringLiteral("work"), true);
    check(QStringLiteral("home"), true);
    exporter->filesPopUp()->selectItemWithTag(IcsExportSheetController::kFilePerCalendar);
    exporter->exportButton()->performClick();

    // In per-calendar mode a folder panel is shown instead of the save panel. Each file inside is
    // named after its calendar's title.
    auto chooseFolder = [&] {
        ASSERT_TRUE(testsupport::waitUntil([&] {
            return exporter->folderPanel() &&
                   kit::Sheet::sheetParent(exporter->folderPanel()) == controller->window();
        }));
        exporter->folderPanel()->fileDialog()->setDirectory(out.path());
        exporter->folderPanel()->ok();
    };
    ASSERT_NO_FATAL_FAILURE(chooseFolder());
    // Work.ics is there: the window asks; Cancel writes nothing.
    kit::Window* question = nullptr;
    ASSERT_TRUE(testsupport::waitUntil([&] {
        question = kit::Sheet::attachedSheet(controller->window());
        return question != nullptr;
    }));
    // The second button declines the replacement. Queued calls are then run, so a deferred write
    // would already have happened before the checks below.
    kit::Sheet::endSheet(question, kit::Alert::SecondButtonReturn);
    ASSERT_TRUE(testsupport::runQueuedCalls());
    EXPECT_EQ(out.read(QStringLiteral("Work.ics")), QByteArray("someone else's file"));
    // Declining stops the whole export: Home.ics, which would not have replaced anything, is not
    // written either, and no result alert appears.
    EXPECT_FALSE(QFile::exists(out.file(QStringLiteral("Home.ics"))));
    EXPECT_FALSE(exporter->resultAlert());

    ASSERT_NO_FATAL_FAILURE(openSheet());
    check(QStringLiteral("work"), true);
    check(QStringLiteral("home"), true);
    exporter->filesPopUp()->selectItemWithTag(IcsExportSheetController::kFilePerCalendar);
    exporter->exportButton()->performClick();
    ASSERT_NO_FATAL_FAILURE(chooseFolder());
    ASSERT_TRUE(testsupport::waitUntil([&] {
        question = kit::Sheet::attachedSheet(controller->window());
        return question != nullptr;
    }));
    kit::Sheet::endSheet(question, kit::Alert::FirstButtonReturn);  // Replace
    // "3 events written to 2 files": Work.ics holds the standup series, and Home.ics holds the
    // dinner and the trip.
    EXPECT_EQ(result(controller->window()),
              QStringLiteral("Export finished|3 events written to 2 files in \u201C%1\u201D.")
                  .arg(QDir::toNativeSeparators(QDir(out.path()).absolutePath())));
    for (const QString& calendar : {QStringLiteral("work"), QStringLiteral("home")}) {
        const QString file =
            out.file(calendar == QStringLiteral("work") ? QStringLiteral("Work.ics")
                                                        : QStringLiteral("Home.ics"));
        // Each file must equal the command line's export of its calendar alone, byte for byte.
        EXPECT_EQ(bytesOf(file), commandLineExport({calendar})) << calendar.toStdString();
        EXPECT_EQ(importedIntoEmptyStore(file), storedEvents({calendar}));
    }
    EXPECT_EQ(filesUnder(storeFiles.path()), storeBefore);
}

TEST_F(IcsExportWindowTest, TheSelectedDaysEventsAreExportedEachSeriesWholeAndOnce) {
    // The page must show the current year for 10 and 11 March to match the dates built in SetUp.
    auto* page = qobject_cast<YearView*>(controller->currentYearView());
    ASSERT_TRUE(page);
    ASSERT_EQ(page->year(), year);
    // 10 and 11 March: the dinner (which starts late on the 10th in UTC) and
    // two occurrences of the standup; the trip lies on other days.
    ASSERT_TRUE(page->setHighlightStatusForDayMonthHighlight(10, 3, 1));
    ASSERT_TRUE(page->setHighlightStatusForDayMonthHighlight(11, 3, 1));
    ASSERT_NO_FATAL_FAILURE(openSheet());
    // With selected days the sheet opens on the days scope, and the files pop-up is hidden because
    // days go into one file.
    EXPECT_EQ(exporter->scopePopUp()->selectedTag(), IcsExportSheetController::kScopeDays);
    EXPECT_TRUE(exporter->exportButton()->isEnabled());
    EXPECT_TRUE(exporter->filesPopUp()->isHidden());
    exporter->exportButton()->performClick();
    saveAs(QStringLiteral("march"), controller->window());
    const QString file = out.file(QStringLiteral("march.ics"));
    // Two events: the dinner and the standup. The standup counts once, although two of its
    // occurrences fall on these days.
    EXPECT_EQ(result(controller->window()),
              QStringLiteral("Export finished|2 events written to \u201C%1\u201D.")
                  .arg(QDir::toNativeSeparators(file)));
    // What went well is told as information.
    EXPECT_EQ(shownStyle, kit::Alert::Style::Informational);
    EXPECT_EQ(shownIcon, iconOf(kit::Alert::Style::Informational));
    const QByteArray written = bytesOf(file);
    EXPECT_EQ(uidsOf(written), (QStringList{QStringLiteral("dinner@example.org"),
                                            QStringLiteral("standup@example.org")}));
    // The series as stored: its rule, its excluded day and its changed occurrence.
    QMap<QString, QByteArray> expected =
        storedEvents({QStringLiteral("work"), QStringLiteral("home")});
    expected.remove(QStringLiteral("trip@example.org|"));
    EXPECT_EQ(eventsOf(written), expected);
    EXPECT_EQ(importedIntoEmptyStore(file), expected);
    EXPECT_EQ(filesUnder(storeFiles.path()), storeBefore);
}

TEST_F(IcsExportWindowTest, TheFindPanelExportsItsFoundEventsEachSeriesOnce) {
    // The quick search reads the year pages: the shown one has its events.
    auto* page = qobject_cast<YearView*>(controller->currentYearView());
    ASSERT_TRUE(page);
    // The quick search reads the year pages, so this waits until the shown page has the standup's
    // first occurrence, on 9 March.
    ASSERT_TRUE(testsupport::waitUntil([&] {
        const auto list = page->model()->eventsForDayAndMonth(9, 3);
        return list && !list->empty();
    }));
    FindPanelController* finder = FindPanelController::sharedWinController();
    finder->showWindow();
    // Export stays off until a search has results.
    EXPECT_FALSE(finder->exportButton()->isEnabled());
    finder->find(QStringLiteral("Standup"));
    // More than one result, meaning several Standup occurrences, are awaited before the queued
    // calls let the panel enable its button.
    ASSERT_TRUE(testsupport::waitUntil([&] {
        return !EventFinder::sharedEventFinder()->isActive() && finder->results().size() > 1;
    }));
    ASSERT_TRUE(testsupport::runQueuedCalls());
    ASSERT_TRUE(finder->exportButton()->isEnabled());
    finder->exportButton()->performClick();
    saveAs(QStringLiteral("found"), finder->window());
    const QString file = out.file(QStringLiteral("found.ics"));
    // The found occurrences all belong to one series, so a single event is written.
    EXPECT_EQ(result(finder->window()),
              QStringLiteral("Export finished|1 event written to \u201C%1\u201D.")
                  .arg(QDir::toNativeSeparators(file)));
    const QByteArray written = bytesOf(file);
    EXPECT_EQ(written.count("BEGIN:VTIMEZONE"), 1);
    // Everything in "work": the standup's master and its moved occurrence, in the same form as
    // stored.
    EXPECT_EQ(eventsOf(written), storedEvents({QStringLiteral("work")}));
    EXPECT_EQ(importedIntoEmptyStore(file), storedEvents({QStringLiteral("work")}));
    EXPECT_EQ(filesUnder(storeFiles.path()), storeBefore);
    finder->closeWindow();
}

// A place that cannot be written (a folder that is a file), and the store's
// own folders: the window says why, and no file is left.
TEST_F(IcsExportWindowTest, ATargetThatCannotBeWrittenIsReportedInTheWindowAndLeavesNoFile) {
    // A plain file named "blocker", so the target "blocker/out" cannot be created.
    ASSERT_TRUE(out.write(QStringLiteral("blocker"), "a file, not a folder"));
    // A link that leads into the store is no way into it.
    ASSERT_TRUE(QFile::link(storeFiles.file(QStringLiteral("home/dinner.ics")),
                            out.file(QStringLiteral("link.ics"))));
    struct Case {
        QString folder;
        QString name;
        QString says;
    };
    const QString store = storeFiles.file(QStringLiteral("home"));
    // Each case gives a folder, a file name, and the phrase the failure message must contain.
    for (const Case& c :
         {Case{out.path(), QStringLiteral("blocker/out"), QStringLiteral("Could not write")},
          Case{store, QStringLiteral("export"), QStringLiteral("own calendar folders")},
          Case{out.path(), QStringLiteral("link"), QStringLiteral("own calendar folders")}}) {
        SCOPED_TRACE(c.name.toStdString());
        ASSERT_NO_FATAL_FAILURE(openSheet());
        check(QStringLiteral("work"), true);
        exporter->exportButton()->performClick();
        // Only the panel's presence is awaited here, not its parent window.
        ASSERT_TRUE(testsupport::waitUntil([&] { return exporter->savePanel() != nullptr; }));
        exporter->savePanel()->fileDialog()->setDirectory(c.folder);
        exporter->savePanel()->setNameFieldStringValue(c.name);
        exporter->savePanel()->ok();
        // The link's file exists: the panel asks first.
        if (exporter->savePanel() && exporter->savePanel()->replaceAlert())
            exporter->savePanel()->replaceAlert()->buttons().front()->performClick();
        const QString said = result(controller->window());
        EXPECT_TRUE(said.startsWith(QStringLiteral("The events could not be exported|")))
            << said.toStdString();
        EXPECT_TRUE(said.contains(c.says)) << said.toStdString();
        // A failure wears the warning icon.
        EXPECT_EQ(shownStyle, kit::Alert::Style::Warning);
        EXPECT_EQ(shownIcon, iconOf(kit::Alert::Style::Warning));
    }
    // The two icons must differ, or the icon checks above would pass for the wrong style as well.
    EXPECT_NE(iconOf(kit::Alert::Style::Warning), iconOf(kit::Alert::Style::Informational));
    // Only the two files the test made are left in the out folder: no partial export and no
    // created folder. The store case is covered by the snapshot comparison below.
    EXPECT_EQ(
        QDir(out.path()).entryList(QDir::Files | QDir::Hidden | QDir::Dirs | QDir::NoDotAndDotDot),
        (QStringList{"blocker", "link.ics"}));
    EXPECT_EQ(out.read(QStringLiteral("blocker")), QByteArray("a file, not a folder"));
    EXPECT_EQ(filesUnder(storeFiles.path()), storeBefore);
}

}  // namespace
