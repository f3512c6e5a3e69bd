#include "core/heap.h"

#include <malloc.h>

#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace quillon::core {
namespace {

// Frees a mapped block of `bytes` (below glibc's 32 MiB cap on the dynamic
// threshold): without the thresholds held, this raises them to its size and
// twice that.
void free_large_mapped_block(size_t bytes) {
  void* p = std::malloc(bytes);
  ASSERT_NE(p, nullptr);
  std::memset(p, 1, bytes);
  std::free(p);
}

TEST(HeapThresholds, StayAtTheirStartAfterALargeBlockIsFreed) {
  hold_heap_thresholds();
  free_large_mapped_block(16 << 20);

  // A block above the held mapping threshold is still mapped on its own.
  const size_t mapped_before = mallinfo2().hblks;
  void* block = std::malloc(1 << 20);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(mallinfo2().hblks, mapped_before + 1) << "a 1 MiB block came from an arena";
  std::free(block);

  // A thread's arena gives back what its work freed at its top, which
  // malloc_trim would not.
  size_t kept = 0;
  std::thread([&kept] {
    std::vector<void*> blocks;
    blocks.reserve(4000);  // also gives the thread its arena, before measuring it
    const size_t before = mallinfo2().arena;
    for (int i = 0; i < 4000; ++i) {
      blocks.push_back(std::malloc(2000));
      std::memset(blocks.back(), 1, 2000);
    }
    for (void* b : blocks) std::free(b);
    const size_t after = mallinfo2().arena;
    kept = after > before ? after - before : 0;
  }).join();
  EXPECT_LT(kept, size_t{1} << 20) << "of 8 MB freed, " << kept << " bytes stayed with the arena";
}

}  // namespace
}  // namespace quillon::core
