#pragma once

#include "data/CalSourceHoverHooks.h"

#include <functional>
#include <memory>

// A calendar and marker hover the tests watch: each request goes to the
// function a test set, if any; the hover counts as open while `open` says so.
struct WatchedCalSourceHover final : CalSourceHoverHooks {
    std::function<bool()> open;
    std::function<void()> closed;
    std::function<void(const CalendarPtr&, const QRectF&, SourceListOutline*)> shownForCalendar;
    std::function<void(const EMarkerPtr&, const QRectF&, SourceListOutline*)> shownForMarker;
    std::function<void(const QRectF&)> anchored;

    bool windowOpen() const override { return open && open(); }
    void closeWindow() override {
        if (closed) closed();
    }
    void showForCalendar(const CalendarPtr& calendar, const QRectF& rect,
                         SourceListOutline* outline) override {
        if (shownForCalendar) shownForCalendar(calendar, rect, outline);
    }
    void showForMarker(const EMarkerPtr& marker, const QRectF& rect,
                       SourceListOutline* outline) override {
        if (shownForMarker) shownForMarker(marker, rect, outline);
    }
    void updateAnchor(const QRectF& rect) override {
        if (anchored) anchored(rect);
    }
};

// A watched hover, registered for the model and the source list; the test's
// tear-down registers none again.
inline WatchedCalSourceHover& watchCalSourceHover() {
    auto hover = std::make_shared<WatchedCalSourceHover>();
    CalSourceHoverHooks::setShared(hover);
    return *hover;
}
