// The loader's jobs that read the store into a year page: populations of the
// whole year, adding and removing whole calendars, and re-reading single events.

#include "data/CalendarSources.h"
#include "data/EventDay.h"
#include "data/MyEventStore.h"
#include "data/YearViewEventLoader.h"
#include "platform/foundation/CivilDate.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Memory.h"
#include "platform/foundation/NeverDestroyed.h"
#include "platform/foundation/TestHook.h"
#include "platform/foundation/Threads.h"
#include "platform/store/StoreError.h"

#include <QHash>

#include <algorithm>
#include <atomic>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>

namespace {

// The update jobs started and not yet through with their pages.
std::atomic<int>& updatesUnderwayCount() {
    static std::atomic<int> count{0};
    return count;
}

// One update job's share of that count, given back once: when its page holds
// the changes, or when the job ends without getting there.
class UpdateUnderway {
public:
    UpdateUnderway() = default;
    ~UpdateUnderway() { done(); }
    UpdateUnderway(const UpdateUnderway&) = delete;
    UpdateUnderway& operator=(const UpdateUnderway&) = delete;
    UpdateUnderway(UpdateUnderway&&) = delete;
    UpdateUnderway& operator=(UpdateUnderway&&) = delete;
    void done() {
        if (!done_) --updatesUnderwayCount();
        done_ = true;
    }

private:
    bool done_ = false;
};

using TestHook = foundation::TestHook<int>;

TestHook& afterPopulationStep() {
    static foundation::NeverDestroyed<TestHook> hook;
    return *hook;
}

TestHook& beforeWaitingForPopulation() {
    static foundation::NeverDestroyed<TestHook> hook;
    return *hook;
}

std::vector<CalendarPtr> allCalendarsOfModel() {
    const auto sources = YearViewEventLoader::calendarSources();
    if (!sources) return {};
    const QList<CalendarPtr> all = sources->allCalendars();
    return std::vector<CalendarPtr>(all.begin(), all.end());
}

}  // namespace

// --- Populations ----------------------------------------------------------------------

void YearViewEventLoader::startPopulatingView(const YearViewTargetPtr& view) {
    startPopulation(Population::View, view);
}

void YearViewEventLoader::startPopulatingOffscreen(const YearViewTargetPtr& view) {
    startPopulation(Population::Offscreen, view);
}

void YearViewEventLoader::populateView(const YearViewTargetPtr& view) {
    startPopulation(Population::Synchronous, view);
}

void YearViewEventLoader::setAfterPopulationStepForTesting(std::function<void(int)> hook) {
    afterPopulationStep().set(std::move(hook));
}

void YearViewEventLoader::setBeforeWaitingForPopulationForTesting(std::function<void(int)> hook) {
    beforeWaitingForPopulation().set(std::move(hook));
}

void YearViewEventLoader::stopPopulating() {
    foundation::Guard guard(lock_);
    shouldStop_ = true;
}

// A population start never waits for the one running: it asks it to stop and
// leaves the waiting to the new job's thread, so the main thread, which starts
// most populations, is never held up by a loader. Only populateView waits, as
// it fills the page on the calling thread.
void YearViewEventLoader::startPopulation(Population kind, const YearViewTargetPtr& view) {
    unsigned ticket = 0;
    if (view) view->populationStarted();
    {
        foundation::Guard guard(lock_);
        ticket = ++populationTicket_;
        if (isRunning()) shouldStop_ = true;
        ++runningJobs_;
    }
    if (kind == Population::Synchronous) {
        runPopulation(kind, ticket, view);
        return;
    }
    // A population draws the pages beside the shown one when it is done: on a
    // kept thread, with the fonts an earlier one loaded.
    foundation::startKeptThread([self = shared_from_this(), kind, ticket, view] {
        self->runPopulation(kind, ticket, view);
    });
}

