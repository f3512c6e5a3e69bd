// The short threads of the delivery pipelines: the pasteboard restores and
// the paste watches. They run on their own clock sleeps after the pipeline
// returned; the group says when none runs (tests wait for that, shutdown
// joins them). Any thread.
#pragma once

#include "core/thread_group.h"

namespace quillon::expansion {

core::ThreadGroup& delivery_threads();

}  // namespace quillon::expansion
