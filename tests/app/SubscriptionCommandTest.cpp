// The command line's subscriptions, through the built program, against a web
// server of the test's own: exit codes, what the store's folder holds after
// each refresh, khal's listing of it, and what is kept of a bad address.

#include "support/FeedServer.h"
#include "support/Khal.h"
#include "support/TestSupport.h"
#include "support/dav/SecretService.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// What one run of the program gave. exitCode stays -1 when the run did not end within the wait or
// did not exit normally, so neither case can pass as a success.
struct ZoltRun {
    int exitCode = -1;
    QString out;
    QString err;
};

// Wraps VEVENT text in a calendar named "School terms" with COLOR:teal. That name is the one the
// subscribe output and --accounts print, and the colour is the one the named test expects to find
// in the folder as #008080.
QByteArray feed(const QByteArray& events) {
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//School//Terms//EN\r\n"
           "X-WR-CALNAME:School terms\r\nCOLOR:teal\r\n" +
           events + "END:VCALENDAR\r\n";
}

// An all-day event on `day`, given as yyyyMMdd, with a fixed DTSTAMP so each publish of the same
// event is identical.
QByteArray event(const QByteArray& uid, const QByteArray& summary, const QByteArray& day) {
    return "BEGIN:VEVENT\r\nUID:" + uid +
           "\r\nDTSTAMP:20260101T000000Z\r\nDTSTART;VALUE=DATE:" + day + "\r\nSUMMARY:" + summary +
           "\r\nEND:VEVENT\r\n";
}

// Each test gets its own temporary folder for the program's files, its own web server and khal, so
// no subscription survives from one test into another.
class SubscriptionCommandTest : public ::testing::Test {
protected:
    // Runs the program while this thread's loop answers as the web server.
    ZoltRun zolt(const QStringList& args) const {
        QProcess p;
        QProcessEnvironment env = dir_.programEnvironment();
        // Only the password test makes a keyring; its environment is added so the child process
        // reaches that Secret Service and no other.
        if (keyring_) keyring_->addTo(env);
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(ZOLT_APP_BINARY), args);
        ZoltRun r;
        // The wait turns this thread's loop, which is where the server answers; on a timeout r is
        // returned with exitCode -1 and empty output.
        if (!testsupport::waitUntil([&] { return p.state() == QProcess::NotRunning; }, 300))
            return r;
        // A crash reports -1 rather than Qt's exit code, so no crash can match an expected 0.
        r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        r.out = QString::fromUtf8(p.readAllStandardOutput());
        r.err = QString::fromUtf8(p.readAllStandardError());
        return r;
    }
    // The store's calendar folders.
    QStringList folders() const {
        // Hidden is included so a folder whose name starts with a dot still counts.
        return QDir(dir_.file(QStringLiteral("store")))
            .entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
    }
    QString folder() const {
        const QStringList all = folders();
        // Empty when there are no folders or more than one, so a check that the result is not
        // empty proves exactly one calendar folder exists.
        return all.size() == 1 ? dir_.file(QStringLiteral("store/") + all.first()) : QString();
    }
    QString khal() const {
        // Without khal installed, a fixed text comes back and khal is never called.
        if (testsupport::Khal::program().isEmpty()) return QStringLiteral("(no khal)");
        QString why;
        // Lists the single folder from 2027-01-01 on. A reason from khal fails the test, but the
        // output is still returned for the caller's checks.
        const QString out = khal_.list(folder(), QStringLiteral("2027-01-01"), 60, &why);
        EXPECT_TRUE(why.isEmpty()) << why.toStdString();
        return out;
    }

    // Set only by the password test; zolt() checks it for null.
    std::unique_ptr<synctest::SecretService> keyring_;
    testsupport::FeedServer server_;
    testsupport::TempDir dir_;
    testsupport::Khal khal_;
};

