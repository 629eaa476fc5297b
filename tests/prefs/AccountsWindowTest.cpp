// Calendar accounts through the real Preferences window and source list,
// against a real Radicale and a real Xandikos over https with the tests'
// certificate (which the system does not trust), and a real Secret Service
// (gnome-keyring on a bus of the test's own): the certificate is trusted
// only once the user agreed to its fingerprint, the account sheet finds the
// calendars and keeps the account, its calendars become folders of the
// store and a group of the source list titled as the account, Sync Now and
// a local change reach the server, a refused password is asked again, a
// calendar vdirsyncer syncs is not taken twice, a removal empties the store
// but not the server, and a server behind a proxy that hurts its answers
// leaves a clear error in the account's row and loses nothing.

#include "PrefsTestSupport.h"
#include "support/dav/DavServers.h"
#include "support/dav/FaultProxy.h"
#include "support/dav/SecretService.h"

#include "data/AccountCenter.h"
#include "data/CalendarSources.h"
#include "platform/foundation/Threads.h"
#include "platform/kit/Alert.h"
#include "platform/kit/Button.h"
#include "platform/kit/Menu.h"
#include "platform/kit/MenuItem.h"
#include "platform/kit/PopUpButton.h"
#include "platform/kit/Sheet.h"
#include "platform/kit/TableView.h"
#include "platform/kit/TextField.h"
#include "platform/store/Store.h"
#include "platform/sync/AccountSync.h"
#include "platform/sync/IcsMerge.h"
#include "platform/sync/SecretStore.h"
#include "platform/sync/SyncState.h"
#include "prefs/CalSourceInfoView.h"
#include "prefs/LxPrefsController.h"
#include "prefs/PrefSources.h"
#include "sources/AccountGroupMenu.h"
#include "sources/CalendarSourceTFCell.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>

namespace {

using namespace prefstest;
using synctest::DavServer;
using synctest::eventIcs;
using synctest::Phone;
using synctest::ServerKind;
using testsupport::waitUntil;

constexpr double kServerWait = 60;

synctest::SecretService& keyring() {
    return synctest::SecretService::shared();
}

class AccountsWindowTest : public PrefsFixture, public ::testing::WithParamInterface<ServerKind> {
protected:
    void SetUp() override {
        if (!keyring().running()) GTEST_SKIP() << keyring().skipReason().toStdString();
        server_ = std::make_unique<DavServer>(GetParam(), /*tls=*/true);
        if (!server_->installed()) GTEST_SKIP() << server_->skipReason().toStdString();
        ASSERT_TRUE(server_->running()) << server_->skipReason().toStdString();
        // A collection of tasks only (Xandikos makes none).
        if (hasTasks()) {
            ASSERT_TRUE(server_->makeCalendar(QStringLiteral("chores"), QStringLiteral("Chores"),
                                              QStringLiteral("#00AA00"),
                                              {QStringLiteral("VTODO")}));
        }
        Phone phone(*server_, server_->calendar());
        ASSERT_TRUE(phone.put(QStringLiteral("meet-1"), eventIcs("meet-1", "Team meeting")));
        PrefsFixture::SetUp();
        calstore::Store::setDefaultStore(calstore::Store::openAt(store_.path()));
        AccountCenter::resetShared();
        makeMainWindow();
        wiring::startAccountSyncs();
        LxPrefsController* prefs = LxPrefsController::sharedWinController();
        prefs->showPanes({QStringLiteral("Sources")}, QStringLiteral("Sources"));
        pane_ = dynamic_cast<PrefSources*>(prefs->paneWithID(QStringLiteral("Sources")));
        ASSERT_NE(pane_, nullptr);
    }
    void TearDown() override {
        proxy_.reset();
        if (server_ && server_->running()) {
            const auto center = AccountCenter::shared();
            waitUntil(
                [&] {
                    for (const calsync::Account& a : center->accounts())
                        if (center->isSyncing(a.id)) return false;
                    return true;
                },
                kServerWait);
            if (pane_ && pane_->gui_configSheet) kit::Sheet::endSheet(pane_->gui_configSheet);
            LxPrefsController::sharedWinController()->destroyPreferencesWindow();
            AccountCenter::resetShared();
            PrefsFixture::TearDown();
            calstore::Store::setDefaultStore(nullptr);
        }
    }

