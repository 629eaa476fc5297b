// A year page filled by a population (every calendar in one pass, the day
// entries made in blocks and handed to the page in steps) holds what the page
// holds when each calendar's events are walked over their days one by one:
// the same entries in the same order, with the same positions, flags and
// calendars, and the same day facts.
#include "YearViewPageWorld.h"
#include "data/MyEventStore.h"
#include "data/YearViewEventLoader.h"
#include "yearview/YearViewModel.h"

#include <QDir>
#include <QFile>

namespace {

using namespace yvpage;

constexpr int kYear = 2024;

QByteArray oneEvent(const QString& uid, const QStringList& properties) {
    return testsupport::eventFile(uid, QStringList{QStringLiteral("SUMMARY:") + uid} + properties);
}

class YearPagePopulationFixture : public PageFixture {
protected:
    void SetUp() override {
        // The events are on disk before the fixture opens the store.
        writeEvents();
        PageFixture::SetUp();
        YearViewEventLoader::setCalendarSources(delegate->calendarSources);
    }
    void TearDown() override {
        YearViewEventLoader::setCalendarSources(nullptr);
        PageFixture::TearDown();
    }

    void add(const char* folder, const QString& uid, const QStringList& properties) {
        storeFiles.addEvent(QString::fromLatin1(folder), uid, oneEvent(uid, properties));
    }

    void writeEvents() {
        // Timed events: one day, over several days, ending at midnight, ending
        // in the first minute of the next day, and two starting together.
        add("work", QStringLiteral("w-timed"),
            {QStringLiteral("DTSTART:20240305T090000"), QStringLiteral("DTEND:20240305T103000")});
        add("work", QStringLiteral("w-same-a"),
            {QStringLiteral("DTSTART:20240305T090000"), QStringLiteral("DTEND:20240305T091500")});
        add("work", QStringLiteral("w-days"),
            {QStringLiteral("DTSTART:20240310T220000Z"), QStringLiteral("DTEND:20240313T013000Z")});
        add("work", QStringLiteral("w-midnight"),
            {QStringLiteral("DTSTART:20240402T200000"), QStringLiteral("DTEND:20240403T000000")});
        add("work", QStringLiteral("w-first-minute"),
            {QStringLiteral("DTSTART:20240405T230000"), QStringLiteral("DTEND:20240406T000030")});
        // Reaching in from the year before and out into the next one.
        add("work", QStringLiteral("w-new-year"),
            {QStringLiteral("DTSTART;VALUE=DATE:20231230"),
             QStringLiteral("DTEND;VALUE=DATE:20240103")});
        add("work", QStringLiteral("w-year-end"),
            {QStringLiteral("DTSTART:20241230T100000"), QStringLiteral("DTEND:20250102T100000")});
        // A weekly series with a cancelled occurrence, one moved to another day
        // and one marked cancelled; the same start as the work events.
        storeFiles.addEvent(
            QStringLiteral("home"), QStringLiteral("h-weekly"),
            testsupport::calendarText(
                testsupport::vevent(
                    QStringLiteral("h-weekly"),
                    {QStringLiteral("SUMMARY:weekly"), QStringLiteral("DTSTART:20240305T090000"),
                     QStringLiteral("DTEND:20240305T100000"),
                     QStringLiteral("RRULE:FREQ=WEEKLY;COUNT=8"),
                     QStringLiteral("EXDATE:20240312T090000")}) +
                testsupport::vevent(QStringLiteral("h-weekly"),
                                    {QStringLiteral("SUMMARY:moved"),
                                     QStringLiteral("RECURRENCE-ID:20240319T090000"),
                                     QStringLiteral("DTSTART:20240321T140000"),
                                     QStringLiteral("DTEND:20240322T020000")}) +
                testsupport::vevent(QStringLiteral("h-weekly"),
                                    {QStringLiteral("SUMMARY:cancelled"),
                                     QStringLiteral("RECURRENCE-ID:20240326T090000"),
                                     QStringLiteral("DTSTART:20240326T090000"),
                                     QStringLiteral("DTEND:20240326T100000"),
                                     QStringLiteral("STATUS:CANCELLED")})));
        add("home", QStringLiteral("h-all-days"),
            {QStringLiteral("DTSTART;VALUE=DATE:20240310"),
             QStringLiteral("DTEND;VALUE=DATE:20240311"),
             QStringLiteral("RRULE:FREQ=DAILY;COUNT=5")});
        add("holidays", QStringLiteral("holiday"),
            {QStringLiteral("DTSTART;VALUE=DATE:20240501"),
             QStringLiteral("DTEND;VALUE=DATE:20240502")});
        add("birthdays", QStringLiteral("birthday"),
            {QStringLiteral("DTSTART;VALUE=DATE:20000311"),
             QStringLiteral("DTEND;VALUE=DATE:20000312"), QStringLiteral("RRULE:FREQ=YEARLY")});
        // Marks of two markers and a day's notes.
        add("markers", QStringLiteral("m-dot"),
            {QStringLiteral("DTSTART;VALUE=DATE:20240311"),
             QStringLiteral("DTEND;VALUE=DATE:20240312"),
             QStringLiteral("LOCATION:Zolt:") + kMarkerDot});
        add("markers", QStringLiteral("m-shade"),
            {QStringLiteral("DTSTART;VALUE=DATE:20240311"),
             QStringLiteral("DTEND;VALUE=DATE:20240312"),
             QStringLiteral("LOCATION:Zolt:") + kMarkerShade});
        add("markers", QStringLiteral("m-notes"),
            {QStringLiteral("DTSTART;VALUE=DATE:20240305"),
             QStringLiteral("DTEND;VALUE=DATE:20240306"), QStringLiteral("LOCATION:Zolt:Notes"),
             QStringLiteral("DESCRIPTION:notes")});
    }

