#include "parser/parser_commands.h"

#include <chrono>
#include <mutex>

#include "core/clock.h"
#include "core/console.h"
#include "core/env.h"
#include "platform/macos/inject/inject_post_input.h"
#include "platform/macos/inject/synthetic_input.h"
#include "platform/macos/pasteboard/clipboard_text.h"
#include "platform/macos/textacq/text_acquisition.h"

namespace quillon::parser {

namespace {

using namespace std::chrono_literals;

struct TemplateCache {
  std::mutex mutex;
  std::vector<ReportTemplate> list;
};

TemplateCache& cache() {
  static TemplateCache* c = new TemplateCache;
  return *c;
}

void cache_replace(std::vector<ReportTemplate> list) {
  std::lock_guard lock(cache().mutex);
  cache().list = std::move(list);
}

std::string quoted_list(const std::vector<std::string>& names) {
  std::string out = "[";
  for (size_t i = 0; i < names.size(); ++i) {
    if (i) out += ", ";
    out += "\"" + names[i] + "\"";
  }
  return out + "]";
}

void sleep(std::chrono::milliseconds d) { core::clock().sleep_for(d); }

// Command down, the key down and up, Command up, 20 ms apart. Every event is
// posted even when one fails, so Command is never left down; the first
// failure is the answer.
core::Status command_chord(platform::macos::Key key) {
  using namespace platform::macos;
  bool failed = false;
  const SyntheticInput events[] = {KeyPress{Key::MetaLeft}, KeyPress{key}, KeyRelease{key}, KeyRelease{Key::MetaLeft}};
  for (size_t i = 0; i < std::size(events); ++i) {
    if (i) sleep(20ms);
    failed |= inject_post_input(events[i]);
  }
  if (failed) return core::err("Failed to post key events");
  return {};
}

}  // namespace

ParseResult parse_text_rule(const std::string& input, const std::string& rule) {
  ParseResult r;
  r.input = input;
  if (rule == kPrettifier) {
    ParserOutput pretty = report_prettify(input);
    ParserOutput volume = report_volume_annotate(pretty.text);
    r.output = std::move(volume.text);
    r.changes_made = pretty.changed || volume.changed;
  } else if (rule == kCalculateVolume) {
    ParserOutput volume = report_volume_annotate(input);
    r.output = std::move(volume.text);
    r.changes_made = volume.changed;
  } else {
    r.output = input;
  }
  LineDiff diff = report_line_diff(r.input, r.output);
  r.diff = std::move(diff.rows);
  r.stats = diff.stats;
  return r;
}

core::Status parse_input_check(const std::string& input) {
  if (input.size() <= kParseInputMaxBytes) return {};
  return core::err("The text is too long to parse (" + std::to_string(input.size()) + " bytes; the limit is " +
                   std::to_string(kParseInputMaxBytes >> 20) + " MB)");
}

core::Result<nlohmann::ordered_json> cmd_parse_text(const std::string& input, const std::string& rule) {
  if (auto st = parse_input_check(input); !st) return core::err(st.error());
  core::print_err("[Parser] parse_text called with rule: {}, input length: {}", rule, input.size());
  ParseResult r = parse_text_rule(input, rule);
  core::print_err("[Parser] parse_text result: changes_made={}", r.changes_made);
  return to_json(r);
}

core::Result<nlohmann::ordered_json> cmd_parse_text_with_parsers(const std::string& input,
                                                                 const std::vector<std::string>& parsers) {
  if (auto st = parse_input_check(input); !st) return core::err(st.error());
  core::print_err("[Parser] parse_text_with_parsers called with parsers: {}, input length: {}", quoted_list(parsers),
                  input.size());
  ParseResult r = report_parsers_run(input, parsers);
  core::print_err("[Parser] parse_text_with_parsers result: changes_made={}", r.changes_made);
  return to_json(r);
}

core::Result<std::string> cmd_get_selected_text_for_parsing() {
  core::print_err("[Parser] get_selected_text_for_parsing called");
  core::print_err("[Parser] Restoring focus...");
  platform::macos::restore_frontmost_app();
  sleep(100ms);
  core::print_err("[Parser] Acquiring all text...");
  auto got = platform::macos::textacq_get_all_text();
  core::print_err("[Parser] Got text via '{}', length: {}", got.method, got.text.size());
  core::print_err("[Parser] Returning result");
  return std::move(got.text);
}

core::Status select_all_and_paste() {
  platform::macos::SyntheticInputScope raised;
  if (auto all = command_chord(platform::macos::Key::KeyA); !all) return all;
  sleep(50ms);
  return command_chord(platform::macos::Key::KeyV);
}

core::Status replace_field_text(const std::string& text) {
  if (auto set = platform::macos::clipboard_set_text(text); !set) return core::err("Failed to set clipboard: " + set.error());
  sleep(50ms);
  return select_all_and_paste();
}

core::Status cmd_replace_text_after_parsing(const std::string& new_text) {
  platform::macos::restore_frontmost_app();
  sleep(100ms);
  return replace_field_text(new_text);
}

core::Result<std::vector<ReportTemplate>> report_template_cache_get() {
  {
    std::lock_guard lock(cache().mutex);
    if (!cache().list.empty()) return cache().list;
  }
  auto loaded = report_templates_load();
  if (!loaded) return core::err(loaded.error());
  std::lock_guard lock(cache().mutex);
  cache().list = loaded.value();
  return std::move(loaded).value();
}

core::Result<ReportTemplate> report_template_find(const std::string& snippet) {
  auto list = report_template_cache_get();
  if (!list) return core::err(list.error());
  for (auto& t : list.value())
    if (t.snippet == snippet) return std::move(t);
  return core::err("Template '" + snippet + "' not found");
}

void report_template_cache_clear() { cache_replace({}); }

core::Result<nlohmann::ordered_json> cmd_list_report_templates() {
  core::print_err("[TemplateParser] list_report_templates called");
  auto loaded = report_templates_load();
  if (!loaded) return core::err(loaded.error());
  cache_replace(loaded.value());
  auto out = nlohmann::ordered_json::array();
  for (const auto& t : loaded.value()) {
    nlohmann::ordered_json s;
    s["snippet"] = t.snippet;
    s["name"] = t.name;
    s["lugar"] = t.lugar ? nlohmann::ordered_json(*t.lugar) : nlohmann::ordered_json(nullptr);
    s["item_count"] = t.content.size();
    out.push_back(std::move(s));
  }
  core::print_err("[TemplateParser] Returning {} template summaries", out.size());
  return out;
}

core::Result<nlohmann::ordered_json> cmd_apply_report_template(const std::string& input, const std::string& snippet) {
  core::print_err("[TemplateParser] apply_report_template called with snippet: {}, input length: {}", snippet,
                  input.size());
  auto t = report_template_find(snippet);
  if (!t) return core::err(t.error());
  TemplateParseResult r = report_template_apply(input, t.value());
  core::print_err("[TemplateParser] Result: {} hallazgos, {} acute findings", r.hallazgos.size(),
                  r.acute_findings.size());
  return to_json(r);
}

core::Result<nlohmann::ordered_json> cmd_get_report_template(const std::string& snippet) {
  auto t = report_template_find(snippet);
  if (!t) return core::err(t.error());
  return to_json(t.value());
}

bool report_template_snippet_is_file_name(const std::string& snippet) {
  if (snippet.empty() || snippet == "." || snippet == "..") return false;
  return snippet.find_first_of(std::string_view("/\\\0", 3)) == std::string::npos;
}

core::Status cmd_save_report_template(const ReportTemplate& t) {
  const auto dir = report_templates_dir();
  auto& env = core::env();
  auto info = env.stat(dir);
  if (!info || !info.value().exists) {
    if (auto made = env.create_dirs(dir, core::kPrivateDirMode); !made)
      return core::err("Failed to create templates directory: " + made.error());
  }
  if (!report_template_snippet_is_file_name(t.snippet))
    return core::err("Invalid template snippet: it names the file, so it must not be empty, \".\" or \"..\" "
                     "and must not hold \"/\", \"\\\" or a NUL character");
  const auto path = dir / (t.snippet + ".json");
  if (auto written = env.write_file_atomic(path, report_template_to_text(t)); !written)
    return core::err("Failed to write template file: " + written.error());
  core::print_err("[TemplateParser] Saved template '{}' to {}", t.snippet, path.string());
  if (auto loaded = report_templates_load()) cache_replace(std::move(loaded).value());
  return {};
}

}  // namespace quillon::parser
