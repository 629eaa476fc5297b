// The day column's hour area: the hour grid with the holiday name, the boxes
// of the timed events with their titles, the grey-out of the past, and the
// box and text drawing the full-day rows of the header share.
//
// The hour area draws either directly (y upwards) or into its cached image,
// whose context is flipped (y downwards from the top). Every vertical position
// here is therefore taken with the direction of y of the drawing at hand.

#include "weekview/WeekdayView.h"

#include "data/Calendar.h"
#include "platform/kit/Color.h"
#include "platform/kit/ColorScheme.h"
#include "platform/kit/Geometry.h"
#include "platform/kit/Graphics.h"
#include "platform/kit/TextLayout.h"
#include "weekview/WDEventsView.h"
#include "weekview/WDHeaderView.h"

#include <QGlyphRun>
#include <QHash>
#include <QList>
#include <QPaintDevice>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QRawFont>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <optional>

namespace {

// Set by pictures of a fixed moment; main thread only.
MyDatePtr WDV_fixedNow;

// Boxes lower than this have square corners; texts need boxes this high.
constexpr double kRoundedBoxHeight = 12.0;
constexpr double kTextBoxHeight = 16.0;
// On paper a title takes a smaller font where its box needs it, down to this
// size, so that it is printed whole and wrapped only between its words; every
// title is outlined by its halo this wide.
constexpr double kLeastPrintedTitleSize = 3.0;
constexpr double kPrintedHaloWidth = 1.6;
// The font of the full-day rows on paper, where a word wider than the row
// does not ask for a smaller one.
constexpr double kPrintedRowSize = 8.0;
// Between two rows of the header, and the least a row takes (a marker's
// glyph fits it).
constexpr double kPrintedRowGap = 2.0;
constexpr double kLeastPrintedRowHeight = 16.0;
// On the screen the title of a box lower than a line takes a font down to
// this size, in a box at least this wide.
constexpr double kLeastLowTitleSize = 7.0;
constexpr double kLeastLowTitleWidth = 12.0;

// A boxed text as laid out: its text, its attributes but their colour (the
// text is drawn in any colour from the one layout), the size of its box and
// the resolution drawn at.
struct BoxedTextKey {
    QString text;
    kit::TextAttributes attributes;
    double width = 0;
    double height = 0;
    double dpi = 0;
    bool operator==(const BoxedTextKey& o) const {
        return width == o.width && height == o.height && dpi == o.dpi && text == o.text &&
               attributes == o.attributes;
    }
};

size_t qHash(const BoxedTextKey& key, size_t seed = 0) {
    return qHashMulti(seed, key.text, key.width, key.height, key.dpi);
}

// The glyphs of the boxed texts drawn lately, so that a title drawn over its
// shade, and a column drawn again (a selection, a drag, a slide), lay it out
// once; none for a text with nothing to draw. A text is laid out with the
// fonts of the thread drawing it and drawn there: each thread keeps its own.
QList<QGlyphRun> boxedTextGlyphs(const QString& text, const kit::TextAttributes& attributes,
                                 const QSizeF& size, const QPaintDevice* device) {
    constexpr qsizetype kKept = 2048;
    thread_local QHash<BoxedTextKey, QList<QGlyphRun>> kept;
    BoxedTextKey key{text, attributes, size.width(), size.height(),
                     device ? double(device->logicalDpiY()) : 0.0};
    key.attributes.color = QColor(0, 0, 0);
    if (const auto it = kept.constFind(key); it != kept.constEnd()) return it.value();
    if (kept.size() >= kKept) kept.clear();
    kit::TextLayout layout;
    QList<QGlyphRun> glyphs;
    if (WeekdayView::layoutBoxedText(layout, text, key.attributes, size))
        glyphs = layout.glyphRuns(device);
    kept.insert(key, glyphs);
    return glyphs;
}

// The colours of one event box.
struct BoxColors {
    QColor darkEdge, lightEdge, body, top;
};

bool drawsInGrey(const EventDay& e) {
    return !WeekdayView::useCalendarColors() && !e.isSelected();
}

QColor calendarColorOf(const EventDay& e) {
    return e.calendar() ? e.calendar()->color() : kit::Color::gray();
}

BoxColors boxColorsFor(const EventDay& e) {
    using kit::Color;
    if (drawsInGrey(e))
        return {Color::white(0.25, 1.0), Color::white(0.5, 1.0), Color::white(0.3, 0.6),
                Color::white(0.5, 0.6)};
    const double f = e.isSelected() ? e.blinkingFactor() : 1.0;
    const QColor c = calendarColorOf(e);
    const double hue = Color::hueComponent(c);
    double s = Color::saturationComponent(c), b = Color::brightnessComponent(c);
    if (!WeekdayView::eventSelected() || e.isSelected()) {
        // The selected event stands out: deeper, or darker when already deep.
        if (e.isSelected()) {
            if (s > 0.8)
                b = std::max(b - 0.3, std::min(b, 0.2));
            else
                s = std::min(1.0, s + 0.2);
        }
    } else {
        // While another event is selected this one steps back.
        if (s < 0.2)
            b += 0.5;
        else
            s /= 2;
        b = std::min(b, 1.0);
    }
    const bool topOverflows = b + 0.2 > 1.0;
    return {Color::hsb(hue, s, 0.4, f), Color::hsb(hue, s * 0.5, 1.0, f),
            Color::hsb(hue, s, b, 0.7 * f),
            Color::hsb(hue, std::max(0.0, s - 0.4), std::min(1.0, b + 0.2),
                       (topOverflows ? 0.85 : 0.7) * f)};
}

// What lies under and over a box besides its own colours: the column's
// ground, filled under the box where the grid must not show through it (on
// paper), and the veil of the past over the box's part within `veiled` (the
// drawing's own coordinates).
struct BoxSurround {
    QColor ground;             // none: white
    bool groundUnder = false;  // else the box lies translucent over the grid
    QColor veil;               // none: nothing of the box has passed
    QRectF veiled;
};

// Fills `shape` with the ground under the box, or the veil over its past.
void fillUnder(kit::Graphics& g, const kit::Path& shape, const BoxSurround& surround) {
    if (!surround.groundUnder || !surround.ground.isValid()) return;
    g.setFillColor(surround.ground);
    g.fill(shape);
}

void veilOver(kit::Graphics& g, const kit::Path& shape, const BoxSurround& surround) {
    if (!surround.veil.isValid() || surround.veiled.isEmpty()) return;
    g.saveGraphicsState();
    g.clipToRect(surround.veiled);
    g.setFillColor(surround.veil);
    g.fill(shape);
    g.restoreGraphicsState();
}

// The rectangle a box (x, y, w, h) of drawBox covers, in the drawing's own
// coordinates.
QRectF frameOf(double x, double y, double w, double h, double dir) {
    return QRectF(x, dir > 0 ? y : y - h, w, h);
}

// A box (x, y, w, h) whose y is its bottom edge in drawings where y grows
// upwards (`dir` 1) and its bottom edge measured from the top where y grows
// downwards (`dir` -1): every vertical step is taken times `dir`.
void drawBox(kit::Graphics& g, double x, double y, double w, double h, double dir,
             const BoxColors& colors, double lineWidth, double shadowAlpha,
             const BoxSurround& surround) {
    const auto at = [dir](double dx, double dy) { return QPointF(dx, dir * dy); };
    if (h >= kRoundedBoxHeight) {
        kit::Path outline;
        outline.moveTo(QPointF(x + 1, y + dir * 5));
        outline.relativeLineTo(at(0, h - 10));
        outline.relativeCurveTo(at(5, 5), at(0, 2), at(3, 5));
        outline.relativeLineTo(at(w - 13, 0));
        outline.relativeCurveTo(at(5, -5), at(2, 0), at(5, -3));
        outline.relativeLineTo(at(0, -(h - 10)));
        outline.relativeCurveTo(at(-5, -5), at(0, -2), at(-3, -5));
        outline.relativeLineTo(at(13 - w, 0));
        outline.relativeCurveTo(at(-5, 5), at(-2, 0), at(-5, 3));
        outline.setLineWidth(lineWidth);
        fillUnder(g, outline, surround);
        g.setStrokeColor(colors.lightEdge);
        g.stroke(outline);
        // The top 35 points shade from the light top colour into the body.
        const kit::Gradient gradient({colors.top, colors.body, colors.body},
                                     {0.0, std::min(1.0, 35.0 / h), 1.0});
        g.drawGradient(gradient, outline, dir > 0 ? 270.0 : 90.0);

        // The dark edge along the bottom and the right side casts the shadow;
        // boxes of every size take it from one blurred picture per colour.
        g.saveGraphicsState();
        g.setShadow(QPointF(2, -2), 5, kit::Color::white(0.0, shadowAlpha));
        const kit::Graphics::StretchableShape edge{
            [dir, lineWidth, at](const QRectF& f) {
                kit::Path path;
                path.moveTo(QPointF(f.x() + 6, dir > 0 ? f.y() : f.y() + f.height()));
                path.relativeLineTo(at(f.width() - 13, 0));
                path.relativeCurveTo(at(5, 5), at(2, 0), at(5, 3));
                path.relativeLineTo(at(0, f.height() - 10));
                path.setLineWidth(lineWidth);
                return path;
            },
            QMarginsF(6, 5, 7, 5)};
        g.setStrokeColor(colors.darkEdge);
        g.stroke(edge, frameOf(x, y, w, h, dir));
        g.restoreGraphicsState();
        veilOver(g, outline, surround);
        return;
    }
    const QRectF inside = kit::makeRect(x + 1, dir > 0 ? y + 1 : y - h, w - 3, h - 1);
    const kit::Path fill = kit::Path::rect(inside);
    fillUnder(g, fill, surround);
    g.setFillColor(colors.top);
    g.fillRect(inside);
    kit::Path light;
    light.moveTo(QPointF(x + 1, y + dir * 1));
    light.relativeLineTo(at(0, h - 1));
    light.relativeLineTo(at(w - 3, 0));
    light.setLineWidth(lineWidth);
    g.setStrokeColor(colors.lightEdge);
    g.stroke(light);

    g.saveGraphicsState();
    g.setShadow(QPointF(3, -3), 5, kit::Color::white(0.0, shadowAlpha));
    const kit::Graphics::StretchableShape dark{
        [dir, lineWidth, at](const QRectF& f) {
            kit::Path path;
            path.moveTo(QPointF(f.x() + 2, (dir > 0 ? f.y() : f.y() + f.height()) + dir * 1));
            path.relativeLineTo(at(f.width() - 3, 0));
            path.relativeLineTo(at(0, f.height() - 1));
            path.setLineWidth(lineWidth);
            return path;
        },
        QMarginsF(2, 1, 1, 1)};
    g.setStrokeColor(colors.darkEdge);
    g.stroke(dark, frameOf(x, y, w, h, dir));
    g.restoreGraphicsState();
    veilOver(g, fill, surround);
}

double hoursOf(const QDateTime& moment) {
    const MyDate d(moment);
    return d.hourNum() + d.minuteNum() / 60.0;
}

// Reports the view unflipped again however the drawing ends.
class FlippedForText final {
public:
    explicit FlippedForText(WDSubview* view) : view_(view) {
        if (view_) view_->setFlippedY(true);
    }
    ~FlippedForText() {
        if (view_) view_->setFlippedY(false);
    }
    FlippedForText(const FlippedForText&) = delete;
    FlippedForText& operator=(const FlippedForText&) = delete;

private:
    WDSubview* view_;
};

}  // namespace

