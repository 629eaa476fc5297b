#pragma once

#include <memory>
#include <utility>

// The one registered implementation of an interface through which a lower
// layer calls up into a module above it (the day popup, the hovers): the
// program's wiring registers it once at start-up (setShared); tests register
// fakes. Without one, shared() is null and the callers skip the call. Main
// thread only.
template <class Hooks>
class SharedHooks {
public:
    static void setShared(std::shared_ptr<Hooks> hooks) { installed() = std::move(hooks); }
    static Hooks* shared() { return installed().get(); }

private:
    static std::shared_ptr<Hooks>& installed() {
        static std::shared_ptr<Hooks> hooks;
        return hooks;
    }
};
