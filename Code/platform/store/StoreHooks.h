#pragma once

#include "platform/store/EventDetails.h"
#include "platform/store/RecurrenceExpander.h"
#include "platform/store/Series.h"
#include "platform/store/SeriesReader.h"
#include "platform/store/StoreIndex.h"
#include "platform/store/StoreIntent.h"
#include "platform/store/StoreSnapshot.h"
#include "platform/store/StoreWatcher.h"
#include "platform/store/Timing.h"
#include "platform/store/ZoneInstants.h"

// The parts of the store's inside that its tests, the benchmarks and the
// fuzzer drive directly, each named here on purpose; the program itself goes
// through Store and the other public classes only and never includes this.
namespace calstore::hooks {

// One file's text read as the store reads it: the series (or task) it gives,
// and how that series' occurrences are made.
using detail::Component;
using detail::Details;
using detail::Duration;
using detail::ExtraDate;
using detail::FileStamp;
using detail::Occurrence;
using detail::Series;
using detail::SeriesReader;
using detail::TaskRecord;
using detail::Timing;

// A rule as the store walks it, and the walk itself.
using detail::RecurrenceExpander;
using detail::RuleFields;

// The date-times a query's events share: a zone's quarter hours and the rest.
using detail::QuarterHourGrid;
using detail::ZoneInstants;

// What one reading of the store's folders holds, and the files a lean
// reading sets aside.
using detail::CalendarFolder;
using detail::SetAside;
using detail::SetAsideTable;
using detail::StoreSnapshot;

// The index a start reads in place of unchanged files: its path, bytes,
// reading and writing, and the margins that make its timing testable.
using detail::StoreIndex;

// The record of a write in progress, which the next start finishes or undoes.
using detail::IntentChange;
using detail::StoreIntent;

// How often the store looks at its folders when their notices may be lost.
constexpr int kRescanMilliseconds = detail::StoreWatcher::kRescanMilliseconds;

}  // namespace calstore::hooks
