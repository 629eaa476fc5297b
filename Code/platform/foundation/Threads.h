#pragma once

#include <cstddef>
#include <functional>
#include <mutex>

namespace foundation {

// Object locks are recursive, as the system's locking assumes.
using Lock = std::recursive_mutex;
using Guard = std::lock_guard<std::recursive_mutex>;

// Starts `job` on a new detached thread. The job must hold (shared_ptr) whatever it uses.
// An exception leaving the job is logged, never left to end the program.
void startThread(std::function<void()> job);

// Starts `job` as startThread does, on a thread an earlier such job left
// waiting for the next one when there is one (it waits a few seconds), else on
// a new one; no job ever waits for another. What a thread keeps for itself
// between jobs then serves the next: the fonts Qt loads for each thread it
// draws text on, loaded once instead of by every picture. Only for jobs that
// leave nothing of their own on their thread (drawing, measuring, reading).
void startKeptThread(std::function<void()> job);

// Waits up to `seconds` until every job started by startThread or
// startKeptThread has ended and no kept thread waits for another, and answers
// whether so. The program calls it before its application object goes, so
// that no job still draws text or images while Qt shuts down. Only for the
// main thread, and only where no job waits for the main thread.
bool waitForThreads(double seconds);

// Calls `fn(i)` for every i in [0, count) on the calling thread and helper
// threads, one per core, and returns when all calls have ended. The calls run
// in no set order and at the same time: `fn` must only touch what belongs to
// its index. The first exception a call throws is thrown again here, once
// every call has ended.
void forEachIndexInParallel(size_t count, const std::function<void(size_t)>& fn);
// The same on at most `maxThreads` threads in all (the calling thread
// included; at least one), for work that shares the cores with other jobs.
void forEachIndexInParallel(size_t count, size_t maxThreads, const std::function<void(size_t)>& fn);

// The work a person waits for first (the shown year page's events being
// taken in) holds a ForegroundWork while it runs. Work in the background that
// may end a moment later gives way to it: a thread that holds a GivingWay
// runs its parallel loops (forEachIndexInParallel) on a quarter of the cores
// while a ForegroundWork or a DrawingFirst lives, and on all of them again as
// soon as none does. The work that gives way still does all of it.
class ForegroundWork {
public:
    ForegroundWork();
    ~ForegroundWork();
    ForegroundWork(const ForegroundWork&) = delete;
    ForegroundWork& operator=(const ForegroundWork&) = delete;
    ForegroundWork(ForegroundWork&&) = delete;
    ForegroundWork& operator=(ForegroundWork&&) = delete;

    // Whether one (or a DrawingFirst) lives.
    static bool held();
};
class GivingWay {
public:
    GivingWay();
    ~GivingWay();
    GivingWay(const GivingWay&) = delete;
    GivingWay& operator=(const GivingWay&) = delete;
    GivingWay(GivingWay&&) = delete;
    GivingWay& operator=(GivingWay&&) = delete;

    // Whether the calling thread holds one.
    static bool onThisThread();
    // How many threads of loops giving way wait for foreground work to end.
    static size_t waitingThreads();
};

// Drawing the window shows first (the year page on screen once its events
// are in) holds a DrawingFirst while it is being drawn; drawing that may come
// a moment later (the week's columns) is handed to afterDrawingFirst, which
// runs it at once when no DrawingFirst lives, else on the thread that lets
// the last one go, in the order it was handed. So the later drawing takes
// neither the cores nor the text engine's lock from the first.
class DrawingFirst {
public:
    DrawingFirst();
    ~DrawingFirst();
    DrawingFirst(const DrawingFirst&) = delete;
    DrawingFirst& operator=(const DrawingFirst&) = delete;
    DrawingFirst(DrawingFirst&&) = delete;
    DrawingFirst& operator=(DrawingFirst&&) = delete;

    // Whether one lives, and how many works wait for the last to go.
    static bool held();
    static size_t waiting();
};
// `work` must be short and safe on any thread (handing work to threads).
void afterDrawingFirst(std::function<void()> work);

// Sleeps the calling thread.
void sleepFor(double seconds);

}  // namespace foundation
