#pragma once

// Holds a job of the code under test at a point until the test lets it go on.

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace testsupport {

class Gate {
public:
    // Called by the job: notes that it got here and waits for open() (never
    // longer than two minutes, so that a test that fails to open it ends).
    void pass() {
        std::unique_lock<std::mutex> lock(mutex_);
        reached_ = true;
        changed_.notify_all();
        changed_.wait_for(lock, std::chrono::minutes(2), [this] { return open_; });
    }
    void open() {
        std::lock_guard<std::mutex> lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }
    bool reached() {
        std::lock_guard<std::mutex> lock(mutex_);
        return reached_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool reached_ = false;
    bool open_ = false;
};

}  // namespace testsupport
