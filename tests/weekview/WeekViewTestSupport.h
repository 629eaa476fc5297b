#pragma once

// What the week view tests share: the columns' world (a fixed calendar, the
// factory settings, a delegate whose today is Wednesday 15 June 2011), a year
// area that hands out day cells and takes exchanged week views, and a week
// view built as the main window builds it.

#include "platform/kit/View.h"
#include "support/MainWindowViewStubs.h"
#include "weekview/WDEventsView.h"
#include "weekview/WeekView.h"
#include "weekview/WeekdayViewTestSupport.h"
#include "yearview/YearView.h"
#include "yearview/YearViewScroller.h"

#include <QMap>
#include <QPointer>

#include <functional>
#include <memory>

namespace wvtest {

// Stands in for the year area: one cell per asked day, kept so that a test
// can fill a day, and the week views it was given in exchange. It has no
// pages, so asking it to show a year changes nothing.
class FakeYearArea final : public YearViewScroller {
    Q_OBJECT

public:
    YearViewCellPtr cellForDate(const MyDatePtr& date) const override {
        if (!date) return nullptr;
        const QDate key(date->yearNum(), date->monthNum(), date->dayNum());
        YearViewCellPtr& cell = cells[key];
        if (!cell) cell = yvtest::makeCell(key.year(), key.month(), key.day());
        return cell;
    }
    void exchangeWeekSubviewTo(kit::View* weekView) override { exchanged = weekView; }

    mutable QMap<QDate, YearViewCellPtr> cells;
    QPointer<kit::View> exchanged;
};

// The main window's year area as far as the writers ask it: three year pages
// around `year`.
class PagesScroller final : public testsupport::StubYearArea {
    Q_OBJECT
public:
    explicit PagesScroller(int year)
        : past(YearView::initWithYear(year - 1)),
          current(YearView::initWithYear(year)),
          future(YearView::initWithYear(year + 1)) {}
    ~PagesScroller() override {
        delete past;
        delete current;
        delete future;
    }
    kit::View* pastYearView() const override { return past; }
    kit::View* currentYearView() const override { return current; }
    kit::View* futureYearView() const override { return future; }

    YearView* past;
    YearView* current;
    YearView* future;
};

// An event hover the tests watch: each request goes to the function a test
// set, if any; the hover counts as open while `open` says so.
struct WatchedEventHover final : EventHoverHooks {
    std::function<bool()> open;
    std::function<void(const EventDayPtr&, const QRectF&, kit::View*)> shown;
    std::function<void(QObject*)> closed;

    bool windowOpen() const override { return open && open(); }
    void showWindowForEventAtRectInView(const EventDayPtr& event, const QRectF& rect,
                                        kit::View* anchor) override {
        if (shown) shown(event, rect, anchor);
    }
    void closeWindow(QObject* sender) override {
        if (closed) closed(sender);
    }
    bool scrollNotify(const kit::Event&) override { return false; }
    void originatingViewMoved() override {}
    void loadPreferences() override {}
    void updatePreferences() override {}
};

class WeekViewFixture : public yvtest::CellFixture {
protected:
    void SetUp() override {
        yvtest::CellFixture::SetUp();
        WeekView::changeServices([](WeekView::Services& s) { s = WeekView::Services(); });
        EventHoverHooks::setShared(nullptr);
        yearArea = std::make_unique<FakeYearArea>();
    }
    // A watched event hover, registered for the week views.
    static WatchedEventHover& watchEventHover() {
        auto hover = std::make_shared<WatchedEventHover>();
        EventHoverHooks::setShared(hover);
        return *hover;
    }

    // A week view of that size in the display mode, showing the week of
    // `day` (today when none).
    std::unique_ptr<WeekView> makeView(double width, double height, int mode = 1,
                                       const MyDatePtr& day = nullptr) {
        setWeekPref(QStringLiteral("Display Mode"), mode);
        auto view = std::unique_ptr<WeekView>(WeekView::initWithFrame(QRectF(0, 0, width, height)));
        view->awakeFromNib();
        view->setYearViewScroller(yearArea.get());
        view->loadPreferences();
        view->applicationFinishedLaunching();
        if (day) {
            view->setReferenceDate(view->newReferenceDateForDay(day));
            view->initViews();
        }
        return view;
    }

    // The week of `day` in a view 1000 by 700, its hours drawn, so that the
    // columns know their events' boxes and their earliest and latest events.
    std::unique_ptr<WeekView> drawnWeek(const MyDatePtr& day) {
        auto view = makeView(1000, 700, 1, day);
        for (WeekdayView* column : view->viewSet()) {
            column->eventsView()->setUseCache(false);
            column->eventsView()->renderToImage();
        }
        return view;
    }

    void setPrefIn(const QString& group, const QString& key, const QVariant& value) {
        QVariantMap map = foundation::Defaults::standard().dictionaryForKey(group);
        map.insert(key, value);
        foundation::Defaults::standard().setObject(group, map);
    }
    void setWeekPref(const QString& key, const QVariant& value) {
        setPrefIn(QStringLiteral("AppPref WeekView"), key, value);
    }
    void setGeneralPref(const QString& key, const QVariant& value) {
        setPrefIn(QStringLiteral("AppPref General"), key, value);
    }

    static MyDatePtr day(int year, int month, int dayOfMonth) {
        return MyDate::dateWithDayMonthYear(dayOfMonth, month, year);
    }
    static QDate dateOf(const MyDatePtr& d) {
        return d ? QDate(d->yearNum(), d->monthNum(), d->dayNum()) : QDate();
    }

    std::unique_ptr<FakeYearArea> yearArea;
};

}  // namespace wvtest
