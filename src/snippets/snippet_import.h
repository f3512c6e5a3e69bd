// Snippet imports from other text tools' export files, into the snippet
// store. Each import reads the whole file before it takes the store's lock,
// then, under the lock, adds one new top-level snippet per usable entry
// whose abbreviation no snippet has yet (exact comparison, including those
// the import just added), saves once (also when nothing was added) and
// answers how many it added. A file that cannot be read or parsed imports
// nothing and changes nothing.
//
//   JSON      {"snippets": {"<abbreviation>": "<text>" | {"replacement": "<text>",
//             "trigger": ...}, ...}} (other root keys ignored; the array form
//             gives `snippets` first). Entries are visited in file order; a
//             repeated abbreviation keeps its first place and its last value.
//             Any other value fails the file ("data did not match any variant
//             of untagged enum JsonSnippetValue"). Tags "imported".
//   Beeftext  {"combos": [{"keyword", "snippet", "name"?}, ...]} (absent
//             combos: none). Name: `name` when present, else the keyword.
//             Tags "imported", "beeftext".
//   CSV       comma-separated, double-quote quoting (a doubled quote is one),
//             no header row: every row is data. Column 1 (trimmed) is the
//             abbreviation, column 2 the content as read; rows with fewer than
//             two fields, an empty abbreviation or an empty content are
//             skipped, as is a row that cannot be read. Rich text when the
//             trimmed, lower-cased content holds an HTML marker. Tags
//             "imported", "csv".
// Every new snippet: new id, name = abbreviation (Beeftext above), one
// timestamp for the whole import, useCount 0, sortOrder = the number this
// import added before it. Errors: "Failed to read file: " / "Failed to open
// file: " (CSV) + the system's message; "Failed to parse JSON: " / "Failed to
// parse Beeftext JSON: " + the reader's message; "Lock error: ", "Save error: ".
// The sign-in gate is the command table's. Any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/result.h"

namespace quillon::snippets {

struct ImportResult {
  uint64_t count = 0;
  std::string message;
};
nlohmann::ordered_json import_result_to_value(const ImportResult& r);

core::Result<ImportResult> import_snippets_json(const std::string& file_path);
core::Result<ImportResult> import_snippets_beeftext(const std::string& file_path);
core::Result<ImportResult> import_snippets_csv(const std::string& file_path);

// The command bodies: the result as its reply value.
core::Result<nlohmann::ordered_json> cmd_import_snippets_json(const std::string& file_path);
core::Result<nlohmann::ordered_json> cmd_import_snippets_beeftext(const std::string& file_path);
core::Result<nlohmann::ordered_json> cmd_import_snippets_csv(const std::string& file_path);

// Whether a content looks like HTML (the CSV import's rich-text test).
bool looks_like_html(std::string_view content);

}  // namespace quillon::snippets
