#pragma once

// What a year page must show, worked out by the test on its own and compared
// with the page's picture: the event bars in the right fifth of each day's
// cell. The bars are placed from the test's own list of events (their days and
// hours in the test's zone, the workday of the factory settings) and the cells
// from the page's layout, never from the page's cells, caches or loader, so a
// picture left from older data (a stale kept drawing, a page taken from an
// index the files no longer match) differs from it where that data differs.

#include "support/TestSupport.h"
#include "yearview/YearView.h"

#include <QColor>
#include <QDate>
#include <QDateTime>
#include <QImage>
#include <QPainter>
#include <QStringList>
#include <QTimeZone>

#include <algorithm>
#include <cmath>
#include <vector>

namespace yvref {

// The workday that bars are measured against (the factory settings).
constexpr double kWorkdayStart = 8.0, kWorkdayEnd = 18.0;

// One day's bar of one event: the fractions of the cell's height it covers,
// from the top (the workday's start) down.
struct Bar {
    QDate day;
    QColor color;
    double from = 0.0, to = 1.0;
};

inline double fractionOfWorkday(const QTime& t) {
    const double hours = t.hour() + t.minute() / 60.0;
    return std::clamp((hours - kWorkdayStart) / (kWorkdayEnd - kWorkdayStart), 0.0, 1.0);
}

// The bars of an event shown in `color`: one a day, whole on the days of an
// all-day event and on the days a timed one covers through; `start` and `end`
// are read on the wall clock of `zone`.
inline void addBars(std::vector<Bar>& bars, const QDateTime& start, const QDateTime& end,
                    bool allDay, const QColor& color,
                    const QTimeZone& zone = QTimeZone("Europe/Berlin")) {
    const QDateTime s = start.toTimeZone(zone), e = end.toTimeZone(zone);
    if (allDay) {
        for (QDate d = s.date(); d <= e.date(); d = d.addDays(1)) bars.push_back({d, color});
        return;
    }
    for (QDate d = s.date(); d <= e.date(); d = d.addDays(1)) {
        const bool first = d == s.date(), last = d == e.date();
        if (last && !first && e.time() == QTime(0, 0)) break;  // ends at the midnight before
        bars.push_back({d, color, first ? fractionOfWorkday(s.time()) : 0.0,
                        last ? fractionOfWorkday(e.time()) : 1.0});
    }
}

// Where a day's cell lies in a picture of `page` at scale 1 (y down), from the
// page's layout: months are columns, days rows from the top.
inline QRectF cellInPicture(YearView* page, const QDate& day) {
    const YearViewModel::Layout l = page->model()->layout();
    const double x = l.dayCellStartX + (day.month() - 1) * l.cellWidth;
    const double top = l.dayCellStartY - (day.day() - 1) * l.cellHeight;
    return QRectF(x, page->bounds().height() - top, l.cellWidth, l.cellHeight);
}

// A colour as it shows under the veil over past days (25 % grey).
inline QColor veiled(const QColor& c) {
    auto mix = [](int v) { return int(std::lround(v * 0.75 + 128 * 0.25)); };
    return QColor(mix(c.red()), mix(c.green()), mix(c.blue()));
}

// The expected page drawn plainly, for a person to lay beside the picture:
// each cell white with its bars in the right fifth.
inline QImage drawExpected(YearView* page, int year, const std::vector<Bar>& bars,
                           const QSize& size) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setPen(QColor(220, 220, 220));
    for (QDate d(year, 1, 1); d.year() == year; d = d.addDays(1))
        p.drawRect(cellInPicture(page, d));
    p.setPen(Qt::NoPen);
    for (const Bar& b : bars) {
        if (b.day.year() != year) continue;
        const QRectF cell = cellInPicture(page, b.day);
        p.setBrush(b.color);
        p.drawRect(QRectF(cell.x() + 0.8 * cell.width(), cell.y() + b.from * cell.height(),
                          0.2 * cell.width(), (b.to - b.from) * cell.height()));
    }
    return image;
}

// Where `picture` (the page at scale 1) shows bars otherwise than `bars` say,
// one line per day: a point of the bar column that a bar covers must be in
// one of the covering bars' colours (plain, or veiled on days before `today`),
// a point no bar covers in none of `barColors`. Within two pixels of a bar's
// ends its colour may show or not, so that rounding to whole pixels does not
// count.
inline QStringList differences(const QImage& picture, YearView* page, int year,
                               const std::vector<Bar>& bars, const std::vector<QColor>& barColors,
                               const QDate& today, int tolerance = 24) {
    QStringList found;
    const QImage image = picture.convertToFormat(QImage::Format_RGB32);
    for (QDate d(year, 1, 1); d.year() == year; d = d.addDays(1)) {
        std::vector<const Bar*> ofDay;
        for (const Bar& b : bars)
            if (b.day == d) ofDay.push_back(&b);
        const QRectF cell = cellInPicture(page, d);
        const int x = int(std::floor(cell.x() + 0.9 * cell.width()));
        const bool past = d < today;
        auto near = [&](const QColor& seen, const QColor& c) {
            return testsupport::colorNear(seen, c, tolerance) ||
                   (past && testsupport::colorNear(seen, veiled(c), tolerance));
        };
        // Inside the grid lines.
        const int top = int(std::ceil(cell.y())) + 2;
        const int bottom = int(std::floor(cell.y() + cell.height())) - 3;
        for (int y = top; y <= bottom; ++y) {
            const double f = (y + 0.5 - cell.y()) / cell.height();
            const double margin = 2.0 / cell.height();
            // A bar ending near the point may be drawn over the one covering it.
            bool covered = false, unsure = false;
            std::vector<QColor> allowed;
            for (const Bar* b : ofDay) {
                if (f > b->from + margin && f < b->to - margin) {
                    covered = true;
                    allowed.push_back(b->color);
                } else if (f > b->from - margin && f < b->to + margin) {
                    unsure = true;
                    allowed.push_back(b->color);
                }
            }
            if (unsure && !covered) continue;
            const QColor seen = testsupport::pixel(image, x, y);
            if (covered) {
                if (std::none_of(allowed.begin(), allowed.end(),
                                 [&](const QColor& c) { return near(seen, c); }))
                    found << QStringLiteral("%1: no bar at %2 of the cell (seen %3)")
                                 .arg(d.toString(Qt::ISODate))
                                 .arg(f, 0, 'f', 2)
                                 .arg(seen.name());
            } else if (std::any_of(barColors.begin(), barColors.end(),
                                   [&](const QColor& c) { return near(seen, c); })) {
                found << QStringLiteral("%1: a bar at %2 of the cell that no event has (seen %3)")
                             .arg(d.toString(Qt::ISODate))
                             .arg(f, 0, 'f', 2)
                             .arg(seen.name());
            }
            if (!found.isEmpty() && found.last().startsWith(d.toString(Qt::ISODate))) break;
        }
    }
    return found;
}

}  // namespace yvref
