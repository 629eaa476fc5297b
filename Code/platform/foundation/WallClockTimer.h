#pragma once

#include <QObject>

#include <functional>

class QSocketNotifier;

namespace foundation {

// A one-shot timer set to a moment of the wall clock rather than to a length
// of time: it fires when the system's clock reaches that moment, also when the
// machine slept meanwhile (it fires at once on waking) or the clock was set
// forward past it. Setting the clock calls the clock handler, so that the
// owner can look again at what is due. Between those it costs no wake-up.
// Main thread only.
class WallClockTimer final : public QObject {
    Q_OBJECT
public:
    explicit WallClockTimer(QObject* parent = nullptr);
    ~WallClockTimer() override;

    // Fires `action` once the wall clock reaches `utcSecs` (seconds since the
    // epoch), replacing what was set before.
    void fireAt(qint64 utcSecs, std::function<void()> action);
    void stop();
    // Called when the system's clock was set (not when it merely runs on).
    void setClockChangedHandler(std::function<void()> handler) {
        clockChanged_ = std::move(handler);
    }

private:
    void arm();
    void onReadable();

    int fd_ = -1;
    QSocketNotifier* notifier_ = nullptr;
    qint64 due_ = 0;
    bool armed_ = false;
    std::function<void()> action_;
    std::function<void()> clockChanged_;
    // Without the kernel's wall-clock timers: a plain timer for the length.
    QObject* fallback_ = nullptr;
};

}  // namespace foundation
