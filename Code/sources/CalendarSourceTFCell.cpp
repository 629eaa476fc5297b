/*
 * Draws and hit-tests one row of the calendar list: a group's title, or a calendar or marker with
 * its checkbox, type badge and title. The outline hands each row's item to setObjectValue, which
 * caches its kind and title in item_, kind_ and title_. Drawing, hit testing, the editing frame
 * and the accessible state all read that cache. A click on the checkbox, or Space in the list,
 * calls toggleSelection, which flips the item's selection and posts a notification. The list in
 * outlineView_ is asked before any in-place edit and told to redraw a toggled row.
 */
#include "sources/CalendarSourceTFCell.h"

#include "data/Calendar.h"
#include "data/CalendarGroup.h"
#include "data/CalendarSources.h"
#include "data/EMarker.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/kit/ColorScheme.h"
#include "platform/kit/Event.h"
#include "platform/kit/Font.h"
#include "platform/kit/Graphics.h"
#include "platform/kit/View.h"
#include "sources/CalendarSourceOutlineView.h"
#include "sources/CalendarSourceView.h"

#include <QTextBoundaryFinder>

namespace {

// The title starts this far from the cell's left edge: the checkbox plus 2 points.
constexpr double kSlice = CalendarSourceTFCell::kCheckboxSize + 2.0;

// A square of kCheckboxSize, 2 points in from the cell's left and flush with its top.
QRectF checkboxRect(const QRectF& cellFrame) {
    return QRectF(cellFrame.x() + 2.0, cellFrame.y(), CalendarSourceTFCell::kCheckboxSize,
                  CalendarSourceTFCell::kCheckboxSize);
}

// The width is clamped at zero, so a cell narrower than the slice never gets a negative width.
QRectF textArea(const QRectF& cellFrame, double slice) {
    return QRectF(cellFrame.x() + slice, cellFrame.y(), std::max(0.0, cellFrame.width() - slice),
                  cellFrame.height());
}

// The width of the enclosing view (the clip view of the list's scroll view),
// else the list's own.
double availableWidth(kit::View* controlView, const QRectF& frame) {
    // Without a control view the frame's right edge stands in for the width.
    if (!controlView) return frame.right();
    kit::View* outer = controlView->superview();
    return (outer ? outer->bounds().width() : controlView->bounds().width());
}

}  // namespace

// Editable so the outline can start an in-place rename; the small system font matches what drawing
// and cellSize use.
CalendarSourceTFCell::CalendarSourceTFCell() {
    setEditable(true);
    setFont(kit::Font::systemFont(kit::Font::smallSystemFontSize()));
}

void CalendarSourceTFCell::setObjectValue(const QVariant& value) {
    // Only a SourceListItemPtr sets up the row. The same item with the same title returns early
    // and leaves the base's value as it is.
    if (value.metaType() == QMetaType::fromType<SourceListItemPtr>()) {
        const SourceListItemPtr item = value.value<SourceListItemPtr>();
        int kind = kOther;
        QString title;
        if (auto group = sourceItemAs<CalendarGroup>(item)) {
            kind = kGroup;
            title = group->shortName();
        } else if (auto calendar = sourceItemAs<Calendar>(item)) {
            kind = kCalendar;
            title = calendar->title();
        } else if (auto marker = sourceItemAs<EMarker>(item)) {
            kind = kMarker;
            title = marker->title();
        }
        // The same item under another title (a group renamed) is drawn anew.
        if (item && item == item_ && title == title_) return;
        item_ = item;
        kind_ = kind;
        title_ = title;
        // The title is the text in-place editing starts from.
        kit::Cell::setObjectValue(title_);
        return;
    }
    // A text (an edited name handed back) leaves the row as it is.
    if (value.metaType() == QMetaType::fromType<QString>()) return;
    // Any other value, null included, clears the row, and drawing then paints nothing.
    item_.reset();
    kind_ = kOther;
    title_.clear();
    kit::Cell::setObjectValue(QString());
}

