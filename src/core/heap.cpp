#include "core/heap.h"

#include <malloc.h>

namespace quillon::core {

void return_free_heap() { (void)malloc_trim(0); }

}  // namespace quillon::core
