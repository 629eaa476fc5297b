/*
 * Implements a pane that either collapses to its header band or discloses its content below it,
 * and resizes its surroundings to match. setCollapsed and changeContentHeightBy first store
 * reference frames of the window, the stack view and the pane. runChange then freezes the
 * siblings' autoresizing and moves the pane's frame, either at once or through a blocking
 * animation, and restores the siblings afterwards. During a change, each frame step reaches
 * adjustWindowPosition through setFrame, which moves the views above the pane and the window (or
 * the stack) by the height lost so far. The delegate and the animation can free the pane, so
 * callers check that it still exists after each.
 */
#include "shell/CollapsablePanel.h"

#include "platform/kit/Button.h"
#include "platform/kit/Color.h"
#include "platform/kit/ColorScheme.h"
#include "platform/kit/Event.h"
#include "platform/kit/Font.h"
#include "platform/kit/Geometry.h"
#include "platform/kit/Graphics.h"
#include "platform/kit/Perform.h"
#include "platform/kit/TextField.h"
#include "platform/kit/Window.h"
#include "shell/CollapsablePanelHead.h"
#include "shell/LxViewAnimation.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kDuration = 0.15;
constexpr double kShiftDuration = 1.2;  // Shift held: slow enough to watch
constexpr QSizeF kButtonSize(13, 13);
constexpr double kLabelHeight = 16;

QColor bottomLineColor() {
    return kit::ColorScheme::neutral(0.612);
}

}  // namespace

CollapsablePanel::CollapsablePanel(const QRectF& frame, const QString& title, bool withDataLabel,
                                   double dataLabelX)
    : kit::View(frame), contentBgdColor_(kit::Color::white(0.97)) {
    // The parts, as the pane's interface holds them; awakeFromNib places them.
    gui_header_ = new CollapsablePanelHead(QRectF(0, 0, frame.width(), titleHeight_));
    addSubview(gui_header_);
    gui_disclosureButton_ =
        new kit::Button(QRectF(QPointF(), kButtonSize), kit::Button::Type::Disclosure);
    gui_disclosureButton_->setTarget(this);
    gui_disclosureButton_->setAction("disclosureTrianglePressed");
    gui_header_->addSubview(gui_disclosureButton_);
    const kit::Font font = kit::Font::systemFont(kit::Font::smallSystemFontSize());
    // awakeFromNib centres this 16-point height in the band and replaces the 100-point width.
    gui_titleLabel_ = kit::TextField::labelWithString(title, QRectF(0, 0, 100, kLabelHeight));
    gui_titleLabel_->setTextFont(font);
    gui_header_->addSubview(gui_titleLabel_);
    setAccessibleName(title);
    if (withDataLabel) {
        // awakeFromNib keeps this x and only stretches the label to 5 points from the right edge.
        gui_dataLabel_ =
            kit::TextField::labelWithString(QString(), QRectF(dataLabelX, 0, 100, kLabelHeight));
        gui_dataLabel_->setTextFont(font);
        gui_dataLabel_->setAlignment(kit::TextAlignment::Right);
        gui_header_->addSubview(gui_dataLabel_);
    }
    // The height of 1 is a placeholder; awakeFromNib gives the content the space below the band.
    gui_contentView_ = new kit::View(QRectF(0, 0, frame.width(), 1));
    addSubview(gui_contentView_);
    awakeFromNib();
}

