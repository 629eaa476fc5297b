// Calendars of an account made, renamed, recoloured and deleted through the
// real main window, against a real Radicale and a real Xandikos and a real
// Secret Service: the Add menu's item of the account's group makes the
// calendar on the server, the sheet's and the list's changes reach it, and a
// deletion asks first, says it deletes on the server too, and keeps the
// calendar with the reason when the server changed it meanwhile.

#include "PrefsTestSupport.h"
#include "support/dav/DavServers.h"
#include "support/dav/SecretService.h"

#include "data/AccountCenter.h"
#include "data/CalendarSources.h"
#include "platform/kit/Alert.h"
#include "platform/kit/Button.h"
#include "platform/kit/ColorWell.h"
#include "platform/kit/Menu.h"
#include "platform/kit/MenuItem.h"
#include "platform/kit/TextField.h"
#include "platform/store/Store.h"
#include "platform/sync/AccountSync.h"
#include "platform/sync/SyncState.h"
#include "sources/CalendarSheetController.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <optional>
#include <thread>

namespace {

using namespace prefstest;
using synctest::DavServer;
using synctest::eventIcs;
using synctest::Phone;
using synctest::ServerKind;
using testsupport::waitUntil;

constexpr double kServerWait = 60;

QString trimmedFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()).trimmed() : QString();
}

class AccountCalendarsWindowTest : public PrefsFixture,
                                   public ::testing::WithParamInterface<ServerKind> {
protected:
    void SetUp() override {
        if (!synctest::SecretService::shared().running())
            GTEST_SKIP() << synctest::SecretService::shared().skipReason().toStdString();
        server_ = std::make_unique<DavServer>(GetParam());
        if (!server_->installed()) GTEST_SKIP() << server_->skipReason().toStdString();
        ASSERT_TRUE(server_->running()) << server_->skipReason().toStdString();
        PrefsFixture::SetUp();
        calstore::Store::setDefaultStore(calstore::Store::openAt(store_.path()));
        AccountCenter::resetShared();
        makeMainWindow();
        wiring::startAccountSyncs();
        sources_ = delegate->calendarSources.get();

        calsync::Account account;
        account.id = calsync::AccountList::newId();
        account.description = QStringLiteral("Office");
        account.url = server_->root();
        account.user = server_->user();
        QObject context;
        std::optional<QString> saved;
        AccountCenter::shared()->saveAccount(account, server_->password(), &context,
                                             [&](const QString& why) { saved = why; });
        ASSERT_TRUE(waitUntil([&] { return saved.has_value(); }, kServerWait));
        ASSERT_TRUE(saved->isEmpty()) << saved->toStdString();
        id_ = account.id;
        ASSERT_TRUE(waitUntil(
            [&] {
                const CalendarGroupPtr g = group();
                return synced() && g && g->calendarWithName(QStringLiteral("Work"));
            },
            kServerWait))
            << AccountCenter::shared()->statusText(id_).toStdString();
    }
    void TearDown() override {
        if (server_ && server_->running()) {
            waitUntil([&] { return !AccountCenter::shared()->isSyncing(id_); }, kServerWait);
            CalendarSheetController::resetSharedWinController();
            AccountCenter::resetShared();
            PrefsFixture::TearDown();
            calstore::Store::setDefaultStore(nullptr);
        }
    }

    CalendarGroupPtr group() const { return sources_->allCalendarGroups().value(id_); }
    bool synced() const {
        const auto center = AccountCenter::shared();
        return !center->isSyncing(id_) &&
               center->status(id_).state == calsync::AccountStatus::State::Synced;
    }
    // The calendars of the group with that title.
    QList<CalendarPtr> listed(const QString& title) const {
        QList<CalendarPtr> out;
        if (const CalendarGroupPtr g = group())
            for (const CalendarPtr& c : g->calendars())
                if (c->title() == title) out << c;
        return out;
    }
    // The server's calendar of that store folder, as it lists it now.
    std::optional<calsync::RemoteCalendar> onServer(const QString& uid) const {
        std::optional<calsync::Discovery> found;
        std::thread([&] {
            calsync::DavClient client(server_->clientOptions());
            found = calsync::Discovery::run(client, server_->root());
        }).join();
        EXPECT_TRUE(found && found->ok);
        for (const calsync::RemoteCalendar& c : found->calendars)
            if (calsync::AccountSync::folderNameFor(id_, c.url) == uid) return c;
        return std::nullopt;
    }
    QString folder(const QString& uid) const { return store_.path() + QLatin1Char('/') + uid; }

    CalendarSheetController* sheet() const {
        return CalendarSheetController::sharedWinController();
    }
    kit::Alert* message() const { return mainWindow->shownMessage(); }

    std::unique_ptr<DavServer> server_;
    testsupport::TempDir store_;
    testsupport::TempDir home_;
    testsupport::ScopedEnv defaults_{"ZOLT_DEFAULTS", home_.file(QStringLiteral("Defaults.plist"))};
    testsupport::ScopedEnv config_{"XDG_CONFIG_HOME", home_.file(QStringLiteral("config"))};
    testsupport::ScopedEnv state_{"XDG_STATE_HOME", home_.file(QStringLiteral("state"))};
    CalendarSources* sources_ = nullptr;
    QString id_;
};