TEST_F(SubscriptionCommandTest, SubscribeListRefreshAndRemove) {
    server_.publish(
        QStringLiteral("/terms.ics"),
        feed(event("t1", "Term starts", "20270110") + event("t2", "Half term", "20270215")),
        "\"1\"");
    // webcal:// names plain http.
    const QString address = QStringLiteral("webcal://127.0.0.1:%1/terms.ics").arg(server_.port());
    const ZoltRun added = zolt(
        {QStringLiteral("--subscribe"), address, QStringLiteral("--every"), QStringLiteral("30")});
    ASSERT_EQ(added.exitCode, 0) << added.err.toStdString();
    EXPECT_TRUE(added.out.contains(QStringLiteral("School terms: subscribed (2 events)")))
        << added.out.toStdString();
    ASSERT_FALSE(folder().isEmpty());
    // Two events in the feed give two .ics files, one for each event.
    EXPECT_EQ(QDir(folder()).entryList({QStringLiteral("*.ics")}, QDir::Files).size(), 2);
    const QString list = dir_.file(QStringLiteral("config/subscriptions.json"));
    struct stat st {};
    // stat instead of QFileInfo, so the exact permission bits can be compared: 0600 means read and
    // write for the owner only.
    ASSERT_EQ(::stat(QFile::encodeName(list).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    QString listed = khal();
    EXPECT_TRUE(listed.contains("Term starts") && listed.contains("Half term"))
        << listed.toStdString();

    // --accounts prints one tab-separated row per subscription: name, address, state, and a fourth
    // field that is no longer "-" after a successful fetch.
    const ZoltRun accounts = zolt({QStringLiteral("--accounts")});
    EXPECT_EQ(accounts.exitCode, 0);
    const QStringList fields = accounts.out.trimmed().split(QLatin1Char('\t'));
    ASSERT_EQ(fields.size(), 4) << accounts.out.toStdString();
    EXPECT_EQ(fields[0], "School terms");
    EXPECT_EQ(fields[1], server_.url(QStringLiteral("/terms.ics")));
    EXPECT_EQ(fields[2], "synced");
    EXPECT_NE(fields[3], "-");

    // Unchanged: answered 304.
    const ZoltRun same = zolt({QStringLiteral("--sync")});
    EXPECT_EQ(same.exitCode, 0) << same.err.toStdString();
    EXPECT_TRUE(same.out.contains(QStringLiteral("School terms: unchanged")))
        << same.out.toStdString();

    // New content under a new ETag. t1 stays, t2 is replaced by t3, so the refresh reports 1
    // added, 0 changed, 1 removed, and khal shows Sports day but no Half term.
    server_.publish(
        QStringLiteral("/terms.ics"),
        feed(event("t1", "Term starts", "20270110") + event("t3", "Sports day", "20270220")),
        "\"2\"");
    // With a name, --sync refreshes only that subscription.
    const ZoltRun refreshed = zolt({QStringLiteral("--sync"), QStringLiteral("School terms")});
    EXPECT_EQ(refreshed.exitCode, 0) << refreshed.err.toStdString();
    EXPECT_TRUE(refreshed.out.contains(QStringLiteral("1 added, 0 changed, 1 removed")))
        << refreshed.out.toStdString();
    listed = khal();
    EXPECT_TRUE(listed.contains("Sports day") && !listed.contains("Half term"))
        << listed.toStdString();

    // A refresh that fails says why, exits 1, and the row keeps the reason.
    server_.raw(QStringLiteral("/terms.ics"),
                "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 6\r\n\r\n<html>");
    // The server answers 200 with HTML in place of a calendar; the program must name it a web page
    // and exit 1.
    const ZoltRun failed = zolt({QStringLiteral("--sync")});
    EXPECT_EQ(failed.exitCode, 1);
    EXPECT_TRUE(failed.err.contains(QStringLiteral("web page"))) << failed.err.toStdString();
    // The reason is kept in the subscription's --accounts row.
    EXPECT_TRUE(zolt({QStringLiteral("--accounts")}).out.contains(QStringLiteral("web page")));
    // A failed refresh leaves the events of the last good one in place.
    EXPECT_TRUE(khal().contains("Sports day"));

    // An unknown name exits 2, the same code as the usage errors in the next test.
    EXPECT_EQ(zolt({QStringLiteral("--sync"), QStringLiteral("Nobody")}).exitCode, 2);
    const ZoltRun removed =
        zolt({QStringLiteral("--remove-account"), QStringLiteral("School terms")});
    EXPECT_EQ(removed.exitCode, 0) << removed.err.toStdString();
    // Removing the subscription deletes its folder and its row.
    EXPECT_TRUE(folders().isEmpty());
    EXPECT_TRUE(zolt({QStringLiteral("--accounts")}).out.isEmpty());
    // Removing a name that is already gone is an error, exit 2.
    EXPECT_EQ(zolt({QStringLiteral("--remove-account"), QStringLiteral("School terms")}).exitCode,
              2);
}

TEST_F(SubscriptionCommandTest, UsageErrorsAndAddressesThatGiveNoCalendar) {
    server_.publish(QStringLiteral("/hols.ics"), feed(event("h1", "Holiday", "20270301")));
    const QString good = server_.url(QStringLiteral("/hols.ics"));
    struct Case {
        QStringList args;
        int exitCode;
    };
    // Exit 2 covers usage errors: an unsupported scheme, --every of 0 or not a number, --name
    // without --subscribe, and --subscribe with --accounts. Exit 1 covers a fetch that fails, here
    // a path the server does not publish.
    const Case cases[] = {
        {{QStringLiteral("--subscribe"), QStringLiteral("ftp://127.0.0.1/a.ics")}, 2},
        {{QStringLiteral("--subscribe"), good, QStringLiteral("--every"), QStringLiteral("0")}, 2},
        {{QStringLiteral("--subscribe"), good, QStringLiteral("--every"), QStringLiteral("soon")},
         2},
        {{QStringLiteral("--name"), QStringLiteral("Holidays")}, 2},
        {{QStringLiteral("--subscribe"), good, QStringLiteral("--accounts")}, 2},
        {{QStringLiteral("--subscribe"), server_.url(QStringLiteral("/missing.ics"))}, 1},
    };
    // Every case must also write something to stderr.
    for (const Case& c : cases) {
        const ZoltRun r = zolt(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.args.join(u' ').toStdString();
        EXPECT_FALSE(r.err.isEmpty()) << c.args.join(u' ').toStdString();
    }
    // Nothing is kept of them.
    EXPECT_TRUE(folders().isEmpty());
    EXPECT_TRUE(zolt({QStringLiteral("--accounts")}).out.isEmpty());

    // A name of the user's own stays the calendar's name.
    const ZoltRun named = zolt({QStringLiteral("--subscribe"), good, QStringLiteral("--name"),
                                QStringLiteral("Holidays")});
    // The user's --name wins over the feed's X-WR-CALNAME, and the feed's COLOR:teal is written as
    // #008080.
    ASSERT_EQ(named.exitCode, 0) << named.err.toStdString();
    QFile name(folder() + QStringLiteral("/displayname"));
    ASSERT_TRUE(name.open(QIODevice::ReadOnly));
    EXPECT_EQ(name.readAll(), "Holidays\n");
    QFile color(folder() + QStringLiteral("/color"));
    ASSERT_TRUE(color.open(QIODevice::ReadOnly));
    EXPECT_EQ(color.readAll(), "#008080\n");
    // The same address twice is refused.
    EXPECT_EQ(zolt({QStringLiteral("--subscribe"), good}).exitCode, 1);
}

// A password written in the address goes to the Secret Service, never to a
// file, and serves the refreshes after.
TEST_F(SubscriptionCommandTest, APasswordInTheAddressIsKeptInTheSecretService) {
    keyring_ = std::make_unique<synctest::SecretService>();
    // Without a Secret Service the test is skipped, not failed.
    if (!keyring_->running()) GTEST_SKIP() << keyring_->skipReason().toStdString();
    server_.publish(QStringLiteral("/team.ics"), feed(event("m1", "Team meeting", "20270301")),
                    "\"1\"");
    // The path now answers only to user ann with this password.
    server_.protect(QStringLiteral("/team.ics"), "ann", "s3cret-word");
    const QString bare = server_.url(QStringLiteral("/team.ics"));
    // The same URL with ann's user name and password written into it.
    const QString withPassword =
        QString(bare).replace(QStringLiteral("http://"), QStringLiteral("http://ann:s3cret-word@"));
    // Without it the server refuses, and nothing is kept.
    const ZoltRun refused = zolt({QStringLiteral("--subscribe"), bare});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_TRUE(refused.err.contains(QStringLiteral("password"))) << refused.err.toStdString();
    EXPECT_TRUE(folders().isEmpty());

    const ZoltRun added = zolt({QStringLiteral("--subscribe"), withPassword});
    ASSERT_EQ(added.exitCode, 0) << added.err.toStdString();
    const QByteArray list = dir_.read(QStringLiteral("config/subscriptions.json"));
    // The password never reaches the list file.
    EXPECT_FALSE(list.contains("s3cret-word"));
    // --accounts shows the address without the user name and password.
    EXPECT_TRUE(zolt({QStringLiteral("--accounts")}).out.contains(bare));
    server_.publish(
        QStringLiteral("/team.ics"),
        feed(event("m1", "Team meeting", "20270301") + event("m2", "Team lunch", "20270302")),
        "\"2\"");
    // This sync gets the protected path although the stored address carries no password, so the
    // password must have come from the keyring; the second event proves the fetch was made.
    const ZoltRun synced = zolt({QStringLiteral("--sync")});
    EXPECT_EQ(synced.exitCode, 0) << synced.err.toStdString();
    EXPECT_EQ(QDir(folder()).entryList({QStringLiteral("*.ics")}, QDir::Files).size(), 2);
}

}  // namespace
