// The calendar and marker sheets on a window, driven through their controls, on
// a model loaded from a test store; their pictures.
#include "data/CalendarSourcesTestSupport.h"

#include "platform/foundation/AtomicFile.h"
#include "platform/kit/ColorPanel.h"
#include "platform/kit/ColorWell.h"
#include "platform/kit/MenuItem.h"
#include "platform/kit/Sheet.h"
#include "platform/kit/Window.h"
#include "sources/CalendarSheetController.h"
#include "sources/MarkerSheetController.h"
#include "sources/SourceSheetBuilder.h"

#include <QAbstractButton>
#include <QDir>
#include <QFileInfo>
#include <QPainter>

using namespace calsrctest;

namespace {

// Fixture for the calendar and marker sheets: each test gets a visible host window, a fake source
// list fed from the loaded model, and a record of help pages asked for instead of real help.
class SourceSheetsFixture : public CalendarSourcesFixture {
protected:
    void SetUp() override {
        // The base fixture is set up first; the handlers below capture this and only reach sources
        // and host when a sheet is asked for.
        CalendarSourcesFixture::SetUp();
        host = std::make_unique<kit::Window>(QRectF(100, 100, 900, 600));
        host->orderFront();
        // Help requests are collected into helpPages so tests can compare the page names asked
        // for.
        sourcesheets::setHelpHandler([this](const QString& page) { helpPages << page; });
        // As the application opens them, on the test's window.
        WatchedSourceSheets& sheets = watchSourceSheets();
        // When the sources ask for a calendar sheet, the shared controller opens it on the test's
        // host window, with the sources as the model it reports back to.
        sheets.calendarSheet = [this](const CalendarPtr& c) {
            CalendarSheetController::sharedWinController()->openSheetForCalendarOnWindowFrom(
                c, host.get(), sources);
        };
        // The delete sheet for a calendar goes the same way, on the same host window.
        sheets.calendarDeleteSheet = [this](const CalendarPtr& c) {
            CalendarSheetController::sharedWinController()->openDeleteSheetForCalendarOnWindowFrom(
                c, host.get(), sources);
        };
        // Marker sheets go through their own shared controller, again on the host window.
        sheets.markerSheet = [this](const EMarkerPtr& m) {
            MarkerSheetController::sharedWinController()->openSheetForMarkerOnWindowFrom(
                m, host.get(), sources);
        };
        sheets.markerDeleteSheet = [this](const EMarkerPtr& m) {
            MarkerSheetController::sharedWinController()->openDeleteSheetForMarkerOnWindowFrom(
                m, host.get(), sources);
        };
    }
    // The shared controllers and the help handler, which captures this, are cleared before the
    // window is destroyed. The fake outline, a member of this fixture, is detached from the
    // sources before the base fixture tears down.
    void TearDown() override {
        CalendarSheetController::resetSharedWinController();
        MarkerSheetController::resetSharedWinController();
        sourcesheets::setHelpHandler({});
        if (sources) sources->setOutlineView(nullptr);
        host.reset();
        CalendarSourcesFixture::TearDown();
    }

    // Work, a subscription, two marker stores of one title and a marker in
    // the second.
    void loadStores() {
        // The two marker stores, m1 and m2, share the title "Marks". Only their identifiers tell
        // them apart in the marker sheet's store pop-up.
        addCalendar({"work", "Work"});
        // The third field makes "news" a subscription, which the locked-sheet test relies on.
        addCalendar({"news", "News", "subscription"});
        addCalendar({"m1", "Marks"});
        addCalendar({"m2", "Marks"});
        // Preference entries keyed by uid. m1 and m2 carry 4 where the others carry 1, and the
        // calendar sheet later hands m1 back with type 4.
        Defaults::standard().setObject(CalendarSources::kCalendarsPrefs,
                                       QVariantMap{{"work", calendarEntry("Work", true, 1, 0)},
                                                   {"news", calendarEntry("News", true, 1, 1)},
                                                   {"m1", calendarEntry("Marks", true, 4, 2)},
                                                   {"m2", calendarEntry("Marks", true, 4, 3)}});
        // One marker, kMarkerA, titled "Vacation", kept in store m2 and carrying 9, which the
        // marker sheet reports back as its type.
        Defaults::standard().setObject(
            CalendarSources::kMarkersPrefs,
            QVariantMap{{kMarkerA, markerEntry("Vacation", "m2", 9, 0)}});
        // The model must be loaded before showList, which reads its groups.
        load();
        showList();
    }

