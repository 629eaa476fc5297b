/*
 * Draws the hover panel for a calendar or a marker in the source list. setCalendar or setMarker
 * clears the other item, copies the texts to show and counts the item's events or marks in each
 * month of the current year page. drawRect then lays the panel out top-down from the bounds'
 * height: heading and colour disc, notes, type, store and group lines, a two-band month table, the
 * year's total and the UID. Month names and marker previews are loaded once for all panels.
 */
#include "sources/CalHoverView.h"

#include "data/CalendarSources.h"
#include "data/MyEventStore.h"
#include "data/MyStoreGroup.h"
#include "platform/foundation/Localized.h"
#include "platform/foundation/LocalizedFormat.h"
#include "platform/kit/Color.h"
#include "platform/kit/ColorScheme.h"
#include "platform/kit/Font.h"
#include "platform/kit/Graphics.h"
#include "platform/kit/Image.h"
#include "platform/kit/TextLayout.h"
#include "shell/AppDelegate.h"
#include "shell/MainWindowCtrl.h"
#include "shell/SpringPanelView.h"
#include "yearview/YearView.h"

#include <algorithm>
#include <cmath>

namespace {

// Marker types run from 1 to this count; previews are indexed by type minus one.
constexpr int kMarkerTypes = 9;

struct HoverClassValues {
    std::array<QString, 12> shortMonthNames;
    std::array<QImage, kMarkerTypes> markerPreviews;
};

// Shared by every panel and filled once by initialize.
HoverClassValues& classValues() {
    static HoverClassValues values;
    return values;
}

// When set, it replaces the main window as the source of the year page.
std::function<YearView*()>& yearViewSource() {
    static std::function<YearView*()> source;
    return source;
}

QString text(const char* key) {
    return foundation::localized(QString::fromLatin1(key));
}

// Each word with its first letter in upper case and the rest in lower case.
QString capitalized(const QString& s) {
    // Only whitespace starts a word, so "new-york" becomes "New-york".
    QString result = s.toLower();
    bool wordStart = true;
    for (QChar& c : result) {
        if (c.isSpace()) {
            wordStart = true;
        } else if (wordStart) {
            c = c.toUpper();
            wordStart = false;
        }
    }
    return result;
}

// Unknown types show the plain text "unknown".
QString calendarTypeText(int type) {
    switch (type) {
        case Calendar::kTypeNormal:
            return text("cshpCalendarTypeNormals");
        case Calendar::kTypeHoliday:
            return text("cshpCalendarTypeHolidays");
        case Calendar::kTypeBirthday:
            return text("cshpCalendarTypeBirthdays");
        case Calendar::kTypeMarker:
            return text("cshpCalendarTypeMarkers");
        default:
            return QStringLiteral("unknown");
    }
}

}  // namespace

CalHoverView::CalHoverView(const QRectF& frame) : kit::BoxedTextView(frame) {}

CalHoverView::~CalHoverView() = default;

void CalHoverView::initialize() {
    // The lambda runs once, at the first call; later calls only read the static.
    static const bool done = [] {
        HoverClassValues& values = classValues();
        for (int m = 1; m <= 12; ++m)
            values.shortMonthNames[size_t(m - 1)] =
                foundation::localized(QStringLiteral("shortMonthText%1").arg(m), QString());
        for (int t = 1; t <= kMarkerTypes; ++t)
            values.markerPreviews[size_t(t - 1)] =
                kit::Image::named(QStringLiteral("MarkerPreview%1").arg(t, 2, 10, QChar('0')));
        return true;
    }();
    (void)done;
}

QString CalHoverView::shortMonthName(int month) {
    initialize();
    // Months outside 1 to 12 give an empty name.
    return month >= 1 && month <= 12 ? classValues().shortMonthNames[size_t(month - 1)] : QString();
}

void CalHoverView::setYearViewSource(std::function<YearView*()> source) {
    yearViewSource() = std::move(source);
}

YearView* CalHoverView::currentYearView() const {
    // Otherwise the main window's current year page; null when there is no window or when that
    // page is not a YearView.
    if (const auto& source = yearViewSource()) return source();
    MainWindowCtrl* window = MainWindowCtrl::existingWinController();
    return window ? qobject_cast<YearView*>(window->currentYearView()) : nullptr;
}