void WeekdayView::setFixedNow(const MyDatePtr& now) {
    WDV_fixedNow = now;
}

void WeekdayView::setCurrentlyDraggedEvent(const EventDayPtr& event) {
    currentlyDraggedEvent_ = event;
    if (eventsView_) eventsView_->dropDragBackdrop();
    tempHourOffsetStart_ = tempHourOffsetEnd_ = 0.0f;
}

void WeekdayView::setTempHourOffsets(float start, float end) {
    tempHourOffsetStart_ = start;
    tempHourOffsetEnd_ = end;
}

// -- The hour area ---------------------------------------------------------------

namespace {

// Where a box and its text go: into the hour area's kept image, whose y runs
// down from the top of a view `height` high, or straight onto a view (y up),
// which answers flipped while the text is drawn.
struct BoxTarget {
    bool intoImage = false;
    double height = 0;
    WDSubview* view = nullptr;
};

BoxTarget targetOf(WDSubview* view) {
    if (!view) return {};
    return {view->inCacheDrawing(), kit::height(view->bounds()), view};
}

// The glyphs in `color`; with a `halo` colour outlined by it first, a shape
// round the letters rather than a second copy of the text (paper keeps every
// text it is given, and a copy would be found and copied twice).
void drawGlyphs(kit::Graphics& g, const QList<QGlyphRun>& glyphs, const QPointF& origin,
                const QColor& color, const QColor& halo) {
    if (halo.isValid()) {
        QPainterPath outline;
        for (const QGlyphRun& run : glyphs) {
            const QRawFont font = run.rawFont();
            const QList<quint32> indexes = run.glyphIndexes();
            const QList<QPointF> positions = run.positions();
            for (qsizetype i = 0; i < indexes.size() && i < positions.size(); ++i)
                outline.addPath(
                    font.pathForGlyph(indexes.at(i)).translated(origin + positions.at(i)));
        }
        QPainter& p = g.painter();
        p.save();
        p.setPen(QPen(halo, kPrintedHaloWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(halo);
        p.drawPath(outline);
        p.restore();
    }
    g.drawGlyphRuns(glyphs, origin, color);
}

void drawBoxedTextAt(kit::Graphics& g, const QString& text, const kit::TextAttributes& attributes,
                     const QRectF& rect, const BoxTarget& target, const QColor& halo = QColor()) {
    const double x = kit::minX(rect), y = kit::minY(rect);
    const double w = kit::width(rect), h = kit::height(rect);
    if (text.isEmpty() || w <= 0 || h <= 0) return;
    const QList<QGlyphRun> glyphs =
        boxedTextGlyphs(text, attributes, QSizeF(w, h), g.painter().device());
    if (glyphs.isEmpty()) return;
    if (target.intoImage) {
        drawGlyphs(g, glyphs, QPointF(x, target.height - y - h), attributes.color, halo);
        return;
    }
    // Mirrored about the rectangle's middle, so that the lines run down from
    // its top, upright.
    FlippedForText flippedForText(target.view);
    g.saveGraphicsState();
    g.translate(0, 2 * y + h);
    g.scale(1, -1);
    drawGlyphs(g, glyphs, QPointF(x, y), attributes.color, halo);
    g.restoreGraphicsState();
}

void drawEventBoxAt(kit::Graphics& g, const QRectF& box, const EventDayPtr& event,
                    const BoxTarget& target, const BoxSurround& surround = {}) {
    if (!event) return;
    const double w = kit::width(box), h = kit::height(box);
    if (h < 2 || w < 4) return;
    const bool bold = WeekdayView::useBoldLayout();
    drawBox(g, kit::minX(box), kit::minY(box), w, h, target.intoImage ? -1.0 : 1.0,
            boxColorsFor(*event), bold ? 2.0 : 1.0, bold ? 0.6 : 1.0, surround);
}

// How much of a box the veil of the past covers, for its title's colour.
enum class Passed { None, Partly, Wholly };

// The title's colour: dark or light by the box's colours as they are seen,
// its light top and its body over the ground and, where the box has passed,
// under the veil too, so that the title reads on all of them.
QColor titleColorFor(const BoxColors& colors, const BoxSurround& surround, Passed passed) {
    using kit::Color;
    const QColor ground =
        surround.ground.isValid() ? surround.ground : kit::ColorScheme::neutral(1.0);
    if (passed == Passed::None || !surround.veil.isValid())
        return Color::readableTextColor({colors.top, colors.body}, ground);
    const QColor veiledGround = Color::composited(surround.veil, ground);
    const auto veiled = [&](const QColor& c) {
        return Color::composited(surround.veil, Color::composited(c, veiledGround));
    };
    if (passed == Passed::Wholly)
        return Color::readableTextColor({veiled(colors.top), veiled(colors.body)});
    return Color::readableTextColor({Color::composited(colors.top, ground),
                                     Color::composited(colors.body, ground), veiled(colors.top),
                                     veiled(colors.body)});
}

// -- Overlapping events side by side ----------------------------------------------

// Where an event's box lies across its column: its lane among the events it
// overlaps, directly or through others, and how many lanes they need.
struct EventLane {
    int lane = 0;
    int lanes = 1;
};

// Events that overlap in time are put side by side, each title in sight,
// as far as they overlap: each takes the
// first lane free at its start, and a run of overlapping events shares the
// column's width between the lanes it needs. `spans` are the events' hours
// (from, to) in the order drawn; a box too short to read counts as `least`
// hours long.
std::vector<EventLane> eventLanes(const std::vector<std::pair<double, double>>& spans,
                                  double least) {
    std::vector<size_t> order(spans.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&spans](size_t a, size_t b) { return spans[a].first < spans[b].first; });
    std::vector<EventLane> placed(spans.size());
    std::vector<double> laneEnds;  // of the run at hand
    std::vector<size_t> run;
    double runEnd = 0;
    const auto closeRun = [&] {
        for (size_t k : run) placed[k].lanes = int(laneEnds.size());
        laneEnds.clear();
        run.clear();
    };
    for (size_t i : order) {
        const double from = spans[i].first;
        const double to = std::max(spans[i].second, from + least);
        if (!run.empty() && from >= runEnd) closeRun();
        size_t lane = 0;
        while (lane < laneEnds.size() && laneEnds[lane] > from) ++lane;
        if (lane == laneEnds.size())
            laneEnds.push_back(to);
        else
            laneEnds[lane] = to;
        placed[i].lane = int(lane);
        runEnd = run.empty() ? to : std::max(runEnd, to);
        run.push_back(i);
    }
    closeRun();
    return placed;
}

// Whether the widest word of `text` fits `width`: a narrower box breaks it.
bool longestWordFits(const QString& text, const kit::TextAttributes& attribs, double width) {
    for (const QString& word :
         text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts))
        if (attribs.sizeOfString(word).width() > width) return false;
    return true;
}

// The height of `text` wrapped at `width`, every line of it.
double wrappedHeight(const QString& text, const kit::TextAttributes& attribs, double width) {
    kit::TextLayout layout;
    layout.setText(kit::AttributedString(text, attribs));
    layout.setContainerSize(QSizeF(width, kit::TextLayout::kUnlimited));
    return layout.usedRect().height();
}

// On paper a title takes the largest font, from the title font down to the
// least printed size, at which it fits its box whole with every word on one
// line. A title that fits at no size takes the least: it is printed whole all
// the same and runs on below its box.
std::optional<kit::TextAttributes> fittingPrintedTitleAttributes(const QString& title,
                                                                 kit::TextAttributes attribs,
                                                                 const QSizeF& size) {
    const double regular = attribs.font.pointSize();
    // Half a point smaller at each step.
    const int steps = std::max(0, int((regular - kLeastPrintedTitleSize) * 2));
    for (int step = 0; step <= steps; ++step) {
        attribs.font = attribs.font.withSize(regular - step * 0.5);
        if (longestWordFits(title, attribs, size.width()) &&
            wrappedHeight(title, attribs, size.width()) <= size.height())
            return attribs;
    }
    return std::nullopt;
}

kit::TextAttributes printedTitleAttributes(const QString& title, kit::TextAttributes attribs,
                                           const QSizeF& size) {
    const double regular = attribs.font.pointSize();
    if (auto fitting = fittingPrintedTitleAttributes(title, attribs, size)) return *fitting;
    attribs.font = attribs.font.withSize(std::min(regular, kLeastPrintedTitleSize));
    return attribs;
}

// On paper, where nothing can be hovered to tell what a box is, every title
// is printed whole from the top of its box, wrapped between its words: a box
// lower than a line of text has the room the lanes keep free below it as
// well. A title that needs more than its box runs on below it, dark on a
// light outline as on the grid, and a row of the header takes the attributes
// its height was measured with.
void drawPrintedTitle(kit::Graphics& g, const QString& title, const QRectF& box, QColor color,
                      const BoxTarget& target,
                      const std::optional<kit::TextAttributes>& rowAttribs) {
    const double x = kit::minX(box), w = kit::width(box), h = kit::height(box);
    if (w < 4) return;
    double y = kit::minY(box);
    if (target.intoImage) y = target.height - y;
    // A box lower than a line of the title font holds its title on one line
    // of a smaller one where that fits.
    if (h < kTextBoxHeight && !rowAttribs) {
        if (auto inBox = fittingPrintedTitleAttributes(title, WeekdayView::textAttribsEventTitle(),
                                                       QSizeF(w - 2, h - 1))) {
            inBox->color = color;
            drawBoxedTextAt(
                g, title, *inBox, kit::makeRect(x + 1, y, w - 2, h), target,
                color == kit::Color::whiteColor() ? kit::Color::black() : kit::Color::whiteColor());
            return;
        }
    }
    const double top = y + h - (h < 18 ? 1 : 2);
    const double room = std::max(h, kTextBoxHeight) - 4;
    kit::TextAttributes attribs =
        rowAttribs ? *rowAttribs
                   : printedTitleAttributes(title, WeekdayView::textAttribsEventTitle(),
                                            QSizeF(w - 2, room));
    const double needed = wrappedHeight(title, attribs, w - 2);
    if (needed > h - 2) color = kit::Color::black();
    attribs.color = color;
    const QColor halo =
        color == kit::Color::whiteColor() ? kit::Color::black() : kit::Color::whiteColor();
    // A little taller than measured, so that the last line is never left out.
    const double height = std::max(room, needed + 1);
    drawBoxedTextAt(g, title, attribs, kit::makeRect(x + 1, top - height, w - 2, height), target,
                    halo);
}

// The title of a box too low for a line of the title font: one line in a
// font as small as the box asks (not below the least size the screen shows),
// shortened to the box's width and centred on the box, over which it may
// reach: its copy keeps it readable on the grid as on the box.
void drawLowTitle(kit::Graphics& g, const QString& title, const QRectF& box, const QColor& color,
                  const BoxTarget& target) {
    const double h = kit::height(box), w = kit::width(box);
    if (w < kLeastLowTitleWidth) return;
    kit::TextAttributes attribs = WeekdayView::textAttribsEventTitle();
    const double regular = attribs.font.pointSize();
    attribs.font = attribs.font.withSize(
        std::clamp((h - 1) / 1.25, std::min(kLeastLowTitleSize, regular), regular));
    attribs.color = color;
    const double line = attribs.sizeOfString(QStringLiteral("M")).height();
    // Some room to spare, so that the shortened text is never wrapped.
    const QString text = WeekdayView::truncateString(title, w - 8, attribs);
    double y = kit::minY(box);
    if (target.intoImage) y = target.height - y;
    // Its copy of the other kind as the taller titles have: light text a dark
    // one above it, dark text a light one below.
    const bool whiteText = color == kit::Color::whiteColor();
    // Clear of the box's square corner.
    const double x = kit::minX(box) + 3, ly = y + (h - line) / 2;
    kit::TextAttributes copy = attribs;
    copy.color = whiteText ? kit::Color::black() : kit::Color::whiteColor();
    drawBoxedTextAt(g, text, copy, kit::makeRect(x, ly + (whiteText ? 1 : -1), w - 4, line),
                    target);
    drawBoxedTextAt(g, text, attribs, kit::makeRect(x, ly, w - 4, line), target);
}

// The title of an event in its box (x, y, w, h): `title` is the text shown,
// the event's own title or one shortened for a row.
void drawEventTextAt(kit::Graphics& g, const EventDayPtr& event, const QString& title,
                     const QRectF& box, const BoxTarget& target, const BoxSurround& surround = {},
                     Passed passed = Passed::None,
                     const std::optional<kit::TextAttributes>& rowAttribs = std::nullopt) {
    if (!event || !event->event()) return;
    const double x = kit::minX(box), w = kit::width(box), h = kit::height(box);
    // Dark or light by the box's colours. Light text gets a dark halo above
    // it, dark text a light one below; on paper the halo outlines the text.
    const QColor color = titleColorFor(boxColorsFor(*event), surround, passed);
    if (g.destination() == kit::Graphics::Destination::Print) {
        drawPrintedTitle(g, title, box, color, target, rowAttribs);
        return;
    }
    const bool whiteText = color == kit::Color::whiteColor();
    if (h < kTextBoxHeight) {
        drawLowTitle(g, title, box, color, target);
        return;
    }
    double y = kit::minY(box);
    if (target.intoImage) y = target.height - y;
    if (h < 18) y += 1;
    kit::TextAttributes attribs = WeekdayView::textAttribsEventTitle();
    const QRectF textRect = kit::makeRect(x + 1, y + 2, w - 2, h - 4);
    if (whiteText) {
        attribs.color = kit::Color::black();
        drawBoxedTextAt(g, title, attribs, kit::makeRect(x + 1, y + 3, w - 2, h - 4), target);
    } else {
        attribs.color = kit::Color::whiteColor();
        drawBoxedTextAt(g, title, attribs, kit::makeRect(x + 1, y + 1, w - 2, h - 4), target);
    }
    attribs.color = color;
    drawBoxedTextAt(g, title, attribs, textRect, target);
    if (whiteText && WeekdayView::textDoubleStrike())
        drawBoxedTextAt(g, title, attribs, textRect, target);
}

// The grid: the line of hour 24 - i for i from 0, and the dashed half hour
// above each, hours `hh` high; the line of hour 0 is the top edge.
void drawGrid(kit::Graphics& g, double W, double H, bool flipped, double hh,
              const QString& holiday) {
    const double dir = flipped ? -1.0 : 1.0;
    const kit::TextAttributes holidayAttribs = WeekdayView::textAttribsHoliday();
    double y = flipped ? H - 0.5 : 0.5;
    for (int i = 0; i < 24; ++i, y += dir * hh) {
        g.setStrokeColor(kit::ColorScheme::neutral(0.8));
        g.setDefaultLineWidth(1.0);
        g.strokeLine(QPointF(1, y), QPointF(W, y));
        if (i == 12 && !holiday.isEmpty()) {
            const QSizeF size = holidayAttribs.sizeOfString(holiday);
            const double x = (W - size.width()) / 2;
            if (!flipped) {
                g.drawString(holiday, QPointF(x, y + 2), holidayAttribs);
            } else {
                // Four times over, for the same weight as on screen.
                for (int k = 0; k < 4; ++k)
                    g.drawString(holiday, QPointF(x, y - size.height() - 1), holidayAttribs);
            }
        }
        const double yh = std::floor(y + dir * hh / 2 + 0.5) - 0.5;
        kit::Path half;
        half.moveTo(QPointF(1, yh));
        half.lineTo(QPointF(W, yh));
        half.setLineWidth(1.0);
        half.setLineDash({1.0, 2.0}, 0.0);
        g.setStrokeColor(kit::ColorScheme::neutral(0.6));
        g.stroke(half);
    }
}

}  // namespace

