// The day column's own drawing: its background, the title row and the
// full-day panel of its header, the redraw requests, the drawing of a column
// that is not on screen yet, and the picture that stands in for the column
// while the week view moves it.

#include "weekview/WeekdayView.h"

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Localized.h"
#include "platform/foundation/LocalizedFormat.h"
#include "platform/foundation/NeverDestroyed.h"
#include "platform/foundation/Threads.h"
#include "platform/kit/Application.h"
#include "platform/kit/Color.h"
#include "platform/kit/ColorScheme.h"
#include "platform/kit/Geometry.h"
#include "platform/kit/Graphics.h"
#include "platform/kit/Image.h"
#include "weekview/WDEventsView.h"
#include "weekview/WDHeaderView.h"

#include <QEventLoop>
#include <QPainter>
#include <QPointer>
#include <QTransform>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

QString nameAt(const QStringList& names, int index) {
    return index >= 0 && index < names.size() ? names.at(index) : QString();
}

// The size drawn off screen for a column that has none yet.
const QRectF kOffscreenFallback(0, 0, 200, 500);

std::mutex& hoursObserverMutex() {
    static std::mutex mutex;
    return mutex;
}

std::function<void()>& hoursObserver() {
    static std::function<void()> observer;
    return observer;
}

// Threads that draw columns' hours, kept for the program's life. A text is
// laid out with the fonts of the thread that draws it and each thread keeps
// the titles it laid out, so a column goes to the painter of its weekday
// every time. A thread waiting for drawings takes on, after a moment,
// whatever a busy painter has not begun, so that a loaded machine costs it
// little more than drawing everything itself. As the application goes, the
// painters finish what they draw and take nothing more: what is handed to them
// then is drawn by the thread that waits for it, or not at all.
class HourPainters final {
public:
    static HourPainters& shared() {
        static foundation::NeverDestroyed<HourPainters> painters;  // its threads wait at exit
        return *painters;
    }

    size_t count() const { return lanes_.size(); }

    // Calls fn(i) for every i in [0, count) on the painter laneOf(i) (modulo
    // the painters) and returns when all calls have ended; each call touches
    // only what belongs to its index.
    void runTogether(size_t count, const std::function<size_t(size_t)>& laneOf,
                     const std::function<void(size_t)>& fn) {
        auto batch = std::make_shared<Batch>();
        batch->left = count;
        std::vector<std::shared_ptr<Task>> handed;
        for (size_t i = 0; i < count; ++i) {
            auto task = std::make_shared<Task>();
            task->run = [batch, &fn, i] {
                fn(i);
                std::lock_guard<std::mutex> guard(batch->mutex);
                if (--batch->left == 0) batch->done.notify_all();
            };
            hand(laneOf(i), task);
            handed.push_back(std::move(task));
        }
        const auto finished = [&batch] { return batch->left == 0; };
        {
            // Painters that are free take their drawings within a moment,
            // and find their own titles laid out.
            std::unique_lock<std::mutex> lock(batch->mutex);
            if (batch->done.wait_for(lock, kGrace, finished)) return;
        }
        for (const std::shared_ptr<Task>& task : handed)
            if (!task->taken.exchange(true)) task->run();
        std::unique_lock<std::mutex> lock(batch->mutex);
        batch->done.wait(lock, finished);
    }

    // Has the painter `lane` call fn, and returns at once.
    void post(size_t lane, std::function<void()> fn) {
        auto task = std::make_shared<Task>();
        task->run = std::move(fn);
        hand(lane, std::move(task));
    }

private:
    // How long the waiting thread leaves the painters to begin.
    static constexpr std::chrono::milliseconds kGrace{3};

    struct Batch {
        std::mutex mutex;
        std::condition_variable done;
        size_t left = 0;
    };
    struct Task {
        std::function<void()> run;
        std::atomic<bool> taken{false};
    };
    struct Lane {
        std::mutex mutex;
        std::condition_variable wake;
        std::condition_variable idle;
        std::deque<std::shared_ptr<Task>> tasks;
        bool busy = false;
        bool stopped = false;
    };

    friend class foundation::NeverDestroyed<HourPainters>;  // the one set of painters
    HourPainters() {
        // A painter per weekday, as far as the cores go.
        const size_t count = std::clamp<size_t>(std::thread::hardware_concurrency(), 2, 7);
        for (size_t i = 0; i < count; ++i) lanes_.push_back(std::make_unique<Lane>());
        for (const std::unique_ptr<Lane>& lane : lanes_)
            std::thread([lane = lane.get()] { serve(*lane); }).detach();
        foundation::whenApplicationEnds([this] { stop(); });
    }

