/*
 * Builds the date-times of instants in one zone so that each is made from the zone database only
 * once. Quarter hours from 1900 to 2200 sit in a process-wide grid whose blocks are laid out as
 * they are first needed, and a slot is read without a lock once its flag is set. Other instants go
 * to a per-thread table backed by a locked process table, and each table starts over on a new zone
 * or when it passes its bound.
 */
#include "platform/store/ZoneInstants.h"

#include "platform/foundation/NeverDestroyed.h"
#include "platform/store/CivilTime.h"

#include <mutex>

namespace calstore::detail {

namespace {

// 4096 slots of 900 seconds make 3,686,400 seconds, about 42.7 days per block.
constexpr qint64 kBlockSeconds = QuarterHourGrid::kBlockSlots * QuarterHourGrid::kSlotSeconds;
// The grid's span: 1900 to 2200, in whole blocks from its first second.
const qint64 kGridStart = civil::daysFromCivil(1900, 1, 1) * civil::kSecondsPerDay;
// The 109,573 days from 1900 to 2200 are 2568 whole blocks and a part, and the +1 keeps the part,
// giving 2569.
const qint64 kGridBlocks =
    (civil::daysFromCivil(2200, 1, 1) * civil::kSecondsPerDay - kGridStart) / kBlockSeconds + 1;

}  // namespace

struct QuarterHourGrid::Block {
    std::atomic<bool> made[kBlockSlots] = {};
    QDateTime dateTimes[kBlockSlots];
    // Taken only to make a date-time.
    std::mutex making;
};

QuarterHourGrid::QuarterHourGrid(QTimeZone zone)
    : zone_(std::move(zone)),
      zoneValid_(zone_.isValid()),
      table_(new std::atomic<Block*>[size_t(kGridBlocks)]) {
    for (qint64 i = 0; i < kGridBlocks; ++i) table_[size_t(i)].store(nullptr);
}

QuarterHourGrid::~QuarterHourGrid() {
    for (qint64 i = 0; i < kGridBlocks; ++i) delete table_[size_t(i)].load();
}

std::shared_ptr<QuarterHourGrid> QuarterHourGrid::forZone(const QTimeZone& zone) {
    struct Current {
        std::mutex mutex;
        std::shared_ptr<QuarterHourGrid> grid;
    };
    static foundation::NeverDestroyed<Current> current;  // outlives every thread that asks
    std::lock_guard<std::mutex> lock(current->mutex);
    // A zone other than the current grid's replaces it for later callers, and the old grid lives
    // on while anyone holds it.
    if (!current->grid || current->grid->zone() != zone)
        current->grid = std::make_shared<QuarterHourGrid>(zone);
    return current->grid;
}

QuarterHourGrid::Block* QuarterHourGrid::blockAt(qint64 index) {
    std::atomic<Block*>& slot = table_[size_t(index)];
    if (Block* block = slot.load(std::memory_order_acquire)) return block;
    // Past the bound no new block is made, so holds() answers false and the instant goes to the
    // tables beside the grid.
    if (blocks_.load(std::memory_order_relaxed) >= kMaxBlocks) return nullptr;
    auto made = std::make_unique<Block>();
    Block* expected = nullptr;
    // When threads lay out the same block at once, one wins; the loser's block is freed by its
    // unique_ptr.
    if (slot.compare_exchange_strong(expected, made.get(), std::memory_order_acq_rel)) {
        blocks_.fetch_add(1, std::memory_order_relaxed);
        return made.release();
    }
    return expected;  // another thread laid it out first
}

qint64 QuarterHourGrid::slotOf(qint64 utcSecs) {
    // Only whole quarter hours at or after 1900 have a slot; for example, kGridStart + 3,686,400
    // is slot 4096, the first slot of block 1.
    if (utcSecs % kSlotSeconds != 0 || utcSecs < kGridStart) return -1;
    const qint64 slotIndex = (utcSecs - kGridStart) / kSlotSeconds;
    if (slotIndex / kBlockSlots >= kGridBlocks) return -1;
    return slotIndex;
}

bool QuarterHourGrid::holds(qint64 utcSecs) {
    if (!zoneValid_) return false;
    const qint64 slotIndex = slotOf(utcSecs);
    return slotIndex >= 0 && blockAt(slotIndex / kBlockSlots) != nullptr;
}

const QDateTime& QuarterHourGrid::dateTimeAt(qint64 utcSecs) {
    const qint64 slotIndex = slotOf(utcSecs);
    Q_ASSERT(slotIndex >= 0);
    Block* block = table_[size_t(slotIndex / kBlockSlots)].load(std::memory_order_acquire);
    Q_ASSERT(block);
    const size_t at = size_t(slotIndex % kBlockSlots);
    // The flag is checked again under the lock so that two threads never make the same slot, and
    // the release store lets a later acquire read see the finished date-time.
    if (!block->made[at].load(std::memory_order_acquire)) {
        std::lock_guard<std::mutex> lock(block->making);
        if (!block->made[at].load(std::memory_order_relaxed)) {
            block->dateTimes[at] = QDateTime::fromSecsSinceEpoch(utcSecs, zone_);
            block->made[at].store(true, std::memory_order_release);
            made_.fetch_add(1, std::memory_order_relaxed);
        }
    }
    return block->dateTimes[at];
}

const QDateTime& quarterHourDateTime(QuarterHourGrid* grid, qint64 utcSecs) {
    return grid->dateTimeAt(utcSecs);
}

ZoneInstants::Made& ZoneInstants::madeOnThisThread(const QTimeZone& zone) {
    thread_local Made made;
    // Clearing here empties the table that each ZoneInstants on this thread holds by reference, so
    // it happens only when one is constructed.
    if (made.zone != zone || made.instants.size() > kMaxKept) {
        made.zone = zone;
        made.instants.clear();
    }
    return made;
}

Instant ZoneInstants::madeForProcess(const QTimeZone& zone, qint64 utcSecs) {
    struct Shared {
        std::mutex mutex;
        Made made;
    };
    static foundation::NeverDestroyed<Shared> shared;  // outlives every thread that asks
    {
        std::lock_guard<std::mutex> lock(shared->mutex);
        if (shared->made.zone == zone) {
            const auto it = shared->made.instants.find(utcSecs);
            if (it != shared->made.instants.end()) return it->second;
        }
    }
    // The instant is made outside the lock, so threads waiting on the shared table do not also
    // wait for the zone database.
    Instant instant = Instant::of(utcSecs, zone);
    std::lock_guard<std::mutex> lock(shared->mutex);
    if (shared->made.zone != zone || shared->made.instants.size() > kMaxKept) {
        shared->made.zone = zone;
        shared->made.instants.clear();
    }
    shared->made.instants.emplace(utcSecs, instant);
    return instant;
}

}  // namespace calstore::detail
