// The open and save panels as sheets (an accessory button ending it with OK, a chosen
// file given as its local path), the help browser's history, and the
// toolbar's selected item; the save panel's extension and its question before a file is replaced.

#include "KitTestViews.h"
#include "platform/kit/Alert.h"
#include "platform/kit/Button.h"
#include "platform/kit/HelpBrowser.h"
#include "platform/kit/ModalSession.h"
#include "platform/kit/OpenPanel.h"
#include "platform/kit/SavePanel.h"
#include "platform/kit/Sheet.h"
#include "platform/kit/Toolbar.h"
#include "platform/kit/ToolbarItem.h"
#include "platform/kit/Window.h"
#include "support/TestSupport.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QTextBrowser>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>

#include <gtest/gtest.h>

#include <optional>

using namespace kit;
using testsupport::TempDir;
using testsupport::waitUntil;

// The panel gets a plist filter, a message, a prompt and a name label, and a view below its files
// holds a button whose target is the panel and whose action is the selector name "ok". Clicking
// that button must end the sheet with OK through the panel's own ok method, while the panel still
// reports the folder it showed.
TEST(OpenPanel, AnAccessoryButtonEndsTheSheetWithOKInTheFolderShown) {
    TempDir dir;
    // Only the first file has the allowed extension, and neither is selected, so the panel ends
    // with a folder and no file.
    dir.write(QStringLiteral("Zolt Config.plist"), "<plist/>");
    dir.write(QStringLiteral("notes.txt"), "x");
    Window window(QRectF(100, 100, 500, 400));
    window.makeKeyAndOrderFront();

    // The panel lives on the heap and is released with deleteLater at the end rather than on scope
    // exit.
    auto* panel = new OpenPanel;
    panel->setAllowedFileTypes({QStringLiteral("plist")});
    panel->setCanCreateDirectories(true);
    panel->setMessage(QStringLiteral("Set secondary configuration file"));
    panel->setPrompt(QStringLiteral("Apply"));
    panel->setNameFieldLabel(QStringLiteral("Target:"));
    panel->setDirectory(dir.path());
    auto* accessory = new View(QRectF(0, 0, 300, 40));
    auto* newFile = new Button(QRectF(10, 8, 120, 24));
    newFile->setTitle(QStringLiteral("New File"));
    newFile->setTarget(panel);
    newFile->setAction("ok");
    accessory->addSubview(newFile);
    panel->setAccessoryView(accessory);

    std::optional<int> response;
    // The handler only records the response code, so the later checks can see whether the panel
    // ended and how; attaching the sheet must succeed before anything else is checked.
    ASSERT_TRUE(panel->beginSheetModalForWindow(&window, [&](int r) { response = r; }));
    EXPECT_EQ(Sheet::attachedSheet(&window), panel);
    // The allowed type "plist" reaches the file dialog as the name filter "*.plist", and the
    // prompt becomes the text of its Accept button.
    EXPECT_EQ(panel->fileDialog()->nameFilters(), QStringList({"*.plist"}));
    EXPECT_EQ(panel->fileDialog()->labelText(QFileDialog::Accept), QStringLiteral("Apply"));
    EXPECT_EQ(panel->message(), QStringLiteral("Set secondary configuration file"));
    EXPECT_TRUE(panel->canCreateDirectories());
    // The accessory lies under the files, as wide as the panel.
    EXPECT_DOUBLE_EQ(accessory->frame().width(), panel->contentView()->bounds().width());

    // The response is read right after the click with no waiting, so ending through the accessory
    // button must call the handler before click returns.
    kittest::click(newFile->hostedWidget());
    ASSERT_TRUE(response.has_value());
    EXPECT_EQ(*response, ModalSession::OK);
    EXPECT_EQ(Sheet::attachedSheet(&window), nullptr);
    // Folders are compared by canonical path, because one folder can be spelled in more than one
    // way.
    EXPECT_EQ(QDir(panel->directory()).canonicalPath(), QDir(dir.path()).canonicalPath());
    EXPECT_EQ(panel->path(), QString()) << "the folder shown is no file";
    panel->deleteLater();
}