    bool sheetOpen() const {
        return pane_->gui_configSheet && kit::Sheet::sheetParent(pane_->gui_configSheet);
    }
    void type(kit::TextField* field, const QString& text) {
        field->setStringValue(text);
        pane_->controlTextDidChange(field);
    }
    bool hasTasks() const { return GetParam() == ServerKind::Radicale; }
    bool asksPassword() const { return !server_->password().isEmpty(); }
    // Where the account points: the server, or the proxy in front of it.
    QUrl accountRoot() const { return proxy_ ? proxy_->url() : server_->root(); }
    // The "+" button's sheet, filled as a user fills it (https, as the sheet offers).
    void fillNewAccount(const QString& password, int port = -1) {
        pane_->gui_addSource->performClick();
        ASSERT_TRUE(sheetOpen());
        type(pane_->gui_confDescription, QStringLiteral("Office"));
        type(pane_->gui_confServer, QStringLiteral("127.0.0.1"));
        EXPECT_EQ(pane_->gui_confSSL->state(), kit::Button::On);
        type(pane_->gui_confPort, QString::number(port > 0 ? port : accountRoot().port()));
        type(pane_->gui_confPath, QStringLiteral("/"));
        type(pane_->gui_confUser, server_->user());
        type(pane_->gui_confPassword, password);
    }
    bool waitForAnswer() {
        return waitUntil([&] { return !pane_->connectorIsRunning(); }, kServerWait);
    }
    // Answers the certificate question once it is up: the first button trusts.
    bool answerTrust(bool trust) {
        if (!waitUntil([&] { return pane_->trustQuestion() != nullptr; }, kServerWait))
            return false;
        pane_->trustQuestion()->buttons().at(trust ? 0 : 1)->performClick();
        return true;
    }
    // OK in the sheet, trusting the tests' certificate when it is asked about.
    void submit() {
        pane_->gui_confOK->performClick();
        ASSERT_TRUE(waitForAnswer());
        if (!pane_->trustQuestion()) return;
        ASSERT_TRUE(answerTrust(true));
        ASSERT_TRUE(waitForAnswer());
    }
    // Adds the account through the sheet; answers its ID.
    QString addAccount() {
        fillNewAccount(server_->password());
        submit();
        pane_->gui_confOK->performClick();
        EXPECT_TRUE(waitUntil([&] { return !sheetOpen(); }, kServerWait))
            << pane_->gui_confNotice->stringValue().toStdString();
        const QList<calsync::Account> accounts = AccountCenter::shared()->accounts();
        return accounts.isEmpty() ? QString() : accounts.first().id;
    }
    QString workFolder(const QString& id) const {
        return store_.path() + QLatin1Char('/') +
               calsync::AccountSync::folderNameFor(id, server_->calendar());
    }
    // The file of the event of that UID in the account's folder (empty: none).
    QString eventFile(const QString& id, const QString& uid) const {
        const QDir dir(workFolder(id));
        for (const QString& name : dir.entryList({QStringLiteral("*.ics")}, QDir::Files)) {
            QFile f(dir.filePath(name));
            if (f.open(QIODevice::ReadOnly) && calsync::IcsMerge::uidOf(f.readAll()) == uid)
                return f.fileName();
        }
        return {};
    }
    QString localSummary(const QString& id, const QString& uid) const {
        QFile f(eventFile(id, uid));
        return f.open(QIODevice::ReadOnly) ? synctest::propertyOf(f.readAll(), "SUMMARY")
                                           : QString();
    }
    QStringList eventFiles(const QString& id) const {
        return QDir(workFolder(id)).entryList({QStringLiteral("*.ics")}, QDir::Files);
    }
    CalendarGroupPtr sourceListGroup(const QString& title) const {
        const auto groups = delegate->calendarSources->allCalendarGroups();
        for (const CalendarGroupPtr& g : groups)
            if (g->longName() == title) return g;
        return nullptr;
    }
    bool synced(const QString& id) const {
        const auto center = AccountCenter::shared();
        return !center->isSyncing(id) &&
               center->status(id).state == calsync::AccountStatus::State::Synced;
    }

