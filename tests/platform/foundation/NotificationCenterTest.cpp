/*
 * Checks the notification center's delivery rules: a post calls each matching observer
 * synchronously on the posting thread, matching by name and by sender, and an observer may remove
 * itself while it is being called. hasObservers matches exactly as delivery does. Observers are
 * registered under an owner and are removed either by that owner or by the token addObserver
 * returns.
 */
#include "platform/foundation/NotificationCenter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace foundation;

TEST(Notifications, DeliveredSynchronouslyOnThePostingThreadFilteredByNameAndSender) {
    auto& nc = NotificationCenter::defaultCenter();
    // These ints only serve as distinct addresses for the owner and the senders.
    int owner = 0, sender = 0, other = 0;
    std::atomic<int> calls{0};
    std::thread::id seenOn;
    nc.addObserver(&owner, QStringLiteral("Ping"), &sender, [&](const Notification& n) {
        seenOn = std::this_thread::get_id();
        EXPECT_EQ(n.userInfo.value(QStringLiteral("k")).toInt(), 7);
        ++calls;
    });
    std::thread::id poster;
    std::thread t([&] {
        poster = std::this_thread::get_id();
        nc.post(QStringLiteral("Ping"), &sender, {{QStringLiteral("k"), 7}});
        nc.post(QStringLiteral("Ping"), &other, {{QStringLiteral("k"), 7}});  // other sender
        nc.post(QStringLiteral("Pong"), &sender);                             // other name
    });
    t.join();
    // Joining the thread makes its writes to calls and seenOn visible here.
    EXPECT_EQ(calls, 1);  // delivered before post returned, on the posting thread
    EXPECT_EQ(seenOn, poster);
    // Removing by owner ends this observation; the next post reaches nobody.
    nc.removeObserver(&owner);
    nc.post(QStringLiteral("Ping"), &sender, {{QStringLiteral("k"), 7}});
    EXPECT_EQ(calls, 1);
}

TEST(Notifications, ObserverMayRemoveItselfWhileBeingCalled) {
    auto& nc = NotificationCenter::defaultCenter();
    int owner = 0, calls = 0;
    nc.addObserver(&owner, QStringLiteral("Once"), nullptr, [&](const Notification&) {
        ++calls;
        // The removal takes effect at once: the second post finds no observer.
        nc.removeObserver(&owner);
    });
    nc.post(QStringLiteral("Once"));
    nc.post(QStringLiteral("Once"));
    EXPECT_EQ(calls, 1);
}

// Whether anyone would hear a notification follows the same matching as its
// delivery: by name (or every name) and sender (or every sender), and a
// removed observer no longer counts.
TEST(Notifications, HasObserversAnswersAsDeliveryWouldMatch) {
    // A center of its own, so observers other tests added to the default one cannot make
    // hasObservers answer true.
    NotificationCenter nc;
    int owner = 0, sender = 0, other = 0;
    const QString name = QStringLiteral("Costly");
    EXPECT_FALSE(nc.hasObservers(name, &sender));
    const auto fromSender = nc.addObserver(&owner, name, &sender, [](const Notification&) {});
    EXPECT_TRUE(nc.hasObservers(name, &sender));
    EXPECT_FALSE(nc.hasObservers(name, &other));
    EXPECT_FALSE(nc.hasObservers(QStringLiteral("Other"), &sender));
    nc.removeObserver(fromSender);
    EXPECT_FALSE(nc.hasObservers(name, &sender));
    // A null sender in the observer matches any sender.
    nc.addObserver(&owner, name, nullptr, [](const Notification&) {});
    EXPECT_TRUE(nc.hasObservers(name, &other));
    nc.removeObserver(&owner);
    nc.addObserver(&owner, QString(), nullptr, [](const Notification&) {});
    EXPECT_TRUE(nc.hasObservers(QStringLiteral("Anything"), nullptr));
    nc.removeObserver(&owner);
    EXPECT_FALSE(nc.hasObservers(name, nullptr));
}
