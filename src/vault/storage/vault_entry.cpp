#include "vault/storage/vault_entry.h"

#include "core/json_writer.h"
#include "core/strict_json.h"

namespace quillon::vault {

using core::JsonForm;
using core::JsonResult;
using core::JsonStatus;
using core::JsonValue;

namespace {

JsonStatus store_steps(std::vector<autologin::AutoLoginStep>& out, const JsonValue& v, JsonForm form) {
  return core::json_store(out, autologin::auto_login_steps_deserialize(v, form));
}

JsonStatus store_opt_steps(std::optional<std::vector<autologin::AutoLoginStep>>& out, const JsonValue& v,
                           JsonForm form) {
  if (v.is_null()) return {};
  return core::json_store_opt(out, autologin::auto_login_steps_deserialize(v, form));
}

// Writes an entry; `password_key` names member 5, `steps` decides whether
// unwritable steps are skipped (the display) or the caller checked them.
void write_entry(core::JsonSink& o, const VaultEntry& e, std::string_view password_key, std::string_view password) {
  auto opt_text = [&](std::string_view k, const std::optional<std::string>& v) {
    o.key(k);
    if (v) o.string(*v);
    else o.null();
  };
  o.begin_object();
  o.member("id", e.id);
  o.member("name", e.name);
  o.member("abbreviation", e.abbreviation);
  opt_text("username", e.username);
  o.member(password_key, password);
  opt_text("website", e.website);
  o.key("tags");
  o.begin_array();
  for (const auto& t : e.tags) o.string(t);
  o.end_array();
  o.member("createdAt", e.createdAt);
  o.member("updatedAt", e.updatedAt);
  o.key("useCount");
  o.uint(e.useCount);
  o.member("autoInsertUsername", e.autoInsertUsername);
  o.member("autoSubmit", e.autoSubmit);
  o.member("advancedAutologinEnabled", e.advancedAutologinEnabled);
  o.key("advancedAutologinSteps");
  autologin::auto_login_steps_serialize(o, e.advancedAutologinSteps);
  o.end_object();
}

}  // namespace

JsonResult<VaultEntry> vault_entry_from_json(const JsonValue& v, JsonForm form) {
  static constexpr std::string_view kFields[] = {
      "id",        "name",      "abbreviation", "username",           "password",
      "website",   "tags",      "createdAt",    "updatedAt",          "useCount",
      "autoInsertUsername",     "autoSubmit",   "advancedAutologinEnabled", "advancedAutologinSteps",
      "auto_insert_username",   "auto_submit"};
  static const core::JsonRecordShape kShape{"struct VaultEntry", kFields, 0b00'0011'1101'0111};
  VaultEntry e;
  auto s = core::json_read_record(v, form, kShape, [&](size_t i, const JsonValue& f) -> JsonStatus {
    switch (i) {
      case 0: return core::json_store(e.id, core::json_string(f));
      case 1: return core::json_store(e.name, core::json_string(f));
      case 2: return core::json_store(e.abbreviation, core::json_string(f));
      case 3: return core::json_store(e.username, core::json_opt_string(f));
      case 4: return core::json_store(e.password, core::json_string(f));
      case 5: return core::json_store(e.website, core::json_opt_string(f));
      case 6: return core::json_store(e.tags, core::json_string_list(f, form));
      case 7: return core::json_store(e.createdAt, core::json_string(f));
      case 8: return core::json_store(e.updatedAt, core::json_string(f));
      case 9: return core::json_store(e.useCount, core::json_u32(f));
      case 10: case 14: return core::json_store(e.autoInsertUsername, core::json_bool(f));
      case 11: case 15: return core::json_store(e.autoSubmit, core::json_bool(f));
      case 12: return core::json_store(e.advancedAutologinEnabled, core::json_bool(f));
      default: return store_steps(e.advancedAutologinSteps, f, form);
    }
  });
  if (!s) return std::move(s).take_error();
  return e;
}

core::Result<std::vector<VaultEntry>> vault_entries_from_json(std::string_view text) {
  auto v = core::parse_json(text, JsonForm::Text);
  if (!v) return core::err(core::json_error_text(v.error(), text));
  std::vector<VaultEntry> out;
  auto s = core::json_each_item(*v, JsonForm::Text, [&](const JsonValue& item) -> JsonStatus {
    auto e = vault_entry_from_json(item, JsonForm::Text);
    if (!e) return std::move(e).take_error();
    out.push_back(std::move(*e));
    return {};
  });
  if (!s) return core::err(core::json_error_text(s.error(), text));
  return out;
}

core::Result<std::string> vault_entries_to_json(const std::vector<VaultEntry>& entries) {
  for (const auto& e : entries)
    if (auto st = autologin::auto_login_steps_writable(e.advancedAutologinSteps); !st) return core::err(st.error());
  std::string out;
  core::JsonWriter w(out, false);
  w.begin_array();
  for (const auto& e : entries) write_entry(w, e, "password", e.password);
  w.end_array();
  return out;
}

JsonResult<VaultEntryCreate> vault_entry_create_from_json(const JsonValue& v) {
  static constexpr std::string_view kFields[] = {
      "name", "abbreviation", "username", "password", "website", "tags", "autoInsertUsername", "autoSubmit",
      "advancedAutologinEnabled", "advancedAutologinSteps", "auto_insert_username", "auto_submit"};
  static const core::JsonRecordShape kShape{"struct VaultEntryCreate", kFields, 0b0000'0010'1011};
  constexpr JsonForm kForm = JsonForm::Value;
  VaultEntryCreate c;
  auto s = core::json_read_record(v, kForm, kShape, [&](size_t i, const JsonValue& f) -> JsonStatus {
    switch (i) {
      case 0: return core::json_store(c.name, core::json_string(f));
      case 1: return core::json_store(c.abbreviation, core::json_string(f));
      case 2: return core::json_store(c.username, core::json_opt_string(f));
      case 3: return core::json_store(c.password, core::json_string(f));
      case 4: return core::json_store(c.website, core::json_opt_string(f));
      case 5: return core::json_store(c.tags, core::json_string_list(f, kForm));
      case 6: case 10: return core::json_store(c.autoInsertUsername, core::json_bool(f));
      case 7: case 11: return core::json_store(c.autoSubmit, core::json_bool(f));
      case 8: return core::json_store(c.advancedAutologinEnabled, core::json_bool(f));
      default: return store_steps(c.advancedAutologinSteps, f, kForm);
    }
  });
  if (!s) return std::move(s).take_error();
  return c;
}

JsonResult<VaultEntryUpdate> vault_entry_update_from_json(const JsonValue& v) {
  static constexpr std::string_view kFields[] = {
      "name", "abbreviation", "username", "password", "website", "tags", "autoInsertUsername", "autoSubmit",
      "advancedAutologinEnabled", "advancedAutologinSteps", "auto_insert_username", "auto_submit"};
  static const core::JsonRecordShape kShape{"struct VaultEntryUpdate", kFields, 0};
  constexpr JsonForm kForm = JsonForm::Value;
  VaultEntryUpdate u;
  auto opt = [](auto& out, const JsonValue& f, auto read) -> JsonStatus {
    if (f.is_null()) return {};
    return core::json_store_opt(out, read(f));
  };
  auto s = core::json_read_record(v, kForm, kShape, [&](size_t i, const JsonValue& f) -> JsonStatus {
    switch (i) {
      case 0: return opt(u.name, f, core::json_string);
      case 1: return opt(u.abbreviation, f, core::json_string);
      case 2: return opt(u.username, f, core::json_string);
      case 3: return opt(u.password, f, core::json_string);
      case 4: return opt(u.website, f, core::json_string);
      case 5: return opt(u.tags, f, [](const JsonValue& x) { return core::json_string_list(x, kForm); });
      case 6: case 10: return opt(u.autoInsertUsername, f, core::json_bool);
      case 7: case 11: return opt(u.autoSubmit, f, core::json_bool);
      case 8: return opt(u.advancedAutologinEnabled, f, core::json_bool);
      default: return store_opt_steps(u.advancedAutologinSteps, f, kForm);
    }
  });
  if (!s) return std::move(s).take_error();
  return u;
}

VaultEntry vault_entry_masked(const VaultEntry& e) {
  VaultEntry m = e;
  m.password = std::string(kPasswordMask);
  return m;
}

void vault_entry_display_write(core::JsonSink& out, const VaultEntry& e) {
  write_entry(out, e, "password_preview", kPasswordMask);
}

std::string vault_entry_display_json(const VaultEntry& e) {
  std::string out;
  core::JsonWriter w(out, false);
  vault_entry_display_write(w, e);
  return out;
}

std::string vault_entries_display_json(const std::vector<VaultEntry>& entries) {
  std::string out;
  core::JsonWriter w(out, false);
  w.begin_array();
  for (const auto& e : entries) vault_entry_display_write(w, e);
  w.end_array();
  return out;
}

}  // namespace quillon::vault
