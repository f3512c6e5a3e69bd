#include "tether/mod/threads.h"

namespace quillon::tether {

core::ThreadGroup& tether_work_threads() {
  static auto* g = new core::ThreadGroup("tether-work");  // never destroyed: threads may run at exit
  return *g;
}

}  // namespace quillon::tether
