#pragma once

// Stand-ins for the main window's views of the modules above the shell, for
// tests that build the window without those modules: each does nothing and
// answers as a fresh window would; a fake overrides what it watches. And a
// factory that makes them through functions the test sets.

#include "platform/kit/View.h"
#include "shell/MainWindowViews.h"
#include "shell/SourceColumn.h"
#include "shell/SourceOutline.h"
#include "shell/WeekPane.h"
#include "shell/WeekPrintout.h"
#include "shell/YearArea.h"

#include <functional>
#include <memory>
#include <utility>

namespace testsupport {

// A year area without pages; both panes count as open.
class StubYearArea : public kit::View, public YearArea {
public:
    using kit::View::View;
    void setWeekSubview(kit::View*) override {}
    void setSplitSuperview(kit::View*) override {}
    void setRightSplitButton(kit::ImageView*) override {}
    void setYearButton(kit::View*) override {}
    void setWeekButton(kit::View*) override {}
    bool makeNextPageAhead() override { return false; }
    void setYearSubviews() override {}
    void loadPreferences() override {}
    kit::View* currentYearView() const override { return nullptr; }
    kit::View* futureYearView() const override { return nullptr; }
    kit::View* pastYearView() const override { return nullptr; }
    kit::View* currentWeekView() const override { return nullptr; }
    bool yearViewVisible() const override { return true; }
    bool weekViewVisible() const override { return true; }
    void calendarsAdded(const std::vector<CalendarPtr>&) override {}
    void calendarsRemoved(const std::vector<CalendarPtr>&) override {}
    void eventsUpdated(const QVariantMap&) override {}
    void showWeekOfDay(const MyDatePtr&) override {}
    void ensureYearIsShown(int) override {}
    void moveViewsToYear(int) override {}
    void showWeekView(QObject*) override {}
    void showYearView(QObject*) override {}
    void ensureWeekViewVisibility() override {}
    void windowDidResize() override {}
    void cmiCustomizeView(QObject*) override {}
};

// A week pane without days that cannot create events.
class StubWeekPane : public kit::View, public WeekPane {
public:
    using kit::View::View;
    void setYearViewScroller(kit::View*) override {}
    void setMainMenuModeItem(int, QObject*) override {}
    void loadPreferences() override {}
    void applicationFinishedLaunching() override {}
    void repositionViewsDuringResize() override {}
    void forcedRedraw() override {}
    void threadedUpdateView() override {}
    MyDatePtr referenceDate() const override { return nullptr; }
    void moveToWeekOf(const MyDatePtr&) override {}
    void fastMoveToWeekOf(const MyDatePtr&) override {}
    void selectEvent(const EventDayPtr&) override {}
    void deselectEventWithUID(const QString&) override {}
    bool canCreateNewEvent() const override { return false; }
    void createNewEvent() override {}
    void cmiShow7dayWeek(QObject*) override {}
    void cmiShow5dayWeek(QObject*) override {}
    void cmiShowNext7Days(QObject*) override {}
    void cmiShowNext5Days(QObject*) override {}
    void cmiCustomizeView(QObject*) override {}
};

// A side column without a list.
class StubSourceColumn : public kit::View, public SourceColumn {
public:
    using kit::View::View;
    void setSiblingView(kit::View*) override {}
    void setCalendarSources(const std::shared_ptr<CalendarSources>&) override {}
    void setWindowKeyStatus(bool) override {}
    void cmiNewCalendar(QObject*) override {}
    void cmiNewMarker(QObject*) override {}
};

// A printed week that prints what it draws.
class StubWeekPrintout : public kit::View, public WeekPrintout {
public:
    using kit::View::View;
    void openCacheWin() override {}
    void loadCacheImage() override {}
    void adjustSizeTo(const QSizeF&) override {}
    void purgeCacheImage() override {}
};

// Makes the window's views through the functions set; one not set makes
// none, and the window shows a placeholder in its place.
class ViewFactories final : public MainWindowViews {
public:
    std::function<YearArea*(const QRectF&)> yearScroller;
    std::function<WeekPane*(const QRectF&)> weekView;
    std::function<SourceColumn*(const QRectF&)> sourceView;
    std::function<kit::View*(const QRectF&)> sourceListView;
    std::function<SourceOutline*(kit::View*)> outlineOf;
    std::function<WeekPrintout*(kit::View*, const QSizeF&)> printView;

    YearArea* makeYearScroller(const QRectF& frame) override {
        return yearScroller ? yearScroller(frame) : nullptr;
    }
    WeekPane* makeWeekView(const QRectF& frame) override {
        return weekView ? weekView(frame) : nullptr;
    }
    SourceColumn* makeSourceView(const QRectF& frame) override {
        return sourceView ? sourceView(frame) : nullptr;
    }
    kit::View* makeSourceListView(const QRectF& frame) override {
        return sourceListView ? sourceListView(frame) : nullptr;
    }
    SourceOutline* outlineViewOf(kit::View* list) override {
        return outlineOf ? outlineOf(list) : nullptr;
    }
    WeekPrintout* printViewForWeekView(kit::View* week, const QSizeF& size) override {
        return printView ? printView(week, size) : nullptr;
    }

    // Registers a factory of only the year area.
    static std::shared_ptr<ViewFactories> installWithYearScroller(
        std::function<YearArea*(const QRectF&)> make) {
        auto views = std::make_shared<ViewFactories>();
        views->yearScroller = std::move(make);
        MainWindowViews::setShared(views);
        return views;
    }
};

}  // namespace testsupport
