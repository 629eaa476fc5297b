/*
 * Runs queued jobs one at a time on a thread that is started only when needed. The queue is shared
 * between the writer and that thread. enqueue drops a waiting job with the same key, appends the
 * new one, and starts a drain thread only if none is running. drain takes jobs under the mutex,
 * runs each one outside it, and when the deque is empty clears running and wakes flush().
 * writeFile is enqueue keyed by the path, around writeFileAtomically.
 */
#include "platform/foundation/BackgroundWriter.h"

#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Threads.h"

#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <utility>

namespace foundation {

struct BackgroundWriter::Queue {
    struct Job {
        QString key;
        std::function<void()> run;
    };
    std::mutex mutex;
    std::condition_variable idle;
    std::deque<Job> waiting;
    bool running = false;  // a job thread drains the queue

    // The job thread: runs the waiting jobs in order until none is left.
    static void drain(const std::shared_ptr<Queue>& q) {
        for (;;) {
            std::function<void()> run;
            {
                std::lock_guard<std::mutex> lock(q->mutex);
                if (q->waiting.empty()) {
                    // running is cleared under the same lock that enqueue reads, so a job pushed
                    // after this point starts a new thread instead of being left in the deque.
                    q->running = false;
                    q->idle.notify_all();
                    return;
                }
                run = std::move(q->waiting.front().run);
                q->waiting.pop_front();
            }
            // A job that throws is logged; the ones after it still run.
            try {
                if (run) run();
            } catch (const std::exception& e) {
                log(QStringLiteral("ERROR: background write failed with exception %1")
                        .arg(QString::fromLocal8Bit(e.what())));
            } catch (...) {
                log(QStringLiteral("ERROR: background write failed with an exception"));
            }
        }
    }
};

BackgroundWriter::BackgroundWriter() : queue_(std::make_shared<Queue>()) {}

BackgroundWriter::~BackgroundWriter() {
    flush();
}

void BackgroundWriter::enqueue(const QString& key, std::function<void()> job) {
    std::shared_ptr<Queue> q = queue_;
    bool start = false;
    {
        std::lock_guard<std::mutex> lock(q->mutex);
        // Stopping at the first match is enough, because every enqueue removes its predecessor. At
        // most one waiting job ever has a given non-empty key. Example: enqueue("a", j1) then
        // enqueue("a", j2) before j1 starts leaves only j2, at the back.
        if (!key.isEmpty())
            for (auto it = q->waiting.begin(); it != q->waiting.end(); ++it)
                if (it->key == key) {
                    q->waiting.erase(it);
                    break;
                }
        q->waiting.push_back(Queue::Job{key, std::move(job)});
        start = !q->running;
        q->running = true;
    }
    if (!start) return;
    // The job thread holds the queue: it may end after the writer.
    startThread([q] { Queue::drain(q); });
}

void BackgroundWriter::writeFile(const QString& path, QByteArray data,
                                 std::function<void(bool written, const QString& why)> done) {
    enqueue(path, [path, data = std::move(data), done = std::move(done)] {
        QString why;
        const bool written = writeFileAtomically(path, data, &why);
        if (done) done(written, why);
    });
}

void BackgroundWriter::flush() {
    std::unique_lock<std::mutex> lock(queue_->mutex);
    // running stays true while a job runs, so calling this from inside a job would wait forever.
    // The predicate also returns at once for a writer that never started a thread.
    queue_->idle.wait(lock, [this] { return !queue_->running && queue_->waiting.empty(); });
}

bool BackgroundWriter::isIdle() const {
    std::lock_guard<std::mutex> lock(queue_->mutex);
    return !queue_->running && queue_->waiting.empty();
}

}  // namespace foundation
