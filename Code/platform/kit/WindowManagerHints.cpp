/*
 * Sends X11 window-manager hints over the xcb connection Qt already holds, and does nothing when
 * the platform is not xcb. Anonymous helpers fetch that connection, intern atoms by name and find
 * the first screen's root window. changeState either sends a _NET_WM_STATE client message to the
 * root for a mapped window, or rewrites the property of an unmapped one. compositing takes a test
 * override when one is set; otherwise it asks whether any screen's compositing-manager selection
 * has an owner. Each write is followed by a flush, so the request leaves at once.
 */
#include "platform/kit/WindowManagerHints.h"

#include <QByteArray>
#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace kit {

namespace {

// Returns null off xcb or without an application object, so every public entry below can return
// early on the same test.
xcb_connection_t* connection() {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return nullptr;
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

// only_if_exists is 0, so the server creates a missing atom; a failed reply yields XCB_ATOM_NONE,
// which callers treat as a reason to give up. Each call blocks for one round trip.
xcb_atom_t atom(xcb_connection_t* c, const char* name) {
    const xcb_intern_atom_cookie_t cookie =
        xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name);
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(c, cookie, nullptr);
    const xcb_atom_t a = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    // The reply may be null, and free of null does nothing.
    free(reply);  // NOLINT(cppcoreguidelines-no-malloc): xcb hands out malloc'd replies
    return a;
}

xcb_window_t rootOf(xcb_connection_t* c) {
    const xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(c));
    // Only the first screen's root is used; with no screens the result is XCB_WINDOW_NONE.
    return screens.rem > 0 ? screens.data->root : xcb_window_t(XCB_WINDOW_NONE);
}

// A window shown asks the window manager to change its state (the EWMH way);
// one not shown carries the state in its property, which Qt keeps when it
// maps the window.
void changeState(xcb_connection_t* c, xcb_window_t window, bool mapped, const char* stateName,
                 bool on) {
    const xcb_atom_t netWmState = atom(c, "_NET_WM_STATE");
    const xcb_atom_t state = atom(c, stateName);
    if (netWmState == XCB_ATOM_NONE || state == XCB_ATOM_NONE) return;
    if (mapped) {
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = window;
        event.type = netWmState;
        event.data.data32[0] = on ? 1 : 0;  // add or remove
        event.data.data32[1] = state;
        event.data.data32[3] = 1;  // asked by an application
        // Sent to the root with the substructure masks, as EWMH asks, so the window manager
        // selecting redirect there receives it; propagate is 0.
        xcb_send_event(c, 0, rootOf(c),
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&event));
        xcb_flush(c);
        return;
    }
    // For an unmapped window the whole list is read, the state removed, added again when on, and
    // written back, so other states stay and this one never appears twice.
    std::vector<xcb_atom_t> states;
    const xcb_get_property_cookie_t cookie =
        xcb_get_property(c, 0, window, netWmState, XCB_ATOM_ATOM, 0, 1024);
    if (xcb_get_property_reply_t* reply = xcb_get_property_reply(c, cookie, nullptr)) {
        // A property in another format is treated as empty and then replaced.
        if (reply->format == 32) {
            const auto* values = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply));
            // The value length is in bytes, hence the division by 4 to count atoms.
            states.assign(values, values + xcb_get_property_value_length(reply) / 4);
        }
        free(reply);  // NOLINT(cppcoreguidelines-no-malloc): as above
    }
    // Removes every copy, e.g. [A, S, S] turned off becomes [A].
    std::erase(states, state);
    if (on) states.push_back(state);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, netWmState, XCB_ATOM_ATOM, 32,
                        uint32_t(states.size()), states.data());
    xcb_flush(c);
}

// Function-local static shared by compositing and setCompositingForTesting; empty means ask the
// server.
std::optional<bool>& compositingAnswer() {
    static std::optional<bool> answer;
    return answer;
}

}  // namespace

bool WindowManagerHints::compositing() {
    // A fixed test answer wins even off xcb.
    if (compositingAnswer()) return *compositingAnswer();
    xcb_connection_t* c = connection();
    if (!c) return false;
    // Qt's windows lie on the display's screens, each with a selection of its own.
    const int screens = xcb_setup_roots_length(xcb_get_setup(c));
    for (int screen = 0; screen < screens; ++screen) {
        // Screen 1, for instance, asks for _NET_WM_CM_S1.
        const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(screen);
        const xcb_atom_t selection = atom(c, name.constData());
        if (selection == XCB_ATOM_NONE) continue;
        xcb_get_selection_owner_reply_t* reply =
            xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection), nullptr);
        const bool owned = reply && reply->owner != XCB_WINDOW_NONE;
        free(reply);  // NOLINT(cppcoreguidelines-no-malloc): as above
        // The first owned selection ends the loop; the server's answer is not stored, so each call
        // asks again.
        if (owned) return true;
    }
    return false;
}

void WindowManagerHints::setCompositingForTesting(std::optional<bool> answer) {
    compositingAnswer() = answer;
}

void WindowManagerHints::setModal(QWidget* window, bool modal) {
    xcb_connection_t* c = connection();
    if (!c || !window) return;
    // winId creates the native window when there is none yet, so a hidden widget still gets an X
    // window to carry the property.
    const auto id = xcb_window_t(window->winId());
    changeState(c, id, window->isVisible(), "_NET_WM_STATE_MODAL", modal);
}

void WindowManagerHints::restateTransientFor(QWidget* window, QWidget* owner) {
    xcb_connection_t* c = connection();
    // Only a visible window is restated; a hidden one is left unchanged.
    if (!c || !window || !owner || !window->isVisible()) return;
    const auto id = xcb_window_t(window->winId());
    const auto ownerId = xcb_window_t(owner->winId());
    // Written again, the property is read again: the window manager keeps the
    // window above its owner from now on.
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW,
                        32, 1, &ownerId);
    const uint32_t above = XCB_STACK_MODE_ABOVE;
    // With no sibling given, ABOVE raises the window to the top of its stack.
    xcb_configure_window(c, id, XCB_CONFIG_WINDOW_STACK_MODE, &above);
    xcb_flush(c);
}

}  // namespace kit
