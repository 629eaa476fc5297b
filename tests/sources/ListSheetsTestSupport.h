/*
 * Gives the sheet tests one shared setup and the helpers they drive it with. SetUp sets the
 * locale, adds the three calendars and their preferences, loads the model and makes one test page
 * for each of this, next and last year; TearDown clears the hooks, resets both shared sheet
 * controllers and waits for threads before the base fixture goes. A test fills the store with
 * addEntry, opens a sheet with openBirthdays or openHolidays, edits cells with type and reads them
 * with shown, then checks the store through storedIn or storeFiles. LoadGate lets a test act while
 * a sheet's load is still under way.
 */
#pragma once

// The fixture of the birthday and holiday sheet tests: a test store with a
// birthday store, a holiday store and the platform's own birthday calendar,
// the model loaded from it, a host window, the three year pages as test pages,
// and helpers to fill the store, drive the table and read the store's files.
#include "data/CalendarSourcesTestSupport.h"
#include "data/YearViewEventLoaderTestSupport.h"

#include "data/MyDate.h"
#include "platform/foundation/Localized.h"
#include "platform/foundation/Threads.h"
#include "platform/kit/AttributedString.h"
#include "platform/kit/Event.h"
#include "platform/kit/Sheet.h"
#include "platform/kit/TableColumn.h"
#include "platform/kit/Window.h"
#include "platform/store/RecurrenceRule.h"
#include "sources/BirthdaySheetController.h"
#include "sources/HolidaySheetController.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QMultiMap>
#include <QRegularExpression>

#include <condition_variable>
#include <mutex>

namespace listsheets {

using calsrctest::CalendarSourcesFixture;

// Holds the loading threads of the sheets until released. A thread still on
// its way out of the hook keeps the gate's state alive.
class LoadGate {
public:
    LoadGate() {
        // The hook copies the shared_ptr to State, so a loading thread still waiting in it, or
        // returning from it, keeps the mutex and condition alive after the gate is destroyed.
        testhooks::setEntryLoadHook([state = state_] {
            std::unique_lock lock(state->mutex);
            ++state->waiting;
            // Each thread counts itself before it waits, so someoneWaits can see a load that is
            // blocked here.
            state->open.wait(lock, [&] { return state->released; });
        });
    }
    ~LoadGate() {
        // Threads are released before the hook is replaced with an empty one, so none is left
        // waiting on a gate that is gone.
        release();
        testhooks::setEntryLoadHook({});
    }
    bool someoneWaits() {
        // waiting is never decremented, so this stays true once any thread has entered the hook,
        // even after release.
        std::lock_guard lock(state_->mutex);
        return state_->waiting > 0;
    }
    void release() {
        std::lock_guard lock(state_->mutex);
        // released is set under the mutex before the notify, so a thread entering the hook later
        // finds the predicate already true and does not wait at all.
        state_->released = true;
        state_->open.notify_all();
    }

private:
    struct State {
        std::mutex mutex;
        std::condition_variable open;
        int waiting = 0;
        bool released = false;
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

class ListSheetsFixture : public CalendarSourcesFixture {
protected:
    void SetUp() override {
        CalendarSourcesFixture::SetUp();
        // The locale is set before load() and before any sheet opens, so all date text the tests
        // compare is formatted for de_DE.
        foundation::setLocaleIdentifier(QStringLiteral("de_DE"));
        // Read once: every test builds its dates from this value, and the three pages are year,
        // year + 1 and year - 1.
        year = MyDate::date()->yearNum();
        host = std::make_unique<kit::Window>(QRectF(100, 100, 900, 600));
        host->orderFront();
        addCalendar({"bdays", "Birthdays"});
        addCalendar({"hols", "Holidays"});
        addCalendar({"ab", "Contacts", "birthday"});
        // The preferences are written before load() so that the loaded model sees both calendars.
        foundation::Defaults::standard().setObject(
            CalendarSources::kCalendarsPrefs,
            QVariantMap{{"bdays", calendarEntry("Birthdays", true, 3, 0)},
                        {"hols", calendarEntry("Holidays", true, 2, 1)}});
        load();
        current = std::make_shared<loadertest::TestPage>(year);
        following = std::make_shared<loadertest::TestPage>(year + 1);
        preceding = std::make_shared<loadertest::TestPage>(year - 1);
    }
    void TearDown() override {
        // Hooks are cleared first so that no loading thread is still held when the controllers are
        // reset and the threads are waited for.
        testhooks::setEntryStoreFault({});
        testhooks::setEntryLoadHook({});
        BirthdaySheetController::resetSharedWinController();
        HolidaySheetController::resetSharedWinController();
        foundation::waitForThreads(5.0);
        foundation::setLocaleIdentifier(QString());
        host.reset();
        CalendarSourcesFixture::TearDown();
    }

