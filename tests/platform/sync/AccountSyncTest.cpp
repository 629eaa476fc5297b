#include "support/dav/DavServers.h"
#include "support/dav/FaultProxy.h"

#include "support/LoopbackServer.h"
#include "support/TestSupport.h"

#include "platform/sync/AccountSync.h"
#include "platform/sync/DavXml.h"
#include "platform/sync/IcsMerge.h"
#include "platform/sync/SyncJournal.h"
#include "platform/sync/SyncState.h"

#include "platform/store/ChangeRecord.h"
#include "platform/store/Store.h"
#include "platform/store/StoreIndex.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <atomic>
#include <cstring>
#include <functional>
#include <optional>
#include <thread>
#include <vector>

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

TEST_P(AccountSyncTest, FindsTheCalendarsAndDownloadsEveryEvent) {
    // A collection of tasks only is not synced (Xandikos makes none).
    const bool tasksOnly = GetParam() == ServerKind::Radicale;
    if (tasksOnly) {
        ASSERT_TRUE(server_->makeCalendar(QStringLiteral("todo"), QStringLiteral("Chores"),
                                          QStringLiteral("#00FF00FF"), {QStringLiteral("VTODO")}));
    }
    Phone phone(*server_, server_->calendar());
    QMap<QString, QString> expected;
    // Many events, with what other clients write.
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

// An event made here and sent is then changed and removed on the server
// before the next sync (the server's list of changes since the sync's last
// look may then not name it at all): it goes here too.
TEST_P(AccountSyncTest, AnEventSentAndThenRemovedThereGoesHereToo) {
    Phone phone(*server_, server_->calendar());
    ASSERT_TRUE(phone.put("kept", eventIcs("kept", "kept")));
    ASSERT_TRUE(sync().ok);
    writeLocal("made-here", eventIcs("made-here", "made here"));
    ASSERT_TRUE(sync().ok);
    ASSERT_EQ(phone.summaries().value("made-here"), "made here");
    ASSERT_TRUE(phone.put("made-here", eventIcs("made-here", "changed there")));
    ASSERT_TRUE(phone.remove("made-here"));
    const auto result = sync();
    ASSERT_TRUE(result.ok) << result.error.toStdString();
    expectBothSides({{"kept", "kept"}});
    const auto again = sync();
    EXPECT_EQ(again.downloaded + again.uploaded + again.removedHere + again.removedThere, 0);
}

// The user moves an event of an account's calendar; the server changes its
// place meanwhile, and the sync brings that here. The user's change is one
// step to undo, the sync's writes none; the undo takes the time back and
// keeps the server's place, and the next sync sends exactly that.
TEST_P(AccountSyncTest, AnUndoAfterASyncKeepsTheServersChangeAndIsSent) {
    Phone phone(*server_, server_->calendar());
    ASSERT_TRUE(phone.put("talk", eventIcs("talk", "Talk", "20270105T100000Z",
                                           "LOCATION:Room 1\r\nX-SERVER-TAG:keep")));
    ASSERT_TRUE(sync().ok);
    const calstore::StorePtr store = calstore::Store::openAt(store_.path());
    ASSERT_TRUE(store);
    const QDateTime start(QDate(2027, 1, 5), QTime(10, 0), Qt::UTC);
    const auto events =
        store->eventsWithPredicate(calstore::Store::eventPredicateWithStartDateEndDateCalendars(
            start.addDays(-1), start.addDays(1), store->calendars()));
    ASSERT_EQ(events.size(), 1);
    auto move = std::make_shared<calstore::ChangeRecord>();
    {
        calstore::RecordingScope scope(move);
        const calstore::EventPtr& talk = events.first();
        talk->setStartDate(start.addSecs(7200));
        talk->setEndDate(start.addSecs(10800));
        ASSERT_TRUE(store->saveEvent(talk, calstore::Span::ThisEvent));
    }
    ASSERT_EQ(move->files().size(), 1u);

    // The sync runs on its own thread, in no action of the user.
    ASSERT_TRUE(sync().ok);
    EXPECT_EQ(move->files().size(), 1u) << "the sync's writes are no step";
    QByteArray there = phone.get("talk");
    ASSERT_FALSE(there.isEmpty());
    there.replace("LOCATION:Room 1", "LOCATION:Room 9");
    ASSERT_TRUE(phone.put("talk", there));
    ASSERT_TRUE(sync().ok);
    ASSERT_EQ(propertyOf(localText("talk"), "LOCATION"), QStringLiteral("Room 9"));

    store->rescan();
    const auto outcome = store->restore(*move, calstore::RestoreDirection::Undo);
    EXPECT_TRUE(outcome.refused.isEmpty()) << outcome.refused.join(u'\n').toStdString();
    EXPECT_EQ(outcome.merged, 1);
    const QByteArray here = localText("talk");
    EXPECT_EQ(propertyOf(here, "DTSTART"), QStringLiteral("20270105T100000Z"));
    EXPECT_EQ(propertyOf(here, "LOCATION"), QStringLiteral("Room 9"));
    EXPECT_EQ(propertyOf(here, "X-SERVER-TAG"), QStringLiteral("keep"));

    ASSERT_TRUE(sync().ok);
    const QByteArray sent = phone.get("talk");
    EXPECT_EQ(propertyOf(sent, "DTSTART"), QStringLiteral("20270105T100000Z"));
    EXPECT_EQ(propertyOf(sent, "LOCATION"), QStringLiteral("Room 9"));
    expectBothSides({{"talk", "Talk"}});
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

// A calendar of the account as the server lists it now, by its store folder.
std::optional<calsync::RemoteCalendar> calendarOnServer(const DavServer& server,
                                                        const QString& folder) {
    const auto found = offMain([&] {
        calsync::DavClient own(server.clientOptions());
        return Discovery::run(own, server.root());
    });
    EXPECT_TRUE(found.ok) << found.error.toStdString();
    for (const calsync::RemoteCalendar& c : found.calendars)
        if (AccountSync::folderNameFor(QStringLiteral("acct"), c.url) == folder) return c;
    return std::nullopt;
}

QString trimmedFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()).trimmed() : QString();
}

