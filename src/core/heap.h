// The allocator's free memory given back to the system.
#pragma once

namespace quillon::core {

// Returns the whole free pages of every allocator arena to the system
// (malloc_trim): for the end of a large piece of work whose memory was freed,
// so an idle program does not keep those pages resident. Any thread; it
// takes each arena's lock in turn, briefly.
void return_free_heap();

// Holds the allocator's two thresholds at their starting values (128 KiB):
// a block that large or larger is mapped on its own and unmapped when freed,
// and free memory above that at the top of an arena goes back at once.
// Otherwise glibc raises both the first time a large mapped block is freed
// (the mapping threshold to that block's size, the trimming one to twice
// it), and from then on each thread's arena may keep that much free memory
// at its top, which malloc_trim does not give back (it trims only the main
// arena's top): what stays resident would depend on the order in which
// start-up's threads happened to free their work. For the program's start,
// before its threads.
void hold_heap_thresholds();

}  // namespace quillon::core
