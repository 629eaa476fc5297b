#pragma once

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

}  // namespace foundation
