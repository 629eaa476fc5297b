// How the application presents itself to the desktop: the application ID its
// windows name, the icon every window carries, and the light palette.
#include "platform/kit/LightPalette.h"
#include "platform/kit/Window.h"
#include "shell/DesktopIntegration.h"

#include <QApplication>
#include <QIcon>
#include <QPalette>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

class DesktopIntegrationFixture : public ::testing::Test {
protected:
    void SetUp() override {
        palette_ = QApplication::palette();
        icon_ = QApplication::windowIcon();
    }
    void TearDown() override {
        QApplication::setPalette(palette_);
        QApplication::setWindowIcon(icon_);
        QGuiApplication::setDesktopFileName(QString());
    }

private:
    QPalette palette_;
    QIcon icon_;
};

TEST_F(DesktopIntegrationFixture, WindowsBelongToTheDesktopEntryAndCarryTheIcon) {
    DesktopIntegration::apply();
    EXPECT_EQ(DesktopIntegration::applicationId(), QStringLiteral("org.zolt.Zolt"));
    EXPECT_EQ(QGuiApplication::desktopFileName(), QStringLiteral("org.zolt.Zolt"));
    // The icon installed for the desktop is the one compiled in.
    EXPECT_TRUE(DesktopIntegration::iconPath().endsWith(QStringLiteral("/org.zolt.Zolt.svg")))
        << DesktopIntegration::iconPath().toStdString();
    const QImage drawn = QIcon(DesktopIntegration::iconPath()).pixmap(64, 64).toImage();
    ASSERT_FALSE(drawn.isNull());
    EXPECT_NE(drawn.pixel(32, 40), drawn.pixel(1, 1));  // it draws something

    kit::Window window(QRectF(0, 0, 200, 100));
    window.makeKeyAndOrderFront();
    const QIcon icon = window.widget()->windowIcon();
    ASSERT_FALSE(icon.isNull());
    EXPECT_FALSE(icon.pixmap(32, 32).isNull());
    window.orderOut();
}

TEST_F(DesktopIntegrationFixture, ADarkThemesPaletteGivesWayToTheLightOne) {
    QPalette dark(QColor(0x30, 0x30, 0x30));
    dark.setColor(QPalette::WindowText, Qt::white);
    dark.setColor(QPalette::ButtonText, Qt::white);
    QApplication::setPalette(dark);
    DesktopIntegration::apply();
    const QPalette now = QApplication::palette();
    EXPECT_EQ(now.color(QPalette::Window), kit::lightPalette().color(QPalette::Window));
    EXPECT_EQ(now.color(QPalette::WindowText), kit::lightPalette().color(QPalette::WindowText));
    EXPECT_LT(now.color(QPalette::WindowText).lightness(), 60);
    EXPECT_GT(now.color(QPalette::Window).lightness(), 200);
}

}  // namespace
