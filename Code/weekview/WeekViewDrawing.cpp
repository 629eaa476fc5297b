// The week view's own drawing around its columns: the white ground with the
// top line, the bar of the year's weeks with its hover label, the hour
// labels, the corner that changes the mode, the page indicator, and the
// snapshot that stands in for the columns during a live resize.

#include "weekview/WeekView.h"

#include "data/MyDateOps.h"
#include "platform/kit/Color.h"
#include "platform/kit/ColorScheme.h"
#include "platform/kit/Event.h"
#include "platform/kit/Geometry.h"
#include "platform/kit/Gradient.h"
#include "platform/kit/Graphics.h"
#include "platform/kit/Image.h"
#include "platform/kit/TrackingArea.h"
#include "shell/AppDelegate.h"
#include "weekview/WeekViewScroller.h"
#include "weekview/WeekdayView.h"

#include <cmath>

namespace {

// Height of the year bar; the hover label's rectangle, the tracking area and the hit test in
// mouseMoved all use the same value, so they stay in line with the drawn bar.
constexpr float kBarHeight = 8.0f;

// Every tick on the year bar goes through here with kBarHeight, from y = bottom to y = bottom +
// height.
void verticalLine(kit::Graphics& g, float x, float bottom, float height) {
    g.strokeLine(QPointF(x, bottom), QPointF(x, bottom + height));
}

// Text whose right edge lies at `right`.
void drawRightAligned(kit::Graphics& g, const QString& text, double right, double y,
                      const kit::TextAttributes& attributes) {
    g.drawString(text, QPointF(right - attributes.sizeOfString(text).width(), y), attributes);
}

// Returns a zero-based week index: calendar week 1 gives 0.
int todaysWeekIndexFor(int shownYear) {
    AppDelegate* app = AppDelegate::obj();
    // The delegate's today is used when there is a delegate and it has one; otherwise a fresh
    // MyDate::date() stands in.
    const MyDatePtr today = app && app->today.load() ? app->today.load() : MyDate::date();
    // A past year counts as entirely past, a future one as not begun.
    if (shownYear > today->yearNum()) return -1;
    // With a bar of 52 or 53 slots, this index lies past the last slot. todayShown is false, and
    // the grey-out in drawRelativeInYearForCw is clamped to the bar's right end, so the whole bar
    // turns grey; -1 is clamped to no grey at all.
    if (shownYear < today->yearNum()) return 55;
    return today->calendarWeek() - 1;
}

}  // namespace

// The half-point offsets put one-point strokes on pixel centres. The max(1, …) keeps a zero
// weeksInYear_ from dividing by zero. For example, a width of 624 with 52 weeks gives a slot of
// 12, and a height of 500.3 gives a bottom of 480.5.
WeekView::Bar WeekView::relativeBar() const {
    const QRectF I = innerRectForDrawing();
    Bar bar;
    bar.left = float(kit::minX(I)) + 0.5f;
    bar.right = bar.left + float(kit::width(I));
    bar.slot = (bar.right - bar.left) / float(std::max(1, weeksInYear_));
    bar.bottom = std::floor(float(kit::height(bounds())) - 20.0f) + 0.5f;
    return bar;
}