TEST_P(AccountSyncTest, ACalendarMadeRenamedRecolouredAndDeletedHereIsSoOnTheServer) {
    ASSERT_TRUE(sync().ok);
    // Made on the server with its name and colour, and a folder here that
    // holds the same.
    const auto made = offMain([&] {
        return AccountSync(settings())
            .makeCalendar(QStringLiteral("Trips"), QStringLiteral("#3366CC"), {});
    });
    ASSERT_TRUE(made.ok) << made.error.toStdString();
    const QString path = store_.path() + QLatin1Char('/') + made.folder;
    EXPECT_EQ(trimmedFile(path + QStringLiteral("/displayname")), QStringLiteral("Trips"));
    EXPECT_EQ(trimmedFile(path + QStringLiteral("/color")), QStringLiteral("#3366CC"));
    auto trips = calendarOnServer(*server_, made.folder);
    ASSERT_TRUE(trips);
    EXPECT_EQ(trips->displayName, QStringLiteral("Trips"));
    EXPECT_EQ(trips->color.left(7).toUpper(), QStringLiteral("#3366CC"));
    // It syncs as any other: an event written here reaches it.
    ASSERT_TRUE(
        testsupport::writeFile(path + QStringLiteral("/rome.ics"), eventIcs("rome", "Rome")));
    ASSERT_TRUE(sync().ok);
    Phone phone(*server_, trips->url);
    EXPECT_EQ(phone.summaries(), (QMap<QString, QString>{{"rome", "Rome"}}));

    // Renamed and recoloured here (the files the store writes): the next
    // sync sends both, and settles them.
    ASSERT_TRUE(testsupport::writeFile(path + QStringLiteral("/displayname"), "Journeys\n"));
    ASSERT_TRUE(testsupport::writeFile(path + QStringLiteral("/color"), "#AA0000\n"));
    const auto renamed = sync();
    ASSERT_TRUE(renamed.ok) << renamed.error.toStdString();
    trips = calendarOnServer(*server_, made.folder);
    ASSERT_TRUE(trips);
    EXPECT_EQ(trips->displayName, QStringLiteral("Journeys"));
    EXPECT_EQ(trips->color.left(7).toUpper(), QStringLiteral("#AA0000"));
    EXPECT_TRUE(sync().refused.isEmpty());

    // A change on the server since the last sync beats the delete: the
    // calendar stays on both sides, with the reason.
    ASSERT_TRUE(phone.put(QStringLiteral("oslo"), eventIcs("oslo", "Oslo")));
    const auto kept = offMain([&] { return AccountSync(settings()).deleteCalendar(made.folder); });
    EXPECT_FALSE(kept.ok);
    EXPECT_TRUE(kept.error.contains(QStringLiteral("changed on the server")))
        << kept.error.toStdString();
    EXPECT_TRUE(calendarOnServer(*server_, made.folder));
    EXPECT_TRUE(QFileInfo(path).isDir());

    // Once synced, it goes from the server and from the sync state; the
    // folder is left to the store to remove.
    ASSERT_TRUE(sync().ok);
    const auto deleted =
        offMain([&] { return AccountSync(settings()).deleteCalendar(made.folder); });
    ASSERT_TRUE(deleted.ok) << deleted.error.toStdString();
    EXPECT_FALSE(calendarOnServer(*server_, made.folder));
    EXPECT_TRUE(QFileInfo(path).isDir());
    for (const auto& c : calsync::SyncState::load(statePath()).collections)
        EXPECT_NE(c.folder, made.folder);
    ASSERT_TRUE(QDir(path).removeRecursively());
    ASSERT_TRUE(sync().ok);
    EXPECT_FALSE(QFileInfo(path).exists());
    // The account's other calendar is untouched.
    EXPECT_TRUE(calendarOnServer(*server_, QFileInfo(folder()).fileName()));
}

