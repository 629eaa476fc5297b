// Large blocks go back to the system as soon as they are freed: a burst of
// them freed under a small block that stays does not keep the process large.
#include "platform/foundation/Memory.h"

#include <QFile>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

namespace {

// The process's resident size in KiB, from /proc.
long residentKiB() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}

// A block of the C allocator, filled so that it is resident.
using Block = std::unique_ptr<char, void (*)(void*)>;
Block allocate(size_t size) {
    Block block(static_cast<char*>(std::malloc(size)), &std::free);
    if (block) std::memset(block.get(), 1, size);
    return block;
}

TEST(MemoryTest, LargeBlocksFreedUnderASmallOneThatStaysLeaveTheProcess) {
    foundation::returnLargeBlocksWhenFreed();
    // One block freed first: left to itself, the allocator would take every
    // later block of its size from its heap.
    constexpr size_t kBlock = 2 * 1024 * 1024;
    static_assert(kBlock >= size_t(foundation::kLargeBlockBytes));
    ASSERT_TRUE(allocate(kBlock));

    std::vector<Block> blocks;
    for (int i = 0; i < 64; ++i) {
        blocks.push_back(allocate(kBlock));
        ASSERT_TRUE(blocks.back());
    }
    // A small block after them stays, so that the heap's top cannot shrink.
    const Block pin = allocate(64);
    ASSERT_TRUE(pin);
    const long full = residentKiB();
    blocks.clear();
    const long freed = residentKiB();
    ASSERT_GT(full, 0);
    // 128 MiB were resident; at least most of it is gone again.
    EXPECT_LT(freed, full - 100 * 1024) << "resident " << full << " KiB, then " << freed << " KiB";
}

// Whether the system hands out 2 MiB pages to memory that asks for them.
bool largePagesOnRequest() {
    QFile mode(QStringLiteral("/sys/kernel/mm/transparent_hugepage/enabled"));
    if (!mode.open(QIODevice::ReadOnly)) return false;
    return !mode.readAll().contains("[never]");
}

// The flags of the mapping that holds `address`, from /proc.
QByteArray mappingFlags(const void* address) {
    QFile maps(QStringLiteral("/proc/self/smaps"));
    if (!maps.open(QIODevice::ReadOnly)) return {};
    const auto at = reinterpret_cast<uintptr_t>(address);
    bool inside = false;
    for (const QByteArray& line : maps.readAll().split('\n')) {
        const qsizetype dash = line.indexOf('-');
        const qsizetype space = line.indexOf(' ');
        if (dash > 0 && space > dash && !line.startsWith("VmFlags")) {
            bool ok1 = false, ok2 = false;
            const auto from = uintptr_t(line.left(dash).toULongLong(&ok1, 16));
            const auto to = uintptr_t(line.mid(dash + 1, space - dash - 1).toULongLong(&ok2, 16));
            if (ok1 && ok2) inside = from <= at && at < to;
        } else if (inside && line.startsWith("VmFlags:")) {
            return line.mid(8).trimmed();
        }
    }
    return {};
}

TEST(MemoryTest, LargeBlocksHoldTheirWholeCapacityOnLargePageBoundaries) {
    constexpr size_t kMiB = 1024 * 1024;
    for (const size_t capacity : {size_t(1), size_t(4097), 2 * kMiB, 2 * kMiB + 1, 5 * kMiB + 3}) {
        SCOPED_TRACE(capacity);
        foundation::LargeBlock moved;
        {
            foundation::LargeBlock block(capacity);
            ASSERT_FALSE(block.isNull());
            EXPECT_EQ(block.capacity(), capacity);
            EXPECT_EQ(block.size(), 0U);
            EXPECT_EQ(
                reinterpret_cast<uintptr_t>(block.data()) % foundation::LargeBlock::kPageBytes, 0U);
            // Fresh memory reads as zeros, and every byte of it can be written.
            EXPECT_EQ(block.data()[0], 0);
            EXPECT_EQ(block.data()[capacity - 1], 0);
            std::memset(block.data(), 7, capacity);
            block.setSize(capacity + 10);  // never more than it holds
            EXPECT_EQ(block.size(), capacity);
            moved = std::move(block);
        }
        // The block moved from gave nothing back as it went.
        ASSERT_FALSE(moved.isNull());
        EXPECT_EQ(moved.size(), capacity);
        EXPECT_EQ(moved.data()[capacity - 1], 7);
        if (largePagesOnRequest() && capacity >= 2 * kMiB) {
            const QByteArray flags = mappingFlags(moved.data());
            EXPECT_TRUE(flags.split(' ').contains("hg")) << flags.constData();
        }
    }
    EXPECT_TRUE(foundation::LargeBlock(0).isNull());
}

TEST(MemoryTest, ThreadHeapsAreAskedForInLargePages) {
    if (!largePagesOnRequest()) GTEST_SKIP() << "the system hands out no large pages";
    foundation::takeThreadHeapsInLargePages();
    // A thread of its own: its heap is not the main one.
    QByteArray flags;
    std::thread([&flags] {
        foundation::takeThreadHeapInLargePages();
        const Block block = allocate(64 * 1024);
        flags = mappingFlags(block.get());
    }).join();
    EXPECT_TRUE(flags.split(' ').contains("hg")) << flags.constData();
}

}  // namespace
