// Calendar accounts through the real Preferences window and source list,
// against a real Radicale and a real Secret Service (gnome-keyring on a bus
// of the test's own): the account sheet finds the calendars and keeps the
// account, its calendars become folders of the store and a group of the
// source list, Sync Now and a local change reach the server, a refused
// password is asked again, a calendar vdirsyncer syncs is not taken twice,
// and a removal empties the store but not the server.

#include "PrefsTestSupport.h"
#include "support/dav/DavServers.h"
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
#include "platform/sync/SecretStore.h"
#include "prefs/CalSourceInfoView.h"
#include "prefs/LxPrefsController.h"
#include "prefs/PrefSources.h"
#include "sources/AccountGroupMenu.h"

#include <QDir>
#include <QFile>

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

class AccountsWindowTest : public PrefsFixture {
protected:
    void SetUp() override {
        if (!keyring().running()) GTEST_SKIP() << keyring().skipReason().toStdString();
        server_ = std::make_unique<DavServer>(ServerKind::Radicale);
        if (!server_->installed()) GTEST_SKIP() << server_->skipReason().toStdString();
        ASSERT_TRUE(server_->running()) << server_->skipReason().toStdString();
        ASSERT_TRUE(server_->makeCalendar(QStringLiteral("chores"), QStringLiteral("Chores"),
                                          QStringLiteral("#00AA00"), {QStringLiteral("VTODO")}));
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
    // The "+" button's sheet, filled as a user fills it.
    void fillNewAccount(const QString& password, int port = -1) {
        pane_->gui_addSource->performClick();
        ASSERT_TRUE(sheetOpen());
        type(pane_->gui_confDescription, QStringLiteral("Office"));
        type(pane_->gui_confServer, QStringLiteral("127.0.0.1"));
        if (pane_->gui_confSSL->state() == kit::Button::On) pane_->gui_confSSL->performClick();
        type(pane_->gui_confPort, QString::number(port > 0 ? port : server_->root().port()));
        type(pane_->gui_confPath, QStringLiteral("/"));
        type(pane_->gui_confUser, server_->user());
        type(pane_->gui_confPassword, password);
    }
    bool waitForAnswer() {
        return waitUntil([&] { return !pane_->connectorIsRunning(); }, kServerWait);
    }
    // Adds the account through the sheet; answers its ID.
    QString addAccount() {
        fillNewAccount(server_->password());
        pane_->gui_confOK->performClick();
        EXPECT_TRUE(waitForAnswer());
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
    testsupport::TempDir store_;
    testsupport::TempDir home_;
    testsupport::ScopedEnv defaults_{"ZOLT_DEFAULTS", home_.file(QStringLiteral("Defaults.plist"))};
    testsupport::ScopedEnv config_{"XDG_CONFIG_HOME", home_.file(QStringLiteral("config"))};
    testsupport::ScopedEnv state_{"XDG_STATE_HOME", home_.file(QStringLiteral("state"))};
    PrefSources* pane_ = nullptr;
};

TEST_F(AccountsWindowTest, TheSheetFindsTheCalendarsAndTheAccountBecomesAGroupOfFolders) {
    fillNewAccount(server_->password());
    pane_->gui_confOK->performClick();
    ASSERT_TRUE(waitForAnswer());
    // Found from server and user alone; the tasks are shown, not synced.
    const QString list = pane_->gui_confCalendars->stringValue();
    EXPECT_TRUE(list.contains(QStringLiteral("Work"))) << list.toStdString();
    EXPECT_TRUE(list.contains(QStringLiteral("Chores (tasks only: not synced)")))
        << list.toStdString();
    EXPECT_TRUE(sheetOpen());
    EXPECT_TRUE(AccountCenter::shared()->accounts().isEmpty());

    pane_->gui_confOK->performClick();
    ASSERT_TRUE(waitUntil([&] { return !sheetOpen(); }, kServerWait))
        << pane_->gui_confNotice->stringValue().toStdString();
    const QList<calsync::Account> accounts = AccountCenter::shared()->accounts();
    ASSERT_EQ(accounts.size(), 1);
    const QString id = accounts.first().id;
    // The password is in the Secret Service, not in the list.
    QString why;
    EXPECT_EQ(calsync::SecretStore::lookup(id, &why).value_or(QString()), server_->password());
    QFile list_(AccountCenter::shared()->listPath());
    ASSERT_TRUE(list_.open(QIODevice::ReadOnly));
    EXPECT_FALSE(list_.readAll().contains(server_->password().toUtf8()));

    // A row of the pane with user, server and URL, selected.
    const int row = pane_->gui_sourcesList->selectedRow();
    ASSERT_EQ(pane_->accountOfRow(row), id);
    EXPECT_EQ(pane_->gui_infoView->title(), QStringLiteral("Office"));
    EXPECT_EQ(pane_->gui_userStr->stringValue(), server_->user());
    EXPECT_EQ(pane_->gui_serverStr->stringValue(), QStringLiteral("127.0.0.1"));
    EXPECT_TRUE(pane_->gui_urlStr->stringValue().startsWith(QStringLiteral("http://127.0.0.1:")));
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

TEST_F(AccountsWindowTest, FailuresAreShownInTheSheetWithTheirReason) {
    struct Case {
        const char* name;
        QString password;
        int port;  // -1: the server's
        const char* reason;
    };
    for (const Case& c : {Case{"refused password", QStringLiteral("wrong"), -1, "password"},
                          Case{"nothing listening", server_->password(), 1, "refused"}}) {
        SCOPED_TRACE(c.name);
        fillNewAccount(c.password, c.port);
        pane_->gui_confOK->performClick();
        ASSERT_TRUE(waitForAnswer());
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

TEST_F(AccountsWindowTest, SyncNowALocalChangeAndARefusedPasswordAskedAgain) {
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
    ASSERT_TRUE(calsync::SecretStore::store(id, QStringLiteral("Zolt: Office"),
                                            QStringLiteral("stale"), &why));
    AccountCenter::shared()->syncNow(id);
    ASSERT_TRUE(waitUntil([&] { return sheetOpen(); }, kServerWait));
    EXPECT_EQ(pane_->sheetMode(), PrefSources::SheetMode::Edit);
    EXPECT_TRUE(pane_->gui_confNotice->stringValue().contains(QStringLiteral("password")));
    EXPECT_TRUE(AccountCenter::shared()->statusText(id).contains(QStringLiteral("failed")));
    type(pane_->gui_confPassword, server_->password());
    pane_->gui_confOK->performClick();
    ASSERT_TRUE(waitForAnswer());
    pane_->gui_confOK->performClick();
    ASSERT_TRUE(waitUntil([&] { return !sheetOpen(); }, kServerWait));
    ASSERT_TRUE(waitUntil([&] { return synced(id); }, kServerWait))
        << AccountCenter::shared()->statusText(id).toStdString();
    EXPECT_EQ(calsync::SecretStore::lookup(id, &why).value_or(QString()), server_->password());
    EXPECT_EQ(AccountCenter::shared()->accounts().size(), 1);
}

TEST_F(AccountsWindowTest, RemovingAsksThenEmptiesTheStoreButNotTheServer) {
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

TEST_F(AccountsWindowTest, ACalendarVdirsyncerSyncsIsNotTakenASecondTime) {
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
    pane_->gui_confOK->performClick();
    ASSERT_TRUE(waitForAnswer());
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

}  // namespace
