// The built program (`zolt --sync`) is killed in the middle of a sync, after
// the server took some of the folder's changes, or the folder some of the
// server's, and before the sync saved its state; another device then deletes
// those events. The next sync must take those deletes here too, not send the
// events again, and must send what never reached the server. Against Radicale and Xandikos, through
// the tests' proxy, which holds the last upload for as long as it takes to kill the program.

#include "support/Khal.h"
#include "support/TestSupport.h"
#include "support/dav/DavServers.h"
#include "support/dav/FaultProxy.h"
#include "support/dav/SecretService.h"

#include "platform/sync/IcsMerge.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <signal.h>
#include <functional>
#include <memory>

namespace {

using synctest::DavServer;
using synctest::eventIcs;
using synctest::Phone;
using synctest::ServerKind;

class AccountSyncKilledAfterSendTest : public ::testing::TestWithParam<ServerKind> {
protected:
    void SetUp() override {
        if (!keyring_.running()) GTEST_SKIP() << keyring_.skipReason().toStdString();
        if (testsupport::Khal::program().isEmpty()) GTEST_SKIP() << "khal is not installed";
        server_ = std::make_unique<DavServer>(GetParam());
        if (!server_->installed()) GTEST_SKIP() << server_->skipReason().toStdString();
        ASSERT_TRUE(server_->running()) << server_->skipReason().toStdString();
        proxy_ =
            std::make_unique<synctest::FaultProxy>(server_->root(), synctest::FaultProxy::Rule{});
    }

    // Starts the program with the proxy's loop going.
    void start(QProcess& p, const QStringList& args, const QByteArray& input = {}) const {
        QProcessEnvironment env = dir_.programEnvironment();
        keyring_.addTo(env);
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(ZOLT_APP_BINARY), args);
        p.write(input);
        p.closeWriteChannel();
    }
    // Runs it to its end; its exit code, or -1.
    int zolt(const QStringList& args, const QByteArray& input = {}) {
        QProcess p;
        start(p, args, input);
        if (!testsupport::waitUntil([&] { return p.state() == QProcess::NotRunning; }, 300)) {
            p.kill();
            p.waitForFinished(30000);
            return -1;
        }
        err_ = QString::fromUtf8(p.readAllStandardError());
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }

    QString folder() const {
        const QDir store(dir_.file(QStringLiteral("store")));
        const QStringList folders = store.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        return folders.size() == 1 ? store.filePath(folders.first()) : QString();
    }
    // UID -> file of every event in the folder; `uids` lists each file's UID.
    QMap<QString, QString> localFiles(QStringList* uids = nullptr) const {
        QMap<QString, QString> out;
        const QDir dir(folder());
        for (const QString& name : dir.entryList({QStringLiteral("*.ics")}, QDir::Files)) {
            QFile f(dir.filePath(name));
            if (!f.open(QIODevice::ReadOnly)) continue;
            const QString uid = calsync::IcsMerge::uidOf(f.readAll());
            out.insert(uid, f.fileName());
            if (uids) *uids << uid;
        }
        return out;
    }

    // Both sides hold these events, each once, and khal lists them.
    void expectBothSides(const QStringList& expected) {
        QStringList here;
        localFiles(&here);
        here.sort();
        EXPECT_EQ(here, expected) << "the folder";
        Phone phone(*server_, server_->calendar());
        QStringList there;
        for (const auto& [href, text] : phone.listing()) there << calsync::IcsMerge::uidOf(text);
        there.sort();
        EXPECT_EQ(there, expected) << "the server";
        testsupport::Khal khal;
        QString error;
        const QString out =
            khal.list(folder(), QStringLiteral("2027-01-01"), 30, &error, QStringLiteral("{uid}|"));
        ASSERT_TRUE(error.isEmpty()) << error.toStdString();
        QStringList listed;
        for (const QString& line : out.split(QLatin1Char('\n')))
            if (line.contains(QLatin1Char('|'))) listed << line.section(QLatin1Char('|'), 0, 0);
        listed.sort();
        EXPECT_EQ(listed, expected) << "khal's list:\n" << out.toStdString();
    }

    // Adds the account on the server's calendar, synced once.
    void addAccount() {
        ASSERT_EQ(zolt({QStringLiteral("--add-account"), proxy_->url().toString(),
                        QStringLiteral("--user"), server_->user(), QStringLiteral("--description"),
                        QStringLiteral("Work")},
                       server_->password().toUtf8() + '\n'),
                  0)
            << err_.toStdString();
        ASSERT_FALSE(folder().isEmpty());
    }

    // Starts a sync, has the proxy hold the first upload `held` picks, and
    // kills the program while it waits for it.
    void syncKilledAtUpload(const std::function<bool(const QByteArray& path)>& held) {
        bool holding = false;
        proxy_->setRule([&](const QByteArray& method, const QByteArray& path) {
            if (method != "PUT" || !held(path)) return synctest::Fault{};
            holding = true;
            return synctest::Fault::of(synctest::Fault::Kind::Silence);
        });
        QProcess sync;
        start(sync, {QStringLiteral("--sync")});
        ASSERT_TRUE(testsupport::waitUntil(
            [&] { return holding || sync.state() == QProcess::NotRunning; }, 300));
        ASSERT_TRUE(holding) << "the sync ended before the upload: "
                             << sync.readAllStandardError().toStdString();
        ::kill(pid_t(sync.processId()), SIGKILL);
        ASSERT_TRUE(sync.waitForFinished(30000));
        ASSERT_EQ(sync.exitStatus(), QProcess::CrashExit);
        proxy_->setRule({});
    }

