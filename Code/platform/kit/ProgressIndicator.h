#pragma once

#include "platform/kit/View.h"

#include <functional>

class QProgressBar;

namespace kit {

// A progress bar over a Qt progress bar: determinate (a value between a minimum
// and a maximum) or indeterminate (a busy bar while animated: a block sliding
// to and fro, about thirty frames a second while it is on screen). It draws
// itself in a few small fills, and a change waits for the window's next
// update rather than drawing the window at once.
//
// Threads: background jobs drive it. Every setter may be called on any thread
// while the indicator lives: off the main thread it hands the change to the main
// thread without waiting, so changes take effect in the order they were made, a
// moment later. The getters answer the state on the main thread and are for the
// main thread only.
class ProgressIndicator : public View {
    Q_OBJECT

public:
    explicit ProgressIndicator(const QRectF& frame = QRectF());

    void setIndeterminate(bool indeterminate);
    void setMinValue(double value);
    double maxValue() const { return max_; }
    void setMaxValue(double value);
    double doubleValue() const { return value_; }
    // Kept between the minimum and the maximum.
    void setDoubleValue(double value);
    void incrementBy(double delta);

    bool isAnimating() const { return animating_; }
    void startAnimation(QObject* sender = nullptr);
    void stopAnimation(QObject* sender = nullptr);
    // An indeterminate bar that is not animating is hidden unless this is set.
    void setDisplayedWhenStopped(bool displayed);

    QProgressBar* bar() const { return bar_; }
    // Whether the busy bar's frames are being drawn (while busy and on screen).
    bool drawsBusyFrames() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // Runs `change` now on the main thread, else queues it there.
    void onMainThread(std::function<void()> change);
    void refresh();

    QProgressBar* bar_ = nullptr;
    bool indeterminate_ = true;
    double min_ = 0.0, max_ = 100.0, value_ = 0.0;
    bool animating_ = false;
    bool displayedWhenStopped_ = true;
};

}  // namespace kit