    // The list shows every calendar and marker, and new rows after a reload.
    void showList() {
        // Each reload rebuilds the rows from the local and marker groups. A calendar or marker
        // added by a sheet therefore shows up, and a reload undoes the one-row list that edit and
        // remove leave.
        outline.onReload = [this] {
            outline.rows.clear();
            for (const auto& group : {sources->localGroup(), sources->markersGroup()})
                outline.rows << group->elements();
        };
        // Fills the rows once before the outline is handed to the sources.
        outline.onReload();
        sources->setOutlineView(&outline);
    }

    // Sets the text and then calls the delegate's controlTextDidChange through Qt's meta-object
    // system, as a keystroke would. The sheet re-checks its OK button and warnings only in that
    // call. If the delegate has no such invokable, the call does nothing.
    static void type(kit::TextField* field, const QString& text) {
        field->setStringValue(text);
        if (auto* delegate = field->delegate())
            QMetaObject::invokeMethod(delegate, "controlTextDidChange", Q_ARG(QObject*, field));
    }
    // Renders the window's widget into an image for saveForInspection.
    static QImage grab(kit::Window* window) { return window->widget()->grab().toImage(); }
    // The source list's Edit and Delete on the item's row.
    void edit(const SourceListItemPtr& item) {
        outline.rows = {item};
        outline.selected = 0;
        sources->entryEdit();
    }
    // The same single-row selection, followed by the sources' delete, which opens the delete
    // sheet.
    void remove(const SourceListItemPtr& item) {
        outline.rows = {item};
        outline.selected = 0;
        sources->deleteEntry();
    }

