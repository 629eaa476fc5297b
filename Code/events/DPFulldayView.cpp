/*
 * Lists a day's full-day entries as stacked rows. setMaxEntriesTotal fixes how many entry rows
 * there are and how many records the closing more line counts. rows() turns the stored records
 * into row rectangles, titles, glyph kinds and colours, and drawRect paints each row. Boxes take
 * their colours from the base class's boxColors with the full-day style, titles go through the
 * base class's drawTitle, and the glyphs are loaded once and shared. Both setMaxEntriesTotal and
 * setEvents feed rows(), so both must have run before a draw shows the right entries.
 */
#include "events/DPFulldayView.h"

#include "data/Calendar.h"
#include "data/CalendarSources.h"
#include "data/DayEventLayout.h"
#include "data/EMarker.h"
#include "platform/foundation/Localized.h"
#include "platform/foundation/LocalizedFormat.h"
#include "platform/kit/Color.h"
#include "platform/kit/Geometry.h"
#include "platform/kit/Gradient.h"
#include "platform/kit/Graphics.h"
#include "platform/kit/Image.h"
#include "platform/kit/Path.h"
#include "shell/AppDelegate.h"

namespace {

const QString kNotesLocation = QStringLiteral("Zolt:Notes");
// Only saturation 0 counts as grey; a coloured box gets an edge at brightness 0.2 and a rim of
// saturation 0.5 at brightness 0.9.
const DPListView::BoxStyle kFulldayBoxStyle{0.0, 0.2, false};

// The glyphs, loaded once when first drawn; main thread only.
struct Glyphs {
    QImage marker = kit::Image::named(QStringLiteral("MiniMarker1"));
    QImage candle = kit::Image::named(QStringLiteral("MiniCandle1"));
    QImage star = kit::Image::named(QStringLiteral("MiniStar1"));
};

// A function-local static, so the images load on the first draw rather than at program start.
const Glyphs& glyphs() {
    static const Glyphs loaded;
    return loaded;
}

}  // namespace

DPFulldayView::DPFulldayView(const QRectF& frame) : DPListView(frame) {}

// The controller counts entries with this same rule, so the height it reserves matches the rows
// drawn here.
bool DPFulldayView::listsRecord(const EventDayPtr& record) {
    return DayEventLayout::isShown(record) && record->fulldayEvent() &&
           record->event()->location() != kNotesLocation;
}

// Example: maximum 4 and total 6 give 3 entry rows and a more line counting 3; total 4 gives 4
// rows and no more line.
void DPFulldayView::setMaxEntriesTotal(int maximum, int total) {
    maxNumberOfEntries_ = maximum;
    additionalEntries_ = 0;
    if (total > maximum) {
        // One row gives way to the line of the rest.
        maxNumberOfEntries_ = maximum - 1;
        additionalEntries_ = total - (maximum - 1);
    }
}

std::vector<DPFulldayView::Row> DPFulldayView::rows() const {
    std::vector<Row> rows;
    const double W = kit::width(bounds());
    // Rows run from the top of the bounds downwards: with a height of 74, rows sit at y 56, 38 and
    // 20, and the next one, such as the more line, sits at 2.
    double y = kit::height(bounds()) - kRowHeight;
    // Without the app delegate there are no sources, and marks keep their calendar's colour.
    const auto sources = AppDelegate::obj() ? AppDelegate::obj()->calendarSources : nullptr;
    for (const EventDayPtr& record : events_) {
        // Stops at the row limit or when no full row fits above the bottom.
        if (int(rows.size()) >= maxNumberOfEntries_ || y < 0) break;
        // A record that isn't listed takes neither a row nor space.
        if (!listsRecord(record)) continue;
        Row row{kit::makeRect(0, y, W, kRowHeight), record->event()->title(), Plain,
                record->calendar()->color()};
        if (record->isMark()) {
            row.eventType = Mark;
            // A mark whose marker is gone keeps its calendar's colour.
            if (const EMarkerPtr marker =
                    sources ? sources->markerWithUID(record->markerID()) : nullptr)
                row.color = marker->color();
        } else if (record->calendar()->calendarType() == Calendar::kTypeHoliday) {
            row.eventType = Holiday;
        } else if (record->calendar()->calendarType() == Calendar::kTypeBirthday) {
            row.eventType = Birthday;
        }
        rows.push_back(row);
        y -= kRowHeight;
    }
    // The more line takes the next y below the last entry and has no colour, which drawRect reads
    // as no box.
    if (additionalEntries_ > 0) {
        const QString format = foundation::localized(QStringLiteral("dayPopupMoreFulldayEvents"),
                                                     QStringLiteral("and %i more..."));
        rows.push_back({kit::makeRect(0, y, W, kRowHeight),
                        foundation::formatLocalizedWith(format, additionalEntries_), Plain,
                        std::nullopt});
    }
    return rows;
}

