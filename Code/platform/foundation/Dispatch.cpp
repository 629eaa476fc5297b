#include "platform/foundation/Dispatch.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/NeverDestroyed.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include <cstdlib>
#include <mutex>
#include <vector>

namespace foundation {

bool isMainThread() {
    auto* app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}

void onMain(std::function<void()> fn) {
    auto* app = QCoreApplication::instance();
    if (!app) {
        fn();
        return;
    }
    QMetaObject::invokeMethod(app, std::move(fn), Qt::QueuedConnection);
}

void onMainAndWait(std::function<void()> fn) {
    if (isMainThread()) {
        fn();
        return;
    }
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(fn),
                              Qt::BlockingQueuedConnection);
}

void afterCurrentEvent(std::function<void()> fn) {
    // A queued call runs once control is back in the event loop, that is after
    // the event being handled now.
    onMain(std::move(fn));
}

namespace {

struct Enders {
    std::mutex mutex;
    std::vector<std::function<void()>> fns;
    bool registered = false;
};

Enders& enders() {
    static foundation::NeverDestroyed<Enders> all;  // asked for at exit
    return *all;
}

void runEnders() {
    std::vector<std::function<void()>> fns;
    {
        std::lock_guard<std::mutex> guard(enders().mutex);
        fns.swap(enders().fns);
        enders().registered = false;
    }
    for (const std::function<void()>& fn : fns) fn();
}

}  // namespace

void whenApplicationEnds(std::function<void()> fn) {
    if (!QCoreApplication::instance()) return;
    std::lock_guard<std::mutex> guard(enders().mutex);
    enders().fns.push_back(std::move(fn));
    // Qt forgets its routines once it has called them: one per application.
    if (!enders().registered) {
        enders().registered = true;
        qAddPostRoutine(&runEnders);
    }
}

#ifndef ZOLT_RELEASE
void requireMainThread(const char* operation) {
    // Whether this thread is the main one does not change once the application
    // object exists: asked once per thread.
    thread_local signed char known = -1;
    if (known < 0) {
        auto* app = QCoreApplication::instance();
        if (!app) return;
        known = QThread::currentThread() == app->thread() ? 1 : 0;
    }
    if (known) return;
    // The program's last line is shown whatever the logging rules say.
    log(QStringLiteral("oops, %1 called off the main thread").arg(QString::fromUtf8(operation)),
        LogLevel::Critical);
    std::abort();
}
#endif

}  // namespace foundation