void CalHoverView::setupDefaults() {
    kit::ParagraphStyle paragraph;
    paragraph.lineSpacing = -1;
    const kit::Font small = kit::Font::systemFont(kit::Font::smallSystemFontSize());
    textAttribsBig = kit::TextAttributes(kit::Font::boldSystemFont(kit::Font::systemFontSize()),
                                         kit::Color::white(1.0, 1.0), paragraph);
    textAttribsYellow = kit::TextAttributes(small, kit::Color::rgb(1, 1, 0.8, 1), paragraph);
    textAttribsStandard = kit::TextAttributes(small, kit::Color::white(1.0, 1.0), paragraph);
    resetTextLayout();
}

void CalHoverView::takeCommonTexts(const QColor& color, const QString& title, const QString& notes,
                                   const QString& uid) {
    // The text attributes are built before the first texts are taken.
    if (!hasTextLayout()) setupDefaults();
    initialize();
    displayColor = color;
    // Missing texts are drawn as empty ones.
    displayTitle = title;
    displayDescr = notes;
    displayUID = uid;
}

// The sum of the twelve month counts, drawn under the table.
int CalHoverView::total() const {
    int sum = 0;
    for (int count : displayStats) sum += count;
    return sum;
}

void CalHoverView::takeCounts(const std::function<int(YearView*, int)>& count) {
    YearView* page = currentYearView();
    // Without a year page the year is 0 and every month counts 0.
    currentYear = page ? page->year() : 0;
    for (int m = 1; m <= 12; ++m) displayStats[size_t(m - 1)] = page ? count(page, m) : 0;
}

void CalHoverView::setCalendar(const CalendarPtr& calendar) {
    theCalendar = calendar;
    // Only one of calendar and marker is held at a time; drawRect tells them apart by which one is
    // set.
    theMarker.reset();
    // A null calendar leaves the older texts in place, but nothing is drawn because neither item
    // is set.
    if (!calendar) return;
    takeCommonTexts(calendar->color(), calendar->title(), calendar->notes(), calendar->uid());
    const MyStoreGroupPtr group = MyEventStore::groupOfCalendar(calendar->calendar());
    // A calendar without a group shows the group-none text.
    displayGroup = group ? group->title() : QString();
    displayStore = capitalized(calendar->sourceStore());
    displayType = calendarTypeText(calendar->calendarType());
    if (displayGroup.isEmpty()) displayGroup = text("cshpGroupNone");
    // A calendar's badge is drawn from the calendar itself, not from this image.
    displayTypeImg = QImage();
    // The raw pointer is safe to capture because takeCounts calls the lambda before returning.
    const Calendar* shown = calendar.get();
    takeCounts([shown](YearView* page, int month) {
        return page->numberOfEventsInMonthForCalendar(month, shown);
    });
    setNeedsDisplay(true);
}

void CalHoverView::setMarker(const EMarkerPtr& marker) {
    theCalendar.reset();
    theMarker = marker;
    if (!marker) return;
    takeCommonTexts(marker->color(), marker->title(), marker->notes(), marker->uID());
    displayGroup.clear();
    displayStore = text("cshpMarkerStoreNone");
    const QString storeUID = marker->calendarUID();
    // The store line names the marker's calendar only when the app's sources find that UID;
    // otherwise it keeps the none text.
    if (!storeUID.isEmpty()) {
        AppDelegate* app = AppDelegate::obj();
        if (app && app->calendarSources)
            if (const CalendarPtr store = app->calendarSources->calendarWithUID(storeUID))
                displayStore = store->title();
    }
    const int type = marker->markerType();
    // The text key carries the type number, e.g. type 4 reads cshpMarkerDspType4.
    displayType = text(QStringLiteral("cshpMarkerDspType%1").arg(type).toLatin1().constData());
    // Types outside 1 to the preview count get no image.
    displayTypeImg = type >= 1 && type <= kMarkerTypes
                         ? classValues().markerPreviews[size_t(type - 1)]
                         : QImage();
    const EMarker* shown = marker.get();
    takeCounts([shown](YearView* page, int month) {
        return page->numberOfMarksInMonthForMarker(month, shown);
    });
    setNeedsDisplay(true);
}

// --- Drawing ------------------------------------------------------------------------

QSizeF CalHoverView::measuringSize(const QRectF& rect) const {
    // The width is fixed and the height unlimited, so the text wraps to the rect's width.
    return QSizeF(rect.width(), kit::TextLayout::kUnlimited);
}

double CalHoverView::measuredWidth(const QString& s, const kit::TextAttributes& attributes,
                                   const QRectF& rect) {
    return requiredRectForTextWithAttributesInRect(s, attributes, rect).width();
}

