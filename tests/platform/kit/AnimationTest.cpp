// Animations: blocking and non-blocking runs, curves, progress marks, the test
// switch, and view and window animations of frames and fades.

#include "KitTestViews.h"
#include "platform/kit/Animation.h"
#include "platform/kit/Application.h"
#include "platform/kit/ScreenUpdates.h"
#include "platform/kit/ViewAnimation.h"
#include "platform/kit/Window.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QTimer>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <thread>

#include <gtest/gtest.h>

using namespace kit;
using kittest::DrawingView;

TEST(Animation, BlockingViewAnimationMovesTheFrameAndReturnsWhenDoneWhileTimersFire) {
    Window window(QRectF(100, 100, 300, 200));
    auto* v = new DrawingView(QRectF(0, 0, 50, 50), false);
    window.contentView()->addSubview(v);
    window.orderFront();
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(5);

    ViewAnimation anim({{v, std::nullopt, QRectF(200, 100, 80, 60), ViewAnimation::Effect::None}});
    anim.setDuration(0.2);
    anim.setAnimationCurve(Animation::Curve::Linear);
    anim.setAnimationBlockingMode(Animation::BlockingMode::Blocking);
    std::vector<double> seen;
    std::vector<QRectF> frames;
    anim.progressHook = [&](Animation&, double p) {
        seen.push_back(p);
        frames.push_back(v->frame());
    };
    anim.startAnimation();
    ticker.stop();

    EXPECT_FALSE(anim.isAnimating());
    EXPECT_EQ(anim.currentProgress(), 1.0);
    EXPECT_EQ(v->frame(), QRectF(200, 100, 80, 60));
    EXPECT_GT(ticks, 0);  // the rest of the application went on meanwhile
    ASSERT_GE(seen.size(), 2u);
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    EXPECT_EQ(seen.back(), 1.0);
    // Steps in between put the view on the line from start to end.
    const QRectF mid = frames[frames.size() / 2];
    const double p = seen[seen.size() / 2];
    if (p < 1.0) {
        EXPECT_NEAR(mid.x(), 200 * p, 1e-6);
        EXPECT_NEAR(mid.width(), 50 + 30 * p, 1e-6);
    }
}

TEST(Animation, NonBlockingAnimationReturnsAtOnceAndEndsOnTheEventLoop) {
    Animation anim(0.05, Animation::Curve::EaseIn);
    anim.setAnimationBlockingMode(Animation::BlockingMode::Nonblocking);
    bool ended = false;
    anim.didEnd = [&](Animation&) { ended = true; };
    anim.startAnimation();
    EXPECT_TRUE(anim.isAnimating());
    EXPECT_FALSE(ended);
    EXPECT_TRUE(testsupport::waitUntil([&] { return ended; }));
    EXPECT_EQ(anim.currentValue(), 1.0);
}

TEST(Animation, CurvesRunFromZeroToOneAndShapeTheMiddle) {
    using C = Animation::Curve;
    for (C c : {C::Linear, C::EaseIn, C::EaseOut, C::EaseInOut}) {
        EXPECT_EQ(Animation::curveValue(c, 0.0), 0.0);
        EXPECT_EQ(Animation::curveValue(c, 1.0), 1.0);
    }
    EXPECT_EQ(Animation::curveValue(C::Linear, 0.3), 0.3);
    EXPECT_LT(Animation::curveValue(C::EaseIn, 0.3), 0.3);
    EXPECT_GT(Animation::curveValue(C::EaseOut, 0.3), 0.3);
    EXPECT_LT(Animation::curveValue(C::EaseInOut, 0.1), 0.1);  // slow start
    EXPECT_GT(Animation::curveValue(C::EaseInOut, 0.9), 0.9);  // slow end
    EXPECT_NEAR(Animation::curveValue(C::EaseInOut, 0.5), 0.5, 1e-12);
}

TEST(Animation, ProgressMarksAreReportedOnceEachInOrder) {
    Animation anim(0.05, Animation::Curve::Linear);
    anim.setProgressMarks({1.0, 0.25, 0.5});
    std::vector<double> reached;
    anim.didReachProgressMark = [&](Animation&, double m) { reached.push_back(m); };
    anim.startAnimation();
    EXPECT_EQ(reached, (std::vector<double>{0.25, 0.5, 1.0}));
    // Setting the progress by hand reports the marks passed.
    reached.clear();
    anim.setCurrentProgress(0.0);
    anim.setCurrentProgress(0.6);
    EXPECT_EQ(reached, (std::vector<double>{0.25, 0.5}));
}