void YearViewEventLoader::runPopulation(Population kind, unsigned ticket,
                                        const YearViewTargetPtr& view) {
    std::lock_guard<std::mutex> run(populationRun_);
    // The page this loader filled before may be held by nobody else: taking it
    // apart (every entry and event of a year) waits until the new page shows.
    YearViewTargetPtr previous;
    {
        foundation::Guard guard(lock_);
        const bool latest = ticket == populationTicket_;
        // A later start took this one's place before it began: it would only be
        // stopped at once. (The page filled on the calling thread is filled all
        // the same; its caller waits for it.)
        if (!latest && kind != Population::Synchronous) {
            --runningJobs_;
            populationEnded_.notify_all();
            return;
        }
        if (latest) shouldStop_ = false;
        previous = std::exchange(theView, view);
    }
    bool complete = true;
    if (kind == Population::Synchronous) {
        complete = populateYear(kind, view);
    } else {
        beginActivity();
        complete = populateYear(kind, view);
        endActivity();
    }
    // Stopped for a later population of this loader, the page is that one's
    // to fill; stopped otherwise (the loader was dropped from the cache), the
    // page is loaded again when it is shown.
    if (!complete) {
        bool latest = false;
        {
            foundation::Guard guard(lock_);
            latest = ticket == populationTicket_;
        }
        if (latest) view->populationDropped();
    }
    // What the population and the page it replaced let go of goes back to the
    // system (not from the calling thread of a synchronous one: the main thread).
    previous.reset();
    if (kind != Population::Synchronous) foundation::releaseFreedMemory();
    --runningJobs_;
    populationEnded_.notify_all();
}

YearViewEventLoader::PopulationsSettled YearViewEventLoader::waitForPopulationsOfYear() const {
    PopulationsSettled settled;
    // Pages are populated by the cached loader of their year only; a loader
    // never waits for itself.
    settled.loader = cachedEventLoaderForYear(year_);
    if (!settled.loader || settled.loader.get() == this) {
        settled.loader.reset();
        return settled;
    }
    YearViewEventLoader& populating = *settled.loader;
    settled.run = std::unique_lock<std::mutex>(populating.populationRun_, std::try_to_lock);
    if (!settled.run.owns_lock()) {
        beforeWaitingForPopulation().call(year_);
        settled.run.lock();
    }
    // Holding the lock, the loader's running jobs are populations that have
    // been started and not begun yet: they are waited for as well, so that
    // no change lands on a page before the population that replaces it.
    if (populating.runningJobs_.load() > 0) {
        beforeWaitingForPopulation().call(year_);
        populating.populationEnded_.wait(settled.run,
                                         [&] { return populating.runningJobs_.load() == 0; });
    }
    return settled;
}

namespace {

// The threads a step of a population runs on. While the store still reads
// its files (on every core) a step runs on the population's own thread: the
// page waits for the reading more than for its steps. Then the shown page
// takes half the cores, and the pages beside it (loaded offscreen, two at a
// time) a thread each, so that the main thread and the week's painters keep
// theirs.
size_t populationThreads(bool shown, bool storeReading) {
    if (storeReading || !shown) return 1;
    return std::max<size_t>(1, std::thread::hardware_concurrency() / 2);
}

// How many events a population's thread takes between looks at a stop.
constexpr size_t kEventsBetweenLooks = 256;

}  // namespace

bool YearViewEventLoader::populateYear(Population kind, const YearViewTargetPtr& view) {
    if (!view) return true;
    // A shown page is what the user waits for: work in the background that
    // can end a moment later gives way to it meanwhile (see ForegroundWork).
    std::optional<foundation::ForegroundWork> foreground;
    if (kind != Population::Offscreen) foreground.emplace();
    const bool polls = kind != Population::Synchronous;
    const YearDays days(year_, foundation::UserCalendar::current());
    const YearViewTarget::EntryFrame frame = view->entryFrame();
    calendars = allCalendarsOfModel();

    // A store still reading hands out each calendar's events whole once they
    // are in: the calendars are taken in the model's order as they arrive, each
    // once (so that every day lists its entries as a full load would). All
    // that are in go to the page in one step, and the shown page is redrawn
    // with what it has after each step.
    const calstore::StorePtr store = MyEventStore::defaultCalendarStore();
    std::vector<CalendarPtr> waiting = calendars;
    int added = 0;
    bool stopped = false;
    while (!waiting.empty() && !stopped) {
        if (polls && shouldStop_) {
            stopped = true;
            break;
        }
        const auto progress = store ? store->eventsProgress() : calstore::Store::EventsProgress();
        std::vector<CalendarPtr> ready;
        std::vector<CalendarPtr> later;
        for (const CalendarPtr& calendar : waiting) {
            const calstore::CalendarPtr storeCalendar = calendar ? calendar->calendar() : nullptr;
            if (!later.empty() ||
                (storeCalendar && progress.awaited.contains(storeCalendar->uid())))
                later.push_back(calendar);
            else
                ready.push_back(calendar);
        }
        const int addedBefore = added;
        if (!ready.empty()) {
            std::vector<YearViewTarget::DayEntries> parts;
            const size_t threads =
                populationThreads(kind != Population::Offscreen, !progress.awaited.isEmpty());
            const int walked =
                makePopulationStep(ready, days, frame, threads, polls, &parts, &stopped);
            if (stopped) break;
            if (walked > 0) view->threadedAddDayEntriesInFullLoading(parts, true);
            added += walked;
            afterPopulationStep().call(year_);
            // A stop asked for while the page took the step empties it all the same.
            if (polls && shouldStop_) {
                stopped = true;
                break;
            }
        }
        waiting.swap(later);
        if (waiting.empty()) break;
        if (kind == Population::View && added > addedBefore) view->threadedShowPartialLoad();
        store->waitForEventsAfter(progress, 0.05);
    }

    if (stopped) {
        view->invalidateEvents();
        foundation::log(
            kind == Population::Offscreen
                ? QStringLiteral("oops, stopping offscreen event population for year %1")
                      .arg(view->year())
                : QStringLiteral("oops, stopping event population for year %1").arg(view->year()));
        return false;
    }
    // A full load replaces the page's contents with its first add; a year that
    // has no events (any more) must not keep showing what it showed before.
    if (added == 0) view->invalidateEvents();
    if (kind == Population::Offscreen)
        view->threadedUpdateViewOffscreen();
    else
        view->threadedUpdateViewAfterPopulation();
    return true;
}

