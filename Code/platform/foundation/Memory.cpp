#include "platform/foundation/Memory.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <utility>

#include <sys/mman.h>
#include <unistd.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace foundation {

void releaseFreedMemory() {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

void returnLargeBlocksWhenFreed() {
#if defined(__GLIBC__)
    mallopt(M_MMAP_THRESHOLD, kLargeBlockBytes);
#endif
}

void limitThreadHeaps(int heaps) {
#if defined(__GLIBC__)
    mallopt(M_ARENA_MAX, heaps);
#else
    (void)heaps;
#endif
}

namespace {

std::atomic<bool> largeThreadHeaps{false};

// The allocator's heap of a thread other than the main one is a span of
// this size (twice its largest bound for blocks taken on their own) reserved
// on a boundary of its size, and grown within it as needed; a thread's blocks
// lie in the span of its heap.
constexpr uintptr_t kThreadHeapSpan = uintptr_t(2) * 4 * 1024 * 1024 * sizeof(long);

}  // namespace

void takeThreadHeapsInLargePages() {
#if defined(__GLIBC__) && defined(MADV_HUGEPAGE)
    // Each heap grows in steps of several large pages, so that most of a
    // step's pages can be taken whole.
    mallopt(M_TOP_PAD, int(8 * LargeBlock::kPageBytes));
    largeThreadHeaps = true;
#endif
}

void takeThreadHeapInLargePages() {
#if defined(__GLIBC__) && defined(MADV_HUGEPAGE)
    if (!largeThreadHeaps.load(std::memory_order_relaxed)) return;
    void* probe = std::malloc(1);
    if (!probe) return;
    const auto address = reinterpret_cast<uintptr_t>(probe);
    std::free(probe);
    // The main heap lies below the program's break; it is left as it is.
    if (address < reinterpret_cast<uintptr_t>(::sbrk(0))) return;
    const uintptr_t span = address & ~(kThreadHeapSpan - 1);
    // Only a wish, for the span as far as it is the heap's; asked again of a
    // heap that has it already, it changes nothing.
    ::madvise(reinterpret_cast<void*>(span), size_t(kThreadHeapSpan), MADV_HUGEPAGE);
#endif
}

LargeBlock::LargeBlock(size_t capacity) {
    if (capacity == 0) return;
    // Whole 2 MiB pages on a 2 MiB boundary: more is asked for, and what lies
    // outside the aligned part given back at once.
    const size_t pages = (capacity + kPageBytes - 1) / kPageBytes * kPageBytes;
    void* asked = ::mmap(nullptr, pages + kPageBytes, PROT_READ | PROT_WRITE,
                         MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (asked == MAP_FAILED) return;
    char* start = static_cast<char*>(asked);
    const auto address = reinterpret_cast<uintptr_t>(start);
    char* aligned = start + (kPageBytes - address % kPageBytes) % kPageBytes;
    if (aligned > start) ::munmap(start, size_t(aligned - start));
    char* const end = start + pages + kPageBytes;
    if (end > aligned + pages) ::munmap(aligned + pages, size_t(end - (aligned + pages)));
#if defined(MADV_HUGEPAGE)
    // Only a wish: without it the block is made of small pages, as any other.
    ::madvise(aligned, pages, MADV_HUGEPAGE);
#endif
    data_ = aligned;
    capacity_ = capacity;
    mapped_ = pages;
}

LargeBlock::~LargeBlock() {
    release();
}

LargeBlock::LargeBlock(LargeBlock&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      capacity_(std::exchange(other.capacity_, 0)),
      size_(std::exchange(other.size_, 0)),
      mapped_(std::exchange(other.mapped_, 0)) {}

LargeBlock& LargeBlock::operator=(LargeBlock&& other) noexcept {
    if (this != &other) {
        release();
        data_ = std::exchange(other.data_, nullptr);
        capacity_ = std::exchange(other.capacity_, 0);
        size_ = std::exchange(other.size_, 0);
        mapped_ = std::exchange(other.mapped_, 0);
    }
    return *this;
}

void LargeBlock::release() {
    if (data_) ::munmap(data_, mapped_);
    data_ = nullptr;
    capacity_ = size_ = mapped_ = 0;
}

}  // namespace foundation
