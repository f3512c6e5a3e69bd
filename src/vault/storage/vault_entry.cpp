#include "vault/storage/vault_entry.h"

#include <algorithm>
#include <optional>

#include "core/json_record.h"
#include "core/json_writer.h"
#include "core/strict_json.h"
#include "core/thread.h"

namespace quillon::vault {

using namespace core::json_tables;
using core::JsonStatus;

namespace {

// A step list: read leniently (an unreadable step is kept as Unknown and
// written back as read).
using Steps = jk::Via<&autologin::auto_login_steps_deserialize, &autologin::auto_login_steps_serialize>;
// The steps of a command's argument: a step of a known kind that does not
// read refuses the command.
using CommandSteps = jk::Via<&autologin::auto_login_steps_from_command, &autologin::auto_login_steps_serialize>;

// The earlier snake_case names of two options: read, never written.
struct AliasBool {
  using type = bool;
  static JsonStatus read(bool& out, const JsonValue& v, JsonForm) { return core::json_store(out, core::json_bool(v)); }
};

// The password of the display form: always written as the mask (what a
// display brings back is only the mask).
struct Masked {
  using type = std::string;
  static JsonStatus read(std::string& out, const JsonValue& v, JsonForm form) { return jk::Str::read(out, v, form); }
  static void write(core::JsonSink& out, const std::string&) { out.string(kPasswordMask); }
};

constexpr core::JsonField<VaultEntry> kEntryFields[] = {
    json_field<&VaultEntry::id>("id", Required),
    json_field<&VaultEntry::name>("name", Required),
    json_field<&VaultEntry::abbreviation>("abbreviation", Required),
    json_field<&VaultEntry::username>("username"),
    json_field<&VaultEntry::password>("password", Required),
    json_field<&VaultEntry::website>("website"),
    json_field<&VaultEntry::tags>("tags", Required),
    json_field<&VaultEntry::createdAt>("createdAt", Required),
    json_field<&VaultEntry::updatedAt>("updatedAt", Required),
    json_field<&VaultEntry::useCount>("useCount", Required),
    json_field<&VaultEntry::autoInsertUsername>("autoInsertUsername"),
    json_field<&VaultEntry::autoSubmit>("autoSubmit"),
    json_field<&VaultEntry::advancedAutologinEnabled>("advancedAutologinEnabled"),
    json_field<&VaultEntry::advancedAutologinSteps, Steps>("advancedAutologinSteps"),
    json_field<&VaultEntry::autoInsertUsername, AliasBool>("auto_insert_username"),
    json_field<&VaultEntry::autoSubmit, AliasBool>("auto_submit"),
};
constexpr core::JsonRecordShape<VaultEntry> kEntry{"struct VaultEntry", kEntryFields};

// VaultEntryDisplay: the entry as the front end gets it.
constexpr core::JsonField<VaultEntry> kDisplayFields[] = {
    json_field<&VaultEntry::id>("id"),
    json_field<&VaultEntry::name>("name"),
    json_field<&VaultEntry::abbreviation>("abbreviation"),
    json_field<&VaultEntry::username>("username"),
    json_field<&VaultEntry::password, Masked>("password_preview"),
    json_field<&VaultEntry::website>("website"),
    json_field<&VaultEntry::tags>("tags"),
    json_field<&VaultEntry::createdAt>("createdAt"),
    json_field<&VaultEntry::updatedAt>("updatedAt"),
    json_field<&VaultEntry::useCount>("useCount"),
    json_field<&VaultEntry::autoInsertUsername>("autoInsertUsername"),
    json_field<&VaultEntry::autoSubmit>("autoSubmit"),
    json_field<&VaultEntry::advancedAutologinEnabled>("advancedAutologinEnabled"),
    json_field<&VaultEntry::advancedAutologinSteps, Steps>("advancedAutologinSteps"),
};
constexpr core::JsonRecordShape<VaultEntry> kDisplay{"struct VaultEntryDisplay", kDisplayFields};

constexpr core::JsonField<VaultEntryCreate> kCreateFields[] = {
    json_field<&VaultEntryCreate::name>("name", Required),
    json_field<&VaultEntryCreate::abbreviation>("abbreviation", Required),
    json_field<&VaultEntryCreate::username>("username"),
    json_field<&VaultEntryCreate::password>("password", Required),
    json_field<&VaultEntryCreate::website>("website"),
    json_field<&VaultEntryCreate::tags>("tags", Required),
    json_field<&VaultEntryCreate::autoInsertUsername>("autoInsertUsername"),
    json_field<&VaultEntryCreate::autoSubmit>("autoSubmit"),
    json_field<&VaultEntryCreate::advancedAutologinEnabled>("advancedAutologinEnabled"),
    json_field<&VaultEntryCreate::advancedAutologinSteps, CommandSteps>("advancedAutologinSteps"),
    json_field<&VaultEntryCreate::autoInsertUsername, AliasBool>("auto_insert_username"),
    json_field<&VaultEntryCreate::autoSubmit, AliasBool>("auto_submit"),
};
constexpr core::JsonRecordShape<VaultEntryCreate> kCreate{"struct VaultEntryCreate", kCreateFields, Full};

constexpr core::JsonField<VaultEntryUpdate> kUpdateFields[] = {
    json_field<&VaultEntryUpdate::name>("name"),
    json_field<&VaultEntryUpdate::abbreviation>("abbreviation"),
    json_field<&VaultEntryUpdate::username>("username"),
    json_field<&VaultEntryUpdate::password>("password"),
    json_field<&VaultEntryUpdate::website>("website"),
    json_field<&VaultEntryUpdate::tags>("tags"),
    json_field<&VaultEntryUpdate::autoInsertUsername>("autoInsertUsername"),
    json_field<&VaultEntryUpdate::autoSubmit>("autoSubmit"),
    json_field<&VaultEntryUpdate::advancedAutologinEnabled>("advancedAutologinEnabled"),
    json_field<&VaultEntryUpdate::advancedAutologinSteps, jk::Opt<CommandSteps>>("advancedAutologinSteps"),
    json_field<&VaultEntryUpdate::autoInsertUsername, jk::Opt<AliasBool>>("auto_insert_username"),
    json_field<&VaultEntryUpdate::autoSubmit, jk::Opt<AliasBool>>("auto_submit"),
};
constexpr core::JsonRecordShape<VaultEntryUpdate> kUpdate{"struct VaultEntryUpdate", kUpdateFields, Full};

}  // namespace

JsonResult<VaultEntry> vault_entry_from_json(const JsonValue& v, JsonForm form) {
  return core::json_read_new(v, form, kEntry);
}

namespace {

// A large vault's entries are read on several threads, each from its own part
// of the list; below this many entries one thread is quicker.
constexpr size_t kEntriesPerThread = 2048;
constexpr size_t kReadThreads = 4;
// An entry nested deeper than this is left to the whole-list reader, which
// then applies the list's nesting budget as it stands.
constexpr uint32_t kItemDepthLimit = 64;

bool json_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The texts of the objects of a top-level JSON array, found by a light scan
// of strings and brackets: none unless the text is plainly such an array
// (only spaces, commas and the brackets between and around the objects). The
// objects themselves are not checked here.
std::optional<std::vector<std::string_view>> array_objects(std::string_view text) {
  size_t i = 0;
  auto skip = [&] {
    while (i < text.size() && json_space(text[i])) ++i;
  };
  skip();
  if (i >= text.size() || text[i] != '[') return std::nullopt;
  ++i;
  std::vector<std::string_view> items;
  skip();
  if (i < text.size() && text[i] == ']') {
    ++i;
    skip();
    return i == text.size() ? std::optional(items) : std::nullopt;
  }
  for (;;) {
    skip();
    if (i >= text.size() || text[i] != '{') return std::nullopt;
    const size_t start = i;
    int depth = 0;
    bool in_string = false, closed = false;
    for (; i < text.size() && !closed; ++i) {
      const char c = text[i];
      if (in_string) {
        if (c == '\\') ++i;
        else if (c == '"') in_string = false;
      } else if (c == '"') {
        in_string = true;
      } else if (c == '{' || c == '[') {
        ++depth;
      } else if (c == '}' || c == ']') {
        closed = --depth == 0;
      }
    }
    if (!closed) return std::nullopt;
    items.push_back(text.substr(start, i - start));
    skip();
    if (i >= text.size()) return std::nullopt;
    if (text[i] == ',') {
      ++i;
      continue;
    }
    if (text[i] != ']') return std::nullopt;
    ++i;
    skip();
    if (i != text.size()) return std::nullopt;
    return items;
  }
}

// Each object read on its own, on several threads: none when any of them
// does not read (the whole-list reader then gives the error with its place).
// A list that reads this way reads the same as a whole.
std::optional<std::vector<VaultEntry>> entries_in_parts(const std::vector<std::string_view>& items) {
  const size_t parts = std::min(kReadThreads, items.size() / kEntriesPerThread);
  if (parts < 2) return std::nullopt;
  std::vector<std::vector<VaultEntry>> read(parts);
  std::vector<char> failed(parts, 0);
  auto read_part = [&](size_t p) {
    const size_t begin = items.size() * p / parts, end = items.size() * (p + 1) / parts;
    read[p].reserve(end - begin);
    for (size_t k = begin; k < end; ++k) {
      auto v = core::parse_json(items[k], JsonForm::Text);
      if (!v || v->max_depth > kItemDepthLimit) {
        failed[p] = 1;
        return;
      }
      auto e = vault_entry_from_json(*v, JsonForm::Text);
      if (!e) {
        failed[p] = 1;
        return;
      }
      read[p].push_back(std::move(*e));
    }
  };
  std::vector<core::NamedThread> threads;
  std::vector<size_t> inline_parts;
  for (size_t p = 1; p < parts; ++p) {
    auto t = core::spawn_thread("vault-read", core::kDefaultThreadStack, [&read_part, p] { read_part(p); });
    if (t) threads.push_back(std::move(*t));
    else inline_parts.push_back(p);  // a thread that does not start: read here instead
  }
  read_part(0);
  for (size_t p : inline_parts) read_part(p);
  for (auto& t : threads) t.join();
  if (std::find(failed.begin(), failed.end(), 1) != failed.end()) return std::nullopt;
  std::vector<VaultEntry> out;
  out.reserve(items.size());
  for (auto& part : read)
    for (auto& e : part) out.push_back(std::move(e));
  return out;
}

}  // namespace

core::Result<std::vector<VaultEntry>> vault_entries_from_json(std::string_view text) {
  if (auto items = array_objects(text); items && items->size() >= 2 * kEntriesPerThread)
    if (auto entries = entries_in_parts(*items)) return std::move(*entries);
  auto v = core::parse_json(text, JsonForm::Text);
  if (!v) return core::err(core::json_error_text(v.error(), text));
  std::vector<VaultEntry> out;
  if (v->is_array()) out.reserve(v->items.size());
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
  std::string out;
  core::JsonWriter w(out, false);
  w.begin_array();
  for (const auto& e : entries) core::json_write_record<kEntry>(w, e);
  w.end_array();
  return out;
}

nlohmann::ordered_json vault_entry_to_value(const VaultEntry& e) { return core::json_record_ordered_value(kEntry, e); }

JsonResult<VaultEntryCreate> vault_entry_create_from_json(const JsonValue& v) {
  return core::json_read_new(v, JsonForm::Value, kCreate);
}

JsonResult<VaultEntryUpdate> vault_entry_update_from_json(const JsonValue& v) {
  return core::json_read_new(v, JsonForm::Value, kUpdate);
}

VaultEntry vault_entry_masked(const VaultEntry& e) {
  VaultEntry m = e;
  m.password = std::string(kPasswordMask);
  return m;
}

void vault_entry_display_write(core::JsonSink& out, const VaultEntry& e) { core::json_write_record<kDisplay>(out, e); }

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
