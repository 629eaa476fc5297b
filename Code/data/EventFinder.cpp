/*
 * Runs the event search on threads of its own and reports its results to the controller on the
 * main thread. startFinding stops any running job, starts a new generation, and then either scans
 * the year pages that the installed provider hands out (quickFind) or queries the store one year
 * at a time (calendarFind). Both test each record with passes and collect hits through addHit,
 * which puts them in the working set and sends them on in batches through report. narrowSearch
 * starts a job that retests the working set and withdraws the failures in slices. Every report
 * carries the generation it was made for, and the main thread drops it when cancel or a newer
 * search has moved generation_ on.
 */
#include "data/EventFinder.h"

#include "data/CalendarSources.h"
#include "data/MyDate.h"
#include "data/MyEventStore.h"
#include "data/YearViewEventLoader.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NeverDestroyed.h"
#include "platform/store/StoreError.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <unordered_set>

namespace {

// The provider sits in one slot for the whole process, behind a mutex of its own rather than any
// finder's lock_, which lets the static setter work without an instance.
struct PagesProviderSlot {
    std::mutex mutex;
    EventFinder::YearPagesProvider provider;
};
// A function-local static, so the slot is built on first use, from whichever thread calls first.
PagesProviderSlot& pagesProviderSlot() {
    static foundation::NeverDestroyed<PagesProviderSlot> slot;
    return *slot;
}

// Hits handed to the main thread in one call at most.
constexpr size_t kHitBatch = 256;
// How often a narrowing withdraws the hits it found failing.
constexpr std::chrono::milliseconds kWithdrawalSpacing{50};

// A case-insensitive substring test. An empty field never matches, so an event without notes or a
// location is simply skipped for that field.
bool containsText(const QString& field, const QString& text) {
    return !field.isEmpty() && field.contains(text, Qt::CaseInsensitive);
}

}  // namespace

// startFinding copies the provider out under this same mutex and calls the copy with the mutex
// released.
void EventFinder::setYearPagesProvider(YearPagesProvider provider) {
    PagesProviderSlot& slot = pagesProviderSlot();
    std::lock_guard<std::mutex> guard(slot.mutex);
    slot.provider = std::move(provider);
}

// An empty std::function converts to false.
bool EventFinder::hasYearPagesProvider() {
    PagesProviderSlot& slot = pagesProviderSlot();
    std::lock_guard<std::mutex> guard(slot.mutex);
    return bool(slot.provider);
}

std::shared_ptr<EventFinder> EventFinder::sharedEventFinder() {
    // Never destroyed: a job may still report while the program exits.
    static foundation::NeverDestroyed<std::shared_ptr<EventFinder>> shared(
        std::make_shared<EventFinder>());
    // The finder must be owned by a shared_ptr, because startFinding, narrowSearch and report call
    // shared_from_this.
    return *shared;
}

// calendarFind copies the query under the lock when it starts, so a query set during a store
// search takes effect from the next search.
void EventFinder::setStoreQuery(StoreQuery query) {
    foundation::Guard guard(lock_);
    storeQuery_ = std::move(query);
}

// No lock is taken here: controller_ is read only by the calls that report posts to the main
// thread.
void EventFinder::setController(EventFinderController* controller) {
    controller_ = controller;
}

// Bumping criteriaVersion_ makes running jobs read the filters again at their next record. The
// date range and the quick mode are read only when a search starts.
void EventFinder::setSearchOptions(const QVariantMap& options) {
    foundation::Guard guard(lock_);
    searchOptions_ = appPref::fromMap(options);
    ++criteriaVersion_;
}

QVariantMap EventFinder::searchOptions() const {
    foundation::Guard guard(lock_);
    return searchOptions_.toVariantMap();
}

// The copy is taken under the lock, because jobs keep adding to and erasing from the set.
std::vector<EventDayPtr> EventFinder::workingSet() const {
    foundation::Guard guard(lock_);
    return workingSet_;
}

