#include "platform/foundation/WallClockTimer.h"

#include "platform/foundation/Log.h"

#include <QDateTime>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>

#include <sys/timerfd.h>
#include <unistd.h>

namespace foundation {

WallClockTimer::WallClockTimer(QObject* parent) : QObject(parent) {
    fd_ = ::timerfd_create(CLOCK_REALTIME, TFD_NONBLOCK | TFD_CLOEXEC);
    if (fd_ < 0) {
        log(QStringLiteral("WARNING: no wall-clock timer (%1); a change of the clock is "
                           "noticed only at the next timer")
                .arg(QString::fromLocal8Bit(std::strerror(errno))));
        return;
    }
    notifier_ = new QSocketNotifier(fd_, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] { onReadable(); });
}

WallClockTimer::~WallClockTimer() {
    if (fd_ >= 0) ::close(fd_);
}

void WallClockTimer::fireAt(qint64 utcSecs, std::function<void()> action) {
    due_ = utcSecs;
    action_ = std::move(action);
    armed_ = true;
    arm();
}

void WallClockTimer::stop() {
    armed_ = false;
    action_ = nullptr;
    delete fallback_;
    fallback_ = nullptr;
    if (fd_ < 0) return;
    itimerspec none{};
    ::timerfd_settime(fd_, TFD_TIMER_ABSTIME, &none, nullptr);
}

void WallClockTimer::arm() {
    if (fd_ < 0) {
        delete fallback_;
        auto* timer = new QTimer(this);
        fallback_ = timer;
        timer->setSingleShot(true);
        timer->setTimerType(Qt::VeryCoarseTimer);
        const qint64 ms = std::max<qint64>(0, due_ * 1000 - QDateTime::currentMSecsSinceEpoch());
        connect(timer, &QTimer::timeout, this, [this] { onReadable(); });
        timer->start(int(std::min<qint64>(ms, 24LL * 3600 * 1000)));
        return;
    }
    // An absolute time of the wall clock; a set clock cancels the wait so that
    // the owner hears of it. A moment already past is taken as "now".
    itimerspec when{};
    when.it_value.tv_sec = time_t(std::max<qint64>(due_, 1));
    ::timerfd_settime(fd_, TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &when, nullptr);
}

void WallClockTimer::onReadable() {
    bool clockSet = false;
    if (fd_ >= 0) {
        uint64_t expirations = 0;
        const ssize_t got = ::read(fd_, &expirations, sizeof expirations);
        if (got < 0 && errno == ECANCELED)
            clockSet = true;
        else if (got < 0)
            return;  // nothing to read after all
    } else if (QDateTime::currentSecsSinceEpoch() < due_) {
        arm();  // a plain timer counts at most a day at a time
        return;
    }
    if (clockSet) {
        // The wait goes on for the same moment of the new clock.
        if (armed_) arm();
        if (clockChanged_) clockChanged_();
        return;
    }
    if (!armed_) return;
    armed_ = false;
    const std::function<void()> action = std::move(action_);
    action_ = nullptr;
    if (action) action();
}

}  // namespace foundation