void CalHoverView::drawImagePart(kit::Graphics& graphics, const QImage& image, double x,
                                 double bottom, const QSizeF& size) {
    if (image.isNull()) return;
    const QSizeF own = kit::Image::sizeInPoints(image);
    // Clips the image to size from its origin rather than scaling it; a null image draws nothing.
    const QSizeF part(std::min(own.width(), size.width()), std::min(own.height(), size.height()));
    graphics.drawImage(image, QRectF(QPointF(x, bottom), part), QRectF(QPointF(0, 0), part),
                       kit::CompositingOperation::SourceOver, 1.0);
}

QRectF CalHoverView::lineBox(double x, double bottom, double width,
                             const kit::TextAttributes& attributes) {
    // The rows are 14 points apart; a font whose line is taller gets the room
    // below, so that its one line is laid out and starts at the row's top.
    const double h = std::max(kLineHeight, std::ceil(attributes.font.lineHeight()));
    // E.g. a 17-point line at bottom 100 gives a box from 97 to 114, keeping its top at the row's
    // top, 114.
    return QRectF(x, bottom + kLineHeight - h, width, h);
}

void CalHoverView::drawRule(kit::Graphics& graphics, double y, double below) {
    const QRectF b = bounds();
    // A horizontal line across the whole panel, below points under y.
    graphics.strokeLine(QPointF(b.x(), y - below), QPointF(b.x() + b.width(), y - below));
}

void CalHoverView::drawLabelAndValue(kit::Graphics& graphics, const QString& label,
                                     const QString& value, double y) {
    const double x = bounds().x(), w = bounds().width();
    // Labels start at the left edge and values 120 points in, both on the row 16 points below y.
    drawBoxedTextWithAttributesInRect(graphics, label, textAttribsStandard,
                                      lineBox(x, y - 16, w, textAttribsStandard));
    drawBoxedTextWithAttributesInRect(graphics, value, textAttribsStandard,
                                      lineBox(x + 120, y - 16, w - 120, textAttribsStandard));
}

void CalHoverView::drawMonthTable(kit::Graphics& graphics, double y) {
    const double w = bounds().width();
    // The table sits at the right edge, with one point to spare.
    const double tx = w - (kTableWidth + 1);
    graphics.strokeLine(QPointF(tx, y - 21.5), QPointF(tx + kTableWidth, y - 21.5));
    graphics.strokeLine(QPointF(tx, y - 81.5), QPointF(tx + kTableWidth, y - 81.5));
    const auto tick = [&](double cx, double band) {
        graphics.strokeLine(QPointF(cx + 0.5, band - 20.5), QPointF(cx + 0.5, band - 22.5));
    };
    // Six columns of two bands: band 0 holds January to June and band 1, 60 points lower, holds
    // July to December; e.g. column 2 in band 1 is month 9.
    for (int c = 0; c < 6; ++c) {
        const double cx = tx + kColumnWidth * c;
        for (int half = 0; half < 2; ++half) {
            const int month = c + 1 + 6 * half;
            const double band = y - 60 * half;
            tick(cx, band);
            const QString name = classValues().shortMonthNames[size_t(month - 1)];
            // Names are centred on a point 20 in from the column's left; counts are right-aligned
            // at 38 in.
            const double nw =
                measuredWidth(name, textAttribsStandard, QRectF(cx, band - 16, kColumnWidth, 14));
            drawBoxedTextWithAttributesInRect(
                graphics, name, textAttribsStandard,
                lineBox(cx + 20 - nw / 2, band - 16, kColumnWidth, textAttribsStandard));
            const int count = displayStats[size_t(month - 1)];
            const QString number = QString::number(count);
            const double cw =
                measuredWidth(number, textAttribsYellow, QRectF(cx, band - 40, kColumnWidth, 14));
            drawBoxedTextWithAttributesInRect(
                graphics, number, textAttribsYellow,
                lineBox(cx + 38 - cw, band - 40, kColumnWidth, textAttribsYellow));
        }
    }
    // Closing ticks at the right end of both bands.
    tick(tx + kTableWidth, y);
    tick(tx + kTableWidth, y - 60);
}