int YearViewEventLoader::makePopulationStep(const std::vector<CalendarPtr>& stepCalendars,
                                            const YearDays& days,
                                            const YearViewTarget::EntryFrame& frame, size_t threads,
                                            bool polls,
                                            std::vector<YearViewTarget::DayEntries>* parts,
                                            bool* stopped) const {
    // Every calendar's events of the year in one pass over the store's index.
    // Should that fail, each calendar is asked on its own, as the other jobs
    // do, so that one calendar's failure costs only its events.
    QList<calstore::CalendarPtr> storeCalendars;
    for (const CalendarPtr& calendar : stepCalendars)
        if (const calstore::CalendarPtr storeCalendar = calendar ? calendar->calendar() : nullptr)
            storeCalendars << storeCalendar;
    std::vector<QList<calstore::EventPtr>> byStoreCalendar;
    bool queried = false;
    try {
        byStoreCalendar = MyEventStore::eventsOfEachCalendarWithPredicate(
            MyEventStore::eventPredicateWithStartDateEndDateCalendars(yearStart(), yearEnd(),
                                                                      storeCalendars),
            threads);
        queried = true;
    } catch (const std::exception&) {
    }
    // The predicate names each store calendar once: the answers are found by UID.
    QHash<QString, size_t> answerOf;
    if (queried) {
        QStringList uids;
        for (const calstore::CalendarPtr& storeCalendar : std::as_const(storeCalendars))
            if (!uids.contains(storeCalendar->uid())) uids << storeCalendar->uid();
        for (qsizetype i = 0; i < uids.size() && size_t(i) < byStoreCalendar.size(); ++i)
            answerOf.insert(uids[i], size_t(i));
    }

    // The events in the order their entries are added: calendar after
    // calendar, each calendar's as the store answers them.
    struct Source {
        const QList<calstore::EventPtr>* events;
        const CalendarPtr* calendar;
    };
    std::vector<QList<calstore::EventPtr>> ownAnswers;
    ownAnswers.reserve(stepCalendars.size());
    std::vector<Source> sources;
    for (const CalendarPtr& calendar : stepCalendars) {
        const calstore::CalendarPtr storeCalendar = calendar ? calendar->calendar() : nullptr;
        if (!storeCalendar) continue;
        if (queried) {
            const auto it = answerOf.constFind(storeCalendar->uid());
            if (it != answerOf.constEnd()) sources.push_back({&byStoreCalendar[*it], &calendar});
            continue;
        }
        auto events = eventsOfCalendarInYear(calendar);
        if (!events) continue;
        ownAnswers.push_back(std::move(*events));
        sources.push_back({&ownAnswers.back(), &calendar});
    }
    // The events are numbered through the sources in order; where each
    // source's events begin (a list of pointers to them all would be the
    // largest passing allocation of a start with a big store).
    std::vector<size_t> sourceStarts(sources.size() + 1, 0);
    for (size_t k = 0; k < sources.size(); ++k)
        sourceStarts[k + 1] = sourceStarts[k] + size_t(sources[k].events->size());
    const size_t total = sourceStarts.back();

    // The entries are made by runs of neighbouring events, each run into a
    // part of its own whose entries live in one block; the page lists a day's
    // entries part after part, so the order is the one of the events.
    const size_t runCount = total == 0 ? 0 : std::min(total, threads * 4);
    parts->assign(runCount, {});
    std::vector<int> walked(runCount, 0);
    std::atomic<bool> stop{false};
    const auto zone = EventDay::userZoneTable();
    const int dayCount = days.count();
    const bool framed = int(frame.dayStarts.size()) == dayCount;
    const qint64 firstDayNumber = foundation::civil::daysFromCivil(year_, 1, 1);
    foundation::forEachIndexInParallel(runCount, threads, [&](size_t run) {
        const size_t first = total * run / runCount;
        const size_t end = total * (run + 1) / runCount;
        YearViewTarget::DayEntries& part = (*parts)[run];
        // The run's events in order, and the calendar each came with.
        const size_t firstSource =
            size_t(std::upper_bound(sourceStarts.begin(), sourceStarts.end(), first) -
                   sourceStarts.begin() - 1);
        const auto eventAt = [&](size_t i, size_t* source) -> const calstore::EventPtr& {
            while (i >= sourceStarts[*source + 1]) ++*source;
            return (*sources[*source].events)[qsizetype(i - sourceStarts[*source])];
        };
        // The days of each event, then room for each day's entries.
        std::vector<std::pair<int, int>> spans(end - first);
        std::vector<int> counts(size_t(dayCount) + 1, 0);
        size_t source = firstSource;
        for (size_t i = first; i < end; ++i) {
            const calstore::EventPtr& event = eventAt(i, &source);
            const auto span = event ? days.eventDays(*event) : std::pair<int, int>(0, -1);
            spans[i - first] = span;
            for (int day = span.first; day <= span.second; ++day) ++counts[size_t(day)];
        }
        part.offsets.assign(size_t(dayCount) + 1, 0);
        for (int day = 0; day < dayCount; ++day)
            part.offsets[size_t(day) + 1] = part.offsets[size_t(day)] + counts[size_t(day)];
        const size_t entryCount = size_t(part.offsets[size_t(dayCount)]);
        std::vector<int> next(part.offsets.begin(), part.offsets.end() - 1);
        part.entries = std::make_shared<std::vector<EventDay>>(entryCount);
        std::vector<EventDay>& block = *part.entries;
        source = firstSource;
        for (size_t i = first; i < end; ++i) {
            if (polls && (i - first) % kEventsBetweenLooks == 0 && (stop || shouldStop_)) {
                stop = true;
                return;
            }
            const auto [from, to] = spans[i - first];
            const calstore::EventPtr& event = eventAt(i, &source);
            const CalendarPtr& calendar = *sources[source].calendar;
            for (int day = from; day <= to; ++day) {
                const int slot = next[size_t(day)]++;
                EventDay& record = block[size_t(slot)];
                const qint64 dayStart =
                    framed ? frame.dayStarts[size_t(day)] : days.start(day) / 1000;
                if (!EventDay::fillForDay(record, event, calendar, dayStart, firstDayNumber + day,
                                          frame.workdayStart, frame.workdayEnd, *zone)) {
                    record.setEvent(event);
                    record.setCalendar(calendar);
                    part.unlisted.push_back(slot);
                }
            }
            walked[run] += std::max(0, to - from + 1);
        }
        std::sort(part.unlisted.begin(), part.unlisted.end());
    });
    if (stop) {
        *stopped = true;
        return 0;
    }
    int count = 0;
    for (const int n : walked) count += n;
    return count;
}

