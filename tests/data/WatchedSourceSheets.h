#pragma once

#include "data/SourceSheetHooks.h"

#include <functional>
#include <memory>

// Source sheets the tests watch: each request goes to the function a test set
// for that sheet, if any.
struct WatchedSourceSheets final : SourceSheetHooks {
    std::function<void(const CalendarPtr&)> calendarSheet;
    std::function<void(const EMarkerPtr&)> markerSheet;
    std::function<void(const CalendarPtr&)> birthdaySheet;
    std::function<void(const CalendarPtr&)> holidaySheet;
    std::function<void(const CalendarPtr&)> purgeSheet;
    std::function<void(const CalendarPtr&)> calendarDeleteSheet;
    std::function<void(const EMarkerPtr&)> markerDeleteSheet;

    void openCalendarSheet(const CalendarPtr& calendar) override {
        if (calendarSheet) calendarSheet(calendar);
    }
    void openMarkerSheet(const EMarkerPtr& marker) override {
        if (markerSheet) markerSheet(marker);
    }
    void openBirthdaySheet(const CalendarPtr& calendar) override {
        if (birthdaySheet) birthdaySheet(calendar);
    }
    void openHolidaySheet(const CalendarPtr& calendar) override {
        if (holidaySheet) holidaySheet(calendar);
    }
    void openPurgeSheet(const CalendarPtr& calendar) override {
        if (purgeSheet) purgeSheet(calendar);
    }
    void openCalendarDeleteSheet(const CalendarPtr& calendar) override {
        if (calendarDeleteSheet) calendarDeleteSheet(calendar);
    }
    void openMarkerDeleteSheet(const EMarkerPtr& marker) override {
        if (markerDeleteSheet) markerDeleteSheet(marker);
    }
};

// Watched sheets, registered for the model's commands; the test's tear-down
// registers none again.
inline WatchedSourceSheets& watchSourceSheets() {
    auto sheets = std::make_shared<WatchedSourceSheets>();
    SourceSheetHooks::setShared(sheets);
    return *sheets;
}
