#include "shell/shell_threads.h"

namespace quillon::shell {

core::ThreadGroup& shell_threads() {
  static auto* g = new core::ThreadGroup("shell");  // never destroyed: work may still run at exit
  return *g;
}

}  // namespace quillon::shell
