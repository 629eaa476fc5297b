/*
 * Implements a grid of radio cells. Matrix holds the cells (title, tag, enabled, hidden) in rows
 * of `columns_` and the index of the selected one, or -1 for none. RadioGrid is the hosted widget:
 * it paints the cells, turns clicks, arrow-like keys and assistive presses into `userChose`, and
 * exposes the cells as accessible choices. Every change to the cells or the selection ends in
 * `changed()`, which hands the selected tag to `storeValue` and repaints the grid. Only a user's
 * choice sends the action.
 */
#include "platform/kit/Matrix.h"

#include "platform/kit/ChoiceAccessibility.h"
#include "platform/kit/Event.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <QWidget>

namespace kit {

// Draws the radio cells in their grid and takes the clicks and keys.
class RadioGrid final : public QWidget {
public:
    explicit RadioGrid(Matrix* owner) : owner_(owner) {
        setFocusPolicy(Qt::StrongFocus);
        // Assistive tools hear a group of radio buttons, each by its title.
        AccessibleChoices choices;
        choices.groupRole = QAccessible::Grouping;
        choices.choiceRole = QAccessible::RadioButton;
        choices.count = [this] { return owner_->numberOfCells(); };
        choices.choice = [this](int i) {
            const Matrix::Cell& cell = owner_->cells_[size_t(i)];
            // When nothing is selected, the first cell is reported as the focused one, as the
            // painting below does.
            return AccessibleChoice{cell.title,   cellRect(i), i == owner_->selected_,
                                    cell.enabled, cell.hidden, i == std::max(0, owner_->selected_)};
        };
        choices.press = [this](int i) {
            if (owner_->canChoose(i)) owner_->userChose(i);
        };
        setAccessibleChoices(this, std::move(choices));
    }

    QRect cellRect(int i) const {
        // At least one row, so an empty matrix does not divide by zero.
        const int cols = owner_->columns_, rows = std::max(1, owner_->numberOfRows());
        const int r = i / cols, c = i % cols;
        // Integer division can leave a few pixels unused. For example, a width of 100 in 3 columns
        // gives cells at x 0, 33 and 66, each 33 wide.
        return QRect(width() * c / cols, height() * r / rows, width() / cols, height() / rows);
    }

    // Hidden cells can be hit too; `userChose` rejects them.
    int cellAt(const QPoint& p) const {
        for (int i = 0; i < owner_->numberOfCells(); ++i)
            if (cellRect(i).contains(p)) return i;
        return -1;
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QStylePainter p(this);
        for (int i = 0; i < owner_->numberOfCells(); ++i) {
            const Matrix::Cell& cell = owner_->cells_[size_t(i)];
            if (cell.hidden) continue;
            QStyleOptionButton o;
            o.initFrom(this);
            o.rect = cellRect(i);
            o.text = cell.title;
            o.state |= i == owner_->selected_ ? QStyle::State_On : QStyle::State_Off;
            if (!cell.enabled || !isEnabled()) o.state &= ~QStyle::State_Enabled;
            // With no selection, the focus mark sits on cell 0, matching the accessible focus
            // above.
            if (!hasFocus() || i != std::max(0, owner_->selected_))
                o.state &= ~QStyle::State_HasFocus;
            p.drawControl(QStyle::CE_RadioButton, o);
        }
    }

    void mousePressEvent(QMouseEvent* e) override {
        if (e->button() != Qt::LeftButton) return e->ignore();
        pressed_ = cellAt(e->position().toPoint());
    }

    void mouseReleaseEvent(QMouseEvent* e) override {
        if (e->button() != Qt::LeftButton) return e->ignore();
        const int hit = cellAt(e->position().toPoint());
        // A cell is chosen only when the press and the release land on the same cell, so dragging
        // off a cell cancels the choice.
        if (hit >= 0 && hit == pressed_) owner_->userChose(hit);
        pressed_ = -1;
    }