    void hand(size_t lane, std::shared_ptr<Task> task) {
        Lane& l = *lanes_[lane % lanes_.size()];
        std::lock_guard<std::mutex> guard(l.mutex);
        if (l.stopped) return;
        l.tasks.push_back(std::move(task));
        l.wake.notify_one();
    }

    // Drops what no painter has begun and waits for the drawings under way.
    void stop() {
        for (const std::unique_ptr<Lane>& lane : lanes_) {
            std::unique_lock<std::mutex> lock(lane->mutex);
            lane->stopped = true;
            lane->tasks.clear();
            lane->idle.wait(lock, [&lane] { return !lane->busy; });
        }
    }

    static void serve(Lane& lane) {
        for (;;) {
            std::shared_ptr<Task> task;
            {
                std::unique_lock<std::mutex> lock(lane.mutex);
                lane.wake.wait(lock, [&lane] { return !lane.tasks.empty(); });
                task = std::move(lane.tasks.front());
                lane.tasks.pop_front();
                lane.busy = true;
            }
            if (!task->taken.exchange(true)) task->run();
            task.reset();  // what the drawing held goes before the painter counts as idle
            std::lock_guard<std::mutex> guard(lane.mutex);
            lane.busy = false;
            lane.idle.notify_all();
        }
    }

    std::vector<std::unique_ptr<Lane>> lanes_;
};

}  // namespace

bool WeekdayView::drawsLeftSeparator(int position) {
    return position != 2 && position != 5;
}

// -- Redrawing ---------------------------------------------------------------------

void WeekdayView::forceRedraw() {
    eventsView_->redrawCache();
    headerView_->resetHoverTracking();
    eventsView_->setNeedsDisplay();
    headerView_->setNeedsDisplay();
    setNeedsDisplay();
}

void WeekdayView::forceRedrawEvents() {
    eventsView_->forcedRedraw();
}

void WeekdayView::forceRedrawTogether(const std::vector<WeekdayView*>& columns) {
    redrawHoursTogether(columns);
    for (WeekdayView* column : columns) {
        if (!column) continue;
        column->headerView_->resetHoverTracking();
        column->eventsView_->setNeedsDisplay();
        column->headerView_->setNeedsDisplay();
        column->setNeedsDisplay();
    }
}

size_t WeekdayView::painterLane() const {
    const MyDatePtr d = date();
    return d ? size_t(d->weekdayNum()) : 0;
}

void WeekdayView::redrawHoursTogether(const std::vector<WeekdayView*>& columns) {
    struct Drawing {
        WeekdayView* column = nullptr;
        HoursScene scene;
        QSizeF size;
        double scale = 1;
        QImage image;
        HoursFound found;
    };
    std::vector<Drawing> drawings;
    for (WeekdayView* column : columns) {
        if (!column || !column->eventsView_) continue;
        WDEventsView* hours = column->eventsView_;
        drawings.push_back({column,
                            column->hoursScene(hours),
                            hours->bounds().size(),
                            hours->devicePixelRatioF(),
                            QImage(),
                            {}});
    }
    // From the scenes and the records only: the columns wait meanwhile. Even
    // making a picture of a column's size takes a while.
    HourPainters::shared().runTogether(
        drawings.size(), [&drawings](size_t i) { return drawings[i].column->painterLane(); },
        [&drawings](size_t i) {
            Drawing& drawing = drawings[i];
            drawing.image = kit::Image::withSize(drawing.size, drawing.scale);
            drawHoursInto(drawing.image, drawing.scene, drawing.found);
        });
    for (Drawing& drawing : drawings) {
        drawing.column->eventsView_->adoptCache(std::move(drawing.image));
        if (drawing.scene.day) drawing.column->adoptHoursFound(drawing.found);
    }
}

void WeekdayView::setHoursDrawingObserver(std::function<void()> observer) {
    std::lock_guard<std::mutex> guard(hoursObserverMutex());
    hoursObserver() = std::move(observer);
}

