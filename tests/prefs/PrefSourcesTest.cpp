// The sources pane over a group list of the test: its rows, the information
// area, the not-supported notice, and the account sheet with its mapping of
// the fields and its server check against a server on the loopback address.

#include "PrefsTestSupport.h"
#include "data/SourceSheetHooks.h"
#include "platform/foundation/SystemInfo.h"
#include "platform/kit/Button.h"
#include "platform/kit/ImageView.h"
#include "platform/kit/PopUpButton.h"
#include "platform/kit/ProgressIndicator.h"
#include "platform/kit/ScrollView.h"
#include "platform/kit/Sheet.h"
#include "platform/kit/TableView.h"
#include "platform/kit/TextField.h"
#include "prefs/AboutWinController.h"
#include "prefs/CalDAVConnector.h"
#include "prefs/CalSourceInfoView.h"
#include "prefs/LxPrefsController.h"
#include "prefs/PrefSources.h"
#include "support/LoopbackServer.h"

#include <QApplication>
#include <QPainter>
#include <QTest>

namespace {

using namespace prefstest;
using testsupport::LoopbackServer;
using testsupport::reply;
using testsupport::waitUntil;

// Builds a store group of type "CalDAV" whose uid is "uid-" plus the title and whose full name is
// the title plus " Owner". For example, account("Work", principal) gives uid "uid-Work", user
// "Work Owner" and home path "/calendars/Work/". The server URL set here is not what the pane
// shows as the server: the first test expects the host of the principal URL instead.
MyStoreGroupPtr account(const QString& title, const QString& principal) {
    auto group =
        std::make_shared<MyStoreGroup>(QStringLiteral("uid-") + title, QStringLiteral("CalDAV"));
    group->setTitle(title);
    group->setServerURL(QUrl(QStringLiteral("https://server.example.org/")));
    group->setFullName(title + QStringLiteral(" Owner"));
    // With an empty principal the CalDAV attributes are never set. The rows test then expects
    // "unknown" as the server and an empty home for such a group, as with "Club".
    if (!principal.isEmpty())
        group->setCalDavAttributesUrlHomePushCalPathHomePathRemoteRenameable(
            QUrl(principal), QString(), QString(), QStringLiteral("/calendars/") + title + '/',
            true, true);
    return group;
}

// Every test starts with the pane built, placed in a shown window and read once. Its group list
// comes from the groups member through the test group source, so a test can change that member
// before the pane reads it again.
class PrefSourcesFixture : public PrefsFixture {
protected:
    void SetUp() override {
        PrefsFixture::SetUp();
        // A group of type "Other" without a server. The rows test expects only Local, Work and
        // Club, so this group is never listed as a row.
        auto noServer =
            std::make_shared<MyStoreGroup>(QStringLiteral("uid-none"), QStringLiteral("Other"));
        noServer->setTitle(QStringLiteral("No server"));
        groups = QList<MyStoreGroupPtr>{
            account(QStringLiteral("Work"), QStringLiteral("https://Cal.Example.com/p/anna/")),
            noServer, account(QStringLiteral("Club"), QString())};
        // The lambda reads groups at each call, not when it is installed. Resetting the optional
        // later, as the second test does, changes what the next willShow sees.
        PrefSources::setGroupSourceForTesting([this] { return groups; });
        // The connector's server-check hooks are installed before the pane exists, so any check
        // started from its sheet goes through them.
        ServerCheckHooks::setShared(CalDAVConnector::hooks());
        pane = std::make_unique<PrefSources>();
        window = std::make_unique<kit::Window>(QRectF(100, 100, 560, 390));
        window->setContentView(pane->paneView());
        window->makeKeyAndOrderFront();
        // willShow runs before activated, the order in which the pane is shown; the second test
        // shows that willShow is where rows are read again.
        pane->willShow();
        pane->activated();
    }
    // The pane is released before the window that holds its view. Every test-only hook and
    // installed service is then cleared so the next test starts without this test's groups.
    void TearDown() override {
        pane.reset();
        window.reset();
        PrefSources::setGroupSourceForTesting({});
        CalendarSources::changeServices([](auto& installed) { installed = {}; });
        SourceSheetHooks::setShared(nullptr);
        ServerCheckHooks::setShared(nullptr);
        PrefsFixture::TearDown();
    }
    // A negative row clears the selection instead of selecting a row.
    void select(int row) {
        if (row < 0)
            pane->gui_sourcesList->deselectAll();
        else
            pane->gui_sourcesList->selectRow(row);
    }
    // The sheet counts as open only while it is attached to a parent window.
    bool sheetOpen() const { return kit::Sheet::sheetParent(pane->gui_configSheet) != nullptr; }
    // Opens the sheet in add mode and fills every field. controlTextDidChange after the server is
    // set is what enables OK, as the port-and-SSL test shows, so it must come after both
    // description and server have text. SSL is off unless asked for.
    void fillSheet(const QString& server, int port, bool ssl = false) {
        pane->openConfigSheetForNewSource();
        pane->gui_confDescription->setStringValue(QStringLiteral("Mine"));
        pane->gui_confServer->setStringValue(server);
        pane->controlTextDidChange(pane->gui_confServer);
        pane->gui_confSSL->setState(ssl ? kit::Button::On : kit::Button::Off);
        pane->gui_confPort->setStringValue(QString::number(port));
        pane->gui_confPath->setStringValue(QStringLiteral("/cal/"));
        pane->gui_confUser->setStringValue(QStringLiteral("anna"));
        pane->gui_confPassword->setStringValue(QStringLiteral("pw"));
    }