    std::unique_ptr<DavServer> server_;
    std::unique_ptr<synctest::FaultProxy> proxy_;
    testsupport::TempDir store_;
    testsupport::TempDir home_;
    testsupport::ScopedEnv defaults_{"ZOLT_DEFAULTS", home_.file(QStringLiteral("Defaults.plist"))};
    testsupport::ScopedEnv config_{"XDG_CONFIG_HOME", home_.file(QStringLiteral("config"))};
    testsupport::ScopedEnv state_{"XDG_STATE_HOME", home_.file(QStringLiteral("state"))};
    PrefSources* pane_ = nullptr;
};

TEST_P(AccountsWindowTest, TheSheetFindsTheCalendarsAndTheAccountBecomesAGroupOfFolders) {
    fillNewAccount(server_->password());
    // The system does not trust the server's certificate: the sheet shows its
    // fingerprint and asks. Declined, nothing is found or kept, and the sheet
    // stays with https.
    const QString fingerprint = calsync::fingerprintText(DavServer::certificateSha256());
    pane_->gui_confOK->performClick();
    ASSERT_TRUE(waitForAnswer());
    ASSERT_NE(pane_->trustQuestion(), nullptr);
    EXPECT_TRUE(pane_->trustQuestion()->informativeText().contains(fingerprint))
        << pane_->trustQuestion()->informativeText().toStdString();
    ASSERT_TRUE(answerTrust(false));
    EXPECT_EQ(pane_->trustQuestion(), nullptr);
    EXPECT_TRUE(pane_->connectorIsRunning() == false);
    EXPECT_TRUE(pane_->gui_confNotice->stringValue().contains(fingerprint))
        << pane_->gui_confNotice->stringValue().toStdString();
    EXPECT_TRUE(pane_->gui_confCalendars->stringValue().isEmpty());
    EXPECT_EQ(pane_->gui_confSSL->state(), kit::Button::On);
    EXPECT_TRUE(AccountCenter::shared()->accounts().isEmpty());

    // Asked again with OK, and agreed to: the calendars are found over https.
    submit();
    // Found from server and user alone; the tasks are shown, not synced.
    const QString list = pane_->gui_confCalendars->stringValue();
    EXPECT_TRUE(list.contains(QStringLiteral("Work"))) << list.toStdString();
    if (hasTasks()) {
        EXPECT_TRUE(list.contains(QStringLiteral("Chores (tasks only: not synced)")))
            << list.toStdString();
    }
    EXPECT_TRUE(sheetOpen());
    EXPECT_TRUE(AccountCenter::shared()->accounts().isEmpty());

    pane_->gui_confOK->performClick();
    ASSERT_TRUE(waitUntil([&] { return !sheetOpen(); }, kServerWait))
        << pane_->gui_confNotice->stringValue().toStdString();
    const QList<calsync::Account> accounts = AccountCenter::shared()->accounts();
    ASSERT_EQ(accounts.size(), 1);
    const QString id = accounts.first().id;
    // The certificate agreed to is kept for the account, and the URL is https.
    EXPECT_EQ(accounts.first().trustedCertificateSha256, DavServer::certificateSha256());
    EXPECT_EQ(accounts.first().url.scheme(), QStringLiteral("https"));
    // The password is in the Secret Service, not in the list.
    QString why;
    EXPECT_EQ(calsync::SecretStore::lookup(id, &why).value_or(QString()), server_->password());
    QFile list_(AccountCenter::shared()->listPath());
    ASSERT_TRUE(list_.open(QIODevice::ReadOnly));
    if (asksPassword()) {
        EXPECT_FALSE(list_.readAll().contains(server_->password().toUtf8()));
    }

    // A row of the pane with user, server and URL, selected.
    const int row = pane_->gui_sourcesList->selectedRow();
    ASSERT_EQ(pane_->accountOfRow(row), id);
    EXPECT_EQ(pane_->gui_infoView->title(), QStringLiteral("Office"));
    EXPECT_EQ(pane_->gui_userStr->stringValue(), server_->user());
    EXPECT_EQ(pane_->gui_serverStr->stringValue(), QStringLiteral("127.0.0.1"));
    EXPECT_TRUE(pane_->gui_urlStr->stringValue().startsWith(QStringLiteral("https://127.0.0.1:")));
    EXPECT_TRUE(pane_->gui_editSource->isEnabled());
    EXPECT_TRUE(pane_->gui_removeSource->isEnabled());

    // The calendar is a folder named and coloured as on the server, with the
    // server's event; the tasks got none.
    ASSERT_TRUE(waitUntil([&] { return synced(id); }, kServerWait))
        << AccountCenter::shared()->statusText(id).toStdString();
    EXPECT_EQ(eventFiles(id).size(), 1);
    QFile name(workFolder(id) + QStringLiteral("/displayname"));
    ASSERT_TRUE(name.open(QIODevice::ReadOnly));
    EXPECT_EQ(name.readAll().trimmed(), "Work");
    EXPECT_EQ(QDir(store_.path()).entryList({id + QStringLiteral("-chores*")}, QDir::Dirs).size(),
              0);
    EXPECT_TRUE(pane_->gui_configuredLabel->stringValue().startsWith(QStringLiteral("Synced")))
        << pane_->gui_configuredLabel->stringValue().toStdString();

    // The source list shows the account as a group of its own holding the calendar.
    ASSERT_TRUE(waitUntil([&] {
        const CalendarGroupPtr group = sourceListGroup(QStringLiteral("Office"));
        return group && group->calendarWithName(QStringLiteral("Work"));
    }));
}

TEST_P(AccountsWindowTest, FailuresAreShownInTheSheetWithTheirReason) {
    struct Case {
        const char* name;
        QString password;
        int port;  // -1: the server's
        const char* reason;
    };
    std::vector<Case> cases{Case{"nothing listening", server_->password(), 1, "refused"}};
    if (asksPassword())
        cases.push_back(Case{"refused password", QStringLiteral("wrong"), -1, "password"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fillNewAccount(c.password, c.port);
        submit();
        EXPECT_TRUE(sheetOpen());
        EXPECT_FALSE(pane_->gui_confNotice->isHidden());
        EXPECT_TRUE(pane_->gui_confNotice->stringValue().contains(QLatin1String(c.reason),
                                                                  Qt::CaseInsensitive))
            << pane_->gui_confNotice->stringValue().toStdString();
        EXPECT_TRUE(pane_->gui_confCalendars->stringValue().isEmpty());
        pane_->gui_confCancel->performClick();
        EXPECT_FALSE(sheetOpen());
    }
    EXPECT_TRUE(AccountCenter::shared()->accounts().isEmpty());
}

TEST_P(AccountsWindowTest, SyncNowALocalChangeAndARefusedPasswordAskedAgain) {
    const QString id = addAccount();
    ASSERT_FALSE(id.isEmpty());
    ASSERT_TRUE(waitUntil([&] { return synced(id); }, kServerWait));
    ASSERT_TRUE(waitUntil([&] { return sourceListGroup(QStringLiteral("Office")) != nullptr; }));

    // Sync Now from the group's menu fetches what the phone added.
    Phone phone(*server_, server_->calendar());
    ASSERT_TRUE(phone.put(QStringLiteral("lunch-2"), eventIcs("lunch-2", "Lunch")));
    kit::Menu* menu = AccountGroupMenu::menuForGroup(*delegate->calendarSources,
                                                     sourceListGroup(QStringLiteral("Office")));
    ASSERT_NE(menu, nullptr);
    kit::MenuItem* item = menu->itemAtIndex(0);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->representedObject().toString(), id);
    EXPECT_TRUE(item->performAction());
    ASSERT_TRUE(waitUntil([&] { return eventFiles(id).size() == 2; }, kServerWait));
    // The local group has no such menu.
    EXPECT_EQ(AccountGroupMenu::menuForGroup(*delegate->calendarSources,
                                             sourceListGroup(QStringLiteral("Local"))),
              nullptr);

    // An event saved in the window reaches the server shortly after.
    const calstore::StorePtr store = calstore::Store::defaultStore();
    ASSERT_TRUE(waitUntil(
        [&] { return store->calendarWithUID(QFileInfo(workFolder(id)).fileName()) != nullptr; }));
    auto event = std::make_shared<calstore::Event>();
    event->setTitle(QStringLiteral("Written here"));
    event->setStartDate(QDateTime(QDate(2027, 2, 1), QTime(9, 0), QTimeZone::utc()));
    event->setEndDate(QDateTime(QDate(2027, 2, 1), QTime(10, 0), QTimeZone::utc()));
    event->setCalendar(store->calendarWithUID(QFileInfo(workFolder(id)).fileName()));
    QString why;
    ASSERT_TRUE(store->saveEvent(event, calstore::Span::ThisEvent, &why)) << why.toStdString();
    ASSERT_TRUE(waitUntil(
        [&] { return phone.summaries().values().contains(QStringLiteral("Written here")); },
        kServerWait));

    // The server refuses the password kept: the sheet asks for it again, and
    // the one typed there syncs.
    ASSERT_TRUE(waitUntil([&] { return synced(id); }, kServerWait));
    if (!asksPassword()) return;
    ASSERT_TRUE(calsync::SecretStore::store(id, QStringLiteral("Zolt: Office"),
                                            QStringLiteral("stale"), &why));
    AccountCenter::shared()->syncNow(id);
    ASSERT_TRUE(waitUntil([&] { return sheetOpen(); }, kServerWait));
    EXPECT_EQ(pane_->sheetMode(), PrefSources::SheetMode::Edit);
    EXPECT_TRUE(pane_->gui_confNotice->stringValue().contains(QStringLiteral("password")));
    EXPECT_TRUE(AccountCenter::shared()->statusText(id).contains(QStringLiteral("failed")));
    type(pane_->gui_confPassword, server_->password());
    submit();
    pane_->gui_confOK->performClick();
    ASSERT_TRUE(waitUntil([&] { return !sheetOpen(); }, kServerWait));
    ASSERT_TRUE(waitUntil([&] { return synced(id); }, kServerWait))
        << AccountCenter::shared()->statusText(id).toStdString();
    EXPECT_EQ(calsync::SecretStore::lookup(id, &why).value_or(QString()), server_->password());
    EXPECT_EQ(AccountCenter::shared()->accounts().size(), 1);
}

TEST_P(AccountsWindowTest, RemovingAsksThenEmptiesTheStoreButNotTheServer) {
    const QString id = addAccount();
    ASSERT_FALSE(id.isEmpty());
    ASSERT_TRUE(waitUntil([&] { return synced(id) && eventFiles(id).size() == 1; }, kServerWait));
    ASSERT_TRUE(waitUntil([&] { return sourceListGroup(QStringLiteral("Office")) != nullptr; }));

    // Cancelled, nothing goes.
    pane_->gui_removeSource->performClick();
    ASSERT_NE(pane_->removeQuestion(), nullptr);
    pane_->removeQuestion()->buttons().at(1)->performClick();
    EXPECT_EQ(AccountCenter::shared()->accounts().size(), 1);
    EXPECT_TRUE(QFileInfo(workFolder(id)).isDir());

    pane_->gui_removeSource->performClick();
    ASSERT_NE(pane_->removeQuestion(), nullptr);
    pane_->removeQuestion()->buttons().at(0)->performClick();
    EXPECT_TRUE(AccountCenter::shared()->accounts().isEmpty());
    EXPECT_FALSE(QFileInfo(workFolder(id)).exists());
    EXPECT_EQ(pane_->accountOfRow(pane_->numberOfRowsInTableView(pane_->gui_sourcesList) - 1),
              QString());
    ASSERT_TRUE(waitUntil([&] { return sourceListGroup(QStringLiteral("Office")) == nullptr; }));
    // The server keeps everything.
    Phone phone(*server_, server_->calendar());
    EXPECT_EQ(phone.summaries().value(QStringLiteral("meet-1")), QStringLiteral("Team meeting"));
}

TEST_P(AccountsWindowTest, ACalendarVdirsyncerSyncsIsNotTakenASecondTime) {
    testsupport::TempDir vdir;
    const QByteArray config = QStringLiteral(
                                  "[general]\nstatus_path = \"%1/status\"\n\n"
                                  "[pair office]\na = \"office_local\"\n"
                                  "b = \"office_remote\"\n"
                                  "collections = [\"work\"]\n\n"
                                  "[storage office_local]\ntype = \"filesystem\"\n"
                                  "path = \"%1/cal\"\nfileext = \".ics\"\n\n"
                                  "[storage office_remote]\ntype = \"caldav\"\n"
                                  "url = \"%2\"\nusername = \"%3\"\n")
                                  .arg(vdir.path(), server_->root().toString(), server_->user())
                                  .toUtf8();
    ASSERT_TRUE(
        testsupport::writeFile(home_.file(QStringLiteral("config/vdirsyncer/config")), config));
    fillNewAccount(server_->password());
    submit();
    EXPECT_TRUE(pane_->gui_confCalendars->stringValue().contains(
        QStringLiteral("Work (synced by vdirsyncer already: not offered again)")))
        << pane_->gui_confCalendars->stringValue().toStdString();
    pane_->gui_confOK->performClick();
    ASSERT_TRUE(waitUntil([&] { return !sheetOpen(); }, kServerWait));
    const QString id = AccountCenter::shared()->accounts().value(0).id;
    ASSERT_TRUE(waitUntil([&] { return synced(id); }, kServerWait));
    EXPECT_FALSE(QFileInfo(workFolder(id)).exists());
    EXPECT_TRUE(AccountCenter::shared()->statusText(id).contains(QStringLiteral("vdirsyncer")));
}

// A sync that meets a certificate other than the one the account trusts (the
// server's changed) fails with the fingerprint in the account's row and
// asks in the window, once; agreed to, the certificate is kept and the
// account syncs.
TEST_P(AccountsWindowTest, ASyncMeetingAnUntrustedCertificateAsksOnceInTheWindow) {
    const QString id = addAccount();
    ASSERT_FALSE(id.isEmpty());
    ASSERT_TRUE(waitUntil([&] { return synced(id) && eventFiles(id).size() == 1; }, kServerWait));
    const auto center = AccountCenter::shared();
    // The account kept as if it had agreed to another certificate.
    auto trustOnly = [&](const QByteArray& sha256) {
        calsync::Account account = *center->account(id);
        account.trustedCertificateSha256 = sha256;
        bool saved = false;
        QObject context;
        center->saveAccount(account, std::nullopt, &context, [&](const QString& why) {
            EXPECT_TRUE(why.isEmpty()) << why.toStdString();
            saved = true;
        });
        return waitUntil([&] { return saved; }, kServerWait);
    };
    const QString fingerprint = calsync::fingerprintText(DavServer::certificateSha256());
    ASSERT_TRUE(trustOnly(QByteArray(64, 'a')));
    ASSERT_TRUE(waitUntil([&] { return pane_->trustQuestion() != nullptr; }, kServerWait));
    EXPECT_TRUE(pane_->trustQuestion()->informativeText().contains(fingerprint));
    EXPECT_TRUE(pane_->trustQuestion()->messageText().contains(QStringLiteral("Office")));
    // The account's row is selected and tells why it did not sync.
    EXPECT_EQ(pane_->accountOfRow(pane_->gui_sourcesList->selectedRow()), id);
    const QString row = pane_->gui_configuredLabel->stringValue();
    EXPECT_TRUE(row.startsWith(QStringLiteral("Sync failed")) && row.contains(fingerprint))
        << row.toStdString();

    // Declined: the next sync fails as well and does not ask again.
    ASSERT_TRUE(answerTrust(false));
    center->syncNow(id);
    ASSERT_TRUE(waitUntil([&] { return !center->isSyncing(id); }, kServerWait));
    EXPECT_EQ(pane_->trustQuestion(), nullptr);
    EXPECT_EQ(center->account(id)->trustedCertificateSha256, QByteArray(64, 'a'));
    EXPECT_EQ(center->status(id).state, calsync::AccountStatus::State::Failed);
    // The events synced before stay.
    EXPECT_EQ(eventFiles(id).size(), 1);

    // Kept anew, the account asks again; agreed to, the certificate is its.
    ASSERT_TRUE(trustOnly(QByteArray(64, 'b')));
    ASSERT_TRUE(answerTrust(true));
    ASSERT_TRUE(waitUntil([&] { return synced(id); }, kServerWait))
        << center->statusText(id).toStdString();
    EXPECT_EQ(center->account(id)->trustedCertificateSha256, DavServer::certificateSha256());
    EXPECT_TRUE(pane_->gui_configuredLabel->stringValue().startsWith(QStringLiteral("Synced")))
        << pane_->gui_configuredLabel->stringValue().toStdString();
}

TEST_P(AccountsWindowTest, ARenamedAccountRetitlesItsGroupAtOnce) {
    const QString id = addAccount();
    ASSERT_FALSE(id.isEmpty());
    ASSERT_TRUE(waitUntil([&] { return synced(id); }, kServerWait));
    ASSERT_TRUE(waitUntil([&] {
        const CalendarGroupPtr group = sourceListGroup(QStringLiteral("Office"));
        return group && group->calendarWithName(QStringLiteral("Work"));
    }));
    // The source list's cell, as it draws the group's row.
    CalendarSourceTFCell cell;
    cell.setObjectValue(
        QVariant::fromValue<SourceListItemPtr>(sourceListGroup(QStringLiteral("Office"))));
    EXPECT_EQ(cell.title(), QStringLiteral("OFFICE"));
    pane_->gui_editSource->performClick();
    ASSERT_TRUE(sheetOpen());
    EXPECT_EQ(pane_->sheetMode(), PrefSources::SheetMode::Edit);
    type(pane_->gui_confDescription, QStringLiteral("Head office"));
    submit();
    pane_->gui_confOK->performClick();
    ASSERT_TRUE(waitUntil([&] { return !sheetOpen(); }, kServerWait))
        << pane_->gui_confNotice->stringValue().toStdString();
    // No sync nor restart needed: the group shows the new title with its calendar.
    EXPECT_EQ(sourceListGroup(QStringLiteral("Office")), nullptr);
    const CalendarGroupPtr group = sourceListGroup(QStringLiteral("Head office"));
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->shortName(), QStringLiteral("HEAD OFFICE"));
    EXPECT_NE(group->calendarWithName(QStringLiteral("Work")), nullptr);
    EXPECT_EQ(pane_->gui_infoView->title(), QStringLiteral("Head office"));
    // The row drawn again shows the new title.
    cell.setObjectValue(QVariant::fromValue<SourceListItemPtr>(group));
    EXPECT_EQ(cell.title(), QStringLiteral("HEAD OFFICE"));
}

