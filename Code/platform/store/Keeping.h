#pragma once

namespace calstore {

// What a store holds of its files, chosen when it is opened.
//
// AllSeries: every series and task as read, for the window, its queries and
// its writes.
//
// SeriesWithAlarms: what reminding needs and no more, for a process that
// only reminds. The series that carry an alarm (on their own or on an
// occurrence changed on its own) are held as read; of every other file only
// its name, its UID and its identity on disk, so that a later look reads it
// again once it changed (an alarm added by another program is found) and
// never before. Such a store writes nothing at all: saves and removals are
// refused, the store's index is neither read nor written (the window trusts
// it to hold every series), and the interrupted writes and temporary files
// of other processes are left to the store that writes.
enum class Keeping { AllSeries, SeriesWithAlarms };

}  // namespace calstore
