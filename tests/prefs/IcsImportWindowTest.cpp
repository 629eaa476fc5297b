// The import of .ics files from the real main window: File › Import… with its
// file chooser, the sheet that shows what the files hold (target, what is
// there already, the duplicate choice, what cannot be imported), the summary,
// and Cancel while the files are written.

#include "data/Calendar.h"
#include "platform/kit/Alert.h"
#include "platform/kit/Button.h"
#include "platform/kit/MenuItem.h"
#include "platform/kit/Sheet.h"
#include "platform/store/Store.h"
#include "shell/MainWindowCtrl.h"
#include "sources/CalendarSourceOutlineView.h"
#include "sources/IcsImportSheetController.h"
#include "support/HostileImports.h"
#include "support/StoreBuilder.h"
#include "support/TestSupport.h"
#include "support/WiredZolt.h"
#include "yearview/YearView.h"

#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QFileDialog>
#include <QImage>
#include <QMimeData>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

class IcsImportWindowTest : public testsupport::WiredZoltFixture {
protected:
    void SetUp() override {
        prepareWorkStore();
        storeFiles.addCalendar(QStringLiteral("home"), QStringLiteral("Home"),
                               QStringLiteral("#CC3333"));
        controller = testsupport::startWiredZolt(delegate);
        ASSERT_TRUE(controller);
        importer = IcsImportSheetController::sharedWinController();
    }
    void TearDown() override {
        if (importer && importer->resultAlert() && importer->resultAlert()->window())
            kit::Sheet::endSheet(importer->resultAlert()->window(), 0);
        IcsImportSheetController::resetSharedWinController();
        closeWiredZolt();
    }

    QString source(const QString& name, const QByteArray& text) {
        EXPECT_TRUE(inbox.write(name, text));
        return inbox.file(name);
    }

    // The summary once it is up; its text, the sheet closed.
    QString summary() {
        EXPECT_TRUE(testsupport::waitUntil([&] {
            return importer->resultAlert() && importer->resultAlert()->window() &&
                   kit::Sheet::sheetParent(importer->resultAlert()->window());
        }));
        if (!importer->resultAlert()) return {};
        const QString text = importer->resultAlert()->messageText() + QLatin1Char('|') +
                             importer->resultAlert()->informativeText();
        shownStyle = importer->resultAlert()->alertStyle();
        shownIcon = importer->resultAlert()->icon();
        importer->resultAlert()->buttons().front()->performClick();
        EXPECT_TRUE(testsupport::waitUntil([&] { return !importer->resultAlert(); }));
        return text;
    }

    void selectTarget(const QString& uid) {
        const int at = importer->targetPopUp()->indexOfItemWithRepresentedObject(uid);
        ASSERT_GE(at, 0);
        importer->targetPopUp()->selectItemAtIndex(at);
        importer->targetChanged();
    }

    QSet<QString> uidsIn(const QString& calendar) const {
        return calstore::Store::defaultStore()->eventUidsOfCalendar(calendar);
    }

    // The icon an alert of that style shows.
    static QImage iconOf(kit::Alert::Style style) {
        kit::Alert probe;
        probe.setAlertStyle(style);
        return probe.icon();
    }

    testsupport::TempDir inbox;
    IcsImportSheetController* importer = nullptr;
    // The style and the icon of the last sheet that ended an import.
    kit::Alert::Style shownStyle = kit::Alert::Style::Critical;
    QImage shownIcon;
};

QByteArray twoEvents() {
    return testsupport::calendarText(
        testsupport::vevent(
            QStringLiteral("one@example.org"),
            {QStringLiteral("DTSTART:20260310T100000Z"), QStringLiteral("DURATION:PT1H"),
             QStringLiteral("SUMMARY:Rehearsal")}) +
        testsupport::vevent(
            QStringLiteral("two@example.org"),
            {QStringLiteral("DTSTART;VALUE=DATE:20260311"), QStringLiteral("SUMMARY:Concert")}));
}

