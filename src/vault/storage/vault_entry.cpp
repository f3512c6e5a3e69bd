#include "vault/storage/vault_entry.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <optional>

#include "core/json_record.h"
#include "core/json_writer.h"
#include "core/strict_json.h"
#include "core/thread.h"
#include "core/utf8.h"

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
// The same for the list's text: about as many bytes.
constexpr size_t kBytesPerThread = kEntriesPerThread * 512;
// An entry nested deeper than this is left to the whole-list reader, which
// then applies the list's nesting budget as it stands.
constexpr uint32_t kItemDepthLimit = 64;

bool json_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// One past the end of the object that starts at `start`, found by a light
// scan of strings and brackets; none when no object starts there or it does
// not close. The object itself is not checked here.
std::optional<size_t> object_end(std::string_view text, size_t start) {
  if (start >= text.size() || text[start] != '{') return std::nullopt;
  int depth = 0;
  bool in_string = false;
  for (size_t i = start; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (c == '\\') ++i;
      else if (c == '"') in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == '{' || c == '[') {
      ++depth;
    } else if ((c == '}' || c == ']') && --depth == 0) {
      return i + 1;
    }
  }
  return std::nullopt;
}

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
    const size_t start = i;
    const auto end = object_end(text, start);
    if (!end) return std::nullopt;
    i = *end;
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

size_t parts_for(size_t items) { return std::clamp<size_t>(items / kEntriesPerThread, 1, kReadThreads); }

// Reads an entry in the form this program writes it without building a
// tree: compact, the 14 members in their order, texts without escapes or
// control bytes, the count in plain digits, steps of the kinds that carry no
// member or only a key. Any other text (another order, spaces, an escape, an
// extra or missing member, a step with other members) is not read here: the
// caller then reads it through the tree. Whatever this reads, the tree reader
// reads the same. The entry is read from `start` on; end() is then one past
// its closing brace. One reader per thread, for any number of entries.
class PlainEntry {
 public:
  bool read(std::string_view list, size_t start, VaultEntry& e) {
    p_ = list.data() + start;
    end_ = list.data() + list.size();
    return lit("{\"id\":") && text(e.id) && lit(",\"name\":") && text(e.name) && lit(",\"abbreviation\":") &&
           text(e.abbreviation) && lit(",\"username\":") && text_or_null(e.username) && lit(",\"password\":") &&
           text(e.password) && lit(",\"website\":") && text_or_null(e.website) && lit(",\"tags\":") && tags(e.tags) &&
           lit(",\"createdAt\":") && text(e.createdAt) && lit(",\"updatedAt\":") && text(e.updatedAt) &&
           lit(",\"useCount\":") && count(e.useCount) && lit(",\"autoInsertUsername\":") &&
           boolean(e.autoInsertUsername) && lit(",\"autoSubmit\":") && boolean(e.autoSubmit) &&
           lit(",\"advancedAutologinEnabled\":") && boolean(e.advancedAutologinEnabled) &&
           lit(",\"advancedAutologinSteps\":") && steps(e.advancedAutologinSteps) && lit("}");
  }
  size_t end(std::string_view list) const { return static_cast<size_t>(p_ - list.data()); }

 private:
  bool lit(std::string_view s) {
    if (static_cast<size_t>(end_ - p_) < s.size() || std::memcmp(p_, s.data(), s.size()) != 0) return false;
    p_ += s.size();
    return true;
  }

  // A text whose bytes need no unescaping; UTF-8 checked as the reader does.
  bool text(std::string& out) {
    if (p_ == end_ || *p_ != '"') return false;
    const char* start = ++p_;
    unsigned char high = 0;
    for (;; ++p_) {
      if (p_ == end_) return false;
      const auto c = static_cast<unsigned char>(*p_);
      if (c == '"') break;
      if (c == '\\' || c < 0x20) return false;
      high |= c;
    }
    out.assign(start, p_);
    ++p_;
    return (high & 0x80) == 0 || core::utf8_valid(out);
  }

  bool text_or_null(std::optional<std::string>& out) {
    if (lit("null")) {
      out.reset();
      return true;
    }
    return text(out.emplace());
  }

  bool tags(std::vector<std::string>& out) {
    if (!lit("[")) return false;
    if (lit("]")) return true;
    tags_.clear();
    do {
      if (!text(tags_.emplace_back())) return false;
    } while (lit(","));
    if (!lit("]")) return false;
    out.assign(std::make_move_iterator(tags_.begin()), std::make_move_iterator(tags_.end()));
    return true;
  }

  // A u32 in plain digits (no sign, fraction, exponent or leading zero).
  bool count(uint32_t& out) {
    const char* start = p_;
    uint64_t v = 0;
    while (p_ != end_ && *p_ >= '0' && *p_ <= '9' && p_ - start < 11) v = v * 10 + static_cast<uint64_t>(*p_++ - '0');
    const auto digits = p_ - start;
    if (digits == 0 || digits > 10 || (digits > 1 && *start == '0') || v > UINT32_MAX) return false;
    out = static_cast<uint32_t>(v);
    return true;
  }