WeekdayView::HoursScene WeekdayView::hoursScene(const WDEventsView* view) const {
    HoursScene scene;
    scene.bounds = view->bounds();
    scene.hourHeight = hourHeight();
    scene.day = date();
    scene.holiday = showHolidays() && yvcell_ ? yvcell_->holidayText() : QString();
    scene.events = events_;
    scene.dragged = currentlyDraggedEvent_;
    scene.startOffset = tempHourOffsetStart_;
    scene.endOffset = tempHourOffsetEnd_;
    scene.now = WDV_fixedNow ? WDV_fixedNow : MyDate::date();
    scene.ground = groundColor();
    return scene;
}

void WeekdayView::adoptHoursFound(const HoursFound& found) {
    earliestEvent_ = found.earliestEvent;
    latestEvent_ = found.latestEvent;
    earliestEventBottomBorder_ = found.earliestBottomBorder;
    latestEventTopBorder_ = found.latestTopBorder;
    hitRects_ = found.hitRects;
    for (const auto& [record, box] : found.hitBoxes) {
        record->setHitX(float(box.x()));
        record->setHitY(float(box.y()));
        record->setHitW(float(box.width()));
        record->setHitH(float(box.height()));
    }
}

void WeekdayView::drawEventsView(WDEventsView* view, kit::Graphics& g) {
    if (!view) return;
    const bool flipped = view->inCacheDrawing();
    // While an event is dragged, what lies under it stays as it is: the live
    // drawing takes that from a picture made once and draws the dragged event
    // and the events drawn after it anew.
    const QImage* backdrop = nullptr;
    if (currentlyDraggedEvent_ && !flipped) {
        if (!view->dragBackdrop()) view->makeDragBackdrop();
        backdrop = view->dragBackdrop();
    }
    const HoursScene scene = hoursScene(view);
    HoursFound found;
    drawHours(g, scene, {flipped, view->inBackdropDrawing(), backdrop}, view, found);
    if (scene.day) adoptHoursFound(found);
}