// --- Calendars ----------------------------------------------------------------------------

void YearViewEventLoader::startRemovingCalsFromView(const std::vector<CalendarPtr>& cals,
                                                    const YearViewTargetPtr& view) {
    theView = view;
    calendars = cals;
    launchJob(&YearViewEventLoader::removeCals);
}

void YearViewEventLoader::startPopulatingFromCalsToView(const std::vector<CalendarPtr>& cals,
                                                        const YearViewTargetPtr& view) {
    theView = view;
    calendars = cals;
    launchJob(&YearViewEventLoader::addCals);
}

namespace {

// Takes every entry of the calendar off the page.
void removeCalendarFromPage(YearViewTarget& page, const CalendarPtr& calendar) {
    for (int month = 1; month <= 12; ++month)
        for (int day = 1; day <= 31; ++day)
            page.threadedRemoveCalendarForDayInMonth(calendar, day, month);
}

}  // namespace

void YearViewEventLoader::removeCals() {
    if (!theView) return;
    const PopulationsSettled settled = waitForPopulationsOfYear();
    for (const CalendarPtr& calendar : calendars) removeCalendarFromPage(*theView, calendar);
    theView->threadedUpdateView();
}

void YearViewEventLoader::addCals() {
    if (!theView) return;
    const PopulationsSettled settled = waitForPopulationsOfYear();
    const YearDays days(year_, foundation::UserCalendar::current());
    const EventDay::UserZoneScope zone;
    for (const CalendarPtr& calendar : calendars) {
        const auto events = eventsOfCalendarInYear(calendar);
        if (!events) continue;
        // The calendar's events replace what the page holds of it: a
        // population that began after the store took the calendar in has
        // added them already, and a calendar is on the page once.
        removeCalendarFromPage(*theView, calendar);
        addTasksToDo(int(events->size()));
        for (const calstore::EventPtr& event : *events) {
            walkEventDays(theView, event, calendar, days, false, true);
            tasksDone(1);
        }
    }
    theView->threadedUpdateView();
}