    static std::shared_ptr<YearViewModel> newPage() {
        return std::make_shared<YearViewModel>(MyDate::dateWithDayMonthYear(1, 1, kYear));
    }

    // The page filled calendar by calendar, each event walked over its days
    // and added day by day.
    std::shared_ptr<YearViewModel> pageWalkedEventByEvent() {
        auto page = newPage();
        const auto loader = YearViewEventLoader::newEventLoaderForYear(kYear);
        const QDateTime start = MyDate::dateWithDayMonthYear(1, 1, kYear)->nsDate();
        const QDateTime end = MyDate::dateWithDayMonthYear(1, 1, kYear + 1)->nsDate();
        for (const CalendarPtr& calendar : delegate->calendarSources->allCalendars()) {
            if (!calendar->calendar()) continue;
            const auto events = YearViewEventLoader::queryGuarded(
                MyEventStore::eventPredicateWithStartDateEndDateCalendars(start, end,
                                                                          {calendar->calendar()}));
            EXPECT_TRUE(events);
            for (const calstore::EventPtr& event : events.value_or(QList<calstore::EventPtr>()))
                loader->walkEventDays(page, event, calendar, true);
        }
        return page;
    }
};

TEST_F(YearPagePopulationFixture, PopulatedPageListsWhatTheEventByEventWalkLists) {
    // A hidden calendar is filled all the same (the drawing leaves it out).
    home->setSelected(false);
    // Then the same with a calendar of no events between others: the
    // population numbers the events through the calendars in order.
    for (const bool homeEmptied : {false, true}) {
        SCOPED_TRACE(homeEmptied ? "home emptied" : "every calendar");
        if (homeEmptied) {
            for (const QString& name : QDir(storeFiles.file(QStringLiteral("home")))
                                           .entryList({QStringLiteral("*.ics")}, QDir::Files))
                ASSERT_TRUE(QFile::remove(storeFiles.file(QStringLiteral("home/") + name)));
            calstore::Store::setDefaultStore(calstore::Store::openAt(storeFiles.path()));
        }
        const auto walked = pageWalkedEventByEvent();
        for (const bool offscreen : {false, true}) {
            SCOPED_TRACE(offscreen ? "offscreen" : "synchronous");
            const auto populated = newPage();
            const auto loader = YearViewEventLoader::newEventLoaderForYear(kYear);
            if (offscreen) {
                loader->startPopulatingOffscreen(populated);
                ASSERT_TRUE(testsupport::waitUntil([&] { return !loader->isRunning(); }));
            } else {
                loader->populateView(populated);
            }
            EXPECT_TRUE(populated->eventsLoaded());

            int entries = 0;
            for (int month = 1; month <= 12; ++month) {
                for (int day = 1; day <= 31; ++day) {
                    const YearViewCellPtr a = populated->cellForDayAndMonth(day, month);
                    const YearViewCellPtr b = walked->cellForDayAndMonth(day, month);
                    ASSERT_EQ(bool(a), bool(b));
                    if (!a) continue;
                    SCOPED_TRACE(QDate(kYear, month, day).toString(Qt::ISODate).toStdString());
                    const auto listA = a->events();
                    const auto listB = b->events();
                    ASSERT_EQ(listA->size(), listB->size());
                    for (size_t i = 0; i < listA->size(); ++i) {
                        const EventDay& x = *(*listA)[i];
                        const EventDay& y = *(*listB)[i];
                        EXPECT_EQ(x.event()->uid(), y.event()->uid());
                        EXPECT_EQ(x.event()->title(), y.event()->title());
                        EXPECT_EQ(x.event()->startDate(), y.event()->startDate());
                        EXPECT_EQ(x.event()->endDate(), y.event()->endDate());
                        EXPECT_EQ(x.calendar(), y.calendar());
                        EXPECT_EQ(x.calendar()->color(), y.calendar()->color());
                        EXPECT_EQ(x.startPercent(), y.startPercent());
                        EXPECT_EQ(x.endPercent(), y.endPercent());
                        EXPECT_EQ(x.sortPercent(), y.sortPercent());
                        EXPECT_EQ(x.isMark(), y.isMark());
                        EXPECT_EQ(x.markerID(), y.markerID());
                        EXPECT_EQ(x.fulldayEvent(), y.fulldayEvent());
                        EXPECT_EQ(x.extendsPrevDay(), y.extendsPrevDay());
                        EXPECT_EQ(x.extendsNextDay(), y.extendsNextDay());
                        EXPECT_EQ(x.isNew(), y.isNew());
                    }
                    EXPECT_EQ(a->hasNotes2(), b->hasNotes2());
                    EXPECT_EQ(a->dayHasBirthdays2(), b->dayHasBirthdays2());
                    EXPECT_EQ(a->dayHasBirthdays3(), b->dayHasBirthdays3());
                    EXPECT_EQ(a->dayHasHolidayEntry2(), b->dayHasHolidayEntry2());
                    EXPECT_EQ(a->holidayText(), b->holidayText());
                    entries += int(listA->size());
                }
            }
            if (homeEmptied) {
                EXPECT_GE(entries, 10);
                continue;
            }
            // The store gave the page what the cases above are about.
            EXPECT_GE(entries, 30);
            const auto moved = populated->eventsForDayAndMonth(21, 3);
            EXPECT_TRUE(std::any_of(moved->begin(), moved->end(), [](const EventDayPtr& e) {
                return e->event()->title() == QStringLiteral("moved");
            }));
            EXPECT_TRUE(populated->eventsForDayAndMonth(12, 3)->size() > 0);
            EXPECT_TRUE(populated->cellForDayAndMonth(5, 3)->hasNotes2());
            EXPECT_TRUE(populated->cellForDayAndMonth(1, 5)->dayHasHolidayEntry2());
            EXPECT_TRUE(populated->cellForDayAndMonth(11, 3)->dayHasBirthdays3());
            // Reaches the 6th of April by 30 seconds: not listed there.
            for (const EventDayPtr& e : *populated->eventsForDayAndMonth(6, 4))
                EXPECT_NE(e->event()->uid(), QStringLiteral("w-first-minute"));
        }
    }
}

}  // namespace