// One panel accepts a selected file and must hand back a plain path; a second is rejected and must
// report Cancel once.
TEST(OpenPanel, AChosenFileIsItsLocalPathAndCancelSaysCancel) {
    TempDir dir;
    // A space and a '#' both change when a name is written as a URL, and a '#' would start its
    // fragment, so this name shows whether path() gives the local path as it is.
    dir.write(QStringLiteral("with space #1.plist"), "<plist/>");
    Window window(QRectF(100, 100, 500, 400));
    window.makeKeyAndOrderFront();
    {
        OpenPanel panel;
        panel.setAllowedFileTypes({QStringLiteral("plist")});
        panel.setDirectory(dir.path());
        std::optional<int> response;
        panel.beginSheetModalForWindow(&window, [&](int r) { response = r; });
        panel.fileDialog()->selectFile(dir.file(QStringLiteral("with space #1.plist")));
        // QFileDialog declares accept protected; calling it through QDialog, where it is public,
        // still runs the file dialog's own accept by virtual dispatch.
        static_cast<QDialog*>(panel.fileDialog())->accept();  // the Open button
        ASSERT_TRUE(response.has_value());
        EXPECT_EQ(*response, ModalSession::OK);
        EXPECT_EQ(QFileInfo(panel.path()).canonicalFilePath(),
                  QFileInfo(dir.file(QStringLiteral("with space #1.plist"))).canonicalFilePath());
        EXPECT_FALSE(panel.path().startsWith(QStringLiteral("file:")));
    }
    {
        OpenPanel panel;
        std::optional<int> response;
        panel.beginSheetModalForWindow(&window, [&](int r) { response = r; });
        panel.fileDialog()->reject();
        ASSERT_TRUE(response.has_value());
        EXPECT_EQ(*response, ModalSession::Cancel);
        panel.ok();  // ended already: nothing more
        EXPECT_EQ(*response, ModalSession::Cancel);
    }
}

// A panel not told where to start opens in the home folder, not the
// process's working folder, and later where the last one was answered (a
// cancelled one leaves that as it was); its list shows the files' dates whole.
TEST(OpenPanel, StartsAtHomeThenWhereTheLastWasAnsweredAndShowsWholeDates) {
    // The folder in home is set as HOME, answered is where the first panel is accepted, and
    // cancelled is where the second is dismissed.
    TempDir home, answered, cancelled;
    answered.write(QStringLiteral("season.ics"), "BEGIN:VCALENDAR\r\nEND:VCALENDAR\r\n");
    // HOME is saved here and restored at the end, and the remembered folder is cleared both before
    // and after, so no other test meets either change.
    const QByteArray keptHome = qgetenv("HOME");
    qputenv("HOME", QFile::encodeName(home.path()));
    // With no remembered folder, a new panel has to fall back to the start folder, which the next
    // checks expect to be HOME.
    FilePanel::forgetLastFolderForTesting();
    const auto same = [](const QString& a, const QString& b) {
        return QDir(a).canonicalPath() == QDir(b).canonicalPath();
    };
    // If the working folder were the new home, the first check could not tell the two apart.
    ASSERT_FALSE(same(QDir::currentPath(), home.path()));
    Window window(QRectF(100, 100, 700, 500));
    window.makeKeyAndOrderFront();

    std::optional<int> response;
    auto* first = new OpenPanel;
    // This is read before setDirectory, so it shows where a new panel starts by itself.
    EXPECT_TRUE(same(first->directory(), home.path())) << first->directory().toStdString();
    first->setDirectory(answered.path());
    // Narrow, as on a small screen: the names give up room, the dates none.
    first->setFrame(QRectF(100, 100, 560, 400));
    ASSERT_TRUE(first->beginSheetModalForWindow(&window, [&](int r) { response = r; }));
    // The date column (the last) lies whole inside the list, as wide as its
    // longest date.
    auto* list = first->fileDialog()->findChild<QTreeView*>();
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(
        waitUntil([&] { return list->model() && list->model()->rowCount(list->rootIndex()) > 0; }));
    QHeaderView* header = list->header();
    // The last header section is taken as the date column, so with four sections the index is 3.
    const int date = header->count() - 1;
    ASSERT_FALSE(header->isSectionHidden(date));
    // The right edge of the date section must not pass the visible width of the list, so no part
    // of a date is cut off.
    EXPECT_LE(header->sectionViewportPosition(date) + header->sectionSize(date),
              list->viewport()->width());
    // The cast reaches sizeHintForColumn through QAbstractItemView, where it is public, and this
    // gives the width of the longest date.
    EXPECT_GE(header->sectionSize(date),
              static_cast<const QAbstractItemView*>(list)->sizeHintForColumn(date));
    first->fileDialog()->selectFile(answered.file(QStringLiteral("season.ics")));
    static_cast<QDialog*>(first->fileDialog())->accept();
    // ASSERT_EQ compares the optional with OK, so it fails both when no response came and when
    // another one did.
    ASSERT_EQ(response, ModalSession::OK);
    first->deleteLater();

    auto* second = new OpenPanel;
    // The first panel was accepted in answered, so the next panel starts there instead of in HOME.
    EXPECT_TRUE(same(second->directory(), answered.path())) << second->directory().toStdString();
    second->setDirectory(cancelled.path());
    ASSERT_TRUE(second->beginSheetModalForWindow(&window, [&](int r) { response = r; }));
    // Dismissing the panel in the cancelled folder must not replace the remembered folder.
    second->fileDialog()->reject();
    ASSERT_EQ(response, ModalSession::Cancel);
    second->deleteLater();
    SavePanel third;
    // A save panel starts in the folder an open panel was answered in, so the remembered folder is
    // shared by both kinds of panel.
    EXPECT_TRUE(same(third.directory(), answered.path())) << third.directory().toStdString();

    qputenv("HOME", keptHome);
    FilePanel::forgetLastFolderForTesting();
}

