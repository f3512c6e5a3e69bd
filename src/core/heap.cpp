#include "core/heap.h"

#include <malloc.h>

namespace quillon::core {

void return_free_heap() { (void)malloc_trim(0); }

void hold_heap_thresholds() {
  constexpr int kThreshold = 128 * 1024;
  (void)mallopt(M_MMAP_THRESHOLD, kThreshold);
  (void)mallopt(M_TRIM_THRESHOLD, kThreshold);
}

}  // namespace quillon::core