    void keyPressEvent(QKeyEvent* e) override {
        // A zero step means the key is not a grid move, so it goes to the parent.
        const int step = Event::gridStepForQtKey(e->key(), owner_->columns_);
        if (step == 0) return e->ignore();
        // From no selection the first step lands on the first cell that can be
        // chosen in that direction.
        const int n = owner_->numberOfCells();
        int i = owner_->selected_ >= 0 ? owner_->selected_ + step : (step > 0 ? 0 : n - 1);
        while (i >= 0 && i < n && !owner_->canChoose(i)) i += step;
        if (i >= 0 && i < n) owner_->userChose(i);
    }

private:
    Matrix* owner_;
    int pressed_ = -1;
};

// Fewer than one column is taken as one. `changed()` stores the initial value of -1.
Matrix::Matrix(const QRectF& frame, int columns) : Control(frame), columns_(std::max(1, columns)) {
    setHostedWidget(new RadioGrid(this));
    changed();
}

int Matrix::numberOfRows() const {
    // Rounds up: 7 cells in 3 columns make 3 rows.
    return (numberOfCells() + columns_ - 1) / columns_;
}

void Matrix::addCell(const QString& title, int tag) {
    cells_.push_back({title, tag});
    changed();
}

int Matrix::indexOfTag(int tag) const {
    for (size_t i = 0; i < cells_.size(); ++i)
        if (cells_[i].tag == tag) return int(i);
    return -1;
}

bool Matrix::canChoose(int index) const {
    return index >= 0 && index < numberOfCells() && cells_[size_t(index)].enabled &&
           !cells_[size_t(index)].hidden;
}

bool Matrix::selectCellWithTag(int tag) {
    // An unknown tag leaves nothing selected, and the call answers false.
    selected_ = indexOfTag(tag);
    changed();
    return selected_ >= 0;
}

void Matrix::deselectAllCells() {
    selected_ = -1;
    changed();
}

int Matrix::selectedTag() const {
    return selected_ >= 0 ? cells_[size_t(selected_)].tag : -1;
}

// With duplicate tags, the first cell in order is the one found.
Matrix::Cell* Matrix::cellWithTag(int tag) {
    const int i = indexOfTag(tag);
    return i >= 0 ? &cells_[size_t(i)] : nullptr;
}

const Matrix::Cell* Matrix::cellWithTag(int tag) const {
    return const_cast<Matrix*>(this)->cellWithTag(tag);
}

QString Matrix::titleOfCellWithTag(int tag) const {
    const Cell* c = cellWithTag(tag);
    return c ? c->title : QString();
}

bool Matrix::isCellEnabled(int tag) const {
    const Cell* c = cellWithTag(tag);
    return c && c->enabled;
}

bool Matrix::isCellHidden(int tag) const {
    const Cell* c = cellWithTag(tag);
    return c && c->hidden;
}

void Matrix::setTitleOfCellWithTag(const QString& title, int tag) {
    changeCell(tag, [&](Cell& c) { c.title = title; });
}

void Matrix::setCellEnabled(bool enabled, int tag) {
    changeCell(tag, [&](Cell& c) { c.enabled = enabled; });
}

void Matrix::setCellHidden(bool hidden, int tag) {
    changeCell(tag, [&](Cell& c) { c.hidden = hidden; });
}

// An unknown tag changes nothing and does not repaint.
void Matrix::changeCell(int tag, const std::function<void(Cell&)>& change) {
    if (Cell* c = cellWithTag(tag)) {
        change(*c);
        changed();
    }
}

void Matrix::setObjectValue(const QVariant& value) {
    // A value that is not a number converts to tag 0.
    const int tag = value.toInt();
    if (!selectCellWithTag(tag)) deselectAllCells();
}

void Matrix::userChose(int index) {
    // Choosing the already selected cell still sends the action.
    if (!isEnabled() || !canChoose(index)) return;
    selected_ = index;
    changed();
    sendAction();
}

void Matrix::changed() {
    storeValue(selectedTag());
    if (QWidget* w = hostedWidget()) w->update();
}

}  // namespace kit