void WeekView::drawRect(kit::Graphics& g, const QRectF&) {
    // While the page curl runs, its frame replaces all other drawing.
    if (inPageCurl_) {
        drawPageCurlFrame(g);
        return;
    }
    const double W = kit::width(bounds()), H = kit::height(bounds());
    g.setDefaultLineWidth(1.0);
    g.setFillColor(kit::ColorScheme::neutral(1.0));
    g.fillRect(bounds());
    // The hours and the year in a light grey that still reads on the ground:
    // with room to spare, as the thin strokes of their small font never show
    // the colour whole.
    hourMarkAttribs_.color = kit::ColorScheme::readableOn(kit::ColorScheme::neutral(0.66),
                                                          kit::ColorScheme::neutral(1.0), 5.5);

    g.setColor(kit::ColorScheme::shade(kit::Color::gray()));
    // Other targets leave out the top line, the year bar and its hover label, for example an image
    // render made while captureAsShown_ is off.
    if (g.isDrawingToScreen() || captureAsShown_) {
        // For example, H = 500.3 puts the line at y = 499.5.
        const double top = std::floor(H) - 0.5;
        g.strokeLine(QPointF(0, top), QPointF(W, top));
        // Passes the reference date's week as a zero-based index, so its slot gets the selection
        // fill.
        if (referenceDateY_) drawRelativeInYearForCw(g, referenceDateY_->calendarWeek() - 1);
        // The hover label is shown by this one drawing.
        inCalWeekDrawing_ = 0;
    }
    drawHourMarks(g);
    drawPageCurlCorner(g);

    // The size changes lay the columns out themselves; during a live resize
    // the snapshot stands in for them.
    if (!inLiveResize_ || cachedView_.isNull()) {
        drawScrollWatermark(g);
        return;
    }
    // A snapshot is drawn only if more than the two margins plus two points remain; below
    // kMinFullHeight it is drawn at half opacity.
    if (H > 2 * kBottomMargin + 2) {
        const QSizeF size = kit::Image::sizeInPoints(cachedView_);
        const double right = kSideMargin + kBottomMargin;
        // The source keeps the snapshot's own size while the destination takes the current size,
        // so the picture stretches with the resize.
        g.drawImage(cachedView_,
                    kit::makeRect(kSideMargin, kBottomMargin, W - right, H - 2 * kBottomMargin),
                    kit::makeRect(kSideMargin, kBottomMargin, size.width() - right,
                                  size.height() - 2 * kBottomMargin),
                    kit::CompositingOperation::SourceOver, H < kMinFullHeight ? 0.5 : 1.0);
    }
}

// The steps run in paint order and each one covers the ones before it: today's gradient, the week
// ticks, the border lines, the month ticks, the outline, the grey past, and then the selection.
void WeekView::drawRelativeInYearForCw(kit::Graphics& g, int c) {
    if (!showRelativeInYear_ || !referenceDateY_) return;
    const Bar bar = relativeBar();
    const float L = bar.left, Rt = bar.right, s = bar.slot, y0 = bar.bottom;
    const int weeks = weeksInYear_;
    const int year = referenceDateY_->yearNum();
    const int t = todaysWeekIndexFor(year);
    const bool todayShown = t >= 0 && t < weeks;

    // n is 1-based, so the rectangle starts one slot before week n and spans three slots. For
    // example, n = 10 and s = 12 give x from L + 96 to L + 132, centred on slot 9.
    if (const int n = inCalWeekDrawing_; n > 0)
        drawCalWeekInRect(g, kit::makeRect(L + n * s - 2 * s, y0 + 9, 3 * s, kBarHeight));

    if (todayShown)
        g.drawGradient(kit::Gradient(todayColorTop_, todayColorBottom_),
                       kit::makeRect(L + std::floor(t * s), y0, std::floor(s), kBarHeight), 270);

    g.setColor(kit::ColorScheme::neutral(0.85));
    // Ticks sit at floored slot positions. For example, s = 12.3 and k = 3 put a tick at L + 36.
    for (int k = 1; k < weeks; ++k) verticalLine(g, L + std::floor(k * s), y0, kBarHeight);

    g.setColor(kit::ColorScheme::shade(kit::Color::lightGray()));
    verticalLine(g, L, y0, kBarHeight);
    verticalLine(g, Rt, y0, kBarHeight);
    // Today's slot gets light edges over the grey ticks, except at the ends of the bar, where the
    // border lines already stand.
    if (todayShown) {
        const float left = L + std::floor(t * s);
        if (t > 0) verticalLine(g, left, y0, kBarHeight);
        if (t < weeks - 1) verticalLine(g, left + std::floor(s), y0, kBarHeight);
    }

    g.setColor(kit::ColorScheme::neutral(0.0));
    // A month tick is drawn only when monthForWeek grows past the last month seen, so each month
    // gets one black tick. January starts at the left border and gets none, and a smaller month
    // later in the year is skipped.
    int month = 1;
    for (int k = 1; k < weeks; ++k) {
        const int m = monthForWeek(year, k);
        if (m <= month) continue;
        month = m;
        verticalLine(g, L + std::floor(k * s), y0, kBarHeight);
    }

    g.setColor(kit::ColorScheme::shade(kit::Color::lightGray()));
    g.strokeLine(QPointF(L, y0), QPointF(Rt, y0));
    g.strokeLine(QPointF(L, y0 + kBarHeight), QPointF(Rt, y0 + kBarHeight));

    // The grey covers the weeks before today and ends at today's slot. For example, t = 10 and s =
    // 12 give 120 points, clamped to lie between 0 and the bar's width.
    float past = std::floor(t * s);
    if (L + past > Rt) past = Rt - L;
    if (past < 0) past = 0;
    g.setFillColor(grayoutColor_);
    g.fillRect(kit::makeRect(L, y0, past, kBarHeight));

    // The selection is left out on today's slot so that it does not hide the gradient there;
    // unlike today's slot, its width is not floored.
    if (c >= 0 && c < weeks && c != t) {
        g.setDefaultLineWidth(1.0);
        g.setFillColor(selectionColor_);
        g.fillRect(kit::makeRect(L + std::floor(c * s), y0, s, kBarHeight));
    }
}

