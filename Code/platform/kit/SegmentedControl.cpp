/*
 * Shows a row of labelled segments through a private widget, SegmentStrip, which paints each
 * segment as a push button. The strip turns clicks and keys into segment indices and hands each
 * user choice to SegmentedControl::userPicked. The control owns the state: labels_ and on_ are
 * sized together by setSegmentCount, selected_ holds the select-one choice, on_ the select-any
 * states, and focused_ is read and moved by the strip directly as a friend. Every change of
 * selection ends in storeState, which writes the object value (an int, or a list of bools) and
 * repaints the strip. Only userPicked sends the action; the setters here do not.
 */
#include "platform/kit/SegmentedControl.h"

#include "platform/kit/ChoiceAccessibility.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <QWidget>

namespace kit {

// Draws the segments side by side and finds the one under a point.
class SegmentStrip final : public QWidget {
public:
    // Strong focus lets both Tab and a click give the strip the keyboard. The accessibility
    // lambdas capture this and read the owner at each query, so counts, labels and states are
    // always current.
    explicit SegmentStrip(SegmentedControl* owner) : owner_(owner) {
        setFocusPolicy(Qt::StrongFocus);
        // Assistive tools hear a list of tabs (one segment chosen at a time)
        // or of checkboxes, each segment by its label.
        AccessibleChoices choices;
        const bool one = owner->trackingMode() == SegmentedControl::Tracking::SelectOne;
        choices.groupRole = one ? QAccessible::PageTabList : QAccessible::Grouping;
        choices.choiceRole = one ? QAccessible::PageTab : QAccessible::CheckBox;
        choices.count = [this] { return owner_->segmentCount(); };
        choices.choice = [this](int i) {
            return AccessibleChoice{owner_->labelForSegment(i),
                                    segmentRect(i),
                                    owner_->isSelectedForSegment(i),
                                    true,
                                    false,
                                    i == owner_->focused_};
        };
        choices.press = [this](int i) { owner_->userPicked(i); };
        setAccessibleChoices(this, std::move(choices));
    }

    // Splits the width with integer arithmetic, so the last segment ends exactly at width(). For
    // example, width 100 and 3 segments give x ranges 0–33, 33–66 and 66–100, widths 33, 33 and
    // 34. With zero segments it returns an empty rect and never divides by zero.
    QRect segmentRect(int i) const {
        const int n = owner_->segmentCount();
        if (n <= 0) return QRect();
        const int x0 = width() * i / n, x1 = width() * (i + 1) / n;
        return QRect(x0, 0, x1 - x0, height());
    }

    // -1 when the point lies in no segment, for instance outside the strip or when there are no
    // segments.
    int segmentAt(const QPoint& p) const {
        for (int i = 0; i < owner_->segmentCount(); ++i)
            if (segmentRect(i).contains(p)) return i;
        return -1;
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QStylePainter p(this);
        for (int i = 0; i < owner_->segmentCount(); ++i) {
            QStyleOptionButton o;
            o.initFrom(this);
            o.rect = segmentRect(i);
            o.text = owner_->labelForSegment(i);
            const bool on = owner_->isSelectedForSegment(i);
            // A selected segment is drawn on and sunken, any other raised.
            o.state |= on ? QStyle::State_On | QStyle::State_Sunken : QStyle::State_Raised;
            // While the mouse is held on a segment it looks sunken even if it is not selected.
            if (i == pressed_) o.state |= QStyle::State_Sunken;
            // initFrom copies the widget's focus to every segment, so the focus frame is removed
            // from all but the focused segment, and from all of them when the strip lacks focus.
            if (!(hasFocus() && i == owner_->focused_)) o.state &= ~QStyle::State_HasFocus;
            p.drawControl(QStyle::CE_PushButton, o);
        }
    }

    void mousePressEvent(QMouseEvent* e) override {
        // Ignored buttons go on to the parent widget.
        if (e->button() != Qt::LeftButton) return e->ignore();
        // pressed_ becomes -1 when the press misses every segment.
        pressed_ = segmentAt(e->position().toPoint());
        update();
    }

    void mouseReleaseEvent(QMouseEvent* e) override {
        if (e->button() != Qt::LeftButton) return e->ignore();
        const int hit = segmentAt(e->position().toPoint());
        const int was = pressed_;
        // Cleared before the repaint so the segment no longer looks pressed.
        pressed_ = -1;
        update();
        // A click is a press and a release on the same segment.
        if (hit >= 0 && hit == was) owner_->userPicked(hit);
    }