void CollapsablePanel::awakeFromNib() {
    // The labels' texts become both state texts, replacing the defaults closed and open.
    if (gui_titleLabel_) titleCollapsed_ = titleDisclosed_ = gui_titleLabel_->stringValue();
    dataCollapsed_ = dataDisclosed_ = gui_dataLabel_ ? gui_dataLabel_->stringValue() : QString();

    // The band is the top titleHeight_ points of the frame, since y rises from the bottom.
    const double w = frame().width(), h = frame().height(), band = titleHeight_;
    if (gui_header_) gui_header_->setFrame(QRectF(0, h - band, w, band));
    double buttonWidth = 0;
    if (gui_disclosureButton_) {
        const QSizeF size = gui_disclosureButton_->frame().size();
        buttonWidth = size.width();
        // The button is centred and floored: a 13-point button in a 20-point band sits at y =
        // floor(3.5) = 3, 3 points from the left.
        gui_disclosureButton_->setFrame(
            QRectF(QPointF(3, std::floor((band - size.height()) / 2)), size));
    }
    double titleY = 0;
    if (gui_titleLabel_) {
        const double x = 3 + buttonWidth, lh = gui_titleLabel_->frame().height();
        // With a 16-point label in a 20-point band, titleY = floor(2) - 1 = 1.
        titleY = std::floor((band - lh) / 2) - 1;
        gui_titleLabel_->setFrame(QRectF(x, titleY, w - x - 5, lh));
    }
    if (gui_dataLabel_) {
        const QRectF d = gui_dataLabel_->frame();
        // The data label shares the title's y and keeps its own x.
        gui_dataLabel_->setFrame(QRectF(d.x(), titleY, w - d.x() - 5, d.height()));
    }
    if (gui_contentView_) {
        // The content fills from y = 1 to the band's bottom: a 120-point pane with a 20-point band
        // gives 99 points.
        gui_contentView_->setFrame(QRectF(0, 1, w, h - band - 1));
        gui_contentView_->setAutoresizesSubviews(false);
    }
    // With autoresizing off, only the pane's own code moves its parts; changeContentHeightBy turns
    // it on for the content while it runs.
    setAutoresizesSubviews(false);
    if (gui_disclosureButton_) {
        gui_disclosureButton_->setAllowsMixedState(true);
        gui_disclosureButton_->setState(collapsed_ ? kit::Button::Off : kit::Button::On);
    }
    if (gui_header_) {
        gui_header_->setCollapsed(collapsed_);
        gui_header_->setDrawsWhileCollapsed(drawsTitlebarWhileCollapsed_);
        gui_header_->setHeaderPressed(headerPressed_);
        gui_header_->setInAnimation(inAnimation_);
    }
}

void CollapsablePanel::positionControls() {
    const QRectF f = frame();
    // The flag tells setFrame not to run adjustWindowPosition, which itself calls this method.
    placingControls_ = true;
    // For example, a y of 40.6 and a height of 70.4 become 40 and 70.
    kit::View::setFrame(QRectF(f.x(), std::floor(f.y()), f.width(), std::floor(f.height())));
    placingControls_ = false;
    const QRectF r = frame();
    if (gui_header_)
        gui_header_->setFrame(QRectF(0, r.height() - titleHeight_, r.width(), titleHeight_));
    setNeedsDisplay(true);
}

void CollapsablePanel::setFrame(const QRectF& f) {
    const QRectF old = frame();
    kit::View::setFrame(f);
    // Every change of the frame, each step of an animation among them, is
    // followed by the header and, during a change, by the window.
    if (!placingControls_ && !kit::equalRects(old, frame())) adjustWindowPosition();
}

// -- Titles and data texts

void CollapsablePanel::showStateTexts() {
    const QString title = collapsed_ ? titleCollapsed_ : titleDisclosed_;
    if (gui_titleLabel_) gui_titleLabel_->setStringValue(title);
    // The controls of the pane that have no label of their own are heard by
    // the pane's title.
    if (!title.isEmpty()) setAccessibleName(title);
    if (gui_dataLabel_)
        gui_dataLabel_->setStringValue(collapsed_ ? dataCollapsed_ : dataDisclosed_);
}

void CollapsablePanel::setTitleForCollapsedState(const QString& title) {
    titleCollapsed_ = title;
    // The label changes only when the text set belongs to the state now shown.
    if (collapsed_) showStateTexts();
}

void CollapsablePanel::setTitleForDisclosedState(const QString& title) {
    titleDisclosed_ = title;
    if (!collapsed_) showStateTexts();
}

void CollapsablePanel::setDataForCollapsedState(const QString& data) {
    dataCollapsed_ = data;
    if (collapsed_) showStateTexts();
}

void CollapsablePanel::setDataForDisclosedState(const QString& data) {
    dataDisclosed_ = data;
    if (!collapsed_) showStateTexts();
}

void CollapsablePanel::setDrawsTitlebarWhileCollapsed(bool draws) {
    drawsTitlebarWhileCollapsed_ = draws;
    if (gui_header_) gui_header_->setDrawsWhileCollapsed(draws);
}

// -- Changes

void CollapsablePanel::setCollapsedState(bool collapsed) {
    // usesAnimation_ is cleared only for this call, so runChange goes without animation, and is
    // then put back.
    const bool animated = usesAnimation_;
    usesAnimation_ = false;
    setCollapsed(collapsed);
    usesAnimation_ = animated;
    setNeedsDisplay(true);
}

void CollapsablePanel::disclosureTrianglePressed(QObject*) {
    setCollapsed(!collapsed_);
    setNeedsDisplay(true);
}