void WeekdayView::drawHours(kit::Graphics& g, const HoursScene& scene, const HoursLayers& layers,
                            WDSubview* view, HoursFound& found) {
    const double W = kit::width(scene.bounds), H = kit::height(scene.bounds);
    const double hh = scene.hourHeight;
    const bool flipped = layers.intoImage;
    const BoxTarget target{flipped, H, view};
    const bool backdropOnly = layers.backdropOnly;
    const QImage* backdrop = layers.backdrop;
    const MyDatePtr& day = scene.day;
    const bool onPaper = g.destination() == kit::Graphics::Destination::Print;
    // The past is veiled on the screen only: the ground and the grid under
    // the boxes, each box over them, and the titles over that, so that they
    // read as well as those to come. `pastFrom` is where it begins, upwards.
    const MyDatePtr& now = scene.now;
    double pastFrom = H + 1;
    bool today = false;
    if (day && now && grayoutUntilToday() && !onPaper) {
        today = day->isSameDateAs(now);
        if (day->isBefore(now))
            pastFrom = 0;
        else if (today)
            pastFrom = H - (now->hourNum() + now->minuteNum() / 60.0) / 24.0 * H;
    }
    const double passed = std::max(0.0, H - pastFrom);
    const QRectF past = kit::makeRect(0, flipped ? 0 : H - passed, W, passed);
    if (backdrop) {
        g.drawImage(*backdrop, scene.bounds);
    } else {
        drawGrid(g, W, H, flipped, hh, scene.holiday);
        if (passed > 0) {
            g.setFillColor(grayoutColor());
            g.fillRect(past);
        }
    }
    if (!day) return;
    // On paper the boxes hide the grid under them.
    BoxSurround surround{scene.ground, onPaper, passed > 0 ? grayoutColor() : QColor(), past};

    // The events.
    found.latestTopBorder = float(H);
    const MyDatePtr dayStart = day->startOfDay();
    const QDateTime start0 = dayStart->nsDate();
    // The next midnight, not 24 hours on: clock changes make days of 23 and 25 hours.
    const QDateTime end0 = dayStart->nextDay()->startOfDay()->nsDate();
    const auto drawnTimed = [&](const EventDayPtr& e) {
        return e && e->event() && !e->fulldayEvent() && e->calendar() &&
               e->calendar()->isSelected() && e->event()->endDate() > start0 &&
               e->event()->startDate() < end0;
    };
    // Overlapping events lie side by side, so that every title shows beside
    // the others.
    std::vector<std::pair<double, double>> spans;
    for (const EventDayPtr& e : scene.events) {
        if (!drawnTimed(e)) continue;
        const QDateTime start = e->event()->startDate(), end = e->event()->endDate();
        spans.emplace_back(start < start0 ? 0.0 : hoursOf(start),
                           end >= end0 ? 24.0 : hoursOf(end));
    }
    const std::vector<EventLane> lanes = eventLanes(spans, hh > 0 ? kTextBoxHeight / hh : 0.25);
    // The screen leaves room right of the boxes to draw a new event beside them.
    const double laneRoom = onPaper ? W - 4 : W - 2 - 8;
    size_t drawnIndex = 0;
    // Whether the events from here on lie above the dragged one.
    bool pastDragged = false;
    for (const EventDayPtr& e : scene.events) {
        const bool dragged = e && e == scene.dragged;
        pastDragged = pastDragged || dragged;
        if (!e || !e->event() || e->fulldayEvent() || !e->calendar() ||
            !e->calendar()->isSelected())
            continue;
        double w = laneRoom, x = 2;
        if (drawnTimed(e) && drawnIndex < lanes.size()) {
            const EventLane& lane = lanes[drawnIndex++];
            w = laneRoom / std::max(1, lane.lanes);
            x = 2 + lane.lane * w;
        }
        x = std::floor(x) + 0.5;
        w = std::floor(w);
        const QDateTime start = e->event()->startDate(), end = e->event()->endDate();
        if (end <= start0 || start >= end0) continue;

        const Moment from{hoursOf(start), start}, to{hoursOf(end), end};
        const HourSpan span =
            hourSpanWithin(from, to, start0, end0, dragged ? scene.startOffset : 0.0,
                           dragged ? scene.endOffset : 0.0);
        const double bottom = span.bottom, top = span.top;
        found.latestEvent = end >= end0 ? 24.0f : std::max(found.latestEvent, float(to.hours));
        found.earliestEvent =
            start < start0 ? 0.0f : std::min(found.earliestEvent, float(from.hours));
        const double h = std::floor((top - bottom) * hh);
        const double by = std::floor(bottom * hh + 0.5) + 0.5;
        found.earliestBottomBorder = std::max(found.earliestBottomBorder, float(by));
        found.latestTopBorder = std::min(found.latestTopBorder, float(by + h));

        const QRectF box(x, flipped ? H - by : by, w, h);
        if (backdropOnly ? !pastDragged : !backdrop || pastDragged) {
            const Passed passedOf = by >= pastFrom      ? Passed::Wholly
                                    : by + h > pastFrom ? Passed::Partly
                                                        : Passed::None;
            drawEventBoxAt(g, box, e, target, surround);
            drawEventTextAt(g, e, e->event()->title(), box, target, surround, passedOf);
        }
        // A drag moves only the drawn edge; the boxes a click finds stay.
        if (!scene.dragged) found.hitBoxes.emplace_back(e, QRectF(x, by, w, h));
        found.hitRects.push_back(e);
    }
    // The one drawn last is found first.
    std::reverse(found.hitRects.begin(), found.hitRects.end());

    // Today's line of now, over everything.
    if (backdropOnly || !today) return;
    const double ly = flipped ? std::floor(passed) - 0.5 : std::floor(H - passed + 1.5) - 0.5;
    kit::Path line;
    line.moveTo(QPointF(0, ly));
    line.lineTo(QPointF(W, ly));
    line.setLineWidth(2.0);
    g.setStrokeColor(nowColor());
    g.stroke(line);
}

