#pragma once

#include <QColor>
#include <QDBusConnection>
#include <QDBusVariant>
#include <QObject>
#include <QPalette>
#include <QVariant>

#include <functional>
#include <optional>

namespace kit {

// Light or dark, as the user or the desktop asks: the palette of every window
// and the neutral colours the views paint with (backgrounds, lines, text,
// marks) come from one of two sets. The user chooses light, dark, or as the
// desktop. The desktop's wish is its settings portal's colour scheme
// (org.freedesktop.appearance color-scheme) while the portal has one, else
// its palette (a dark window colour means a dark theme; a GTK theme named
// "…:dark" says so too); it is read at start and again whenever the portal's
// setting or the desktop's theme changes. Reading the scheme is allowed on
// any thread (pictures drawn off the main thread ask it); following and
// switching happen on the main thread.
class ColorScheme final : public QObject {
    Q_OBJECT
public:
    // What the user chose; the values are those the preference stores.
    enum class Choice { AsDesktop = 0, Light = 1, Dark = 2 };

    static ColorScheme& shared();

    // Applies the user's choice at once (as the desktop: what it asks now).
    static void setChoice(Choice choice);
    static Choice choice();
    // The choice a stored number stands for; anything unknown is AsDesktop.
    static Choice choiceFromValue(int value);

    // Whether the views draw dark now.
    static bool isDark();
    // Whether the desktop's palette (and theme name) asks for dark.
    static bool desktopPrefersDark(const QPalette& desktop);

    // Reads the desktop's wish now, applies the matching palette, and follows
    // the desktop's later theme changes and its settings portal on the
    // session bus.
    static void follow();
    // Follows the settings portal on `bus`: its colour scheme is asked for
    // (the answer applies when it comes) and its changes are heard. Tests
    // hand the bus of a portal of their own.
    static void followPortal(const QDBusConnection& bus);
    // The portal's scheme: 1 dark, 2 light, 0 (or none) no wish of its own.
    static std::optional<bool> portalPrefersDark(const QVariant& value);
    // Applies a scheme (the desktop's wish, or a test's); a change repaints
    // every window and tells the observers.
    static void setDark(bool dark);

    // A colour of the light set in the current scheme: the same in the light
    // one; in the dark one its lightness is turned round (a white ground
    // becomes a dark grey, black text a light grey, a pale blue a deep one)
    // while its hue, saturation, alpha and the steps between shades stay.
    // For grounds, lines and texts of the views, not for calendar colours.
    static QColor shade(const QColor& lightColor);
    // The same for a grey of the light set by its white level (1 white, 0
    // black).
    static QColor neutral(double level, double alpha = 1.0);
    // `text` as it reads on `ground`: the same when their contrast is
    // `minimum` or more, else lighter on a dark ground or darker on a light
    // one (hue and alpha kept) until it is, or as far as it goes.
    static QColor readableOn(const QColor& text, const QColor& ground, double minimum = 4.5);

    // While one lives on a thread, drawing on it is for paper: the light set,
    // whatever the screen shows.
    class PaperScope final {
    public:
        PaperScope();
        ~PaperScope();
        PaperScope(const PaperScope&) = delete;
        PaperScope& operator=(const PaperScope&) = delete;
    };

    // Runs `changed` on the main thread after every switch while `owner` lives.
    static void observe(QObject* owner, const std::function<void()>& changed);

signals:
    void schemeChanged(bool dark);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private slots:
    void portalSettingChanged(const QString& group, const QString& key, const QDBusVariant& value);

private:
    ColorScheme() = default;
    void readDesktop();
    // The scheme the choice and the desktop's wish ask for; none while the
    // choice is the desktop's and the desktop was not read.
    std::optional<bool> wanted() const;
    void apply();
    bool following_ = false;
    bool desktopKnown_ = false;
    bool desktopDark_ = false;
    std::optional<bool> portalDark_;
    bool reading_ = false;
    bool rereadQueued_ = false;
};

// The palette of the dark scheme: the light one's counterpart, every text on
// its ground readable (4.5:1 and above).
QPalette darkPalette();

}  // namespace kit
