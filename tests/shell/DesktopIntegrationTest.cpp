// How the application presents itself to the desktop: the application ID its
// windows name, the icon every window carries, and the palette of the
// desktop's colour scheme.
#include "platform/kit/Color.h"
#include "platform/kit/ColorScheme.h"
#include "platform/kit/LightPalette.h"
#include "platform/kit/Window.h"
#include "shell/DesktopIntegration.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QIcon>
#include <QImage>
#include <QPalette>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

namespace {

class DesktopIntegrationFixture : public ::testing::Test {
protected:
    void SetUp() override {
        palette_ = QApplication::palette();
        icon_ = QApplication::windowIcon();
    }
    void TearDown() override {
        kit::ColorScheme::setDark(false);
        QApplication::setPalette(palette_);
        QApplication::setWindowIcon(icon_);
        QGuiApplication::setDesktopFileName(QString());
    }

private:
    QPalette palette_;
    QIcon icon_;
};

TEST_F(DesktopIntegrationFixture, WindowsBelongToTheDesktopEntryAndCarryTheIcon) {
    QApplication::setWindowIcon(QIcon());
    DesktopIntegration::apply();
    EXPECT_EQ(DesktopIntegration::applicationId(), QStringLiteral("org.zolt.Zolt"));
    EXPECT_EQ(QGuiApplication::desktopFileName(), QStringLiteral("org.zolt.Zolt"));
    // The icon installed for the desktop is the one compiled in.
    EXPECT_TRUE(DesktopIntegration::iconPath().endsWith(QStringLiteral("/org.zolt.Zolt.svg")))
        << DesktopIntegration::iconPath().toStdString();
    const QList<QImage> drawn = DesktopIntegration::drawIcon();
    ASSERT_FALSE(drawn.isEmpty());
    for (const QImage& image : drawn) {
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.width(), image.height());
    }
    const QImage large = drawn.last();
    EXPECT_GE(large.width(), 64);
    const int w = large.width();
    EXPECT_NE(large.pixel(w / 2, w * 5 / 8), large.pixel(1, 1));  // it draws something

    // A window shown before the icon is drawn carries it once it is there.
    kit::Window window(QRectF(0, 0, 200, 100));
    window.makeKeyAndOrderFront();
    ASSERT_TRUE(testsupport::waitUntil([&] { return !window.widget()->windowIcon().isNull(); }));
    const QIcon icon = window.widget()->windowIcon();
    EXPECT_FALSE(icon.pixmap(32, 32).isNull());
    EXPECT_TRUE(icon.availableSizes().contains(QSize(32, 32)));
    window.orderOut();
}

// The desktop's wish decides the scheme at start, and a change of the
// desktop's theme while running is followed: the windows' palette is the
// light or the dark one, every text readable on its ground.
TEST_F(DesktopIntegrationFixture, TheWindowsFollowTheDesktopsColourScheme) {
    kit::Window window(QRectF(0, 0, 200, 100));
    window.makeKeyAndOrderFront();
    {
        testsupport::ScopedEnv theme("GTK_THEME", QStringLiteral("Adwaita:dark"));
        DesktopIntegration::apply();
        EXPECT_TRUE(kit::ColorScheme::isDark());
        const QPalette now = QApplication::palette();
        EXPECT_EQ(now.color(QPalette::Window), kit::darkPalette().color(QPalette::Window));
        EXPECT_EQ(window.widget()->palette().color(QPalette::Window),
                  kit::darkPalette().color(QPalette::Window));
    }
    // The theme changes back to a light one while the program runs.
    int switches = 0;
    QObject counter;
    kit::ColorScheme::observe(&counter, [&switches] { ++switches; });
    QEvent changed(QEvent::ThemeChange);
    QCoreApplication::sendEvent(window.widget()->windowHandle(), &changed);
    ASSERT_TRUE(testsupport::waitUntil([] { return !kit::ColorScheme::isDark(); }));
    EXPECT_EQ(switches, 1);
    EXPECT_EQ(QApplication::palette().color(QPalette::Window),
              kit::lightPalette().color(QPalette::Window));

    for (const QPalette& p : {kit::lightPalette(), kit::darkPalette()})
        for (const auto& [text, ground] : {std::pair{QPalette::WindowText, QPalette::Window},
                                           {QPalette::Text, QPalette::Base},
                                           {QPalette::ButtonText, QPalette::Button},
                                           {QPalette::HighlightedText, QPalette::Highlight},
                                           {QPalette::ToolTipText, QPalette::ToolTipBase}})
            for (const auto group : {QPalette::Active, QPalette::Disabled}) {
                if (group == QPalette::Disabled && text == QPalette::HighlightedText) continue;
                EXPECT_GE(kit::Color::contrastRatio(p.color(group, text), p.color(group, ground)),
                          4.5)
                    << text << " on " << ground << " in group " << group;
            }
    window.orderOut();
}

}  // namespace
