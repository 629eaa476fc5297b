#pragma once

#include <functional>
#include <mutex>
#include <utility>

namespace foundation {

// A call the tests can put into a job at one of its steps (to hold it there,
// or to change something at that moment), set and called under a lock of its
// own, so that the job's thread and the test's may set and call it at once.
template <typename... Args>
class TestHook {
public:
    void set(std::function<void(Args...)> fn) {
        std::lock_guard<std::mutex> lock(mutex_);
        hook_ = std::move(fn);
    }
    void call(Args... args) {
        std::function<void(Args...)> fn;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            fn = hook_;
        }
        if (fn) fn(args...);
    }

private:
    std::mutex mutex_;
    std::function<void(Args...)> hook_;
};

}  // namespace foundation
