#include "windows/windows_threads.h"

namespace quillon::windows {

core::ThreadGroup& windows_threads() {
  static auto* g = new core::ThreadGroup("windows");  // never destroyed: work may still run at exit
  return *g;
}

}  // namespace quillon::windows