TEST_P(AccountSyncTest, ARefusedRenameSaysWhyAndTheCalendarKeepsTheServersName) {
    synctest::FaultProxy proxy(server_->root(), {});
    root_ = proxy.url();
    ASSERT_TRUE(sync().ok);
    using synctest::Fault;
    struct Case {
        const char* name;
        Fault fault;
        bool refused;  // else: no answer to go by, sent again later
    };
    for (const Case& c : {Case{"forbidden", Fault::answer(403), true},
                          Case{"a server error", Fault::answer(500), false},
                          Case{"a dropped connection", Fault::of(Fault::Kind::Drop), false}}) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(testsupport::writeFile(folder() + QStringLiteral("/displayname"), "Office\n"));
        proxy.setRule([&](const QByteArray& method, const QByteArray&) {
            return method == "PROPPATCH" ? c.fault : Fault{};
        });
        const auto result = sync(5);
        EXPECT_FALSE(result.ok);
        EXPECT_FALSE(result.error.isEmpty());
        EXPECT_EQ(result.refused.size(), c.refused ? 1 : 0);
        // Refused: the server's name, here too; otherwise the new one waits.
        EXPECT_EQ(trimmedFile(folder() + QStringLiteral("/displayname")),
                  c.refused ? QStringLiteral("Work") : QStringLiteral("Office"));
        proxy.setRule({});
        const auto after = sync(5);
        EXPECT_TRUE(after.ok) << after.error.toStdString();
        EXPECT_TRUE(after.refused.isEmpty());
        const auto work = calendarOnServer(*server_, QFileInfo(folder()).fileName());
        ASSERT_TRUE(work);
        EXPECT_EQ(work->displayName, c.refused ? QStringLiteral("Work") : QStringLiteral("Office"));
        if (!c.refused) {
            // Back as it was for the next case.
            ASSERT_TRUE(
                testsupport::writeFile(folder() + QStringLiteral("/displayname"), "Work\n"));
            ASSERT_TRUE(sync(5).ok);
        }
    }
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

// The state as earlier versions wrote it.
QByteArray earlierJson(const calsync::SyncState& state) {
    QJsonObject cols;
    for (auto it = state.collections.begin(); it != state.collections.end(); ++it) {
        QJsonObject items;
        for (auto i = it->items.begin(); i != it->items.end(); ++i)
            items.insert(i.key(),
                         QJsonObject{{QStringLiteral("href"), i->href},
                                     {QStringLiteral("etag"), QString::fromUtf8(i->etag)},
                                     {QStringLiteral("base"), QString::fromUtf8(i->base.text())}});
        cols.insert(it.key(), QJsonObject{{QStringLiteral("folder"), it->folder},
                                          {QStringLiteral("syncToken"), it->syncToken},
                                          {QStringLiteral("ctag"), it->ctag},
                                          {QStringLiteral("items"), items}});
    }
    return QJsonDocument(
               QJsonObject{{QStringLiteral("version"), 1}, {QStringLiteral("collections"), cols}})
        .toJson();
}

