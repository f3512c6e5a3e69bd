#include "snippets/snippet_import.h"

#include <algorithm>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "core/env.h"
#include "core/heap.h"
#include "core/input_text.h"
#include "core/json_record.h"
#include "core/strict_json.h"
#include "core/utf8.h"
#include "crypto/uuid.h"
#include "snippets/snippet_store.h"

namespace quillon::snippets {

namespace {

using core::JsonForm;
using core::JsonValue;
using core::json_field;
using enum core::JsonPresence;
namespace jk = core::json_kinds;

// One usable entry of an import file.
struct Entry {
  std::string abbreviation;
  std::string name;
  std::string content;
  bool rich = false;
};

constexpr std::string_view kHtmlMarkers[] = {
    "<p>",    "<p ",     "</p>",   "<div>", "<div ", "</div>", "<span>", "<span ", "</span>", "<br>",
    "<br/>",  "<br />",  "<b>",    "</b>",  "<strong>", "</strong>", "<i>", "</i>", "<em>", "</em>",
    "<u>",    "</u>",    "<a ",    "</a>",  "<ul>",  "</ul>",  "<ol>",  "</ol>", "<li>", "</li>",
    "<h1>",   "<h2>",    "<h3>",   "<h4>",  "<h5>",  "<h6>",   "<table>", "</table>", "<tr>", "<td>",
    "<img ",  "<img>",   "&nbsp;", "&amp;", "&lt;",  "&gt;",   "&quot;",
};

// The whole file, when it holds at most the one cap of a large text: a
// larger one is refused by its size before anything is read, and a file
// that tells no size (a pipe, a device that never ends) is read no further
// than one byte past the cap.
core::Result<std::string> read_whole(const std::string& path, std::string_view prefix) {
  auto fail = [&](std::string_view reason) { return core::err(std::string(prefix) + std::string(reason)); };
  auto file = core::env().open_readable(path);
  if (!file) return fail(file.error());
  if (!*file) return fail("No such file or directory");
  std::string out;
  if (auto info = core::env().stat(path); info && info->is_regular) {
    if (auto st = core::check_text_size("The file", info->size); !st) return fail(st.error());
    out.reserve(static_cast<size_t>(info->size) + 1);
  }
  constexpr size_t kChunk = size_t{64} << 10;
  for (;;) {
    const size_t at = out.size(), want = std::min(kChunk, core::kMaxTextBytes + 1 - at);
    out.resize(at + want);
    auto n = (*file)->read(out.data() + at, want);
    if (!n) return fail(n.error());
    out.resize(at + *n);
    if (*n == 0) return out;
    if (out.size() > core::kMaxTextBytes)
      return fail(fmt::format("The file is too large: more than {} MiB", core::kMaxTextBytes >> 20));
  }
}

// Adds the entries under the store's lock and saves once. An entry whose
// abbreviation the store or an earlier entry has is skipped (looked up in a
// set, so a large import stays linear).
core::Result<ImportResult> add_entries(std::vector<Entry>&& entries, const std::vector<std::string>& tags,
                                       std::string_view what) {
  auto g = snippets_write();
  if (!g) return core::err("Lock error: " + g.error());
  auto& list = g->data().snippets;
  std::string now = timestamp_now();
  // Views into the entries and into the snippets held before the import,
  // which stay put: the list has room for every entry from the start.
  list.reserve(list.size() + entries.size());
  std::unordered_set<std::string_view> taken;
  taken.reserve(list.size() + entries.size());
  for (const auto& s : list) taken.insert(s.abbreviation);
  uint64_t added = 0;
  auto ids = crypto::new_uuid_v4s(entries.size());
  for (auto& e : entries) {
    if (!taken.insert(e.abbreviation).second) continue;
    Snippet s;
    s.id = std::move(ids[added]);
    s.name = std::move(e.name);
    s.abbreviation = e.abbreviation;
    s.content = std::move(e.content);
    s.tags = tags;
    s.createdAt = now;
    s.updatedAt = now;
    s.isRichText = e.rich;
    s.sortOrder = static_cast<int32_t>(added);
    list.push_back(std::move(s));
    ++added;
  }
  ImportResult r{added, "Successfully imported " + std::to_string(added) + std::string(what)};
  if (auto st = snippets_save(std::move(*g)); !st) return core::err("Save error: " + st.error());
  return r;
}

core::JsonError untagged_error(const JsonValue& v) {
  return core::JsonError{"data did not match any variant of untagged enum JsonSnippetValue", v.end};
}

// The replacement text of one `snippets` value.
core::JsonResult<std::string> json_snippet_value(const JsonValue& v) {
  if (v.is_string()) return v.text;
  if (!v.is_object()) return untagged_error(v);
  const JsonValue* replacement = nullptr;
  std::unordered_set<std::string> seen;
  for (const auto& m : v.members) {
    if (!seen.insert(m.key).second && (m.key == "replacement" || m.key == "trigger")) return untagged_error(v);
    if (m.key == "replacement") replacement = &m.value;
    else if (m.key == "trigger" && !m.value.is_string() && !m.value.is_null()) return untagged_error(v);
  }
  if (!replacement || !replacement->is_string()) return untagged_error(v);
  return replacement->text;
}

// The root's member `key` (or, for an array, its first element); none when
// absent. A repeated member fails.
core::JsonResult<const JsonValue*> root_member(const JsonValue& root, std::string_view key, std::string_view expected) {
  if (root.is_array()) return root.items.empty() ? nullptr : &root.items[0];
  if (!root.is_object()) return core::json_invalid_type(root, expected);
  const JsonValue* found = nullptr;
  for (const auto& m : root.members) {
    if (m.key != key) continue;
    if (found) return core::json_duplicate_field(key, m.key_end);
    found = &m.value;
  }
  return found;
}

core::JsonResult<std::vector<Entry>> json_entries(const JsonValue& root) {
  auto member = root_member(root, "snippets", "struct JsonImportFormat");
  if (!member) return member.error();
  if (!*member) return core::json_missing_field("snippets", root.end);
  const JsonValue& map = **member;
  if (!map.is_object()) return core::json_invalid_type(map, "a map");
  std::vector<Entry> out;
  std::unordered_map<std::string, size_t> at;  // abbreviation -> its place in out
  for (const auto& m : map.members) {
    auto text = json_snippet_value(m.value);
    if (!text) return text.error();
    auto [same, added] = at.try_emplace(m.key, out.size());
    if (!added) {
      out[same->second].content = std::move(*text);  // the later value wins, in the first place
      continue;
    }
    out.push_back(Entry{m.key, m.key, std::move(*text), false});
  }
  return out;
}

struct BeeftextSnippet {
  std::string keyword;
  std::string snippet;
  std::optional<std::string> name;
};
constexpr core::JsonField<BeeftextSnippet> kBeeftextFields[] = {
    json_field<&BeeftextSnippet::keyword>("keyword", Required),
    json_field<&BeeftextSnippet::snippet>("snippet", Required),
    json_field<&BeeftextSnippet::name>("name"),
};
constexpr core::JsonRecordShape<BeeftextSnippet> kBeeftext{"struct BeeftextSnippet", kBeeftextFields};

core::JsonResult<std::vector<Entry>> beeftext_entries(const JsonValue& root) {
  auto member = root_member(root, "combos", "struct BeeftextExport");
  if (!member) return member.error();
  std::vector<Entry> out;
  if (!*member) return out;
  auto combos = core::json_read_as<jk::List<jk::Record<kBeeftext>>>(**member, JsonForm::Text);
  if (!combos) return combos.error();
  for (auto& c : *combos) out.push_back(Entry{c.keyword, c.name.value_or(c.keyword), std::move(c.snippet), false});
  return out;
}

core::Result<std::vector<Entry>> parse_file(const std::string& text, std::string_view prefix,
                                            core::JsonResult<std::vector<Entry>> (*read)(const JsonValue&)) {
  auto tree = core::parse_json(text, JsonForm::Text);
  if (!tree) return core::err(std::string(prefix) + core::json_error_text(tree.error(), text));
  auto entries = read(*tree);
  if (!entries) return core::err(std::string(prefix) + core::json_error_text(entries.error(), text));
  return std::move(*entries);
}

// The rows of a CSV text: fields split at commas, double-quote quoting, rows
// ended by \n, \r\n or \r; empty lines are no rows. A row that is not valid
// UTF-8 comes back as none.
std::vector<std::optional<std::vector<std::string>>> csv_rows(std::string_view text) {
  std::vector<std::optional<std::vector<std::string>>> rows;
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] == '\n' || text[i] == '\r') {
      ++i;
      continue;
    }
    std::vector<std::string> fields;
    std::string field;
    bool quoted = false, in_quotes = false, row_done = false;
    while (i < text.size() && !row_done) {
      char c = text[i];
      if (in_quotes) {
        if (c == '"') {
          if (i + 1 < text.size() && text[i + 1] == '"') {
            field += '"';
            i += 2;
            continue;
          }
          in_quotes = false;
        } else {
          field += c;
        }
        ++i;
        continue;
      }
      if (c == '"' && field.empty() && !quoted) {
        quoted = in_quotes = true;
        ++i;
      } else if (c == ',') {
        fields.push_back(std::move(field));
        field.clear();
        quoted = false;
        ++i;
      } else if (c == '\n' || c == '\r') {
        row_done = true;
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        ++i;
      } else {
        field += c;
        ++i;
      }
    }
    fields.push_back(std::move(field));
    bool valid = std::all_of(fields.begin(), fields.end(), [](const std::string& f) { return core::utf8_valid(f); });
    rows.push_back(valid ? std::optional(std::move(fields)) : std::nullopt);
  }
  return rows;
}

