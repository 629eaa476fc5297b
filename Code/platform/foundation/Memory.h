#pragma once

#include <cstddef>

namespace foundation {

// Hands the memory freed so far back to the system. Blocks freed on job threads
// stay with the allocator's arena of their thread, and the resident size keeps
// them; a job that has just let go of much (a page's year of entries) calls it,
// so that repeated reloads do not grow the process. Any thread; it takes a few
// milliseconds, so never on the main thread.
void releaseFreedMemory();

// From now on every block of at least kLargeBlockBytes is taken from the system
// on its own and given back the moment it is freed. Otherwise the allocator
// raises that bound to the largest block freed so far, and the big passing
// blocks of a start (a year's events and day entries, the store's index) are
// then cut from its heaps, where what is freed around them stays resident and
// the start's peak stays the process's size. Called once, first thing.
void returnLargeBlocksWhenFreed();
constexpr int kLargeBlockBytes = 256 * 1024;

// From now on the threads share at most `heaps` heaps of the allocator, instead
// of one each for up to eight per core: what a thread frees stays in its heap,
// and a process whose many short jobs each leave a little there (the reminder
// service reading a store on all cores) stays the smaller for it.
void limitThreadHeaps(int heaps);

// From now on the heaps of the allocator that threads other than the main one
// take are asked of the system in 2 MiB pages where it offers them (see
// LargeBlock for why), each once a thread that uses it calls
// takeThreadHeapInLargePages; the threads of foundation call it as they
// start. Each heap may then keep up to a large page more resident. Called
// once, before its threads start, by a program that builds much on many
// threads at its start (the window's, not the reminder service's).
void takeThreadHeapsInLargePages();
// The calling thread's heap, when it is one of those: see above. A system
// call; cheap.
void takeThreadHeapInLargePages();

// A large block of passing bytes (a file read whole and let go soon after),
// taken from the system in 2 MiB pages where it offers them. Fresh memory
// costs a fault at the first touch of each page, several microseconds each on
// a virtual machine whose host keeps the page tables; in 2 MiB pages a block
// of megabytes takes a handful of faults instead of one per 4 KiB, and a pass
// over it misses the address cache less. Zero-filled; given back when
// destroyed. Where the system refuses the memory the block is null.
class LargeBlock final {
public:
    LargeBlock() = default;
    explicit LargeBlock(size_t capacity);
    ~LargeBlock();
    LargeBlock(LargeBlock&& other) noexcept;
    LargeBlock& operator=(LargeBlock&& other) noexcept;
    LargeBlock(const LargeBlock&) = delete;
    LargeBlock& operator=(const LargeBlock&) = delete;

    bool isNull() const { return data_ == nullptr; }
    char* data() { return data_; }
    const char* data() const { return data_; }
    // How many bytes it can hold, and how many of them are in use.
    size_t capacity() const { return capacity_; }
    size_t size() const { return size_; }
    void setSize(size_t size) { size_ = size < capacity_ ? size : capacity_; }

    static constexpr size_t kPageBytes = size_t(2) * 1024 * 1024;

private:
    void release();
    char* data_ = nullptr;
    size_t capacity_ = 0;
    size_t size_ = 0;
    size_t mapped_ = 0;  // the whole 2 MiB pages taken
};

}  // namespace foundation
