// Operations performed by name, now, after the current event and on the main thread.

#include "platform/foundation/Log.h"
#include "platform/kit/Perform.h"
#include "platform/kit/View.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QObject>

#include <gtest/gtest.h>

#include <functional>
#include <thread>

namespace {

// Target object for the by-name calls: each Q_INVOKABLE method records what reached it in a public
// field, so a test can check both that a call ran and with which arguments.
class Owner : public QObject {
    Q_OBJECT
public:
    // Counts each call that arrives, so a test can tell that perform really ran it rather than
    // only answering true.
    Q_INVOKABLE void ping() { ++pings; }
    Q_INVOKABLE int add(int a, int b) { return a + b; }
    Q_INVOKABLE QString echo(const QString& s) { return s + "!"; }
    Q_INVOKABLE void takeObject(QObject* o) { taken = o; }
    Q_INVOKABLE void takeVariant(const QVariant& v) { variant = v; }
    Q_INVOKABLE void showYear(int year) { years << year; }
    // A plain member, not Q_INVOKABLE: the tests expect perform to treat it as if the name did not
    // exist.
    void notInvokable() {}
    int pings = 0;
    QObject* taken = nullptr;
    QVariant variant;
    QList<int> years;
};

// A view placed at the top of a responder chain; it alone has cmiShowNotes, so only a call that
// climbs the whole chain reaches it.
class Handler : public kit::View {
    Q_OBJECT
public:
    // Keeps every sender it is given, so the test can check that the object passed to tryToPerform
    // arrives unchanged.
    Q_INVOKABLE void cmiShowNotes(QObject* sender) { senders << sender; }
    QList<QObject*> senders;
};

}  // namespace

// leaf and middle are plain views with no cmiShowNotes, so tryToPerform must pass the call from
// leaf to middle to top before anything answers.
TEST(Perform, TryToPerformWalksTheResponderChain) {
    Handler top;
    auto* middle = new kit::View;
    auto* leaf = new kit::View;
    top.addSubview(middle);
    middle->addSubview(leaf);
    QObject sender;
    // True only because top answered: neither view below it has the operation.
    EXPECT_TRUE(leaf->tryToPerform("cmiShowNotes", &sender));
    EXPECT_EQ(top.senders, QList<QObject*>({&sender}));
    // No view in the chain has cmiHideNotes, so the climb ends with nothing found and the call
    // answers false.
    EXPECT_FALSE(leaf->tryToPerform("cmiHideNotes", &sender));
}

TEST(Perform, CallsOperationsByNameAndAnswersWhetherTheTargetResponded) {
    Owner o;
    EXPECT_TRUE(kit::perform(&o, "ping"));
    EXPECT_EQ(o.pings, 1);
    // Each of these four lines fails for a different reason: an unknown name, a method that is not
    // invokable, a null target, and one argument too many for ping.
    EXPECT_FALSE(kit::perform(&o, "missing"));
    EXPECT_FALSE(kit::perform(&o, "notInvokable"));
    EXPECT_FALSE(kit::perform(nullptr, "ping"));
    EXPECT_FALSE(kit::perform(&o, "ping", 3));  // wrong number of arguments
    EXPECT_TRUE(kit::respondsTo(&o, "showYear"));
    EXPECT_FALSE(kit::respondsTo(&o, "hideYear"));

    // performReturning yields a std::optional: a value when the call ran, and empty when it could
    // not, as in the next line's unknown name.
    EXPECT_EQ(kit::performReturning<int>(&o, "add", 2, 3), 5);
    EXPECT_EQ(kit::performReturning<QString>(&o, "echo", "hi"), QString("hi!"));
    EXPECT_FALSE(kit::performReturning<int>(&o, "nothing").has_value());

    Owner other;
    // The cast makes the argument a QObject* so it matches takeObject's parameter rather than
    // arriving as an Owner*.
    EXPECT_TRUE(kit::perform(&o, "takeObject", static_cast<QObject*>(&other)));
    EXPECT_EQ(o.taken, &other);
    EXPECT_TRUE(kit::perform(&o, "takeVariant", QVariant(42)));
    EXPECT_EQ(o.variant.toInt(), 42);
    // A qint64 goes to a method taking int; the call is expected to succeed with the value
    // converted, and years shows 2024 arrived.
    EXPECT_TRUE(kit::perform(&o, "showYear", qint64(2024)));  // converted to int
    EXPECT_EQ(o.years, QList<int>({2024}));
}

// Only a name that exists but cannot take the given arguments writes a log line, naming the
// method's signature, the class and the argument types; an unknown name or a wrong argument count
// fails silently.
TEST(Perform, AnOperationFoundButNotFittingTheArgumentsIsLoggedWithBoth) {
    Owner o;
    struct Case {
        const char* name;
        std::function<bool()> call;
        QString logged;  // empty: no line
    };
    const Case cases[] = {
        {"text for an int", [&] { return kit::perform(&o, "showYear", "soon"); },
         "oops, showYear(int) of Owner cannot take the arguments (QString)"},
        {"object of another class",
         [&] { return kit::perform(&o, "takeObject", QVariant(QStringList{"x"})); },
         "oops, takeObject(QObject*) of Owner cannot take the arguments (QStringList)"},
        {"missing operation", [&] { return kit::perform(&o, "nothingLikeIt", 1); }, ""},
        {"other number of arguments", [&] { return kit::perform(&o, "ping", 3); }, ""},
    };
    // A fresh LogCapture for each case, so one case's lines never show up in the next case's
    // check.
    for (const Case& c : cases) {
        foundation::LogCapture log;
        EXPECT_FALSE(c.call()) << c.name;
        if (c.logged.isEmpty())
            EXPECT_TRUE(log.lines().isEmpty()) << c.name;
        else
            EXPECT_EQ(log.lines(), QStringList{c.logged}) << c.name;
    }
    // None of the refused calls reached showYear, not even partly.
    EXPECT_TRUE(o.years.isEmpty());
}

TEST(Perform, AfterTheCurrentEventAndOnTheMainThread) {
    Owner o;
    // The call is queued: the check right after shows it has not run synchronously, and waitUntil
    // then lets it run.
    kit::performAfterCurrentEvent(&o, "showYear", 2030);
    EXPECT_TRUE(o.years.isEmpty());  // not yet
    EXPECT_TRUE(testsupport::waitUntil([&] { return !o.years.isEmpty(); }));
    EXPECT_EQ(o.years, QList<int>({2030}));

    // The target is deleted while its queued call is still pending; runQueuedCalls then drains the
    // queue, and the pending ping must not reach the deleted object.
    auto* gone = new Owner;
    kit::performAfterCurrentEvent(gone, "ping");
    delete gone;  // nothing happens once it is gone
    EXPECT_TRUE(testsupport::runQueuedCalls());

    bool answered = false;
    // answered is written by the worker and read only after join, so it needs no further
    // synchronisation.
    std::thread job([&] { answered = kit::performOnMainThread(&o, "showYear", true, 2031); });
    // The main thread waits here, before join, so that the call meant to run on it is able to run;
    // year 2031 is the second entry after 2030.
    EXPECT_TRUE(testsupport::waitUntil([&] { return o.years.size() == 2; }));
    job.join();
    EXPECT_TRUE(answered);
    EXPECT_EQ(o.years.last(), 2031);
}

#include "PerformTest.moc"
