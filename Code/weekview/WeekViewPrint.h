#pragma once

#include "platform/kit/OffscreenWindow.h"
#include "platform/kit/Printable.h"
#include "shell/WeekPrintout.h"
#include "weekview/WeekView.h"
#include "weekview/WeekdayView.h"

#include <QPointer>
#include <QSizeF>

// The printed week: a week view of its own, made from the shown one (same
// days, same display mode, the same day cells), laid out for the paper in a
// window that is never shown, and printed by drawing itself and its columns
// onto the page: shapes and real text, under a heading that names the week's
// days, with dark hour labels and whole days of hours where the paper has
// room for them. What only the screen shows (the grey-out of the past, the
// bar of the year's weeks, the corner and page indicator) stays off the
// paper, and what the screen tells only on hovering is printed: every title,
// the lowest boxes' in a smaller font, every full-day entry in a row of its
// own and the birthdays by name. Each text is printed once, its halo an
// outline round its letters, and the boxes hide the grid under them. It has
// no menus and follows no notifications. Main thread only.
class WeekViewPrint final : public WeekView, public kit::Printable, public WeekPrintout {
    Q_OBJECT

public:
    static WeekViewPrint* printViewForWeekView(WeekView* weekView, const QSizeF& size);
    ~WeekViewPrint() override;

    // Builds the columns of the reference date, without observers.
    void applicationFinishedLaunching() override;

    // The one page is the whole view.
    bool knowsPageRange(int& first, int& count) override;
    QRectF rectForPage(int page) override;
    void drawRect(kit::Graphics& g, const QRectF& dirtyRect) override;

    // The print command's steps: put the view in its window scrolled to 6:00,
    // have its columns draw themselves straight onto the page (no picture is
    // taken), size the window (and so the view) to the paper laid across,
    // and close the window after printing.
    void openCacheWin() override;
    void loadCacheImage() override;
    void adjustSizeTo(const QSizeF& size) override;
    void purgeCacheImage() override;

    // A resize of the print view's window never takes a snapshot of its own.
    void viewWillStartLiveResize() override {}
    void viewDidEndLiveResize() override {}
    // The columns' frames, each allowed hours low enough for the whole day.
    void repositionViewsDuringResize() override;
    // Below the heading, right of the hour labels, to the page's other edges.
    QRectF innerRectForDrawing() const override;

    kit::OffscreenWindow* offscreenWindow() const { return offscreenWindow_; }
    // The heading of the page: the week of the year of the first day and the
    // first and last days shown.
    static QString headingText(const MyDatePtr& first, const MyDatePtr& last);
    // The first hour the page shows when the whole day does not fit.
    static constexpr double kFirstHour = WeekdayView::kPrintedFirstHour;
    // The room the heading takes above the columns, and the least height of
    // an hour on paper.
    static constexpr double kHeadingHeight = 28.0;
    static constexpr double kLeastPrintedHourHeight = 14.0;
    static constexpr double kHeadingFontSize = 13.0;
    static constexpr double kHourLabelSize = 9.0;
    // Left of the columns for the hour labels, and the line's room at the
    // page's other edges.
    static constexpr double kLabelRoom = 30.0;
    static constexpr double kPageEdge = 1.0;

private:
    explicit WeekViewPrint(const QRectF& frame);
    void initFromWeekView(WeekView* weekView);

    QPointer<kit::OffscreenWindow> offscreenWindow_;
};