TEST_F(IcsImportWindowTest, FileImportChoosesFilesShowsThemAndImportsIntoTheChosenCalendar) {
    const QString file = source(QStringLiteral("club.ics"), twoEvents());
    kit::MenuItem* item = controller->menuItemWithTag(MainWindowCtrl::kTagImport);
    ASSERT_TRUE(item);
    ASSERT_TRUE(item->performAction());
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return importer->openPanel() && kit::Sheet::sheetParent(importer->openPanel()); }));
    importer->openPanel()->fileDialog()->setDirectory(inbox.path());
    importer->openPanel()->fileDialog()->selectFile(file);
    ASSERT_EQ(importer->openPanel()->paths(), QStringList{file});
    importer->openPanel()->ok();

    ASSERT_TRUE(testsupport::waitUntil([&] { return importer->isSheetUp(); }));
    const QString shown = importer->contentsLabel()->stringValue();
    EXPECT_TRUE(shown.contains(QStringLiteral("club.ics: 2 events"))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("Rehearsal")));
    EXPECT_TRUE(shown.contains(QStringLiteral("Concert")));
    EXPECT_EQ(importer->targetPopUp()->numberOfItems(), 2);
    EXPECT_EQ(importer->alreadyLabel()->stringValue(),
              QStringLiteral("0 of them are in this calendar already"));
    EXPECT_EQ(importer->duplicatePopUp()->selectedTag(), int(calstore::OnDuplicate::Skip));
    EXPECT_TRUE(importer->cancellationPopUp()->isHidden());
    selectTarget(QStringLiteral("home"));
    importer->importButton()->performClick();

    EXPECT_EQ(summary(), QStringLiteral("Import finished|2 imported, 0 updated, 0 already there "
                                        "(skipped), 0 cancelled, 0 not imported"));
    // What went well is told as information.
    EXPECT_EQ(shownStyle, kit::Alert::Style::Informational);
    EXPECT_EQ(shownIcon, iconOf(kit::Alert::Style::Informational));
    EXPECT_EQ(uidsIn(QStringLiteral("home")), (QSet<QString>{QStringLiteral("one@example.org"),
                                                             QStringLiteral("two@example.org")}));
    EXPECT_TRUE(uidsIn(QStringLiteral("work")).isEmpty());

    // Again, into the same calendar: the sheet says they are there; Replace
    // writes them over, in their files.
    importer->importFilesOnWindow({file}, QStringLiteral("home"), controller->window());
    ASSERT_TRUE(testsupport::waitUntil([&] { return importer->isSheetUp(); }));
    EXPECT_EQ(importer->alreadyLabel()->stringValue(),
              QStringLiteral("2 of them are in this calendar already"));
    importer->duplicatePopUp()->selectItemWithTag(int(calstore::OnDuplicate::Replace));
    importer->importButton()->performClick();
    EXPECT_EQ(summary(), QStringLiteral("Import finished|0 imported, 0 updated, 2 already there "
                                        "(replaced), 0 cancelled, 0 not imported"));
    EXPECT_EQ(QDir(dir.file(QStringLiteral("store/home")))
                  .entryList({QStringLiteral("*.ics")}, QDir::Files)
                  .size(),
              2);
}

// A file with a broken event: the sheet names it and asks to import the good
// ones only; a file with nothing to import says why, and nothing is written.
TEST_F(IcsImportWindowTest, BrokenFilesAreNamedWithTheirReasons) {
    QByteArray broken = twoEvents();
    broken.replace("SUMMARY:Concert", "SUMMARY:Concert\r\nnot a line of iCalendar");
    const QString partly = source(QStringLiteral("partly.ics"), broken);
    importer->importFilesOnWindow({partly}, QString(), controller->window());
    ASSERT_TRUE(testsupport::waitUntil([&] { return importer->isSheetUp(); }));
    const QString shown = importer->contentsLabel()->stringValue();
    EXPECT_TRUE(shown.contains(partly + QStringLiteral(": \"Concert\" has a broken line")))
        << shown.toStdString();
    // One of each is counted in the words for one.
    EXPECT_TRUE(shown.contains(QStringLiteral("1 problem; what it names is not imported:")))
        << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("partly.ics: 2 events\n"))) << shown.toStdString();
    EXPECT_EQ(importer->headlineLabel()->stringValue(), QStringLiteral("Import 1 Event"));
    EXPECT_EQ(importer->importButton()->title(), QStringLiteral("Import the Good Event"));
    importer->importButton()->performClick();
    const QString done = summary();
    EXPECT_TRUE(done.contains(QStringLiteral("1 imported"))) << done.toStdString();
    EXPECT_TRUE(done.contains(QStringLiteral("1 not imported")));
    EXPECT_TRUE(done.contains(QStringLiteral("has a broken line")));
    // An event left out is a failure, and wears the warning icon.
    EXPECT_EQ(shownStyle, kit::Alert::Style::Warning);
    EXPECT_EQ(shownIcon, iconOf(kit::Alert::Style::Warning));

    const QString letter = source(QStringLiteral("letter.ics"), "Dear all,\nsee you.\n");
    const QStringList before =
        QDir(dir.file(QStringLiteral("store/work"))).entryList(QDir::Files | QDir::Hidden);
    importer->importFilesOnWindow({letter}, QString(), controller->window());
    const QString refused = summary();
    EXPECT_TRUE(refused.startsWith(QStringLiteral("Nothing can be imported|")));
    EXPECT_TRUE(refused.contains(letter + QStringLiteral(" is not an iCalendar file")));
    EXPECT_EQ(shownStyle, kit::Alert::Style::Warning);
    EXPECT_EQ(shownIcon, iconOf(kit::Alert::Style::Warning));
    EXPECT_EQ(QDir(dir.file(QStringLiteral("store/work"))).entryList(QDir::Files | QDir::Hidden),
              before);
}

