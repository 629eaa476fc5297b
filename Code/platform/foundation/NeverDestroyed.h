#pragma once

#include <new>
#include <utility>

namespace foundation {

// A value made where it is declared and never destroyed: for the state that
// job threads may still use while the program exits, after static destructors
// have run. Declared as a function's static, it is made on first use:
//
//     Jobs& jobs() {
//         static foundation::NeverDestroyed<Jobs> held;
//         return *held;
//     }
template <typename T>
class NeverDestroyed final {
public:
    template <typename... Args>
    explicit NeverDestroyed(Args&&... args) {
        new (storage_) T(std::forward<Args>(args)...);
    }
    NeverDestroyed(const NeverDestroyed&) = delete;
    NeverDestroyed& operator=(const NeverDestroyed&) = delete;
    // No destructor: the value stays whole to the end of the process.

    T& get() { return *std::launder(reinterpret_cast<T*>(storage_)); }
    T& operator*() { return get(); }
    T* operator->() { return &get(); }

private:
    alignas(T) unsigned char storage_[sizeof(T)];
};

}  // namespace foundation
