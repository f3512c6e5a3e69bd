#include "notes/anki_export.h"

#include <fmt/format.h>

#include "app/export_names.h"
#include "app/logger.h"
#include "app/store_files.h"
#include "core/env.h"
#include "core/json_writer.h"
#include "core/pattern.h"
#include "crypto/base64.h"
#include "notes/images.h"
#include "notes/note_text.h"
#include "notes/notes_commands.h"
#include "notes/subnotes.h"

namespace quillon::notes {

namespace {

constexpr uint32_t kExportFileMode = 0644;

const core::Pattern& question_line() {
  static const core::Pattern p("^[-*+][ \\t]+(.*)$");
  return p;
}
const core::Pattern& disabled_question() {
  static const core::Pattern p("^~~(.*)~~$");
  return p;
}
const core::Pattern& answer_item() {
  static const core::Pattern p("^([ \\t]*)[-*+][ \\t]+(.*)$");
  return p;
}
const core::Pattern& other_markers() {
  static const core::Pattern p("\\[\\[(?:ref|lib|fig):[^\\]]*\\]\\]");
  return p;
}
const core::Pattern& image_marker() {
  static const core::Pattern p("\\[\\[img:([^|\\]\\s]+?)(?:\\|(?:inline|link))?\\]\\]");
  return p;
}
const core::Pattern& bold() {
  static const core::Pattern p("\\*\\*([^*]+)\\*\\*");
  return p;
}
const core::Pattern& struck() {
  static const core::Pattern p("~~([^~]+)~~");
  return p;
}
const core::Pattern& code() {
  static const core::Pattern p("`([^`\\n]+)`");
  return p;
}
const core::Pattern& italic() {
  static const core::Pattern p("(?:\\*([^*\\n]+)\\*|_([^_\\n]+)_)");
  return p;
}

// Replaces each match by `open`, group 1 and `close`.
std::string wrap_group(const core::Pattern& p, std::string_view s, std::string_view open, std::string_view close) {
  return p.replace_all(s, [&](const core::Pattern::Match& m) {
    return std::string(open) + std::string(m.group(s, 1)) + std::string(close);
  });
}

std::optional<std::string> image_data_url(AnkiImageCache& cache, const std::string& id) {
  if (auto it = cache.find(id); it != cache.end()) return it->second;
  auto bytes = zimg_open(id);
  std::optional<std::string> url;
  if (!bytes)
    app::session_log_line(app::LogLevel::Warn, "notes/anki", "image " + id + " unreadable for export: " + bytes.error());
  else
    url = "data:image/png;base64," + crypto::base64_encode(*bytes);
  cache[id] = url;
  return url;
}

struct Card {
  std::string question;
  std::vector<std::string> answer;
  bool disabled = false;
};

std::vector<Card> parse_cards(const std::string& text) {
  std::vector<Card> cards;
  size_t at = 0;
  while (at <= text.size()) {
    size_t nl = text.find('\n', at);
    std::string line = text.substr(at, nl == std::string::npos ? std::string::npos : nl - at);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (auto m = question_line().find(line)) {
      Card c;
      c.question = std::string(trim_white(m->group(line, 1)));
      // A disabled card is only counted, so its question keeps the tildes:
      // "~~~~" is a disabled card, not an empty question.
      c.disabled = disabled_question().find(c.question).has_value();
      cards.push_back(std::move(c));
    } else if (!cards.empty()) {
      cards.back().answer.push_back(line);
    }
    if (nl == std::string::npos) break;
    at = nl + 1;
  }
  return cards;
}

std::string with_txt(const std::string& dest) {
  if (dest.size() >= 4 && unicode_lower(dest.substr(dest.size() - 4)) == ".txt") return dest;
  return dest + ".txt";
}

// The file to write: `dest` (with ".txt" added unless it ends so), or, when
// `dest` is a folder, a new file in it named after the deck, numbered when
// the name is taken, so nothing in the folder is replaced.
core::Result<std::string> export_file_path(const std::string& dest, const std::string& deck) {
  auto& env = core::env();
  if (!env.is_dir(dest)) return with_txt(dest);
  const std::filesystem::path dir(dest);
  auto name = app::unique_file_name(app::sanitize_file_name(deck), "txt",
                                    [&](const std::string& n) { return env.exists(dir / n); });
  if (!name) return core::err(name.error());
  return (dir / *name).string();
}

}  // namespace

std::string anki_deck_name(const std::string& title) {
  std::string s;
  // Control characters: below U+0020, U+007F, and U+0080..U+009F (C2 80..C2 9F).
  for (size_t i = 0; i < title.size(); ++i) {
    const auto b = static_cast<unsigned char>(title[i]);
    if (b < 0x20 || b == 0x7F) {
      s += ' ';
    } else if (b == 0xC2 && i + 1 < title.size() && static_cast<unsigned char>(title[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(title[i + 1]) <= 0x9F) {
      s += ' ';
      ++i;
    } else {
      s += title[i];
    }
  }
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s.compare(i, 2, "::") == 0) {
      out += '-';
      ++i;
    } else {
      out += s[i];
    }
  }
  std::string trimmed(trim_white(out));
  return trimmed.empty() ? "Flashcards" : trimmed;
}

std::vector<AnkiNode> anki_answer_tree(const std::vector<std::string>& lines) {
  std::vector<AnkiNode> root;
  struct Open {
    size_t indent;
    std::vector<size_t> path;
  };
  std::vector<Open> stack;
  auto node_at = [&](const std::vector<size_t>& path) {
    AnkiNode* n = &root[path[0]];
    for (size_t i = 1; i < path.size(); ++i) n = &n->children[path[i]];
    return n;
  };
  for (const auto& line : lines) {
    if (trim_white(line).empty()) continue;
    if (auto m = answer_item().find(line)) {
      size_t indent = 0;
      for (char ch : m->group(line, 1)) indent += ch == '\t' ? 4 : 1;
      std::string text(trim_white(m->group(line, 2)));
      while (!stack.empty() && stack.back().indent >= indent) stack.pop_back();
      std::vector<size_t> path;
      if (stack.empty()) {
        root.push_back({text, {}});
        path = {root.size() - 1};
      } else {
        path = stack.back().path;
        auto& kids = node_at(path)->children;
        kids.push_back({text, {}});
        path.push_back(kids.size() - 1);
      }
      stack.push_back({indent, std::move(path)});
      continue;
    }
    std::string text(trim_white(line));
    if (!stack.empty()) {
      AnkiNode* n = node_at(stack.back().path);
      n->text = n->text.empty() ? text : n->text + " " + text;
    } else {
      root.push_back({text, {}});
      stack.push_back({0, {root.size() - 1}});
    }
  }
  return root;
}

std::string anki_markdown_to_html(const std::string& text, AnkiImageCache& images) {
  std::string s;
  for (char ch : text) {
    switch (ch) {
      case '&': s += "&amp;"; break;
      case '<': s += "&lt;"; break;
      case '>': s += "&gt;"; break;
      case '"': s += "&quot;"; break;
      case '\t':
      case '\n':
      case '\r': s += ' '; break;
      default: s += ch;
    }
  }
  s = other_markers().replace_all(s, "");
  s = image_marker().replace_all(s, [&](const core::Pattern::Match& m) {
    auto url = image_data_url(images, std::string(m.group(s, 1)));
    return url ? "<img src=\"" + *url + "\">" : std::string("[image unavailable]");
  });
  s = wrap_group(bold(), s, "<b>", "</b>");
  s = wrap_group(struck(), s, "<del>", "</del>");
  s = wrap_group(code(), s, "<code>", "</code>");
  s = italic().replace_all(s, [&](const core::Pattern::Match& m) {
    return "<i>" + std::string(m.has(1) ? m.group(s, 1) : m.group(s, 2)) + "</i>";
  });
  return std::string(trim_white(s));
}

void anki_lists_to_html(const std::vector<AnkiNode>& nodes, AnkiImageCache& images, std::string& out) {
  if (nodes.empty()) return;
  out += "<ul>";
  for (const auto& n : nodes) {
    out += "<li>";
    out += anki_markdown_to_html(n.text, images);
    anki_lists_to_html(n.children, images, out);
    out += "</li>";
  }
  out += "</ul>";
}

core::Result<AnkiExportResult> notes_flashcards_export(const std::string& note_id, const std::string& dest_path) {
  auto note = notes_get_unsealed(note_id);
  if (!note) return core::err("Note not found");
  const std::string deck = anki_deck_name(note->title);
  auto text = notes_flashcards_read(note_id);
  if (!text) return core::err(text.error());

  AnkiExportResult r;
  AnkiImageCache images;
  std::string rows;
  for (const auto& card : parse_cards(*text)) {
    if (card.question.empty()) continue;
    if (card.disabled) {
      ++r.skippedDisabled;
      continue;
    }
    std::string answer;
    anki_lists_to_html(anki_answer_tree(card.answer), images, answer);
    if (answer.empty()) {
      ++r.skippedEmpty;
      continue;
    }
    std::string question = anki_markdown_to_html(card.question, images);
    if (question.empty()) {
      ++r.skippedEmpty;
      continue;
    }
    rows += question + "\t" + answer + "\n";
    ++r.cards;
  }
  if (r.cards == 0) return core::err("No enabled questions with answers to export");

  const std::string file = "#separator:tab\n#html:true\n#notetype:Basic\n#deck:" + deck + "\n" + rows;
  auto path = export_file_path(dest_path, deck);
  if (!path) return core::err("Write failed: " + path.error());
  r.path = std::move(*path);
  if (auto st = core::env().write_file_atomic(r.path, file, kExportFileMode); !st)
    return core::err("Write failed: " + st.error());
  app::session_log_line(app::LogLevel::Info, "notes/anki",
                        fmt::format("exported {} cards (disabled={} empty={})", r.cards, r.skippedDisabled,
                                    r.skippedEmpty));
  return r;
}

core::Result<core::JsonText> cmd_notes_flashcards_export(const std::string& note_id, const std::string& dest_path) {
  auto r = notes_flashcards_export(note_id, dest_path);
  if (!r) return core::err(r.error());
  std::string text;
  core::JsonWriter w(text, false);
  w.begin_object();
  w.key("path");
  w.string(r->path);
  w.key("cards");
  w.uint(r->cards);
  w.key("skippedDisabled");
  w.uint(r->skippedDisabled);
  w.key("skippedEmpty");
  w.uint(r->skippedEmpty);
  w.end_object();
  return core::JsonText{text};
}

}  // namespace quillon::notes
