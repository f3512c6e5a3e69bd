#include "platform/macos/tap/pipeline_hooks.h"

#include "core/set_once.h"

namespace quillon::platform::macos {

namespace {
core::SetOnce<PipelineHooks>& slot() {
  static auto* s = new core::SetOnce<PipelineHooks>;
  return *s;
}
}  // namespace

void pipeline_hooks_install(PipelineHooks hooks) { slot().set(std::move(hooks)); }

const PipelineHooks& pipeline_hooks() {
  static const PipelineHooks kNone;
  const PipelineHooks* h = slot().get();
  return h ? *h : kNone;
}

}  // namespace quillon::platform::macos
