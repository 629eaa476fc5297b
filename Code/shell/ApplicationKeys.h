#pragma once

#include "platform/kit/Event.h"

#include <functional>
#include <optional>

namespace kit {
class Window;
}

// The keys that work in every window of the application, whichever has the
// focus: Ctrl+Q quits, Ctrl+, opens the preferences, F1 (and Ctrl+?) the help.
// Escape and Ctrl+W close a secondary window that asked for it (the find
// panel, the preferences, the help and the about window); such a window may
// first use Escape itself (a search field holding text is cleared). While a
// question or sheet waits for its answer, the keys that open a window wait
// with every other command, and Ctrl+Q goes on only behind a question that
// the quit asks again. One key monitor of the kit's application, main thread
// only.
class ApplicationKeys final {
public:
    // Adds the monitor (once).
    static void install();
    // Lets `window` close with Escape and Ctrl+W. On Escape, `escapeFirst` (when
    // set) is asked before and answers true when it used the key.
    static void closeWithEscape(kit::Window* window, std::function<bool()> escapeFirst = {});
    // What Ctrl+Q does (the kit's terminate by default); tests watch it.
    static void setQuitHandler(std::function<void()> quit);

    // The monitor's answer to one key: none when the key was used here.
    static std::optional<kit::Event> handleKey(const kit::Event& event);
};
