#include "sources/PurgeJob.h"

#include "data/EventDay.h"
#include "data/MyDate.h"
#include "data/MyEventStore.h"
#include "data/YearViewEventLoader.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"

#include <QHash>

namespace {

using Loader = YearViewEventLoader;

// A marker event's location: the prefix and a 32-character marker identifier.
constexpr int kMarkLocationLength = 37;

QDateTime startOfYear(int year) {
    return MyDate::dateWithDayMonthYear(1, 1, year)->nsDate();
}

QDateTime endOfYear(int year) {
    return MyDate::dateWithDayMonthYear(1, 1, year)->lastDayInYear()->endOfDay()->nsDate();
}

// The base year's years on the searched side of it, ascending.
std::pair<int, int> wholeYears(const PurgeJob::Choice& choice, int baseYear) {
    switch (choice.timeType) {
        case PurgeJob::kUpToDate:
            return {baseYear - PurgeJob::kYearsAround, baseYear - 1};
        case PurgeJob::kFromDate:
            return {baseYear + 1, baseYear + PurgeJob::kYearsAround};
        default:
            return {baseYear - PurgeJob::kYearsAround, baseYear + PurgeJob::kYearsAround};
    }
}

int baseYearOf(const PurgeJob::Choice& choice, int currentYear) {
    return choice.timeType == PurgeJob::kAllYears ? currentYear : MyDate(choice.date).yearNum();
}

void announceDeleted(const QString& uid, const void* sender) {
    foundation::NotificationCenter::defaultCenter().post(
        Loader::eventDataChangedNotification, sender,
        {{Loader::kEventKey, QVariant::fromValue(calstore::EventPtr())},
         {Loader::kChangesKey, QStringLiteral("deleted")},
         {Loader::kUIDKey, uid},
         {Loader::kOriginKey, Loader::kOriginZolt}});
}

// The series of that UID as the store holds it now (its first occurrence).
calstore::EventPtr storedSeries(const QString& uid) {
    try {
        return MyEventStore::eventWithUIDOccurrence(uid, QDateTime());
    } catch (const std::exception&) {
        return nullptr;
    }
}

}  // namespace

// One series (or single event) found: its earliest occurrence found, which
// stands for it in the removal.
struct PurgeJob::Found {
    calstore::EventPtr earliest;
};

std::vector<PurgeJob::TimeSpan> PurgeJob::spans(const Choice& choice, int currentYear) {
    const int base = baseYearOf(choice, currentYear);
    const auto [first, last] = wholeYears(choice, base);
    std::vector<TimeSpan> result;
    for (int year = first; year <= last; ++year)
        result.push_back({startOfYear(year), endOfYear(year)});
    if (choice.timeType == kUpToDate) result.push_back({startOfYear(base), choice.date});
    if (choice.timeType == kFromDate) result.push_back({choice.date, endOfYear(base)});
    return result;
}

bool PurgeJob::chooses(const QString& location, const Choice& choice) {
    const bool ours = location.startsWith(EventDay::kZoltPrefix);
    if (choice.marks && ours && location.size() == kMarkLocationLength) return true;
    if (choice.notes && location == Loader::kNotesLocation) return true;
    return choice.events && !ours;
}

std::vector<PurgeJob::Found> PurgeJob::find(const calstore::CalendarPtr& calendar,
                                            const Choice& choice, int currentYear,
                                            const Progress& progress) {
    std::vector<Found> found;
    QHash<QString, size_t> indexOfUid;
    for (const TimeSpan& span : spans(choice, currentYear)) {
        const auto events =
            Loader::queryGuarded(MyEventStore::eventPredicateWithStartDateEndDateCalendars(
                span.start, span.end, {calendar}));
        if (!events) continue;  // logged; the other spans still count
        for (const calstore::EventPtr& event : *events) {
            if (!event || !chooses(event->location(), choice)) continue;
            // A series is found through many occurrences; it is handled once,
            // from its earliest one in the range.
            const auto known = indexOfUid.constFind(event->uid());
            if (known != indexOfUid.cend()) {
                Found& entry = found[*known];
                if (event->startDate() < entry.earliest->startDate()) entry.earliest = event;
                continue;
            }
            indexOfUid.insert(event->uid(), found.size());
            found.push_back({event});
            if (progress.found) progress.found(int(found.size()));
        }
    }
    return found;
}

QVariantMap PurgeJob::run(const calstore::CalendarPtr& calendar, const Choice& choice,
                          int currentYear, const Progress& progress, const void* sender) {
    QVariantMap changes;
    const std::vector<Found> found =
        calendar ? find(calendar, choice, currentYear, progress) : std::vector<Found>();
    const int total = int(found.size());
    if (progress.removing) progress.removing(total);
    int done = 0;
    for (const Found& entry : found) {
        purgeSeries(entry, choice, changes, sender);
        if (progress.removed) progress.removed(++done, total);
    }
    return changes;
}

void PurgeJob::purgeSeries(const Found& found, const Choice& choice, QVariantMap& changes,
                           const void* sender) {
    const calstore::EventPtr& event = found.earliest;
    const QString uid = event->uid();
    const QString words = QStringLiteral("deleting event");
    // What went is announced after the store took it; what stays is read again.
    auto removed = [&](bool ok) {
        changes.insert(uid, ok ? Loader::kEventDeleted : Loader::kEventChanged);
        if (ok) announceDeleted(uid, sender);
    };

    if (!event->isRecurring() || choice.timeType == kAllYears) {
        removed(Loader::removeEventGuarded(event, words, calstore::Span::AllEvents));
        return;
    }

    // Up to the date, or from it on: each occurrence is judged by its own
    // start, and what stays keeps its times, texts and exclusions.
    const bool before = choice.timeType == kUpToDate;
    if (!Loader::removeOccurrencesGuarded(event, choice.date, before, words)) {
        removed(false);
        return;
    }
    if (storedSeries(uid))
        changes.insert(uid, Loader::kEventChanged);
    else
        removed(true);
}