// This is ignored when there is no controller or the text is empty. Running search and narrowing
// jobs are stopped and waited for before the new search begins.
void EventFinder::startFinding(const QString& text) {
    if (!controller_ || text.isEmpty()) return;
    // The jobs test the stop flag after every record, so this wait is short.
    if (workers_ > 0 || isRunning_) {
        shouldStop_ = true;
        while (workers_ > 0 || isRunning_) foundation::sleepFor(0.000001);
    }
    workers_ = 0;
    // The job captures the new value. A late report from any older job no longer matches
    // generation_ and is dropped on the main thread.
    const std::uint64_t generation = ++generation_;
    bool quick = false;
    {
        foundation::Guard guard(lock_);
        searchString_ = text;
        ++criteriaVersion_;
        // The mode is read under the same lock as the text, so the search runs in the mode that
        // was set when its text was.
        quick = searchOptions_.boolForKey(kQuickSearchMode);
    }
    // The pages are asked for here, on the main thread; the job only reads
    // their day lists, which hand out snapshots.
    std::vector<YearViewTargetPtr> pages;
    if (quick) {
        PagesProviderSlot& slot = pagesProviderSlot();
        YearPagesProvider provider;
        {
            std::lock_guard<std::mutex> guard(slot.mutex);
            provider = slot.provider;
        }
        // Without a provider, pages stays empty and quickFind goes straight to endOfSearchJob with
        // no hits.
        if (provider) pages = provider();
    }
    // isRunning_ is set before the thread starts, so isActive is true at once and a following
    // startFinding waits for this job. shouldStop_ is cleared only after the old jobs have seen
    // it.
    isRunning_ = true;
    shouldStop_ = false;
    auto self = shared_from_this();
    // The pages are captured by value, and self keeps the finder alive while the thread runs.
    foundation::startThread([self, generation, quick, pages] {
        if (quick)
            self->quickFind(generation, pages);
        else
            self->calendarFind(generation);
    });
}

// Nothing is stopped or waited for. The job takes the current generation, so its withdrawals reach
// the same list. The new text also reaches a running search through criteriaVersion_.
void EventFinder::narrowSearch(const QString& text) {
    {
        foundation::Guard guard(lock_);
        searchString_ = text;
        ++criteriaVersion_;
    }
    // Raised before the thread starts, so an endOfSearchJob that runs meanwhile leaves
    // searchComplete to this job.
    ++workers_;
    auto self = shared_from_this();
    const std::uint64_t generation = generation_;
    foundation::startThread([self, generation] { self->narrowSearchResults(generation); });
}

// shouldStop_ is set only when something runs, but the generation always moves on.
void EventFinder::cancel() {
    if (isActive()) shouldStop_ = true;
    // Whatever the stopped jobs still report belongs to a search nobody waits for.
    ++generation_;
}

// The generation is compared when the call runs on the main thread, not when it is posted.
// Capturing self keeps the finder alive until then.
void EventFinder::report(std::uint64_t generation,
                         std::function<void(EventFinderController&)> call) {
    auto self = shared_from_this();
    foundation::onMain([self, generation, call = std::move(call)] {
        if (self->generation_ != generation) return;
        // Read here on the main thread, without the lock that the jobs take.
        if (EventFinderController* controller = self->controller_) call(*controller);
    });
}

// Each hit joins workingSet_ at once, which is what narrowing retests, but it reaches the
// controller in batches. A batch of another generation is flushed first, so no batch ever mixes
// generations. The 256th pending hit triggers a flush.
void EventFinder::addHit(std::uint64_t generation, const EventDayPtr& eventDay) {
    foundation::Guard guard(lock_);
    workingSet_.push_back(eventDay);
    if (pendingGeneration_ != generation) reportPendingHitsLocked();
    pendingGeneration_ = generation;
    pendingHits_.push_back(eventDay);
    if (pendingHits_.size() >= kHitBatch) reportPendingHitsLocked();
}

