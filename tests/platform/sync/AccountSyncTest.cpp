#include "support/dav/DavServers.h"
#include "support/dav/FaultProxy.h"

#include "support/LoopbackServer.h"
#include "support/TestSupport.h"

#include "platform/sync/AccountSync.h"
#include "platform/sync/DavXml.h"
#include "platform/sync/IcsMerge.h"
#include "platform/sync/SyncState.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <atomic>
#include <thread>

using calsync::AccountSync;
using calsync::Discovery;
using synctest::DavServer;
using synctest::eventIcs;
using synctest::Phone;
using synctest::propertyOf;
using synctest::ServerKind;

namespace {

// Runs `job` on a thread of its own, as the program does, while the main
// thread's loop goes on (the fault proxy lives there).
template <typename Job>
auto offMain(Job job) {
    std::atomic<bool> done{false};
    decltype(job()) out;
    std::thread worker([&] {
        out = job();
        done = true;
    });
    const bool finished = testsupport::waitUntil([&] { return done.load(); }, 600);
    worker.join();
    EXPECT_TRUE(finished);
    return out;
}

class AccountSyncTest : public ::testing::TestWithParam<ServerKind> {
protected:
    void SetUp() override {
        server_ = std::make_unique<DavServer>(GetParam());
        if (!server_->installed()) GTEST_SKIP() << server_->skipReason().toStdString();
        ASSERT_TRUE(server_->running()) << server_->skipReason().toStdString();
    }

    AccountSync::Settings settings(const QUrl& url = {}) const {
        AccountSync::Settings s;
        s.accountId = QStringLiteral("acct");
        s.url = url.isEmpty() ? server_->root() : url;
        s.user = server_->user();
        s.password = server_->password();
        s.storeRoot = store_.path();
        s.stateFolder = state_.path();
        s.timeoutSeconds = 120;
        return s;
    }
    AccountSync::Result sync(double timeout = 120) {
        auto s = settings(root_);
        s.timeoutSeconds = timeout;
        return offMain([s] { return AccountSync(s).run(); });
    }
    // The calendar's folder, for the address the account uses (the server's
    // or the proxy's).
    QString folder() const {
        const QUrl base = root_.isEmpty() ? server_->root() : root_;
        return store_.path() + QLatin1Char('/') +
               AccountSync::folderNameFor(QStringLiteral("acct"),
                                          base.resolved(QUrl(server_->calendar().path())));
    }
    QString statePath() const {
        return calsync::SyncState::pathFor(state_.path(), QStringLiteral("acct"));
    }

