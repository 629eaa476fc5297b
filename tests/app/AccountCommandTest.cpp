// The command line's calendar accounts, through the built program, against a
// real Radicale and a real Secret Service (gnome-keyring on a bus of the
// test's own): exit codes, what the files hold, khal's view of the synced
// calendar, and a sync killed midway.

#include "support/TestSupport.h"
#include "support/dav/DavServers.h"
#include "support/dav/SecretService.h"

#include "platform/store/Store.h"
#include "platform/sync/SecretStore.h"
#include "platform/sync/SyncState.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <functional>
#include <vector>

namespace {

using synctest::DavServer;
using synctest::eventIcs;
using synctest::Phone;
using synctest::ServerKind;

struct ZoltRun {
    int exitCode = -1;
    QString out;
    QString err;
};

class AccountCommandTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!keyring_.running()) GTEST_SKIP() << keyring_.skipReason().toStdString();
        server_ = std::make_unique<DavServer>(ServerKind::Radicale);
        if (!server_->installed()) GTEST_SKIP() << server_->skipReason().toStdString();
        ASSERT_TRUE(server_->running()) << server_->skipReason().toStdString();
    }

    QProcessEnvironment environment() const {
        QProcessEnvironment env = dir_.programEnvironment();
        keyring_.addTo(env);
        return env;
    }
    ZoltRun zolt(const QStringList& args, const QByteArray& input = {}) const {
        QProcess p;
        p.setProcessEnvironment(environment());
        p.start(QStringLiteral(ZOLT_APP_BINARY), args);
        p.write(input);
        p.closeWriteChannel();
        ZoltRun r;
        if (!p.waitForFinished(300000)) return r;
        r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        r.out = QString::fromUtf8(p.readAllStandardOutput());
        r.err = QString::fromUtf8(p.readAllStandardError());
        return r;
    }
    ZoltRun addWork() const {
        return zolt(
            {QStringLiteral("--add-account"), server_->root().toString(), QStringLiteral("--user"),
             server_->user(), QStringLiteral("--description"), QStringLiteral("Work")},
            server_->password().toUtf8() + '\n');
    }
    // The one calendar folder of the account in the store.
    QString folder() const {
        const QDir store(dir_.file(QStringLiteral("store")));
        const QStringList folders = store.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        return folders.size() == 1 ? store.filePath(folders.first()) : QString();
    }
    int eventFiles() const {
        return int(QDir(folder()).entryList({QStringLiteral("*.ics")}, QDir::Files).size());
    }

    synctest::SecretService keyring_;
    std::unique_ptr<DavServer> server_;
    testsupport::TempDir dir_;
};

