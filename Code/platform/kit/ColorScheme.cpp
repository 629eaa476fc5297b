#include "platform/kit/ColorScheme.h"

#include "platform/foundation/Log.h"
#include "platform/kit/Color.h"
#include "platform/kit/LightPalette.h"

#include <QApplication>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QEvent>
#include <QWidget>

#include <algorithm>
#include <atomic>

namespace kit {

namespace {

std::atomic<bool>& darkFlag() {
    static std::atomic<bool> dark{false};
    return dark;
}

// The dark set's grey for a light-set white level: white grounds become
// 0.12, black text 0.9, and the greys between keep their order reversed.
constexpr double kDarkGround = 0.12;
constexpr double kDarkText = 0.90;

std::atomic<int>& choiceValue() {
    static std::atomic<int> choice{0};
    return choice;
}

// The desktop's settings portal and its colour scheme.
const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kPortalSettings = QStringLiteral("org.freedesktop.portal.Settings");
const QString kAppearance = QStringLiteral("org.freedesktop.appearance");
const QString kColorSchemeKey = QStringLiteral("color-scheme");
// The slot that hears the portal's changes, as SLOT() would name it.
constexpr const char* kSettingChangedSlot = "1portalSettingChanged(QString,QString,QDBusVariant)";

// How many paper scopes the running thread is inside.
thread_local int paperDepth = 0;

}  // namespace

ColorScheme& ColorScheme::shared() {
    static auto* scheme = new ColorScheme;  // lives as long as the process
    return *scheme;
}

bool ColorScheme::isDark() {
    return paperDepth == 0 && darkFlag().load();
}

ColorScheme::PaperScope::PaperScope() {
    ++paperDepth;
}

ColorScheme::PaperScope::~PaperScope() {
    --paperDepth;
}

bool ColorScheme::desktopPrefersDark(const QPalette& desktop) {
    const QString gtkTheme = qEnvironmentVariable("GTK_THEME");
    if (gtkTheme.endsWith(QLatin1String(":dark"), Qt::CaseInsensitive)) return true;
    const QColor window = desktop.color(QPalette::Active, QPalette::Window);
    const QColor text = desktop.color(QPalette::Active, QPalette::WindowText);
    return window.lightness() < 128 && text.lightness() > window.lightness();
}

ColorScheme::Choice ColorScheme::choiceFromValue(int value) {
    switch (value) {
        case int(Choice::Light):
            return Choice::Light;
        case int(Choice::Dark):
            return Choice::Dark;
        default:
            return Choice::AsDesktop;
    }
}

ColorScheme::Choice ColorScheme::choice() {
    return choiceFromValue(choiceValue().load());
}

void ColorScheme::setChoice(Choice choice) {
    // A choice kept (Preferences writing back all of its pane) leaves the
    // scheme as it is.
    if (choiceValue().exchange(int(choice)) == int(choice)) return;
    shared().apply();
}

void ColorScheme::follow() {
    ColorScheme& scheme = shared();
    if (!scheme.following_) {
        scheme.following_ = true;
        qApp->installEventFilter(&scheme);
        followPortal(QDBusConnection::sessionBus());
    }
    scheme.readDesktop();
}

void ColorScheme::followPortal(const QDBusConnection& bus) {
    if (!bus.isConnected()) return;
    ColorScheme& scheme = shared();
    // The slot by its normalised signature, which the bus looks it up by;
    // its argument's type must be known before, or the bus finds no slot.
    qRegisterMetaType<QDBusVariant>();
    if (!QDBusConnection(bus).connect(kPortalService, kPortalPath, kPortalSettings,
                                      QStringLiteral("SettingChanged"), &scheme,
                                      kSettingChangedSlot))
        foundation::log(QStringLiteral("WARNING: the desktop's colour scheme cannot be followed"),
                        foundation::LogLevel::Warning);
    QDBusMessage read = QDBusMessage::createMethodCall(kPortalService, kPortalPath, kPortalSettings,
                                                       QStringLiteral("Read"));
    read << kAppearance << kColorSchemeKey;
    auto* watcher = new QDBusPendingCallWatcher(QDBusConnection(bus).asyncCall(read), &scheme);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, &scheme,
                     [&scheme](QDBusPendingCallWatcher* call) {
                         call->deleteLater();
                         const QDBusMessage reply = call->reply();
                         // No portal, or one without the setting: the palette tells.
                         if (reply.type() != QDBusMessage::ReplyMessage) return;
                         scheme.portalDark_ = portalPrefersDark(reply.arguments().value(0));
                         scheme.readDesktop();
                     });
}