// swap empties pendingHits_ and hands the batch to the call. This runs with lock_ held, as
// withdrawals do, so a hit is posted before any withdrawal of it.
void EventFinder::reportPendingHitsLocked() {
    if (pendingHits_.empty()) return;
    std::vector<EventDayPtr> hits;
    hits.swap(pendingHits_);
    report(pendingGeneration_,
           [hits = std::move(hits)](EventFinderController& c) { c.searchFoundEvents(hits); });
}

void EventFinder::reportPendingHits() {
    foundation::Guard guard(lock_);
    reportPendingHitsLocked();
}

// isRunning_ is cleared last, so the wait in startFinding ends only after this job's final reports
// have been posted.
void EventFinder::endOfSearchJob(std::uint64_t generation) {
    reportPendingHits();
    // A narrowing job still running reports the completion when it ends.
    if (workers_ < 1) report(generation, [](EventFinderController& c) { c.searchComplete(); });
    isRunning_ = false;
}

// The UID is kept only when filtering by calendar and it names a calendar of the sources.
// Otherwise passes falls back to the title.
EventFinder::Criteria EventFinder::criteria() const {
    foundation::Guard guard(lock_);
    // The typed accessors store the default of a missing key in our copy.
    appPref options = searchOptions_;
    Criteria c;
    c.text = searchString_;
    c.filterEventType = options.boolForKey(kFilterForEventType);
    c.eventType = options.intForKey(kEventType);
    c.filterRecurrence = options.boolForKey(kFilterForRecurrenceType);
    c.recurrenceType = options.intForKey(kRecurrenceType);
    c.filterCalendar = options.boolForKey(kFilterForCalendar);
    const QVariant title = options.object(kCalendar);
    if (title.isValid()) c.calendarTitle = title.toString();
    const QString uid = options.object(kCalendarUID).toString();
    if (c.filterCalendar && !uid.isEmpty()) {
        const auto sources = YearViewEventLoader::calendarSources();
        if (sources && sources->calendarWithUID(uid)) c.calendarUID = uid;
    }
    c.inTitle = options.boolForKey(kSearchInTitle);
    c.inLocation = options.boolForKey(kSearchInLocation);
    c.inAttendees = options.boolForKey(kSearchInAttendees);
    c.inNotes = options.boolForKey(kSearchInNotes);
    c.inUid = options.boolForKey(kSearchInUid);
    return c;
}

// Each record costs one atomic read; the criteria are rebuilt under the lock only on a change. For
// example, a job holding version 3 sees 4 after narrowSearch and rebuilds c at its next record.
void EventFinder::refresh(Criteria& c, int& version) const {
    const int now = criteriaVersion_;
    if (now == version) return;
    version = now;
    c = criteria();
}

// The criteria are read afresh, under the lock, on every call.
bool EventFinder::internalEventPassesFilter(const EventDayPtr& eventDay) const {
    return passes(criteria(), eventDay);
}

