// A note's flashcards as an Anki text import file.
//
// Flashcards text: a line starting at the first column with "-", "*" or "+"
// and a space or tab is a question ("~~question~~" marks it disabled); the
// lines after it are its answer, read as a nested bullet outline. Each card
// becomes one row, the question's HTML, a tab and the answer as a "<ul>"
// list, after the header lines "#separator:tab", "#html:true",
// "#notetype:Basic" and "#deck:<the note's title>". Images named by
// "[[img:<id>]]" are inlined as PNG data URLs; reference, library and
// figure markers are dropped; **bold**, ~~struck~~, `code` and *italic*
// become HTML.
//
// Reads the store through its snapshot; writes only the export file. Any
// thread.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/json_text.h"
#include "core/result.h"

namespace quillon::notes {

struct AnkiExportResult {
  std::string path;
  uint32_t cards = 0;
  uint32_t skippedDisabled = 0;
  uint32_t skippedEmpty = 0;
};

// The deck name made from a note's title: control characters become spaces,
// "::" becomes "-", trimmed; "Flashcards" when nothing is left.
std::string anki_deck_name(const std::string& title);

struct AnkiNode {
  std::string text;
  std::vector<AnkiNode> children;
};
// The answer outline of one card's answer lines.
std::vector<AnkiNode> anki_answer_tree(const std::vector<std::string>& lines);

// Image id -> its data URL, or none when it cannot be read; one per export.
using AnkiImageCache = std::map<std::string, std::optional<std::string>>;
std::string anki_markdown_to_html(const std::string& text, AnkiImageCache& images);
void anki_lists_to_html(const std::vector<AnkiNode>& nodes, AnkiImageCache& images, std::string& out);

// Errors: "Note not found", the flashcards' read error, "No enabled
// questions with answers to export", "Write failed: <e>".
core::Result<AnkiExportResult> notes_flashcards_export(const std::string& note_id, const std::string& dest_path);
core::Result<core::JsonText> cmd_notes_flashcards_export(const std::string& note_id, const std::string& dest_path);

}  // namespace quillon::notes
