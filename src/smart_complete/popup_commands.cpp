#include "smart_complete/popup_commands.h"

#include <limits>

#include "app/logger.h"
#include "core/input_text.h"
#include "core/utf8.h"
#include "expansion/delivery/paste_services.h"
#include "expansion/expansion_jobs.h"
#include "expansion/genius_form.h"
#include "expansion/popup_mute.h"
#include "genius/genius_store.h"
#include "keyboard/hook_worker_pool.h"
#include "keyboard/input_modes.h"
#include "keyboard/key_buffer.h"
#include "platform/macos/screen/displays.h"
#include "platform/macos/tap/popup_hover_state.h"
#include "platform/macos/workspace/frontmost_app.h"
#include "settings/store/settings_store.h"
#include "shell/windows.h"
#include "smart_complete/login_threads.h"
#include "smart_complete/match_sources.h"
#include "smart_complete/pick_threads.h"
#include "smart_complete/prefix_feedback.h"
#include "smart_complete/text_forms.h"
#include "snippets/snippet_store.h"
#include "templates/template_store.h"
#include "unprotected_passwords/unprotected_password_store.h"
#include "vault/vault_session.h"

namespace quillon::smart_complete {

namespace mac = platform::macos;

namespace {

core::Result<std::vector<mac::PopupRectXywh>> rect_list(const nlohmann::json& v, const char* key) {
  auto bad = [key] {
    return core::err(std::string("invalid args `") + key +
                     "` for command `popup_update_hit_rects`: expected a list of [x, y, width, height]");
  };
  if (!v.is_array()) return bad();
  std::vector<mac::PopupRectXywh> out;
  for (const auto& r : v) {
    if (!r.is_array() || r.size() != 4) return bad();
    int32_t n[4];
    for (size_t i = 0; i < 4; ++i) {
      // Whole numbers only: a fraction is no pixel position.
      if (!r[i].is_number_integer()) return bad();
      if (r[i].is_number_unsigned()) {
        uint64_t u = r[i].get<uint64_t>();
        if (u > static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) return bad();
        n[i] = static_cast<int32_t>(u);
        continue;
      }
      int64_t d = r[i].get<int64_t>();
      if (d < std::numeric_limits<int32_t>::min() || d > std::numeric_limits<int32_t>::max()) return bad();
      n[i] = static_cast<int32_t>(d);
    }
    out.push_back({n[0], n[1], n[2], n[3]});
  }
  return out;
}

// A vault entry or an unprotected password as its login thread takes it.
template <typename Entry>
LoginExpansionRequest login_request(Entry& e, uint64_t delete_count) {
  LoginExpansionRequest r;
  r.entry_id = e.id;
  r.password = e.password;
  expansion::secret_wipe(e.password);
  r.username = e.username;
  r.delete_count = delete_count;
  r.with_username = e.autoInsertUsername;
  r.auto_submit = e.autoSubmit;
  r.steps = e.advancedAutologinSteps;
  r.use_autologin = e.advancedAutologinEnabled;
  return r;
}

}  // namespace

bool triggers_match_word(std::string_view word, const std::vector<std::string>& triggers) {
  std::string w = normalize_for_match(trim_text(word));
  if (w.empty()) return false;
  for (const auto& t : triggers)
    if (normalize_for_match(trim_text(t)) == w) return true;
  return false;
}

bool abbreviation_matches_word(std::string_view word, std::string_view abbreviation) {
  return triggers_match_word(word, {std::string(abbreviation)});
}

bool content_contains_typed_text(std::string_view candidate, std::string_view typed) {
  std::string t = collapse_whitespace(normalize_for_match(trim_text(typed)));
  if (t.empty()) return false;
  return collapse_whitespace(normalize_for_match(candidate)).find(t) != std::string::npos;
}

uint64_t pick_delete_count(const DeleteCountInput& in) {
  std::string_view word = last_word(in.buffer);
  const uint64_t w = in.line_scope ? 0 : core::utf8_char_count(word);
  if (in.line_scope) return w;
  if (triggers_match_word(word, in.triggers)) return w;
  std::string_view typed = in.buffer;
  while (!typed.empty()) {
    size_t i = 0;
    if (!is_space_char(next_char(typed, i))) break;
    typed.remove_prefix(i);
  }
  if (in.match_by_content && in.content && content_contains_typed_text(*in.content, typed))
    return core::utf8_char_count(typed);
  if (auto tail = trailing_phrase_match(in.buffer, in.candidates)) return *tail;
  return w;
}

core::Status popup_update_hit_rects(const nlohmann::json& rects, const std::optional<nlohmann::json>& row_rects) {
  auto list = rect_list(rects, "rects");
  if (!list) return core::err(list.error());
  std::optional<std::vector<mac::PopupRectXywh>> rows;
  if (row_rects && !row_rects->is_null()) {
    auto r = rect_list(*row_rects, "rowRects");
    if (!r) return core::err(r.error());
    rows = std::move(*r);
  }
  auto window = shell::window_find(kPopupLabel);
  if (!list->empty() && window) {
    int64_t top = std::numeric_limits<int64_t>::max(), bottom = std::numeric_limits<int64_t>::min();
    for (const auto& r : *list) {
      top = std::min<int64_t>(top, r.y);
      bottom = std::max<int64_t>(bottom, static_cast<int64_t>(r.y) + r.h);
    }
    double height = static_cast<double>(std::max<int64_t>(bottom - top, 0));
    double scale = popup_globals().scale_milli.load() / 1000.0;
    int32_t logical = mac::round_to_i32(height / std::max(scale, 0.1));
    auto& reported = popup_globals().reported_height;
    int32_t seen = reported.load();
    while (logical > seen && !reported.compare_exchange_weak(seen, logical)) {
    }
    mac::popup_hit_rects_set(*list, scale);
  }
  if (rows) mac::popup_row_rects_set(*rows);
  return {};
}

void popup_mute_instance() {
  int32_t target = popup_globals().target_pid.load();
  if (target == 0) target = mac::front_pid();
  expansion::popup_mute_set(target);
  keyboard::key_buffer_clear();
  smart_complete_hide();
  app::session_log_line(app::LogLevel::Info, "expansion",
                        "popup muted for instance exe='" + mac::frontmost_app_exe_name() + "' (close-X)");
}

void popup_slash_dismiss() { smart_complete_hide(); }

core::Result<nlohmann::ordered_json> get_matching_snippets(const std::string& input, uint64_t max_results) {
  if (auto st = core::check_text_size("The input", input.size()); !st) return core::err(st.error());
  auto snap = settings::settings_snapshot();
  if (!snap.ok()) return core::err(snap.error());
  const auto& s = **snap;
  auto corpus = corpus_from(store_match_sources(), s.showVaultInIntelliSense, s.templatesEnabled);
  if (!corpus) return core::err(corpus.error());
  auto matches = smart_match_candidates(input, input, s.matchByContent, *corpus, max_results);
  nlohmann::ordered_json out = nlohmann::ordered_json::array();
  for (const auto& m : matches) out.push_back(snippet_match_serialize(m));
  return out;
}

core::Status trigger_hotswap_expansion(const std::string& content, const std::string& scope) {
  if (auto st = expansion::expansion_text_check(content.size()); !st) return st;
  PopupContext ctx = smart_complete_context_take();
  bool line_scope = scope == "line";
  if (line_scope && ctx.multiline && !ctx.range) {
    app::session_log_line(app::LogLevel::Debug, "didivovuv",
                          "multi-line selection — degrading hotswap line scope to selection scope");
    line_scope = false;
  }
  return hotswap_pick_start({content, line_scope, ctx.multiline, ctx.range});
}

core::Status trigger_expansion(const std::string& snippet_id, std::optional<bool> selection_only) {
  PopupContext ctx = smart_complete_context_take();
  const bool line_scope = ctx.pending;
  bool selection = selection_only.value_or(false);
  if (!selection && ctx.pending && ctx.multiline && !ctx.range) {
    app::session_log_line(app::LogLevel::Debug, "didivovuv",
                          "multi-line selection — degrading line-scope pick to selection scope");
    selection = true;
  }
  DeleteCountInput dc;
  dc.buffer = keyboard::key_buffer_read();
  dc.line_scope = line_scope;
  auto snap = settings::settings_snapshot();
  dc.match_by_content = snap.ok() && (*snap)->matchByContent;

  auto snippet = snippets::snippet_by_id(snippet_id);
  if (snippet.ok() && *snippet) {
    const auto& sn = **snippet;
    if (sn.disabled) return core::err("Snippet is disabled");
    dc.triggers = snippets::snippet_triggers(sn);
    dc.candidates.emplace_back(sn.name);
    if (sn.title) dc.candidates.emplace_back(*sn.title);
    if (dc.match_by_content) {
      dc.candidates.emplace_back(sn.content);
      dc.content = sn.content;
    }
    SnippetPick p{sn.id.str(), sn.content.str(), pick_delete_count(dc), line_scope, selection, ctx.multiline,
                  sn.isRichText, ctx.range};
    return snippet_pick_start(std::move(p));
  }
  auto genius = genius::genius_snippet_get(snippet_id);
  if (genius.ok() && *genius) {
    const auto& g = **genius;
    if (g.disabled) return core::err("Genius snippet is disabled");
    dc.triggers = {g.abbreviation};
    dc.candidates.push_back(g.title ? *g.title : g.abbreviation);
    if (dc.match_by_content) {
      dc.candidates.push_back(g.template_text);
      dc.content = g.template_text;
    }
    expansion::GeniusRun run{{g.id, g.abbreviation, g.tags, g.folderId, g.template_text, g.disabled},
                             pick_delete_count(dc)};
    smart_complete_hide();
    // The builder opens the way a typed abbreviation opens it.
    expansion::genius_form_set(true);
    keyboard::hook_worker_post([run] {
      keyboard::reset_transient_input_state();
      expansion::genius_trigger_job(run);
    });
    return {};
  }
  const uint64_t word = line_scope ? 0 : core::utf8_char_count(last_word(dc.buffer));
  if (auto entry = vault::vault_entry_copy(snippet_id)) {
    smart_complete_hide();
    return popup_vault_expansion_start(login_request(*entry, word));
  }
  if (auto entry = unprotected_passwords::unprotected_password_open_copy(snippet_id); entry.ok() && *entry) {
    if ((*entry)->disabled) {
      expansion::secret_wipe((*entry)->password);
      return core::err("Unprotected password is disabled");
    }
    smart_complete_hide();
    return popup_password_expansion_start(login_request(**entry, word));
  }
  // A disabled template is skipped, as the expansion check skips it.
  auto templates = templates::templates_snapshot();
  if (templates.ok())
    for (const auto& t : *templates)
      if (t.id == snippet_id && !t.disabled) return template_pick_start({t.id, t.clipboardData, word});
  return core::err("Snippet not found: " + snippet_id);
}

core::Status expand_snippet(const std::string& snippet_id, const std::string& content, uint64_t chars_to_delete) {
  // Refused here, in the command's answer, rather than on the job's thread.
  if (auto st = expansion::expansion_text_check(content.size()); !st) return st;
  return expand_snippet_start({snippet_id, content, chars_to_delete});
}

core::Status trigger_template_creation_from_page() { return template_creator_start(); }

}  // namespace quillon::smart_complete