// The filters reject first; then the text must be found in at least one enabled field. An empty
// text passes nothing, and neither does a record without an event.
bool EventFinder::passes(const Criteria& c, const EventDayPtr& r) {
    if (!r || !r->event()) return false;
    const calstore::Event& event = *r->event();
    const std::shared_ptr<Calendar>& calendar = r->calendar();
    if (c.filterEventType) {
        // Codes: 0 is all-day, 1 is a birthday calendar, 2 is a holiday calendar, 3 is a mark, and
        // 4 is a location of exactly "Zolt:Notes". Any other value applies no event-type filter.
        switch (c.eventType) {
            case 0:
                if (!r->fulldayEvent()) return false;
                break;
            case 1:
                if (!calendar || calendar->calendarType() != Calendar::kTypeBirthday) return false;
                break;
            case 2:
                if (!calendar || calendar->calendarType() != Calendar::kTypeHoliday) return false;
                break;
            case 3:
                if (!r->isMark()) return false;
                break;
            case 4:
                if (event.location() != EventDay::kZoltPrefix + QStringLiteral("Notes"))
                    return false;
                break;
            default:
                break;
        }
    }
    // 0 keeps only events that do not recur. Values 1 to 4 require a rule whose type is one less,
    // so 2 needs rule type 1. Other values apply no filter.
    if (c.filterRecurrence) {
        const auto& rule = event.recurrenceRule();
        if (c.recurrenceType == 0) {
            if (rule) return false;
        } else if (c.recurrenceType >= 1 && c.recurrenceType <= 4) {
            if (!rule || int(rule->recurrenceType()) != c.recurrenceType - 1) return false;
        }
    }
    if (c.filterCalendar) {
        if (!calendar) return false;
        if (!c.calendarUID.isEmpty()) {
            if (calendar->uid() != c.calendarUID) return false;
        } else if (!c.calendarTitle || calendar->title() != *c.calendarTitle) {
            return false;
        }
    }
    if (c.text.isEmpty()) return false;
    if (c.inTitle && containsText(event.title(), c.text)) return true;
    // Mark locations are never searched as text, so their prefix matches nothing.
    if (c.inLocation && !EventDay::isMarkLocation(event.location()) &&
        containsText(event.location(), c.text))
        return true;
    if (c.inAttendees) {
        for (const calstore::AttendeePtr& attendee : event.attendees()) {
            if (!attendee) continue;
            if (containsText(attendee->commonName(), c.text) ||
                containsText(attendee->address().toString(), c.text))
                return true;
        }
    }
    if (c.inNotes && containsText(event.notes(), c.text)) return true;
    if (c.inUid && containsText(event.uid(), c.text)) return true;
    return false;
}

// The working set is cleared first. The stop flag is tested after each record and before each day
// and month, so a stop ends the job within one record.
void EventFinder::quickFind(std::uint64_t generation, const std::vector<YearViewTargetPtr>& pages) {
    {
        foundation::Guard guard(lock_);
        workingSet_.clear();
    }
    int version = criteriaVersion_;
    Criteria c = criteria();
    for (const YearViewTargetPtr& page : pages) {
        if (!page) continue;
        for (int month = 1; month <= 12 && !shouldStop_; ++month) {
            for (int day = 1; day <= 31 && !shouldStop_; ++day) {
                const YearViewTarget::EventListPtr list = page->eventsForDayAndMonth(day, month);
                // A day with a null list is skipped.
                if (!list) continue;
                for (const EventDayPtr& record : *list) {
                    refresh(c, version);
                    if (passes(c, record)) addHit(generation, record);
                    if (shouldStop_) break;
                }
            }
            reportPendingHits();  // the month's hits show while the next is read
        }
        if (shouldStop_) break;
    }
    endOfSearchJob(generation);
}

