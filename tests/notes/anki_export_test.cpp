// The Anki export: cards from the flashcards text, the answer outline, the
// HTML of each side, the deck name and the file.
#include <gmock/gmock.h>
#include <nlohmann/json.hpp>

#include "app/store_files.h"
#include "crypto/base64.h"
#include "notes/anki_export.h"
#include "notes/image_commands.h"
#include "notes/notes_commands.h"
#include "notes/subnotes.h"
#include "notes_fixture.h"

namespace quillon::notes::testing {
namespace {

std::string make_note(const std::string& title) {
  auto r = cmd_notes_create(NoteCreate{title, "", std::nullopt});
  EXPECT_TRUE(r.ok()) << r.error();
  return nlohmann::json::parse(r->text)["id"];
}

TEST(AnkiText, DeckNamesAndMarkdownBecomeAnkiHtml) {
  EXPECT_EQ(anki_deck_name("Bio::Cells"), "Bio-Cells");
  EXPECT_EQ(anki_deck_name(" a\tb\x7f" "c\xC2\x85" "d "), "a b c d");
  EXPECT_EQ(anki_deck_name(" \x01 "), "Flashcards");

  AnkiImageCache none;
  struct Case {
    const char* md;
    const char* html;
  } cases[] = {
      {"**bold** and ~~gone~~", "<b>bold</b> and <del>gone</del>"},
      {"`a<b` & \"q\"", "<code>a&lt;b</code> &amp; &quot;q&quot;"},
      {"*it* _it_", "<i>it</i> <i>it</i>"},
      {"see [[ref:1]][[lib:x]][[fig:2]] here", "see  here"},
      {"  padded\t", "padded"},
  };
  for (const auto& c : cases) EXPECT_EQ(anki_markdown_to_html(c.md, none), c.html) << c.md;

  // Items nest by indentation (a tab counts 4, deeper than two spaces); other
  // lines join the open item.
  auto tree = anki_answer_tree({"plain first", "- a", "  - b", "    more of b", "\t- c", "- d", "", "   "});
  std::string html;
  anki_lists_to_html(tree, none, html);
  EXPECT_EQ(html, "<ul><li>plain first</li><li>a<ul><li>b more of b<ul><li>c</li></ul></li></ul></li><li>d</li></ul>");
}

TEST_F(NotesTest, FlashcardsExportOneRowPerCardWithTheirCounts) {
  const std::string note = make_note("Bio::Cells");
  ASSERT_TRUE(notes_flashcards_set(note, "- Q1\r\n  - A1\n- ~~Q2~~\n  - A2\n- Q3").ok());
  const fs::path dest = root_.path() / "deck.TXT";
  auto r = notes_flashcards_export(note, dest.string());
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->path, dest.string());
  EXPECT_EQ(r->cards, 1u);
  EXPECT_EQ(r->skippedDisabled, 1u);
  EXPECT_EQ(r->skippedEmpty, 1u);
  EXPECT_EQ(read_file(dest), "#separator:tab\n#html:true\n#notetype:Basic\n#deck:Bio-Cells\nQ1\t<ul><li>A1</li></ul>\n");
  EXPECT_NE(log().find("[notes/anki] exported 1 cards (disabled=1 empty=1)"), std::string::npos);

  // Without ".txt" the extension is added; the reply's JSON names the counts.
  auto j = cmd_notes_flashcards_export(note, (root_.path() / "plain").string());
  ASSERT_TRUE(j.ok()) << j.error();
  EXPECT_EQ(nlohmann::json::parse(j->text),
            nlohmann::json({{"path", (root_.path() / "plain.txt").string()}, {"cards", 1}, {"skippedDisabled", 1},
                            {"skippedEmpty", 1}}));

  EXPECT_EQ(notes_flashcards_export(note, (root_.path() / "missing" / "x.txt").string()).error().substr(0, 14),
            "Write failed: ");
  ASSERT_TRUE(notes_flashcards_set(note, "- only a question\n- ~~off~~\n  - a").ok());
  EXPECT_EQ(notes_flashcards_export(note, dest.string()).error(), "No enabled questions with answers to export");
  EXPECT_EQ(notes_flashcards_export("nope", dest.string()).error(), "Note not found");

  // Tildes around nothing still disable a card; only a blank question drops it uncounted.
  ASSERT_TRUE(notes_flashcards_set(note, "- ~~~~\n  - a\n- ~~ ~~\n  - b\n-  \n  - c\n- Q\n  - A").ok());
  auto tildes = notes_flashcards_export(note, dest.string());
  ASSERT_TRUE(tildes.ok()) << tildes.error();
  EXPECT_EQ(tildes->cards, 1u);
  EXPECT_EQ(tildes->skippedDisabled, 2u);
  EXPECT_EQ(tildes->skippedEmpty, 0u);
}

// Given a folder, the export writes a new file in it named after the deck
// and numbered when taken; nothing beside the folder, nothing replaced.
TEST_F(NotesTest, FlashcardsExportIntoAFolderWritesANewFileInIt) {
  const std::string note = make_note("Bio: Cells/2");
  ASSERT_TRUE(notes_flashcards_set(note, "- Q1\n  - A1").ok());
  const fs::path folder = root_.path() / "decks";
  fs::create_directories(folder);
  const std::string sanitized = app::sanitize_file_name("Bio: Cells/2");
  write_file(folder / (sanitized + ".txt"), "an earlier export");
  for (std::string given : {folder.string(), folder.string() + "/"}) {
    auto r = notes_flashcards_export(note, given);
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(fs::path(r->path).parent_path(), folder) << given;
    EXPECT_THAT(read_file(r->path), ::testing::HasSubstr("Q1\t<ul><li>A1</li></ul>"));
  }
  EXPECT_FALSE(fs::exists(root_.path() / "decks.txt"));
  EXPECT_EQ(read_file(folder / (sanitized + ".txt")), "an earlier export");
  EXPECT_TRUE(fs::exists(folder / (sanitized + " (2).txt")));
  EXPECT_TRUE(fs::exists(folder / (sanitized + " (3).txt")));
}

TEST_F(NotesTest, FlashcardImagesAreInlinedAsPngDataUrls) {
  hold_notes_key();
  const std::string note = make_note("Pics");
  const std::string gif = "GIF89a-image-bytes";
  auto saved = notes_img_save(note, crypto::base64_encode(crypto::as_bytes(gif)));
  ASSERT_TRUE(saved.ok()) << saved.error();
  const std::string id = nlohmann::json::parse(saved->text)["id"];
  const std::string missing = "0f8fad5b-d9cb-469f-a165-70867728950e";
  ASSERT_TRUE(notes_flashcards_set(note, "- what is [[img:" + id + "|inline]]?\n  - [[img:" + id + "]] not [[img:" +
                                             missing + "]]\n")
                  .ok());
  const fs::path dest = root_.path() / "pics.txt";
  ASSERT_TRUE(notes_flashcards_export(note, dest.string()).ok());
  const std::string url = "data:image/png;base64," + crypto::base64_encode(crypto::as_bytes(gif));
  EXPECT_NE(read_file(dest).find("what is <img src=\"" + url + "\">?\t<ul><li><img src=\"" + url +
                                 "\"> not [image unavailable]</li></ul>\n"),
            std::string::npos)
      << read_file(dest);
  EXPECT_NE(log().find("[notes/anki] image " + missing + " unreadable for export: Image not registered: " + missing),
            std::string::npos);
}

}  // namespace
}  // namespace quillon::notes::testing
