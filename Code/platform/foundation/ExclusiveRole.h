#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

namespace foundation {

// A role that one process at a time plays, such as reminding of the alarms of
// one store: the kernel's lock on a file, which goes with the process that
// holds it however it ends. A process that finds the role taken waits for it
// without polling and is told on the main thread when it has it. Main thread
// only.
class ExclusiveRole final : public QObject {
    Q_OBJECT
public:
    explicit ExclusiveRole(QString lockPath, QObject* parent = nullptr);
    ~ExclusiveRole() override;

    // Takes the role now when it is free (`taken` runs before this returns),
    // else waits for it and runs `taken` once the other process lets it go.
    // Answers whether the role was taken at once.
    bool takeOrWait(std::function<void()> taken);
    // Takes the role when it is free; answers whether this process holds it.
    bool tryTake();
    bool isHeld() const { return held_; }
    QString lockPath() const { return path_; }

private:
    struct Waiting;
    QString path_;
    int fd_ = -1;
    bool held_ = false;
    std::shared_ptr<Waiting> waiting_;
};

}  // namespace foundation