void CalHoverView::drawRect(kit::Graphics& graphics, const QRectF&) {
    // The colour and line width are set even when there is nothing to draw.
    graphics.setColor(kit::Color::lightGray());
    graphics.setDefaultLineWidth(1.0);
    if (!theCalendar && !theMarker) return;
    if (!hasTextLayout()) setupDefaults();
    // The texts take the colours of the panel's box as the scheme shows it;
    // the counts stand out in amber, readable on it.
    const QColor box = SpringPanelView::boxColor();
    // The text colours are taken again at every draw, so they follow the scheme.
    textAttribsBig.color = textAttribsStandard.color = SpringPanelView::textColor();
    textAttribsYellow.color =
        kit::ColorScheme::readableOn(kit::ColorScheme::shade(kit::Color::rgb(0.6, 0.4, 0.0)), box);
    initialize();
    // With no calendar set, the panel shows the marker.
    const bool isMarker = !theCalendar;
    const QRectF b = bounds();
    const double x = b.x(), w = b.width();
    // y starts two points below the top and runs downward, each block taking its height off it.
    double y = b.height() - 2;

    // Title and colour disc.
    const QString heading = foundation::formatLocalizedWith(
        QStringLiteral("%@ %@"), text(isMarker ? "cshpMarker" : "cshpCalendar"), displayTitle);
    drawBoxedTextWithAttributesInRect(graphics, heading, textAttribsBig,
                                      lineBox(x, y - 16, isMarker ? w : w - 20, textAttribsBig));
    if (!isMarker) {
        graphics.setColor(kit::Color::white(1.0));
        // A white 16-point disc under a 14-point disc in the item's colour gives a one-point ring.
        graphics.fillOval(QRectF(x + w - 16, y - 18, 16, 16));
        graphics.setColor(displayColor);
        graphics.fillOval(QRectF(x + w - 15, y - 17, 14, 14));
        graphics.setColor(kit::Color::lightGray());
    }
    y -= 20;

    // The notes block, up to 42 points high, appears only when there are notes.
    if (!displayDescr.isEmpty()) {
        drawRule(graphics, y);
        y -= 14;
        drawBoxedTextWithAttributesInRect(graphics, displayDescr, textAttribsStandard,
                                          QRectF(x, y - 44, w, 42));
        y -= 48;
    }
    drawRule(graphics, y);
    y -= 14;

    // Type, with the calendar's badge beside it or the marker's preview at the right.
    drawLabelAndValue(graphics, text(isMarker ? "cshpMarkerDspType" : "cshpCalendarType"),
                      displayType, y);
    if (isMarker) {
        drawImagePart(graphics, displayTypeImg, x + w - 80, y - 18, QSizeF(79, 17));
    } else {
        // The badge sits 6 points after the measured width of the type text.
        const double tw = measuredWidth(displayType, textAttribsStandard,
                                        QRectF(x + 120, y - 16, w - 120, kLineHeight));
        drawImagePart(graphics, theCalendar->calendarTypeImage(), x + 120 + tw + 6, y - 18,
                      QSizeF(26, 18));
    }
    y -= 16;
    drawLabelAndValue(graphics, text(isMarker ? "cshpMarkerStore" : "cshpCalendarStore"),
                      displayStore, y);
    y -= 16;
    // Only calendars have a group line.
    if (!isMarker) {
        drawLabelAndValue(graphics, text("cshpCalendarGroup"), displayGroup, y);
        y -= 20;
    }
    drawRule(graphics, y);
    y -= 14;

    // The months of the year on screen.
    drawBoxedTextWithAttributesInRect(
        graphics, foundation::formatLocalizedWith(text("cshpStatistics"), currentYear),
        textAttribsStandard, lineBox(x, y - 16, w, textAttribsStandard));
    y -= 20;
    drawMonthTable(graphics, y);
    // Skips the table's two 60-point bands and its margin.
    y -= 130;

    const QString sum = QString::number(total());
    const double sw = measuredWidth(sum, textAttribsYellow, QRectF(x, y - 16, w, kLineHeight));
    // The total is right-aligned 8 points from the right edge, and its label ends 8 points further
    // left.
    const double sx = x + w - 8 - sw;
    drawBoxedTextWithAttributesInRect(graphics, sum, textAttribsYellow,
                                      lineBox(sx, y - 16, w, textAttribsYellow));
    const QString label = foundation::formatLocalizedWith(
        text(isMarker ? "cshpTotalMarks" : "cshpTotal"), currentYear);
    const double lw = measuredWidth(label, textAttribsStandard, QRectF(x, y - 16, w, kLineHeight));
    drawBoxedTextWithAttributesInRect(graphics, label, textAttribsStandard,
                                      lineBox(sx - 8 - lw, y - 16, w, textAttribsStandard));
    y -= 34;

    // The last rule lies 10.5 points below y, above the UID block.
    drawRule(graphics, y, 10.5);
    y -= 14;
    drawBoxedTextWithAttributesInRect(graphics, displayUID, textAttribsStandard,
                                      QRectF(x, y - 30, w, 28));
}