// -- Boxes and texts ---------------------------------------------------------------

void WeekdayView::drawEventBox(kit::Graphics& g, const QRectF& box, const EventDayPtr& event,
                               const WDSubview* view) {
    drawEventBoxAt(g, box, event, targetOf(const_cast<WDSubview*>(view)));
}

void WeekdayView::drawEventText(kit::Graphics& g, const EventDayPtr& event, const QRectF& box,
                                WDSubview* view) {
    if (event && event->event())
        drawEventTextAt(g, event, event->event()->title(), box, targetOf(view));
}

bool WeekdayView::layoutBoxedText(kit::TextLayout& layout, const QString& text,
                                  const kit::TextAttributes& attributes, const QSizeF& size) {
    layout.setText(kit::AttributedString(text, attributes));
    layout.setContainerSize(size);
    // The rows and the lowest boxes are a little lower than one line of the
    // platform's font: their first line is shown all the same.
    if (layout.lineCount() > 0) return true;
    layout.setContainerSize(QSizeF(size.width(), kit::TextLayout::kUnlimited));
    const std::vector<QRectF> lines = layout.lineRects();
    if (lines.empty()) return false;
    layout.setContainerSize(QSizeF(size.width(), lines.front().height()));
    return true;
}

void WeekdayView::drawBoxedText(kit::Graphics& g, const QString& text,
                                const kit::TextAttributes& attributes, const QRectF& rect,
                                WDSubview* view) {
    drawBoxedTextAt(g, text, attributes, rect, targetOf(view));
}

