// Published calendars refreshed from a web server of the test's own: what the
// store's folder holds and what khal lists after each refresh, the
// conditional requests, the redirects, and the feeds that must change nothing.

#include "support/FeedServer.h"
#include "support/Khal.h"
#include "support/TestSupport.h"

#include "platform/store/Calendar.h"
#include "platform/store/Store.h"
#include "platform/sync/IcsMerge.h"
#include "platform/sync/Subscription.h"
#include "platform/sync/SubscriptionFeed.h"
#include "platform/sync/SubscriptionScheduler.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <atomic>
#include <thread>

using calsync::Subscription;
using calsync::SubscriptionFeed;
using calsync::SubscriptionList;
using testsupport::FeedServer;

namespace {

// Runs `job` on a thread of its own, as the program does, while the main
// thread's loop answers as the server.
template <typename Job>
auto offMain(Job job) {
    // The worker writes done and main polls it, so the flag is atomic; out needs a
    // default-constructible result type, and it is read only after the join below has made the
    // worker's write visible.
    std::atomic<bool> done{false};
    decltype(job()) out;
    std::thread worker([&] {
        out = job();
        done = true;
    });
    // waitUntil keeps the main thread answering as the server while it polls, so a job that
    // fetches from this test's own FeedServer can finish; a job that never sets done makes
    // finished false and the test fails.
    const bool finished = testsupport::waitUntil([&] { return done.load(); }, 600);
    // The join runs whether or not the wait succeeded, so a job that outlasts the wait still
    // blocks here instead of leaving a running std::thread to be destroyed, which would terminate
    // the program.
    worker.join();
    EXPECT_TRUE(finished);
    return out;
}

// A file that cannot be opened reads as empty, so comparisons against expected content fail
// instead of throwing.
QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Each line ends in CRLF as iCalendar requires; an empty uid leaves the UID line out, which the
// no-UID test relies on; the fixed DTSTAMP is what that test rewrites to imitate a publisher
// restamping; extra goes just before END:VEVENT, carrying RRULE, RECURRENCE-ID or a VALARM block.
QByteArray event(const QByteArray& uid, const QByteArray& summary, const QByteArray& start,
                 const QByteArray& extra = {}) {
    return "BEGIN:VEVENT\r\n" + (uid.isEmpty() ? QByteArray() : "UID:" + uid + "\r\n") +
           "DTSTAMP:20260101T000000Z\r\nDTSTART:" + start +
           "\r\nDURATION:PT1H\r\nSUMMARY:" + summary + "\r\n" + extra + "END:VEVENT\r\n";
}

// head lands between PRODID and the events, the place for calendar-wide properties such as
// X-WR-CALNAME and X-APPLE-CALENDAR-COLOR.
QByteArray calendar(const QByteArray& events, const QByteArray& head = {}) {
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Club//Fixtures//EN\r\n" + head + events +
           "END:VCALENDAR\r\n";
}

// Each test gets its own server, store directory and config directory, so subscriptions, folders
// and request logs never leak between tests; server_ is declared first, so it is built before and
// destroyed after the directories.
class SubscriptionFeedTest : public ::testing::Test {
protected:
    // Writes one row into the subscriptions list with the folder name derived from the id; EXPECT
    // rather than ASSERT, so a failed add lets the test go on and fail at its own checks.
    void add(const QString& id, const QString& path, int interval = 60) {
        Subscription s;
        s.id = id;
        s.url = QUrl(server_.url(path));
        s.folder = SubscriptionList::folderNameFor(s.id);
        s.intervalMinutes = interval;
        EXPECT_TRUE(SubscriptionList::add(list(), s));
    }
    // Subscribes to the path and refreshes once.
    SubscriptionFeed::Result subscribe(const QString& path) {
        // Always the id "feed1", the one refresh(), stored(), folder() and files() use by default.
        add(QStringLiteral("feed1"), path);
        return refresh();
    }
    SubscriptionFeed::Result refresh() {
        const QString l = list(), root = store_.path();
        // The list path and store root are copied into the lambda, so the worker thread reads its
        // own QStrings rather than the fixture.
        return offMain(
            [l, root] { return SubscriptionFeed::refresh(l, QStringLiteral("feed1"), root); });
    }
    Subscription stored() const {
        const auto all = SubscriptionList::load(list());
        // With an empty list this yields a default Subscription, so checks on a deleted row fail
        // on its fields instead of crashing.
        return all.isEmpty() ? Subscription{} : all.first();
    }
    QString list() const { return config_.file(QStringLiteral("subscriptions.json")); }
    QString folder(const QString& id = QStringLiteral("feed1")) const {
        // An absolute path inside the store's temp directory; QFileInfo(folder()).fileName()
        // recovers the bare folder name that the store uses as the calendar UID.
        return store_.file(SubscriptionList::folderNameFor(id));
    }
    // UID -> file path of the events in the folder.
    QMap<QString, QString> files(const QString& id = QStringLiteral("feed1")) const {
        QMap<QString, QString> out;
        const QDir dir(folder(id));
        // Only *.ics files count, keyed by the UID IcsMerge reads from each; a folder that does
        // not exist lists nothing and gives an empty map, and QMap keeps keys sorted, so keys()
        // compares against sorted lists such as {"match", "party", "training"}.
        for (const QString& name : dir.entryList({QStringLiteral("*.ics")}, QDir::Files))
            out.insert(calsync::IcsMerge::uidOf(readFile(dir.filePath(name))), dir.filePath(name));
        return out;
    }
    static ino_t inode(const QString& path) {
        struct stat st {};
        // A failed stat gives 0; comparing inode numbers before and after a refresh shows whether
        // a file was replaced by a new one.
        return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
    }
    // The default window starts 2027-03-01 and runs 40 days, covering every fixture event, which
    // fall between 2 and 27 March 2027.
    QString khal(const QString& from = QStringLiteral("2027-03-01"), int days = 40) const {
        // Without a khal program the placeholder text is returned and khal_.list is never called.
        if (testsupport::Khal::program().isEmpty()) return QStringLiteral("(no khal)");
        QString why;
        const QString out = khal_.list(folder(), from, days, &why);
        // khal_.list reports trouble through why; a non-empty why fails the test with its text.
        EXPECT_TRUE(why.isEmpty()) << why.toStdString();
        return out;
    }

