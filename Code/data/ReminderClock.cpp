#include "data/ReminderClock.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserCalendar.h"
#include "platform/foundation/WallClockTimer.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QTimeZone>

namespace {

// The system's clock. ZOLT_CLOCK_OFFSET_FILE names a file holding a number
// of seconds that the reminders add to it: the journeys of the tests move the
// program's time with it instead of waiting for minutes to pass.
class SystemReminderClock final : public ReminderClock {
public:
    explicit SystemReminderClock(const QString& zoneFile)
        : offsetFile_(qEnvironmentVariable("ZOLT_CLOCK_OFFSET_FILE")), zoneFile_(zoneFile) {
        // A new time zone moves the alarms of floating and full-day events:
        // they are looked at again. The zone file is mostly a link that is
        // replaced when the zone changes, which a watch of the file (that is,
        // of the zone it points to) never hears: its folder is watched too,
        // and what the file reads is compared.
        zone_ = readZone();
        const QString folder = QFileInfo(zoneFile_).absolutePath();
        if (QFileInfo::exists(folder)) zoneWatcher_.addPath(folder);
        if (QFileInfo::exists(zoneFile_)) zoneWatcher_.addPath(zoneFile_);
        QObject::connect(&zoneWatcher_, &QFileSystemWatcher::directoryChanged,
                         [this] { zoneMayHaveChanged(); });
        QObject::connect(&zoneWatcher_, &QFileSystemWatcher::fileChanged,
                         [this] { zoneMayHaveChanged(); });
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
    QByteArray readZone() const {
        QFile file(zoneFile_);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    void zoneMayHaveChanged() {
        // A file replaced is no longer watched.
        if (QFileInfo::exists(zoneFile_) && !zoneWatcher_.files().contains(zoneFile_))
            zoneWatcher_.addPath(zoneFile_);
        QByteArray zone = readZone();
        if (zone == zone_) return;
        zone_ = std::move(zone);
        // Floating times and days are read in the user's calendar zone from now
        // on; the rest of the user's calendar stays as it was.
        const foundation::UserCalendar calendar = foundation::UserCalendar::current();
        const QTimeZone system = QTimeZone::systemTimeZone();
        const bool newZone = system.isValid() && system != calendar.timeZone();
        if (newZone)
            foundation::UserCalendar::setCurrent(foundation::UserCalendar(
                system, calendar.firstWeekday(), calendar.minimumDaysInFirstWeek()));
        if (changed_) changed_();
        if (newZone)
            foundation::NotificationCenter::defaultCenter().post(
                ReminderClock::timeZoneChangedNotification);
    }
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
    QString zoneFile_;
    QByteArray zone_;
    QFileSystemWatcher zoneWatcher_;
    qint64 offset_ = 0;
    qint64 due_ = 0;
    std::function<void()> action_;
    std::function<void()> changed_;
    foundation::WallClockTimer timer_;
};

}  // namespace

std::unique_ptr<ReminderClock> ReminderClock::system(const QString& zoneFile) {
    return std::make_unique<SystemReminderClock>(zoneFile);
}