kit::View* CollapsablePanel::stackView() const {
    // A pane without a superview stacks in its window's content view; with neither there is no
    // stack, and its siblings are left alone.
    if (kit::View* parent = superview()) return parent;
    kit::Window* w = window();
    return w ? w->contentView() : nullptr;
}

bool CollapsablePanel::stacksInWindow() const {
    kit::Window* w = window();
    return w && stackView() == w->contentView();
}

void CollapsablePanel::changeWindowMinHeightBy(double delta) {
    kit::Window* w = window();
    // A scrolling stack leaves the window's size to its owner.
    if (!w || !stacksInWindow()) return;
    const QSizeF min = w->minSize();
    // The minimum never falls below 0: a minimum of 300 lowered by 400 becomes 0.
    w->setMinSize(QSizeF(min.width(), std::max(0.0, min.height() + delta)));
}

void CollapsablePanel::setCollapsed(bool collapsed) {
    if (collapsed == collapsed_) return;
    // The delegate's collapsablePanelToggled may free the pane; alive then turns null and the
    // method stops.
    QPointer<CollapsablePanel> alive(this);
    // Mixed marks the button as between states until the change ends.
    if (gui_disclosureButton_) gui_disclosureButton_->setState(kit::Button::Mixed);
    // Content being disclosed must be visible while the pane grows over it; content being
    // collapsed is hidden only after the pane has shrunk.
    if (!collapsed && gui_contentView_) gui_contentView_->setHidden(false);
    // collapsed_ changes before the delegate is told, so the delegate reads the new state.
    collapsed_ = collapsed;
    if (paneDelegate_)
        kit::perform(paneDelegate_, "collapsablePanelToggled", static_cast<QObject*>(this));
    if (!alive) return;
    showStateTexts();
    // During a disclosure the header draws its full band; on a collapse it keeps drawing it until
    // the end.
    if (!collapsed && gui_header_) gui_header_->setCollapsed(false);

    kit::Window* w = window();
    // These frames are taken before anything moves, and adjustWindowPosition measures every step
    // against them.
    windowReferenceFrame_ = w ? w->frame() : QRectF();
    stackReferenceFrame_ = stackView() ? stackView()->frame() : QRectF();
    referenceFrame_ = frame();
    QRectF target = referenceFrame_;
    const double content = gui_contentView_ ? gui_contentView_->frame().height() : 0.0;
    // The pane keeps its origin and changes only its height: 20 collapsed, or 20 + 99 + 1 = 120
    // disclosed, with a 20-point band and 99-point content.
    target.setHeight(collapsed ? titleHeight_ : titleHeight_ + content + 1);
    targetHeight_ = float(target.height());
    // The window may not be made smaller than its minimum, nor the minimum larger
    // than the window: the minimum shrinks before a collapse, grows after a
    // disclosure.
    if (collapsed) changeWindowMinHeightBy(-(content + 1));
    runChange(target, std::nullopt, usesAnimation_);
    if (!alive) return;
    if (!collapsed) changeWindowMinHeightBy(content + 1);

    if (collapsed && gui_contentView_) gui_contentView_->setHidden(true);
    if (gui_disclosureButton_)
        gui_disclosureButton_->setState(collapsed ? kit::Button::Off : kit::Button::On);
    if (gui_header_) {
        gui_header_->setCollapsed(collapsed);
        gui_header_->setNeedsDisplay(true);
    }
}

void CollapsablePanel::changeContentHeightBy(float delta) {
    QPointer<CollapsablePanel> alive(this);
    // Disclosing runs a change of its own, animated or not by usesAnimation; the height change
    // below is a second change.
    if (collapsed_) setCollapsed(false);
    if (!alive || delta == 0) return;

    kit::Window* w = window();
    // The reference frames are taken again, since the disclosure above may have moved the window.
    windowReferenceFrame_ = w ? w->frame() : QRectF();
    stackReferenceFrame_ = stackView() ? stackView()->frame() : QRectF();
    referenceFrame_ = frame();
    QRectF paneTarget = referenceFrame_;
    paneTarget.setHeight(paneTarget.height() + delta);
    QRectF contentTarget = gui_contentView_ ? gui_contentView_->frame() : QRectF();
    targetHeight_ = float(titleHeight_ + contentTarget.height() + 1 + delta);
    contentTarget.setHeight(contentTarget.height() + delta);
    // As in setCollapsed, the minimum falls before the window shrinks and rises after it grows.
    if (delta < 0) changeWindowMinHeightBy(delta);
    // The content's subviews keep their places relative to its top meanwhile.
    if (gui_contentView_) gui_contentView_->setAutoresizesSubviews(true);
    // Pane and content change together: a delta of 30 turns a 120-point pane with 99-point content
    // into 150 and 129.
    runChange(paneTarget, contentTarget, true);
    if (!alive) return;
    if (gui_contentView_) gui_contentView_->setAutoresizesSubviews(false);
    if (delta > 0) changeWindowMinHeightBy(delta);
}

