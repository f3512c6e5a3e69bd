#include "lib/app_run.h"

#include <cstdlib>

#include "app/logger.h"

namespace quillon::lib {

void app_run() {
  app::session_log_init();
  std::exit(0);
}

}  // namespace quillon::lib