    FeedServer server_;
    testsupport::TempDir store_;
    testsupport::TempDir config_;
    testsupport::Khal khal_;
};

TEST_F(SubscriptionFeedTest, RefreshesFollowTheFeedAndLeaveUnchangedEventsAlone) {
    // Four weekly occurrences from 6 March 2027 (6, 13, 20 and 27 March), the 13 March one moved
    // to 14 March at 17:00 by a second VEVENT that shares the UID "match".
    const QByteArray recurring =
        event("match", "Home match", "20270306T150000Z", "RRULE:FREQ=WEEKLY;COUNT=4\r\n") +
        event("match", "Home match (moved)", "20270314T170000Z",
              "RECURRENCE-ID:20270313T150000Z\r\n");
    // The fourth argument is the ETag the server sends, "v1", which the next refresh must send
    // back.
    server_.publish(QStringLiteral("/club.ics"),
                    calendar(event("training", "Training", "20270302T180000Z") + recurring +
                                 event("party", "Season party", "20270320T190000Z"),
                             "X-WR-CALNAME:Football club\r\nX-APPLE-CALENDAR-COLOR:#FF8800FF\r\n"),
                    "\"v1\"");
    const auto first = subscribe(QStringLiteral("/club.ics"));
    ASSERT_TRUE(first.ok) << first.error.toStdString();
    // Three added although the feed has four VEVENTs: the override shares its series' UID, so the
    // count is per UID.
    EXPECT_EQ(first.applied.added, 3);
    EXPECT_EQ(files().keys(), (QStringList{"match", "party", "training"}));
    EXPECT_EQ(store_.read(QFileInfo(folder()).fileName() + QStringLiteral("/displayname")),
              "Football club\n");
    // The feed's colour #FF8800FF carries an alpha byte; the folder's color file keeps only
    // #FF8800, and the store reads it back as Rgba{0xFF, 0x88, 0x00}.
    EXPECT_EQ(store_.read(QFileInfo(folder()).fileName() + QStringLiteral("/color")), "#FF8800\n");
    EXPECT_TRUE(store_.read(QFileInfo(folder()).fileName() + QStringLiteral("/zolt-calendar.json"))
                    .contains("subscription"));
    EXPECT_EQ(stored().name, "Football club");
    // The store reads it as a subscription: read-only for every writer.
    {
        // Opened in its own block, so the Store object is released before the refreshes below run.
        const auto store = calstore::Store::openAt(store_.path());
        const auto calendar = store->calendarWithUID(QFileInfo(folder()).fileName());
        ASSERT_TRUE(calendar);
        EXPECT_EQ(calendar->type(), calstore::CalendarTypeSubscription);
        EXPECT_TRUE(calendar->isReadOnly());
        EXPECT_EQ(calendar->title(), "Football club");
        EXPECT_EQ(calendar->color(), (foundation::Rgba{0xFF, 0x88, 0x00}));
    }
    EXPECT_EQ(stored().status.state, calsync::AccountStatus::State::Synced);
    EXPECT_TRUE(stored().status.lastSynced.isValid());
    // The changed occurrence lives with its series.
    EXPECT_TRUE(readFile(files().value("match")).contains("(moved)"));
    QString listed = khal();
    EXPECT_TRUE(listed.contains("Training") && listed.contains("Home match (moved)") &&
                listed.contains("Season party"))
        << listed.toStdString();

    // Unchanged: one conditional request answered 304, nothing written.
    const auto inodes = [&] {
        QMap<QString, ino_t> out;
        const auto f = files();
        for (auto it = f.begin(); it != f.end(); ++it) out.insert(it.key(), inode(it.value()));
        return out;
    };
    const auto before = inodes();
    const auto same = refresh();
    ASSERT_TRUE(same.ok) << same.error.toStdString();
    EXPECT_TRUE(same.notModified);
    // The latest request to the feed carries the ETag of the first answer in If-None-Match, which
    // is what lets the server answer 304.
    EXPECT_EQ(
        FeedServer::header(server_.headsFor(QStringLiteral("/club.ics")).last(), "If-None-Match"),
        "\"v1\"");
    EXPECT_EQ(inodes(), before);

    // Added, changed and removed; the series not rewritten.
    server_.publish(QStringLiteral("/club.ics"),
                    calendar(event("training", "Training (hall 2)", "20270302T180000Z") +
                                 recurring + event("cup", "Cup final", "20270327T140000Z"),
                             "X-WR-CALNAME:Football club\r\nX-APPLE-CALENDAR-COLOR:#FF8800FF\r\n"),
                    "\"v2\"");
    const auto next = refresh();
    ASSERT_TRUE(next.ok) << next.error.toStdString();
    EXPECT_EQ(next.applied.added, 1);
    EXPECT_EQ(next.applied.changed, 1);
    EXPECT_EQ(next.applied.removed, 1);
    EXPECT_EQ(next.applied.unchanged, 1);
    EXPECT_EQ(files().keys(), (QStringList{"cup", "match", "training"}));
    // The series file keeps its inode: an unchanged event is not written again even when the feed
    // around it changed.
    EXPECT_EQ(inode(files().value("match")), before.value("match"));
    listed = khal();
    EXPECT_TRUE(listed.contains("Training (hall 2)") && listed.contains("Cup final") &&
                !listed.contains("Season party"))
        << listed.toStdString();
}

TEST_F(SubscriptionFeedTest, AlarmsRemindOnlyWhenTheUserSaysSo) {
    const QByteArray alarm =
        "BEGIN:VALARM\r\nACTION:DISPLAY\r\nDESCRIPTION:Kick-off\r\n"
        "TRIGGER:-PT30M\r\nEND:VALARM\r\n";
    // The single event carries a 30-minute display alarm, and the subscription's alarms flag
    // starts off.
    server_.publish(QStringLiteral("/a.ics"),
                    calendar(event("kick", "Kick-off", "20270302T180000Z", alarm)));
    ASSERT_TRUE(subscribe(QStringLiteral("/a.ics")).ok);
    const QByteArray quiet = readFile(files().value("kick"));
    EXPECT_TRUE(quiet.contains("Kick-off"));
    // With alarms off the event is stored without its VALARM block, though the summary text
    // "Kick-off" remains.
    EXPECT_FALSE(quiet.contains("VALARM"));

    // SubscriptionList::update rewrites the stored row in place; the next refresh reads the flag
    // from the list.
    ASSERT_TRUE(SubscriptionList::update(list(), QStringLiteral("feed1"),
                                         [](Subscription& s) { s.alarms = true; }));
    ASSERT_TRUE(refresh().ok);
    EXPECT_TRUE(readFile(files().value("kick")).contains("BEGIN:VALARM"));
}

// A feed whose events carry no UIDs: each gets one from its content, the same
// at every refresh (the stamp a publisher renews does not count), and the row
// tells why a changed event comes back as a new one.
TEST_F(SubscriptionFeedTest, EventsWithoutUidsKeepTheirDerivedUids) {
    // Both events lack a UID, so each must get one derived from its content.
    server_.publish(QStringLiteral("/nouid.ics"),
                    calendar(event({}, "Term starts", "20270301T080000Z") +
                             event({}, "Term ends", "20270330T150000Z")));
    const auto first = subscribe(QStringLiteral("/nouid.ics"));
    ASSERT_TRUE(first.ok) << first.error.toStdString();
    const QStringList uids = files().keys();
    ASSERT_EQ(uids.size(), 2);
    // The row's note is set when UIDs had to be derived, which explains later why an edited event
    // returns as a new one.
    EXPECT_FALSE(stored().note.isEmpty());
    // Stamped anew, otherwise the same.
    server_.publish(QStringLiteral("/nouid.ics"),
                    calendar(event({}, "Term starts", "20270301T080000Z")
                                 .replace("20260101T000000Z", "20260301T000000Z") +
                             event({}, "Term ends", "20270330T150000Z")));
    const auto again = refresh();
    ASSERT_TRUE(again.ok) << again.error.toStdString();
    EXPECT_EQ(files().keys(), uids);
    EXPECT_EQ(again.applied.unchanged, 2);
    const QString listed = khal();
    EXPECT_TRUE(listed.contains("Term starts") && listed.contains("Term ends"))
        << listed.toStdString();
}

TEST_F(SubscriptionFeedTest, APermanentRedirectMovesTheAddressATemporaryOneDoesNot) {
    server_.publish(QStringLiteral("/new.ics"), calendar(event("one", "One", "20270302T180000Z")));
    // A 302 to /new.ics: content comes from the new address, but the stored URL stays /old.ics.
    server_.redirect(QStringLiteral("/old.ics"), 302, server_.url(QStringLiteral("/new.ics")));
    ASSERT_TRUE(subscribe(QStringLiteral("/old.ics")).ok);
    EXPECT_EQ(stored().url.path(), "/old.ics");
    EXPECT_EQ(files().keys(), QStringList{"one"});
    // 301 and 308 are both permanent; each round first resets the stored URL to /old.ics, so the
    // change to /new.ics is proved separately for each status.
    for (const int status : {301, 308}) {
        ASSERT_TRUE(SubscriptionList::update(list(), QStringLiteral("feed1"), [&](Subscription& s) {
            s.url = QUrl(server_.url(QStringLiteral("/old.ics")));
        }));
        server_.redirect(QStringLiteral("/old.ics"), status,
                         server_.url(QStringLiteral("/new.ics")));
        ASSERT_TRUE(refresh().ok) << status;
        EXPECT_EQ(stored().url.path(), "/new.ics") << status;
    }
}

// A password goes only to the address it was given for, never where a
// redirect points elsewhere; and https is never left for http.
TEST_F(SubscriptionFeedTest, CredentialsStayWithTheirOrigin) {
    // A second server on a port of its own, standing for another origin.
    FeedServer elsewhere;
    elsewhere.publish(QStringLiteral("/cal.ics"),
                      calendar(event("one", "One", "20270302T180000Z")));
    // "localhost" is another origin than "127.0.0.1", on another port too.
    server_.redirect(QStringLiteral("/private.ics"), 302,
                     QStringLiteral("http://localhost:%1/cal.ics").arg(elsewhere.port()));
    SubscriptionFeed::Request request;
    request.url = QUrl(server_.url(QStringLiteral("/private.ics")));
    request.user = QStringLiteral("ann");
    request.password = QStringLiteral("secret");
    // fetch alone, without a subscription row, since only the outgoing requests matter here.
    const calsync::Feed feed = offMain([request] { return SubscriptionFeed::fetch(request); });
    ASSERT_TRUE(feed.ok) << feed.error.toStdString();
    EXPECT_EQ(feed.events.size(), 1);
    ASSERT_EQ(server_.headsFor(QStringLiteral("/private.ics")).size(), 1);
    // The first request carries an Authorization header; the one the redirect leads to carries
    // none, and exactly one request reached each server.
    EXPECT_FALSE(FeedServer::header(server_.headsFor(QStringLiteral("/private.ics")).first(),
                                    "Authorization")
                     .isEmpty());
    ASSERT_EQ(elsewhere.headsFor(QStringLiteral("/cal.ics")).size(), 1);
    EXPECT_TRUE(
        FeedServer::header(elsewhere.headsFor(QStringLiteral("/cal.ics")).first(), "Authorization")
            .isEmpty());

    // An https server whose 301 points at the plain-http server; trusted is kept alive through the
    // fetch below.
    FeedServer secure(true);
    testsupport::TrustedCertificate trusted;
    secure.redirect(QStringLiteral("/cal.ics"), 301, elsewhere.url(QStringLiteral("/cal.ics")));
    SubscriptionFeed::Request down;
    down.url = QUrl(secure.url(QStringLiteral("/cal.ics")));
    const calsync::Feed refused = offMain([down] { return SubscriptionFeed::fetch(down); });
    EXPECT_FALSE(refused.ok);
    EXPECT_TRUE(refused.error.contains(QStringLiteral("unencrypted")))
        << refused.error.toStdString();
    // Still one request at the http server, so the downgrade is refused before anything is sent
    // there.
    EXPECT_EQ(elsewhere.headsFor(QStringLiteral("/cal.ics")).size(), 1);
}

// Two subscriptions with 60 and 240 minute intervals; the scheduler reads its time from now
// through setClock, so moving now moves the schedule without waiting.
TEST_F(SubscriptionFeedTest, RefreshedAtStartAtTheirIntervalAndOnDemand) {
    server_.publish(QStringLiteral("/a.ics"), calendar(event("a", "Often", "20270302T180000Z")),
                    "\"a1\"");
    server_.publish(QStringLiteral("/b.ics"), calendar(event("b", "Rarely", "20270303T180000Z")),
                    "\"b1\"");
    add(QStringLiteral("often"), QStringLiteral("/a.ics"), 60);
    add(QStringLiteral("rarely"), QStringLiteral("/b.ics"), 240);
    QDateTime now = QDateTime::currentDateTimeUtc();
    calsync::SubscriptionScheduler scheduler(list(), store_.path());
    scheduler.setClock([&] { return now; });
    QStringList done;
    // Every finished refresh appends its id to done; the waits below count entries to know how
    // many refreshes have ended.
    QObject::connect(&scheduler, &calsync::SubscriptionScheduler::refreshed,
                     [&](const QString& id, bool ok) {
                         EXPECT_TRUE(ok) << id.toStdString();
                         done << id;
                     });
    scheduler.start();
    // start refreshes every subscription once, so both are done and none is due right after.
    ASSERT_TRUE(testsupport::waitUntil([&] { return done.size() == 2; }, 120));
    EXPECT_EQ(files(QStringLiteral("often")).keys(), QStringList{"a"});
    EXPECT_EQ(files(QStringLiteral("rarely")).keys(), QStringList{"b"});
    EXPECT_TRUE(scheduler.refreshDue().isEmpty());

    // An hour on, only the hourly one is due; it costs a 304.
    now = now.addSecs(61 * 60);
    EXPECT_EQ(scheduler.refreshDue(), QStringList{"often"});
    ASSERT_TRUE(testsupport::waitUntil([&] { return done.size() == 3; }, 120));
    EXPECT_EQ(done.last(), "often");
    // That refresh is a second request to /a.ics, answered 304 given the ETag "a1"; /b.ics saw
    // only its first request.
    EXPECT_EQ(server_.headsFor(QStringLiteral("/a.ics")).size(), 2);
    EXPECT_EQ(server_.headsFor(QStringLiteral("/b.ics")).size(), 1);

    // On demand, one refresh at a time; one asked for while it runs follows it.
    server_.publish(QStringLiteral("/b.ics"), calendar(event("c", "Changed", "20270303T180000Z")),
                    "\"b2\"");
    // The first request starts a refresh and returns true; the second, made while it runs, returns
    // false but is queued, giving the fourth and then fifth entries in done and a third request to
    // /b.ics.
    EXPECT_TRUE(scheduler.refreshNow(QStringLiteral("rarely")));
    EXPECT_FALSE(scheduler.refreshNow(QStringLiteral("rarely")));
    ASSERT_TRUE(testsupport::waitUntil([&] { return done.size() == 4; }, 120));
    EXPECT_EQ(files(QStringLiteral("rarely")).keys(), QStringList{"c"});
    ASSERT_TRUE(testsupport::waitUntil([&] { return done.size() == 5; }, 120));
    EXPECT_EQ(done.last(), "rarely");
    EXPECT_EQ(server_.headsFor(QStringLiteral("/b.ics")).size(), 3);
}

// Deleting the subscribed calendar (as the calendar sheet does, through the
// store) ends the subscription: no refresh brings the calendar back.
TEST_F(SubscriptionFeedTest, ACalendarDeletedTakesItsSubscriptionAlong) {
    server_.publish(QStringLiteral("/club.ics"), calendar(event("a", "Match", "20270302T180000Z")));
    ASSERT_TRUE(subscribe(QStringLiteral("/club.ics")).ok);
    {
        // Deleted through the store as the calendar sheet would, so the subscription row must go
        // too.
        const auto store = calstore::Store::openAt(store_.path());
        QString why;
        ASSERT_TRUE(
            store->removeCalendar(store->calendarWithUID(QFileInfo(folder()).fileName()), &why))
            << why.toStdString();
    }
    ASSERT_FALSE(QFileInfo::exists(folder()));
    const auto after = refresh();
    EXPECT_FALSE(after.ok);
    // A refresh after deletion fails with a message about removal, creates no folder and finds the
    // list already empty.
    EXPECT_TRUE(after.error.contains(QStringLiteral("removed"))) << after.error.toStdString();
    EXPECT_FALSE(QFileInfo::exists(folder()));
    EXPECT_TRUE(SubscriptionList::load(list()).isEmpty());
}

// A subscription of another store (ZOLT_STORE_DIR set otherwise) is neither
// refreshed into this one nor changed.
TEST_F(SubscriptionFeedTest, AnotherStoresSubscriptionIsLeftAlone) {
    server_.publish(QStringLiteral("/club.ics"), calendar(event("a", "Match", "20270302T180000Z")));
    testsupport::TempDir other;
    // The row's storeRoot names other, not store_, so refreshing with store_'s root must refuse
    // it.
    Subscription s;
    s.id = QStringLiteral("feed1");
    s.url = QUrl(server_.url(QStringLiteral("/club.ics")));
    s.folder = SubscriptionList::folderNameFor(s.id);
    s.storeRoot = other.path();
    ASSERT_TRUE(SubscriptionList::add(list(), s));
    const auto here = refresh();
    EXPECT_FALSE(here.ok);
    EXPECT_FALSE(QFileInfo::exists(folder()));
    // The refused refresh writes no status: the row stays Never synced.
    EXPECT_EQ(stored().status.state, calsync::AccountStatus::State::Never);
    calsync::SubscriptionScheduler scheduler(list(), store_.path());
    // A scheduler for this store finds nothing due.
    EXPECT_TRUE(scheduler.refreshDue().isEmpty());
    const QString l = list(), root = other.path();
    // Refreshed with its own root, the same row succeeds and its folder appears under other.
    EXPECT_TRUE(offMain([l, root] {
                    return SubscriptionFeed::refresh(l, QStringLiteral("feed1"), root);
                }).ok);
    EXPECT_TRUE(QFileInfo::exists(other.file(s.folder)));
}

// The window looks for subscriptions every minute: without any, it writes
// nothing beside the settings.
TEST_F(SubscriptionFeedTest, LookingForNoSubscriptionsWritesNothing) {
    // Starting the scheduler with no subscriptions file must create neither that file nor anything
    // in the store.
    calsync::SubscriptionScheduler scheduler(list(), store_.path());
    scheduler.start();
    EXPECT_TRUE(scheduler.refreshDue().isEmpty());
    EXPECT_TRUE(testsupport::filesUnder(config_.path()).isEmpty());
    EXPECT_TRUE(testsupport::filesUnder(store_.path()).isEmpty());
}

TEST(SubscriptionAddress, WebcalNamesItsScheme) {
    struct Case {
        const char* typed;
        const char* fetched;  // empty: refused
    };
    // webcals maps to https and webcal to http, with the scheme matched case-insensitively;
    // surrounding spaces and a fragment are dropped; ftp, file, a missing scheme and an empty
    // string are refused.
    for (const Case& c : {Case{"webcals://example.org/cal.ics", "https://example.org/cal.ics"},
                          Case{"webcal://example.org/cal.ics", "http://example.org/cal.ics"},
                          Case{"WEBCAL://example.org/a.ics", "http://example.org/a.ics"},
                          Case{" https://example.org/a.ics#x ", "https://example.org/a.ics"},
                          Case{"http://example.org/a.ics", "http://example.org/a.ics"},
                          Case{"ftp://example.org/a.ics", ""}, Case{"file:///etc/passwd", ""},
                          Case{"example.org/a.ics", ""}, Case{"", ""}}) {
        QString why;
        const auto url = SubscriptionList::addressFrom(QString::fromUtf8(c.typed), &why);
        // An empty fetched string marks a refusal, tested by its first character being NUL; every
        // refusal must also give a reason in why.
        if (*c.fetched) {
            ASSERT_TRUE(url.has_value()) << c.typed;
            EXPECT_EQ(url->toString(), QString::fromUtf8(c.fetched)) << c.typed;
        } else {
            EXPECT_FALSE(url.has_value()) << c.typed;
            EXPECT_FALSE(why.isEmpty()) << c.typed;
        }
    }
}

// What must change nothing: each bad answer after a good refresh leaves the
// events as they were and says why in the subscription's row.
TEST_F(SubscriptionFeedTest, BadFeedsKeepTheLastGoodEventsAndSayWhy) {
    const QByteArray good = calendar(event("one", "Kept event", "20270302T180000Z"));
    server_.publish(QStringLiteral("/feed.ics"), good);
    ASSERT_TRUE(subscribe(QStringLiteral("/feed.ics")).ok);
    // The stored bytes of the one good event, compared after every bad answer.
    const QByteArray kept = readFile(files().value("one"));

    const QByteArray head200 = "HTTP/1.1 200 OK\r\nContent-Type: text/calendar\r\n";
    const QByteArray html = "<!DOCTYPE html><html><body>Sign in</body></html>";
    // The good calendar minus its last 30 bytes, served with a matching Content-Length, so the
    // transfer completes but the iCalendar text ends early.
    const QByteArray cut = good.left(good.size() - 30);
    struct Case {
        const char* name;
        QByteArray response;  // empty: the server never answers
        const char* reason;
        // The defaults 30 and 120 mark a case run as a whole refresh; a case that changes either
        // is run as a bare fetch with those shortened values.
        double timeout = 30;
        double deadline = 120;
        // closes makes the server close the connection after sending the response, used where the
        // body is shorter than announced.
        bool closes = false;
    };
    const Case cases[] = {
        {"web page",
         "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: " +
             QByteArray::number(html.size()) + "\r\n\r\n" + html,
         "web page"},
        // Refused as soon as its size is announced, long before the deadline.
        {"100 MB", head200 + "Content-Length: 104857600\r\n\r\nBEGIN:VCALENDAR\r\n", "larger", 30,
         20},
        {"garbage", head200 + "Content-Length: 11\r\n\r\n\x01\x02garbage!!", "iCalendar"},
        {"cut off",
         head200 + "Content-Length: " + QByteArray::number(cut.size()) + "\r\n\r\n" + cut,
         "cut off"},
        // Changed while it was read: shorter than it said, then closed.
        {"changed while read",
         head200 + "Content-Length: " + QByteArray::number(good.size() + 500) + "\r\n\r\n" + good,
         "", 30, 120, true},
        {"no answer", {}, "", 1},
        {"dripping", head200 + "Content-Length: 5000\r\n\r\nBEGIN:VCALENDAR\r\n", "within", 30, 1},
        {"gone", "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n", "no calendar"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An empty response means the server never answers; the "no answer" case relies on its
        // 1-second timeout.
        server_.raw(QStringLiteral("/feed.ics"), c.response, c.closes);
        const QString l = list(), root = store_.path();
        const double timeout = c.timeout, deadline = c.deadline;
        // A whole refresh; where the case waits for a timeout, a fetch with
        // the program's timeouts shortened.
        const bool whole = timeout == 30 && deadline == 120;
        const QUrl feedUrl(server_.url(QStringLiteral("/feed.ics")));
        const auto result = offMain([&] {
            // Both branches return a QString: the refresh's error, or the fetch's error, empty
            // when the fetch succeeded.
            if (whole) return SubscriptionFeed::refresh(l, QStringLiteral("feed1"), root).error;
            SubscriptionFeed::Request r;
            r.url = feedUrl;
            r.timeoutSeconds = timeout;
            r.deadlineSeconds = deadline;
            const calsync::Feed feed = SubscriptionFeed::fetch(r);
            return feed.ok ? QString() : feed.error;
        });
        EXPECT_FALSE(result.isEmpty());
        EXPECT_TRUE(result.contains(QString::fromUtf8(c.reason))) << result.toStdString();
        // Every bad answer must leave the folder with just the "one" event, byte for byte as first
        // stored.
        EXPECT_EQ(files().keys(), QStringList{"one"});
        EXPECT_EQ(readFile(files().value("one")), kept);
        if (whole) {
            // Only whole refreshes write the row: its error must equal the returned text, and its
            // state must not read Synced.
            EXPECT_EQ(stored().status.error, result);
            EXPECT_NE(stored().status.state, calsync::AccountStatus::State::Synced);
        }
    }
    // Good again: the row is clear.
    server_.publish(QStringLiteral("/feed.ics"), good);
    ASSERT_TRUE(refresh().ok);
    EXPECT_TRUE(stored().status.error.isEmpty());
    EXPECT_TRUE(khal().contains("Kept event"));
}

}  // namespace