void WeekdayView::drawHoursInto(QImage& image, const HoursScene& scene, HoursFound& found) {
    std::function<void()> observe;
    {
        std::lock_guard<std::mutex> guard(hoursObserverMutex());
        observe = hoursObserver();
    }
    if (observe) observe();
    if (image.isNull()) return;
    kit::Graphics g(image, true);
    g.setDestination(kit::Graphics::Destination::Image);
    drawHours(g, scene, {true, false, nullptr}, nullptr, found);
}

void WeekdayView::postHoursDrawing(WeekdayView* column, std::function<void()> done,
                                   bool afterDrawingFirst) {
    WDEventsView* hours = column->eventsView_;
    // A drawing made meanwhile, or asked for later, supersedes this one.
    const int ticket = hours->requestCacheDrawing();
    auto scene = std::make_shared<const HoursScene>(column->hoursScene(hours));
    const QSizeF size = hours->bounds().size();
    const double scale = hours->devicePixelRatioF();
    std::function<void()> draw = [scene, size, scale, ticket, done = std::move(done),
                                  target = QPointer<WeekdayView>(column)] {
        auto image = std::make_shared<QImage>(kit::Image::withSize(size, scale));
        auto found = std::make_shared<HoursFound>();
        drawHoursInto(*image, *scene, *found);
        foundation::onMain([scene, image, found, ticket, done, target] {
            WeekdayView* column = target.data();
            if (column && column->eventsView_->adoptCacheDrawing(ticket, *image)) {
                if (scene->day) column->adoptHoursFound(*found);
                // A column moving as one picture shows the hours in a new
                // one, its header's kept.
                if (column->inLiveMove_) column->cachedView_ = column->liveMovePicture();
                column->headerView_->resetHoverTracking();
                column->eventsView_->setNeedsDisplay();
                column->headerView_->setNeedsDisplay();
                column->setNeedsDisplay();
            }
            if (done) done();
        });
    };
    const size_t lane = column->painterLane();
    auto hand = [lane, draw = std::move(draw)]() mutable {
        HourPainters::shared().post(lane, std::move(draw));
    };
    if (afterDrawingFirst)
        foundation::afterDrawingFirst(std::move(hand));
    else
        hand();
}

void WeekdayView::redrawInBackground(const std::vector<WeekdayView*>& columns,
                                     std::function<void()> done) {
    auto left = std::make_shared<size_t>(1);  // one more until all are posted
    const auto oneDone = [left, done = std::move(done)] {
        if (--*left == 0 && done) done();
    };
    for (WeekdayView* column : columns)
        if (column && column->eventsView_) {
            ++*left;
            postHoursDrawing(column, oneDone, true);
        }
    oneDone();
}

// -- Background, off-screen drawing and live moves -------------------------------

void WeekdayView::drawRect(kit::Graphics& g, const QRectF& dirtyRect) {
    const QRectF b = bounds();
    if (inLiveMove_ && !inInitialDrawing_ && !cachedView_.isNull()) {
        if (kit::height(b) >= 1) g.drawImage(cachedView_, b);
        return;
    }
    if (!date()) return;
    g.setFillColor(groundColor());
    // The rectangle asked for: a column prepared off screen before it has a
    // size is drawn into a picture of its own.
    g.fillRect(dirtyRect);
}

void WeekdayView::drawOffscreen(QObject*) {
    eventsView_->redrawCache();
    drawBackgroundOffscreen();
}

void WeekdayView::drawOffscreenTogether(const std::vector<WeekdayView*>& columns,
                                        bool turnEventLoop) {
    if (!turnEventLoop) {
        redrawHoursTogether(columns);
        for (WeekdayView* column : columns)
            if (column) column->drawBackgroundOffscreen();
        return;
    }
    // The painters draw the hours while the event loop turns, the user's
    // input held as during the slide that follows.
    struct Waiting {
        size_t left = 0;
        QEventLoop* loop = nullptr;
    };
    auto waiting = std::make_shared<Waiting>();
    std::vector<QPointer<WeekdayView>> held;
    for (WeekdayView* column : columns) {
        if (!column || !column->eventsView_) continue;
        held.emplace_back(column);
        ++waiting->left;
        postHoursDrawing(column, [waiting] {
            if (--waiting->left == 0 && waiting->loop) waiting->loop->quit();
        });
    }
    if (waiting->left > 0) {
        QEventLoop loop;
        waiting->loop = &loop;
        kit::Application::shared().holdInput();
        while (waiting->left > 0 &&
               kit::Application::runNestedLoop(loop, QEventLoop::ExcludeUserInputEvents)) {
        }
        kit::Application::shared().releaseInput();
        waiting->loop = nullptr;
    }
    for (const QPointer<WeekdayView>& column : held) {
        if (!column) continue;
        // The application quits before the painters are done: drawn here.
        if (waiting->left > 0) column->eventsView_->redrawCache();
        column->drawBackgroundOffscreen();
    }
}

