#include "platform/host/host_threads.h"

namespace quillon::platform::host {

core::ThreadGroup& host_threads() {
  static auto* g = new core::ThreadGroup("host");  // never destroyed: work may still run at exit
  return *g;
}

}  // namespace quillon::platform::host
