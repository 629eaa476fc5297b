#pragma once

// Watching the main thread from a benchmark: how long it leaves a question
// unanswered, and running its event loop until a condition holds.

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <functional>
#include <memory>
#include <thread>

#include <execinfo.h>
#include <pthread.h>

namespace bench {

using Clock = std::chrono::steady_clock;

inline double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Where the main thread is while it keeps a question waiting: with
// BENCH_STALL_STACKS=<ms> set, a watch that has waited that long takes the
// main thread's stack every 2 ms until the answer comes (SIGPROF, whose
// handler only records the return addresses) and writes each one to standard
// error as "stall <ms>:" and a line per frame ("module(+offset)"; addr2line
// names the frames of the program's own code). Blocked threads are caught too:
// the stack then ends in the wait.
class StackSampler final {
public:
    // Made on the main thread.
    StackSampler()
        : thresholdMs_(qEnvironmentVariableIntValue("BENCH_STALL_STACKS")), main_(pthread_self()) {
        if (thresholdMs_ <= 0) return;
        void* warm[1];
        backtrace(warm, 1);  // loads the unwinder outside the handler
        struct sigaction action {};
        action.sa_handler = [](int) {
            slot().depth = backtrace(slot().frames, kFrames);
            slot().taken.store(true, std::memory_order_release);
        };
        action.sa_flags = SA_RESTART;
        sigemptyset(&action.sa_mask);
        sigaction(SIGPROF, &action, nullptr);
    }
    bool enabled() const { return thresholdMs_ > 0; }
    double thresholdMs() const { return thresholdMs_; }
    // Takes and writes one stack of the main thread, `waitedMs` into a wait.
    void sample(double waitedMs) const {
        slot().taken = false;
        if (pthread_kill(main_, SIGPROF) != 0) return;
        for (int i = 0; i < 20000 && !slot().taken.load(std::memory_order_acquire); ++i)
            std::this_thread::sleep_for(std::chrono::microseconds(5));
        if (!slot().taken) return;
        std::fprintf(stderr, "stall %.1f:\n", waitedMs);
        std::fflush(stderr);
        backtrace_symbols_fd(slot().frames, slot().depth, 2);
    }

private:
    static constexpr int kFrames = 48;
    struct Slot {
        void* frames[kFrames];
        int depth = 0;
        std::atomic<bool> taken{false};
    };
    static Slot& slot() {
        static Slot s;
        return s;
    }
    int thresholdMs_;
    pthread_t main_;
};

// A thread that asks the main thread for an answer every millisecond: the
// longest wait for one is the longest the window could not answer.
class StallWatch final {
public:
    StallWatch() : thread_([this] { run(); }) {}
    ~StallWatch() {
        stop_ = true;
        thread_.join();
    }
    StallWatch(const StallWatch&) = delete;
    StallWatch& operator=(const StallWatch&) = delete;
    // The longest wait since the last call; the stacks written after it
    // belong to the next figure.
    double takeLongest() {
        const double longest = longest_.exchange(0);
        if (stacks_.enabled()) std::fprintf(stderr, "stall figure %.1f taken\n", longest);
        return longest;
    }

private:
    void run() {
        while (!stop_) {
            const auto start = Clock::now();
            auto answered = std::make_shared<std::atomic<bool>>(false);
            QMetaObject::invokeMethod(
                qApp, [answered] { *answered = true; }, Qt::QueuedConnection);
            auto nextSample = start + std::chrono::milliseconds(int(stacks_.thresholdMs()));
            while (!*answered && !stop_) {
                std::this_thread::sleep_for(std::chrono::microseconds(200));
                if (stacks_.enabled() && Clock::now() >= nextSample && !*answered) {
                    stacks_.sample(msSince(start));
                    nextSample = Clock::now() + std::chrono::milliseconds(2);
                }
            }
            const double waited = msSince(start);
            double seen = longest_.load();
            while (waited > seen && !longest_.compare_exchange_weak(seen, waited)) {
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    const StackSampler stacks_;
    std::atomic<bool> stop_{false};
    std::atomic<double> longest_{0};
    std::thread thread_;
};

// Runs the event loop until `done` holds, then `settleMs` longer for the work
// it handed to the main thread; false when it never held within `limitMs`.
// The loop sleeps between looks, so that the measuring takes no core from the
// program.
inline bool runUntil(const std::function<bool()>& done, double settleMs = 300,
                     double limitMs = 120000) {
    const auto start = Clock::now();
    QEventLoop loop;
    QTimer tick;
    bool held = false;
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
        if (done()) {
            held = true;
            loop.quit();
        } else if (msSince(start) > limitMs) {
            loop.quit();
        }
    });
    tick.start(2);
    loop.exec();
    tick.stop();
    if (!held) return false;
    if (settleMs > 0) {
        QTimer::singleShot(int(settleMs), &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

}  // namespace bench