  bool boolean(bool& out) {
    if (lit("true")) out = true;
    else if (lit("false")) out = false;
    else return false;
    return true;
  }

  bool steps(std::vector<autologin::AutoLoginStep>& out) {
    if (!lit("[")) return false;
    if (lit("]")) return true;
    steps_.clear();
    do {
      if (!lit("{\"type\":\"")) return false;
      if (lit("type_username\"}")) {
        steps_.emplace_back(autologin::TypeUsername{});
      } else if (lit("type_password\"}")) {
        steps_.emplace_back(autologin::TypePassword{});
      } else if (lit("reset_focus\"}")) {
        steps_.emplace_back(autologin::ResetFocus{});
      } else if (lit("press_key\",\"key\":")) {
        autologin::PressKey k;
        if (!text(k.key) || !lit("}")) return false;
        steps_.emplace_back(std::move(k));
      } else {
        return false;
      }
    } while (lit(","));
    if (!lit("]")) return false;
    out.assign(std::make_move_iterator(steps_.begin()), std::make_move_iterator(steps_.end()));
    return true;
  }

  const char* p_ = nullptr;
  const char* end_ = nullptr;
  // Scratch for the lists, so each list is allocated at its size once.
  std::vector<std::string> tags_;
  std::vector<autologin::AutoLoginStep> steps_;
};

// The object of the list that starts at `start` as the whole-list reader
// would read it, and one past its end; none when it does not read (the
// whole-list reader then gives the error with its place).
std::optional<size_t> read_item(std::string_view text, size_t start, PlainEntry& plain, VaultEntry& out) {
  if (plain.read(text, start, out)) return plain.end(text);
  const auto end = object_end(text, start);
  if (!end) return std::nullopt;
  auto v = core::parse_json(text.substr(start, *end - start), JsonForm::Text);
  if (!v || v->max_depth > kItemDepthLimit) return std::nullopt;
  auto e = vault_entry_from_json(*v, JsonForm::Text);
  if (!e) return std::nullopt;
  out = std::move(*e);
  return end;
}

// Each object of the list read on its own, a large list's parts on several
// threads: none when any of them does not read. A list that reads this way
// reads the same as a whole.
//
// The parts start where an entry plainly starts (`},{"id":"` cannot stand
// inside a text, whose quotes are escaped), guessed without reading what is
// before: each part is read from its start to the next part's, and a part
// that reads past that start instead of arriving at it shows that the guess
// was not an entry's start. Then the entries are found by a scan of the
// whole list first and read in parts of those.
std::optional<std::vector<VaultEntry>> entries_in_parts(std::string_view text, bool& guessed_wrong) {
  size_t first = 0;
  while (first < text.size() && json_space(text[first])) ++first;
  if (first >= text.size() || text[first] != '[') return std::nullopt;
  ++first;
  while (first < text.size() && json_space(text[first])) ++first;
  if (first < text.size() && text[first] == ']') {
    size_t i = first + 1;
    while (i < text.size() && json_space(text[i])) ++i;
    return i == text.size() ? std::optional(std::vector<VaultEntry>{}) : std::nullopt;
  }

  std::vector<size_t> starts = {first};
  const size_t guesses = std::clamp<size_t>(text.size() / kBytesPerThread, 1, kReadThreads);
  for (size_t p = 1; p < guesses; ++p) {
    const size_t at = text.find("},{\"id\":\"", std::max(starts.back(), text.size() * p / guesses));
    if (at == std::string_view::npos) break;
    starts.push_back(at + 2);
  }
  const size_t parts = starts.size();
  std::vector<std::vector<VaultEntry>> read(parts);
  // 0 read, 1 an entry that does not read, 2 past the next part's start.
  std::vector<int> outcome(parts, 0);
  core::run_parts(parts, "vault-read", [&](size_t p) {
    const size_t stop = p + 1 < parts ? starts[p + 1] : std::string_view::npos;
    std::vector<VaultEntry> entries;
    entries.reserve((stop == std::string_view::npos ? text.size() : stop) / 400 - starts[p] / 400 + 1);
    PlainEntry plain;
    int result = 1;
    for (size_t i = starts[p];;) {
      const auto end = read_item(text, i, plain, entries.emplace_back());
      if (!end) break;
      i = *end;
      while (i < text.size() && json_space(text[i])) ++i;
      if (i < text.size() && text[i] == ',') {
        ++i;
        while (i < text.size() && json_space(text[i])) ++i;
        if (i == stop) {
          result = 0;
          break;
        }
        if (i > stop) {
          result = 2;
          break;
        }
        continue;
      }
      if (i < text.size() && text[i] == ']') {
        ++i;
        while (i < text.size() && json_space(text[i])) ++i;
        if (stop != std::string_view::npos) result = 2;
        else if (i == text.size()) result = 0;
      }
      break;
    }
    read[p] = std::move(entries);
    outcome[p] = result;
  });
  // The first part starts at the list's start, and each part that arrived
  // at the next one's start shows that start right: the first part that did
  // not arrive either read past it (a wrong guess) or met an entry of the
  // list that does not read.
  for (size_t p = 0; p < parts; ++p)
    if (outcome[p] != 0) {
      guessed_wrong = outcome[p] == 2;
      return std::nullopt;
    }
  if (parts == 1) return std::move(read[0]);
  size_t total = 0;
  for (const auto& part : read) total += part.size();
  std::vector<VaultEntry> out;
  out.reserve(total);
  for (auto& part : read) std::move(part.begin(), part.end(), std::back_inserter(out));
  return out;
}

