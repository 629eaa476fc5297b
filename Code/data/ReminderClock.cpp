#include "data/ReminderClock.h"

#include "platform/foundation/WallClockTimer.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>

namespace {

// The system's clock. ZOLT_CLOCK_OFFSET_FILE names a file holding a number
// of seconds that the reminders add to it: the journeys of the tests move the
// program's time with it instead of waiting for minutes to pass.
class SystemReminderClock final : public ReminderClock {
public:
    SystemReminderClock() : offsetFile_(qEnvironmentVariable("ZOLT_CLOCK_OFFSET_FILE")) {
        // A new time zone moves the alarms of floating and full-day events:
        // they are looked at again. The file is replaced, not written, when
        // the zone changes, so it is watched again each time.
        const QString zoneFile = QStringLiteral("/etc/localtime");
        if (QFileInfo::exists(zoneFile)) zoneWatcher_.addPath(zoneFile);
        QObject::connect(&zoneWatcher_, &QFileSystemWatcher::fileChanged, [this, zoneFile] {
            if (QFileInfo::exists(zoneFile) && !zoneWatcher_.files().contains(zoneFile))
                zoneWatcher_.addPath(zoneFile);
            if (changed_) changed_();
        });
        if (offsetFile_.isEmpty()) return;
        readOffset();
        watcher_.addPath(QFileInfo(offsetFile_).absolutePath());
        const auto changed = [this] {
            if (!readOffset()) return;
            if (action_) timer_.fireAt(due_ - offset_, [this] { fire(); });
            if (changed_) changed_();
        };
        QObject::connect(&watcher_, &QFileSystemWatcher::directoryChanged, changed);
    }
    qint64 now() const override { return QDateTime::currentSecsSinceEpoch() + offset_; }
    void wakeAt(qint64 utcSecs, std::function<void()> action) override {
        due_ = utcSecs;
        action_ = std::move(action);
        timer_.fireAt(utcSecs - offset_, [this] { fire(); });
    }
    void setClockChangedHandler(std::function<void()> handler) override {
        changed_ = handler;
        timer_.setClockChangedHandler(std::move(handler));
    }

private:
    void fire() {
        const std::function<void()> action = std::move(action_);
        action_ = nullptr;
        if (action) action();
    }
    // Answers whether the offset changed.
    bool readOffset() {
        QFile file(offsetFile_);
        qint64 offset = 0;
        if (file.open(QIODevice::ReadOnly)) offset = file.readAll().trimmed().toLongLong();
        if (offset == offset_) return false;
        offset_ = offset;
        return true;
    }

    QString offsetFile_;
    QFileSystemWatcher watcher_;
    QFileSystemWatcher zoneWatcher_;
    qint64 offset_ = 0;
    qint64 due_ = 0;
    std::function<void()> action_;
    std::function<void()> changed_;
    foundation::WallClockTimer timer_;
};

}  // namespace

std::unique_ptr<ReminderClock> ReminderClock::system() {
    return std::make_unique<SystemReminderClock>();
}
