/*
 * Lays out a pane's controls as rows in one pass, then makes the view. Each adding call records a
 * row with its left edge, its distance from the top and its size, and advances top_, the running
 * depth; labelled calls add a label row and a control row that also record their column's bounds.
 * finish must come last: fitLabelColumns widens each column's labels to the longest one and moves
 * the controls after them, then every row is placed in a view whose y grows upwards.
 */
#include "prefs/PrefPaneBuilder.h"

#include "platform/foundation/Localized.h"
#include "platform/kit/Button.h"
#include "platform/kit/ColorWell.h"
#include "platform/kit/DatePicker.h"
#include "platform/kit/Font.h"
#include "platform/kit/Matrix.h"
#include "platform/kit/MenuItem.h"
#include "platform/kit/PopUpButton.h"
#include "platform/kit/TextField.h"
#include "platform/kit/View.h"

#include <QWidget>

#include <algorithm>
#include <map>

using foundation::localized;

PrefPaneBuilder::PrefPaneBuilder(double width) : width_(width), columnWidth_(width - 2 * kMargin) {}

// A further column starts again at the top margin; deepest_ is kept, so the pane gets the height
// of its deepest column.
void PrefPaneBuilder::column(double x, double width) {
    x_ = x;
    columnWidth_ = width;
    top_ = kMargin;
}

void PrefPaneBuilder::gap(double height) {
    top_ += height;
}

// deepest_ is the lowest bottom edge of any row so far, measured from the top.
void PrefPaneBuilder::add(kit::View* view, double x, double width, double height) {
    rows_.push_back({view, x, top_, width, height});
    deepest_ = std::max(deepest_, top_ + height);
}

void PrefPaneBuilder::labelled(const QString& key, const QString& fallback, kit::View* control,
                               double width, double height, bool stretches) {
    lastLabel_ = kit::TextField::labelWithString(localized(key, fallback));
    add(lastLabel_, x_, kLabelWidth, height);
    rows_.back().part = Part::Label;
    add(control, x_ + kLabelWidth, width, height);
    rows_.back().part = Part::Labelled;
    rows_.back().stretches = stretches;
    // The two rows just added, label and control, record their column's edges so fitLabelColumns
    // can later widen the label and move the control within it.
    for (size_t i = rows_.size() - 2; i < rows_.size(); ++i) {
        rows_[i].columnX = x_;
        rows_[i].columnEnd = x_ + columnWidth_;
    }
    top_ += height;
}

// One label width per column, keyed by its left edge: the widest label's size hint plus 4, capped
// so that 120 is left for controls, and never below kLabelWidth. Example: a label hinting 150 in a
// column 400 wide wants 154 and may have at least 280, so it gets 154 unless kLabelWidth is wider.
void PrefPaneBuilder::fitLabelColumns() {
    constexpr double kLeastControlWidth = 120.0;
    std::map<double, double> labelWidth;  // by the column's left edge
    for (const Row& row : rows_) {
        if (row.part != Part::Label) continue;
        // Label rows only hold the fields labelled made; without a hosted widget the default width
        // stands.
        const QWidget* shown = static_cast<kit::Control*>(row.view)->hostedWidget();
        const double wanted = shown ? shown->sizeHint().width() + 4.0 : kLabelWidth;
        const double room = std::max(kLabelWidth, row.columnEnd - row.columnX - kLeastControlWidth);
        double& width = labelWidth.try_emplace(row.columnX, kLabelWidth).first->second;
        width = std::max(width, std::min(wanted, room));
    }
    for (Row& row : rows_) {
        if (row.part == Part::Plain) continue;
        const double width = labelWidth[row.columnX];
        if (row.part == Part::Label) {
            row.width = width;
            continue;
        }
        // The control was placed kLabelWidth after the column start; the shift moves it to begin
        // right after the fitted label.
        const double shift = row.columnX + width - row.x;
        row.x += shift;
        // A control ends with its column, never under the next column's labels.
        if (row.stretches)
            row.width = std::max(kLeastControlWidth, row.columnEnd - row.x);
        else
            row.width = std::min(row.width, row.columnEnd - row.x);
    }
}