void WeekdayView::drawOffscreenAsTheyCome(const std::vector<WeekdayView*>& columns) {
    redrawInBackground(columns);
    for (WeekdayView* column : columns)
        if (column) column->drawBackgroundOffscreen();
}

void WeekdayView::drawBackgroundOffscreen() {
    QRectF r = bounds();
    if (kit::width(r) < 1 || kit::height(r) < 1) r = kOffscreenFallback;
    inInitialDrawing_ = true;
    cachedView_ = kit::Image::withSize(r.size(), devicePixelRatioF());
    {
        kit::Graphics g(cachedView_);
        g.setDestination(kit::Graphics::Destination::Image);
        drawRect(g, r);
    }
    inInitialDrawing_ = false;
}

void WeekdayView::willStartLiveMove() {
    if (inLiveMove_) return;
    const double scale = devicePixelRatioF();
    liveHoursShown_ = eventsView_ && !eventsView_->isHidden();
    liveHeaderPicture_ =
        headerView_ && !headerView_->isHidden() ? headerView_->renderToImage(scale) : QImage();
    cachedView_ = liveMovePicture();
    visibleSubviews_.clear();
    for (kit::View* sub : subviews())
        if (!sub->isHidden()) visibleSubviews_.emplace_back(sub);
    for (const QPointer<kit::View>& sub : visibleSubviews_) sub->setHidden(true);
    inLiveMove_ = true;
}

QImage WeekdayView::liveMovePicture() {
    const QRectF b = bounds();
    QImage image = kit::Image::withSize(b.size(), devicePixelRatioF());
    if (image.isNull()) return image;
    QPainter p(&image);
    p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform |
                     QPainter::TextAntialiasing);
    // The column's coordinates, as a picture of the view takes them.
    QTransform t;
    if (!isFlipped()) {
        t.translate(0, kit::height(b));
        t.scale(1, -1);
    }
    t.translate(-kit::minX(b), -kit::minY(b));
    p.setTransform(t);
    p.setClipRect(b);
    {
        kit::Graphics g(p, isFlipped());
        inInitialDrawing_ = true;
        drawRect(g, b);
        inInitialDrawing_ = false;
    }
    // The hours only from their kept drawing: an awaited one leaves them blank.
    if (liveHoursShown_ && eventsView_ && !eventsView_->cachedView().isNull()) {
        p.save();
        const QTransform toColumn = eventsView_->transformToSuperview();
        p.setWorldTransform(toColumn, true);
        eventsView_->drawHierarchy(p, toColumn.inverted().mapRect(b) & eventsView_->bounds());
        p.restore();
    }
    if (headerView_ && !liveHeaderPicture_.isNull()) {
        p.save();
        p.setWorldTransform(headerView_->transformToSuperview(), true);
        kit::Graphics g(p, headerView_->isFlipped());
        g.drawImage(liveHeaderPicture_, headerView_->bounds());
        p.restore();
    }
    return image;
}

void WeekdayView::didEndLiveMove() {
    if (!inLiveMove_) return;
    inLiveMove_ = false;
    liveHeaderPicture_ = QImage();
    for (const QPointer<kit::View>& sub : visibleSubviews_)
        if (sub) sub->setHidden(false);
    visibleSubviews_.clear();
    setNeedsDisplay();
}

// -- The title row ------------------------------------------------------------------

WeekdayView::TitleTexts WeekdayView::titleTexts() const {
    const MyDatePtr d = date();
    if (!d)
        return {nameAt(cachedDayNames(), 7),
                useNarrowText_ ? QStringLiteral("--.--") : QStringLiteral("--.--.----")};
    const int dd = d->dayNum(), mm = d->monthNum(), yy = d->yearNum();
    const QString name =
        nameAt(useNarrowText_ ? cachedShortDayNames() : cachedDayNames(), d->weekdayNum());
    if (useUSformat())
        return {name, useNarrowText_ ? foundation::format("%i/%i.", mm, dd)
                                     : foundation::format("%i/%i/%i", mm, dd, yy)};
    return {name, useNarrowText_ ? foundation::format("%i.%i.", dd, mm)
                                 : foundation::format("%i.%i.%i", dd, mm, yy)};
}