std::string ascii_lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// The reply of an import that has ended: its file's text, parse tree and
// entries are freed by now, and their pages go back to the system.
core::Result<nlohmann::ordered_json> as_reply(core::Result<ImportResult> r) {
  core::return_free_heap();
  if (!r) return core::err(r.error());
  return import_result_to_value(*r);
}

}  // namespace

bool looks_like_html(std::string_view content) {
  std::string lower = ascii_lower(trim(content));
  return std::any_of(std::begin(kHtmlMarkers), std::end(kHtmlMarkers),
                     [&](std::string_view m) { return lower.find(m) != std::string::npos; });
}

nlohmann::ordered_json import_result_to_value(const ImportResult& r) {
  nlohmann::ordered_json j;
  j["count"] = r.count;
  j["message"] = r.message;
  return j;
}

core::Result<ImportResult> import_snippets_json(const std::string& file_path) {
  auto text = read_whole(file_path, "Failed to read file: ");
  if (!text) return core::err(text.error());
  auto entries = parse_file(*text, "Failed to parse JSON: ", json_entries);
  if (!entries) return core::err(entries.error());
  return add_entries(std::move(*entries), {"imported"}, " snippets");
}

core::Result<ImportResult> import_snippets_beeftext(const std::string& file_path) {
  auto text = read_whole(file_path, "Failed to read file: ");
  if (!text) return core::err(text.error());
  auto entries = parse_file(*text, "Failed to parse Beeftext JSON: ", beeftext_entries);
  if (!entries) return core::err(entries.error());
  return add_entries(std::move(*entries), {"imported", "beeftext"}, " snippets from Beeftext");
}