    synctest::SecretService& keyring_ = synctest::SecretService::shared();
    std::unique_ptr<DavServer> server_;
    std::unique_ptr<synctest::FaultProxy> proxy_;
    testsupport::TempDir dir_;
    QString err_;
};

TEST_P(AccountSyncKilledAfterSendTest, WhatTheServerTookAndAnotherDeviceDeletedIsNotSentAgain) {
    Phone phone(*server_, server_->calendar());
    ASSERT_TRUE(phone.put("a-changed", eventIcs("a-changed", "first", "20270104T100000Z")));
    ASSERT_TRUE(phone.put("d-kept", eventIcs("d-kept", "kept", "20270107T100000Z")));
    ASSERT_NO_FATAL_FAILURE(addAccount());
    ASSERT_EQ(localFiles().keys(), QStringList({"a-changed", "d-kept"}));

    // Sent in the order of their UIDs: a change, a new event, and a new
    // event that never reaches the server.
    ASSERT_TRUE(testsupport::writeFile(localFiles().value("a-changed"),
                                       eventIcs("a-changed", "changed here", "20270104T100000Z")));
    for (const char* uid : {"b-new", "c-held"})
        ASSERT_TRUE(testsupport::writeFile(
            folder() + QLatin1Char('/') + QLatin1String(uid) + QStringLiteral(".ics"),
            eventIcs(uid, uid, "20270105T100000Z")));
    ASSERT_NO_FATAL_FAILURE(
        syncKilledAtUpload([](const QByteArray& path) { return path.contains("c-held"); }));

    // The server took the first two; then another device deletes them.
    const QMap<QString, QString> took = phone.summaries();
    ASSERT_EQ(took, (QMap<QString, QString>{
                        {"a-changed", "changed here"}, {"b-new", "b-new"}, {"d-kept", "kept"}}));
    ASSERT_TRUE(phone.remove("a-changed"));
    ASSERT_TRUE(phone.remove("b-new"));

    ASSERT_EQ(zolt({QStringLiteral("--sync")}), 0) << err_.toStdString();
    expectBothSides({"c-held", "d-kept"});
    // And a sync after it finds nothing to do.
    ASSERT_EQ(zolt({QStringLiteral("--sync")}), 0) << err_.toStdString();
    expectBothSides({"c-held", "d-kept"});
}

TEST_P(AccountSyncKilledAfterSendTest, WhatTheSyncWroteHereAndAnotherDeviceDeletedIsNotSentBack) {
    Phone phone(*server_, server_->calendar());
    for (const char* uid : {"d-kept", "m-changed", "z-both"})
        ASSERT_TRUE(phone.put(uid, eventIcs(uid, "first", "20270104T100000Z")));
    ASSERT_NO_FATAL_FAILURE(addAccount());

    // On the server an event is made and one changed; one is changed on
    // both sides, so that the sync's last upload is the copy it keeps.
    ASSERT_TRUE(phone.put("e-new", eventIcs("e-new", "new there", "20270106T100000Z")));
    ASSERT_TRUE(phone.put("m-changed", eventIcs("m-changed", "changed there", "20270104T100000Z")));
    ASSERT_TRUE(phone.put("z-both", eventIcs("z-both", "the server's", "20270104T100000Z")));
    ASSERT_TRUE(testsupport::writeFile(localFiles().value("z-both"),
                                       eventIcs("z-both", "mine", "20270104T100000Z")));
    ASSERT_NO_FATAL_FAILURE(syncKilledAtUpload([](const QByteArray&) { return true; }));
    // The sync wrote the server's changes here before it died...
    QMap<QString, QString> here = localFiles();
    ASSERT_TRUE(here.contains("e-new"));
    QFile changed(here.value("m-changed"));
    ASSERT_TRUE(changed.open(QIODevice::ReadOnly));
    ASSERT_EQ(synctest::propertyOf(changed.readAll(), "SUMMARY"), QStringLiteral("changed there"));
    // ...and another device deletes both.
    ASSERT_TRUE(phone.remove("e-new"));
    ASSERT_TRUE(phone.remove("m-changed"));

    ASSERT_EQ(zolt({QStringLiteral("--sync")}), 0) << err_.toStdString();
    QStringList uids = localFiles().keys();
    EXPECT_FALSE(uids.contains("e-new"));
    EXPECT_FALSE(uids.contains("m-changed"));
    // The copy of the event changed on both sides is there beside it.
    ASSERT_EQ(uids.size(), 3) << uids.join(QLatin1Char(' ')).toStdString();
    ASSERT_TRUE(uids.contains("d-kept") && uids.contains("z-both"));
    expectBothSides(uids);
}

INSTANTIATE_TEST_SUITE_P(Servers, AccountSyncKilledAfterSendTest,
                         ::testing::Values(ServerKind::Radicale, ServerKind::Xandikos),
                         [](const auto& info) {
                             return std::string(synctest::nameOf(info.param));
                         });

}  // namespace