void DPFulldayView::drawRect(kit::Graphics& g, const QRectF&) {
    const std::vector<Row> all = rows();
    for (size_t i = 0; i < all.size(); ++i) {
        const Row& row = all[i];
        // Only the last row can be the more line, since rows() appends it last.
        const bool moreLine = additionalEntries_ > 0 && i + 1 == all.size();
        // With calendar colours off, every box gets the base class's greys.
        const std::optional<QColor> base = useCalendarColors() ? row.color : std::nullopt;
        if (!moreLine) drawEventBox(g, row.rect, base);
        drawEventText(
            g, row.text, row.rect, row.eventType,
            moreLine ? std::nullopt : std::optional<BoxColors>(boxColors(base, kFulldayBoxStyle)));
    }
}

void DPFulldayView::drawEventBox(kit::Graphics& g, const QRectF& rect,
                                 const std::optional<QColor>& base) {
    const double x = kit::minX(rect), y = kit::minY(rect);
    const double w = kit::width(rect), h = kit::height(rect);
    // Below 4 points wide or high, the inset rim path would have no positive size.
    if (w < 4 || h < 4) return;
    const BoxColors colors = boxColors(base, kFulldayBoxStyle);
    // The 2-point rim is stroked on a path inset 2 by 1 and the top-to-body gradient is drawn in
    // the same path after it; the 1-point edge then traces the full rectangle.
    kit::Path inner = kit::Path::roundedRect(kit::makeRect(x + 2, y + 1, w - 4, h - 2), 5, 5);
    inner.setLineWidth(2.0);
    g.setStrokeColor(colors.rim);
    g.stroke(inner);
    g.drawGradient(kit::Gradient(colors.top, colors.body), inner, 270.0);
    kit::Path outer = kit::Path::roundedRect(rect, 5, 5);
    outer.setLineWidth(1.0);
    g.setStrokeColor(colors.edge);
    g.stroke(outer);
}

// Plain and any other kind share one null image, which drawEventText skips.
const QImage& DPFulldayView::glyphFor(int eventType) {
    static const QImage none;
    switch (eventType) {
        case Mark:
            return glyphs().marker;
        case Birthday:
            return glyphs().candle;
        case Holiday:
            return glyphs().star;
        default:
            return none;
    }
}

void DPFulldayView::drawEventText(kit::Graphics& g, const QString& text, const QRectF& rect,
                                  int eventType, const std::optional<BoxColors>& colors) {
    const double x = kit::minX(rect), y = kit::minY(rect);
    const double w = kit::width(rect), h = kit::height(rect);
    // The text column is inset 1 point on each side; a glyph, 13 by 12 at 5 points in, moves it 15
    // points further right.
    double tx = x + 1, tw = w - 2;
    if (eventType == Mark || eventType == Birthday || eventType == Holiday) {
        // A missing image draws nothing; the text keeps its indent.
        const QImage& glyph = glyphFor(eventType);
        if (!glyph.isNull()) g.drawImage(glyph, kit::makeRect(x + 5, y + 3, 13, 12));
        tx += 15;
        tw -= 15;
    }
    drawTitle(g, text, kit::makeRect(tx, y, tw, h), colors);
}
