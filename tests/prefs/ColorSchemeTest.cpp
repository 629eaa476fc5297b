// The colour scheme follows the user's choice in the Preferences window
// (General, "Appearance:": As the desktop, Light or Dark), and as the
// desktop the desktop's own setting, which its settings portal tells: here a
// portal of the test's own on a private bus.
#include "PrefsTestSupport.h"
#include "platform/kit/ColorScheme.h"
#include "prefs/LxPrefsController.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QComboBox>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

using namespace prefstest;

const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kSettings = QStringLiteral("org.freedesktop.portal.Settings");

// The settings portal: it answers the colour scheme it is given (1 dark,
// 2 light), wrapped twice in variants as portals answer Read.
class FakeSettingsPortal final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    uint scheme = 0;

public slots:
    QDBusVariant Read(const QString& group, const QString& key) {
        if (group != QLatin1String("org.freedesktop.appearance") ||
            key != QLatin1String("color-scheme"))
            return QDBusVariant(QVariant::fromValue(QDBusVariant(QVariant(0u))));
        return QDBusVariant(QVariant::fromValue(QDBusVariant(QVariant(scheme))));
    }
};

// A dbus-daemon of the test's own with the portal on it.
class PortalBus {
public:
    bool start(uint scheme) {
        daemon_.start(
            QStringLiteral("dbus-daemon"),
            {QStringLiteral("--session"), QStringLiteral("--nofork"),
             QStringLiteral("--print-address=1"),
             QStringLiteral("--address=unix:path=") + dir_.filePath(QStringLiteral("bus"))});
        if (!daemon_.waitForStarted(10000) ||
            !testsupport::waitUntil([&] { return daemon_.canReadLine(); }, 30))
            return false;
        address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
        portal.scheme = scheme;
        QDBusConnection serving = service();
        return serving.isConnected() &&
               serving.registerService(QStringLiteral("org.freedesktop.portal.Desktop")) &&
               serving.registerObject(kPortalPath, &portal, QDBusConnection::ExportAllSlots);
    }
    // The desktop's setting changes, and the portal says so.
    bool change(uint scheme) {
        portal.scheme = scheme;
        QDBusMessage signal =
            QDBusMessage::createSignal(kPortalPath, kSettings, QStringLiteral("SettingChanged"));
        signal << QStringLiteral("org.freedesktop.appearance") << QStringLiteral("color-scheme")
               << QVariant::fromValue(QDBusVariant(QVariant(scheme)));
        return service().send(signal);
    }
    // Zolt's side of the bus.
    QDBusConnection client() const {
        return QDBusConnection::connectToBus(address_, QStringLiteral("scheme-test-client"));
    }
    ~PortalBus() {
        QDBusConnection::disconnectFromBus(QStringLiteral("scheme-test-client"));
        QDBusConnection::disconnectFromBus(QStringLiteral("scheme-test-service"));
        daemon_.kill();
        daemon_.waitForFinished(5000);
    }

    FakeSettingsPortal portal;

private:
    QDBusConnection service() const {
        return QDBusConnection::connectToBus(address_, QStringLiteral("scheme-test-service"));
    }
    QTemporaryDir dir_;
    QProcess daemon_;
    QString address_;
};

class ColorSchemeFixture : public PrefsFixture {
protected:
    void TearDown() override {
        kit::ColorScheme::setChoice(kit::ColorScheme::Choice::AsDesktop);
        kit::ColorScheme::setDark(false);
        PrefsFixture::TearDown();
    }

    // The General pane's pop-up of the scheme, in the Preferences window.
    QComboBox* schemePopUp(LxPrefsController& prefs) {
        prefs.showPanes(prefs.panesOrder(), QStringLiteral("General"));
        kit::Window* window = prefs.preferencesWindow();
        if (!window) return nullptr;
        for (QComboBox* combo : window->widget()->findChildren<QComboBox*>())
            if (combo->findText(QStringLiteral("As the desktop")) >= 0) return combo;
        return nullptr;
    }
};

}  // namespace

// Light and Dark apply at once and are kept; As the desktop follows what the
// portal says, then and when it changes.
TEST_F(ColorSchemeFixture, TheChoiceInPreferencesAndTheDesktopsSettingDecide) {
    PortalBus bus;
    ASSERT_TRUE(bus.start(1)) << "no private bus";
    LxPrefsController prefs;
    QComboBox* combo = schemePopUp(prefs);
    ASSERT_NE(combo, nullptr);
    ASSERT_EQ(combo->currentText(), QStringLiteral("As the desktop"));
    const auto choose = [&](const QString& text) {
        const int index = combo->findText(text);
        ASSERT_GE(index, 0) << text.toStdString();
        combo->setFocus();
        // Down the list from the top with the keyboard, as a user does.
        QTest::keyClick(combo, Qt::Key_Home);
        for (int i = 0; i < index; ++i) QTest::keyClick(combo, Qt::Key_Down);
        ASSERT_EQ(combo->currentText(), text);
    };
    const auto stored = [] {
        return foundation::Defaults::standard()
            .dictionaryForKey(QStringLiteral("AppPref General"))
            .value(QStringLiteral("Color Scheme"))
            .toInt();
    };

    ASSERT_NO_FATAL_FAILURE(choose(QStringLiteral("Dark")));
    EXPECT_TRUE(kit::ColorScheme::isDark());
    EXPECT_EQ(QApplication::palette().color(QPalette::Window),
              kit::darkPalette().color(QPalette::Window));
    EXPECT_EQ(stored(), 2);
    ASSERT_NO_FATAL_FAILURE(choose(QStringLiteral("Light")));
    EXPECT_FALSE(kit::ColorScheme::isDark());
    EXPECT_EQ(stored(), 1);

    // As the desktop: the portal says dark, then light, then dark again.
    kit::ColorScheme::followPortal(bus.client());
    ASSERT_NO_FATAL_FAILURE(choose(QStringLiteral("As the desktop")));
    EXPECT_EQ(stored(), 0);
    EXPECT_TRUE(testsupport::waitUntil([] { return kit::ColorScheme::isDark(); }, 30));
    ASSERT_TRUE(bus.change(2));
    EXPECT_TRUE(testsupport::waitUntil([] { return !kit::ColorScheme::isDark(); }, 30));
    ASSERT_TRUE(bus.change(1));
    EXPECT_TRUE(testsupport::waitUntil([] { return kit::ColorScheme::isDark(); }, 30));
    // A chosen scheme outweighs the desktop's.
    ASSERT_NO_FATAL_FAILURE(choose(QStringLiteral("Light")));
    EXPECT_FALSE(kit::ColorScheme::isDark());
    prefs.preferencesWindow()->close();
}

// At start the portal's answer to Read decides, whatever the palette says.
TEST_F(ColorSchemeFixture, TheDesktopsSchemeIsReadFromThePortal) {
    PortalBus bus;
    ASSERT_TRUE(bus.start(1)) << "no private bus";
    kit::ColorScheme::setChoice(kit::ColorScheme::Choice::AsDesktop);
    kit::ColorScheme::setDark(false);
    kit::ColorScheme::followPortal(bus.client());
    EXPECT_TRUE(testsupport::waitUntil([] { return kit::ColorScheme::isDark(); }, 30));
}

#include "ColorSchemeTest.moc"