void WeekdayView::drawTitle(WDHeaderView* header, kit::Graphics& g) {
    if (!header) return;
    const QRectF b = header->bounds();
    const double x = kit::minX(b), W = kit::width(b), H = kit::height(b);
    const double below = H - kTitleHeight;
    if (below > 0) drawTitleFulldays(header, g);

    const TitleTexts texts = titleTexts();
    const QString& dayName = texts.dayName;
    const QString& dateText = texts.dateText;

    g.setDefaultLineWidth(1.0);
    g.setFillColor(kit::ColorScheme::neutral(1.0));
    g.fillRect(kit::makeRect(x, H - kTitleHeight, W, kTitleHeight));
    if (drawsLeftSeparator(cellPosition_)) {
        g.setStrokeColor(kit::ColorScheme::shade(kit::Color::lightGray()));
        g.strokeLine(QPointF(x + 0.5, H - 15.5), QPointF(x + 0.5, H - 25.5));
    }
    g.setStrokeColor(kit::ColorScheme::shade(kit::Color::darkGray()));
    g.strokeLine(QPointF(x + 0.5, H - 25.5), QPointF(x + 0.5 + W, H - 25.5));

    const kit::TextAttributes big = titleBigTextAttribs(), small = titleSmallTextAttribs();
    const QSizeF nameSize = big.sizeOfString(dayName);
    // Drawn from the glyphs kept from the last time: the headers are drawn
    // again as the events arrive, while the painters lay out the columns' texts.
    g.drawKeptString(dayName, QPointF(x + (W - nameSize.width()) / 2, H - nameSize.height()), big);
    const QSizeF dateSize = small.sizeOfString(dateText);
    g.drawKeptString(dateText, QPointF(x + (W - dateSize.width()) / 2, H - kTitleHeight), small);

    if (yvcell_ && showBirthdays() && yvcell_->dayHasBirthdays2()) {
        const QRectF mark = kit::makeRect(x + W - 20, H - 22, 18, 18);
        g.drawImage(candleImage(), mark);
        header->activateBirthdayTrackingIn(mark);
    }
    if (hasNotes2()) {
        const QRectF mark = kit::makeRect(x + 4, H - 22, 18, 18);
        g.drawImage(notesImage(), mark);
        header->activateNotesTrackingIn(mark);
    }
    if (below > 0 && header->isCollapsed())
        header->activateFDEventsTrackingIn(kit::makeRect(x + 5, 7, W - 10, H - 33));
}

// -- The full-day panel ---------------------------------------------------------------

