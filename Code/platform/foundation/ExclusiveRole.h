#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

namespace foundation {

// A role that one process at a time plays, such as reminding of the alarms of
// one store: the kernel's lock on a file, which goes with the process that
// holds it however it ends. A process that finds the role taken waits for it
// without polling and is told on the main thread when it has it. A lock that
// cannot be had at all (its file cannot be opened, the kernel refuses it) is
// a failure, told with its reason: the process never plays the role without
// the lock, so two never play it at once. Main thread only.
class ExclusiveRole final : public QObject {
    Q_OBJECT
public:
    explicit ExclusiveRole(QString lockPath, QObject* parent = nullptr);
    ~ExclusiveRole() override;

    // Takes the role now when it is free (`taken` runs before this returns),
    // else waits for it and runs `taken` once the other process lets it go.
    // When the lock cannot be had, `failed` hears why (before this returns,
    // or on the main thread when the wait ends so) and `taken` never runs.
    // Answers whether the role was taken at once.
    bool takeOrWait(std::function<void()> taken,
                    std::function<void(const QString& why)> failed = {});
    // Takes the role when it is free; answers whether this process holds it.
    // When not, problem() is empty while another process holds the role, and
    // says why when the lock cannot be had.
    bool tryTake();
    bool isHeld() const { return held_; }
    QString problem() const { return problem_; }
    QString lockPath() const { return path_; }

    // Tests: the kernel refuses every lock with this error from now on (0:
    // it locks as ever).
    static void setLockErrorForTesting(int error);

private:
    struct Waiting;
    // Opens the lock file (made when missing); false, with problem_ set, when
    // it cannot be.
    bool open();
    // Fails with `what`, the lock's path and the system's reason.
    bool fail(const QString& what, int error);

    QString path_;
    QString problem_;
    int fd_ = -1;
    bool held_ = false;
    std::shared_ptr<Waiting> waiting_;
};

}  // namespace foundation
