#pragma once

#include "data/Calendar.h"
#include "data/EventDay.h"
#include "platform/foundation/UserCalendar.h"
#include "platform/store/Event.h"

#include <QDate>
#include <QString>

#include <memory>
#include <vector>

// What the loader jobs change of one year page, without knowing the page's
// class: the page's threaded interface. The year page of the year view
// implements it (its shared page data, so that a job can hold it by shared_ptr
// while the widget comes and goes).
//
// Every operation may be called from any thread, several jobs at a time; the
// page takes care of its own locking and hands whatever it draws to the main
// thread without waiting. Days are 1..31 and months 1..12 of the page's year;
// a day outside that range, or one that its month does not have (30 February),
// is ignored.
class YearViewTarget {
public:
    // A day's entries as a list the caller may keep and walk while jobs change
    // the day.
    using EventList = std::vector<EventDayPtr>;
    using EventListPtr = std::shared_ptr<const EventList>;

    virtual ~YearViewTarget() = default;

    // The page's calendar year.
    virtual int year() const = 0;

    // Adds the event with its calendar to the day's cell. With `fullLoading` set
    // and the page counting as loaded, the page first drops the entries of all
    // its cells and counts as not loaded, so that a new full load replaces what
    // it showed instead of adding to it.
    virtual void threadedAddEventFromCalendarForDayInMonthInFullLoading(
        const calstore::EventPtr& event, const CalendarPtr& calendar, int day, int month,
        bool fullLoading) = 0;

    // --- Whole steps of a population -------------------------------------------
    // What a job needs to make the page's day entries itself: the workday
    // (hours) whose fractions the entries' positions are, and where each day
    // of the page's year begins as the page's cells date it (seconds since
    // 1970, 1 January first).
    struct EntryFrame {
        double workdayStart = 0.0;
        double workdayEnd = 24.0;
        std::vector<qint64> dayStarts;
    };
    // The default: the whole day as workday, the days of the user's calendar.
    virtual EntryFrame entryFrame() const {
        EntryFrame frame;
        const QDate first(year(), 1, 1);
        const foundation::UserCalendar calendar = foundation::UserCalendar::current();
        for (int i = 0; i < first.daysInYear(); ++i) {
            const QDate day = first.addDays(i);
            frame.dayStarts.push_back(
                calendar.dateFromComponents(day.year(), day.month(), day.day()).toSecsSinceEpoch());
        }
        return frame;
    }

    // Entries a job made for the page (see entryFrame), by day: those of day i
    // of the year (0 = 1 January) are entry(offsets[i]) up to, not including,
    // entry(offsets[i + 1]), in the order the day lists them. Every entry
    // has its event and calendar; those at the places `unlisted` names (in
    // ascending order) are of days the event reaches without being listed
    // there (it ends in the first minute of the day): the page's cells skip
    // them, as eventDayForDay does. The entries live in one block, each held
    // by the page through it.
    struct DayEntries {
        std::shared_ptr<std::vector<EventDay>> entries;
        std::vector<int> offsets;  // one per day of the year, and one more
        std::vector<int> unlisted;

        size_t size() const { return entries ? entries->size() : 0; }
        EventDayPtr entry(size_t k) const { return EventDayPtr(entries, &(*entries)[k]); }
    };
    // Adds a step of a job in one go: each day gets the entries of every part
    // for it, part after part, after those it has. `fullLoading` as for
    // threadedAddEventFromCalendarForDayInMonthInFullLoading. The default adds
    // each entry's event and calendar through that operation, day by day.
    virtual void threadedAddDayEntriesInFullLoading(const std::vector<DayEntries>& parts,
                                                    bool fullLoading) {
        const QDate first(year(), 1, 1);
        for (int i = 0; i < first.daysInYear(); ++i) {
            const QDate day = first.addDays(i);
            for (const DayEntries& part : parts) {
                if (size_t(i) + 1 >= part.offsets.size()) continue;
                for (int k = part.offsets[size_t(i)]; k < part.offsets[size_t(i) + 1]; ++k) {
                    const EventDayPtr entry = part.entry(size_t(k));
                    threadedAddEventFromCalendarForDayInMonthInFullLoading(
                        entry->event(), entry->calendar(), day.day(), day.month(), fullLoading);
                }
            }
        }
    }

    // Drops every entry of that calendar from the day's cell.
    virtual void threadedRemoveCalendarForDayInMonth(const CalendarPtr& calendar, int day,
                                                     int month) = 0;

    // Drops the entries of the event series with that UID from the day's cell.
    virtual void threadedRemoveEventUIDFromDayInMonth(const QString& uid, int day, int month) = 0;

    // A job has finished changing the page: the page counts as loaded, and the
    // main thread (without the job waiting) reloads the day popup, redraws the
    // page, updates the week view and, unless the year view's pending-redraw
    // count says otherwise, starts loading its sibling pages.
    virtual void threadedUpdateView() = 0;

    // A population has filled the page: as threadedUpdateView, except that a
    // page on screen holds the week's painters back until the picture drawn
    // for the fill is in, so that they take neither cores nor the text
    // engine's lock from it.
    virtual void threadedUpdateViewAfterPopulation() { threadedUpdateView(); }

    // A population waiting for calendars that the store is still reading has
    // added the others: the page is redrawn (without the job waiting); it does
    // not count as loaded yet.
    virtual void threadedShowPartialLoad() {}

    // An offscreen population has finished: the page counts as loaded, renders
    // itself into its cached picture (on the job's thread) and updates the
    // week view.
    virtual void threadedUpdateViewOffscreen() = 0;

    // Every cell drops its entries; the page counts as not loaded.
    virtual void invalidateEvents() = 0;

    // A population of the page has been started (on the starter's thread):
    // from now on the page is filled from the store, so changes to the store
    // concern it even before the population has ended.
    virtual void populationStarted() {}
    // A population of the page was stopped before it was complete and no
    // later one of its loader fills the page (the loader was dropped): the
    // page is emptied and is to be loaded again when it is shown.
    virtual void populationDropped() {}

    // The day's entries as they stand now (never null; empty for a day that
    // does not exist). The jobs on marks and days read them to decide what to
    // change; they change the page only through the operations above.
    virtual EventListPtr eventsForDayAndMonth(int day, int month) const = 0;
};

using YearViewTargetPtr = std::shared_ptr<YearViewTarget>;