// The same, the entries found by a scan of the whole list first.
std::optional<std::vector<VaultEntry>> entries_in_parts(const std::vector<std::string_view>& items,
                                                        std::string_view text) {
  std::vector<VaultEntry> out(items.size());
  const size_t parts = parts_for(items.size());
  std::vector<char> failed(parts, 0);
  core::run_parts(parts, "vault-read", [&](size_t p) {
    const size_t begin = items.size() * p / parts, end = items.size() * (p + 1) / parts;
    PlainEntry plain;
    for (size_t k = begin; k < end; ++k) {
      const size_t start = static_cast<size_t>(items[k].data() - text.data());
      if (!read_item(text, start, plain, out[k])) {
        failed[p] = 1;
        return;
      }
    }
  });
  if (std::find(failed.begin(), failed.end(), 1) != failed.end()) return std::nullopt;
  return out;
}

}  // namespace

core::Result<std::vector<VaultEntry>> vault_entries_from_json(std::string_view text) {
  bool guessed_wrong = false;
  if (auto entries = entries_in_parts(text, guessed_wrong)) return std::move(*entries);
  if (guessed_wrong)
    if (auto items = array_objects(text))
      if (auto entries = entries_in_parts(*items, text)) return std::move(*entries);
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

namespace {

// An entry's display form appended to `out`: what vault_entry_display_write
// writes with a compact writer, member by member without the record table.
void append_display(std::string& out, const VaultEntry& e) {
  auto text = [&](std::string_view s) { core::JsonWriter(out, false).string(s); };
  auto text_or_null = [&](const std::optional<std::string>& s) {
    if (s) text(*s);
    else out += "null";
  };
  auto flag = [&](bool b) { out += b ? "true" : "false"; };
  out += "{\"id\":";
  text(e.id);
  out += ",\"name\":";
  text(e.name);
  out += ",\"abbreviation\":";
  text(e.abbreviation);
  out += ",\"username\":";
  text_or_null(e.username);
  out += ",\"password_preview\":";
  text(kPasswordMask);
  out += ",\"website\":";
  text_or_null(e.website);
  out += ",\"tags\":[";
  for (size_t i = 0; i < e.tags.size(); ++i) {
    if (i > 0) out += ',';
    text(e.tags[i]);
  }
  out += "],\"createdAt\":";
  text(e.createdAt);
  out += ",\"updatedAt\":";
  text(e.updatedAt);
  out += ",\"useCount\":";
  char digits[16];
  out.append(digits, std::to_chars(digits, digits + sizeof digits, e.useCount).ptr);
  out += ",\"autoInsertUsername\":";
  flag(e.autoInsertUsername);
  out += ",\"autoSubmit\":";
  flag(e.autoSubmit);
  out += ",\"advancedAutologinEnabled\":";
  flag(e.advancedAutologinEnabled);
  out += ",\"advancedAutologinSteps\":";
  core::JsonWriter steps(out, false);
  autologin::auto_login_steps_serialize(steps, e.advancedAutologinSteps);
  out += '}';
}

}  // namespace

std::string vault_entries_display_json(const std::vector<VaultEntry>& entries) {
  // A large list is written in parts on several threads, each part as the
  // elements it adds to the list (a comma before each but the list's
  // first), each into a text of the thread's own (texts side by side share
  // cache lines). The first part is the start of the answer, reserved for
  // about the whole list; the others are appended to it.
  auto about = [&](size_t begin, size_t end) {
    size_t n = 2;
    for (size_t k = begin; k < end; ++k) {
      const auto& e = entries[k];
      n += 384 + e.id.size() + e.name.size() + e.abbreviation.size() + (e.username ? e.username->size() : 0) +
           (e.website ? e.website->size() : 0) + e.createdAt.size() + e.updatedAt.size() +
           48 * e.advancedAutologinSteps.size();
      for (const auto& t : e.tags) n += 3 + t.size();
    }
    return n;
  };
  const size_t parts = parts_for(entries.size());
  std::string out;
  std::vector<std::string> rest(parts - 1);
  core::run_parts(parts, "vault-list", [&](size_t p) {
    const size_t begin = entries.size() * p / parts, end = entries.size() * (p + 1) / parts;
    std::string part;
    part.reserve(p == 0 ? about(0, entries.size()) : about(begin, end));
    if (p == 0) part += '[';
    for (size_t k = begin; k < end; ++k) {
      if (k > 0) part += ',';
      append_display(part, entries[k]);
    }
    if (p == 0) out = std::move(part);
    else rest[p - 1] = std::move(part);
  });
  for (const auto& part : rest) out += part;
  out += ']';
  return out;
}

}  // namespace quillon::vault