std::optional<bool> ColorScheme::portalPrefersDark(const QVariant& value) {
    // The portal's answer comes wrapped in variants, once or twice.
    QVariant v = value;
    while (v.userType() == qMetaTypeId<QDBusVariant>()) v = v.value<QDBusVariant>().variant();
    bool ok = false;
    const uint scheme = v.toUInt(&ok);
    if (!ok || (scheme != 1 && scheme != 2)) return std::nullopt;
    return scheme == 1;
}

void ColorScheme::portalSettingChanged(const QString& group, const QString& key,
                                       const QDBusVariant& value) {
    if (group != kAppearance || key != kColorSchemeKey) return;
    portalDark_ = portalPrefersDark(QVariant::fromValue(value));
    readDesktop();
}

void ColorScheme::readDesktop() {
    // The desktop's own palette shows once the application's is let go: a
    // palette without any colour set is filled from the platform's theme.
    reading_ = true;
    QApplication::setPalette(QPalette());
    const bool paletteDark = desktopPrefersDark(QGuiApplication::palette());
    reading_ = false;
    desktopDark_ = portalDark_.value_or(paletteDark);
    desktopKnown_ = true;
    // The palettes were let go: the scheme is applied again even where it
    // stays.
    if (const std::optional<bool> dark = wanted()) {
        darkFlag().store(!*dark);
        setDark(*dark);
    }
}

std::optional<bool> ColorScheme::wanted() const {
    switch (choice()) {
        case Choice::Light:
            return false;
        case Choice::Dark:
            return true;
        case Choice::AsDesktop:
            break;
    }
    // Unknown until the desktop was read: the scheme stays as it was set.
    return desktopKnown_ ? std::optional<bool>(desktopDark_) : std::nullopt;
}

void ColorScheme::apply() {
    if (const std::optional<bool> dark = wanted()) setDark(*dark);
}

void ColorScheme::setDark(bool dark) {
    const bool changed = darkFlag().exchange(dark) != dark;
    QApplication::setPalette(dark ? darkPalette() : lightPalette());
    if (!changed) return;
    // Qt hands the new palette to the widgets only while its main loop runs;
    // every widget takes it now, and is drawn anew with its own colours.
    QEvent paletteChanged(QEvent::ApplicationPaletteChange);
    for (QWidget* widget : QApplication::allWidgets()) {
        QCoreApplication::sendEvent(widget, &paletteChanged);
        widget->update();
    }
    emit shared().schemeChanged(dark);
}

QColor ColorScheme::shade(const QColor& lightColor) {
    if (!isDark() || !lightColor.isValid()) return lightColor;
    const QColor hsl = lightColor.toHsl();
    const double lightness = std::clamp(double(hsl.lightnessF()), 0.0, 1.0);
    const double turned = kDarkGround + (1.0 - lightness) * (kDarkText - kDarkGround);
    return QColor::fromHslF(hsl.hslHueF(), hsl.hslSaturationF(), float(turned), hsl.alphaF())
        .toRgb();
}

QColor ColorScheme::neutral(double level, double alpha) {
    level = std::clamp(level, 0.0, 1.0);
    return shade(QColor::fromRgbF(float(level), float(level), float(level), float(alpha)));
}