void WeekdayView::drawTitleFulldays(WDHeaderView* header, kit::Graphics& g) {
    if (!header) return;
    const QRectF b = header->bounds();
    const double x = kit::minX(b), W = kit::width(b), H = kit::height(b);
    const double T = H - 33;  // the height of the row area
    const double r = 9;       // the corners

    // The shadow falls along the bottom and the right side only.
    g.saveGraphicsState();
    g.setShadow(QPointF(2, -2), 5, kit::Color::white(0.0, 0.8));
    kit::Path edge;
    edge.moveTo(QPointF(x + 5 + r, 7));
    edge.relativeLineTo(QPointF(W - 10 - 2 * r, 0));
    edge.relativeCurveTo(QPointF(r, r - 0.5), QPointF(r - 2, 0), QPointF(r, r - 2));
    edge.relativeLineTo(QPointF(0, T - 18));
    edge.relativeCurveTo(QPointF(3, r), QPointF(0, r - 2), QPointF(1, r));
    edge.setLineWidth(1.0);
    g.setStrokeColor(kit::ColorScheme::shade(kit::Color::gray()));
    g.stroke(edge);
    g.restoreGraphicsState();

    // Inset 5 points from both sides, its upper corners flaring out to the
    // title row.
    kit::Path panel;
    panel.moveTo(QPointF(x + 2, H - kTitleHeight));
    panel.relativeCurveTo(QPointF(3, -r), QPointF(2, 0), QPointF(3, 2 - r));
    panel.relativeLineTo(QPointF(0, -(T - 18)));
    panel.relativeCurveTo(QPointF(r, 0.5 - r), QPointF(0, 2 - r), QPointF(r - 2, -r));
    panel.relativeLineTo(QPointF(W - 10 - 2 * r, 0));
    panel.relativeCurveTo(QPointF(r, r - 0.5), QPointF(r - 2, 0), QPointF(r, r - 2));
    panel.relativeLineTo(QPointF(0, T - 18));
    panel.relativeCurveTo(QPointF(3, r), QPointF(0, r - 2), QPointF(1, r));
    panel.setLineWidth(1.0);
    g.setFillColor(kit::ColorScheme::neutral(0.85, 0.8));
    g.fill(panel);
    g.setStrokeColor(kit::ColorScheme::shade(kit::Color::gray()));
    g.stroke(panel);

    if (printed_) {
        drawPrintedRows(header, g);
        return;
    }
    // The rows from the top, in the list's order: the closed flap shows the
    // first entry, the earliest, and the open one as many as fit. Where not
    // all fit, the lowest row tells how many more there are: the closed
    // flap beside its one entry, the open one in place of an entry (a click
    // on it closes the flap).
    const int n = int(fdevents_.size());
    double rowY = (7 + T) - kFulldayRowHeight;
    const int fits = int(std::floor(T / kFulldayRowHeight));
    const auto row = [&] { return kit::makeRect(9.5, rowY + 0.5, W - 20, 16); };
    const bool closedOverMore = header->isCollapsed() && n > 1 && fits == 1;
    int drawn = 0;
    for (const EventDayPtr& e : fdevents_) {
        if (drawn >= fits) break;
        ++drawn;
        if (!closedOverMore && header->hasMoreThanCanDisplay() && drawn >= header->canDisplay()) {
            drawFulldayText(g, moreEntriesText(n - drawn + 1), row(), header);
            break;
        }
        QRectF entryRow = row();
        if (closedOverMore) {
            // The count at the row's right end, the entry's box left of it.
            const QString more = moreEntriesText(n - 1);
            const double room = std::min(kit::width(entryRow) * 2 / 3,
                                         titleSmallTextAttribs().sizeOfString(more).width() + 14);
            const QRectF r = entryRow;
            drawFulldayText(g, more,
                            kit::makeRect(kit::maxX(r) - room, kit::minY(r), room, kit::height(r)),
                            header);
            entryRow =
                kit::makeRect(kit::minX(r), kit::minY(r), kit::width(r) - room, kit::height(r));
        }
        drawEventBox(g, entryRow, e, header);
        drawFulldayTextForEvent(g, e, entryRow, header, e && e->isMark());
        rowY -= kFulldayRowHeight;
        if (rowY < 7) break;
    }
}

QString WeekdayView::moreEntriesText(int count) {
    return foundation::formatLocalizedWith(
        foundation::localized(QStringLiteral("wveventsFulldayEventsMoreText"),
                              QStringLiteral("+%i more")),
        count);
}

// Paper names the birthdays the screen shows on hovering the candle, and
// every row is as high as its whole text needs.
void WeekdayView::drawPrintedRows(WDHeaderView* header, kit::Graphics& g) {
    const QRectF b = header->bounds();
    const double W = kit::width(b), H = kit::height(b);
    const double size = printedRowSize();
    const std::vector<double> heights = printedRowHeights(size);
    double rowY = H - kTitleHeight;
    size_t index = 0;
    const auto nextRow = [&] {
        const double h = index < heights.size() ? heights[index] : kFulldayRowHeight;
        ++index;
        rowY -= h;
        return kit::makeRect(9.5, rowY + 0.5, W - 20, h - 2);
    };
    for (const EventDayPtr& e : fdevents_) {
        const QRectF r = nextRow();
        drawEventBox(g, r, e, header);
        drawFulldayTextForEvent(g, e, r, header, e && e->isMark());
    }
    kit::TextAttributes nameAttribs(titleSmallTextAttribs().font, kit::Color::black());
    for (const QString& name : shownBirthdayNames()) {
        const QRectF r = nextRow();
        const double rx = kit::minX(r), ry = kit::minY(r), rw = kit::width(r), rh = kit::height(r);
        g.drawImage(candleImage(), kit::makeRect(rx + 2, ry + rh - 14, 12, 12));
        // The whole row right of the candle, for the whole name.
        const double width = printedRowTextWidth(rw - kRowGlyphRoom);
        kit::TextAttributes fitted = printedRowAttributes(name, width, size);
        fitted.color = nameAttribs.color;
        drawBoxedText(g, name, fitted, kit::makeRect(rx + kRowGlyphRoom, ry, width, rh - 2),
                      header);
    }
}
