#pragma once

#include <QDateTime>
#include <QTimeZone>

#include <atomic>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace calstore::detail {

// One instant as a date-time in a zone, with what the date-time answers to
// isValid() and toMSecsSinceEpoch(): the events copy those too, and reading
// them here, where nothing is written once made, is cheaper than asking a
// date-time that the events of every thread share.
struct Instant {
    QDateTime dateTime;
    qint64 msecs = 0;
    bool valid = false;

    static Instant of(qint64 utcSecs, const QTimeZone& zone) {
        Instant made;
        made.dateTime = QDateTime::fromSecsSinceEpoch(utcSecs, zone);
        made.msecs = made.dateTime.toMSecsSinceEpoch();
        made.valid = made.dateTime.isValid();
        return made;
    }
};

// The date-times of the quarter hours of one zone, for the process, read by
// every thread without a lock: most instants of a year's events are quarter
// hours. An event made by a query holds the grid and its instant in seconds
// (see Event), and the date-time of a quarter hour is made only when someone
// first asks for it, then kept for every event and thread that asks again:
// making a date-time in a named zone asks the system's zone database, and
// most events of a page are drawn from their seconds without ever being asked
// for theirs. The grid is laid out in blocks of weeks as they are first
// needed, up to a bound, so that a query over decades does not keep a table
// of all of them.
class QuarterHourGrid final {
public:
    static constexpr qint64 kSlotSeconds = 900;
    // The grid of `zone`, the same for every caller until another zone is
    // asked for; then a new grid takes its place (those who hold the old one
    // keep it as long as they hold it).
    static std::shared_ptr<QuarterHourGrid> forZone(const QTimeZone& zone);

    explicit QuarterHourGrid(QTimeZone zone);
    ~QuarterHourGrid();
    QuarterHourGrid(const QuarterHourGrid&) = delete;
    QuarterHourGrid& operator=(const QuarterHourGrid&) = delete;

    const QTimeZone& zone() const { return zone_; }
    // Whether `utcSecs` is a quarter hour the grid holds (its block laid out
    // now if need be). A date-time the grid holds is valid, and its
    // milliseconds are utcSecs * 1000.
    bool holds(qint64 utcSecs);
    // The date-time of a quarter hour the grid holds (made at the first call;
    // it lives as long as the grid).
    const QDateTime& dateTimeAt(qint64 utcSecs);
    // How many blocks are laid out, and how many date-times made.
    int blocks() const { return blocks_.load(std::memory_order_relaxed); }
    int made() const { return made_.load(std::memory_order_relaxed); }

    // Slots per block (about six weeks) and the most blocks one grid lays out
    // (about four years of quarter hours).
    static constexpr qint64 kBlockSlots = 4096;
    static constexpr int kMaxBlocks = 36;

private:
    struct Block;
    Block* blockAt(qint64 index);
    // The block and the slot in it of a quarter hour, or -1 when none.
    static qint64 slotOf(qint64 utcSecs);

    const QTimeZone zone_;
    const bool zoneValid_;
    // The blocks from 1900 to 2200, each null until laid out.
    std::unique_ptr<std::atomic<Block*>[]> table_;
    std::atomic<int> blocks_{0};
    std::atomic<int> made_{0};
};

// The instants of queries as date-times in the store's zone. Making a
// date-time in a named zone asks the system's zone database, which costs far
// more than the rest of an event (and takes a lock of Qt's zone data, so that
// threads making them at once wait for one another); the occurrences of a year
// share few distinct instants (the quarter hours of its days), so each is made
// once and the events share it (a date-time is an implicitly shared value).
// Quarter hours come from the process's grid of the zone; other instants are
// kept by each thread for itself, and those made by any thread are kept for
// the process, so that the threads of one query, and the queries one after the
// other of a job (one per calendar of a page), find what the others made.
class ZoneInstants final {
public:
    explicit ZoneInstants(const QTimeZone& zone)
        : grid_(QuarterHourGrid::forZone(zone)), made_(madeOnThisThread(zone)) {}
    Instant at(qint64 utcSecs) {
        if (grid_->holds(utcSecs)) {
            Instant onGrid;
            onGrid.dateTime = grid_->dateTimeAt(utcSecs);
            onGrid.msecs = utcSecs * 1000;
            onGrid.valid = true;
            return onGrid;
        }
        return beside(utcSecs);
    }
    // The instant from the tables beside the grid, which a later call may
    // empty: a reference to it holds only until then.
    const Instant& beside(qint64 utcSecs) {
        auto it = made_.instants.find(utcSecs);
        if (it == made_.instants.end())
            it = made_.instants.emplace(utcSecs, madeForProcess(made_.zone, utcSecs)).first;
        return it->second;
    }
    const std::shared_ptr<QuarterHourGrid>& grid() const { return grid_; }

private:
    struct Made {
        QTimeZone zone;
        std::unordered_map<qint64, Instant> instants;
    };
    // Enough for a few years of quarter hours; a table that holds more starts
    // again rather than growing without end.
    static constexpr size_t kMaxKept = 1 << 16;

    static Made& madeOnThisThread(const QTimeZone& zone);
    static Instant madeForProcess(const QTimeZone& zone, qint64 utcSecs);

    std::shared_ptr<QuarterHourGrid> grid_;
    Made& made_;
};

}  // namespace calstore::detail