    std::unique_ptr<kit::Window> host;
    // The fake list the sources read their selection and rows from; edit and remove overwrite its
    // rows.
    FakeOutline outline;
    // Page names passed to the help handler, in the order asked.
    QStringList helpPages;
};

// Edits m1 through the sheet: blank and duplicate names are refused, and the saved name is
// trimmed.
TEST_F(SourceSheetsFixture, TheCalendarSheetEditsAndRefusesADuplicateTitle) {
    loadStores();
    auto* sheets = CalendarSheetController::sharedWinController();
    const CalendarPtr marks = sources->calendarWithUID("m1");
    edit(marks);
    ASSERT_TRUE(sheets->isEditSheetUp());
    // m1's type, stored as 4, shows as item 3 of the pop-up.
    EXPECT_EQ(sheets->typePopUp()->indexOfSelectedItem(), 3);
    EXPECT_TRUE(sheets->okButton()->isEnabled());
    EXPECT_TRUE(sheets->warningLabel()->isHidden());
    EXPECT_FALSE(sheets->typePopUp()->isHidden());
    testsupport::saveForInspection(grab(sheets->editSheet()), "calendar-sheet");

    // An empty name: OK off; typing a name turns it on again.
    type(sheets->nameField(), "");
    // An empty name turns OK off.
    EXPECT_FALSE(sheets->okButton()->isEnabled());
    // Only spaces are no name either, also when OK is reached all the same.
    type(sheets->nameField(), "   ");
    EXPECT_FALSE(sheets->okButton()->isEnabled());
    // Pressing OK while it is disabled still must not close the sheet or touch the displayname
    // file on disk.
    sheets->okPressed();
    EXPECT_TRUE(sheets->isEditSheetUp());
    EXPECT_EQ(QString::fromUtf8(dir.read("store/m1/displayname")).trimmed(), "Marks");
    type(sheets->nameField(), "Work");
    // "Work" is a non-blank name, so OK is on again, though the name is taken.
    EXPECT_TRUE(sheets->okButton()->isEnabled());

    // A title another calendar of the group has: the sheet stays with its warning.
    sheets->okPressed();
    EXPECT_TRUE(sheets->isEditSheetUp());
    EXPECT_FALSE(sheets->warningLabel()->isHidden());
    EXPECT_FALSE(sheets->warningLabel()->stringValue().isEmpty());
    testsupport::saveForInspection(grab(sheets->editSheet()), "calendar-sheet-duplicate");
    type(sheets->nameField(), "Days off");
    // Typing again hides the warning.
    EXPECT_TRUE(sheets->warningLabel()->isHidden());

    sheets->helpPressed();
    // The calendar sheet's help asks for the "storage" page.
    EXPECT_EQ(helpPages, QStringList{"storage"});
    // Unchanged type 4 goes back as 4, with all four keys.
    type(sheets->nameField(), " Days off  ");  // saved trimmed
    // " Days off  " is trimmed to "Days off" in both the model title and the store's displayname
    // file.
    sheets->okPressed();
    EXPECT_FALSE(sheets->isEditSheetUp());
    // The parameters the sheet hands back keep type 4 and hold exactly these five keys.
    EXPECT_EQ(sheets->calParameters().value("type"), 4);
    EXPECT_EQ(sheets->calParameters().keys(),
              QStringList({"color", "notes", "title", "type", "version"}));
    EXPECT_EQ(marks->title(), "Days off");
    EXPECT_EQ(QString::fromUtf8(dir.read("store/m1/displayname")).trimmed(), "Days off");
}

// Another program changes the calendar while its sheet is open: OK writes
// nothing, and the sheet stays with the new values and says why; a second OK
// saves over them. Before and after the store has seen the change.
TEST_F(SourceSheetsFixture, TheCalendarSheetWritesNothingOverAnotherProgramsChange) {
    // Runs twice with a fresh load each pass. In the second pass the store rescans before OK, so
    // the outside change is already in the model.
    for (const bool rescanned : {false, true}) {
        SCOPED_TRACE(rescanned ? "after a rescan" : "before a rescan");
        loadStores();
        auto* sheets = CalendarSheetController::sharedWinController();
        const CalendarPtr work = sources->calendarWithUID("work");
        edit(work);
        ASSERT_TRUE(sheets->isEditSheetUp());
        type(sheets->nameField(), "Office");

        // Writes straight into the calendar's folder, as another program would, after the sheet
        // has been opened and edited.
        ASSERT_TRUE(foundation::writeFileAtomically(dir.file("store/work/color"), "#00FF00"));
        ASSERT_TRUE(foundation::writeFileAtomically(dir.file("store/work/displayname"), "Job"));
        if (rescanned) sources->store()->rescan();
        // A snapshot of the attribute file, to prove that the refused OK rewrote nothing.
        const QByteArray attributes = dir.read("store/work/zolt-calendar.json");
        sheets->okPressed();

        // The conflicting OK keeps the sheet up, leaves all three files as the other program left
        // them, and explains why in the warning label.
        EXPECT_TRUE(sheets->isEditSheetUp());
        EXPECT_EQ(dir.read("store/work/color"), QByteArray("#00FF00"));
        EXPECT_EQ(dir.read("store/work/displayname"), QByteArray("Job"));
        EXPECT_EQ(dir.read("store/work/zolt-calendar.json"), attributes);
        EXPECT_FALSE(sheets->warningLabel()->isHidden());
        EXPECT_EQ(sheets->warningLabel()->stringValue(),
                  "This calendar was changed by another program.");
        // The sheet now shows the outside values, name "Job" and colour green, and the model's
        // calendar has the new title too.
        EXPECT_EQ(sheets->nameField()->stringValue(), "Job");
        EXPECT_EQ(sheets->colorWell()->color(), QColor(0, 255, 0));
        EXPECT_EQ(work->title(), "Job");

        // Over what the sheet shows now, OK saves.
        type(sheets->nameField(), "Office");
        // The second OK saves the name. The colour stays the outside green because that is what
        // the sheet now shows.
        sheets->okPressed();
        EXPECT_FALSE(sheets->isEditSheetUp());
        EXPECT_EQ(dir.read("store/work/displayname"), QByteArray("Office"));
        EXPECT_EQ(dir.read("store/work/color"), QByteArray("#00FF00"));
        // And again from the same sheet's next opening.
        edit(work);
        type(sheets->nameField(), "Office 2");
        sheets->okPressed();
        EXPECT_FALSE(sheets->isEditSheetUp());
        EXPECT_EQ(dir.read("store/work/displayname"), QByteArray("Office 2"));
        // Drops the shared controller and the old sources' notification observer before the next
        // pass loads again.
        CalendarSheetController::resetSharedWinController();
        foundation::NotificationCenter::defaultCenter().removeObserver(sources.get());
    }
}

TEST_F(SourceSheetsFixture, SubscriptionsAndTheBirthdayCalendarAreLockedButTheirColourChanges) {
    // Added before loadStores, so the birthday calendar is loaded alongside the four stores.
    addCalendar({"bd", "Contacts", "birthday"});
    loadStores();
    auto* sheets = CalendarSheetController::sharedWinController();
    struct Case {
        QString uid;
        QString typeLabel;
    };
    for (const Case& c : {Case{"news", "Subscription"}, Case{"bd", "Birthday calendar"}}) {
        const CalendarPtr calendar = sources->calendarWithUID(c.uid);
        ASSERT_TRUE(calendar) << c.uid.toStdString();
        // The type is read before editing so the check after OK shows the hidden pop-up left it as
        // it was.
        const int type = calendar->calendarType();
        edit(calendar);
        ASSERT_TRUE(sheets->isEditSheetUp()) << c.uid.toStdString();
        // On both locked kinds the type pop-up and help are hidden, name and description are
        // disabled, and only the colour well stays usable.
        EXPECT_TRUE(sheets->typePopUp()->isHidden());
        EXPECT_TRUE(sheets->helpButton()->isHidden());
        EXPECT_FALSE(sheets->nameField()->isEnabled());
        EXPECT_FALSE(sheets->descriptionField()->isEnabled());
        EXPECT_TRUE(sheets->colorWell()->isEnabled());
        // Instead of the pop-up, a label names the kind.
        EXPECT_EQ(sheets->typeLabel()->stringValue(), c.typeLabel);
        testsupport::saveForInspection(grab(sheets->editSheet()), "calendar-sheet-locked-" + c.uid);
        sheets->colorWell()->setColor(Qt::red);
        sheets->okPressed();
        EXPECT_FALSE(sheets->isEditSheetUp());
        // The hidden pop-up keeps the calendar's type.
        EXPECT_EQ(sheets->calParameters().value("type"), type);
        // Compared as rgb values, so only the colour's channels matter.
        EXPECT_EQ(calendar->color().rgb(), QColor(Qt::red).rgb());
    }
}

TEST_F(SourceSheetsFixture, CancellingANewCalendarTakesItAwayAndTheDeleteSheetDeletes) {
    loadStores();
    auto* sheets = CalendarSheetController::sharedWinController();
    // newCalendar adds a calendar and opens its sheet; editedCalendar is that new calendar.
    sources->newCalendar();
    const CalendarPtr fresh = sources->editedCalendar();
    ASSERT_TRUE(sheets->isEditSheetUp());
    sheets->cancelPressed();
    EXPECT_FALSE(sheets->isEditSheetUp());
    // Cancelling a new calendar's sheet takes the calendar out of the model again.
    EXPECT_FALSE(sources->allCalendars().contains(fresh));

    const CalendarPtr work = sources->calendarWithUID("work");
    remove(work);
    ASSERT_TRUE(sheets->isDeleteSheetUp());
    // The delete sheet names the calendar it deletes.
    EXPECT_TRUE(sheets->deleteText()->stringValue().contains("Work"));
    testsupport::saveForInspection(grab(sheets->deleteSheet()), "calendar-delete-sheet");
    sheets->cancelDeletePressed();
    // Cancel leaves the calendar's folder on disk; the second opening's OK removes it.
    EXPECT_TRUE(QFileInfo::exists(dir.file("store/work")));
    remove(work);
    sheets->okDeletePressed();
    EXPECT_FALSE(sheets->isDeleteSheetUp());
    EXPECT_FALSE(QFileInfo::exists(dir.file("store/work")));
}

TEST_F(SourceSheetsFixture, TheMarkerSheetTakesTheStoreChosenByItsIdentifier) {
    loadStores();
    auto* sheets = MarkerSheetController::sharedWinController();
    const EMarkerPtr vacation = sources->markerWithUID(kMarkerA);
    edit(vacation);
    ASSERT_TRUE(sheets->isEditSheetUp());
    // One item per store, both titled alike; the marker's own store is chosen.
    kit::PopUpButton* stores = sheets->calendarPopUp();
    // Two pop-up items with the same title, so the marker's store can only have been picked by its
    // identifier "m2".
    ASSERT_EQ(stores->numberOfItems(), 2);
    EXPECT_EQ(stores->itemAtIndex(0)->title(), stores->itemAtIndex(1)->title());
    EXPECT_EQ(sheets->selectedCalendarID(), "m2");
    // Item 8 of the pop-up matches the 9 stored for the marker, which is handed back as type 9
    // below.
    EXPECT_EQ(sheets->typePopUp()->indexOfSelectedItem(), 8);
    EXPECT_TRUE(sheets->cautionText()->isHidden());
    EXPECT_TRUE(sheets->errorImage()->isHidden());
    testsupport::saveForInspection(grab(sheets->editSheet()), "marker-sheet");

    // OK needs a name and a store.
    type(sheets->nameField(), "");
    EXPECT_FALSE(sheets->okButton()->isEnabled());
    stores->selectItemAtIndex(0);
    // calendarChanged is called as the pop-up's action would be, after the selection changes.
    sheets->calendarChanged();
    // Choosing a store does not turn OK on while the name is empty.
    EXPECT_FALSE(sheets->okButton()->isEnabled());
    EXPECT_EQ(sheets->selectedCalendarID(), "m1");
    // The sheet's calendar colour follows the chosen store, here m1's.
    EXPECT_EQ(sheets->calendarColor().rgb(), sources->calendarWithUID("m1")->color().rgb());
    type(sheets->nameField(), "Vacation");
    EXPECT_TRUE(sheets->okButton()->isEnabled());
    stores->selectItemAtIndex(1);
    sheets->calendarChanged();
    // Switched back to m2 before OK, so the saved marker stays in m2.
    sheets->okPressed();
    EXPECT_FALSE(sheets->isEditSheetUp());
    EXPECT_EQ(sheets->markerParameters().value("calendar"), "m2");
    EXPECT_EQ(sheets->markerParameters().value("type"), 9);
    EXPECT_EQ(vacation->calendarUID(), "m2");

    edit(vacation);
    sheets->helpPressed();
    EXPECT_EQ(helpPages, QStringList{"storage"});
    // Cancel on an existing marker's sheet keeps the marker.
    sheets->cancelPressed();
    EXPECT_TRUE(sources->markersGroup()->elements().contains(vacation));
}

// A name of only spaces is none; a name another marker has is refused with a
// word; a name is saved trimmed.
TEST_F(SourceSheetsFixture, TheMarkerSheetRefusesBlankAndDuplicateNamesAndTrims) {
    loadStores();
    auto* sheets = MarkerSheetController::sharedWinController();
    // newMarker adds a marker and opens its sheet; editedMarker is that new marker.
    sources->newMarker();
    const EMarkerPtr fresh = sources->editedMarker();
    ASSERT_TRUE(sheets->isEditSheetUp());
    // Two spaces count as no name: OK is off and pressing it keeps the sheet.
    type(sheets->nameField(), "  ");
    EXPECT_FALSE(sheets->okButton()->isEnabled());
    sheets->okPressed();
    EXPECT_TRUE(sheets->isEditSheetUp());

    // " Vacation" trims to the existing marker's name. OK is enabled, but pressing it is refused
    // with the caution text and image.
    type(sheets->nameField(), " Vacation");
    EXPECT_TRUE(sheets->okButton()->isEnabled());
    sheets->okPressed();
    EXPECT_TRUE(sheets->isEditSheetUp());
    EXPECT_FALSE(sheets->cautionText()->isHidden());
    EXPECT_FALSE(sheets->cautionImage()->isHidden());
    EXPECT_EQ(sheets->cautionText()->stringValue(), "Another marker has this name.");
    testsupport::saveForInspection(grab(sheets->editSheet()), "marker-sheet-duplicate");

    // A new name hides the caution. It is saved trimmed as "Trips", and both names end up in the
    // saved marker preferences.
    type(sheets->nameField(), " Trips  ");
    EXPECT_TRUE(sheets->cautionText()->isHidden());
    sheets->okPressed();
    EXPECT_FALSE(sheets->isEditSheetUp());
    EXPECT_EQ(fresh->title(), "Trips");
    QStringList names;
    for (const QVariant& entry : saved(CalendarSources::kMarkersPrefs))
        names << entry.toMap().value("Name").toString();
    names.sort();
    EXPECT_EQ(names, (QStringList{"Trips", "Vacation"}));
}

TEST_F(SourceSheetsFixture, WithoutAMarkerStoreOnlyCancelLeavesTheSheet) {
    // A single plain calendar and no marker store, loaded without loadStores and its preferences.
    addCalendar({"work", "Work"});
    load();
    showList();
    auto* sheets = MarkerSheetController::sharedWinController();
    sources->newMarker();
    const EMarkerPtr fresh = sources->editedMarker();
    ASSERT_TRUE(sheets->isEditSheetUp());
    // With no store to put the marker in, OK and the store pop-up are off and the caution is
    // shown.
    EXPECT_FALSE(sheets->okButton()->isEnabled());
    EXPECT_FALSE(sheets->calendarPopUp()->isEnabled());
    EXPECT_FALSE(sheets->cautionText()->isHidden());
    testsupport::saveForInspection(grab(sheets->editSheet()), "marker-sheet-no-store");
    sheets->okPressed();
    EXPECT_TRUE(sheets->isEditSheetUp());
    sheets->cancelPressed();
    EXPECT_FALSE(sheets->isEditSheetUp());
    // Cancelling takes the new marker away again.
    EXPECT_FALSE(sources->markersGroup()->elements().contains(fresh));
}

TEST_F(SourceSheetsFixture, TheMarkerDeleteSheetsBoxIsOnAtEveryOpening) {
    loadStores();
    auto* sheets = MarkerSheetController::sharedWinController();
    const EMarkerPtr vacation = sources->markerWithUID(kMarkerA);
    remove(vacation);
    ASSERT_TRUE(sheets->isDeleteSheetUp());
    // The box starts On.
    EXPECT_EQ(sheets->deleteMarksBox()->state(), kit::Button::On);
    testsupport::saveForInspection(grab(sheets->deleteSheet()), "marker-delete-sheet");
    sheets->deleteMarksBox()->setState(kit::Button::Off);
    sheets->cancelDeletePressed();
    remove(vacation);
    // Turning it Off and cancelling does not carry over: the next opening shows it On again.
    EXPECT_EQ(sheets->deleteMarksBox()->state(), kit::Button::On);
    sheets->deleteMarksBox()->setState(kit::Button::Off);
    // OK with the box Off still deletes the marker from its group and from the saved marker
    // preferences.
    sheets->okDeletePressed();
    EXPECT_FALSE(sources->markersGroup()->elements().contains(vacation));
    EXPECT_FALSE(saved(CalendarSources::kMarkersPrefs).contains(kMarkerA));
}

// The colour panel a sheet's colour well opened goes with the sheet, whether
// it ends by OK or by Cancel, and the well is let go.
TEST_F(SourceSheetsFixture, TheColourPanelClosesWithTheSheetThatOpenedIt) {
    loadStores();
    kit::ColorPanel* panel = kit::ColorPanel::shared();
    auto* calendarSheets = CalendarSheetController::sharedWinController();
    auto* markerSheets = MarkerSheetController::sharedWinController();
    // Each case opens a sheet, names its colour well, ends the sheet by OK or Cancel, and tells
    // whether it is still up.
    struct Case {
        const char* name;
        std::function<void()> open;
        std::function<kit::ColorWell*()> well;
        std::function<void()> end;
        std::function<bool()> up;
    };
    const Case cases[] = {
        {"calendar sheet, OK", [&] { edit(sources->calendarWithUID("work")); },
         [&] { return calendarSheets->colorWell(); }, [&] { calendarSheets->okPressed(); },
         [&] { return calendarSheets->isEditSheetUp(); }},
        {"calendar sheet, Cancel", [&] { edit(sources->calendarWithUID("work")); },
         [&] { return calendarSheets->colorWell(); }, [&] { calendarSheets->cancelPressed(); },
         [&] { return calendarSheets->isEditSheetUp(); }},
        {"marker sheet, OK", [&] { edit(sources->markerWithUID(kMarkerA)); },
         [&] { return markerSheets->colorWell(); }, [&] { markerSheets->okPressed(); },
         [&] { return markerSheets->isEditSheetUp(); }},
        {"marker sheet, Cancel", [&] { edit(sources->markerWithUID(kMarkerA)); },
         [&] { return markerSheets->colorWell(); }, [&] { markerSheets->cancelPressed(); },
         [&] { return markerSheets->isEditSheetUp(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.open();
        ASSERT_TRUE(c.up());
        kit::ColorWell* well = c.well();
        ASSERT_TRUE(well);
        // The well's hosted widget is a button. Clicking it is the user's click on the swatch and
        // opens the shared colour panel.
        auto* swatch = qobject_cast<QAbstractButton*>(well->hostedWidget());
        ASSERT_TRUE(swatch);
        swatch->click();  // as a click on the swatch
        ASSERT_TRUE(well->isActive());
        ASSERT_TRUE(panel->isVisible());
        c.end();
        ASSERT_FALSE(c.up());
        // After the sheet ends, the panel is hidden, the well is inactive and the panel holds no
        // well.
        EXPECT_FALSE(panel->isVisible());
        EXPECT_FALSE(well->isActive());
        EXPECT_EQ(panel->activeWell(), nullptr);
    }
}

TEST(SourceSheetPictures, MasksAreHalvedAndBrightColoursCapped) {
    // A 128-pixel white mask is halved and tinted; white is taken at 0.85.
    QImage mask(128, 128, QImage::Format_ARGB32_Premultiplied);
    mask.fill(Qt::white);
    const QImage tinted = sourcesheets::colorizeImage(mask, Qt::white);
    EXPECT_EQ(tinted.width(), 64);
    const QColor shown = testsupport::pixel(tinted, 10, 10);
    // Bright colours are capped at 0.85 of full value.
    EXPECT_NEAR(shown.valueF(), 0.85, 0.01);
    const QColor red = testsupport::pixel(sourcesheets::colorizeImage(mask, Qt::red), 10, 10);
    // Pure red is capped to 0.85 × 255 ≈ 216.75, which gives 217, within 3.
    EXPECT_TRUE(testsupport::colorNear(red, QColor(217, 0, 0), 3)) << red.name().toStdString();

    // The calendar picture: its head in the colour, the page below it white.
    const QImage calendar = CalendarSheetController::calendarImageWithColor(QColor(0, 0, 255));
    EXPECT_EQ(calendar.size(), QSize(128, 128));
    EXPECT_TRUE(
        testsupport::colorNear(testsupport::pixel(calendar, 64, 28), QColor(0, 0, 217), 20));
    EXPECT_TRUE(testsupport::colorNear(testsupport::pixel(calendar, 56, 84), Qt::white, 20));
    const QImage marker =
        MarkerSheetController::markerImageWithColor(QColor(255, 0, 0), QColor(0, 160, 0));
    EXPECT_TRUE(testsupport::colorNear(testsupport::pixel(marker, 88, 36), QColor(217, 0, 0), 30));
    // In the marker picture the red is capped to 217, while the green at 160 lies under the cap
    // and is kept.
    EXPECT_TRUE(testsupport::colorNear(testsupport::pixel(marker, 20, 42), QColor(0, 160, 0), 30));

    // A strip with room for four 128-pixel pictures, 136 pixels apart and 4 pixels in from the
    // edges, saved for a look by eye.
    QImage sheet(4 * 136, 136, QImage::Format_ARGB32_Premultiplied);
    sheet.fill(Qt::white);
    QPainter painter(&sheet);
    const QList<QImage> pictures = {
        calendar, CalendarSheetController::calendarDeleteImageWithColor(Qt::white), marker,
        MarkerSheetController::markerDeleteImageWithColor(QColor(255, 160, 0), Qt::gray)};
    for (int i = 0; i < pictures.size(); ++i)
        painter.drawImage(QPointF(4 + i * 136, 4), pictures[i]);
    painter.end();
    testsupport::saveForInspection(sheet, "source-sheet-pictures");
}

}  // namespace
