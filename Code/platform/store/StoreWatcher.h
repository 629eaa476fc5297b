#pragma once

#include <QString>

#include <memory>

namespace calstore {
class Store;
}

namespace calstore::detail {

class WatchContext;

// Finds what other programs changed under the store's root: watches the root
// and the calendar folders on the main thread, and rescans (on a job of its
// own) after each burst of changes and now and then, comparing every file's
// identity on disk with the index. What it finds goes into the index and out
// as the store's change notifications; the store's own writes, which the index
// knows already, never show up as changes.
class StoreWatcher final {
public:
    // A burst of file events is looked at once it has been quiet this long.
    static constexpr int kQuietMilliseconds = 200;
    // Files written in place show in the folders like renamed ones; a rescan
    // this often finds what no folder told (a change on a network share).
    static constexpr int kRescanMilliseconds = 30000;

    static void start(Store& store);
    // Begins watching a store about to be read on a thread of its own (main
    // thread): the reading has each folder watched before it looks at it
    // (watchBeforeLooking), so that once it has read everything, start()
    // needs to look at the files again only when something changed meanwhile
    // or a folder could not be watched. Answers whether it began.
    static bool startBeforeReading(Store& store);
    // Watches `folder` before the reading looks at it (any thread).
    static void watchBeforeLooking(Store& store, const QString& folder);
    static void stop(Store& store);
    // Rescans on a job of its own, soon; several requests meanwhile give one rescan.
    static void schedule(Store& store);
    static bool rescan(Store& store);
    // The same comparison for a store whose reading took its events from its
    // index and checks its files now (before it is loaded). Sets `stopped`
    // when it ended early because the store's jobs are stopping. Without
    // `tidy` it leaves interrupted writes and stale temporary files alone: the
    // reading that checks its files made them whole a moment before.
    static bool check(Store& store, bool* stopped, bool tidy = true);
    // Watches the current calendar folders (main thread).
    static void updatePaths(Store& store);

private:
    static WatchContext* contextOf(const Store& store);
};

}  // namespace calstore::detail