void CollapsablePanel::runChange(const QRectF& paneTarget,
                                 const std::optional<QRectF>& contentTarget, bool animate) {
    QPointer<CollapsablePanel> alive(this);
    QPointer<kit::View> root = stackView();
    const bool rootAutoresizes = root ? root->autoresizesSubviews() : true;
    // While the stack's autoresizing is off, resizing the window does not move the pane or its
    // siblings; adjustWindowPosition places them itself.
    if (root) root->setAutoresizesSubviews(false);
    // This needs referenceFrame_ set by the caller, because it finds the views above from it.
    saveSiblingViewStates();

    // adjustWindowPosition moves the window and the views above only while this is set.
    inAnimation_ = true;
    if (!animate) {
        setFrame(paneTarget);
        // This explicit call runs the adjustment even when setFrame found the frame unchanged.
        adjustWindowPosition();
    } else {
        if (gui_header_) gui_header_->setInAnimation(true);
        // Shift is read once from the event that started the change.
        const bool shift = kit::Event::currentEvent().hasModifier(kit::ModifierFlags::Shift);
        changeDuration_ = shift ? kShiftDuration : kDuration;
        std::vector<LxViewAnimation::Entry> entries{
            {this, std::nullopt, paneTarget, LxViewAnimation::Effect::None}};
        if (contentTarget && gui_contentView_)
            entries.push_back({gui_contentView_.data(), std::nullopt, *contentTarget,
                               LxViewAnimation::Effect::None});
        LxViewAnimation animation(entries);
        animation.setOrdersOutFadedWindows(false);
        animation.setContinuouslyUpdateFadingViews(false);
        // Blocking: startAnimation returns only after the last step, so the code below runs after
        // the change.
        animation.setAnimationBlockingMode(kit::Animation::BlockingMode::Blocking);
        animation.setDuration(changeDuration_);
        animation.startAnimation();
        if (!alive) return;
        if (gui_header_) gui_header_->setInAnimation(false);
    }
    inAnimation_ = false;
    // The pane lands on the exact target; with inAnimation_ now false, setFrame's adjustment only
    // lays out the header.
    setFrame(paneTarget);

    if (root) root->setAutoresizesSubviews(rootAutoresizes);
    restoreSiblingViewStates();
}

void CollapsablePanel::adjustWindowPosition() {
    positionControls();
    if (!inAnimation_) return;
    // How far the pane has shrunk so far (negative while it grows). Taken as the
    // difference of the heights, it needs no division by the whole change.
    const float shrunk = float(referenceFrame_.height() - frame().height());
    // Each view above returns to its saved rectangle moved down by shrunk. For example, a collapse
    // from 120 to 20 that has reached 70 gives a shrunk of 50. Views that no longer exist are
    // skipped.
    for (size_t i = 0; i < viewsAbove_.size() && i < viewsAboveRects_.size(); ++i) {
        if (!viewsAbove_[i] || !viewsAboveRects_[i]) continue;
        const QRectF saved = viewsAboveRects_[i]->rect();
        viewsAbove_[i]->setFrame(saved.translated(0, -shrunk));
    }
    kit::Window* w = window();
    if (!w) return;
    if (!stacksInWindow()) {
        // The stack grows below its top as the window would; its owner follows.
        if (kit::View* stack = stackView()) {
            // The stack keeps its saved origin, and its height falls by whatever the pane has
            // lost.
            QRectF f = stackReferenceFrame_;
            f.setHeight(f.height() - shrunk);
            stack->setFrame(f);
        }
        w->display();
        return;
    }
    const QRectF now = w->frame();
    // The window's bottom rises by shrunk and its height falls by the same amount, so its top
    // stays put: y 200 and height 500 with a shrunk of 50 give y 250 and height 450, a top of 700
    // either way. Views below the pane keep their window coordinates and so follow the bottom
    // edge.
    w->setFrame(QRectF(now.x(), float(windowReferenceFrame_.y() + shrunk), now.width(),
                       windowReferenceFrame_.height() - shrunk),
                true);
    w->display();
}

// -- Siblings