// Through a proxy that hurts the server's answers (over https too): the
// account's row shows syncing, then the state with the reason; nothing
// synced is lost, the window goes on meanwhile, and the next good sync
// brings both sides together.
TEST_P(AccountsWindowTest, BadAnswersLeaveAClearErrorInTheRowAndLoseNothing) {
    proxy_ = std::make_unique<synctest::FaultProxy>(server_->root(), synctest::FaultProxy::Rule{},
                                                    /*tls=*/true);
    Phone phone(*server_, server_->calendar());
    ASSERT_TRUE(phone.put(QStringLiteral("b"), eventIcs("b", "first b")));
    const QString id = addAccount();
    ASSERT_FALSE(id.isEmpty());
    const auto center = AccountCenter::shared();
    ASSERT_TRUE(waitUntil([&] { return synced(id) && eventFiles(id).size() == 2; }, kServerWait))
        << center->statusText(id).toStdString();
    ASSERT_TRUE(waitUntil([&] { return sourceListGroup(QStringLiteral("Office")) != nullptr; }));
    kit::MenuItem* syncNow =
        AccountGroupMenu::menuForGroup(*delegate->calendarSources,
                                       sourceListGroup(QStringLiteral("Office")))
            ->itemAtIndex(0);
    ASSERT_NE(syncNow, nullptr);
    ASSERT_FALSE(eventFile(id, QStringLiteral("meet-1")).isEmpty());

    // The main thread's longest pause while the faults are served.
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0, longest = 0;
    QTimer beat;
    QObject::connect(&beat, &QTimer::timeout, [&] {
        longest = std::max(longest, clock.elapsed() - last);
        last = clock.elapsed();
    });
    beat.start(10);

    using synctest::Fault;
    using K = Fault::Kind;
    struct Case {
        const char* name;
        QByteArray method;  // the requests that fail
        Fault fault;
        const char* state;   // how the row begins
        const char* reason;  // in the row, beside the error's own words
    };
    Fault delay = Fault::of(K::Delay);
    delay.delayMs = 1500;
    const Case cases[] = {
        {"a dropped connection", "PROPFIND", Fault::of(K::Drop), "Offline", ""},
        {"a 500 to the listing", "PROPFIND", Fault::answer(500), "Sync failed", "500"},
        {"a 500 to the fetch", "REPORT", Fault::answer(500), "Sync failed", "500"},
        {"a truncated answer", "REPORT", Fault::of(K::Truncate), "Sync failed", ""},
        {"a dropped fetch", "REPORT", Fault::of(K::Drop), "Sync failed", ""},
        {"a slow answer", "REPORT", delay, "Synced", ""},
    };
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A change on each side that a failed sync must not lose.
        const QString here = QStringLiteral("here %1").arg(++round);
        const QString there = QStringLiteral("there %1").arg(round);
        ASSERT_TRUE(testsupport::writeFile(eventFile(id, QStringLiteral("meet-1")),
                                           eventIcs("meet-1", here)));
        ASSERT_TRUE(phone.put(QStringLiteral("b"), eventIcs("b", there)));
        proxy_->setRule([&](const QByteArray& method, const QByteArray&) {
            return method == c.method ? c.fault : Fault{};
        });
        ASSERT_TRUE(waitUntil([&] { return !center->isSyncing(id); }, kServerWait));
        ASSERT_TRUE(syncNow->performAction());
        // The row follows: syncing first, then how it went.
        EXPECT_TRUE(pane_->gui_configuredLabel->stringValue().startsWith(QStringLiteral("Syncing")))
            << pane_->gui_configuredLabel->stringValue().toStdString();
        ASSERT_TRUE(waitUntil([&] { return !center->isSyncing(id); }, kServerWait));
        const QString text = pane_->gui_configuredLabel->stringValue();
        EXPECT_TRUE(text.startsWith(QLatin1String(c.state))) << text.toStdString();
        const calsync::AccountStatus status = center->status(id);
        if (QLatin1String(c.state) != QLatin1String("Synced")) {
            EXPECT_FALSE(status.error.isEmpty());
            EXPECT_TRUE(text.contains(status.error)) << text.toStdString();
            EXPECT_TRUE(text.contains(QLatin1String(c.reason))) << text.toStdString();
        }
        EXPECT_TRUE(status.lastSynced.isValid());
        EXPECT_TRUE(text.contains(QStringLiteral("last synced"))) << text.toStdString();
        // Nothing lost on either side.
        EXPECT_EQ(localSummary(id, QStringLiteral("meet-1")), here);
        EXPECT_EQ(phone.summaries().value(QStringLiteral("b")), there);
        EXPECT_EQ(eventFiles(id).size(), 2);
    }
    beat.stop();
    EXPECT_LT(longest, 1000) << "the main thread stalled";

    proxy_->setRule({});
    ASSERT_TRUE(syncNow->performAction());
    ASSERT_TRUE(waitUntil([&] { return !center->isSyncing(id) && synced(id); }, kServerWait))
        << center->statusText(id).toStdString();
    const QString hereLast = QStringLiteral("here %1").arg(round);
    const QString thereLast = QStringLiteral("there %1").arg(round);
    EXPECT_EQ(localSummary(id, QStringLiteral("b")), thereLast);
    EXPECT_EQ(phone.summaries(), (QMap<QString, QString>{{QStringLiteral("meet-1"), hereLast},
                                                         {QStringLiteral("b"), thereLast}}));
}