// Files that crashed, hung or flooded the import, chosen in the window: each
// is refused in a sheet with its reason on a line of its own, and nothing is
// written.
TEST_F(IcsImportWindowTest, HostileFilesAreRefusedWithAShortReason) {
    const auto before = testsupport::filesUnder(dir.file(QStringLiteral("store")));
    for (const auto& hostile : testsupport::makeHostileImports(inbox)) {
        SCOPED_TRACE(hostile.path.toStdString());
        importer->importFilesOnWindow({hostile.path}, QString(), controller->window());
        const QString shown = summary();
        if (shown.isEmpty()) testsupport::releasePipe(hostile.path);
        EXPECT_TRUE(shown.startsWith(QStringLiteral("Nothing can be imported|") + hostile.path +
                                     hostile.reason))
            << shown.left(300).toStdString();
        EXPECT_FALSE(shown.contains(QLatin1Char('\n')));
        EXPECT_LT(shown.size(), hostile.path.size() + 250);
        EXPECT_EQ(testsupport::filesUnder(dir.file(QStringLiteral("store"))), before);
        ASSERT_TRUE(testsupport::waitUntil([&] { return !importer->isBusy(); }));
    }
}

// Files dragged from another program onto a calendar of the list: the sheet
// comes up with that calendar as the target.
TEST_F(IcsImportWindowTest, FilesDroppedOnACalendarAreImportedIntoIt) {
    const QString file = source(QStringLiteral("club.ics"), twoEvents());
    auto* outline = qobject_cast<CalendarSourceOutlineView*>(controller->calOLView());
    ASSERT_TRUE(outline);
    int homeRow = -1;
    for (int row = 0; row < outline->numberOfRows(); ++row)
        if (auto calendar = sourceItemAs<Calendar>(outline->itemAtRow(row));
            calendar && calendar->uid() == QStringLiteral("home"))
            homeRow = row;
    ASSERT_GE(homeRow, 0);
    const QPoint at = outline->rectOfRow(homeRow).center().toPoint();
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(file)});
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(outline, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(outline, &drop);
    EXPECT_TRUE(drop.isAccepted());

    ASSERT_TRUE(testsupport::waitUntil([&] { return importer->isSheetUp(); }));
    ASSERT_TRUE(importer->targetPopUp()->selectedItem());
    EXPECT_EQ(importer->targetPopUp()->selectedItem()->representedObject().toString(),
              QStringLiteral("home"));
    importer->importButton()->performClick();
    EXPECT_TRUE(summary().contains(QStringLiteral("2 imported")));
    EXPECT_EQ(uidsIn(QStringLiteral("home")).size(), 2);
}

// Files dropped on the year pages of the main window: the sheet comes up with
// the selected (or first) calendar as the target.
TEST_F(IcsImportWindowTest, FilesDroppedOnTheYearPagesOpenTheImportSheet) {
    const QString file = source(QStringLiteral("club.ics"), twoEvents());
    YearView* page = nullptr;
    for (YearView* view : controller->window()->widget()->findChildren<YearView*>())
        if (!page && view->isVisible() && view->width() > 0) page = view;
    ASSERT_TRUE(page);
    const QPoint at(page->width() / 2, page->height() / 2);
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(file), QUrl::fromLocalFile(inbox.file("notes.txt"))});
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(page, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(page, &drop);
    EXPECT_TRUE(drop.isAccepted());

    ASSERT_TRUE(testsupport::waitUntil([&] { return importer->isSheetUp(); }));
    EXPECT_TRUE(
        importer->contentsLabel()->stringValue().contains(QStringLiteral("club.ics: 2 events")));
    importer->importButton()->performClick();
    EXPECT_TRUE(summary().contains(QStringLiteral("2 imported")));
    const QString target =
        importer->targetPopUp()->selectedItem()
            ? importer->targetPopUp()->selectedItem()->representedObject().toString()
            : QString();
    EXPECT_EQ(uidsIn(target).size(), 2);
}

}  // namespace
