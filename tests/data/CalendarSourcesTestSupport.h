#pragma once

// The fixture of the model tests: a test store of calendar folders, saved
// settings, and a stand-in for the source list's outline.
#include "data/CalendarSources.h"
#include "data/WatchedCalSourceHover.h"
#include "data/WatchedSourceSheets.h"

#include "data/OutlineViewSpacer.h"
#include "data/SourceListOutline.h"
#include "data/appPref.h"
#include "platform/foundation/Defaults.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Threads.h"
#include "platform/store/Capabilities.h"
#include "platform/store/Store.h"
#include "support/StoreBuilder.h"
#include "support/TestSupport.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <functional>

namespace calsrctest {

using foundation::Defaults;

// These are fixed marker identifiers, used as keys of the markers record and for markerWithUID.
inline const QString kMarkerA = QStringLiteral("AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA");
inline const QString kMarkerB = QStringLiteral("BBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBB");
inline const QString kMarkerC = QStringLiteral("CCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCC");

using testsupport::StoreCalendar;

// The source list's outline, as far as the model asks it.
class FakeOutline final : public SourceListOutline {
public:
    // These are the items shown, by row index. Tests fill the list by hand.
    QList<SourceListItemPtr> rows;
    // A value of -1 means no row is selected.
    int selected = -1;
    // This counts reloadData calls, so tests can tell whether the model refreshed the list.
    int reloads = 0;

    int selectedRow() const override { return selected; }
    SourceListItemPtr itemAtRow(int row) const override {
        // Any out-of-range row, -1 included, yields null rather than failing.
        return row >= 0 && row < rows.size() ? rows.at(row) : nullptr;
    }
    // An item not in the rows gives -1.
    int rowForItem(const SourceListItemPtr& item) const override { return int(rows.indexOf(item)); }
    void selectRow(int row) override { selected = row; }
    // When set, this runs after each counted reload, so a test can change the rows the list shows.
    std::function<void()> onReload;  // a list that shows new rows after a reload

    void reloadData() override {
        ++reloads;
        if (onReload) onReload();
    }
    void deselectAllRows() override { selected = -1; }
};

class CalendarSourcesFixture : public ::testing::Test {
protected:
    void SetUp() override {
        Defaults::resetStandard(dir.file(QStringLiteral("Defaults.plist")));
        // Reminders are hidden by default, so row expectations hold unless a test turns them on.
        setShowReminders(false);
    }
    void TearDown() override {
        // The observers are removed before the model is dropped, so no notification reaches a
        // model being destroyed.
        if (sources) foundation::NotificationCenter::defaultCenter().removeObserver(sources.get());
        sources.reset();
        // A selection change saves in the background: no save of this test
        // reaches the next test's settings.
        foundation::waitForThreads(10.0);
        calstore::Store::setDefaultStore(nullptr);
        // This undoes any removed capability class, such as the group class one test removes.
        calstore::Capabilities::shared().restoreAll();
        CalSourceHoverHooks::setShared(nullptr);
        SourceSheetHooks::setShared(nullptr);
        Defaults::resetStandard();
    }

    // This writes the calendar under the store folder. It must come before load(), which reads
    // that folder.
    void addCalendar(const StoreCalendar& c) { storeFiles.add(c); }

    // Opens the test store as the process's store and loads the model from it.
    void load(bool markers = true) {
        calstore::Store::setDefaultStore(
            calstore::Store::openAt(dir.file(QStringLiteral("store"))));
        sources = std::make_shared<CalendarSources>();
        sources->loadCalendarsFromICal();
        // Markers are loaded after calendars, so their calendar references can be checked and
        // translated.
        if (markers) sources->loadMarkers();
    }

    static void setShowReminders(bool show) {
        // The whole general dictionary is read and written back, so its other keys survive.
        QVariantMap general = Defaults::standard().dictionaryForKey(CalendarSources::kGeneralPrefs);
        general.insert(CalendarSources::kShowReminders, show);
        Defaults::standard().setObject(CalendarSources::kGeneralPrefs, general);
    }

    static QVariantMap calendarEntry(const QString& name, bool selected, int type, int sequence,
                                     const QString& storeType = QString()) {
        QVariantMap entry{{QStringLiteral("Name"), name},
                          {QStringLiteral("Selected"), selected},
                          {QStringLiteral("Calendar Type"), qint64(type)},
                          {QStringLiteral("Sequence"), qint64(sequence)}};
        // A null store type omits the key. Such an entry is matched by title alone.
        if (!storeType.isNull()) entry.insert(QStringLiteral("CalStore Type"), storeType);
        return entry;
    }

    // The description is the name plus " days", for example "Holiday" gives "Holiday days". First
    // and Last default to 1.0e9 and 1.1e9.
    static QVariantMap markerEntry(const QString& name, const QString& calendar, int type,
                                   int sequence, double first = 1.0e9, double last = 1.1e9) {
        return {{QStringLiteral("Name"), name},
                {QStringLiteral("Selected"), true},
                {QStringLiteral("Description"), name + QStringLiteral(" days")},
                {QStringLiteral("Color"), QStringLiteral("255 0 0 1.000000")},
                {QStringLiteral("Type"), qint64(type)},
                {QStringLiteral("Calendar"), calendar},
                {QStringLiteral("First"), first},
                {QStringLiteral("Last"), last},
                {QStringLiteral("Sequence"), qint64(sequence)}};
    }

    static QVariantMap saved(const QString& group) {
        // This returns an empty map when the group was never written.
        return Defaults::standard().dictionaryForKey(group);
    }

    // The rows of the list: group short names, "-" for spacers.
    QStringList rowNames() const {
        QStringList names;
        // Calendar rows are skipped, and only spacers and groups are named. This needs load() to
        // have run.
        for (const auto& item : sources->listOfSources()) {
            if (sourceItemAs<OutlineViewSpacer>(item)) names << QStringLiteral("-");
            if (auto group = sourceItemAs<CalendarGroup>(item)) names << group->shortName();
        }
        return names;
    }

    static QStringList titles(const CalendarGroupPtr& group) {
        // A missing group gives an empty list, so the comparison fails instead of dereferencing
        // null.
        return group ? group->elementNames() : QStringList();
    }

    testsupport::TempDir dir;
    // This is declared after dir, because its initializer needs it. It builds the same "store"
    // path that load() opens.
    testsupport::StoreBuilder storeFiles{dir.file(QStringLiteral("store"))};
    // Null until load(). TearDown checks for that.
    std::shared_ptr<CalendarSources> sources;
};

}  // namespace calsrctest
