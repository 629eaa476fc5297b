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

// The date-times of the quarter hours of one zone, made once for the process
// and read by every thread without a lock: most instants of a year's events
// are quarter hours, and a query's threads would otherwise each look every
// one of them up again. A quarter hour is made by the first thread that needs
// it; a thread that finds another one making it makes its own. The grid is
// laid out in blocks of weeks as they are first needed, up to a bound, so that
// a query over decades does not keep a table of all of them.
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
    // The instant when it is a quarter hour the grid holds (made now if it
    // was not yet); null when it is none, or another thread is making it at
    // this moment.
    const Instant* find(qint64 utcSecs);
    // How many blocks are laid out.
    int blocks() const { return blocks_.load(std::memory_order_relaxed); }

    // Slots per block (about six weeks) and the most blocks one grid lays out
    // (about four years of quarter hours, 1.2 MiB before the date-times).
    static constexpr qint64 kBlockSlots = 4096;
    static constexpr int kMaxBlocks = 36;

private:
    struct Block;
    Block* blockAt(qint64 index);

    const QTimeZone zone_;
    // The blocks from 1900 to 2200, each null until laid out.
    std::unique_ptr<std::atomic<Block*>[]> table_;
    std::atomic<int> blocks_{0};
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
    const Instant& at(qint64 utcSecs) {
        if (const Instant* onGrid = grid_->find(utcSecs)) return *onGrid;
        return beside(utcSecs);
    }
    // The instant when the grid holds it (made now if need be): it lives as
    // long as the grid does. Null when it is none of the grid's.
    const Instant* onGrid(qint64 utcSecs) { return grid_->find(utcSecs); }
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
