#pragma once

namespace foundation {

// Hands the memory freed so far back to the system. Blocks freed on job threads
// stay with the allocator's arena of their thread, and the resident size keeps
// them; a job that has just let go of much (a page's year of entries) calls it,
// so that repeated reloads do not grow the process. Any thread; it takes a few
// milliseconds, so never on the main thread.
void releaseFreedMemory();

// Lets the allocator keep at most `arenas` arenas for all threads together.
// Each thread that allocates otherwise gets an arena of its own (up to eight
// per core), and the blocks a loader or painter frees stay in its arena,
// apart from the others' free space: the resident size grows by what every
// arena keeps free. Fewer arenas share their free space, at the cost of
// threads waiting for one another's allocations now and then. Call it at
// start-up, before the first threads start.
void limitAllocatorArenas(int arenas);

}  // namespace foundation