// --- Single events --------------------------------------------------------------------------

void YearViewEventLoader::startUpdatingEventsFromView(const QVariantMap& events,
                                                      const YearViewTargetPtr& view) {
    theView = view;
    updatedEvents = events;
    ++updatesUnderwayCount();
    launchJob(&YearViewEventLoader::updateEvents);
}

bool YearViewEventLoader::eventUpdatesUnderway() {
    return updatesUnderwayCount().load() > 0;
}

void YearViewEventLoader::updateEvents() {
    UpdateUnderway underway;
    if (!theView) return;
    const PopulationsSettled settled = waitForPopulationsOfYear();
    const YearDays days(year_, foundation::UserCalendar::current());
    const auto sources = calendarSources();
    addTasksToDo(int(updatedEvents.size()));
    for (auto it = updatedEvents.constBegin(); it != updatedEvents.constEnd(); ++it) {
        const QString& uid = it.key();
        const int code = it.value().toInt();
        if (code == kEventChanged || code == kEventInserted) {
            // A page may already show an inserted UID: one populated from the
            // store after the change was taken in (a start from the store's
            // index whose check found the file) is told of it all the same.
            rereadEventUID(theView, uid, days, sources);
        } else if (code == kEventDeleted) {
            for (int month = 1; month <= 12; ++month)
                for (int day = 1; day <= 31; ++day)
                    theView->threadedRemoveEventUIDFromDayInMonth(uid, day, month);
        }
        tasksDone(1);
    }
    // Once the page has asked for its redraw, it is through with the changes.
    theView->threadedUpdateView();
    underway.done();
}

void YearViewEventLoader::rereadEventUID(const YearViewTargetPtr& view, const QString& uid,
                                         const YearDays& days,
                                         const std::shared_ptr<CalendarSources>& sources) const {
    for (int month = 1; month <= 12; ++month)
        for (int day = 1; day <= 31; ++day)
            view->threadedRemoveEventUIDFromDayInMonth(uid, day, month);
    addStoredEventUID(view, uid, days, sources);
}

void YearViewEventLoader::addStoredEventUID(const YearViewTargetPtr& view, const QString& uid,
                                            const YearDays& days,
                                            const std::shared_ptr<CalendarSources>& sources) const {
    std::optional<QList<calstore::EventPtr>> found;
    QString reason;
    try {
        found = queryGuarded(MyEventStore::eventPredicateWithStartDateEndDateUIDCalendars(
            yearStart(), yearEnd(), uid, MyEventStore::calendars()));
    } catch (const calstore::StoreError& error) {
        reason = error.reason();
    } catch (const std::exception& error) {
        reason = QString::fromUtf8(error.what());
    }
    if (!reason.isNull())
        foundation::log(QStringLiteral("ERROR: querying calendar failed with exception ") + reason);
    for (const calstore::EventPtr& event : found.value_or(QList<calstore::EventPtr>())) {
        const calstore::CalendarPtr storeCalendar = event ? event->calendar() : nullptr;
        const CalendarPtr calendar =
            sources && storeCalendar ? sources->calendarWithUID(storeCalendar->uid()) : nullptr;
        if (!calendar) {
            foundation::log(QStringLiteral(
                "oops, didn't find the calendar for this event to be updated/inserted!"));
            break;
        }
        walkEventDays(view, event, calendar, days, false, true);
    }
}
