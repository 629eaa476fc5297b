/*
 * Drives a progress value from where it stands up to 1 over the duration, on a precise timer that
 * ticks at the frame rate while the elapsed clock, not the tick count, sets each step.
 * startAnimation ends at once (test switch or zero duration), returns after starting the timer,
 * or, in blocking mode, runs a nested loop with input held until finish or stopAnimation clears
 * running_ and quits loop_. Every step goes through advance: the virtual setCurrentProgress
 * records progress and reports marks, then progressHook runs. Because any hook may delete the
 * animation, a QPointer is checked after each hook call.
 */
#include "platform/kit/Animation.h"

#include "platform/kit/Application.h"

#include <QEventLoop>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cmath>

namespace kit {

namespace {
// One process-wide switch, read by every start.
std::atomic<bool> instant{false};
}

Animation::Animation(double duration, Curve curve) : curve_(curve) {
    setDuration(duration);
    timer_ = new QTimer(this);
    timer_->setTimerType(Qt::PreciseTimer);
    connect(timer_, &QTimer::timeout, this, [this] { step(); });
}

Animation::~Animation() {
    // A hook may delete the animation while a blocking start is still inside its nested loop;
    // quitting lets that loop return, and the start's QPointer then keeps it from touching
    // members.
    if (loop_) loop_->quit();
}

void Animation::setInstantForTesting(bool on) {
    instant = on;
}

double Animation::curveValue(Curve curve, double p) {
    p = std::clamp(p, 0.0, 1.0);
    switch (curve) {
        case Curve::EaseIn:
            return p * p;
        case Curve::EaseOut:
            return 1.0 - (1.0 - p) * (1.0 - p);
        case Curve::EaseInOut:
            // Smoothstep, for example p = 0.25 gives 0.0625 * 2.5 = 0.15625.
            return p * p * (3.0 - 2.0 * p);
        default:
            return p;
    }
}

void Animation::setCurrentProgress(double progress) {
    const double previous = progress_;
    progress_ = std::clamp(progress, 0.0, 1.0);
    if (didReachProgressMark && progress_ > previous) {
        // Copied so that a hook that changes the marks cannot disturb the loop. Only forward moves
        // report, over (previous, progress]: going from 0.2 to 0.5 reports a mark at 0.5 but not
        // one at 0.2.
        const auto marks = marks_;
        for (double m : marks)
            if (m > previous && m <= progress_) didReachProgressMark(*this, m);
    }
}

double Animation::currentValue() const {
    // The hooks take a non-const animation.
    if (valueForProgress) return valueForProgress(const_cast<Animation&>(*this), progress_);
    return curveValue(curve_, progress_);
}

void Animation::startAnimation() {
    if (running_) return;
    if (shouldStart && !shouldStart(*this)) return;
    if (progress_ >= 1.0) progress_ = 0.0;
    startProgress_ = progress_;
    running_ = true;
    QPointer<Animation> alive(this);
    if (instant || duration_ <= 0.0) {
        advance(1.0);
        if (alive && running_) finish();
        return;
    }
    clock_.start();
    // Interval in milliseconds, at least 1: 60 fps gives lround(16.67) = 17 ms.
    timer_->start(std::max(1, int(std::lround(1000.0 / frameRate_))));
    if (mode_ != BlockingMode::Blocking) return;
    QEventLoop loop;
    loop_ = &loop;
    // User input waits until the animation has ended, the kit's queued input
    // too; timers and drawing go on.
    Application::shared().holdInput();
    while (alive && running_) {
        // False when the loop cannot run; the animation is then carried to its end so that the
        // while loop exits.
        if (Application::runNestedLoop(loop, QEventLoop::ExcludeUserInputEvents)) continue;
        // The application is quitting: the animation ends where it would end.
        advance(1.0);
        if (alive && running_) finish();
    }
    Application::shared().releaseInput();
    // The loop is a local of this call, so the pointer is cleared here, but only if the object
    // still exists.
    if (alive) loop_ = nullptr;
}

void Animation::step() {
    if (!running_) return;
    const double elapsed = clock_.nsecsElapsed() / 1e9;
    // Resumes from startProgress_: starting at 0.4 with a 1 s duration, 0.3 s later p is 0.7.
    const double p = startProgress_ + elapsed / duration_;
    QPointer<Animation> alive(this);
    advance(std::min(p, 1.0));
    // finish comes only after the step that reached 1.
    if (alive && running_ && p >= 1.0) finish();
}

void Animation::advance(double p) {
    QPointer<Animation> alive(this);
    setCurrentProgress(p);
    if (alive && progressHook) progressHook(*this, progress_);
}

void Animation::finish() {
    // Callers check running_ first; finish reports didEnd, while stopAnimation reports didStop.
    running_ = false;
    timer_->stop();
    if (loop_) loop_->quit();
    if (didEnd) didEnd(*this);
}

void Animation::stopAnimation() {
    if (!running_) return;
    running_ = false;
    timer_->stop();
    if (loop_) loop_->quit();
    if (didStop) didStop(*this);
}

void Animation::addProgressMark(double mark) {
    mark = std::clamp(mark, 0.0, 1.0);
    // Clamping runs before the duplicate test, so 1.5 and 1.0 are kept once, as 1.0; sorting keeps
    // marks reported in ascending order.
    if (std::find(marks_.begin(), marks_.end(), mark) == marks_.end()) marks_.push_back(mark);
    std::sort(marks_.begin(), marks_.end());
}

void Animation::setProgressMarks(const std::vector<double>& marks) {
    marks_.clear();
    for (double m : marks) addProgressMark(m);
}

}  // namespace kit
