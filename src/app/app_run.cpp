#include "app/app_run.h"

#include <cstdlib>

namespace quillon::app {

void app_run() { std::exit(0); }

}  // namespace quillon::app