// There is one query per year. For example, 15 Mar 2023 to 10 Feb 2025 gives three spans: 15 Mar
// to 31 Dec 2023, all of 2024, and 1 Jan to 10 Feb 2025.
void EventFinder::calendarFind(std::uint64_t generation) {
    MyDatePtr from;
    MyDatePtr to;
    StoreQuery query;
    {
        foundation::Guard guard(lock_);
        from = searchOptions_.dateForKey(kSearchFrom);
        to = searchOptions_.dateForKey(kSearchTo);
        query = storeQuery_;
        workingSet_.clear();
    }
    if (!query)
        query = [](const calstore::EventPredicate& p) {
            return MyEventStore::eventsWithPredicate(p);
        };
    const auto sources = YearViewEventLoader::calendarSources();
    QList<calstore::CalendarPtr> calendars;
    if (sources)
        for (const CalendarPtr& calendar : sources->allCalendars())
            if (calendar && calendar->calendar()) calendars << calendar->calendar();
    int version = criteriaVersion_;
    Criteria c = criteria();
    const int firstYear = from->yearNum();
    const int lastYear = to->yearNum();
    for (int year = firstYear; year <= lastYear && !shouldStop_; ++year) {
        const MyDatePtr startDay =
            year == firstYear ? from : MyDate::dateWithDayMonthYear(1, 1, year);
        const MyDatePtr endDay = year == lastYear ? to : MyDate::dateWithDayMonthYear(31, 12, year);
        const QDateTime start = startDay->startOfDay()->nsDate();
        const QDateTime end = endDay->endOfDay()->nsDate().addSecs(-59);  // 23:59:00
        QString failure;
        // A year whose query throws is logged, and the search goes on with the next year; hits
        // already added stay.
        try {
            const QList<calstore::EventPtr> events = query(
                MyEventStore::eventPredicateWithStartDateEndDateCalendars(start, end, calendars));
            for (const calstore::EventPtr& event : events) {
                const EventDayPtr record = EventDay::eventDayFromCalEvent(event);
                // The calendar is set from the sources by UID, for the type, UID and title
                // filters. When no calendar is found it stays null, which fails any calendar,
                // birthday or holiday filter.
                if (record && sources && event && event->calendar())
                    record->setCalendar(sources->calendarWithUID(event->calendar()->uid()));
                refresh(c, version);
                if (passes(c, record)) addHit(generation, record);
                if (shouldStop_) break;
            }
        } catch (const calstore::StoreError& error) {
            failure = error.reason();
        } catch (const std::exception& error) {
            failure = QString::fromUtf8(error.what());
        }
        reportPendingHits();  // the year's hits show while the next is queried
        if (!failure.isNull())
            foundation::log(QStringLiteral("ERROR: querying events failed with exception ") +
                            failure);
    }
    endOfSearchJob(generation);
}

// Only a copy of the working set is tested, so addHit and other jobs can go on while this one runs
// without the lock.
void EventFinder::narrowSearchResults(std::uint64_t generation) {
    if (beforeNarrowing) beforeNarrowing();
    int version = criteriaVersion_;
    Criteria c = criteria();
    const std::vector<EventDayPtr> copy = workingSet();
    // The hits are tested without the lock and withdrawn a slice at a time:
    // each slice leaves the working set in one pass and reaches the main
    // thread in one call, so neither side ever waits long for the other. A
    // slice goes at most every kWithdrawalSpacing, so that narrowing a long
    // list costs a few passes over it, not one per few hundred hits.
    std::vector<EventDayPtr> failing;
    auto lastWithdrawal = std::chrono::steady_clock::now();
    // A set of pointers lets the erase make one pass over workingSet_. Pending hits are flushed
    // before the withdrawal is posted.
    const auto withdraw = [&] {
        if (failing.empty()) return;
        std::unordered_set<const EventDay*> gone;
        gone.reserve(failing.size());
        for (const EventDayPtr& record : failing) gone.insert(record.get());
        foundation::Guard guard(lock_);
        std::erase_if(workingSet_, [&](const EventDayPtr& r) { return gone.count(r.get()) > 0; });
        reportPendingHitsLocked();  // the hits reach the list before their withdrawal
        report(generation, [records = std::move(failing)](EventFinderController& ctl) {
            ctl.invalidateFoundEvents(records);
        });
        failing.clear();
    };
    for (const EventDayPtr& record : copy) {
        refresh(c, version);
        if (!passes(c, record)) failing.push_back(record);
        // Both conditions must hold, so failing may grow past 256 until 50 ms have passed since
        // the last withdrawal.
        if (failing.size() >= kHitBatch &&
            std::chrono::steady_clock::now() - lastWithdrawal >= kWithdrawalSpacing) {
            withdraw();
            lastWithdrawal = std::chrono::steady_clock::now();
        }
        if (shouldStop_) break;
    }
    withdraw();
    // The last narrowing job to finish flushes pending hits and reports completion.
    if (--workers_ < 1) {
        reportPendingHits();
        report(generation, [](EventFinderController& ctl) { ctl.searchComplete(); });
    }
}