QColor ColorScheme::readableOn(const QColor& text, const QColor& ground, double minimum) {
    if (!text.isValid() || !ground.isValid()) return text;
    if (Color::contrastRatio(text, ground) >= minimum) return text;
    const QColor hsl = text.toHsl();
    const bool lighter = Color::relativeLuminance(ground) < 0.18;
    double lightness = hsl.lightnessF();
    QColor shown = text;
    while (Color::contrastRatio(shown, ground) < minimum &&
           (lighter ? lightness < 1.0 : lightness > 0.0)) {
        lightness = std::clamp(lightness + (lighter ? 0.02 : -0.02), 0.0, 1.0);
        shown =
            QColor::fromHslF(hsl.hslHueF(), hsl.hslSaturationF(), float(lightness), hsl.alphaF())
                .toRgb();
    }
    return shown;
}

void ColorScheme::observe(QObject* owner, const std::function<void()>& changed) {
    if (!owner) return;
    QObject::connect(&shared(), &ColorScheme::schemeChanged, owner, [changed](bool) { changed(); });
}

bool ColorScheme::eventFilter(QObject* watched, QEvent* event) {
    // The desktop's theme changed: every window hears of it, and its wish is
    // read again once, after they all have.
    if (event->type() == QEvent::ThemeChange && !reading_ && !rereadQueued_ && watched &&
        (watched->isWindowType() || watched == qApp)) {
        rereadQueued_ = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                rereadQueued_ = false;
                readDesktop();
            },
            Qt::QueuedConnection);
    }
    return QObject::eventFilter(watched, event);
}

QPalette darkPalette() {
    const QColor window(0x2b, 0x2b, 0x2b);
    const QColor base(0x1f, 0x1f, 0x1f);
    const QColor text(0xe6, 0xe6, 0xe6);
    QPalette p(window);
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        p.setColor(group, QPalette::Window, window);
        p.setColor(group, QPalette::Button, QColor(0x3a, 0x3a, 0x3a));
        p.setColor(group, QPalette::Base, base);
        p.setColor(group, QPalette::AlternateBase, QColor(0x27, 0x27, 0x27));
        p.setColor(group, QPalette::ToolTipBase, QColor(0x3a, 0x3a, 0x3a));
        p.setColor(group, QPalette::ToolTipText, text);
        p.setColor(group, QPalette::Light, QColor(0x4a, 0x4a, 0x4a));
        p.setColor(group, QPalette::Midlight, QColor(0x40, 0x40, 0x40));
        p.setColor(group, QPalette::Mid, QColor(0x33, 0x33, 0x33));
        p.setColor(group, QPalette::Dark, QColor(0x1a, 0x1a, 0x1a));
        p.setColor(group, QPalette::Shadow, QColor(0x0a, 0x0a, 0x0a));
        p.setColor(group, QPalette::BrightText, Qt::white);
        p.setColor(group, QPalette::Link, QColor(0x8a, 0xb4, 0xf8));
        p.setColor(group, QPalette::LinkVisited, QColor(0xc5, 0x8a, 0xf9));
        p.setColor(group, QPalette::PlaceholderText, QColor(0x9a, 0x9a, 0x9a));
        p.setColor(group, QPalette::WindowText, text);
        p.setColor(group, QPalette::Text, text);
        p.setColor(group, QPalette::ButtonText, text);
        p.setColor(group, QPalette::Highlight, QColor(0x2a, 0x6a, 0xc0));
        p.setColor(group, QPalette::HighlightedText, Qt::white);
    }
    // Greyed, and still readable on the window and button colours (4.6:1).
    const QColor disabled(0xa6, 0xa6, 0xa6);
    p.setColor(QPalette::Disabled, QPalette::WindowText, disabled);
    p.setColor(QPalette::Disabled, QPalette::Text, disabled);
    p.setColor(QPalette::Disabled, QPalette::ButtonText, disabled);
    p.setColor(QPalette::Disabled, QPalette::Highlight, QColor(0x55, 0x55, 0x55));
    return p;
}

}  // namespace kit
