// The program on desktops of other sizes and with other neighbours: every
// window fits the screen it opens on with the window manager's title bar and
// borders (a small screen, a screen at scale 2, a frame saved on a bigger
// screen), the program's other windows stay above the main window they belong
// to, one program runs per store and settings file, and a normal start leaves
// the terminal quiet.
#include "e2e/Fixture.h"
#include "support/StoreBuilder.h"
#include "support/TestSupport.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <ostream>

namespace e2e {

namespace {

// Why `window` (with the window manager's bars around it) does not fit a
// screen of `screen` (empty when it fits): it lies inside, or, when it is
// larger than the screen, begins at the screen's left and top edges so that
// its title bar is on the screen.
QString misfit(const QRect& window, const QSize& screen) {
    if (!window.isValid())
        return QStringLiteral("no such window, or one the window manager did not frame");
    const QRect area(QPoint(0, 0), screen);
    const auto text = [&] {
        return QStringLiteral("%1,%2 %3x%4 on %5x%6")
            .arg(window.x())
            .arg(window.y())
            .arg(window.width())
            .arg(window.height())
            .arg(screen.width())
            .arg(screen.height());
    };
    if (window.x() < 0 || window.y() < 0) return QStringLiteral("begins off the screen: ") + text();
    if (window.width() <= screen.width() && window.right() > area.right())
        return QStringLiteral("ends right of the screen: ") + text();
    if (window.height() <= screen.height() && window.bottom() > area.bottom())
        return QStringLiteral("ends below the screen: ") + text();
    if (window.width() > screen.width() && window.x() != 0)
        return QStringLiteral("is wider than the screen but not at its left: ") + text();
    if (window.height() > screen.height() && window.y() != 0)
        return QStringLiteral("is taller than the screen but not at its top: ") + text();
    return QString();
}

// Settings that keep the setup assistant away and, when `frame` is given,
// hold the main window's frame as a bigger screen saved it.
QVariantMap settingsWith(const QString& frame = QString()) {
    QVariantMap settings{{QStringLiteral("Check Config at Startup"), false}};
    if (!frame.isEmpty()) settings.insert(QStringLiteral("NSWindow Frame MainWindow"), frame);
    return settings;
}

struct ScreenCase {
    QSize size;
    const char* scale;  // QT_SCALE_FACTOR, or none
};

void PrintTo(const ScreenCase& screen, std::ostream* out) {
    *out << screen.size.width() << "x" << screen.size.height() << " at scale "
         << (screen.scale ? screen.scale : "1");
}

// The largest of the program's windows with this title (a window's native
// children may carry its title too), waiting for one; empty when none shows.
QString windowId(const Desktop& desktop, const App& app, const QString& title) {
    QString found;
    waitFor([&] {
        qint64 largest = 0;
        for (const QString& id : app.windowIds(title)) {
            const QRect r = desktop.geometry(id);
            if (qint64(r.width()) * r.height() > largest) {
                largest = qint64(r.width()) * r.height();
                found = id;
            }
        }
        return !found.isEmpty();
    });
    return found;
}

// Where a window lies with the window manager's bars, and why that does not
// fit the screen (empty when it fits).
struct Placed {
    QRect frame;
    QString misfit;
};

// Waits until the window manager has framed the window and the program has
// fitted it to the screen with the bars it really has; answers where it lies
// then, or, when that never comes, where it was last seen and why it does not
// fit. The window manager tells the bars only after it has framed the window,
// and the program fits the window to them once that report reaches it: on a
// loaded machine the frame stands for a while where the bars guessed at first
// put it, however long it holds still there.
Placed fittedFrame(const Desktop& desktop, const QString& id) {
    Placed placed;
    waitFor([&] {
        placed.frame = desktop.decoratedGeometry(id);
        placed.misfit = misfit(placed.frame, desktop.screenSize());
        return placed.misfit.isEmpty();
    });
    return placed;
}

// Opens each kind of window the user meets with its key and checks where it
// lies and that it belongs to the main window; closes it again.
void expectEveryWindowFits(Desktop& desktop, App& app, const QString& journey) {
    desktop.keep(journey, QStringLiteral("main"), desktop.grab());
    ASSERT_EQ(fittedFrame(desktop, app.mainWindowId()).misfit, QString()) << "main window";
    struct Opened {
        const char* keys;
        const char* title;
        const char* closeKeys;
    };
    for (const Opened& opened :
         {Opened{"ctrl+comma", "^Preferences — General$", "ctrl+w"},
          Opened{"ctrl+f", "^Find Events$", "Escape"}, Opened{"ctrl+n", "^Edit Event$", "ctrl+w"},
          Opened{"F1", "^Zolt Help$", "Escape"}}) {
        SCOPED_TRACE(opened.title);
        app.focusMainWindow();
        // The key goes to the window that has the keyboard: the main window's
        // own focus is waited for, not only asked.
        ASSERT_TRUE(waitFor([&] { return desktop.activeWindow() == app.mainWindowId(); }))
            << "the main window does not get the keyboard";
        desktop.key(QString::fromLatin1(opened.keys));
        // The titles are UTF-8 ("Preferences — General").
        const QString title = QString::fromUtf8(opened.title);
        const QString id = windowId(desktop, app, title);
        ASSERT_FALSE(id.isEmpty()) << "the window does not open";
        const Placed window = fittedFrame(desktop, id);
        desktop.keep(journey, QString::fromLatin1(opened.keys).replace(u'+', u'-'), desktop.grab());
        ASSERT_EQ(window.misfit, QString());
        EXPECT_EQ(desktop.transientFor(id), app.mainWindowId());
        desktop.xdo({QStringLiteral("windowfocus"), id});
        desktop.key(QString::fromLatin1(opened.closeKeys));
        EXPECT_TRUE(app.windowGone(title));
    }
}

class ScreenFitJourney : public ::testing::TestWithParam<ScreenCase> {
protected:
    // The X server at the case's screen size, and the journey's name for its
    // screenshots: <kind>-<width>x<height>-scale-<scale>.
    void startDesktop(const char* kind) {
        const ScreenCase screen = GetParam();
        journey = QStringLiteral("%1-%2x%3-scale-%4")
                      .arg(QLatin1String(kind))
                      .arg(screen.size.width())
                      .arg(screen.size.height())
                      .arg(QLatin1String(screen.scale ? screen.scale : "1"));
        desktop.setScreenSize(screen.size);
        QString why;
        ASSERT_TRUE(desktop.start(&why)) << why.toStdString();
    }
    // Zolt started on the display at the case's scale.
    static void startApp(App& app) {
        if (const char* scale = GetParam().scale)
            app.setEnvironment(QStringLiteral("QT_SCALE_FACTOR"), QLatin1String(scale));
        QString why;
        ASSERT_TRUE(app.start(&why)) << why.toStdString();
    }

