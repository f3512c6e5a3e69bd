#include "keyboard/expansion_pipeline.h"

#include <mutex>

namespace quillon::keyboard {

namespace {
std::mutex& pipelines_lock() {
  static auto* m = new std::mutex();
  return *m;
}
ExpansionPipelines& installed() {
  static auto* p = new ExpansionPipelines();
  return *p;
}
}  // namespace

void expansion_pipelines_update(const std::function<void(ExpansionPipelines&)>& change) {
  std::lock_guard lk(pipelines_lock());
  change(installed());
}

ExpansionPipelines expansion_pipelines() {
  std::lock_guard lk(pipelines_lock());
  return installed();
}

void expansion_pipelines_reset() {
  std::lock_guard lk(pipelines_lock());
  installed() = ExpansionPipelines{};
}

}  // namespace quillon::keyboard
