#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

namespace foundation {

// Writes files off the calling thread, so that a change of state never waits for
// the disk (a file's sync can take tens of milliseconds on a busy machine).
//
// The writes run one at a time on a background job, in the order they were
// asked for. A write that has not started yet gives way to a newer one under
// the same key (a file's path): the last state asked for is what the file ends
// with, and an older state is never written after a newer one. flush() waits
// until everything asked for so far is on disk; the writer's end flushes, so
// an owner that goes (at a quit) leaves nothing unwritten.
//
// All operations may be called from any thread except flush() and the
// destructor, which must not be called from one of the writer's own jobs.
class BackgroundWriter final {
public:
    BackgroundWriter();
    ~BackgroundWriter();
    BackgroundWriter(const BackgroundWriter&) = delete;
    BackgroundWriter& operator=(const BackgroundWriter&) = delete;

    // Runs `job` on the writer's job after what was asked for before it. A job
    // under the same non-empty `key` that has not started yet is dropped, and
    // this one runs after everything asked for before it. A job that throws is
    // logged; the ones after it still run.
    void enqueue(const QString& key, std::function<void()> job);

    // Writes `data` to `path` atomically (writeFileAtomically: new before old),
    // under the key `path`. `done` hears, on the writer's job, whether the file
    // was written, and why not when it was not; it is not called for a write
    // that gave way to a newer one.
    void writeFile(const QString& path, QByteArray data,
                   std::function<void(bool written, const QString& why)> done = {});

    // Waits until every job asked for has run (also those asked for from other
    // threads meanwhile).
    void flush();
    // Whether nothing is waiting or running.
    bool isIdle() const;

private:
    struct Queue;
    std::shared_ptr<Queue> queue_;
};

}  // namespace foundation