TEST_F(AccountCommandTest, AddListSyncAndRemoveAnAccount) {
    Phone phone(*server_, server_->calendar());
    ASSERT_TRUE(phone.put("first", eventIcs("first", "Planning", "20270105T100000Z")));

    // A password the server refuses: nothing is kept.
    const ZoltRun refused = zolt({QStringLiteral("--add-account"), server_->root().toString(),
                                  QStringLiteral("--user"), server_->user()},
                                 "wrong\n");
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_TRUE(refused.err.contains(QStringLiteral("refused"))) << refused.err.toStdString();
    EXPECT_TRUE(zolt({QStringLiteral("--accounts")}).out.isEmpty());

    const ZoltRun added = addWork();
    ASSERT_EQ(added.exitCode, 0) << added.err.toStdString();
    EXPECT_TRUE(added.out.contains(QStringLiteral("Work: Work"))) << added.out.toStdString();
    EXPECT_EQ(eventFiles(), 1);
    // The password is in the Secret Service, not in a file of Zolt's.
    const QString list = dir_.file(QStringLiteral("config/accounts.json"));
    QFile accounts(list);
    ASSERT_TRUE(accounts.open(QIODevice::ReadOnly));
    EXPECT_FALSE(accounts.readAll().contains(server_->password().toUtf8()));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(list).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // The source list titles its group as the account.
    QStringList groups;
    for (const auto& g : calstore::Store::openAt(dir_.file(QStringLiteral("store")))->groups())
        if (g->type() == calstore::GroupTypeCalendarServer) groups << g->title();
    EXPECT_EQ(groups, QStringList{QStringLiteral("Work")});

    const ZoltRun listed = zolt({QStringLiteral("--accounts")});
    EXPECT_EQ(listed.exitCode, 0);
    const QStringList fields = listed.out.trimmed().split(QLatin1Char('\t'));
    ASSERT_EQ(fields.size(), 4) << listed.out.toStdString();
    EXPECT_EQ(fields[0], "Work");
    EXPECT_EQ(fields[1], server_->root().toString());
    EXPECT_EQ(fields[2], "synced");
    EXPECT_NE(fields[3], "-");

    ASSERT_TRUE(phone.put("second", eventIcs("second", "Review", "20270106T100000Z")));
    EXPECT_EQ(zolt({QStringLiteral("--sync"), QStringLiteral("Work")}).exitCode, 0);
    EXPECT_EQ(eventFiles(), 2);
    EXPECT_EQ(zolt({QStringLiteral("--sync"), QStringLiteral("Nobody")}).exitCode, 2);

    // khal reads the synced calendar as the server holds it.
    const QString khal = QStandardPaths::findExecutable(QStringLiteral("khal"));
    if (!khal.isEmpty()) {
        ASSERT_TRUE(testsupport::writeFile(
            dir_.file(QStringLiteral("khal/config")),
            QStringLiteral("[calendars]\n[[work]]\npath = %1\ntype = calendar\n[locale]\n"
                           "timeformat = %H:%M\ndateformat = %Y-%m-%d\nlongdateformat = %Y-%m-%d\n"
                           "datetimeformat = %Y-%m-%d %H:%M\nlongdatetimeformat = %Y-%m-%d %H:%M\n"
                           "default_timezone = UTC\nlocal_timezone = UTC\n")
                .arg(folder())
                .toUtf8()));
        QProcess k;
        QProcessEnvironment env = environment();
        env.insert(QStringLiteral("TZ"), QStringLiteral("UTC"));
        k.setProcessEnvironment(env);
        k.start(khal,
                {QStringLiteral("-c"), dir_.file(QStringLiteral("khal/config")),
                 QStringLiteral("list"), QStringLiteral("2027-01-01"), QStringLiteral("30d")});
        ASSERT_TRUE(k.waitForFinished(120000));
        const QString out = QString::fromUtf8(k.readAllStandardOutput());
        EXPECT_TRUE(out.contains(QStringLiteral("Planning")) &&
                    out.contains(QStringLiteral("Review")))
            << out.toStdString() << k.readAllStandardError().toStdString();
    }

    const ZoltRun removed = zolt({QStringLiteral("--remove-account"), QStringLiteral("Work")});
    EXPECT_EQ(removed.exitCode, 0) << removed.err.toStdString();
    EXPECT_TRUE(folder().isEmpty());
    EXPECT_TRUE(zolt({QStringLiteral("--accounts")}).out.isEmpty());
    // Nothing on the server was touched.
    EXPECT_EQ(phone.summaries().size(), 2);
    EXPECT_EQ(zolt({QStringLiteral("--remove-account"), QStringLiteral("Work")}).exitCode, 2);
}

TEST_F(AccountCommandTest, ASyncKilledMidwayLosesAndDoublesNothing) {
    Phone phone(*server_, server_->calendar());
    ASSERT_EQ(addWork().exitCode, 0);
    QMap<QString, QString> expected;
    for (int i = 0; i < 400; ++i) {
        const QString uid = QStringLiteral("ev-%1").arg(i);
        ASSERT_TRUE(phone.put(uid, eventIcs(uid, QStringLiteral("Event %1").arg(i))));
        expected.insert(uid, QStringLiteral("Event %1").arg(i));
    }
    // Killed once some of the events are in.
    QProcess p;
    p.setProcessEnvironment(environment());
    p.start(QStringLiteral(ZOLT_APP_BINARY), {QStringLiteral("--sync")});
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return eventFiles() > 0 || p.state() == QProcess::NotRunning; }, 300));
    p.kill();
    p.waitForFinished(60000);
    const ZoltRun again = zolt({QStringLiteral("--sync")});
    ASSERT_EQ(again.exitCode, 0) << again.err.toStdString();
    EXPECT_EQ(eventFiles(), 400);
    EXPECT_EQ(phone.summaries(), expected);
}