    // An empty optional stands for having no store groups at all, which leaves only the Local row.
    std::optional<QList<MyStoreGroupPtr>> groups;
    std::unique_ptr<PrefSources> pane;
    std::unique_ptr<kit::Window> window;
};

TEST_F(PrefSourcesFixture, RowsAndTheInformationAreaOfEachKind) {
    ASSERT_EQ(pane->numberOfRowsInTableView(pane->gui_sourcesList), 3);
    QStringList titles;
    for (int row = 0; row < 3; ++row)
        titles << pane->tableViewObjectValueForTableColumnRow(nullptr, nullptr, row).toString();
    // Local comes first, then the listed groups in list order, without the group of type "Other".
    EXPECT_EQ(titles, QStringList({"Local", "Work", "Club"}));

    // No selection: nothing to show, nothing to remove or edit.
    EXPECT_TRUE(pane->gui_infoView->isHidden());
    EXPECT_FALSE(pane->gui_removeSource->isEnabled());
    EXPECT_FALSE(pane->gui_editSource->isEnabled());

    select(0);
    // An empty host name falls back to "unknown", so the expected server string becomes
    // "unknown.local".
    QString host = foundation::SystemInfo::localHostName();
    if (host.isEmpty()) host = QStringLiteral("unknown");
    EXPECT_FALSE(pane->gui_infoView->isHidden());
    EXPECT_EQ(pane->gui_infoView->title(), "Local");
    EXPECT_EQ(pane->gui_userStr->stringValue(), foundation::SystemInfo::fullUserName());
    EXPECT_EQ(pane->gui_serverStr->stringValue(), host + ".local");
    EXPECT_EQ(pane->gui_typeStr->stringValue(), "Local calendars");
    EXPECT_TRUE(pane->gui_urlStr->isHidden());
    EXPECT_TRUE(pane->gui_configuredLabel->isHidden());
    EXPECT_FALSE(pane->gui_removeSource->isEnabled());
    EXPECT_FALSE(pane->gui_editSource->isEnabled());

    struct Case {
        int row;
        QString server, home;
    };
    // Work's server is the principal's host in lower case: "Cal.Example.com" becomes
    // "cal.example.com". Club has no principal, so its server is "unknown" and its home is empty;
    // remove and edit are still enabled for both.
    for (const Case& c : {Case{1, "cal.example.com", "/calendars/Work/"}, Case{2, "unknown", ""}}) {
        select(c.row);
        const QString title = c.row == 1 ? "Work" : "Club";
        EXPECT_EQ(pane->gui_infoView->title(), title);
        EXPECT_EQ(pane->gui_userStr->stringValue(), title + " Owner");
        EXPECT_EQ(pane->gui_serverStr->stringValue(), c.server);
        // Empty cloud domains match nothing: every account is a calendar server.
        EXPECT_EQ(PrefSources::imgFileNameForGroup(pane->calSources()->at(c.row)), "SourceCaldav");
        EXPECT_EQ(pane->gui_typeStr->stringValue(), "Calendar server (CalDAV)");
        EXPECT_FALSE(pane->gui_urlStr->isHidden());
        EXPECT_EQ(pane->gui_urlStr->stringValue(), c.home);
        EXPECT_FALSE(pane->gui_configuredLabel->isHidden());
        EXPECT_TRUE(pane->gui_removeSource->isEnabled());
        EXPECT_TRUE(pane->gui_editSource->isEnabled());
    }
    // After a CalDAV row has been selected, the source icon holds an image.
    EXPECT_FALSE(pane->gui_sourceIcon->image().isNull());

    // The selected Work row is drawn and the window is rendered to an image kept for looking at by
    // eye; nothing is asserted on it.
    select(1);
    pane->gui_infoView->display();
    const QImage image = window->contentView()->renderToImage();
    testsupport::saveForInspection(image, QStringLiteral("prefs-sources-pane"));
}

// Resetting groups makes the source return no list. willClose drops the cached sources, and the
// following willShow reads them again, leaving one row.
TEST_F(PrefSourcesFixture, WithoutStoreGroupsOnlyTheLocalRowRemainsAndRowsAreReadAgain) {
    groups.reset();
    pane->willClose();
    EXPECT_FALSE(pane->calSources().has_value());
    pane->willShow();
    EXPECT_EQ(pane->numberOfRowsInTableView(pane->gui_sourcesList), 1);
}

// Add and Cancel leave no notice behind. Editing a selected account row instead shows the notice
// without a sheet and disables edit and remove for every account row. Only the next willShow hides
// it again.
TEST_F(PrefSourcesFixture, OtherProgramsSourcesGetTheNoticeUntilThePaneIsShownAgain) {
    // "+" opens the account sheet for a new account.
    pane->gui_addSource->performClick();
    EXPECT_TRUE(sheetOpen());
    EXPECT_EQ(pane->sheetMode(), PrefSources::SheetMode::Add);
    EXPECT_FALSE(pane->gui_confCalendars->isHidden());
    pane->gui_confCancel->performClick();
    EXPECT_FALSE(sheetOpen());
    EXPECT_TRUE(pane->gui_notice->isHidden());

    // A source no account of Zolt's stands for is edited elsewhere.
    select(1);
    pane->gui_editSource->performClick();
    EXPECT_FALSE(sheetOpen());
    EXPECT_FALSE(pane->gui_notice->isHidden());
    EXPECT_FALSE(pane->gui_noticeIcon->isHidden());
    EXPECT_FALSE(pane->gui_editSource->isEnabled());
    select(2);
    EXPECT_FALSE(pane->gui_removeSource->isEnabled());
    EXPECT_FALSE(pane->gui_editSource->isEnabled());

    pane->willShow();
    EXPECT_TRUE(pane->gui_notice->isHidden());
    select(1);
    EXPECT_TRUE(pane->gui_removeSource->isEnabled());
    EXPECT_TRUE(pane->gui_editSource->isEnabled());
}

TEST_F(PrefSourcesFixture, TheSheetMapsPortSslAndUpdateInterval) {
    // The check button opens the sheet with OK disabled, the source active, update item 2 selected
    // and the password field masked.
    pane->gui_checkServer->performClick();
    ASSERT_TRUE(sheetOpen());
    EXPECT_FALSE(pane->gui_confOK->isEnabled());
    EXPECT_EQ(pane->gui_confActive->state(), kit::Button::On);
    EXPECT_EQ(pane->gui_confUpdate->indexOfSelectedItem(), 2);
    EXPECT_TRUE(pane->gui_confPassword->isSecure());

    // A description alone keeps OK disabled; OK needs text in the server field too.
    pane->gui_confDescription->setStringValue(QStringLiteral("Mine"));
    pane->controlTextDidChange(pane->gui_confDescription);
    EXPECT_FALSE(pane->gui_confOK->isEnabled());
    pane->gui_confServer->setStringValue(QStringLiteral("cal.example.org"));
    pane->controlTextDidChange(pane->gui_confServer);
    EXPECT_TRUE(pane->gui_confOK->isEnabled());

    // Switching SSL on writes 443 into the port field and switching it off writes 80.
    pane->gui_confSSL->performClick();
    EXPECT_EQ(pane->gui_confPort->stringValue(), "443");
    pane->gui_confSSL->performClick();
    EXPECT_EQ(pane->gui_confPort->stringValue(), "80");

    struct Case {
        QString port;
        bool ssl;
        int index;
        int wantPort, wantMinutes;
    };
    // Update items map to minutes 0→1, 1→5, 3→30 and 4→65000. A port that is empty or only blanks
    // takes the SSL default and is written back into the field. " 0080 " is read as 80 but stays
    // in the field as typed.
    for (const Case& c : {Case{"", true, 4, 443, 65000}, Case{" ", false, 0, 80, 1},
                          Case{"8443", true, 1, 8443, 5}, Case{" 0080 ", false, 3, 80, 30}}) {
        pane->gui_confPort->setStringValue(c.port);
        pane->gui_confSSL->setState(c.ssl ? kit::Button::On : kit::Button::Off);
        pane->gui_confUpdate->selectItemAtIndex(c.index);
        const CalDAVConf conf = pane->currentConfig();
        EXPECT_EQ(conf.port(), c.wantPort) << c.port.toStdString();
        // Only an empty field is filled in.
        EXPECT_EQ(pane->gui_confPort->stringValue(),
                  c.port.trimmed().isEmpty() ? QString::number(c.wantPort) : c.port);
        EXPECT_EQ(conf.updateFrequ(), c.wantMinutes);
        EXPECT_EQ(conf.usesSSL(), c.ssl);
    }

    // Selecting a row behind the open sheet keeps the sheet rendering; the image is saved only for
    // inspection.
    select(1);
    window->contentView()->display();
    testsupport::saveForInspection(pane->gui_configSheet->contentView()->renderToImage(),
                                   QStringLiteral("prefs-sources-sheet"));
    pane->gui_confCancel->performClick();
    EXPECT_FALSE(sheetOpen());
}

TEST_F(PrefSourcesFixture, TheCheckRepliesInTheSheet) {
    struct Case {
        QByteArray response;  // empty: no server at the port
        QString notice;       // empty: the sheet closes
    };
    // A 200 reply closes the sheet and a 404 leaves "HTTP error code.". An empty response means
    // the case uses a closed port, giving the connection notice.
    const Case cases[] = {
        {reply(200, "OK"), QString()},
        {reply(404, "Not Found"), QStringLiteral("HTTP error code.")},
        {QByteArray(), QStringLiteral("The server does not accept connections on this port.")},
    };
    for (const Case& c : cases) {
        // A new loopback server for each case; it is destroyed at the end of each pass, after the
        // sheet has been cancelled.
        LoopbackServer server([&](const QByteArray&) { return c.response; });
        fillSheet(QStringLiteral("127.0.0.1"),
                  c.response.isEmpty() ? testsupport::closedPort() : server.port());
        pane->gui_confOK->performClick();
        // Right after OK the check is running, OK is disabled and the progress indicator is
        // visible, so a second OK cannot start another check.
        EXPECT_TRUE(pane->connectorIsRunning());
        EXPECT_FALSE(pane->gui_confOK->isEnabled());
        EXPECT_FALSE(pane->gui_confProgress->isHidden());
        ASSERT_TRUE(waitUntil([&] { return !pane->connectorIsRunning(); }, 20));
        EXPECT_TRUE(pane->gui_confProgress->isHidden());
        // The sheet stays open exactly when the case expects a notice; a successful check closes
        // it.
        EXPECT_EQ(sheetOpen(), !c.notice.isEmpty());
        if (c.notice.isEmpty()) continue;
        EXPECT_EQ(pane->gui_confNotice->stringValue(), c.notice);
        EXPECT_FALSE(pane->gui_confWarningIcon->isHidden());
        EXPECT_TRUE(pane->gui_confOK->isEnabled());
        if (c.response.isEmpty())
            testsupport::saveForInspection(pane->gui_configSheet->contentView()->renderToImage(),
                                           QStringLiteral("prefs-sources-sheet-failed"));
        // Cancel is called directly with a null sender; with no check running it closes the sheet.
        pane->confCancel(nullptr);
        EXPECT_FALSE(sheetOpen());
    }
    // Once every case has ended, no connector is left registered for the loopback host.
    EXPECT_EQ(CalDAVConnector::connectorForServer(QStringLiteral("127.0.0.1")), nullptr);

    // Names under .invalid are reserved and never resolve, so this case reaches the name-lookup
    // failure.
    fillSheet(QStringLiteral("no-such-calendar-host.invalid"), 80);
    pane->gui_confOK->performClick();
    ASSERT_TRUE(waitUntil([&] { return !pane->connectorIsRunning(); }, 20));
    EXPECT_EQ(pane->gui_confNotice->stringValue(), "The server name cannot be found.");
    pane->confCancel(nullptr);
}

TEST_F(PrefSourcesFixture, APortThatIsNoPortStopsTheCheckBeforeTheNetwork) {
    LoopbackServer server([](const QByteArray&) { return reply(200, "OK"); });
    const QString port = QString::number(server.port());
    // Each text is refused before any connection: letters, 0, 65536, a negative number, an
    // overflowing number, and a valid port with a trailing letter, a ".0" or a leading "+".
    for (const QString& text :
         {QStringLiteral("abc99999"), QStringLiteral("0"), QStringLiteral("65536"),
          QStringLiteral("-1"), QStringLiteral("99999999999"), port + QStringLiteral("x"),
          port + QStringLiteral(".0"), QStringLiteral("+") + port}) {
        SCOPED_TRACE(text.toStdString());
        fillSheet(QStringLiteral("127.0.0.1"), server.port());
        pane->gui_confPort->setStringValue(text);
        pane->gui_confOK->performClick();
        EXPECT_FALSE(pane->connectorIsRunning());
        EXPECT_TRUE(sheetOpen());
        EXPECT_EQ(pane->gui_confNotice->stringValue(),
                  "The Port field needs a whole number from 1 to 65535.");
        EXPECT_FALSE(pane->gui_confWarningIcon->isHidden());
        EXPECT_TRUE(pane->gui_confProgress->isHidden());
        EXPECT_TRUE(pane->gui_confOK->isEnabled());
        // A refused port stays in the field as typed; only an empty field is ever filled in.
        EXPECT_EQ(pane->gui_confPort->stringValue(), text);  // as typed
        EXPECT_EQ(CalDAVConnector::connectorForServer(QStringLiteral("127.0.0.1")), nullptr);
        pane->confCancel(nullptr);
    }

    // The same sheet with the port right goes through; a connection from the
    // sheets before would have reached the server ahead of its own.
    fillSheet(QStringLiteral("127.0.0.1"), server.port());
    // Exactly one request head and two connections prove that none of the refused attempts reached
    // the server.
    pane->gui_confOK->performClick();
    ASSERT_TRUE(waitUntil([&] { return !pane->connectorIsRunning(); }, 20));
    EXPECT_FALSE(sheetOpen());
    EXPECT_EQ(server.heads.size(), 1);
    EXPECT_EQ(server.connections, 2);  // the reachability probe's and the request's
}

// Return typed into the sheet is OK (here its port is refused before the
// network), Escape is Cancel.
TEST_F(PrefSourcesFixture, ReturnAndEscapeAnswerTheSheet) {
    // Port 1 is replaced by "abc", so Return runs the port check and never touches the network.
    fillSheet(QStringLiteral("127.0.0.1"), 1);
    pane->gui_confPort->setStringValue(QStringLiteral("abc"));
    kit::Window* sheet = pane->gui_configSheet;
    ASSERT_TRUE(sheet && sheetOpen());
    // The sheet must hold focus before the port field is made first responder; otherwise the key
    // clicks would go to another widget.
    sheet->widget()->activateWindow();
    ASSERT_TRUE(testsupport::waitUntilFocused(sheet->widget()));
    ASSERT_TRUE(sheet->makeFirstResponder(pane->gui_confPort));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_TRUE(waitUntil([&] {
        return pane->gui_confNotice->stringValue() ==
               QStringLiteral("The Port field needs a whole number from 1 to 65535.");
    }));
    // Escape goes to the same focused widget and closes the sheet.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_TRUE(waitUntil([&] { return !sheetOpen(); }));
}

TEST_F(PrefSourcesFixture, CancelAbandonsARunningCheckAndASecondCancelCloses) {
    // The silent server never answers, so the check keeps running until it is cancelled.
    LoopbackServer silent([](const QByteArray&) { return QByteArray(); });
    fillSheet(QStringLiteral("127.0.0.1"), silent.port());
    pane->gui_confOK->performClick();
    // Waiting for the first request head makes sure the check has really reached the server before
    // OK is clicked again.
    ASSERT_TRUE(waitUntil([&] { return !silent.heads.isEmpty(); }, 20));
    pane->gui_confOK->performClick();  // ignored while the check runs
    EXPECT_EQ(silent.heads.size(), 1);

    // The first Cancel only stops the running check: the sheet stays open with OK enabled and no
    // progress or notice, and the connector is no longer registered.
    pane->gui_confCancel->performClick();
    EXPECT_TRUE(sheetOpen());
    EXPECT_FALSE(pane->connectorIsRunning());
    EXPECT_TRUE(pane->gui_confOK->isEnabled());
    EXPECT_TRUE(pane->gui_confProgress->isHidden());
    EXPECT_TRUE(pane->gui_confNotice->isHidden());
    EXPECT_EQ(CalDAVConnector::connectorForServer(QStringLiteral("127.0.0.1")), nullptr);

    pane->gui_confCancel->performClick();
    EXPECT_FALSE(sheetOpen());
}

// The pieces as the application puts them together: the main window, the
// About command of its menu and the preferences window with every pane.
class AccountsInMainWindowFixture : public prefstest::PrefsFixture {
protected:
    // The shared About controller is reset along with the services, sheet hooks and group source,
    // since this test uses the application's own windows.
    void TearDown() override {
        AboutWinController::resetSharedWinControllerForTesting();
        CalendarSources::changeServices([](auto& installed) { installed = {}; });
        SourceSheetHooks::setShared(nullptr);
        PrefSources::setGroupSourceForTesting({});
        PrefsFixture::TearDown();
    }
};

// `over` drawn on `base` at `at` (pixels from the top left).
QImage composed(QImage base, const QImage& over, const QPoint& at) {
    QPainter painter(&base);
    // A view renders without the window's background behind it.
    painter.fillRect(QRect(at, over.size() / over.devicePixelRatio()), QColor(236, 236, 236));
    painter.drawImage(at, over);
    return base;
}

TEST_F(AccountsInMainWindowFixture, AboutAndTheServerCheckFromTheRealWindow) {
    makeMainWindow();
    // The group source is set after the main window is made, so only the preferences pane reads
    // this one-group list.
    PrefSources::setGroupSourceForTesting([] {
        return QList<MyStoreGroupPtr>{
            account(QStringLiteral("Work"), QStringLiteral("https://cal.example.com/p/anna/"))};
    });
    const QImage main = mainWindow->window()->contentView()->renderToImage();

    delegate->menuAbout(nullptr);
    AboutWinController* about = AboutWinController::sharedWinController();
    ASSERT_TRUE(about->window()->isVisible());
    testsupport::saveForInspection(
        composed(main, about->window()->contentView()->renderToImage(), QPoint(120, 60)),
        QStringLiteral("accounts-about-over-main"));

    // The Sources pane is shown through the application's preferences controller. Row 1 is Work,
    // after Local.
    LxPrefsController controller;
    controller.showPanes(controller.panesOrder(), QStringLiteral("Sources"));
    auto* pane = qobject_cast<PrefSources*>(controller.currentPane());
    ASSERT_NE(pane, nullptr);
    pane->gui_sourcesList->selectRow(1);
    pane->gui_checkServer->performClick();
    // The sheet attaches to the preferences window, not to the main window.
    ASSERT_EQ(kit::Sheet::sheetParent(pane->gui_configSheet), controller.preferencesWindow());
    // The server starts only after the sheet is open, and its port is typed in before
    // controlTextDidChange enables OK.
    LoopbackServer server([](const QByteArray&) { return reply(200, "OK"); });
    pane->gui_confDescription->setStringValue(QStringLiteral("Mine"));
    pane->gui_confServer->setStringValue(QStringLiteral("127.0.0.1"));
    pane->gui_confPort->setStringValue(QString::number(server.port()));
    pane->controlTextDidChange(pane->gui_confServer);
    const QImage prefs = composed(
        main, controller.preferencesWindow()->contentView()->renderToImage(), QPoint(80, 40));
    testsupport::saveForInspection(
        composed(prefs, pane->gui_configSheet->contentView()->renderToImage(), QPoint(140, 40)),
        QStringLiteral("accounts-sheet-over-main"));
    const QRectF list = pane->gui_sourcesScrollView->frame();
    // The source list is expected to be 180 wide; its height is printed only when the check fails.
    EXPECT_DOUBLE_EQ(list.width(), 180) << list.height();
    pane->gui_confOK->performClick();
    ASSERT_TRUE(waitUntil([&] { return !pane->connectorIsRunning(); }, 20));
    // One request reached the server and the successful check detached the sheet.
    EXPECT_EQ(server.heads.size(), 1);
    EXPECT_EQ(kit::Sheet::sheetParent(pane->gui_configSheet), nullptr);
}

}  // namespace