void WeekdayView::drawFulldayTextForEvent(kit::Graphics& g, const EventDayPtr& event,
                                          const QRectF& row, WDSubview* view, bool eventIsMark) {
    QRectF r = row;
    if (eventIsMark) {
        // At the top of the row, which on paper may hold several lines.
        g.drawImage(markerImage(), kit::makeRect(kit::minX(r) + 5, kit::maxY(r) - 13, 13, 12));
        r = kit::makeRect(kit::minX(r) + 15, kit::minY(r), kit::width(r) - 15, kit::height(r));
    }
    if (!event || !event->event()) return;
    const QString full = event->event()->title();
    if (g.destination() == kit::Graphics::Destination::Print) {
        // On paper the whole title, wrapped in the row, which is as high as
        // it needs.
        drawEventTextAt(
            g, event, full, r, targetOf(view), {}, Passed::None,
            printedRowAttributes(full, printedRowTextWidth(kit::width(r)), printedRowSize()));
        return;
    }
    // One line, shortened at the row's end: wrapped, the row would show only
    // the first words. Some room to spare, so that it is never wrapped.
    const QString title = truncateString(full, kit::width(r) - 6, textAttribsEventTitle());
    drawEventTextAt(g, event, title, r, targetOf(view));
}

void WeekdayView::drawFulldayText(kit::Graphics& g, const QString& text, const QRectF& row,
                                  WDSubview* view) {
    const double x = kit::minX(row), w = kit::width(row), h = kit::height(row);
    if (h < kTextBoxHeight) return;
    double y = kit::minY(row);
    if (view && view->inCacheDrawing()) y = kit::height(view->bounds()) - y;
    kit::TextAttributes attribs = titleSmallTextAttribs();
    // Readable on the panel it lies on.
    attribs.color = kit::ColorScheme::readableOn(attribs.color, kit::ColorScheme::neutral(0.85));
    drawBoxedText(g, truncateString(text, (w - 2) - 10, attribs), attribs,
                  kit::makeRect(x + 1, y + 3, w - 2, h - 4), view);
}