    Desktop desktop;
    QString journey;
};

// A first start, and a start on a frame saved on a bigger screen: the main
// window and every window opened from it lie on the screen.
TEST_P(ScreenFitJourney, EveryWindowFitsTheScreen) {
    ASSERT_NO_FATAL_FAILURE(startDesktop("ScreenFit"));
    Sandbox sandbox;
    const testsupport::StoreBuilder store(sandbox.store());
    store.addCalendar(QStringLiteral("work"), QStringLiteral("Work"), QStringLiteral("#1f6fd0"));

    for (const QString& frame : {QString(), QStringLiteral("{{40, -120}, {1900, 1150}}")}) {
        SCOPED_TRACE(frame.isEmpty() ? "first start" : "frame of a bigger screen");
        ASSERT_TRUE(sandbox.writeDefaults(settingsWith(frame)));
        App app(desktop, sandbox);
        ASSERT_NO_FATAL_FAILURE(startApp(app));
        ASSERT_NO_FATAL_FAILURE(expectEveryWindowFits(
            desktop, app,
            journey + (frame.isEmpty() ? QStringLiteral("-first") : QStringLiteral("-restored"))));
        QString why;
        ASSERT_TRUE(app.quit(&why)) << why.toStdString() << "\n" << app.log().toStdString();
    }
}

// The screen's picture of `window` (its inside), to tell when it changed.
QImage windowPicture(const Desktop& desktop, const QString& id) {
    return desktop.grab().copy(desktop.geometry(id));
}

// Clicks at `point` of the window (in its own points, scaled to the screen's
// pixels) and waits until the window shows something else and the program
// has fitted it to the screen; answers its frame then, with its bars.
Placed clickAndFit(Desktop& desktop, const QString& id, QPointF point, double scale) {
    const QImage before = windowPicture(desktop, id);
    desktop.click(desktop.geometry(id).topLeft() + (point * scale).toPoint());
    waitFor([&] { return windowPicture(desktop, id) != before; });
    return fittedFrame(desktop, id);
}

// The editor with every pane opened and Preferences on every pane: each keeps
// its frame with the window manager's bars on the screen, however tall what
// it shows; what does not fit scrolls inside it.
TEST_P(ScreenFitJourney, EveryPaneOpenFitsTheScreen) {
    ASSERT_NO_FATAL_FAILURE(startDesktop("Panes"));
    Sandbox sandbox;
    const testsupport::StoreBuilder store(sandbox.store());
    store.addCalendar(QStringLiteral("work"), QStringLiteral("Work"), QStringLiteral("#1f6fd0"));
    ASSERT_TRUE(sandbox.writeDefaults(settingsWith()));
    App app(desktop, sandbox);
    ASSERT_NO_FATAL_FAILURE(startApp(app));
    const double scale = GetParam().scale ? QByteArray(GetParam().scale).toDouble() : 1.0;

    // A new event's editor: its panes' headers, lower ones first, so that
    // opening one leaves the headers above it where they were; the notes
    // last, below all the others opened. A header the window has no room to
    // show (a scrolled sheet) is passed by.
    app.focusMainWindow();
    desktop.key(QStringLiteral("ctrl+n"));
    const QString editor = windowId(desktop, app, QStringLiteral("^Edit Event$"));
    ASSERT_FALSE(editor.isEmpty()) << "Ctrl+N opens no editor";
    // The editor takes the clicks once the window manager gave it the keyboard.
    ASSERT_TRUE(waitFor([&] { return desktop.activeWindow() == editor; }))
        << "the editor never has the keyboard";
    // Clicked where the program has placed it for good.
    ASSERT_EQ(fittedFrame(desktop, editor).misfit, QString()) << "editor";
    const struct {
        const char* pane;
        double y;
    } headers[] = {{"URL", 379},      {"Alarm", 358},  {"Attendees", 337},
                   {"Location", 316}, {"Repeat", 295}, {"Notes", 572}};
    constexpr double kButtonsHeight = 42;
    for (const auto& header : headers) {
        SCOPED_TRACE(header.pane);
        const QRect inside = desktop.geometry(editor);
        if ((header.y + 6) * scale > inside.height() - kButtonsHeight * scale) continue;
        ASSERT_EQ(clickAndFit(desktop, editor, QPointF(40, header.y), scale).misfit, QString());
    }
    desktop.keep(journey, QStringLiteral("editor"), desktop.grab());
    EXPECT_EQ(fittedFrame(desktop, editor).misfit, QString()) << "editor";
    desktop.xdo({QStringLiteral("windowfocus"), editor});
    desktop.key(QStringLiteral("ctrl+w"));
    ASSERT_TRUE(app.windowGone(QStringLiteral("^Edit Event$")));

    // Preferences, pane by pane through its toolbar's buttons.
    app.focusMainWindow();
    desktop.key(QStringLiteral("ctrl+comma"));
    const QString prefs = windowId(desktop, app, QStringLiteral("General"));
    ASSERT_FALSE(prefs.isEmpty()) << "no preferences window";
    ASSERT_EQ(fittedFrame(desktop, prefs).misfit, QString()) << "preferences";
    const struct {
        const char* pane;
        double x;
    } buttons[] = {{"Sources", 105}, {"Year View", 170}, {"Week View", 250},
                   {"Sync", 313},    {"Updates", 370},   {"General", 40}};
    for (const auto& button : buttons) {
        SCOPED_TRACE(button.pane);
        // The pane is shown once the window's title names it: the button's
        // own press changes the picture before.
        desktop.click(desktop.geometry(prefs).topLeft() +
                      (QPointF(button.x, 35) * scale).toPoint());
        ASSERT_TRUE(waitFor([&] { return !app.windowIds(QLatin1String(button.pane)).isEmpty(); }))
            << "the toolbar's button shows another pane";
        const Placed placed = fittedFrame(desktop, prefs);
        desktop.keep(journey, QString::fromLatin1(button.pane).replace(u' ', u'-'), desktop.grab());
        ASSERT_EQ(placed.misfit, QString());
    }
    QString why;
    ASSERT_TRUE(app.quit(&why)) << why.toStdString() << "\n" << app.log().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Screens, ScreenFitJourney,
                         ::testing::Values(ScreenCase{QSize(1366, 768), nullptr},
                                           ScreenCase{QSize(1440, 900), "2"}),
                         [](const ::testing::TestParamInfo<ScreenCase>& info) {
                             return QStringLiteral("%1x%2_scale%3")
                                 .arg(info.param.size.width())
                                 .arg(info.param.size.height())
                                 .arg(QLatin1String(info.param.scale ? info.param.scale : "1"))
                                 .toStdString();
                         });

// The first start opens the setup assistant over the main window: both lie on
// the screen with their title bars, and the assistant belongs to the main
// window, so that a click on the main window, which takes no input while the
// assistant is up, leaves the assistant above it instead of hiding it.
TEST_P(ScreenFitJourney, TheSetupAssistantStaysAboveTheMainWindow) {
    ASSERT_NO_FATAL_FAILURE(startDesktop("Assistant"));
    Sandbox sandbox;  // an empty store and no settings: a first start
    App app(desktop, sandbox);
    ASSERT_NO_FATAL_FAILURE(startApp(app));
    const QString main = app.mainWindowId();
    QString assistant;
    ASSERT_TRUE(waitFor([&] {
        for (const QString& id : app.windowIds(QStringLiteral("^Setup Assistant$")))
            if (id != main && desktop.geometry(id).width() >= 300) assistant = id;
        return !assistant.isEmpty();
    })) << "the setup assistant does not open";
    const Placed mainFrame = fittedFrame(desktop, main);
    const Placed assistantFrame = fittedFrame(desktop, assistant);
    desktop.keep(journey, QStringLiteral("opened"), desktop.grab());
    EXPECT_EQ(mainFrame.misfit, QString()) << "main window";
    EXPECT_EQ(assistantFrame.misfit, QString()) << "assistant";
    EXPECT_EQ(desktop.transientFor(assistant), main);

    // A click on a part of the main window the assistant leaves free.
    const QRect inner = desktop.geometry(main);
    QPoint free;
    for (int y = inner.bottom() - 10; y > inner.top() && free.isNull(); y -= 20)
        for (int x = inner.left() + 10; x < inner.right() && free.isNull(); x += 20)
            if (!assistantFrame.frame.contains(x, y)) free = QPoint(x, y);
    ASSERT_FALSE(free.isNull()) << "the assistant covers the main window";
    const QString activeBefore = desktop.activeWindow();
    desktop.click(free);
    // The window manager answers the click by activating the clicked window
    // (or its assistant in its place).
    ASSERT_TRUE(waitFor([&] {
        const QString active = desktop.activeWindow();
        return active == main || (active == assistant && activeBefore != assistant);
    })) << "the click reached no window";
    desktop.keep(journey, QStringLiteral("clicked"), desktop.grab());
    const QStringList stack = desktop.stackingOrder();
    ASSERT_TRUE(stack.contains(main) && stack.contains(assistant))
        << stack.join(u' ').toStdString();
    EXPECT_GT(stack.indexOf(assistant), stack.indexOf(main)) << "the assistant went behind";

    // The window manager knows the assistant waits for an answer, and offers
    // no minimising or maximising for it.
    EXPECT_TRUE(desktop.property(assistant, QStringLiteral("_NET_WM_STATE"))
                    .contains(QStringLiteral("_NET_WM_STATE_MODAL")));
    const QString actions = desktop.property(assistant, QStringLiteral("_NET_WM_ALLOWED_ACTIONS"));
    EXPECT_FALSE(actions.contains(QStringLiteral("MAXIMIZE"))) << actions.toStdString();
    EXPECT_TRUE(desktop.property(assistant, QStringLiteral("_NET_WM_WINDOW_TYPE"))
                    .contains(QStringLiteral("_NET_WM_WINDOW_TYPE_DIALOG")));
    // Ctrl+N after the click makes no event: once Escape typed after it into
    // the assistant has cancelled the assistant, no editor came.
    desktop.key(QStringLiteral("ctrl+n"));
    desktop.xdo({QStringLiteral("windowfocus"), assistant});
    desktop.key(QStringLiteral("Escape"));
    EXPECT_TRUE(waitFor([&] { return !app.windowIds(QString()).contains(assistant); }))
        << "the keys typed after the click reached no window";
    desktop.keep(journey, QStringLiteral("keys-typed"), desktop.grab());
    EXPECT_TRUE(app.windowIds(QStringLiteral("^Edit Event$")).isEmpty())
        << "Ctrl+N opened an editor behind the assistant";
}

// The store and settings of a journey on a calendar of its own, the setup
// assistant kept away.
void writeWorkStore(const Sandbox& sandbox) {
    const testsupport::StoreBuilder store(sandbox.store());
    store.addCalendar(QStringLiteral("work"), QStringLiteral("Work"), QStringLiteral("#1f6fd0"));
    ASSERT_TRUE(sandbox.writeDefaults(settingsWith()));
}

// A point of `window` that `cover` (with its bars) leaves free, near the
// window's bottom left; null when there is none.
QPoint freePoint(const QRect& window, const QRect& cover) {
    for (int y = window.bottom() - 10; y > window.top(); y -= 20)
        for (int x = window.left() + 10; x < window.right(); x += 20)
            if (!cover.contains(x, y)) return {x, y};
    return {};
}

// The main window closed while a new event's edited editor is open: the
// editor asks about its edits in a sheet the window manager knows as modal;
// after Cancel the main window is back below the editor, and stays below it
// when it is clicked.
TEST_P(ScreenFitJourney, ACancelledQuitLeavesTheEditorAboveTheMainWindow) {
    ASSERT_NO_FATAL_FAILURE(startDesktop("CancelledQuit"));
    Sandbox sandbox;
    ASSERT_NO_FATAL_FAILURE(writeWorkStore(sandbox));
    App app(desktop, sandbox);
    ASSERT_NO_FATAL_FAILURE(startApp(app));
    const QString main = app.mainWindowId();
    app.focusMainWindow();
    desktop.key(QStringLiteral("ctrl+n"));
    const QString editor = windowId(desktop, app, QStringLiteral("^Edit Event$"));
    ASSERT_FALSE(editor.isEmpty()) << "Ctrl+N opens no editor";
    // The title, selected in the new editor, typed over.
    ASSERT_TRUE(waitFor([&] { return desktop.activeWindow() == editor; }));
    desktop.type(QStringLiteral("Dentist"));

    app.focusMainWindow();
    desktop.key(QStringLiteral("ctrl+w"));
    QString question;
    ASSERT_TRUE(waitFor([&] {
        for (const QString& id : app.windowIds(QString()))
            if (id != editor && desktop.transientFor(id) == editor) question = id;
        return !question.isEmpty();
    })) << "the editor does not ask about its edits";
    desktop.keep(journey, QStringLiteral("asked"), desktop.grab());
    EXPECT_TRUE(desktop.property(question, QStringLiteral("_NET_WM_STATE"))
                    .contains(QStringLiteral("_NET_WM_STATE_MODAL")));
    desktop.xdo({QStringLiteral("windowfocus"), question});
    desktop.key(QStringLiteral("Escape"));  // Cancel

    const auto editorAboveMain = [&] {
        const QStringList stack = desktop.stackingOrder();
        return stack.contains(main) && stack.contains(editor) &&
               stack.indexOf(editor) > stack.indexOf(main) &&
               !app.windowIds(QString()).contains(question);
    };
    ASSERT_TRUE(waitFor([&] { return app.windowIds(QString()).contains(main); }))
        << "the main window is not shown again";
    EXPECT_TRUE(waitFor(editorAboveMain)) << "the main window covers its editor: "
                                          << desktop.stackingOrder().join(u' ').toStdString();
    desktop.keep(journey, QStringLiteral("cancelled"), desktop.grab());

    const QPoint free = freePoint(desktop.geometry(main), fittedFrame(desktop, editor).frame);
    ASSERT_FALSE(free.isNull()) << "the editor covers the main window";
    desktop.click(free);
    ASSERT_TRUE(waitFor([&] { return desktop.activeWindow() == main; }))
        << "the click did not reach the main window";
    desktop.keep(journey, QStringLiteral("clicked"), desktop.grab());
    EXPECT_TRUE(editorAboveMain()) << "a click raised the main window over its editor: "
                                   << desktop.stackingOrder().join(u' ').toStdString();
}

// Ctrl+N writes a new event at once; quitting with its editor untouched
// takes it out of the store again.
TEST_P(ScreenFitJourney, AQuitTakesAnUntouchedNewEventAlong) {
    ASSERT_NO_FATAL_FAILURE(startDesktop("QuitNewEvent"));
    Sandbox sandbox;
    ASSERT_NO_FATAL_FAILURE(writeWorkStore(sandbox));
    App app(desktop, sandbox);
    ASSERT_NO_FATAL_FAILURE(startApp(app));
    app.focusMainWindow();
    desktop.key(QStringLiteral("ctrl+n"));
    ASSERT_FALSE(windowId(desktop, app, QStringLiteral("^Edit Event$")).isEmpty())
        << "Ctrl+N opens no editor";
    ASSERT_TRUE(waitFor([&] { return storeEvents(sandbox, QStringLiteral("work")).size() == 1; }))
        << "the new event is not in the store";
    QString why;
    ASSERT_TRUE(app.quit(&why)) << why.toStdString();
    EXPECT_TRUE(storeEvents(sandbox, QStringLiteral("work")).isEmpty())
        << "the untouched new event stays in the store";
}

// The main window maximised and the program quit: the next start shows it
// maximised again.
TEST_P(ScreenFitJourney, AWindowQuitMaximisedComesBackMaximised) {
    ASSERT_NO_FATAL_FAILURE(startDesktop("Maximised"));
    Sandbox sandbox;
    ASSERT_NO_FATAL_FAILURE(writeWorkStore(sandbox));
    const auto maximised = [&](const App& app) {
        const QString state = desktop.property(app.mainWindowId(), QStringLiteral("_NET_WM_STATE"));
        return state.contains(QStringLiteral("_NET_WM_STATE_MAXIMIZED_VERT")) &&
               state.contains(QStringLiteral("_NET_WM_STATE_MAXIMIZED_HORZ"));
    };
    {
        App app(desktop, sandbox);
        ASSERT_NO_FATAL_FAILURE(startApp(app));
        const QString main = app.mainWindowId();
        app.focusMainWindow();
        ASSERT_TRUE(waitFor([&] { return desktop.activeWindow() == main; }))
            << "the main window never takes the focus";
        // The window manager's maximise key (the fixture's own binding), pressed
        // again until it is done: on a loaded machine a key can reach the window
        // manager before it has made the window its focused one.
        ASSERT_TRUE(waitFor([&] {
            if (maximised(app)) return true;
            if (desktop.activeWindow() != main) app.focusMainWindow();
            desktop.key(QStringLiteral("super+Up"));
            return false;
        })) << "the window manager did not maximise: "
            << desktop.property(main, QStringLiteral("_NET_WM_ALLOWED_ACTIONS")).toStdString();
        desktop.keep(journey, QStringLiteral("maximised"), desktop.grab());
        QString why;
        ASSERT_TRUE(app.quit(&why)) << why.toStdString();
    }
    App again(desktop, sandbox);
    ASSERT_NO_FATAL_FAILURE(startApp(again));
    EXPECT_TRUE(waitFor([&] { return maximised(again); }))
        << "the window comes back unmaximised: "
        << desktop.property(again.mainWindowId(), QStringLiteral("_NET_WM_STATE")).toStdString();
    // The picture kept once the window has drawn itself.
    EXPECT_TRUE(waitFor([&] {
        const QImage inside = windowPicture(desktop, again.mainWindowId());
        return !inside.isNull() && inside.pixelColor(inside.rect().center()) != QColor(Qt::black);
    })) << "the restarted window draws nothing";
    desktop.keep(journey, QStringLiteral("restarted"), desktop.grab());
}

// The window that has the keyboard (xdotool's id), empty when none has.
QString focusedWindow(const Desktop& desktop) {
    QByteArray out;
    if (!desktop.xdo({QStringLiteral("getwindowfocus")}, &out)) return QString();
    return QString::fromLatin1(out.trimmed());
}

// The program's windows at least as wide as a main window.
int mainWindows(const Desktop& desktop, const App& app) {
    int count = 0;
    for (const QString& id : app.windowIds(QString()))
        if (desktop.geometry(id).width() >= 800) ++count;
    return count;
}

// A second start on the same store and settings brings the running window to
// the front and ends; a start on another store runs beside it.
TEST(InstanceJourney, OneWindowPerStore) {
    Desktop desktop;
    QString why;
    ASSERT_TRUE(desktop.start(&why)) << why.toStdString();
    Sandbox first, second;
    for (const Sandbox* sandbox : {&first, &second}) {
        const testsupport::StoreBuilder store(sandbox->store());
        store.addCalendar(QStringLiteral("work"), QStringLiteral("Work"),
                          QStringLiteral("#1f6fd0"));
        ASSERT_TRUE(sandbox->writeDefaults(settingsWith()));
    }
    App running(desktop, first);
    ASSERT_TRUE(running.start(&why)) << why.toStdString();
    // The preferences take the keyboard from the main window.
    running.focusMainWindow();
    desktop.key(QStringLiteral("ctrl+comma"));
    const QRect preferences = running.window(QStringLiteral("^Preferences — General$"));
    ASSERT_TRUE(preferences.isValid()) << "no preferences window";
    ASSERT_TRUE(waitFor([&] { return focusedWindow(desktop) != running.mainWindowId(); }));

    // Two starts, one window: the second ends at once, and the first one's
    // main window has the keyboard again.
    QProcess again;
    again.setProcessEnvironment(running.environment());
    again.setProcessChannelMode(QProcess::MergedChannels);
    again.start(QStringLiteral(ZOLT_E2E_APP), {});
    ASSERT_TRUE(again.waitForStarted(10000));
    ASSERT_TRUE(waitFor([&] { return again.state() == QProcess::NotRunning; }))
        << "the second start keeps running";
    EXPECT_EQ(again.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(again.exitCode(), 0) << again.readAll().toStdString();
    EXPECT_TRUE(waitFor([&] { return focusedWindow(desktop) == running.mainWindowId(); }))
        << "the running window did not come to the front";
    EXPECT_EQ(mainWindows(desktop, running), 1);
    desktop.keep(QStringLiteral("OneWindowPerStore"), QStringLiteral("same-store"), desktop.grab());

    // Two stores, two windows.
    App beside(desktop, second);
    ASSERT_TRUE(beside.start(&why)) << why.toStdString();
    EXPECT_TRUE(running.running());
    EXPECT_NE(beside.mainWindowId(), running.mainWindowId());
    EXPECT_EQ(mainWindows(desktop, running), 1);
    EXPECT_EQ(mainWindows(desktop, beside), 1);
    desktop.keep(QStringLiteral("OneWindowPerStore"), QStringLiteral("other-store"),
                 desktop.grab());
    ASSERT_TRUE(beside.quit(&why)) << why.toStdString();
    ASSERT_TRUE(running.quit(&why)) << why.toStdString();
}

// A normal start on a store prints nothing; the logging rules that ask for
// the program's debug lines show them.
TEST_F(JourneyFixture, ANormalStartPrintsNothing) {
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_NO_FATAL_FAILURE(quit());
    EXPECT_EQ(app->log(), QByteArray());

    environment.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("zolt.*.debug=true"));
    ASSERT_NO_FATAL_FAILURE(startAndSettle());
    ASSERT_NO_FATAL_FAILURE(quit());
    EXPECT_TRUE(app->log().contains("Running Zolt version")) << app->log().toStdString();
}

// Started outside a desktop session (cron, runuser: no XDG_RUNTIME_DIR), the
// program prints nothing either, nor does a second start that only brings
// the first to the front.
TEST_F(JourneyFixture, AStartOutsideADesktopSessionPrintsNothing) {
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), QString());
    environment.insert(QStringLiteral("TMPDIR"), sandbox.root());
    ASSERT_NO_FATAL_FAILURE(launch());
    QProcess second;
    second.setProcessEnvironment(app->environment());
    second.setProcessChannelMode(QProcess::MergedChannels);
    second.start(QStringLiteral(ZOLT_E2E_APP), {});
    ASSERT_TRUE(second.waitForFinished(int(kPatience * 1000))) << "the second start does not end";
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(second.readAll(), QByteArray());
    ASSERT_NO_FATAL_FAILURE(quit());
    EXPECT_EQ(app->log(), QByteArray());
}

}  // namespace

}  // namespace e2e