void CollapsablePanel::saveSiblingViewStates() {
    // Lists from an earlier change are dropped, so they always describe the current one.
    viewsAbove_.clear();
    viewsAboveRects_.clear();
    viewResizingMasks_.clear();
    kit::View* root = stackView();
    if (!root) return;
    // The pane's top edge as its stack sees it.
    const QRectF pane = referenceFrame_;
    const double top = pane.y() + pane.height();
    for (kit::View* v : root->subviews()) {
        if (v == this) continue;
        viewResizingMasks_.push_back(v->autoresizingMask());
        // Each sibling is fixed in size and place during the change; its mask is saved in subview
        // order.
        v->setAutoresizingMask(kit::View::NotSizable);
        // One point of overlap still counts as above.
        if (v->frame().y() >= top - 1) {
            // With a pane at y 100 and 120 high, the top is 220: a sibling at y 219 counts as
            // above, one at 218.5 does not.
            viewsAbove_.emplace_back(v);
            // adjustWindowPosition offsets this saved rectangle on every step, so offsets never
            // add up.
            viewsAboveRects_.push_back(std::make_shared<RectObj>(v->frame()));
        }
    }
}

void CollapsablePanel::restoreSiblingViewStates() {
    // The masks are taken out and cleared, so a second call finds none.
    const std::vector<unsigned> masks = std::move(viewResizingMasks_);
    viewResizingMasks_.clear();
    kit::View* root = stackView();
    if (!root) return;
    size_t next = 0;
    // Masks pair with siblings by position in subview order, skipping the pane as saving did; the
    // loop stops when the masks run out.
    for (kit::View* v : root->subviews()) {
        if (v == this) continue;
        if (next >= masks.size()) break;
        v->setAutoresizingMask(masks[next++]);
    }
}

void CollapsablePanel::addToContentView(kit::View* view) {
    if (!view || !gui_contentView_) return;
    // Unless told otherwise, a view keeps its distance to the content's top when
    // the content's height changes.
    constexpr unsigned vertical =
        kit::View::MinYMargin | kit::View::HeightSizable | kit::View::MaxYMargin;
    // Only a mask with no vertical flag gains MinYMargin; a view that is already HeightSizable,
    // for example, keeps its mask.
    if (!(view->autoresizingMask() & vertical))
        view->setAutoresizingMask(view->autoresizingMask() | kit::View::MinYMargin);
    gui_contentView_->addSubview(view);
}

// -- Drawing and clicks

void CollapsablePanel::drawRect(kit::Graphics& g, const QRectF&) {
    // A collapsed pane at rest draws nothing unless the titlebar is asked for; while animating it
    // draws as if disclosed.
    if (collapsed_ && !drawsTitlebarWhileCollapsed_ && !inAnimation_) return;
    const QRectF b = bounds();
    if (paintContentBgd_) {
        g.setFillColor(kit::ColorScheme::shade(contentBgdColor_));
        // The fill covers from y = 1 to just below the band: 120 - 20 - 1 = 99 points for a
        // 120-point pane.
        g.fillRect(QRectF(b.x(), 1, b.width(), b.height() - titleHeight_ - 1));
    }
    if (collapsed_ && !inAnimation_) return;
    g.setFillColor(bottomLineColor());
    g.fillRect(QRectF(b.x(), 1, b.width(), 1));
}

bool CollapsablePanel::inHeaderBand(const QPointF& p) const {
    const QRectF b = bounds();
    // positionControls keeps this band equal to the header's frame, which mouseDown tests instead.
    return QRectF(b.x(), b.height() - titleHeight_, b.width(), titleHeight_).contains(p);
}

void CollapsablePanel::setHeaderPressed(bool pressed) {
    headerPressed_ = pressed;
    if (!gui_header_) return;
    gui_header_->setHeaderPressed(pressed);
    gui_header_->setNeedsDisplay(true);
}

void CollapsablePanel::mouseDown(const kit::Event& event) {
    const QPointF p = convertPointFromView(event.locationInWindow(), nullptr);
    // A click in the content does not press the header.
    if (gui_header_ && gui_header_->frame().contains(p)) setHeaderPressed(true);
}

void CollapsablePanel::mouseDragged(const kit::Event& event) {
    // Dragging out of the band releases the press and dragging back in restores it, so a release
    // outside the band does not toggle.
    setHeaderPressed(inHeaderBand(convertPointFromView(event.locationInWindow(), nullptr)));
}

void CollapsablePanel::mouseUp(const kit::Event&) {
    // setCollapsed may lead the delegate to free the pane, so the press is cleared only if the
    // pane still exists.
    QPointer<CollapsablePanel> alive(this);
    if (headerPressed_) setCollapsed(!collapsed_);
    if (alive) setHeaderPressed(false);
}