// The states the row shows when the server is away and back.
TEST_P(AccountsWindowTest, TheRowShowsOfflineWhileTheServerIsAway) {
    const QString id = addAccount();
    ASSERT_FALSE(id.isEmpty());
    const auto center = AccountCenter::shared();
    ASSERT_TRUE(waitUntil([&] { return synced(id); }, kServerWait));
    server_->stop();
    center->syncNow(id);
    ASSERT_TRUE(waitUntil([&] { return !center->isSyncing(id); }, kServerWait));
    const QString offline = pane_->gui_configuredLabel->stringValue();
    EXPECT_TRUE(offline.startsWith(QStringLiteral("Offline; last synced")))
        << offline.toStdString();
    EXPECT_TRUE(offline.contains(center->status(id).error)) << offline.toStdString();
    EXPECT_EQ(eventFiles(id).size(), 1);
    ASSERT_TRUE(server_->start());
    center->syncNow(id);
    ASSERT_TRUE(waitUntil([&] { return synced(id); }, kServerWait));
    EXPECT_TRUE(pane_->gui_configuredLabel->stringValue().startsWith(QStringLiteral("Synced")));

    // A sync that went through with something amiss (the journal of the last
    // sync cannot be read) says so beside "Synced".
    const QString elsewhere = home_.file(QStringLiteral("elsewhere"));
    ASSERT_TRUE(testsupport::writeFile(elsewhere, "someone's\n"));
    ASSERT_TRUE(QFile::link(elsewhere, calsync::SyncState::pathFor(center->stateFolder(), id) +
                                           QStringLiteral(".sent")));
    center->syncNow(id);
    ASSERT_TRUE(waitUntil(
        [&] {
            return !center->isSyncing(id) &&
                   pane_->gui_configuredLabel->stringValue().contains(
                       QStringLiteral("the journal of the last sync could not be read"));
        },
        kServerWait))
        << pane_->gui_configuredLabel->stringValue().toStdString();
    EXPECT_TRUE(pane_->gui_configuredLabel->stringValue().startsWith(QStringLiteral("Synced")));
}

INSTANTIATE_TEST_SUITE_P(Servers, AccountsWindowTest,
                         ::testing::Values(ServerKind::Radicale, ServerKind::Xandikos),
                         [](const auto& info) {
                             return std::string(synctest::nameOf(info.param));
                         });

}  // namespace