TEST(HelpBrowser, BackAndForwardFollowTheHistory) {
    TempDir dir;
    dir.write(QStringLiteral("index.html"),
              "<html><body><h1>Help</h1><a href=\"storage.html\">Storage</a></body></html>");
    dir.write(QStringLiteral("storage.html"), "<html><body><h1>Storage</h1></body></html>");
    dir.write(QStringLiteral("sync.html"), "<html><body><h1>Sync</h1></body></html>");
    HelpBrowser browser(QRectF(0, 0, 400, 300));
    int loads = 0;
    QList<std::pair<bool, bool>> states;
    // After each finished load the handler records whether going back and forward are possible,
    // giving one pair per load.
    browser.setLoadFinishedHandler([&](HelpBrowser* b) {
        ++loads;
        states << std::make_pair(b->canGoBack(), b->canGoForward());
    });
    // Pages are addressed as file URLs of the temporary folder, the same form currentURL is
    // compared against.
    const auto page = [&](const char* name) {
        return QUrl::fromLocalFile(dir.file(QString::fromLatin1(name)));
    };
    EXPECT_FALSE(browser.canGoBack());
    browser.loadURL(page("index.html"));
    browser.loadURL(page("storage.html"));
    EXPECT_EQ(browser.currentURL(), page("storage.html"));
    browser.goBack();
    EXPECT_EQ(browser.currentURL(), page("index.html"));
    browser.goForward();
    EXPECT_EQ(browser.currentURL(), page("storage.html"));
    browser.goBack();
    browser.loadURL(page("sync.html"));  // a new page drops what lay ahead
    EXPECT_FALSE(browser.canGoForward());
    EXPECT_TRUE(browser.canGoBack());
    // Back and forward count as loads too: index, storage, back, forward, back and sync make six.
    EXPECT_EQ(loads, 6);
    using P = std::pair<bool, bool>;
    // Traced: index (nothing either way), storage (back only), back to index (forward only),
    // forward to storage (back only), back to index (forward only), then sync, which clears the
    // forward step and leaves only back.
    EXPECT_EQ(states, (QList<P>{{false, false},
                                {true, false},
                                {false, true},
                                {true, false},
                                {false, true},
                                {true, false}}));
    // A link is followed in place.
    browser.goBack();
    // Setting the source of the inner QTextBrowser, as following a link does, must update
    // currentURL as well.
    browser.textBrowser()->setSource(page("storage.html"));
    EXPECT_EQ(browser.currentURL(), page("storage.html"));
    // Pages of the application's resources go by name; a missing one loads nothing.
    EXPECT_FALSE(browser.loadPageNamed(QStringLiteral("no-such-help-page")));
    // The failed lookup returns false and leaves the current page as it was.
    EXPECT_EQ(browser.currentURL(), page("storage.html"));
}

