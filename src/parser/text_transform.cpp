#include "parser/text_transform.h"

#include <chrono>

#include "core/clock.h"
#include "core/console.h"
#include "parser/parser_commands.h"
#include "parser/report_text.h"
#include "platform/macos/pasteboard/clipboard_text.h"
#include "platform/macos/textacq/text_acquisition.h"

namespace quillon::parser {

namespace {

using namespace std::chrono_literals;

std::string list_text(const std::vector<std::string>& names) {
  std::string out = "[";
  for (size_t i = 0; i < names.size(); ++i) {
    if (i) out += ", ";
    out += "\"" + names[i] + "\"";
  }
  return out + "]";
}

std::string joined(const std::vector<std::string>& lines) { return join_lines(lines); }

}  // namespace

void text_command_run(uint64_t target, const std::vector<std::string>& parsers,
                      const std::optional<std::string>& template_name) {
  const std::string label = template_name ? "TextCommand/Template" : "TextTransform";
  core::print_out("[{}] Starting for HWND {}", label, target);
  core::clock().sleep_for(100ms);
  auto got = platform::macos::textacq_get_all_text();
  core::print_out("[{}] Captured {} chars via '{}'", label, got.text.size(), got.method);
  if (trim(got.text).empty()) {
    core::print_out("[{}] No text captured, aborting", label);
    return;
  }
  std::string result;
  if (template_name) {
    core::print_out("[{}] Applying template '{}'", label, *template_name);
    auto list = report_template_cache_get();
    if (!list) {
      core::print_err("[{}] Failed to load templates: {}", label, list.error());
      return;
    }
    const ReportTemplate* found = nullptr;
    for (const auto& t : list.value())
      if (t.snippet == *template_name) {
        found = &t;
        break;
      }
    if (!found) {
      core::print_err("[{}] Template '{}' not found", label, *template_name);
      return;
    }
    result = joined(report_template_apply(got.text, *found).hallazgos);
    if (result.empty()) {
      core::print_out("[{}] Template produced no output, aborting", label);
      return;
    }
  } else if (!parsers.empty()) {
    core::print_out("[{}] Running parsers: {}", label, list_text(parsers));
    ParseResult r = report_parsers_run(got.text, parsers);
    if (!r.changes_made) {
      core::print_out("[{}] No changes needed, skipping paste-back", label);
      return;
    }
    result = std::move(r.output);
  } else {
    core::print_out("[{}] No parsers or template specified, aborting", label);
    return;
  }
  core::print_out("[{}] Transform made changes ({} -> {} chars), pasting back", label, got.text.size(), result.size());
  if (auto set = platform::macos::clipboard_set_text(result); !set) {
    core::print_err("[{}] Failed to write clipboard: {}", label, set.error());
    return;
  }
  core::clock().sleep_for(100ms);
  if (auto pasted = select_all_and_paste(); !pasted) {
    core::print_err("[{}] Failed to paste: {}", label, pasted.error());
    return;
  }
  core::print_out("[{}] Completed - {} chars replaced", label, result.size());
}

}  // namespace quillon::parser
