// The global application handle: filled once near the end of start-up, for
// code that has no handle of its own. Empty (null) before that.
#pragma once

#include "core/set_once.h"

namespace quillon::shell {

class App;

core::SetOnce<App*>& global_app_handle();

}  // namespace quillon::shell