core::Result<ImportResult> import_snippets_csv(const std::string& file_path) {
  auto text = read_whole(file_path, "Failed to open file: ");
  if (!text) return core::err(text.error());
  std::vector<Entry> entries;
  auto rows = csv_rows(*text);
  // The first row is the header, skipped whatever it holds; a row with
  // another number of fields than the header is one the reader rejects.
  size_t header_fields = rows.empty() || !rows.front() ? 0 : rows.front()->size();
  for (size_t i = 1; i < rows.size(); ++i) {
    auto& row = rows[i];
    if (!row || row->size() < 2 || (header_fields != 0 && row->size() != header_fields)) continue;
    std::string abbreviation = trim((*row)[0]);
    const std::string& content = (*row)[1];
    if (abbreviation.empty() || content.empty()) continue;
    entries.push_back(Entry{abbreviation, abbreviation, content, looks_like_html(content)});
  }
  return add_entries(std::move(entries), {"imported", "csv"}, " snippets from CSV");
}

core::Result<nlohmann::ordered_json> cmd_import_snippets_json(const std::string& p) { return as_reply(import_snippets_json(p)); }
core::Result<nlohmann::ordered_json> cmd_import_snippets_beeftext(const std::string& p) {
  return as_reply(import_snippets_beeftext(p));
}
core::Result<nlohmann::ordered_json> cmd_import_snippets_csv(const std::string& p) { return as_reply(import_snippets_csv(p)); }

}  // namespace quillon::snippets