    // The sheets receive the pages in this order: current, following, preceding.
    YearPages pages() const { return {current, following, preceding}; }

    // An all-day event of the store on that day, yearly when asked.
    calstore::EventPtr addEntry(const QString& calendar, const QString& title, const QDate& day,
                                bool yearly = false) {
        auto store = calstore::Store::defaultStore();
        auto event = calstore::Event::event();
        event->setCalendar(store->calendarWithUID(calendar));
        event->setTitle(title);
        event->setIsAllDay(true);
        const MyDatePtr start = MyDate::dateWithDayMonthYear(day.day(), day.month(), day.year());
        event->setStartDate(start->nsDate());
        // Ending at the end of the start day gives a one-day all-day event.
        event->setEndDate(start->endOfDay()->nsDate());
        if (yearly)
            event->setRecurrenceRule(
                calstore::RecurrenceRule::initYearlyRecurrenceWithIntervalEnd(1, {}));
        // A failed save is recorded as a test failure, but the event is still returned.
        EXPECT_TRUE(store->saveEvent(event, calstore::Span::ThisEvent));
        return event;
    }

    // The .ics files of a calendar folder, by title (its SUMMARY line).
    QMultiMap<QString, QString> storeFiles(const QString& folder) const {
        QMultiMap<QString, QString> files;
        // Files are read from the store/<folder> directory under the fixture's directory.
        const QDir dirOf(dir.file(QStringLiteral("store/") + folder));
        for (const QString& name : dirOf.entryList({QStringLiteral("*.ics")}, QDir::Files)) {
            QFile file(dirOf.filePath(name));
            // A file that cannot be opened is skipped without a failure.
            if (!file.open(QIODevice::ReadOnly)) continue;
            const QString text = QString::fromUtf8(file.readAll());
            QString title;
            for (const QString& line : text.split(QRegularExpression(QStringLiteral("\r?\n"))))
                if (line.startsWith(QStringLiteral("SUMMARY:"))) title = line.mid(8);
            files.insert(title, text);
        }
        return files;
    }

    // The titles of a calendar's events in a year, sorted, each with its date.
    static QStringList storedIn(const QString& calendar, int inYear) {
        auto store = calstore::Store::defaultStore();
        const auto events =
            store->eventsWithPredicate(calstore::Store::eventPredicateWithStartDateEndDateCalendars(
                MyDate::dateWithDayMonthYear(1, 1, inYear)->nsDate(),
                MyDate::dateWithDayMonthYear(31, 12, inYear)->endOfDay()->nsDate(),
                {store->calendarWithUID(calendar)}));
        QStringList out;
        for (const auto& event : events)
            out << MyDate::dateWithNSDate(event->startDate())
                           ->nsDate()
                           .toLocalTime()
                           .toString(QStringLiteral("MM-dd ")) +
                       event->title();
        out.sort();
        return out;
    }