// Draws the abbreviation and the week number, centred across the rectangle's width, one point
// above its minY.
void WeekView::drawCalWeekInRect(kit::Graphics& g, const QRectF& r) {
    const int n = inCalWeekDrawing_;
    if (n < 1) return;
    const QString text = QStringLiteral("%1 %2").arg(calendarWeekAbbrev_).arg(n);
    const float x =
        float(kit::minX(r)) +
        (float(kit::width(r)) - float(hourMarkAttribs_.sizeOfString(text).width())) * 0.5f;
    g.drawString(text, QPointF(x, kit::minY(r) - 1), hourMarkAttribs_);
}

void WeekView::drawHourMarks(kit::Graphics& g) {
    const QRectF I = innerRectForDrawing();
    // The loop below stops once a label passes this limit, which lies 30 points short of the inner
    // rectangle's far edge.
    const double top = kit::minY(I) + kit::height(I) - 25 - 5;
    const double H = kit::height(bounds());
    const double right = kit::minX(I) - 2;
    // The year stands right-aligned just left of the inner rectangle, level with the year bar.
    if (showRelativeInYear_ && referenceDateY_)
        drawRightAligned(g, QString::number(referenceDateY_->yearNum()), right,
                         std::floor(H - 19) + 0.5 - 2, hourMarkAttribs_);
    // The labels follow the hours of the columns; without one there are none.
    if (viewSet_.empty()) return;
    // Without a scroller, the labels are placed for a scroll position of 0.
    const double p = gui_vScroller_ ? gui_vScroller_->doubleValue() : 0.0;
    const double h = viewSet_.front()->hourHeight();
    // From the columns' bottom edge, wherever the view puts them.
    const double base = kit::minY(I);
    double y = viewSet_.front()->yPosForScrollPercent(p) + base - 4 + h;
    // Labels run from 23:00 at i = 1 down to 1:00 at i = 23, each one hourHeight further along y.
    // A label is drawn only once y has passed base.
    for (int i = 1; i <= 23; ++i) {
        if (y > base)
            drawRightAligned(g, QStringLiteral("%1:00").arg(24 - i), right, y, hourMarkAttribs_);
        y += h;
        if (y > top) break;
    }
}

