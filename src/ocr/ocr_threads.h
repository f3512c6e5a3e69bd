// The short-lived threads of screen text (region captures, warm-up requests,
// probes), waited for at exit. Any thread; a thread of the group must not
// wait for the group.
#pragma once

#include "core/thread_group.h"

namespace quillon::ocr {

core::ThreadGroup& ocr_threads();

}  // namespace quillon::ocr
