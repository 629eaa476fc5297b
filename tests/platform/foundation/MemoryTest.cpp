// Large blocks go back to the system as soon as they are freed: a burst of
// them freed under a small block that stays does not keep the process large.
#include "platform/foundation/Memory.h"

#include <QFile>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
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

}  // namespace
