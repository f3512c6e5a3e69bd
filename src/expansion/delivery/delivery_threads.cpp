#include "expansion/delivery/delivery_threads.h"

namespace quillon::expansion {

core::ThreadGroup& delivery_threads() {
  // Never destroyed: a restore may still sleep while the process exits.
  static auto* g = new core::ThreadGroup("delivery");
  return *g;
}

}  // namespace quillon::expansion
