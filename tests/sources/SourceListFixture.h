/*
 * Builds a temporary store of three local calendars, plus any a derived fixture appends, loads it
 * into a shared CalendarSources, and puts the source list with its outline into a key window.
 * SetUp works in a fixed order: defaults go to a file in the temporary folder, the store files are
 * written, the default store is opened on them, the sources load from it, and only then is the
 * view built, linked both ways to the sources and its local group expanded. TearDown clears the
 * globals the fixture and its tests set, so the next test starts empty. The helpers turn row
 * numbers into window points and send presses and drags.
 */
#pragma once

// The source list over a small store of three local calendars, in a window:
// the model root, the list and its outline, and helpers to press, drag and
// render rows.

#include "data/Calendar.h"
#include "data/CalendarGroup.h"
#include "data/CalendarSources.h"
#include "data/EMarker.h"
#include "data/WatchedCalSourceHover.h"
#include "data/WatchedSourceSheets.h"
#include "platform/foundation/Defaults.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/kit/Event.h"
#include "platform/kit/Window.h"
#include "platform/store/Store.h"
#include "sources/CalendarSourceOutlineView.h"
#include "sources/CalendarSourceView.h"
#include "support/StoreBuilder.h"
#include "support/TestSupport.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>

#include <gtest/gtest.h>

#include <memory>

namespace sourcelisttest {

using foundation::Defaults;

// The calendars are a member so that a derived fixture can append to them in its constructor,
// which runs before SetUp writes them to the store.
struct StoreFixture : ::testing::Test {
    // What the store holds: three local calendars, and what a fixture adds.
    QList<testsupport::StoreCalendar> storeCalendars = {
        {QStringLiteral("home"), QStringLiteral("Home")},
        {QStringLiteral("work"), QStringLiteral("Work")},
        {QStringLiteral("sport"), QStringLiteral("Sport")}};

    void SetUp() override {
        // Defaults go to a plist in the temporary folder first, so the calendar and marker
        // settings loaded and saved below touch only that file.
        Defaults::resetStandard(dir.file(QStringLiteral("Defaults.plist")));
        for (const testsupport::StoreCalendar& calendar : storeCalendars) storeFiles.add(calendar);
        calstore::Store::setDefaultStore(
            calstore::Store::openAt(dir.file(QStringLiteral("store"))));
        // The sources load from the default store set just above; loading before that line would
        // find no calendars.
        sources = std::make_shared<CalendarSources>();
        sources->loadCalendarsFromICal();
        sources->loadMarkers();

        window = std::make_unique<kit::Window>(QRectF(100, 100, 200, 300));
        list = CalendarSourceView::makeSourceListView(QRectF(0, 0, 200, 300));
        window->contentView()->addSubview(list);
        outline = CalendarSourceView::outlineViewOf(list);
        outline->setCalendarSources(sources);
        // The outline and the sources each hold the other: the outline draws the sources' groups,
        // the sources reload and select through the outline.
        sources->setOutlineView(outline);
        // Only an expanded group gives its calendars rows; rowOf returns -1 for a calendar of a
        // collapsed group.
        outline->expandItem(
            std::static_pointer_cast<void>(SourceListItemPtr(sources->localGroup())));
        window->makeKeyAndOrderFront();
    }
    void TearDown() override {
        // Every service the tests replaced is set back to an empty Services value.
        CalendarSources::changeServices([](CalendarSources::Services& s) { s = {}; });
        CalSourceHoverHooks::setShared(nullptr);
        SourceSheetHooks::setShared(nullptr);
        window->orderOut();
        window.reset();
        // The sources stop observing before they are released, so the notification centre keeps no
        // pointer to a freed object.
        foundation::NotificationCenter::defaultCenter().removeObserver(sources.get());
        sources.reset();
        calstore::Store::setDefaultStore(nullptr);
        Defaults::resetStandard();
    }
    // The point is the row's vertical centre at `x` in the outline's coordinates, converted with a
    // null target view, the form every event point in these tests takes.
    QPointF at(int row, double x) const {
        const QRectF r = outline->rectOfRow(row);
        return outline->convertPointToView(QPointF(x, r.center().y()), nullptr);
    }
    // The event number lets the cell tell a press it has already handled from a new one, so tests
    // give each new press its own number.
    kit::Event press(int row, double x, qint64 number, int clicks = 1) const {
        kit::Event e = kit::Event::mouseEvent(kit::EventType::LeftMouseDown, at(row, x), 0, clicks);
        e.setEventNumber(number);
        return e;
    }
    int rowOf(const QString& title) const {
        return outline->rowForItem(sources->calendarWithName(title));
    }
    // Just inside the row's top edge: a drop there goes before the row.
    QPointF topOf(int row) const {
        return outline->convertPointToView(QPointF(60, outline->rectOfRow(row).y() + 2), nullptr);
    }
    // Presses a row, drags it a little and lets go at `to`; the drag session's
    // driver decides what happens in between.
    void dragRow(int row, qint64 number, const QPointF& to) {
        // The drag goes 10 points up from the row's centre; the drop point `to` need not be near
        // it.
        window->sendEvent(press(row, 60, number));
        window->sendEvent(kit::Event::mouseEvent(kit::EventType::LeftMouseDragged,
                                                 at(row, 60) + QPointF(0, -10)));
        window->sendEvent(kit::Event::mouseEvent(kit::EventType::LeftMouseUp, to));
    }
    // The outline reloads and then expands the markers group, so the new marker has a row at once.
    EMarkerPtr addMarker(const QString& title) {
        auto marker = std::make_shared<EMarker>();
        marker->setTitle(title);
        sources->markersGroup()->addElement(marker);
        outline->reloadData();
        outline->expandItem(
            std::static_pointer_cast<void>(SourceListItemPtr(sources->markersGroup())));
        return marker;
    }
    // The list is drawn over its key colour, so pixels the list leaves transparent read as the
    // list's ground in the tests' colour checks.
    QImage render() const {
        QImage image = list->renderToImage();
        QImage shown(image.size(), QImage::Format_ARGB32_Premultiplied);
        shown.fill(CalendarSourceView::kKeyColor);
        QPainter(&shown).drawImage(0, 0, image);
        return shown;
    }

    testsupport::TempDir dir;
    testsupport::StoreBuilder storeFiles{dir.file(QStringLiteral("store"))};
    std::shared_ptr<CalendarSources> sources;
    std::unique_ptr<kit::Window> window;
    kit::View* list = nullptr;
    CalendarSourceOutlineView* outline = nullptr;
};

}  // namespace sourcelisttest