// The width is the title's width plus kSlice; the height is the checkbox size, whatever the font's
// height.
QSizeF CalendarSourceTFCell::cellSize() const {
    const QSizeF text(kit::Font::systemFont(kit::Font::smallSystemFontSize()).widthOfString(title_),
                      kCheckboxSize);
    return QSizeF(text.width() + kSlice, text.height());
}

unsigned CalendarSourceTFCell::hitTestForEvent(const kit::Event& event, const QRectF& cellFrame,
                                               kit::View* controlView) {
    // The point is converted to the control view's coordinates, so it can be compared with
    // cellFrame.
    const QPointF point = controlView
                              ? controlView->convertPointFromView(event.locationInWindow(), nullptr)
                              : event.locationInWindow();
    if (checkboxRect(cellFrame).contains(point)) {
        // One mouse-down can be hit-tested more than once, so eventNumber makes it toggle only
        // once: event 41 tested twice flips the checkbox once. A group row toggles nothing, yet
        // still reports a trackable area.
        if (event.type() == kit::EventType::LeftMouseDown && event.eventNumber() != lastEventNum_) {
            lastEventNum_ = int(event.eventNumber());
            if (kind_ == kCalendar || kind_ == kMarker) {
                toggleSelection();
                if (outlineView_) outlineView_->reloadSourceItem(item_);
            }
        }
        return kit::CellHit::ContentArea | kit::CellHit::TrackableArea;
    }
    // The text area starts after the checkbox, so only clicks on the title can begin editing.
    if (textArea(cellFrame, kSlice).contains(point))
        return kit::CellHit::ContentArea | kit::CellHit::EditableTextArea;
    return kit::CellHit::None;
}

// nullopt for groups and empty rows tells accessibility that the row has no checkbox.
std::optional<bool> CalendarSourceTFCell::accessibleCheckedState() const {
    if (auto calendar = sourceItemAs<Calendar>(item_)) return calendar->isSelected();
    if (auto marker = sourceItemAs<EMarker>(item_)) return marker->isSelected();
    return std::nullopt;
}

// The notification is posted with this cell as its sender; groups and empty rows change nothing.
void CalendarSourceTFCell::toggleSelection() {
    if (auto calendar = sourceItemAs<Calendar>(item_)) {
        calendar->setSelected(!calendar->isSelected());
        foundation::NotificationCenter::defaultCenter().post(
            CalendarSources::calendarSelectionChangedNotification, this);
    } else if (auto marker = sourceItemAs<EMarker>(item_)) {
        marker->setSelected(!marker->isSelected());
        foundation::NotificationCenter::defaultCenter().post(
            CalendarSources::markerSelectionChangedNotification, this);
    }
}

std::optional<QRectF> CalendarSourceTFCell::editingFrameForCellFrame(const QRectF& cellFrame,
                                                                     kit::View*) {
    // Groups and empty rows are never edited, and the list can refuse too. The field is 3 points
    // short of the right edge and starts kCheckboxSize + 1 in.
    if (kind_ != kCalendar && kind_ != kMarker) return std::nullopt;
    if (outlineView_ && !outlineView_->shallBeginEditingForObject(item_)) return std::nullopt;
    QRectF frame = cellFrame;
    frame.setWidth(std::max(0.0, frame.width() - 3.0));
    return textArea(frame, kCheckboxSize + 1.0);
}

void CalendarSourceTFCell::drawWithFrame(kit::Graphics& graphics, const QRectF& frame,
                                         kit::View* controlView) {
    drawInteriorWithFrame(graphics, frame, controlView);
}

