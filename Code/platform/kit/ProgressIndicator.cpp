#include "platform/kit/ProgressIndicator.h"

#include "platform/foundation/Dispatch.h"

#include <QElapsedTimer>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QResizeEvent>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace kit {

namespace {

// The Qt bar counts whole steps: this many across the range.
constexpr int kSteps = 10000;
// The busy bar's block goes from one end to the other in this time, drawn at
// most this many times a second.
constexpr double kBusySweepSeconds = 0.8;
constexpr int kBusyFramesPerSecond = 30;

// Qt's bar (its value, range and accessibility), drawn here. The style's bar
// moves its stripes sixty times a second whenever it is not full, and draws
// them as one call of many lines, which the raster engine splits over Qt's
// thread pool and has the main thread wait for (behind the painters' jobs).
// This one draws a few small rectangles, well under that split, and while busy
// a block sliding to and fro, drawn again only when it moved by a whole pixel.
class PlainProgressBar final : public QProgressBar {
public:
    explicit PlainProgressBar(QWidget* parent) : QProgressBar(parent) {
        frames_ = new QTimer(this);
        frames_->setInterval(1000 / kBusyFramesPerSecond);
        QObject::connect(frames_, &QTimer::timeout, this, [this] {
            if (blockX() != drawnBlockX_) update();
        });
    }

    bool isBusy() const { return maximum() == minimum(); }
    // The busy block's frames run while the bar is busy and on screen.
    void followState() {
        const bool run = isBusy() && isVisible();
        if (run == frames_->isActive()) return;
        if (run) {
            clock_.start();
            frames_->start();
        } else {
            frames_->stop();
        }
    }
    bool framesRunning() const { return frames_->isActive(); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const QRectF track = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        if (track.width() <= 2 || track.height() <= 2) return;
        const QPalette& pal = palette();
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setPen(QPen(pal.color(QPalette::Mid), 1.0));
        p.setBrush(pal.color(QPalette::Base));
        p.drawRoundedRect(track, 2, 2);
        const QRectF inner = track.adjusted(1.5, 1.5, -1.5, -1.5);
        if (inner.width() <= 0 || inner.height() <= 0) return;
        p.setRenderHint(QPainter::Antialiasing, false);
        QRectF filled;
        if (isBusy()) {
            drawnBlockX_ = blockX();
            filled = QRectF(inner.x() + drawnBlockX_, inner.y(), blockWidth(), inner.height());
        } else {
            const double span = double(maximum()) - double(minimum());
            const double f = span > 0 ? (double(value()) - double(minimum())) / span : 0.0;
            filled = QRectF(inner.x(), inner.y(),
                            std::round(inner.width() * std::clamp(f, 0.0, 1.0)), inner.height());
        }
        if (filled.width() > 0) p.fillRect(filled, pal.color(QPalette::Highlight));
    }
    void showEvent(QShowEvent* event) override {
        QProgressBar::showEvent(event);
        followState();
    }
    void hideEvent(QHideEvent* event) override {
        QProgressBar::hideEvent(event);
        followState();
    }

private:
    double innerWidth() const { return std::max(0.0, double(width()) - 4.0); }
    double blockWidth() const { return std::max(8.0, std::round(innerWidth() / 4)); }
    // The block's left edge in whole pixels: to the end and back each two sweeps.
    int blockX() const {
        const double travel = std::max(0.0, innerWidth() - blockWidth());
        const double t = clock_.isValid() ? double(clock_.elapsed()) / 1000.0 : 0.0;
        const double phase = std::fmod(t / kBusySweepSeconds, 2.0);
        return int(std::lround(travel * (phase <= 1.0 ? phase : 2.0 - phase)));
    }

    QTimer* frames_ = nullptr;
    QElapsedTimer clock_;
    int drawnBlockX_ = -1;
};

}  // namespace

ProgressIndicator::ProgressIndicator(const QRectF& frame) : View(frame) {
    bar_ = new PlainProgressBar(this);
    bar_->setTextVisible(false);
    bar_->setGeometry(rect());
    refresh();
}

void ProgressIndicator::onMainThread(std::function<void()> change) {
    if (foundation::isMainThread()) {
        change();
        return;
    }
    QPointer<ProgressIndicator> self(this);
    foundation::onMain([self, change = std::move(change)] {
        if (self) change();
    });
}

void ProgressIndicator::setIndeterminate(bool indeterminate) {
    onMainThread([this, indeterminate] {
        indeterminate_ = indeterminate;
        refresh();
    });
}

void ProgressIndicator::setMinValue(double value) {
    onMainThread([this, value] {
        min_ = value;
        value_ = std::max(value_, min_);
        refresh();
    });
}

void ProgressIndicator::setMaxValue(double value) {
    onMainThread([this, value] {
        max_ = value;
        value_ = std::min(value_, max_);
        refresh();
    });
}

void ProgressIndicator::setDoubleValue(double value) {
    onMainThread([this, value] {
        value_ = std::clamp(value, min_, std::max(min_, max_));
        refresh();
    });
}

void ProgressIndicator::incrementBy(double delta) {
    onMainThread([this, delta] {
        value_ = std::clamp(value_ + delta, min_, std::max(min_, max_));
        refresh();
    });
}

void ProgressIndicator::startAnimation(QObject*) {
    onMainThread([this] {
        animating_ = true;
        refresh();
    });
}

void ProgressIndicator::stopAnimation(QObject*) {
    onMainThread([this] {
        animating_ = false;
        refresh();
    });
}

void ProgressIndicator::setDisplayedWhenStopped(bool displayed) {
    onMainThread([this, displayed] {
        displayedWhenStopped_ = displayed;
        refresh();
    });
}

void ProgressIndicator::refresh() {
    // Qt's bar draws a new value at once, and with it every update the window
    // has pending: the bar's changes wait for the window's next update instead.
    bar_->setUpdatesEnabled(false);
    if (indeterminate_) {
        // A range of nothing makes Qt's bar busy.
        if (animating_) {
            bar_->setRange(0, 0);
        } else {
            bar_->setRange(0, kSteps);
            bar_->setValue(0);
        }
        bar_->setVisible(animating_ || displayedWhenStopped_);
    } else {
        bar_->setRange(0, kSteps);
        const double span = max_ - min_;
        const double f = span > 0 ? (value_ - min_) / span : 0.0;
        bar_->setValue(int(std::lround(std::clamp(f, 0.0, 1.0) * kSteps)));
        bar_->setVisible(true);
    }
    bar_->setUpdatesEnabled(true);
    static_cast<PlainProgressBar*>(bar_)->followState();
}

bool ProgressIndicator::drawsBusyFrames() const {
    return static_cast<const PlainProgressBar*>(bar_)->framesRunning();
}

void ProgressIndicator::resizeEvent(QResizeEvent* event) {
    View::resizeEvent(event);
    bar_->setGeometry(rect());
}

}  // namespace kit
