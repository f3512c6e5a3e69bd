#include "snippets/delivery/expansion_delivery_install.h"

#include <string>

#include "clipboard/clipboard_data.h"
#include "keyboard/expansion_pipeline.h"
#include "keyboard/hook_state.h"
#include "shell/ipc_events.h"
#include "snippets/delivery/cursor_pipeline.h"
#include "snippets/delivery/delivery_hooks.h"
#include "snippets/delivery/expansion_timing.h"
#include "snippets/delivery/newline_flash.h"
#include "snippets/delivery/paste_pipeline.h"
#include "snippets/delivery/template_pipeline.h"
#include "snippets/expansion_variables.h"
#include "snippets/snippet_store.h"
#include "templates/template_store.h"

namespace quillon::snippets {

namespace {

// The hook's table of recent key presses, as the timing line reads it.
std::vector<KeystrokeTraceEntry> keystroke_trace() {
  std::vector<KeystrokeTraceEntry> out;
  for (const auto& r : keyboard::key_timing_records())
    out.push_back({r.seq, r.received_at, r.event_ms, r.wall_ms, r.locked_at, r.routed_at});
  return out;
}

}  // namespace

void expansion_delivery_install() {
  DeliveryHooks hooks = delivery_hooks();
  hooks.keystroke_trace_read = keystroke_trace;
  delivery_hooks_install(std::move(hooks));

  keyboard::expansion_pipelines_update([](keyboard::ExpansionPipelines& p) {
    p.cursor_expansion_run = cursor_expansion_run;
    p.paste_expansion_pipeline = paste_expansion_pipeline;
    p.template_expansion_pipeline = [](const nlohmann::json& payload, uint64_t delete_count) -> core::Status {
      auto data = clipboard::clipboard_data_from_json(payload);
      if (!data.ok()) return core::err(data.error());
      return template_expansion_pipeline(data.value(), delete_count);
    };
    p.expansion_timing_begin = expansion_timing_begin;
    p.expansion_timing_mark = expansion_timing_mark;
    p.snippet_variables_resolve = [](std::string_view content) -> core::Result<std::string> {
      return snippet_variables_resolve(content);
    };
    p.snippet_use_count_increment = [](std::string_view id) { (void)snippet_use_count_increment(id); };
    p.newline_indicator_flash = newline_indicator_flash;
    p.template_use_count_increment = [](std::string_view id) {
      (void)templates::template_use_count_increment(std::string(id));
    };
    p.emit_expand_event = [](std::string_view event, const nlohmann::json& payload) {
      shell::emit(std::string(event), payload);
    };
  });
}

}  // namespace quillon::snippets