TEST_P(AccountCalendarsWindowTest, ACalendarIsMadeRenamedRecolouredAndDeletedOnTheServer) {
    // Made: the Add menu's item of the account's group takes a new calendar,
    // and its sheet's OK makes it on the server, listed once.
    mainWindow->updateAddMenuWithCalendarGroups();
    kit::MenuItem* add = nullptr;
    for (int i = 0; i < mainWindow->addMenu()->numberOfItems(); ++i)
        if (mainWindow->addMenu()->itemAtIndex(i)->representedObject() == QStringLiteral("Office"))
            add = mainWindow->addMenu()->itemAtIndex(i);
    ASSERT_NE(add, nullptr);
    EXPECT_TRUE(add->validate());
    ASSERT_TRUE(add->performAction());
    ASSERT_TRUE(sheet()->isEditSheetUp());
    sheet()->nameField()->setStringValue(QStringLiteral("Trips"));
    sheet()->controlTextDidChange(sheet()->nameField());
    sheet()->colorWell()->setColor(QColor(0x33, 0x66, 0xCC));
    sheet()->colorChanged(nullptr);
    sheet()->okButton()->performClick();
    EXPECT_FALSE(sheet()->isEditSheetUp());
    ASSERT_TRUE(waitUntil(
        [&] {
            const QList<CalendarPtr> trips = listed(QStringLiteral("Trips"));
            return trips.size() == 1 && !trips.first()->isNew() && synced();
        },
        kServerWait))
        << AccountCenter::shared()->statusText(id_).toStdString();
    const CalendarPtr trips = listed(QStringLiteral("Trips")).first();
    const QString uid = trips->uid();
    auto remote = onServer(uid);
    ASSERT_TRUE(remote);
    EXPECT_EQ(remote->displayName, QStringLiteral("Trips"));
    EXPECT_EQ(remote->color.left(7).toUpper(), QStringLiteral("#3366CC"));
    EXPECT_EQ(trimmedFile(folder(uid) + QStringLiteral("/displayname")), QStringLiteral("Trips"));
    EXPECT_EQ(listed(QStringLiteral("Trips")).size(), 1);

    // Renamed in the list: the folder's name file, then the server.
    ASSERT_TRUE(sources_->updateNameOf(trips, QStringLiteral("Journeys")));
    EXPECT_EQ(trimmedFile(folder(uid) + QStringLiteral("/displayname")),
              QStringLiteral("Journeys"));
    ASSERT_TRUE(waitUntil(
        [&] {
            const auto r = onServer(uid);
            return r && r->displayName == QStringLiteral("Journeys");
        },
        kServerWait));

    // Recoloured in its sheet: the folder's colour file, then the server.
    sources_->ensureCalendarIsSelected(trips);
    sources_->entryEdit();
    ASSERT_TRUE(sheet()->isEditSheetUp());
    sheet()->colorWell()->setColor(QColor(0xAA, 0x00, 0x00));
    sheet()->colorChanged(nullptr);
    sheet()->okButton()->performClick();
    EXPECT_EQ(trimmedFile(folder(uid) + QStringLiteral("/color")).left(7).toUpper(),
              QStringLiteral("#AA0000"));
    ASSERT_TRUE(waitUntil(
        [&] {
            const auto r = onServer(uid);
            return r && r->color.left(7).toUpper() == QStringLiteral("#AA0000");
        },
        kServerWait));

    // Deleting asks first and says the server loses it too; Cancel keeps all.
    ASSERT_TRUE(waitUntil([&] { return synced(); }, kServerWait));
    sources_->ensureCalendarIsSelected(trips);
    sources_->deleteEntry();
    ASSERT_TRUE(sheet()->isDeleteSheetUp());
    EXPECT_TRUE(sheet()->deleteText()->stringValue().contains(
        QStringLiteral("deleted on the server of the account “Office” too")))
        << sheet()->deleteText()->stringValue().toStdString();
    sheet()->cancelDeletePressed(nullptr);
    EXPECT_FALSE(sheet()->isDeleteSheetUp());

    // The phone adds an event first: the calendar stays on both sides, and
    // the window says why; the sync after brings the phone's event.
    Phone phone(*server_, remote->url);
    ASSERT_TRUE(phone.put(QStringLiteral("oslo"), eventIcs("oslo", "Oslo")));
    sources_->ensureCalendarIsSelected(trips);
    sources_->deleteEntry();
    ASSERT_TRUE(sheet()->isDeleteSheetUp());
    sheet()->deleteButton()->performClick();
    ASSERT_TRUE(waitUntil([&] { return message() != nullptr; }, kServerWait));
    EXPECT_EQ(message()->messageText(),
              QStringLiteral("The calendar \"Journeys\" was not deleted"));
    EXPECT_TRUE(message()->informativeText().contains(QStringLiteral("changed on the server")))
        << message()->informativeText().toStdString();
    EXPECT_EQ(listed(QStringLiteral("Journeys")).size(), 1);
    EXPECT_TRUE(onServer(uid));
    EXPECT_TRUE(QFileInfo(folder(uid)).isDir());
    message()->buttons().front()->performClick();
    ASSERT_TRUE(waitUntil(
        [&] {
            return synced() &&
                   QDir(folder(uid)).entryList({QStringLiteral("*.ics")}, QDir::Files).size() == 1;
        },
        kServerWait));

    // Asked again and agreed: gone from the server, then from the store, the
    // list and the sync state.
    sources_->ensureCalendarIsSelected(trips);
    sources_->deleteEntry();
    ASSERT_TRUE(sheet()->isDeleteSheetUp());
    sheet()->deleteButton()->performClick();
    ASSERT_TRUE(waitUntil([&] { return !QFileInfo::exists(folder(uid)); }, kServerWait));
    EXPECT_FALSE(onServer(uid));
    EXPECT_TRUE(listed(QStringLiteral("Journeys")).isEmpty());
    EXPECT_EQ(message(), nullptr);
    const calsync::SyncState state = calsync::SyncState::load(
        calsync::SyncState::pathFor(AccountCenter::shared()->stateFolder(), id_));
    for (const auto& c : state.collections) EXPECT_NE(c.folder, uid);
    // The account's other calendar stays.
    EXPECT_EQ(listed(QStringLiteral("Work")).size(), 1);
}

INSTANTIATE_TEST_SUITE_P(Servers, AccountCalendarsWindowTest,
                         ::testing::Values(ServerKind::Radicale, ServerKind::Xandikos),
                         [](const auto& info) {
                             return std::string(synctest::nameOf(info.param));
                         });

}  // namespace