TEST_P(AccountSyncTest, AStateKeptByAnEarlierVersionIsReadOnceAndReplaced) {
    Phone phone(*server_, server_->calendar());
    for (const char* uid : {"a", "b", "c", "d"})
        ASSERT_TRUE(phone.put(uid, eventIcs(uid, "first")));
    ASSERT_TRUE(sync().ok);
    const QString earlier = statePath() + QStringLiteral(".json");
    ASSERT_TRUE(
        testsupport::writeFile(earlier, earlierJson(calsync::SyncState::load(statePath()))));
    ASSERT_TRUE(QFile::remove(statePath()));
    // Deletions on each side and a change of a different property on each
    // side: read without the earlier base, they would come back or clash.
    removeLocal("a");
    ASSERT_TRUE(phone.remove("b"));
    writeLocal("c", eventIcs("c", "changed here"));
    ASSERT_TRUE(phone.put("d", eventIcs("d", "changed there")));
    const auto result = sync();
    ASSERT_TRUE(result.ok) << result.error.toStdString();
    EXPECT_TRUE(result.conflictCopies.isEmpty());
    expectBothSides({{"c", "changed here"}, {"d", "changed there"}});
    EXPECT_FALSE(QFileInfo::exists(earlier));
    EXPECT_TRUE(QFileInfo::exists(statePath()));
}

