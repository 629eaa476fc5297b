// Minimising under a window manager without a task bar: a window that
// belongs to the main window (Preferences, the event editor) has no task-bar
// entry, and the window manager minimises the main window with it. The two
// come back at once, so that nothing is left out of reach.
#include "e2e/Fixture.h"

#include <QProcess>

using namespace e2e;

namespace {

// The ICCCM state of a window as the window manager sets it, followed as it
// changes (xprop -spy prints the property at once and at every change).
class StateWatch final {
public:
    StateWatch(const Desktop& desktop, const QString& windowId) {
        process_.setProcessEnvironment(desktop.environment());
        process_.start(QStringLiteral("xprop"), {QStringLiteral("-spy"), QStringLiteral("-id"),
                                                 windowId, QStringLiteral("WM_STATE")});
    }
    ~StateWatch() {
        process_.kill();
        process_.waitForFinished();
    }
    StateWatch(const StateWatch&) = delete;
    StateWatch& operator=(const StateWatch&) = delete;

    bool started() { return process_.waitForStarted(); }
    // Every state seen so far, in order ("Normal", "Iconic").
    QStringList states() {
        output_ += process_.readAllStandardOutput();
        QStringList seen;
        for (const QByteArray& line : output_.split('\n'))
            if (line.contains("window state:"))
                seen << QString::fromLatin1(line).section(u':', 1).trimmed();
        return seen;
    }

private:
    QProcess process_;
    QByteArray output_;
};

}  // namespace

TEST_F(JourneyFixture, AMinimisedDialogComesBackWithTheMainWindow) {
    ASSERT_NO_FATAL_FAILURE(launch());
    const QString main = app->mainWindowId();
    app->focusMainWindow();
    desktop.key(QStringLiteral("ctrl+comma"));
    ASSERT_TRUE(app->window(QStringLiteral("^Preferences")).isValid()) << "no Preferences";
    const QString prefs = app->windowIds(QStringLiteral("^Preferences")).value(0);
    ASSERT_TRUE(waitFor([&] { return desktop.activeWindow() == prefs; }))
        << "Preferences never has the keyboard";
    StateWatch mainState(desktop, main);
    ASSERT_TRUE(mainState.started());
    ASSERT_TRUE(waitFor([&] { return mainState.states().value(0) == QStringLiteral("Normal"); }));

    // The window manager's own minimising, as its title bar's button does it.
    ASSERT_TRUE(desktop.xdo({QStringLiteral("windowminimize"), prefs}));
    ASSERT_TRUE(waitFor([&] { return mainState.states().contains(QStringLiteral("Iconic")); }))
        << "the window manager did not minimise the main window with Preferences";
    EXPECT_TRUE(waitFor([&] { return mainState.states().last() == QStringLiteral("Normal"); }))
        << "the main window stays minimised: " << mainState.states().join(u' ').toStdString();
    EXPECT_TRUE(waitFor([&] { return app->windowIds(QString()).contains(prefs); }))
        << "Preferences stays minimised";
    shot(QStringLiteral("back"));

    ASSERT_NO_FATAL_FAILURE(quit());
}
