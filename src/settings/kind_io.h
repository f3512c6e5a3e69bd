// Reading and writing one settings field by its kind (settings_kinds.h). The
// generated readers and writers (settings_read.cpp, settings_write.cpp) call
// these through the field table. Internal to the settings module.
#pragma once

#include "core/json_read.h"
#include "core/json_sink.h"
#include "settings/record_io.h"
#include "settings/settings_kinds.h"

namespace quillon::settings::detail {

using core::JsonForm;
using core::JsonSink;
using core::JsonStatus;
using core::JsonValue;

// --- Reading: fills `out`, or returns the error of the value. ---

inline JsonStatus read_kind(kinds::Bool, bool& out, const JsonValue& v, JsonForm) {
  return store(out, core::json_bool(v));
}
inline JsonStatus read_kind(kinds::Str, std::string& out, const JsonValue& v, JsonForm) {
  return store(out, core::json_string(v));
}
inline JsonStatus read_kind(kinds::OptNull, std::optional<std::string>& out, const JsonValue& v, JsonForm) {
  return store(out, core::json_opt_string(v));
}
inline JsonStatus read_kind(kinds::OptOmit, std::optional<std::string>& out, const JsonValue& v, JsonForm) {
  return store(out, core::json_opt_string(v));
}
inline JsonStatus read_kind(kinds::U16, uint16_t& out, const JsonValue& v, JsonForm) {
  return store(out, core::json_u16(v));
}
inline JsonStatus read_kind(kinds::U32, uint32_t& out, const JsonValue& v, JsonForm) {
  return store(out, core::json_u32(v));
}
inline JsonStatus read_kind(kinds::U64, uint64_t& out, const JsonValue& v, JsonForm) {
  return store(out, core::json_u64(v));
}
inline JsonStatus read_kind(kinds::Usize, uint64_t& out, const JsonValue& v, JsonForm) {
  return store(out, core::json_usize(v));
}
inline JsonStatus read_kind(kinds::I32, int32_t& out, const JsonValue& v, JsonForm) {
  return store(out, core::json_i32(v));
}
// A float key written while not finite holds null; null reads as the key's
// default (which `out` already holds), so every written record reads again.
inline JsonStatus read_kind(kinds::F32, float& out, const JsonValue& v, JsonForm) {
  if (v.is_null()) return {};
  return store(out, core::json_f32(v));
}
inline JsonStatus read_kind(kinds::F64, double& out, const JsonValue& v, JsonForm) {
  if (v.is_null()) return {};
  return store(out, core::json_f64(v));
}
inline JsonStatus read_kind(kinds::StrList, std::vector<std::string>& out, const JsonValue& v, JsonForm form) {
  return store(out, core::json_string_list(v, form));
}
inline JsonStatus read_kind(kinds::StrMap, std::map<std::string, std::string>& out, const JsonValue& v,
                            JsonForm form) {
  return store(out, core::json_string_map(v, form));
}
inline JsonStatus read_kind(kinds::JsonList, std::vector<nlohmann::json>& out, const JsonValue& v,
                            JsonForm form) {
  return store(out, core::json_value_list(v, form));
}
inline JsonStatus read_kind(kinds::Policy, WindowPolicy& out, const JsonValue& v, JsonForm form) {
  return store(out, window_policy_from_json(v, form));
}
inline JsonStatus read_kind(kinds::IgnoredWindows, std::vector<IgnoredWindow>& out, const JsonValue& v,
                            JsonForm form) {
  return store(out, ignored_windows_from_json(v, form));
}
inline JsonStatus read_kind(kinds::WindowRules, std::vector<WindowRule>& out, const JsonValue& v,
                            JsonForm form) {
  return store(out, window_rules_from_json(v, form));
}
inline JsonStatus read_kind(kinds::TextCommands, std::vector<TextCommand>& out, const JsonValue& v,
                            JsonForm form) {
  return store(out, text_commands_from_json(v, form));
}
inline JsonStatus read_kind(kinds::KeyboardLayers, std::vector<KeyboardLayer>& out, const JsonValue& v,
                            JsonForm form) {
  return store(out, keyboard_layers_from_json(v, form));
}
inline JsonStatus read_kind(kinds::AltProfiles, std::vector<EmpoweredAltProfile>& out, const JsonValue& v,
                            JsonForm form) {
  return store(out, empowered_alt_profiles_from_json(v, form));
}
inline JsonStatus read_kind(kinds::Chords, std::vector<Chord>& out, const JsonValue& v, JsonForm form) {
  return store(out, chords_from_json(v, form));
}

// --- Writing: the value of one member (its key is written by the caller). ---

inline void write_kind(kinds::Bool, JsonSink& o, bool b) { o.boolean(b); }
inline void write_kind(kinds::Str, JsonSink& o, const std::string& s) { o.string(s); }
inline void write_kind(kinds::OptNull, JsonSink& o, const std::optional<std::string>& s) {
  if (s) {
    o.string(*s);
  } else {
    o.null();
  }
}
inline void write_kind(kinds::OptOmit, JsonSink& o, const std::optional<std::string>& s) {
  write_kind(kinds::OptNull{}, o, s);
}
inline void write_kind(kinds::U16, JsonSink& o, uint16_t u) { o.uint(u); }
inline void write_kind(kinds::U32, JsonSink& o, uint32_t u) { o.uint(u); }
inline void write_kind(kinds::U64, JsonSink& o, uint64_t u) { o.uint(u); }
inline void write_kind(kinds::Usize, JsonSink& o, uint64_t u) { o.uint(u); }
inline void write_kind(kinds::I32, JsonSink& o, int32_t i) { o.sint(i); }
inline void write_kind(kinds::F32, JsonSink& o, float f) { o.f32(f); }
inline void write_kind(kinds::F64, JsonSink& o, double d) { o.f64(d); }
inline void write_kind(kinds::StrList, JsonSink& o, const std::vector<std::string>& l) {
  write_string_list(o, l);
}
inline void write_kind(kinds::StrMap, JsonSink& o, const std::map<std::string, std::string>& m) {
  write_string_map(o, m);
}
inline void write_kind(kinds::JsonList, JsonSink& o, const std::vector<nlohmann::json>& l) {
  o.begin_array();
  for (const auto& j : l) o.value(j);
  o.end_array();
}
inline void write_kind(kinds::Policy, JsonSink& o, const WindowPolicy& p) { write_window_policy(o, p); }
inline void write_kind(kinds::IgnoredWindows, JsonSink& o, const std::vector<IgnoredWindow>& l) {
  write_ignored_windows(o, l);
}
inline void write_kind(kinds::WindowRules, JsonSink& o, const std::vector<WindowRule>& l) {
  write_window_rules(o, l);
}
inline void write_kind(kinds::TextCommands, JsonSink& o, const std::vector<TextCommand>& l) {
  write_text_commands(o, l);
}
inline void write_kind(kinds::KeyboardLayers, JsonSink& o, const std::vector<KeyboardLayer>& l) {
  write_keyboard_layers(o, l);
}
inline void write_kind(kinds::AltProfiles, JsonSink& o, const std::vector<EmpoweredAltProfile>& l) {
  write_empowered_alt_profiles(o, l);
}
inline void write_kind(kinds::Chords, JsonSink& o, const std::vector<Chord>& l) { write_chords(o, l); }

// Whether a member is left out of every written form: only an unset
// optional text of the OptOmit kind.
template <class Kind, class T>
bool omitted(Kind, const T&) {
  return false;
}
inline bool omitted(kinds::OptOmit, const std::optional<std::string>& s) { return !s; }

}  // namespace quillon::settings::detail