// Servers write an event back in an order of their own (the lines of a time
// zone's rules, the parts of a rule): an event sent by a sync killed before
// its state was written is still the same event, not a conflict.
TEST_P(AccountSyncTest, AnEventTheServerRewroteIsMatchedAfterAKilledSync) {
    ASSERT_TRUE(sync().ok);
    QFile saved(statePath());
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QByteArray before = saved.readAll();
    saved.close();
    const QByteArray text =
        "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Test//Other//EN\r\n"
        "BEGIN:VTIMEZONE\r\nTZID:Europe/Berlin\r\nBEGIN:STANDARD\r\nDTSTART:19701025T030000\r\n"
        "RRULE:FREQ=YEARLY;BYMONTH=10;BYDAY=-1SU\r\nTZOFFSETFROM:+0200\r\nTZOFFSETTO:+0100\r\n"
        "TZNAME:CET\r\nEND:STANDARD\r\nBEGIN:DAYLIGHT\r\nDTSTART:19700329T020000\r\n"
        "RRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU\r\nTZOFFSETFROM:+0100\r\nTZOFFSETTO:+0200\r\n"
        "TZNAME:CEST\r\nEND:DAYLIGHT\r\nEND:VTIMEZONE\r\nBEGIN:VEVENT\r\nUID:berlin\r\n"
        "DTSTAMP:20270101T000000Z\r\nDTSTART;TZID=Europe/Berlin:20270104T090000\r\n"
        "DURATION:PT1H\r\nRRULE:FREQ=WEEKLY;COUNT=6;BYDAY=MO\r\nSUMMARY:Weekly\r\n"
        "BEGIN:VALARM\r\nACTION:DISPLAY\r\nTRIGGER:-PT15M\r\nDESCRIPTION:Soon\r\nEND:VALARM\r\n"
        "END:VEVENT\r\nEND:VCALENDAR\r\n";
    writeLocal("berlin", text);
    ASSERT_TRUE(sync().ok);
    // As if the program died after the upload and before the state.
    ASSERT_TRUE(testsupport::writeFile(statePath(), before));
    const auto repaired = sync();
    ASSERT_TRUE(repaired.ok) << repaired.error.toStdString();
    EXPECT_TRUE(repaired.conflictCopies.isEmpty());
    expectBothSides({{"berlin", "Weekly"}});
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

// The state's stamps vouch for a file at once here (the store's margin for
// a clock tick is for files that may change again within it; these tests
// change a file long after its stamp was taken).
class SettledAtOnce {
public:
    SettledAtOnce() { calstore::detail::StoreIndex::setSettledNsecsForTesting(0); }
    ~SettledAtOnce() { calstore::detail::StoreIndex::setSettledNsecsForTesting(-1); }
    SettledAtOnce(const SettledAtOnce&) = delete;
    SettledAtOnce& operator=(const SettledAtOnce&) = delete;
};

struct FileTimes {
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    timespec changed{};
};

FileTimes timesOf(const QString& path) {
    struct stat st {};
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0) << path.toStdString();
    return {st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
}

bool sameTimes(const FileTimes& a, const FileTimes& b) {
    return a.inode == b.inode && a.size == b.size && a.modified.tv_sec == b.modified.tv_sec &&
           a.modified.tv_nsec == b.modified.tv_nsec && a.changed.tv_sec == b.changed.tv_sec &&
           a.changed.tv_nsec == b.changed.tv_nsec;
}

// With nothing changed on either side the state file is left as it is; an
// event changed on the server is the only one asked for.
TEST_P(AccountSyncTest, NothingChangedWritesNothingAndOneChangeIsFetchedAlone) {
    SettledAtOnce settled;
    synctest::FaultProxy proxy(server_->root(), {});
    root_ = proxy.url();
    QList<int> fetched;  // hrefs per calendar-multiget
    int queries = 0;     // of the whole calendar
    proxy.onRequest = [&](const QByteArray& method, const QByteArray& body) {
        if (method == "REPORT" && body.contains("calendar-multiget"))
            fetched << int(body.count("<d:href>"));
        if (method == "REPORT" && body.contains("calendar-query")) ++queries;
    };
    Phone phone(*server_, server_->calendar());
    QMap<QString, QString> expected;
    for (int i = 0; i < 30; ++i) {
        const QString uid = QStringLiteral("ev-%1").arg(i);
        ASSERT_TRUE(phone.put(uid, eventIcs(uid, QStringLiteral("first %1").arg(i))));
        expected.insert(uid, QStringLiteral("first %1").arg(i));
    }
    const auto first = sync();
    ASSERT_TRUE(first.ok) << first.error.toStdString();
    EXPECT_EQ(first.downloaded, 30);
    EXPECT_EQ(queries, 1);
    EXPECT_TRUE(fetched.isEmpty());
    // The files read once more, and their identities taken.
    ASSERT_TRUE(sync().ok);

    const FileTimes before = timesOf(statePath());
    fetched.clear();
    const auto idle = sync();
    ASSERT_TRUE(idle.ok) << idle.error.toStdString();
    EXPECT_EQ(idle.downloaded + idle.uploaded + idle.removedHere + idle.removedThere, 0);
    EXPECT_TRUE(fetched.isEmpty());
    EXPECT_TRUE(sameTimes(timesOf(statePath()), before)) << "the state was written again";

    ASSERT_TRUE(phone.put("ev-7", eventIcs("ev-7", "changed there")));
    const auto one = sync();
    ASSERT_TRUE(one.ok) << one.error.toStdString();
    EXPECT_EQ(one.downloaded, 1);
    EXPECT_EQ(one.uploaded, 0);
    EXPECT_EQ(fetched, QList<int>{1});
    EXPECT_EQ(queries, 1);
    expected["ev-7"] = QStringLiteral("changed there");
    expectBothSides(expected);
}

// A first sync asks for the whole calendar in one request. A server that
// does not answer it whole is asked the usual way (a listing, then batches),
// and either way every event arrives once and the next sync finds nothing.
TEST_P(AccountSyncTest, AFirstSyncAsksForEverythingAtOnceElseInBatches) {
    synctest::FaultProxy proxy(server_->root(), {});
    root_ = proxy.url();
    int queries = 0, multigets = 0;
    bool query = false;  // the request on its way is the query of everything
    proxy.onRequest = [&](const QByteArray& method, const QByteArray& body) {
        query = method == "REPORT" && body.contains("calendar-query");
        queries += query;
        multigets += method == "REPORT" && body.contains("calendar-multiget");
    };
    Phone phone(*server_, server_->calendar());
    QMap<QString, QString> expected;
    for (int i = 0; i < 8; ++i) {
        const QString uid = QStringLiteral("ev-%1").arg(i);
        ASSERT_TRUE(
            phone.put(uid, eventIcs(uid, QStringLiteral("event %1").arg(i), "20270105T100000Z",
                                    i % 2 ? "" : "RRULE:FREQ=DAILY;COUNT=3")));
        expected.insert(uid, QStringLiteral("event %1").arg(i));
    }
    using synctest::Fault;
    using K = Fault::Kind;
    struct Case {
        const char* name;
        Fault fault;  // to the query of everything
        bool inBatches;
    };
    const Case cases[] = {
        {"answered whole", Fault{}, false},
        {"refused", Fault::answer(500), true},
        {"garbage", Fault::of(K::Garbage), true},
        {"cut short", Fault::of(K::Truncate), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(QDir(folder()).removeRecursively());
        calsync::SyncState::remove(statePath());
        queries = multigets = 0;
        proxy.setRule(
            [&](const QByteArray&, const QByteArray&) { return query ? c.fault : Fault{}; });
        const auto first = sync();
        ASSERT_TRUE(first.ok) << first.error.toStdString();
        EXPECT_EQ(first.downloaded, 8);
        EXPECT_EQ(queries, 1);
        EXPECT_EQ(multigets > 0, c.inBatches);
        expectBothSides(expected);
        proxy.setRule({});
        const auto again = sync();
        ASSERT_TRUE(again.ok) << again.error.toStdString();
        EXPECT_EQ(again.downloaded + again.uploaded + again.removedHere + again.removedThere, 0);
    }
}

// Another program rewrites a file in place, keeping its size, and sets its
// modification time back: the file's change time still shows it, and the
// change is sent.
TEST_P(AccountSyncTest, AFileRewrittenInPlaceWithItsSizeAndTimeKeptIsStillSent) {
    SettledAtOnce settled;
    Phone phone(*server_, server_->calendar());
    ASSERT_TRUE(phone.put("ev", eventIcs("ev", "before")));
    ASSERT_TRUE(phone.put("other", eventIcs("other", "other")));
    ASSERT_TRUE(sync().ok);
    ASSERT_TRUE(sync().ok);  // the identities taken
    const QString path = localFiles().value("ev");
    ASSERT_FALSE(path.isEmpty());
    QByteArray text = localText("ev");
    ASSERT_TRUE(text.contains("SUMMARY:before"));
    text.replace("SUMMARY:before", "SUMMARY:BEFORE");
    const FileTimes was = timesOf(path);
    {
        const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::pwrite(fd, text.constData(), size_t(text.size()), 0), text.size());
        const timespec times[2] = {was.modified, was.modified};
        ASSERT_EQ(::futimens(fd, times), 0);
        ::close(fd);
    }
    const FileTimes now = timesOf(path);
    ASSERT_EQ(now.inode, was.inode);
    ASSERT_EQ(now.size, was.size);
    ASSERT_EQ(now.modified.tv_nsec, was.modified.tv_nsec);
    ASSERT_EQ(now.modified.tv_sec, was.modified.tv_sec);

    const auto result = sync();
    ASSERT_TRUE(result.ok) << result.error.toStdString();
    EXPECT_EQ(result.uploaded, 1);
    expectBothSides({{"ev", "BEFORE"}, {"other", "other"}});
}

// Once a sync found every file where the state says, the next one with
// nothing changed on either side ends without reading the state's events or
// the folder's files; any change on either side still makes it look, and
// each change reaches the other side.
TEST_P(AccountSyncTest, EveryChangeAfterASyncThatFoundAllInPlaceIsCarriedOver) {
    SettledAtOnce settled;
    Phone phone(*server_, server_->calendar());
    QMap<QString, QString> expected;
    for (const char* uid : {"a", "b", "c", "d"}) {
        ASSERT_TRUE(phone.put(uid, eventIcs(uid, "first")));
        expected.insert(QString::fromLatin1(uid), QStringLiteral("first"));
    }
    struct Case {
        const char* name;
        std::function<void()> change;
    };
    const std::vector<Case> cases{
        {"a file added here",
         [&] {
             writeLocal("made", eventIcs("made", "made here"));
             expected.insert("made", "made here");
         }},
        {"a file removed here",
         [&] {
             ASSERT_TRUE(QFile::remove(localFiles().value("b")));
             expected.remove("b");
         }},
        {"an event changed on the server",
         [&] {
             ASSERT_TRUE(phone.put("a", eventIcs("a", "changed there")));
             expected["a"] = "changed there";
         }},
        {"an event removed on the server",
         [&] {
             ASSERT_TRUE(phone.remove("c"));
             expected.remove("c");
         }},
        {"a file written again by another program, its size kept",
         [&] {
             writeLocal("d", eventIcs("d", "FIRST"));
             expected["d"] = "FIRST";
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Synced until a sync found every file in place: the glance of the
        // calendar then holds the print of its folder.
        ASSERT_TRUE(testsupport::waitUntil(
            [&] {
                if (!sync().ok) return false;
                const auto glances = calsync::SyncState::glance(statePath());
                return glances && glances->size() == 1 && glances->first().print.has_value();
            },
            120));
        const FileTimes before = timesOf(statePath());
        const auto idle = sync();
        ASSERT_TRUE(idle.ok) << idle.error.toStdString();
        EXPECT_EQ(idle.downloaded + idle.uploaded + idle.removedHere + idle.removedThere, 0);
        EXPECT_EQ(idle.folders.size(), 1);
        EXPECT_TRUE(sameTimes(timesOf(statePath()), before)) << "the state was written again";

        c.change();
        const auto result = sync();
        ASSERT_TRUE(result.ok) << result.error.toStdString();
        EXPECT_EQ(result.downloaded + result.uploaded + result.removedHere + result.removedThere,
                  1);
        expectBothSides(expected);
    }
}

// A journal of the last sync that cannot be read is told in the sync's
// result (the account's row shows it); the sync goes on, comparing by UID,
// and nothing is lost or doubled.
TEST_P(AccountSyncTest, AJournalThatCannotBeReadIsToldAndTheSyncGoesOn) {
    Phone phone(*server_, server_->calendar());
    for (const char* uid : {"a", "b"}) ASSERT_TRUE(phone.put(uid, eventIcs(uid, "first")));
    ASSERT_TRUE(sync().ok);
    // Not a file of the sync's own: it is not followed.
    const QString elsewhere = state_.path() + QStringLiteral("/elsewhere");
    ASSERT_TRUE(testsupport::writeFile(elsewhere, "someone's\n"));
    ASSERT_TRUE(QFile::link(elsewhere, calsync::SyncJournal::pathFor(statePath())));
    writeLocal("b", eventIcs("b", "changed here"));
    ASSERT_TRUE(phone.put("c", eventIcs("c", "made there")));

    const auto result = sync();
    ASSERT_TRUE(result.ok) << result.error.toStdString();
    ASSERT_EQ(result.errors.size(), 1) << result.errors.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(result.errors.first().startsWith(
        QStringLiteral("the journal of the last sync could not be read")))
        << result.errors.first().toStdString();
    EXPECT_TRUE(result.errors.first().contains(QStringLiteral("compared by UID")));
    EXPECT_EQ(result.uploaded, 1);
    EXPECT_EQ(result.downloaded, 1);
    expectBothSides({{"a", "first"}, {"b", "changed here"}, {"c", "made there"}});
    QFile other(elsewhere);
    ASSERT_TRUE(other.open(QIODevice::ReadOnly));
    EXPECT_EQ(other.readAll(), "someone's\n");
}

// A first download cut off after its files and before its state (the files
// made in a batch, one left unnamed as a temporary): the next sync matches
// the files by UID and neither doubles nor sends anything.
TEST_P(AccountSyncTest, AFirstDownloadCutOffBeforeItsStateIsRepairedWithoutDoubles) {
    Phone phone(*server_, server_->calendar());
    QMap<QString, QString> expected;
    for (int i = 0; i < 12; ++i) {
        const QString uid = QStringLiteral("ev-%1").arg(i);
        ASSERT_TRUE(phone.put(uid, eventIcs(uid, QStringLiteral("event %1").arg(i))));
        expected.insert(uid, QStringLiteral("event %1").arg(i));
    }
    ASSERT_TRUE(sync().ok);
    // The state as it was before the download, and a file of the batch
    // still under its temporary name.
    ASSERT_TRUE(QFile::remove(statePath()));
    const QString last = localFiles().value("ev-11");
    ASSERT_FALSE(last.isEmpty());
    const QString unnamed = QFileInfo(last).absolutePath() + QStringLiteral("/.") +
                            QFileInfo(last).fileName() + QStringLiteral(".tmp-Ab12Cd");
    ASSERT_TRUE(QFile::rename(last, unnamed));

    const auto repaired = sync();
    ASSERT_TRUE(repaired.ok) << repaired.error.toStdString();
    EXPECT_EQ(repaired.uploaded, 0);
    EXPECT_EQ(repaired.removedThere, 0);
    EXPECT_EQ(repaired.downloaded, 1);
    EXPECT_TRUE(repaired.conflictCopies.isEmpty());
    expectBothSides(expected);
    const auto again = sync();
    EXPECT_EQ(again.downloaded + again.uploaded + again.removedHere + again.removedThere, 0);
}

// A sync that reads the agreed text of one event only still writes every
// event's into the state: a later change on both sides of another event is
// merged on its base.
TEST_P(AccountSyncTest, AStateSavedWithMostTextsUnreadStillMergesOnTheirBase) {
    SettledAtOnce settled;
    Phone phone(*server_, server_->calendar());
    for (const char* uid : {"a", "b"}) ASSERT_TRUE(phone.put(uid, eventIcs(uid, "before")));
    ASSERT_TRUE(sync().ok);
    ASSERT_TRUE(sync().ok);  // the identities taken
    ASSERT_TRUE(phone.put("b", eventIcs("b", "changed there")));
    const auto one = sync();
    ASSERT_TRUE(one.ok) << one.error.toStdString();
    EXPECT_EQ(one.downloaded, 1);

    writeLocal("a", eventIcs("a", "before", "20270105T100000Z", "LOCATION:Room 4"));
    ASSERT_TRUE(phone.put("a", eventIcs("a", "renamed there")));
    const auto merged = sync();
    ASSERT_TRUE(merged.ok) << merged.error.toStdString();
    EXPECT_TRUE(merged.conflictCopies.isEmpty());
    expectBothSides({{"a", "renamed there"}, {"b", "changed there"}});
    EXPECT_EQ(propertyOf(phone.get("a"), "LOCATION"), "Room 4");
    EXPECT_EQ(propertyOf(localText("a"), "LOCATION"), "Room 4");
}

// A state file whose agreed texts were damaged: the events are compared as
// on a first sync (by UID and content), and nothing is lost or doubled.
TEST_P(AccountSyncTest, AStateWithItsAgreedTextsDamagedLosesNothing) {
    SettledAtOnce settled;
    Phone phone(*server_, server_->calendar());
    for (const char* uid : {"a", "b", "c", "d", "e", "f"})
        ASSERT_TRUE(phone.put(uid, eventIcs(uid, "first")));
    ASSERT_TRUE(sync().ok);
    ASSERT_TRUE(sync().ok);  // the identities taken
    QFile saved(statePath());
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    QByteArray bytes = saved.readAll();
    saved.close();
    quint64 textsAt = 0;  // where the texts begin (after the magic and the version)
    ASSERT_GT(bytes.size(), 20);
    std::memcpy(&textsAt, bytes.constData() + 12, sizeof textsAt);
    ASSERT_LT(qsizetype(textsAt), bytes.size());
    for (qsizetype i = qsizetype(textsAt); i < bytes.size(); ++i) bytes[i] = 'x';
    ASSERT_TRUE(QFile::remove(statePath()));
    ASSERT_TRUE(testsupport::writeFile(statePath(), bytes));

    writeLocal("a", eventIcs("a", "changed here"));
    ASSERT_TRUE(phone.put("b", eventIcs("b", "changed there")));
    writeLocal("c", localText("c"));  // written again as it was
    ASSERT_TRUE(phone.remove("d"));
    writeLocal("e", eventIcs("e", "mine"));
    ASSERT_TRUE(phone.put("e", eventIcs("e", "theirs")));

    const auto result = sync();
    ASSERT_TRUE(result.ok) << result.error.toStdString();
    EXPECT_EQ(result.removedHere, 1);
    // The change made here and the copy; the file written again as it was
    // is found the same as the server's.
    EXPECT_EQ(result.uploaded, 2);
    ASSERT_EQ(result.conflictCopies.size(), 1);
    const QString copy = result.conflictCopies.first();
    expectBothSides({{"a", "changed here"},
                     {"b", "changed there"},
                     {"c", "first"},
                     {"e", "theirs"},
                     {copy, "mine"},
                     {"f", "first"}});
    const auto again = sync();
    ASSERT_TRUE(again.ok) << again.error.toStdString();
    EXPECT_EQ(again.downloaded + again.uploaded + again.removedHere + again.removedThere, 0);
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
