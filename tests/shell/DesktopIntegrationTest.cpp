// How the application presents itself to the desktop: the application ID its
// windows name, the icon every window carries, and the light palette.
#include "platform/kit/LightPalette.h"
#include "platform/kit/Window.h"
#include "shell/DesktopIntegration.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QIcon>
#include <QImage>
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
