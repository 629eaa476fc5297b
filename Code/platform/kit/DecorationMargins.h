#pragma once

#include <QAbstractNativeEventFilter>
#include <QMargins>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QWindow>

#include <functional>
#include <optional>

class QWidget;

namespace kit {

// The bars a window manager draws around one titled window (its title bar and
// borders), as far as they are known, and the moments they may have changed.
// A window manager tells them only once it has framed the window, after the
// window is shown; until then the best knowledge stands in, in this order: the
// bars set for the tests; the window's own report, once the window was shown
// or as soon as it reports any; the widest bars reported for any window of the
// program; a guess where a window manager frames windows (X11); none. Main
// thread only.
//
// A window manager may tell the bars (on X11, the window's frame extents)
// after the window was exposed, moved or resized for the last time, on a slow
// machine long after: that report brings a look of its own.
class DecorationMargins final : public QObject, public QAbstractNativeEventFilter {
    Q_OBJECT

public:
    // What is known, for resolve().
    struct Reports {
        std::optional<QMargins> testing;
        // What the window's native window reports (none without one).
        std::optional<QMargins> own;
        // Whether the window was shown since it opened: its report is the
        // truth then, even when it is no bars at all.
        bool framed = false;
        QMargins desktop;
        // Whether a window manager may frame windows here.
        bool guess = false;
        // Device pixels per window pixel: the guess is in the screen's pixels.
        double pixelRatio = 1.0;
    };
    // The bars that count, from what is known.
    static QMargins resolve(const Reports& reports);
    // The bars guessed for a window manager that has not framed a window yet:
    // a title bar and thin borders, a little more than most themes draw.
    static QMargins guessed(double pixelRatio);

    // `check` is called once the window system's events of a burst are
    // handled, after the watched native window was exposed, moved or
    // resized, or the window manager reported its bars anew; its argument
    // says whether it was exposed since the last call.
    explicit DecorationMargins(std::function<void(bool exposed)> check, QObject* parent = nullptr);

    // Follows the reports of `handle` (the window's native window).
    void watch(QWindow* handle);
    // The window manager reported the watched window's bars anew: one look
    // later, from the event loop.
    void barsReported();
    QWindow* watched() const { return watched_; }
    // The bars around `widget`'s window now.
    QMargins current(const QWidget* widget) const;

    // The window opens (is ordered front while hidden) asking for `frame`: it
    // is not framed until it is shown.
    void opening(const QRectF& frame);
    // The frame it was fitted to when it opened.
    void opened(const QRectF& fitted) { openingFit_ = fitted; }
    QRectF openingFrame() const { return openingFrame_; }
    QRectF openingFit() const { return openingFit_; }
    bool framed() const { return framed_; }
    void markFramed() { framed_ = true; }
    // The bars the window was fitted with last. Once the window is framed,
    // they count for the program's other windows too.
    QMargins fitted() const { return fitted_; }
    void fittedWith(const QMargins& margins);

    // The widest bars a framed window of the program was fitted with.
    static QMargins desktopWidest();
    // For tests: the bars every titled window is taken to have; none gives
    // the desktop's back.
    static void setForTesting(std::optional<QMargins> margins);

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void queueCheck();

    std::function<void(bool)> check_;
    QPointer<QWindow> watched_;
    QMargins fitted_;
    bool framed_ = false;
    QRectF openingFrame_, openingFit_;
    bool checkQueued_ = false;
    bool exposedSinceCheck_ = false;
    // The watched window's native id and the frame extents' name, on X11.
    quint32 watchedId_ = 0;
    quint32 extentsAtom_ = 0;
};

}  // namespace kit