TEST(Animation, StoppingFromAMarkEndsABlockingRunHalfWay) {
    Animation anim(5.0, Animation::Curve::Linear);  // would take long; stopped early
    anim.addProgressMark(0.01);
    bool stopped = false, ended = false;
    anim.didReachProgressMark = [&](Animation& a, double) { a.stopAnimation(); };
    anim.didStop = [&](Animation&) { stopped = true; };
    anim.didEnd = [&](Animation&) { ended = true; };
    anim.startAnimation();
    EXPECT_TRUE(stopped);
    EXPECT_FALSE(ended);
    EXPECT_LT(anim.currentProgress(), 1.0);
    // A new start continues from there; one after the end starts again from 0.
    const double from = anim.currentProgress();
    std::vector<double> seen;
    anim.progressHook = [&](Animation&, double p) { seen.push_back(p); };
    anim.didReachProgressMark = nullptr;
    anim.setDuration(0.03);
    anim.startAnimation();
    ASSERT_FALSE(seen.empty());
    EXPECT_GE(seen.front(), from);
    // Stopped at its first frame, so that a slow machine cannot reach the end
    // before the first frame is seen.
    seen.clear();
    anim.setDuration(5.0);
    anim.progressHook = [&](Animation& a, double p) {
        seen.push_back(p);
        a.stopAnimation();
    };
    anim.startAnimation();
    ASSERT_FALSE(seen.empty());
    EXPECT_LT(seen.front(), 0.9);
}

TEST(Animation, TheTestSwitchFinishesEveryAnimationAtOnce) {
    Animation::setInstantForTesting(true);
    DrawingView v(QRectF(0, 0, 10, 10), false);
    ViewAnimation anim({{&v, std::nullopt, QRectF(90, 90, 10, 10), ViewAnimation::Effect::None}});
    anim.setDuration(60);
    std::vector<double> seen;
    anim.progressHook = [&](Animation&, double p) { seen.push_back(p); };
    anim.startAnimation();
    Animation::setInstantForTesting(false);
    EXPECT_EQ(seen, (std::vector<double>{1.0}));
    EXPECT_EQ(v.frame(), QRectF(90, 90, 10, 10));
}

TEST(Animation, FadesHideViewsAtTheEndAndShowThemFromTheStart) {
    DrawingView parent(QRectF(0, 0, 100, 100), false);
    auto* out = new DrawingView(QRectF(0, 0, 10, 10), false);
    auto* in = new DrawingView(QRectF(20, 0, 10, 10), false);
    parent.addSubview(out);
    parent.addSubview(in);
    in->setHidden(true);
    ViewAnimation anim({{out, std::nullopt, std::nullopt, ViewAnimation::Effect::FadeOut},
                        {in, std::nullopt, std::nullopt, ViewAnimation::Effect::FadeIn},
                        {nullptr, std::nullopt, QRectF(), ViewAnimation::Effect::None}});
    EXPECT_EQ(anim.viewAnimations().size(), 2u);  // the entry without a target is dropped
    // The first frame shows one view as much as it hides the other: a long run
    // stopped there, so that a slow machine cannot reach the end first.
    std::optional<std::pair<double, double>> first;
    anim.progressHook = [&](Animation& a, double) {
        first = {out->alphaValue(), in->alphaValue()};
        a.stopAnimation();
    };
    anim.setDuration(60);
    anim.startAnimation();
    ASSERT_TRUE(first.has_value());
    EXPECT_NEAR(first->first + first->second, 1.0, 1e-9);
    EXPECT_FALSE(in->isHidden());  // shown from the start
    // Started again, it runs on to the end.
    anim.progressHook = nullptr;
    anim.setDuration(0.05);
    anim.startAnimation();
    EXPECT_TRUE(out->isHidden());
    EXPECT_EQ(out->alphaValue(), 1.0);  // its opacity comes back for the next showing
    EXPECT_FALSE(in->isHidden());
    EXPECT_EQ(in->alphaValue(), 1.0);
    EXPECT_EQ(out->frame(), QRectF(0, 0, 10, 10));  // no frames given: not moved
}

TEST(Animation, WindowsMoveAndFadeOutOfSight) {
    Window window(QRectF(100, 100, 80, 60));
    window.orderFront();
    ViewAnimation anim({{&window, QRectF(100, 100, 80, 60), QRectF(150, 120, 40, 30),
                         ViewAnimation::Effect::FadeOut}});
    anim.setDuration(0.05);
    anim.startAnimation();
    EXPECT_EQ(window.frame(), QRectF(150, 120, 40, 30));
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(window.alphaValue(), 1.0);
}

