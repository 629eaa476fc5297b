#pragma once

#include <optional>

class QWidget;

namespace kit {

// What the program tells an X11 window manager about its top-level windows
// beyond what Qt tells by itself: that a window waits for an answer (modal),
// without Qt's own modality, which would hold back every window transient
// for the same owner; and, again, which window a window belongs to, for a
// window manager that forgot it when the owner was hidden and shown again.
// Nothing happens on other platforms (the tests' offscreen one). Main thread
// only.
class WindowManagerHints final {
public:
    WindowManagerHints() = delete;

    // Adds or removes the modal state of `window` (a top-level widget), shown
    // or not: a window not shown yet takes it when it is mapped.
    static void setModal(QWidget* window, bool modal);
    // Names `owner`'s native window again as the one `window` is transient
    // for, and raises `window` above it.
    static void restateTransientFor(QWidget* window, QWidget* owner);

    // Whether a compositing manager runs on the display (the owner of the
    // screen's _NET_WM_CM_Sn selection), so that windows can be seen through;
    // false on other platforms. A test may fix the answer (nullopt: ask).
    static bool compositing();
    static void setCompositingForTesting(std::optional<bool> answer);
};

}  // namespace kit
