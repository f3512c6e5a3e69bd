#include "platform/macos/macos_threads.h"

namespace quillon::platform::macos {

core::ThreadGroup& macos_threads() {
  static auto* g = new core::ThreadGroup("mac");  // never destroyed: work may still run at exit
  return *g;
}

}  // namespace quillon::platform::macos