TEST(Toolbar, TheSelectedItemIsDrawnSelectedAndFollowsClicksOnSelectableItems) {
    Window window(QRectF(100, 100, 400, 300));
    auto* toolbar = new Toolbar(QStringLiteral("Tests Panes"));
    QStringList clicked;
    // Each handler captures the literal's pointer by value and the list by reference, so every
    // click appends its own identifier.
    for (const char* id : {"General", "Sources", "Sync"}) {
        auto* item = new ToolbarItem(QString::fromLatin1(id));
        item->setLabel(QString::fromLatin1(id));
        item->setActionHandler([&clicked, id](QObject*) { clicked << QString::fromLatin1(id); });
        toolbar->addItem(item);
    }
    // Help is never named selectable, so it stands for an item that only sends its action.
    auto* other = new ToolbarItem(QStringLiteral("Help"));
    other->setLabel(QStringLiteral("Help"));
    other->setActionHandler([](QObject*) {});
    toolbar->addItem(other);
    window.setToolbar(toolbar);
    window.makeKeyAndOrderFront();
    // Flushing the pending deferred deletions before the lookups means findChild cannot meet a
    // button that is only waiting to be deleted.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);  // buttons rebuilt
    const auto button = [&](const char* id) {
        // Each tool button carries its item's identifier as its object name.
        return toolbar->widget()->findChild<QToolButton*>(QString::fromLatin1(id));
    };
    // Selecting from code calls no action: clicked stays empty until the Sync click below, which
    // is why it then holds "Sync" alone.
    toolbar->setSelectableItemIdentifiers({"General", "Sources", "Sync"});
    toolbar->setSelectedItemIdentifier(QStringLiteral("Sources"));
    EXPECT_TRUE(button("Sources")->isChecked());
    EXPECT_FALSE(button("General")->isChecked());

    // A click on a selectable item both moves the selection to it and calls its action.
    button("Sync")->click();
    EXPECT_EQ(toolbar->selectedItemIdentifier(), QStringLiteral("Sync"));
    EXPECT_TRUE(button("Sync")->isChecked());
    EXPECT_FALSE(button("Sources")->isChecked());
    EXPECT_EQ(clicked, QStringList({"Sync"}));
    // An item that cannot be selected sends its action and leaves the selection.
    button("Help")->click();
    EXPECT_FALSE(button("Help")->isChecked());
    EXPECT_EQ(toolbar->selectedItemIdentifier(), QStringLiteral("Sync"));
    // Code may select any item, and none.
    toolbar->setSelectedItemIdentifier(QString());
    EXPECT_FALSE(button("Sync")->isChecked());
    window.orderOut();
}