    void keyPressEvent(QKeyEvent* e) override {
        const int n = owner_->segmentCount();
        int& f = owner_->focused_;
        switch (e->key()) {
            case Qt::Key_Left:
            case Qt::Key_Right: {
                if (n == 0) return;
                // Left adds n-1, which is -1 modulo n, so the index never goes negative. With n=4:
                // Left from 0 gives (0+3)%4 = 3, and Right from 3 gives 4%4 = 0.
                f = (f + (e->key() == Qt::Key_Left ? n - 1 : 1)) % n;
                // Moving through a select-one control selects as it goes.
                if (owner_->trackingMode() == SegmentedControl::Tracking::SelectOne)
                    owner_->userPicked(f);
                update();
                return;
            }
            case Qt::Key_Space:
                // In select-one mode this selects the focused segment; in select-any mode it turns
                // its state over.
                if (f < n) owner_->userPicked(f);
                return;
            default:
                // Ignored keys go on to the parent and to shortcuts.
                e->ignore();
        }
    }

private:
    SegmentedControl* owner_;
    // -1 while no press is in progress.
    int pressed_ = -1;
};

// storeState runs after the strip is hosted, so the object value (-1, or an empty list) matches
// the state from the start.
SegmentedControl::SegmentedControl(const QRectF& frame, Tracking tracking)
    : Control(frame), tracking_(tracking) {
    setHostedWidget(new SegmentStrip(this));
    storeState();
}

// Negative counts clamp to 0. Growing adds empty labels and off states, and shrinking drops the
// tail. A selection past the end becomes none and focus returns to 0, so a count going from 5 to 3
// with segment 4 selected leaves -1.
void SegmentedControl::setSegmentCount(int count) {
    count = std::max(0, count);
    labels_.resize(size_t(count));
    on_.resize(size_t(count), false);
    if (selected_ >= count) selected_ = -1;
    if (focused_ >= count) focused_ = 0;
    storeState();
}

QString SegmentedControl::labelForSegment(int segment) const {
    // An out-of-range index gives an empty string rather than failing.
    return segment >= 0 && segment < segmentCount() ? labels_[size_t(segment)] : QString();
}

void SegmentedControl::setLabelForSegment(const QString& label, int segment) {
    if (segment < 0 || segment >= segmentCount()) return;
    labels_[size_t(segment)] = label;
    if (QWidget* w = hostedWidget()) w->update();
}

void SegmentedControl::setSelectedSegment(int segment) {
    // Any out-of-range value, -1 included, clears the selection. A real selection also moves
    // keyboard focus, so the arrows continue from it.
    selected_ = segment >= 0 && segment < segmentCount() ? segment : -1;
    if (selected_ >= 0) focused_ = selected_;
    storeState();
}

bool SegmentedControl::isSelectedForSegment(int segment) const {
    if (segment < 0 || segment >= segmentCount()) return false;
    // In select-one mode on_ is not consulted; only selected_ counts.
    return tracking_ == Tracking::SelectOne ? segment == selected_ : bool(on_[size_t(segment)]);
}

void SegmentedControl::setSelectedForSegment(bool selected, int segment) {
    if (segment < 0 || segment >= segmentCount()) return;
    // In select-one mode, true replaces the current choice. False clears it only when this segment
    // is the chosen one, so unselecting another segment changes nothing.
    if (tracking_ == Tracking::SelectOne) {
        if (selected)
            setSelectedSegment(segment);
        else if (selected_ == segment)
            setSelectedSegment(-1);
        return;
    }
    on_[size_t(segment)] = selected;
    storeState();
}

// In select-one mode the value is read with toInt, so an invalid variant gives 0. In select-any
// mode, missing list entries turn segments off and extra entries are ignored.
void SegmentedControl::setObjectValue(const QVariant& value) {
    if (tracking_ == Tracking::SelectOne) {
        setSelectedSegment(value.toInt());
        return;
    }
    const QVariantList states = value.toList();
    for (int i = 0; i < segmentCount(); ++i)
        on_[size_t(i)] = i < states.size() && states[i].toBool();
    storeState();
}

// A disabled control ignores clicks, keys and accessible presses alike.
void SegmentedControl::userPicked(int segment) {
    if (!isEnabled()) return;
    // Focus follows the pick, so keyboard moves continue from the segment last clicked.
    focused_ = segment;
    if (tracking_ == Tracking::SelectOne)
        setSelectedSegment(segment);
    else
        setSelectedForSegment(!on_[size_t(segment)], segment);
    sendAction();
}

void SegmentedControl::storeState() {
    if (tracking_ == Tracking::SelectOne) {
        storeValue(selected_);
    } else {
        QVariantList states;
        for (bool on : on_) states << on;
        storeValue(states);
    }
    if (QWidget* w = hostedWidget()) w->update();
}

}  // namespace kit
