#include "weekview/WeekViewPrint.h"

#include "data/DateTexts.h"
#include "platform/foundation/Localized.h"
#include "platform/foundation/LocalizedFormat.h"

#include "platform/kit/Color.h"
#include "platform/kit/Font.h"
#include "platform/kit/Geometry.h"
#include "platform/kit/Graphics.h"
#include "platform/kit/Image.h"
#include "platform/kit/OffscreenWindow.h"
#include "weekview/WeekdayView.h"

#include <algorithm>

WeekViewPrint::WeekViewPrint(const QRectF& frame) : WeekView(frame) {}

WeekViewPrint::~WeekViewPrint() {
    // The window would take its content view along.
    if (kit::OffscreenWindow* w = offscreenWindow_) {
        if (w->contentView() == this) w->setContentView(nullptr);
        delete w;
    }
}

WeekViewPrint* WeekViewPrint::printViewForWeekView(WeekView* weekView, const QSizeF& size) {
    if (!weekView) return nullptr;
    auto* view = new WeekViewPrint(QRectF(QPointF(0, 0), size));
    view->initFromWeekView(weekView);
    view->quickLoadPreferences();
    // The page shows the live view's mode even where the stored one differs.
    view->setDisplayMode(weekView->displayMode());
    view->applicationFinishedLaunching();
    return view;
}

void WeekViewPrint::initFromWeekView(WeekView* weekView) {
    initFields();
    scrollMinBound_ = 0;
    scrollMaxBound_ = 1;
    selection_ = nullptr;
    previousSelection_ = nullptr;
    setAcceptsTouchEvents(false);
    displayMode_ = weekView->displayMode();
    // The day cells are the shown ones; menus and menu items stay none.
    gui_yearViewScroller_ = weekView->gui_yearViewScroller();

    // A scroller that moves the hours but is not shown.
    QRectF scroller =
        weekView->gui_vScroller() ? weekView->gui_vScroller()->frame() : gui_vScroller_->frame();
    scroller.setHeight(std::max(scroller.height(), kMinScrollerHeight));
    gui_vScroller_->removeFromSuperview();
    gui_vScroller_->setFrame(scroller);
    gui_vScroller_->setUpForWeekView(this, "scrollAction");
    gui_vScroller_->setFrameOrigin(QPointF(scroller.x() - 50, kBottomMargin));

    repositionViewsDuringResize();
    setReferenceDate(weekView->referenceDate());
}

void WeekViewPrint::applicationFinishedLaunching() {
    // The bar of the year's weeks is the screen's; the heading names the year.
    showRelativeInYear_ = false;
    viewSet_.clear();
    initViews();
    for (WeekdayView* column : viewSet_) column->setPrinted(true);
    // Dark enough to read on paper.
    hourMarkAttribs_ =
        kit::TextAttributes(kit::Font::systemFont(kHourLabelSize), kit::Color::white(0.25, 1.0));
}

void WeekViewPrint::repositionViewsDuringResize() {
    for (WeekdayView* column : viewSet_) {
        column->setLeastHourHeight(kLeastPrintedHourHeight);
        column->setPrinted(true);
    }
    WeekView::repositionViewsDuringResize();
}

// The page is the paper's printed part: the columns reach its right and
// bottom edges, beside the hour labels and below the heading.
QRectF WeekViewPrint::innerRectForDrawing() const {
    const QRectF B = bounds();
    return kit::makeRect(kLabelRoom, kPageEdge,
                         std::max(0.0, kit::width(B) - kLabelRoom - kPageEdge),
                         std::max(0.0, kit::height(B) - kHeadingHeight - kPageEdge));
}

bool WeekViewPrint::knowsPageRange(int& first, int& count) {
    first = 1;
    count = 1;
    return true;
}

QRectF WeekViewPrint::rectForPage(int) {
    return frame();
}

// The paper's white, the heading over the columns and the hour labels; the
// columns draw themselves.
void WeekViewPrint::drawRect(kit::Graphics& g, const QRectF&) {
    const QRectF B = bounds();
    g.setDefaultLineWidth(1.0);
    g.setFillColor(kit::Color::whiteColor());
    g.fillRect(B);
    g.setColor(kit::Color::gray());
    drawHourMarks(g);
    if (viewSet_.empty()) return;
    const QString heading = headingText(viewSet_.front()->date(), viewSet_.back()->date());
    const kit::TextAttributes attributes(kit::Font::boldSystemFont(kHeadingFontSize),
                                         kit::Color::black());
    const QRectF inner = innerRectForDrawing();
    const double top = kit::minY(inner) + kit::height(inner);
    const double h = attributes.sizeOfString(heading).height();
    g.drawString(heading, QPointF(kit::minX(inner), top + (kHeadingHeight - h) / 2), attributes);
}

// The window is never shown: the view is laid out and drawn in it all the
// same, so there is nothing to animate.
void WeekViewPrint::openCacheWin() {
    if (!offscreenWindow_) {
        offscreenWindow_ = new kit::OffscreenWindow(QRectF(QPointF(0, 0), bounds().size()));
        offscreenWindow_->setContentView(this);
    }
    offscreenWindow_->orderFront();
    repositionViewsDuringResize();
    scrollToHourAnimate(kFirstHour, false);
    setNeedsDisplay(true);
}

// No picture: the columns print themselves, their hours drawn straight onto
// the page rather than from the pictures they keep for the screen.
void WeekViewPrint::loadCacheImage() {
    cachedView_ = QImage();
}

// The week is printed across the paper, so the view takes the size of the
// paper's printed part turned to landscape, whichever way it is described,
// and its columns the hours that fit: the page is drawn at its own size.
void WeekViewPrint::adjustSizeTo(const QSizeF& size) {
    const double longSide = std::max(size.width(), size.height());
    const double shortSide = std::min(size.width(), size.height());
    const QRectF frame(0, 0, longSide, shortSide);
    if (offscreenWindow_)
        offscreenWindow_->setFrame(frame, true);
    else
        setFrame(frame);
    repositionViewsDuringResize();
    scrollToHourAnimate(kFirstHour, false);
}

void WeekViewPrint::purgeCacheImage() {
    if (offscreenWindow_) offscreenWindow_->close();
}

QString WeekViewPrint::headingText(const MyDatePtr& first, const MyDatePtr& last) {
    if (!first || !last) return QString();
    const auto dayText = [](const MyDatePtr& day) {
        return DateTexts::longDate(QDate(day->yearNum(), day->monthNum(), day->dayNum()));
    };
    return foundation::formatLocalizedWith(
        foundation::localized(QStringLiteral("wvPrintHeading"), QStringLiteral("Week %i: %@ – %@")),
        first->calendarWeek(), dayText(first), dayText(last));
}
