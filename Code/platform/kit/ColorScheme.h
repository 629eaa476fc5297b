#pragma once

#include <QColor>
#include <QObject>
#include <QPalette>

#include <functional>

namespace kit {

// Light or dark, as the desktop asks: the palette of every window and the
// neutral colours the views paint with (backgrounds, lines, text, marks) come
// from one of two sets. The desktop's wish is read from its palette (a dark
// window colour means a dark theme; a GTK theme named "…:dark" says so too)
// at start and again whenever the desktop's theme changes. Reading the scheme
// is allowed on any thread (pictures drawn off the main thread ask it);
// following and switching happen on the main thread.
class ColorScheme final : public QObject {
    Q_OBJECT
public:
    static ColorScheme& shared();

    // Whether the views draw dark now.
    static bool isDark();
    // Whether the desktop's palette (and theme name) asks for dark.
    static bool desktopPrefersDark(const QPalette& desktop);

    // Reads the desktop's wish now, applies the matching palette, and follows
    // the desktop's later theme changes.
    static void follow();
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

private:
    ColorScheme() = default;
    void readDesktop();
    bool following_ = false;
    bool reading_ = false;
    bool rereadQueued_ = false;
};

// The palette of the dark scheme: the light one's counterpart, every text on
// its ground readable (4.5:1 and above).
QPalette darkPalette();

}  // namespace kit