TEST(ScreenUpdates, ImmediateDisplayWaitsUntilUpdatesAreEnabledAgain) {
    Window window(QRectF(100, 100, 100, 100));
    auto* v = new DrawingView(QRectF(0, 0, 50, 50), false);
    window.contentView()->addSubview(v);
    window.orderFront();
    ASSERT_TRUE(testsupport::waitUntil([&] { return v->draws > 0; }));
    const int before = v->draws;
    ScreenUpdates::disable();
    ScreenUpdates::disable();
    v->display();
    EXPECT_EQ(v->draws, before);
    ScreenUpdates::enable();
    EXPECT_EQ(v->draws, before);  // still one disable outstanding
    ScreenUpdates::enable();
    EXPECT_EQ(v->draws, before + 1);
    ScreenUpdates::enable();  // unbalanced: ignored
    EXPECT_TRUE(ScreenUpdates::areEnabled());
}

namespace {

// Notes whether an animation was running when each press reached it.
class PressRecorder : public View {
public:
    using View::View;
    void mouseDown(const Event&) override { pressedWhileRunning.push_back(running && *running); }
    void mouseUp(const Event&) override {}
    const bool* running = nullptr;
    std::vector<bool> pressedWhileRunning;
};

}  // namespace

TEST(Animation, InputWaitsUntilABlockingAnimationHasEnded) {
    Window window(QRectF(100, 100, 300, 200));
    auto* v = new PressRecorder(QRectF(0, 0, 300, 200));
    window.setContentView(v);
    window.orderFront();
    bool running = false;
    v->running = &running;

    Animation anim(0.15, Animation::Curve::Linear);
    anim.setAnimationBlockingMode(Animation::BlockingMode::Blocking);
    // A press the user made while the animation runs: posted, and sent, from its
    // first frame on.
    bool pressed = false;
    anim.progressHook = [&](Animation&, double) {
        running = true;
        if (pressed) return;
        pressed = true;
        window.postEvent(
            Event::mouseEvent(EventType::LeftMouseDown, QPointF(20, 20), 0, 1, &window));
        window.sendEvent(
            Event::mouseEvent(EventType::LeftMouseDown, QPointF(30, 30), 0, 1, &window));
    };
    anim.startAnimation();
    running = false;
    EXPECT_TRUE(v->pressedWhileRunning.empty());
    ASSERT_TRUE(testsupport::waitUntil([&] { return v->pressedWhileRunning.size() == 2; }));
    EXPECT_EQ(v->pressedWhileRunning, std::vector<bool>({false, false}));
}

// Quitting while a gesture waits for its release (Ctrl+W on the main window
// during a press): Qt ends every running loop and refuses new ones, so the
// kit's waits and blocking animations must end instead of spinning forever.
TEST(Animation, WaitsAndBlockingAnimationsEndWhenTheApplicationQuits) {
    // A loop that spins for ever never comes back to fail the test: a watchdog
    // ends the program if the event loop has not returned in 30 seconds.
    std::mutex mutex;
    std::condition_variable returned;
    bool done = false;
    std::thread watchdog([&] {
        std::unique_lock<std::mutex> lock(mutex);
        if (!returned.wait_for(lock, std::chrono::seconds(30), [&] { return done; })) {
            std::fprintf(stderr, "a wait or an animation never ended after the quit\n");
            std::abort();
        }
    });
    std::optional<Event> pressWait, dragWait;
    double progress = 0;
    bool ended = false;
    QTimer::singleShot(0, [&] {
        QCoreApplication::exit(0);
        auto& app = Application::shared();
        pressWait = app.nextEventMatchingMask(EventMasks::LeftMouseUp | EventMasks::KeyDown);
        dragWait = app.nextEventMatchingMask(EventMasks::LeftMouseUp, 0.1);
        Animation anim(0.5, Animation::Curve::Linear);
        anim.setAnimationBlockingMode(Animation::BlockingMode::Blocking);
        anim.didEnd = [&](Animation&) { ended = true; };
        anim.startAnimation();
        progress = anim.currentProgress();
    });
    QCoreApplication::exec();
    {
        std::lock_guard<std::mutex> lock(mutex);
        done = true;
    }
    returned.notify_one();
    watchdog.join();
    ASSERT_TRUE(pressWait.has_value());
    EXPECT_EQ(pressWait->type(), EventType::KeyDown);
    EXPECT_EQ(pressWait->keyCode(), KeyCodes::Escape);
    EXPECT_FALSE(dragWait.has_value());
    EXPECT_TRUE(ended);
    EXPECT_EQ(progress, 1.0);
}