// The save panel: the extension is added to a name without it; a file that
// exists is replaced only after the panel's own question says so, and Cancel
// there keeps the panel up; a folder typed as the name is opened.
TEST(SavePanel, AddsTheExtensionAndAsksBeforeReplacingAFile) {
    TempDir dir;
    dir.write(QStringLiteral("Home.ics"), "old");
    QDir(dir.path()).mkdir(QStringLiteral("sub"));
    Window window(QRectF(100, 100, 500, 400));
    window.makeKeyAndOrderFront();

    struct Case {
        QString typed;
        QString chosen;  // the file the panel ends with, in dir
    };
    // "Work" has no extension and gets ".ics"; "Work.ICS" already ends in the extension, matched
    // without regard to case, and is kept as typed; "a.b" ends in ".b", not ".ics", so ".ics" is
    // appended to give "a.b.ics".
    for (const Case& c : {Case{QStringLiteral("Work"), QStringLiteral("Work.ics")},
                          Case{QStringLiteral("Work.ICS"), QStringLiteral("Work.ICS")},
                          Case{QStringLiteral("a.b"), QStringLiteral("a.b.ics")}}) {
        SavePanel panel;
        panel.setRequiredFileType(QStringLiteral("ics"));
        panel.setDirectory(dir.path());
        std::optional<int> response;
        ASSERT_TRUE(panel.beginSheetModalForWindow(&window, [&](int r) { response = r; }));
        // The save panel puts its file dialog in save mode, so a name may be typed for a file that
        // does not exist.
        EXPECT_EQ(panel.fileDialog()->acceptMode(), QFileDialog::AcceptSave);
        panel.setNameFieldStringValue(c.typed);
        static_cast<QDialog*>(panel.fileDialog())->accept();  // the Save button
        ASSERT_TRUE(response.has_value()) << c.typed.toStdString();
        EXPECT_EQ(*response, ModalSession::OK);
        EXPECT_EQ(QFileInfo(panel.path()).fileName(), c.chosen);
        EXPECT_EQ(QFileInfo(panel.path()).absoluteDir().canonicalPath(),
                  QDir(dir.path()).canonicalPath());
        EXPECT_FALSE(QFileInfo::exists(panel.path())) << "the panel writes nothing";
    }

    // A single panel here goes through folder opening, a cancelled question and an accepted
    // question, so the state each step leaves behind matters for the next.
    SavePanel panel;
    panel.setRequiredFileType(QStringLiteral("ics"));
    panel.setDirectory(dir.path());
    std::optional<int> response;
    ASSERT_TRUE(panel.beginSheetModalForWindow(&window, [&](int r) { response = r; }));
    // A folder's name opens the folder.
    panel.setNameFieldStringValue(QStringLiteral("sub"));
    // Asking to end with a folder's name does not end the panel: no response arrives and the panel
    // moves into that folder.
    panel.ok();
    EXPECT_FALSE(response.has_value());
    EXPECT_EQ(QDir(panel.directory()).canonicalPath(),
              QDir(dir.file(QStringLiteral("sub"))).canonicalPath());
    // Back in the parent folder, "Home" can match the existing Home.ics.
    panel.setDirectory(dir.path());
    // An existing file: the question, as a sheet on the panel.
    panel.setNameFieldStringValue(QStringLiteral("Home"));
    panel.ok();
    ASSERT_TRUE(panel.replaceAlert());
    EXPECT_TRUE(panel.replaceAlert()->messageText().contains(QStringLiteral("Home.ics")));
    EXPECT_EQ(Sheet::attachedSheet(&panel), panel.replaceAlert()->window());
    // The question's buttons come in this order: Replace at index 0 and Cancel at index 1.
    panel.replaceAlert()->buttons().at(1)->performClick();  // Cancel
    // The question closes asynchronously, so the test waits for replaceAlert to clear.
    ASSERT_TRUE(waitUntil([&] { return !panel.replaceAlert(); }));
    EXPECT_FALSE(response.has_value());
    EXPECT_EQ(Sheet::attachedSheet(&window), &panel) << "the panel stays up";
    // Each ok on an existing file asks the question again; an earlier Cancel does not stick.
    panel.ok();
    ASSERT_TRUE(panel.replaceAlert());
    panel.replaceAlert()->buttons().at(0)->performClick();  // Replace
    // The response arrives only after the question closes, so the test waits for it.
    ASSERT_TRUE(waitUntil([&] { return response.has_value(); }));
    EXPECT_EQ(*response, ModalSession::OK);
    EXPECT_EQ(QFileInfo(panel.path()).canonicalFilePath(),
              QFileInfo(dir.file(QStringLiteral("Home.ics"))).canonicalFilePath());
    EXPECT_EQ(Sheet::attachedSheet(&window), nullptr);
    // The file still holds "old", so choosing Replace only ends the panel with that path.
    QFile home(dir.file(QStringLiteral("Home.ics")));
    ASSERT_TRUE(home.open(QIODevice::ReadOnly));
    EXPECT_EQ(home.readAll(), QByteArray("old")) << "the panel writes nothing";
}

// A name typed before Cancel is dropped: the panel ends with Cancel, gives no path and leaves the
// window without a sheet.
TEST(SavePanel, CancelEndsWithoutAPath) {
    Window window(QRectF(100, 100, 500, 400));
    window.makeKeyAndOrderFront();
    SavePanel panel;
    std::optional<int> response;
    ASSERT_TRUE(panel.beginSheetModalForWindow(&window, [&](int r) { response = r; }));
    panel.setNameFieldStringValue(QStringLiteral("x"));
    panel.fileDialog()->reject();
    ASSERT_TRUE(response.has_value());
    EXPECT_EQ(*response, ModalSession::Cancel);
    EXPECT_TRUE(panel.path().isEmpty());
    EXPECT_EQ(Sheet::attachedSheet(&window), nullptr);
}