kit::TextField* PrefPaneBuilder::heading(const QString& key, const QString& fallback) {
    auto* field = kit::TextField::labelWithString(localized(key, fallback));
    field->setTextFont(kit::Font::boldSystemFont(13));
    add(field, x_, columnWidth_, kRowHeight);
    top_ += kRowHeight;
    return field;
}

kit::TextField* PrefPaneBuilder::text(const QString& key, const QString& fallback, double height) {
    auto* field = kit::TextField::labelWithString(localized(key, fallback));
    field->setWraps(true);
    add(field, x_, columnWidth_, height);
    top_ += height;
    return field;
}

kit::Button* PrefPaneBuilder::checkbox(const QString& key, const QString& fallback) {
    auto* box = new kit::Button(QRectF(), kit::Button::Type::Checkbox);
    box->setTitle(localized(key, fallback));
    add(box, x_, columnWidth_, kRowHeight);
    top_ += kRowHeight;
    return box;
}

kit::Button* PrefPaneBuilder::button(const QString& key, const QString& fallback, double width) {
    auto* push = new kit::Button(QRectF(), kit::Button::Type::Push);
    push->setTitle(localized(key, fallback));
    add(push, x_, width, kRowHeight);
    top_ += kRowHeight;
    return push;
}

kit::ColorWell* PrefPaneBuilder::colorWell(const QString& key, const QString& fallback) {
    auto* well = new kit::ColorWell;
    well->setSupportsAlpha(true);
    labelled(key, fallback, well, 44, 24);
    // Colour wells are 24 high and get 2 more below them.
    top_ += 2;
    return well;
}

kit::PopUpButton* PrefPaneBuilder::popUp(const QString& key, const QString& fallback,
                                         const QList<Item>& items) {
    auto* popUp = new kit::PopUpButton;
    for (const Item& item : items)
        popUp->addItemWithTitle(localized(item.key, item.fallback))->setTag(item.tag);
    // A pop-up fills the column past the default label width, at least 120, and stretches to the
    // column end once labels are fitted.
    labelled(key, fallback, popUp, std::max(120.0, columnWidth_ - kLabelWidth), kRowHeight, true);
    return popUp;
}

kit::DatePicker* PrefPaneBuilder::timePicker(const QString& key, const QString& fallback) {
    auto* picker = new kit::DatePicker(QRectF(), kit::DatePicker::Style::TextField,
                                       kit::DatePicker::Elements::Time);
    labelled(key, fallback, picker, 100);
    return picker;
}

kit::Matrix* PrefPaneBuilder::leftRight(const QString& key, const QString& fallback) {
    auto* matrix = new kit::Matrix(QRectF(), 2);
    matrix->addCell(localized(QStringLiteral("prefPaneLeft"), QStringLiteral("Left")), 1);
    matrix->addCell(localized(QStringLiteral("prefPaneRight"), QStringLiteral("Right")), 2);
    labelled(key, fallback, matrix, 160);
    return matrix;
}

kit::TextField* PrefPaneBuilder::field(double width) {
    auto* line = new kit::TextField;
    add(line, x_, width, 24);
    // The field is 24 high but the next row starts a full row height below.
    top_ += kRowHeight;
    return line;
}

kit::View* PrefPaneBuilder::finish() {
    fitLabelColumns();
    // Example: a row at top 40 and 24 high in a view 300 high gets y 236.
    const double height = deepest_ + kMargin;
    auto* view = new kit::View(QRectF(0, 0, width_, height));
    view->setAutoresizesSubviews(true);
    for (const Row& row : rows_) {
        // y grows upwards: the distance to the top edge is kept.
        row.view->setFrame(QRectF(row.x, height - row.top - row.height, row.width, row.height));
        row.view->setAutoresizingMask(kit::View::MinYMargin);
        view->addSubview(row.view);
    }
    return view;
}
