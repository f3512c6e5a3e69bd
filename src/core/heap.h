// The allocator's free memory given back to the system.
#pragma once

namespace quillon::core {

// Returns the whole free pages of every allocator arena to the system
// (malloc_trim): for the end of a large piece of work whose memory was freed,
// so an idle program does not keep those pages resident. Any thread; it
// takes each arena's lock in turn, briefly.
void return_free_heap();

}  // namespace quillon::core