    // UID -> file of every event in the calendar's folder.
    QMap<QString, QString> localFiles() const {
        QMap<QString, QString> out;
        const QDir dir(folder());
        for (const QString& name : dir.entryList({QStringLiteral("*.ics")}, QDir::Files)) {
            QFile f(dir.filePath(name));
            if (f.open(QIODevice::ReadOnly))
                out.insert(calsync::IcsMerge::uidOf(f.readAll()), f.fileName());
        }
        return out;
    }
    QByteArray localText(const QString& uid) const {
        QFile f(localFiles().value(uid));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    QMap<QString, QString> localSummaries() const {
        QMap<QString, QString> out;
        const auto files = localFiles();
        for (auto it = files.begin(); it != files.end(); ++it)
            out.insert(it.key(), propertyOf(localText(it.key()), "SUMMARY"));
        return out;
    }
    // Another program writes the file (as khal would).
    void writeLocal(const QString& uid, const QByteArray& text) const {
        QString path = localFiles().value(uid);
        if (path.isEmpty()) path = folder() + QLatin1Char('/') + uid + QStringLiteral(".ics");
        ASSERT_TRUE(testsupport::writeFile(path, text));
    }
    void removeLocal(const QString& uid) const {
        ASSERT_TRUE(QFile::remove(localFiles().value(uid)));
    }

    // Both sides hold the same events, each once.
    void expectBothSides(const QMap<QString, QString>& summaries) {
        Phone phone(*server_, server_->calendar());
        EXPECT_EQ(phone.summaries(), summaries);
        EXPECT_EQ(localSummaries(), summaries);
        EXPECT_EQ(QDir(folder()).entryList({QStringLiteral("*.ics")}, QDir::Files).size(),
                  summaries.size());
    }

    std::unique_ptr<DavServer> server_;
    QUrl root_;  // where the account points; empty: the server itself
    testsupport::TempDir store_;
    testsupport::TempDir state_;
};

TEST_P(AccountSyncTest, FindsTheCalendarsAndDownloadsThemInBatches) {
    // A collection of tasks only is not synced (Xandikos makes none).
    const bool tasksOnly = GetParam() == ServerKind::Radicale;
    if (tasksOnly) {
        ASSERT_TRUE(server_->makeCalendar(QStringLiteral("todo"), QStringLiteral("Chores"),
                                          QStringLiteral("#00FF00FF"), {QStringLiteral("VTODO")}));
    }
    Phone phone(*server_, server_->calendar());
    QMap<QString, QString> expected;
    // More than one calendar-multiget's worth, with what other clients write.
    for (int i = 0; i < 120; ++i) {
        const QString uid = QStringLiteral("ev-%1@phone").arg(i);
        const QString summary = QStringLiteral("Event %1, with; escapes").arg(i);
        ASSERT_TRUE(phone.put(
            uid,
            eventIcs(uid, QStringLiteral("Event %1\\, with\\; escapes").arg(i), "20270105T100000Z",
                     i % 2 ? "X-PHONE-COLOR:blue" : "RRULE:FREQ=WEEKLY;BYDAY=MO,WE;COUNT=5")));
        expected.insert(uid, QStringLiteral("Event %1\\, with\\; escapes").arg(i));
    }

    const Discovery found = offMain([&] {
        calsync::DavClient own(server_->clientOptions());
        return Discovery::run(own, server_->root());
    });
    ASSERT_TRUE(found.ok) << found.error.toStdString();
    QMap<QString, bool> holdsEvents;
    for (const auto& c : found.calendars) holdsEvents.insert(c.displayName, c.holdsEvents());
    QMap<QString, bool> expectedKinds{{"Work", true}};
    if (tasksOnly) expectedKinds.insert("Chores", false);
    EXPECT_EQ(holdsEvents, expectedKinds);

    const auto result = sync();
    ASSERT_TRUE(result.ok) << result.error.toStdString();
    EXPECT_EQ(result.downloaded, 120);
    EXPECT_EQ(result.folders.size(), 1);
    EXPECT_EQ(localSummaries(), expected);
    QFile name(folder() + QStringLiteral("/displayname"));
    ASSERT_TRUE(name.open(QIODevice::ReadOnly));
    EXPECT_EQ(name.readAll().trimmed(), "Work");
    QFile color(folder() + QStringLiteral("/color"));
    ASSERT_TRUE(color.open(QIODevice::ReadOnly));
    EXPECT_EQ(color.readAll().trimmed().left(7), "#FF8800");
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(statePath()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // Nothing changed: nothing moves.
    const auto again = sync();
    EXPECT_TRUE(again.ok);
    EXPECT_EQ(again.downloaded + again.uploaded + again.removedHere + again.removedThere, 0);
}

TEST_P(AccountSyncTest, ChangesOnBothSidesMeetAndNothingIsDoubled) {
    Phone phone(*server_, server_->calendar());
    for (const char* uid : {"a", "b", "c", "d", "e"})
        ASSERT_TRUE(phone.put(uid, eventIcs(uid, QStringLiteral("first %1").arg(uid))));
    ASSERT_TRUE(sync().ok);

    writeLocal("a", eventIcs("a", "changed here"));
    removeLocal("b");
    writeLocal("new-here", eventIcs("new-here", "made here"));
    ASSERT_TRUE(phone.put("c", eventIcs("c", "changed there")));
    ASSERT_TRUE(phone.remove("d"));
    ASSERT_TRUE(phone.put("new-there", eventIcs("new-there", "made there")));

    const auto result = sync();
    ASSERT_TRUE(result.ok) << result.error.toStdString();
    EXPECT_TRUE(result.conflictCopies.isEmpty());
    expectBothSides({{"a", "changed here"},
                     {"c", "changed there"},
                     {"e", "first e"},
                     {"new-here", "made here"},
                     {"new-there", "made there"}});
    const auto again = sync();
    EXPECT_EQ(again.downloaded + again.uploaded + again.removedHere + again.removedThere, 0);
}

TEST_P(AccountSyncTest, AFolderGoneAsAWholeEmptiesNothingOnTheServer) {
    Phone phone(*server_, server_->calendar());
    for (const char* uid : {"a", "b"}) ASSERT_TRUE(phone.put(uid, eventIcs(uid, "kept")));
    ASSERT_TRUE(sync().ok);
    ASSERT_TRUE(QDir(folder()).removeRecursively());
    const auto result = sync();
    ASSERT_TRUE(result.ok) << result.error.toStdString();
    EXPECT_EQ(result.removedThere, 0);
    expectBothSides({{"a", "kept"}, {"b", "kept"}});
}

TEST_P(AccountSyncTest, ConflictsMergeOrKeepBothAndAChangeBeatsADelete) {
    Phone phone(*server_, server_->calendar());
    for (const char* uid : {"props", "same", "gone-there", "gone-here"})
        ASSERT_TRUE(phone.put(uid, eventIcs(uid, "before")));
    ASSERT_TRUE(sync().ok);

    // Different properties: both changes stay.
    writeLocal("props", eventIcs("props", "before", "20270105T100000Z", "LOCATION:Room 4"));
    ASSERT_TRUE(phone.put("props", eventIcs("props", "renamed there")));
    // The same property: the server's stays, the user's becomes a copy.
    writeLocal("same", eventIcs("same", "mine"));
    ASSERT_TRUE(phone.put("same", eventIcs("same", "theirs")));
    // Changed here, removed there; removed here, changed there.
    writeLocal("gone-there", eventIcs("gone-there", "kept here"));
    ASSERT_TRUE(phone.remove("gone-there"));
    removeLocal("gone-here");
    ASSERT_TRUE(phone.put("gone-here", eventIcs("gone-here", "kept there")));

    const auto result = sync();
    ASSERT_TRUE(result.ok) << result.error.toStdString();
    ASSERT_EQ(result.conflictCopies.size(), 1);
    const QString copy = result.conflictCopies.first();
    expectBothSides({{"props", "renamed there"},
                     {"same", "theirs"},
                     {copy, "mine"},
                     {"gone-there", "kept here"},
                     {"gone-here", "kept there"}});
    EXPECT_EQ(propertyOf(phone.get("props"), "LOCATION"), "Room 4");
    EXPECT_EQ(propertyOf(localText("props"), "LOCATION"), "Room 4");
    EXPECT_EQ(propertyOf(localText(copy), calsync::IcsMerge::kConflictProperty), "same");
    const auto again = sync();
    EXPECT_EQ(again.downloaded + again.uploaded + again.removedHere + again.removedThere, 0);
}

TEST_P(AccountSyncTest, CalendarNamesAndColoursTravelBothWays) {
    ASSERT_TRUE(sync().ok);
    // Renamed here (as Zolt or vdirsyncer's metasync writes it), recoloured there.
    ASSERT_TRUE(testsupport::writeFile(folder() + QStringLiteral("/displayname"), "Office\n"));
    calsync::DavClient phone(server_->clientOptions());
    const auto recoloured = phone.send(calsync::DavRequest::xml(
        "PROPPATCH", server_->calendar(),
        calsync::davxml::proppatch(std::nullopt, QStringLiteral("#112233")), {}));
    ASSERT_EQ(recoloured.status, 207);
    ASSERT_TRUE(sync().ok);
    const auto found = offMain([&] {
        calsync::DavClient own(server_->clientOptions());
        return Discovery::run(own, server_->root());
    });
    ASSERT_TRUE(found.ok);
    ASSERT_EQ(found.calendars.size(), 1);
    EXPECT_EQ(found.calendars.first().displayName, "Office");
    QFile color(folder() + QStringLiteral("/color"));
    ASSERT_TRUE(color.open(QIODevice::ReadOnly));
    EXPECT_EQ(color.readAll().trimmed().left(7).toUpper(), "#112233");
    QFile name(folder() + QStringLiteral("/displayname"));
    ASSERT_TRUE(name.open(QIODevice::ReadOnly));
    EXPECT_EQ(name.readAll().trimmed(), "Office");
}

TEST_P(AccountSyncTest, AnUploadRefusedAsStaleIsMergedAndSentAgain) {
    // The phone changes the event between the sync's look and its upload.
    std::atomic<bool> armed{false};
    int puts = 0;
    synctest::FaultProxy proxy(server_->root(), [&](const QByteArray& method, const QByteArray&) {
        synctest::Fault f;
        if (method == "PUT" && armed && puts++ == 0)
            f.before = [&] {
                std::thread([&] {
                    Phone other(*server_, server_->calendar());
                    EXPECT_TRUE(other.put("ev", eventIcs("ev", "renamed there")));
                }).join();
            };
        return f;
    });
    root_ = proxy.url();
    Phone phone(*server_, server_->calendar());
    ASSERT_TRUE(phone.put("ev", eventIcs("ev", "before")));
    ASSERT_TRUE(sync().ok);
    writeLocal("ev", eventIcs("ev", "before", "20270105T100000Z", "LOCATION:Here"));
    armed = true;
    const auto result = sync();
    ASSERT_TRUE(result.ok) << result.error.toStdString();
    EXPECT_GE(puts, 2);
    EXPECT_TRUE(result.conflictCopies.isEmpty());
    const QByteArray there = phone.get("ev");
    EXPECT_EQ(propertyOf(there, "SUMMARY"), "renamed there");
    EXPECT_EQ(propertyOf(there, "LOCATION"), "Here");
    EXPECT_EQ(propertyOf(localText("ev"), "SUMMARY"), "renamed there");
    EXPECT_EQ(propertyOf(localText("ev"), "LOCATION"), "Here");
}

TEST_P(AccountSyncTest, EditsMadeOfflineAreSentWhenTheServerIsBack) {
    Phone phone(*server_, server_->calendar());
    ASSERT_TRUE(phone.put("ev", eventIcs("ev", "before")));
    ASSERT_TRUE(sync().ok);
    server_->stop();
    writeLocal("ev", eventIcs("ev", "edited offline"));
    writeLocal("made-offline", eventIcs("made-offline", "new offline"));
    const auto offline = sync();
    EXPECT_FALSE(offline.ok);
    EXPECT_FALSE(offline.error.isEmpty());
    EXPECT_EQ(localSummaries(),
              (QMap<QString, QString>{{"ev", "edited offline"}, {"made-offline", "new offline"}}));
    ASSERT_TRUE(server_->start());
    ASSERT_TRUE(sync().ok);
    expectBothSides({{"ev", "edited offline"}, {"made-offline", "new offline"}});
}

TEST_P(AccountSyncTest, ASyncKilledBeforeItsStateWasWrittenIsSettledByTheNext) {
    Phone phone(*server_, server_->calendar());
    for (const char* uid : {"a", "b", "c"}) ASSERT_TRUE(phone.put(uid, eventIcs(uid, "first")));
    ASSERT_TRUE(sync().ok);
    QFile saved(statePath());
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QByteArray before = saved.readAll();
    saved.close();
    writeLocal("a", eventIcs("a", "changed here"));
    writeLocal("new-here", eventIcs("new-here", "made here"));
    ASSERT_TRUE(phone.put("b", eventIcs("b", "changed there")));
    ASSERT_TRUE(phone.remove("c"));
    ASSERT_TRUE(sync().ok);
    // As if the program died after the files and before the state.
    ASSERT_TRUE(testsupport::writeFile(statePath(), before));
    const auto repaired = sync();
    ASSERT_TRUE(repaired.ok) << repaired.error.toStdString();
    EXPECT_TRUE(repaired.conflictCopies.isEmpty());
    expectBothSides({{"a", "changed here"}, {"b", "changed there"}, {"new-here", "made here"}});
}

TEST_P(AccountSyncTest, BadAnswersEndInAClearErrorAndLoseNothing) {
    synctest::FaultProxy proxy(server_->root(), {});
    root_ = proxy.url();
    Phone phone(*server_, server_->calendar());
    for (const char* uid : {"a", "b"}) ASSERT_TRUE(phone.put(uid, eventIcs(uid, "first")));
    ASSERT_TRUE(sync(5).ok);

    using synctest::Fault;
    using K = Fault::Kind;
    struct Case {
        const char* name;
        QByteArray method;  // the requests that fail
        Fault fault;
    };
    const Case cases[] = {
        {"a 500 to the listing", "PROPFIND", Fault::answer(500)},
        {"a 500 to the fetch", "REPORT", Fault::answer(500)},
        {"garbage XML", "REPORT", Fault::of(K::Garbage)},
        {"a truncated answer", "REPORT", Fault::of(K::Truncate)},
        {"a dropped connection", "REPORT", Fault::of(K::Drop)},
        {"no answer at all", "REPORT", Fault::of(K::Silence)},
        {"a redirect loop", "PROPFIND", Fault::answer(301, "/loop/")},
        {"a redirect to another host", "PROPFIND", Fault::answer(302, "http://127.0.0.2:1/")},
    };
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A change on each side that the failed sync must not lose.
        const QString here = QStringLiteral("here %1").arg(++round);
        const QString there = QStringLiteral("there %1").arg(round);
        writeLocal("a", eventIcs("a", here));
        ASSERT_TRUE(phone.put("b", eventIcs("b", there)));
        proxy.setRule([&](const QByteArray& method, const QByteArray&) {
            return method == c.method ? c.fault : synctest::Fault{};
        });
        const auto result = sync(5);
        EXPECT_FALSE(result.ok);
        EXPECT_FALSE(result.error.isEmpty());
        EXPECT_EQ(localSummaries().value("a"), here);
        EXPECT_EQ(phone.summaries().value("b"), there);
    }
    proxy.setRule({});
    const auto healed = sync(5);
    ASSERT_TRUE(healed.ok) << healed.error.toStdString();
    expectBothSides({{"a", QStringLiteral("here %1").arg(round)},
                     {"b", QStringLiteral("there %1").arg(round)}});
}

// Over https, a certificate the system does not trust stops the sync and is
// named by its fingerprint; once the user agreed to that one, the sync runs.
TEST(AccountSyncTls, AnUntrustedCertificateIsUsedOnlyOnceAgreedTo) {
    DavServer server(ServerKind::Radicale, /*tls=*/true);
    if (!server.installed()) GTEST_SKIP() << server.skipReason().toStdString();
    ASSERT_TRUE(server.running()) << server.skipReason().toStdString();
    Phone phone(server, server.calendar());
    ASSERT_TRUE(phone.put("ev", eventIcs("ev", "over TLS")));
    testsupport::TempDir store, state;
    AccountSync::Settings s;
    s.accountId = QStringLiteral("tls");
    s.url = server.root();
    s.user = server.user();
    s.password = server.password();
    s.storeRoot = store.path();
    s.stateFolder = state.path();
    const auto refused = offMain([s] { return AccountSync(s).run(); });
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.failure, calsync::DavResponse::Failure::Tls);
    EXPECT_EQ(refused.certificateSha256, DavServer::certificateSha256());
    EXPECT_TRUE(QDir(store.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());

    // Another certificate's fingerprint does not open the door.
    s.trustedCertificateSha256 = QByteArray(64, 'a');
    EXPECT_EQ(offMain([s] { return AccountSync(s).run(); }).failure,
              calsync::DavResponse::Failure::Tls);

    s.trustedCertificateSha256 = refused.certificateSha256;
    const auto agreed = offMain([s] { return AccountSync(s).run(); });
    ASSERT_TRUE(agreed.ok) << agreed.error.toStdString();
    EXPECT_EQ(agreed.downloaded, 1);
}

INSTANTIATE_TEST_SUITE_P(Servers, AccountSyncTest,
                         ::testing::Values(ServerKind::Radicale, ServerKind::Xandikos),
                         [](const auto& info) {
                             return std::string(synctest::nameOf(info.param));
                         });

}  // namespace