// `zolt --sync` as a timer runs it, a fresh process each time. Once a sync
// found every file where the state says, one with nothing changed leaves
// the state's events unread; a file another program rewrote in place (its
// size and modification time kept) and an event changed on the server still
// cross over. A journal of the last sync that cannot be read is told, on the
// command line and in the account's status, and the sync goes on.
TEST_F(AccountCommandTest, FreshSyncsStillCarryEveryChange) {
    Phone phone(*server_, server_->calendar());
    for (const char* uid : {"a", "b"}) ASSERT_TRUE(phone.put(uid, eventIcs(uid, "first")));
    ASSERT_EQ(addWork().exitCode, 0);
    const QDir states(dir_.file(QStringLiteral("state/zolt/accounts")));
    const QStringList files = states.entryList({QStringLiteral("*.sync")}, QDir::Files);
    ASSERT_EQ(files.size(), 1);
    const QString statePath = states.filePath(files.first());
    // Synced until a sync found every file in place (a file's identity
    // vouches for it once taken well after its last change): the glance of
    // the calendar then holds the print of its folder.
    const auto allInPlace = [&] {
        return testsupport::waitUntil(
            [&] {
                if (zolt({QStringLiteral("--sync")}).exitCode != 0) return false;
                const auto glances = calsync::SyncState::glance(statePath);
                return glances && glances->size() == 1 && glances->first().print.has_value();
            },
            120);
    };
    auto fileOf = [&](const QString& uid) {
        for (const QString& name : QDir(folder()).entryList({QStringLiteral("*.ics")}))
            if (name.startsWith(uid)) return QDir(folder()).filePath(name);
        return QString();
    };
    auto summaryHere = [&](const QString& uid) {
        QFile f(fileOf(uid));
        return f.open(QIODevice::ReadOnly) ? synctest::propertyOf(f.readAll(), "SUMMARY")
                                           : QString();
    };

    struct Case {
        const char* name;
        std::function<void()> change;
        QString a, b;  // the summaries both sides hold after the next sync
    };
    const std::vector<Case> cases{
        {"a file rewritten in place, its size and modification time kept",
         [&] {
             const QString path = fileOf(QStringLiteral("a"));
             struct stat was {};
             ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &was), 0);
             QFile file(path);
             ASSERT_TRUE(file.open(QIODevice::ReadWrite));
             QByteArray text = file.readAll();
             ASSERT_TRUE(text.contains("SUMMARY:first"));
             text.replace("SUMMARY:first", "SUMMARY:FIRST");
             ASSERT_TRUE(file.seek(0));
             ASSERT_EQ(file.write(text), text.size());
             file.close();
             const timespec times[2] = {was.st_atim, was.st_mtim};
             ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
             struct stat now {};
             ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &now), 0);
             ASSERT_EQ(now.st_size, was.st_size);
             ASSERT_EQ(now.st_mtim.tv_sec, was.st_mtim.tv_sec);
             ASSERT_EQ(now.st_mtim.tv_nsec, was.st_mtim.tv_nsec);
         },
         QStringLiteral("FIRST"), QStringLiteral("first")},
        {"an event changed on the server",
         [&] { ASSERT_TRUE(phone.put("b", eventIcs("b", "changed there"))); },
         QStringLiteral("FIRST"), QStringLiteral("changed there")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(allInPlace());
        c.change();
        const ZoltRun run = zolt({QStringLiteral("--sync")});
        ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
        EXPECT_EQ(phone.summaries(), (QMap<QString, QString>{{"a", c.a}, {"b", c.b}}));
        EXPECT_EQ(summaryHere(QStringLiteral("a")), c.a);
        EXPECT_EQ(summaryHere(QStringLiteral("b")), c.b);
    }

    ASSERT_TRUE(allInPlace());
    const QString elsewhere = dir_.file(QStringLiteral("elsewhere"));
    ASSERT_TRUE(testsupport::writeFile(elsewhere, "someone's\n"));
    ASSERT_TRUE(QFile::link(elsewhere, statePath + QStringLiteral(".sent")));
    const ZoltRun told = zolt({QStringLiteral("--sync")});
    EXPECT_EQ(told.exitCode, 0) << told.err.toStdString();
    EXPECT_TRUE(told.err.contains(QStringLiteral("the journal of the last sync could not be read")))
        << told.err.toStdString();
    const QString listed = zolt({QStringLiteral("--accounts")}).out;
    EXPECT_TRUE(listed.contains(QStringLiteral("\tsynced: the journal of the last sync")))
        << listed.toStdString();
}

}  // namespace