double WeekdayView::printedRowTextWidth(double rowWidth) {
    return rowWidth - 2;
}

kit::TextAttributes WeekdayView::printedRowAttributes(const QString& text, double width,
                                                      double size) {
    kit::TextAttributes attributes = textAttribsEventTitle();
    double points = std::min(attributes.font.pointSize(), size);
    attributes.font = attributes.font.withSize(points);
    while (points > kLeastPrintedTitleSize && !longestWordFits(text, attributes, width))
        attributes.font =
            attributes.font.withSize(points = std::max(kLeastPrintedTitleSize, points - 0.5));
    return attributes;
}

double WeekdayView::printedRowHeight(const QString& text, double rowWidth, double size) {
    const double width = printedRowTextWidth(rowWidth);
    const kit::TextAttributes attributes = printedRowAttributes(text, width, size);
    // The text's lines, 2 points above them and below, and the gap to the next row.
    return std::max(kLeastPrintedRowHeight,
                    std::ceil(wrappedHeight(text, attributes, width)) + 4 + kPrintedRowGap);
}

double WeekdayView::printedRowSize() const {
    // The hours from the first printed one on, at their least height, below
    // the header's lowest line.
    const double room = kit::height(frame()) - kFulldayPanelExtra - kHeaderCover -
                        (24 - kPrintedFirstHour) * leastHourHeight_;
    // Half a point smaller at each step.
    const int steps = int((kPrintedRowSize - kLeastPrintedTitleSize) * 2);
    for (int step = 0; step < steps; ++step) {
        const double size = kPrintedRowSize - step * 0.5;
        const std::vector<double> rows = printedRowHeights(size);
        if (std::accumulate(rows.begin(), rows.end(), 0.0) <= room) return size;
    }
    return kLeastPrintedTitleSize;
}

QString WeekdayView::truncateString(const QString& text, double width,
                                    const kit::TextAttributes& attributes) {
    qsizetype n = text.size();
    if (n <= 2 || attributes.sizeOfString(text).width() <= width) return text;
    const QString ellipsis(QChar(0x2026));
    const double room = width - attributes.sizeOfString(ellipsis).width();
    QString r = text;
    while (attributes.sizeOfString(r).width() > room && n > 0) {
        --n;
        // Never half a character, and no space before the ellipsis.
        if (n > 0 && text.at(n - 1).isHighSurrogate()) --n;
        while (n > 0 && text.at(n - 1).isSpace()) --n;
        r = text.left(n);
    }
    return r + ellipsis;
}