void CalendarSourceTFCell::drawInteriorWithFrame(kit::Graphics& g, const QRectF& frame,
                                                 kit::View* controlView) {
    if (kind_ == kOther || !item_) return;
    const kit::Font small = kit::Font::systemFont(kit::Font::smallSystemFontSize());
    kit::TextAttributes text(small, kit::ColorScheme::neutral(0.0));
    kit::TextAttributes copy;
    bool withCopy = false;

    const QRectF r = drawingRectForBounds(frame);
    // With a 180-point clip view and r.x of 16, available is 161 and textWidth starts at 157; the
    // badge's width and then the checkbox width are taken from it.
    const double available = availableWidth(controlView, frame) - 3.0 - r.x();
    double textWidth = available - 4.0;
    double left = 0.0;

    if (auto group = sourceItemAs<CalendarGroup>(item_)) {
        // Groups whose type is above 0 are drawn in bold slate over a light copy; type 0 uses the
        // plain attributes.
        if (group->type() > 0) {
            // A slate that reads on the list's ground, the window key or not.
            QColor slate = kit::ColorScheme::shade(QColor::fromRgbF(0.357f, 0.431f, 0.506f));
            // The slate is adjusted against each window-key ground in turn, so it stays readable
            // on either.
            for (const QColor& ground :
                 {CalendarSourceView::kKeyColor, CalendarSourceView::kNotKeyColor})
                slate = kit::ColorScheme::readableOn(slate, kit::ColorScheme::shade(ground));
            text = kit::TextAttributes(small.bold(), slate);
            copy = kit::TextAttributes(small.bold(), kit::ColorScheme::neutral(0.92));
            withCopy = true;
        }
    } else {
        QImage box, badge;
        if (auto calendar = sourceItemAs<Calendar>(item_)) {
            box = calendar->checkboxImage();
            badge = calendar->calendarTypeImage();
        } else if (auto marker = sourceItemAs<EMarker>(item_)) {
            box = marker->checkboxImage();
            badge = marker->markerTypeImage();
        }
        if (!box.isNull()) g.drawImage(box, QRectF(r.x(), r.y(), kCheckboxSize, kCheckboxSize));
        left = kCheckboxSize;
        if (!badge.isNull()) {
            const QSizeF size = badge.deviceIndependentSize();
            // A row that starts at x 0 keeps its badge 19 points further in from the right.
            const double margin = r.x() == 0.0 ? 19.0 : 0.0;
            g.drawImage(badge, QRectF(r.x() + available - margin - size.width(), r.y(),
                                      size.width(), size.height()));
            textWidth -= size.width();
        }
    }
    // A highlighted row is drawn in white over a black copy, whatever the group styling was.
    if (isHighlighted()) {
        text.color = QColor(255, 255, 255);
        copy = kit::TextAttributes(text.font, QColor(0, 0, 0));
        withCopy = true;
    }
    const QPointF origin(r.x() + 3.0 + left, r.y() + 3.0);
    textWidth -= left;
    const QString shown = truncateString(title_, textWidth, text);
    // In the flipped list the copy lies a point below the text.
    if (withCopy) g.drawString(shown, origin, copy);
    g.drawString(shown, QPointF(origin.x(), origin.y() - 1.0), text);
}

QString CalendarSourceTFCell::truncateString(const QString& text, double width,
                                             const kit::TextAttributes& attributes) {
    const kit::Font& font = attributes.font;
    // Titles of one or two characters are returned whole even when too wide, as are titles that
    // fit.
    if (text.size() <= 2 || font.widthOfString(text) <= width) return text;
    const QString ellipsis(QChar(0x2026));
    // The title must shrink to the width less the ellipsis, so both together fit.
    const double target = width - font.widthOfString(ellipsis);
    QString shown = text;
    QTextBoundaryFinder letters(QTextBoundaryFinder::Grapheme, shown);
    // Cuts one grapheme at a time, so combined characters and surrogate pairs stay whole. If
    // nothing fits, only the ellipsis is returned.
    while (!shown.isEmpty() && font.widthOfString(shown) > target) {
        // Drop the last whole letter, then the spaces before it.
        letters = QTextBoundaryFinder(QTextBoundaryFinder::Grapheme, shown);
        letters.toEnd();
        const qsizetype cut = letters.toPreviousBoundary();
        shown.truncate(std::max<qsizetype>(0, cut));
        while (!shown.isEmpty() && shown.back().isSpace()) shown.chop(1);
    }
    return shown + ellipsis;
}
