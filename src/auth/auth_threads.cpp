#include "auth/auth_threads.h"

namespace quillon::auth {

core::ThreadGroup& auth_threads() {
  static auto* g = new core::ThreadGroup("auth");  // never destroyed: work may still run at exit
  return *g;
}

}  // namespace quillon::auth