void WeekView::drawPageCurlCorner(kit::Graphics& g) {
    // Like the top line and the year bar, the corner is drawn only on screen or while
    // captureAsShown_ is set.
    if (!g.isDrawingToScreen() && !captureAsShown_) return;
    // The corner stands just inside the scroller's width; when currentOS() returns 3 or more, it
    // stands at the view's edge.
    double sw = gui_vScroller_ ? kit::width(gui_vScroller_->bounds()) : 0.0;
    if (AppDelegate::currentOS() >= 3) sw = 0;
    g.drawImage(curlImageForMode(displayMode_),
                kit::makeRect(kit::width(bounds()) - sw - kCornerSize, 0, kCornerSize, kCornerSize),
                QRectF(), kit::CompositingOperation::SourceOver, 1.0, true);
}

void WeekView::drawScrollWatermark(kit::Graphics& g) {
    drawPageIndicator(g);
}

void WeekView::drawPageIndicator(kit::Graphics& g) {
    // Nine circles 16 points apart are centred at cx. The filled one sits dotOffset_ steps from
    // the centre, for example cx − 16 for −1; a fractional offset puts it between two circles.
    const float cx = float(kit::width(bounds())) * 0.5f - 1.0f;
    const float cy = 11.0f;
    auto circleAt = [cy](float x) { return kit::makeRect(x - 4, cy - 4, 8, 8); };
    g.setDefaultLineWidth(1.0);
    g.setColor(kit::ColorScheme::shade(kit::Color::darkGray()));
    // The dot is filled before the outlines, so the outlines are stroked over it.
    g.fillOval(circleAt(cx + float(dotOffset_) * 16.0f));
    g.setColor(kit::ColorScheme::shade(kit::Color::lightGray()));
    g.strokeOval(circleAt(cx));
    // The centre circle and the first pair are light grey; each later pair is drawn lighter, at
    // 0.74, 0.82 and 0.90. The last value set, 0.98, is left as the colour after the loop.
    double v = 0.66666;
    for (int k = 1; k <= 4; ++k) {
        g.strokeOval(circleAt(cx + 16.0f * k));
        g.strokeOval(circleAt(cx - 16.0f * k));
        v += 0.08;
        g.setColor(kit::ColorScheme::neutral(v));
    }
}

// -- The bar's hover label

void WeekView::activateCalWeekHover() {
    // The old area is removed first, so that repeated calls after resizes and toggles never stack
    // several areas.
    if (calWeekTrackingArea_) {
        removeTrackingArea(calWeekTrackingArea_);
        calWeekTrackingArea_.reset();
    }
    // With the bar hidden, no area is left to track.
    if (!showRelativeInYear_) return;
    const Bar bar = relativeBar();
    calWeekTrackingArea_ = kit::TrackingArea::create(
        kit::makeRect(bar.left, bar.bottom, bar.right - bar.left, kBarHeight),
        kit::TrackingArea::MouseEnteredAndExited | kit::TrackingArea::MouseMoved |
            kit::TrackingArea::ActiveInKeyWindow,
        this);
    addTrackingArea(calWeekTrackingArea_);
}

void WeekView::mouseMoved(const kit::Event& event) {
    if (!showRelativeInYear_) return;
    const QPointF p = convertPointFromView(event.locationInWindow(), nullptr);
    const Bar bar = relativeBar();
    const float x = float(p.x()), y = float(p.y());
    // Only a point strictly inside the bar sets the label. Moves outside it leave the current
    // value, which the next drawRect clears.
    if (!(x > bar.left && x < bar.right && y > bar.bottom && y < bar.bottom + kBarHeight)) return;
    // Gives a 1-based week. For example, x − L = 30 with s = 12 gives floor(2.5) + 1 = 3.
    inCalWeekDrawing_ = int(std::floor((x - bar.left) / bar.slot)) + 1;
    display();
}

void WeekView::mouseExited(const kit::Event&) {
    if (!showRelativeInYear_) return;
    // Leaving the area clears the label right away by redrawing.
    inCalWeekDrawing_ = 0;
    display();
}
