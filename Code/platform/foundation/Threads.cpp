#include "platform/foundation/Threads.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/Memory.h"
#include "platform/foundation/NeverDestroyed.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <thread>
#include <unordered_map>
#include <vector>

namespace foundation {

namespace {
// How long a kept thread waits for its next job before it ends.
constexpr auto kKeptIdle = std::chrono::seconds(5);

// The jobs still running, and the kept threads waiting for a job. Never
// destroyed: a job may end while the program exits.
struct Running {
    std::mutex mutex;
    std::condition_variable ended;   // a job ended, or an idle kept thread left
    std::condition_variable handed;  // a job for an idle kept thread, or a call to leave
    int count = 0;
    int idle = 0;
    int leaving = 0;  // callers of waitForThreads, during which idle threads leave
    std::deque<std::function<void()>> waiting;  // handed to idle kept threads
    // Every thread started here. A thread's own data (Qt's fonts of the
    // thread among them) goes after its last job, as the thread ends: it is
    // joined, by the next thread to end or by waitForThreads, so that none
    // still tears its data down while the program's own goes at exit.
    std::unordered_map<size_t, std::thread> threads;
    std::vector<size_t> finished;  // their functions returned; not joined yet
    size_t nextId = 0;
};
Running& running() {
    static foundation::NeverDestroyed<Running> r;
    return *r;
}

// Takes the threads that ended so far out of the list, for the caller to join.
std::vector<std::thread> takeEnded(Running& r) {
    std::vector<std::thread> done;
    done.reserve(r.finished.size());
    for (const size_t id : r.finished) {
        auto it = r.threads.find(id);
        if (it == r.threads.end()) continue;
        done.push_back(std::move(it->second));
        r.threads.erase(it);
    }
    r.finished.clear();
    return done;
}

void joinAll(std::vector<std::thread>& done) {
    for (std::thread& t : done)
        if (t.joinable()) t.join();
}

// The last step of every thread: joins the threads that ended before it (they
// only tear their own data down by now) and leaves itself to the next.
void threadEnds(size_t id) {
    Running& r = running();
    std::vector<std::thread> done;
    {
        std::lock_guard<std::mutex> g(r.mutex);
        done = takeEnded(r);
    }
    joinAll(done);
    std::lock_guard<std::mutex> g(r.mutex);
    r.finished.push_back(id);
    r.ended.notify_all();
}

// Starts `body` on a thread of the list.
void startListed(std::function<void()> body) {
    Running& r = running();
    std::lock_guard<std::mutex> g(r.mutex);
    const size_t id = r.nextId++;
    r.threads.emplace(id, std::thread([id, body = std::move(body)] {
                          takeThreadHeapInLargePages();
                          body();
                          threadEnds(id);
                      }));
}

void runJob(const std::function<void()>& job) {
    try {
        job();
    } catch (const std::exception& e) {
        log(QStringLiteral("ERROR: background job failed with exception %1")
                .arg(QString::fromLocal8Bit(e.what())));
    } catch (...) {
        log(QStringLiteral("ERROR: background job failed with an exception"));
    }
}

// A kept thread: runs its job, then waits a while for another one handed to
// it, and ends when none comes, when enough threads wait already, or when the
// program waits for its jobs to end.
void serveKept(std::function<void()> job) {
    const size_t most = std::max(1u, std::thread::hardware_concurrency());
    Running& r = running();
    for (;;) {
        runJob(job);
        job = nullptr;  // what the job held goes before the thread waits
        std::unique_lock<std::mutex> lock(r.mutex);
        --r.count;
        r.ended.notify_all();
        if (r.leaving > 0 || size_t(r.idle) >= most) return;
        ++r.idle;
        r.handed.wait_for(lock, kKeptIdle, [&r] { return !r.waiting.empty() || r.leaving > 0; });
        --r.idle;
        // A job handed over is always taken, by this thread or another idle one.
        if (r.waiting.empty()) {
            r.ended.notify_all();
            return;
        }
        job = std::move(r.waiting.front());
        r.waiting.pop_front();
    }
}
}  // namespace

void startThread(std::function<void()> job) {
    Running& r = running();
    {
        std::lock_guard<std::mutex> g(r.mutex);
        ++r.count;
    }
    startListed([job = std::move(job)] {
        runJob(job);
        Running& r = running();
        std::lock_guard<std::mutex> g(r.mutex);
        --r.count;
        r.ended.notify_all();
    });
}

void startKeptThread(std::function<void()> job) {
    Running& r = running();
    {
        std::lock_guard<std::mutex> g(r.mutex);
        ++r.count;
        // Each idle thread takes one job: hand this one over while one is free.
        if (size_t(r.idle) > r.waiting.size()) {
            r.waiting.push_back(std::move(job));
            r.handed.notify_one();
            return;
        }
    }
    startListed([job = std::move(job)]() mutable { serveKept(std::move(job)); });
}

bool waitForThreads(double seconds) {
    Running& r = running();
    std::unique_lock<std::mutex> lock(r.mutex);
    ++r.leaving;
    r.handed.notify_all();
    const bool done = r.ended.wait_for(lock, std::chrono::duration<double>(seconds), [&r] {
        return r.count == 0 && r.idle == 0 && r.finished.size() == r.threads.size();
    });
    --r.leaving;
    if (!done) return false;
    // Every thread has ended its work; what is left of each is its own data.
    std::vector<std::thread> ended = takeEnded(r);
    lock.unlock();
    joinAll(ended);
    return true;
}

void forEachIndexInParallel(size_t count, const std::function<void(size_t)>& fn) {
    forEachIndexInParallel(count, std::max(1u, std::thread::hardware_concurrency()), fn);
}

namespace {
// The ForegroundWork and DrawingFirst that live, and the helpers of loops
// giving way that wait for them to go.
struct Foreground {
    std::mutex mutex;
    std::condition_variable gone;
    int holds = 0;
    size_t waiting = 0;
};
Foreground& foreground() {
    static foundation::NeverDestroyed<Foreground> f;
    return *f;
}
void holdForeground(int change) {
    Foreground& f = foreground();
    {
        std::lock_guard<std::mutex> g(f.mutex);
        f.holds += change;
        if (f.holds > 0) return;
    }
    f.gone.notify_all();
}
// Waits while foreground work is held and a loop's indexes are left
// (`next` below `count`).
void waitWhileForeground(const std::atomic<size_t>& next, size_t count) {
    Foreground& f = foreground();
    std::unique_lock<std::mutex> g(f.mutex);
    const auto over = [&] { return f.holds <= 0 || next.load() >= count; };
    if (over()) return;
    ++f.waiting;
    f.gone.wait(g, over);
    --f.waiting;
}
// Wakes the waiting threads of a loop whose last index was taken.
void wakeWaiting() {
    Foreground& f = foreground();
    { const std::lock_guard<std::mutex> g(f.mutex); }
    f.gone.notify_all();
}
thread_local int givingWay = 0;
}  // namespace

ForegroundWork::ForegroundWork() {
    holdForeground(1);
}

ForegroundWork::~ForegroundWork() {
    holdForeground(-1);
}

bool ForegroundWork::held() {
    Foreground& f = foreground();
    std::lock_guard<std::mutex> g(f.mutex);
    return f.holds > 0;
}

GivingWay::GivingWay() {
    ++givingWay;
}

GivingWay::~GivingWay() {
    --givingWay;
}

bool GivingWay::onThisThread() {
    return givingWay > 0;
}

size_t GivingWay::waitingThreads() {
    Foreground& f = foreground();
    std::lock_guard<std::mutex> g(f.mutex);
    return f.waiting;
}

void forEachIndexInParallel(size_t count, size_t maxThreads,
                            const std::function<void(size_t)>& fn) {
    if (count == 0) return;
    std::atomic<size_t> next{0};
    std::exception_ptr failure;
    std::mutex failureMutex;
    // A loop giving way keeps this many threads (the calling one among them)
    // at work while foreground work is held; the other helpers wait for it to
    // end before each index they take.
    const size_t cores = std::max(1u, std::thread::hardware_concurrency());
    const size_t besideForeground =
        GivingWay::onThisThread() ? std::max<size_t>(1, cores / 4) : count;
    auto work = [&](size_t helper) {
        takeThreadHeapInLargePages();
        const bool waits = helper >= besideForeground;
        for (;;) {
            if (waits) waitWhileForeground(next, count);
            const size_t i = next++;
            if (i >= count) {
                // The threads waiting for foreground work to end have
                // nothing left to wait for.
                if (besideForeground < count && !waits) wakeWaiting();
                break;
            }
            try {
                fn(i);
            } catch (...) {
                std::lock_guard<std::mutex> g(failureMutex);
                if (!failure) failure = std::current_exception();
            }
        }
    };
    const size_t helpers = std::min(count, std::max<size_t>(1, maxThreads)) - 1;
    std::vector<std::thread> threads;
    threads.reserve(helpers);
    for (size_t i = 0; i < helpers; ++i) threads.emplace_back(work, i + 1);
    work(0);
    for (auto& t : threads) t.join();
    if (failure) std::rethrow_exception(failure);
}

namespace {
struct FirstDrawings {
    std::mutex mutex;
    int holds = 0;
    std::vector<std::function<void()>> waiting;
};
FirstDrawings& firstDrawings() {
    static foundation::NeverDestroyed<FirstDrawings> f;
    return *f;
}
}  // namespace

DrawingFirst::DrawingFirst() {
    {
        FirstDrawings& f = firstDrawings();
        std::lock_guard<std::mutex> g(f.mutex);
        ++f.holds;
    }
    holdForeground(1);
}

DrawingFirst::~DrawingFirst() {
    holdForeground(-1);
    FirstDrawings& f = firstDrawings();
    std::vector<std::function<void()>> now;
    {
        std::lock_guard<std::mutex> g(f.mutex);
        if (--f.holds > 0) return;
        now.swap(f.waiting);
    }
    for (const std::function<void()>& work : now) runJob(work);
}

bool DrawingFirst::held() {
    FirstDrawings& f = firstDrawings();
    std::lock_guard<std::mutex> g(f.mutex);
    return f.holds > 0;
}

size_t DrawingFirst::waiting() {
    FirstDrawings& f = firstDrawings();
    std::lock_guard<std::mutex> g(f.mutex);
    return f.waiting.size();
}

void afterDrawingFirst(std::function<void()> work) {
    FirstDrawings& f = firstDrawings();
    {
        std::lock_guard<std::mutex> g(f.mutex);
        if (f.holds > 0) {
            f.waiting.push_back(std::move(work));
            return;
        }
    }
    runJob(work);
}

void sleepFor(double seconds) {
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

}  // namespace foundation