    // The rows as the table shows them: "date|name", grey rows with a "*".
    static QStringList shown(EntryListSheet* sheet) {
        QStringList out;
        kit::TableView* table = sheet->table();
        const int rows = sheet->numberOfRowsInTableView(table);
        for (int row = 0; row < rows; ++row) {
            QStringList cells;
            bool grey = false;
            for (int column = 0; column < table->numberOfColumns(); ++column) {
                const QVariant value = sheet->tableViewObjectValueForTableColumnRow(
                    table, table->tableColumnAt(column), row);
                // Any cell given as an AttributedString marks the whole row as grey, whatever its
                // attributes are.
                if (value.metaType() == QMetaType::fromType<kit::AttributedString>()) {
                    grey = true;
                    cells << value.value<kit::AttributedString>().string();
                } else {
                    cells << value.toString();
                }
            }
            // For example "1.1.--|Neujahr*" for a grey row, or "5.4.2025|Ostern" for a plain one.
            out << cells.join(QLatin1Char('|')) + (grey ? QStringLiteral("*") : QString());
        }
        return out;
    }

    // Types into a cell as the table's editor hands it over.
    static void type(EntryListSheet* sheet, const QString& column, int row, const QString& text) {
        kit::TableView* table = sheet->table();
        // This calls the data source's setter directly, so no editor opens and no click is needed.
        sheet->tableViewSetObjectValueForTableColumnRow(
            table, text, table->tableColumnWithIdentifier(column), row);
    }

    // A double click on the cell, as the user gives it; answers whether it
    // opened an editor (which is closed again).
    static bool doubleClickOpensEditor(EntryListSheet* sheet, int column, int row) {
        kit::TableView* table = sheet->table();
        const QRectF cell = table->frameOfCellAtColumnRow(column, row);
        // Passing nullptr converts the cell's centre into the window's coordinates, which is where
        // the mouse event is given.
        const QPointF inWindow = table->convertPointToView(cell.center(), nullptr);
        table->mouseDown(
            kit::Event::mouseEvent(kit::EventType::LeftMouseDown, inWindow, 0, 2, sheet->sheet()));
        const bool opened = table->currentEditor() != nullptr;
        // The editor is aborted so no edit is committed and the table is left without an open
        // editor.
        table->abortEditing();
        return opened;
    }

    static int rowNamed(EntryListSheet* sheet, const QString& title) {
        // Titles are compared exactly, case included; the first match wins and -1 means none.
        for (int i = 0; i < sheet->rows().size(); ++i)
            if (sheet->rows().at(i)->title() == title) return i;
        return -1;
    }

    static bool waitLoaded(EntryListSheet* sheet) {
        // Returns false if waitUntil gives up while the sheet is still loading.
        return testsupport::waitUntil([sheet] { return !sheet->isLoading(); });
    }

    BirthdaySheetController* openBirthdays(const QString& calendar = QStringLiteral("bdays")) {
        auto* sheet = BirthdaySheetController::sharedWinController();
        sheet->openSheetForCalendarOnWindowFromWithCurrentYView(sources->calendarWithUID(calendar),
                                                                host.get(), sources, pages());
        // EXPECT is used rather than ASSERT, so the sheet is returned even when it did not come up
        // or did not finish loading.
        EXPECT_TRUE(sheet->isSheetUp());
        EXPECT_TRUE(waitLoaded(sheet));
        return sheet;
    }

    HolidaySheetController* openHolidays() {
        auto* sheet = HolidaySheetController::sharedWinController();
        sheet->openSheetForCalendarOnWindowFromWithCurrentYView(
            sources->calendarWithUID(QStringLiteral("hols")), host.get(), sources, pages());
        EXPECT_TRUE(sheet->isSheetUp());
        EXPECT_TRUE(waitLoaded(sheet));
        return sheet;
    }

    // Stays 0 until SetUp sets it.
    int year = 0;
    std::unique_ptr<kit::Window> host;
    std::shared_ptr<loadertest::TestPage> current, following, preceding;
};

}  // namespace listsheets
