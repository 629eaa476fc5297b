/*
 * Handles application-wide keys from one key-down monitor, installed once and kept in a
 * function-local static State. Command+Q goes to the quit handler, else to
 * AppDelegate::requestQuit, else terminates. Command+comma opens preferences, and F1, Help or
 * Command+? open help. Escape and Command+W close windows registered through closeWithEscape. A
 * handled key is swallowed by returning nullopt; any other key is returned to go on as usual.
 */
#include "shell/ApplicationKeys.h"

#include "platform/kit/Application.h"
#include "platform/kit/ModalSession.h"
#include "platform/kit/Window.h"
#include "shell/AppDelegate.h"

#include <QPointer>

#include <vector>

namespace {

// A registered window; escapeFirst returning true means it used the Escape itself and the window
// stays open.
struct Closable {
    QPointer<kit::Window> window;
    std::function<bool()> escapeFirst;
};

struct State {
    // Nonzero once install has run, so a second install adds no second monitor.
    quint64 monitor = 0;
    std::vector<Closable> closables;
    std::function<void()> quit;
};

State& state() {
    static State s;
    return s;
}

// Flags outside these four are masked off, so they never stop a key from matching.
constexpr unsigned kModifiers = kit::ModifierFlags::Command | kit::ModifierFlags::Option |
                                kit::ModifierFlags::Control | kit::ModifierFlags::Shift;

bool isKey(const kit::Event& event, int keyCode, unsigned modifiers) {
    return event.keyCode() == keyCode && (event.modifierFlags() & kModifiers) == modifiers;
}

// The closable window the key was typed in, with its Escape step.
const Closable* closableOf(kit::Window* window) {
    auto& list = state().closables;
    // Entries whose window was destroyed are dropped here, before the lookup.
    std::erase_if(list, [](const Closable& c) { return c.window.isNull(); });
    for (const Closable& c : list)
        if (c.window == window) return &c;
    return nullptr;
}

bool closeWindow(const kit::Event& event, bool escape) {
    kit::Window* window = event.window();
    // An event without a window falls back to the key window.
    if (!window) window = kit::Application::shared().keyWindow();
    const Closable* closable = window ? closableOf(window) : nullptr;
    // Returning false lets the key pass on when the window is not registered or is hidden.
    if (!closable || !window->isVisible()) return false;
    if (escape && closable->escapeFirst && closable->escapeFirst()) return true;
    window->performClose(nullptr);
    return true;
}

}  // namespace

void ApplicationKeys::install() {
    State& s = state();
    if (s.monitor) return;
    s.monitor = kit::Application::shared().addLocalMonitorForEventsMatchingMask(
        kit::EventMasks::KeyDown, [](const kit::Event& event) { return handleKey(event); });
}

void ApplicationKeys::closeWithEscape(kit::Window* window, std::function<bool()> escapeFirst) {
    if (!window) return;
    auto& list = state().closables;
    // Registering a window again replaces its earlier entry, so each window is listed once.
    std::erase_if(list,
                  [window](const Closable& c) { return c.window.isNull() || c.window == window; });
    list.push_back({window, std::move(escapeFirst)});
}

void ApplicationKeys::setQuitHandler(std::function<void()> quit) {
    state().quit = std::move(quit);
}

std::optional<kit::Event> ApplicationKeys::handleKey(const kit::Event& event) {
    using namespace kit::KeyCodes;
    using kit::ModifierFlags::Command;
    using kit::ModifierFlags::Shift;
    AppDelegate* app = AppDelegate::obj();
    // Behind a question that waits for its answer the keys are used up and
    // do nothing: no window opens and nothing changes until it is answered.
    // A quit goes on only behind a question it asks again itself.
    if (isKey(event, Q, Command)) {
        if (kit::ModalSession::holdsQuit()) return std::nullopt;
        if (state().quit)
            state().quit();
        else if (app)
            app->requestQuit();
        else
            kit::Application::terminate();
        return std::nullopt;
    }
    if (isKey(event, Comma, Command) && app) {
        if (!kit::ModalSession::holdsCommands()) app->menuPreferences(nullptr);
        return std::nullopt;
    }
    // Shift is left out of the comparison, since typing ? may itself need Shift.
    const bool ctrlQuestion = (event.modifierFlags() & kModifiers & ~Shift) == Command &&
                              event.charactersIgnoringModifiers() == QStringLiteral("?");
    if ((isKey(event, F1, 0) || isKey(event, Help, 0) || ctrlQuestion) && app) {
        if (!kit::ModalSession::holdsCommands()) app->menuHelp(nullptr);
        return std::nullopt;
    }
    if (isKey(event, Escape, 0) && closeWindow(event, true)) return std::nullopt;
    if (isKey(event, W, Command) && closeWindow(event, false)) return std::nullopt;
    return event;
}
