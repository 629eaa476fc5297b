// Started under a dark desktop theme (Qt's GTK 3 platform theme with the dark
// Adwaita), the program keeps its texts readable: the toolbar's labels, the
// preferences' pane names and a checkbox's text each keep a contrast of at
// least 4.5:1 with the background they are drawn on.
#include "e2e/Fixture.h"
#include "support/TextContrast.h"

#include <QFileInfo>
#include <QLibraryInfo>

using namespace e2e;

namespace {

// Where Qt looks for the GTK 3 platform theme.
QString gtkThemePlugin() {
    return QLibraryInfo::path(QLibraryInfo::PluginsPath) +
           QStringLiteral("/platformthemes/libqgtk3.so");
}

// Whether the program's log of its plugins tells that it loaded the theme.
bool themeLoaded(const QByteArray& log) {
    for (const QByteArray& line : log.split('\n'))
        if (line.contains("libqgtk3.so") && line.contains("loaded library")) return true;
    return false;
}

// A text and the rectangle its letters take, from the top left of its window
// (the main window fills the screen; the preferences window is found).
struct Label {
    const char* text;
    QRect area;
};

// The labels under the toolbar's icons.
const Label kToolbarLabels[] = {
    {"Today", QRect(6, 61, 48, 16)},
    {"New Event", QRect(648, 61, 88, 16)},
};

// The pane names under the preferences' toolbar icons, and a checkbox's text
// of the General pane.
const Label kPreferencesLabels[] = {
    {"General", QRect(10, 42, 56, 16)},
    {"Sources", QRect(80, 42, 54, 16)},
    {"Year View", QRect(148, 42, 66, 16)},
    {"Week View", QRect(229, 42, 72, 16)},
    {"Sync", QRect(316, 42, 34, 16)},
    {"Updates", QRect(364, 42, 60, 16)},
    {"Draw text with a double strike", QRect(38, 292, 200, 16)},
};

}  // namespace

TEST_F(JourneyFixture, TextsStayReadableUnderADarkDesktopTheme) {
    ASSERT_TRUE(QFileInfo::exists(gtkThemePlugin()))
        << gtkThemePlugin().toStdString()
        << " is missing: tools/setup.sh installs the GTK 3 platform theme";
    environment.insert(QStringLiteral("QT_QPA_PLATFORMTHEME"), QStringLiteral("gtk3"));
    environment.insert(QStringLiteral("GTK_THEME"), QStringLiteral("Adwaita:dark"));
    environment.insert(QStringLiteral("QT_DEBUG_PLUGINS"), QStringLiteral("1"));
    // The theme's fonts and controls take their own room.
    standardLayout = false;
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_TRUE(themeLoaded(app->log())) << "the GTK 3 platform theme was not loaded";

    const auto expectReadable = [&](const QImage& screen, const QPoint& origin,
                                    const Label& label) {
        const QRect area = label.area.translated(origin);
        const double ratio = testsupport::textContrast(screen, area);
        EXPECT_GE(ratio, 4.5) << label.text;
        desktop.keep(journeyName(),
                     QStringLiteral("label-") + QString::fromLatin1(label.text).replace(u' ', u'-'),
                     screen.copy(area));
    };

    const QImage main = shot(QStringLiteral("main-window"));
    for (const Label& label : kToolbarLabels) expectReadable(main, QPoint(), label);

    app->focusMainWindow();
    desktop.key(QStringLiteral("ctrl+comma"));
    const QRect preferences = app->window(QStringLiteral("^Preferences — General$"));
    ASSERT_TRUE(preferences.isValid()) << "no preferences window";
    // Drawn once two looks in a row show the window the same.
    QImage before;
    ASSERT_TRUE(waitForScreen(QStringLiteral("preferences"), [&](const QImage& s) {
        const QImage now = s.copy(preferences);
        const bool same = now == before;
        before = now;
        return same;
    }));
    const QImage prefs = desktop.grab();
    for (const Label& label : kPreferencesLabels)
        expectReadable(prefs, preferences.topLeft(), label);

    ASSERT_NO_FATAL_FAILURE(quit());
    EXPECT_EQ(storeChanges(), QStringList());
}
