// The three imports from small fixture files: what each entry becomes,
// duplicates skipped and counted out, the untagged-value failure that imports
// nothing, the CSV reader's rows and the rich-text markers.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <regex>
#include <thread>

#include "core/input_text.h"
#include "fixture.h"
#include "snippets/snippet_import.h"

namespace quillon::snippets {
namespace {

using nlohmann::json;
using testing::SnippetTest;

class Import : public SnippetTest {
 protected:
  std::string fixture(const std::string& name, const std::string& text) {
    auto p = root_.path() / name;
    quillon::testing::write_file(p, text);
    return p.string();
  }
  std::vector<Snippet> all() {
    auto r = snippets_snapshot();
    return r ? *r : std::vector<Snippet>{};
  }
};

TEST_F(Import, JsonTakesTheKeyAsAbbreviationInFileOrder) {
  write_store(json::array({snippet("s0", "old")}));
  std::string path = fixture("in.json", R"({"other": 1, "snippets": {
      "zz": "last letter", "brb": "be right back",
      "sig": {"replacement": "Best regards", "trigger": "xx", "extra": true},
      "old": "taken", "zz": "later value"}})");
  auto r = import_snippets_json(path);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->count, 3u);
  EXPECT_EQ(r->message, "Successfully imported 3 snippets");
  auto list = all();
  ASSERT_EQ(list.size(), 4u);
  const std::tuple<std::string, std::string, int> expected[] = {
      {"zz", "later value", 0}, {"brb", "be right back", 1}, {"sig", "Best regards", 2}};
  for (size_t i = 0; i < 3; ++i) {
    const Snippet& s = list[i + 1];
    EXPECT_EQ(s.abbreviation, std::get<0>(expected[i]));
    EXPECT_EQ(s.name, s.abbreviation);
    EXPECT_EQ(s.content, std::get<1>(expected[i]));
    EXPECT_EQ(s.sortOrder, std::get<2>(expected[i]));
    EXPECT_EQ(s.tags, std::vector<std::string>{"imported"});
    EXPECT_FALSE(s.folderId);
    EXPECT_FALSE(s.isRichText);
    EXPECT_EQ(s.createdAt, kStartText);
    EXPECT_EQ(s.updatedAt, kStartText);
    // A fresh version-4 UUID each.
    EXPECT_TRUE(std::regex_match(s.id.str(), std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")))
        << s.id;
    EXPECT_NE(s.id, list[(i + 1) % 3 + 1].id);
  }
  // The same file again adds nothing and still succeeds.
  auto again = import_snippets_json(path);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->count, 0u);
  EXPECT_EQ(json(import_result_to_value(*again)).dump(), R"({"count":0,"message":"Successfully imported 0 snippets"})");
}

TEST_F(Import, FilesThatDoNotParseImportNothing) {
  write_store(json::array({snippet("s0", "old")}));
  std::string before = read("snippets.json");
  struct Case {
    std::string text;
    std::string error;
  };
  const Case cases[] = {
      {R"({"snippets": {"a": "x", "b": 3}})",
       "Failed to parse JSON: data did not match any variant of untagged enum JsonSnippetValue at line 1 column 30"},
      {R"({"snippets": {"a": null}})", "Failed to parse JSON: data did not match any variant of untagged enum JsonSnippetValue"},
      {R"({"snippets": {"a": {"trigger": "t"}}})", "Failed to parse JSON: data did not match any variant"},
      {R"({"other": {}})", "Failed to parse JSON: missing field `snippets`"},
      {R"({"snippets": {}, "snippets": {}})", "Failed to parse JSON: duplicate field `snippets`"},
      {"{\"snippets\": ", "Failed to parse JSON: EOF while parsing a value"},
  };
  for (const auto& c : cases) {
    auto r = import_snippets_json(fixture("bad.json", c.text));
    ASSERT_FALSE(r) << c.text;
    EXPECT_TRUE(r.error().starts_with(c.error)) << r.error();
  }
  auto missing = import_snippets_json((root_.path() / "none.json").string());
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().starts_with("Failed to read file: ")) << missing.error();
  EXPECT_EQ(read("snippets.json"), before);
  EXPECT_EQ(all().size(), 1u);
}

// A file past the one cap of a large text is refused by its size, before
// it is read, by each import with its own prefix.
TEST_F(Import, AFilePastTheCapIsRefusedBeforeItIsRead) {
  write_store(json::array({snippet("s0", "old")}));
  const auto big = root_.path() / "big.json";
  quillon::testing::write_file(big, "");
  std::filesystem::resize_file(big, core::kMaxTextBytes + 1);  // sparse: no disk taken
  const std::string too_large = "The file is too large: 16777217 bytes, at most 16 MiB";
  EXPECT_EQ(import_snippets_json(big.string()).error(), "Failed to read file: " + too_large);
  EXPECT_EQ(import_snippets_beeftext(big.string()).error(), "Failed to read file: " + too_large);
  EXPECT_EQ(import_snippets_csv(big.string()).error(), "Failed to open file: " + too_large);
  EXPECT_EQ(all().size(), 1u);
}

// A file that tells no size (a pipe whose writer never stops) is read no
// further than one byte past the cap.
TEST_F(Import, AnEndlessFileIsReadNoFurtherThanTheCap) {
  const auto fifo = root_.path() / "endless.json";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  auto previous = std::signal(SIGPIPE, SIG_IGN);
  std::thread writer([&] {
    const int fd = ::open(fifo.c_str(), O_WRONLY);
    if (fd < 0) return;
    const std::string chunk(64 << 10, ' ');
    while (::write(fd, chunk.data(), chunk.size()) > 0) {
    }
    ::close(fd);
  });
  auto r = import_snippets_json(fifo.string());
  writer.join();
  std::signal(SIGPIPE, previous);
  EXPECT_EQ(r.error(), "Failed to read file: The file is too large: more than 16 MiB");
}

TEST_F(Import, BeeftextCombosInOrderWithTheirNames) {
  std::string path = fixture("b.json", R"({"combos": [
      {"keyword": "k1", "snippet": "one", "name": "Named"},
      {"keyword": "k2", "snippet": "two", "name": ""},
      {"keyword": "k3", "snippet": "three", "uuid": "x"},
      {"keyword": "k1", "snippet": "dup"}]})");
  auto r = import_snippets_beeftext(path);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->count, 3u);
  EXPECT_EQ(r->message, "Successfully imported 3 snippets from Beeftext");
  auto list = all();
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].name, "Named");
  EXPECT_EQ(list[1].name, "");  // an empty name stays empty
  EXPECT_EQ(list[2].name, "k3");
  EXPECT_EQ(list[0].content, "one");
  EXPECT_EQ(list[2].tags, (std::vector<std::string>{"imported", "beeftext"}));

  auto none = import_snippets_beeftext(fixture("e.json", R"({"version": 2})"));
  ASSERT_TRUE(none);
  EXPECT_EQ(none->count, 0u);
  auto bad = import_snippets_beeftext(fixture("x.json", R"({"combos": [{"keyword": "k"}]})"));
  ASSERT_FALSE(bad);
  EXPECT_TRUE(bad.error().starts_with("Failed to parse Beeftext JSON: missing field `snippet`")) << bad.error();
}

TEST_F(Import, CsvSkipsTheHeaderAndRowsOfAnotherWidth) {
  std::string path = fixture("in.csv",
                             "abbreviation,content\r\n"
                             "  hi  ,\"Hello, \"\"you\"\"\"\n"
                             "bold,<B>word</B>\n"
                             "cmp, a < b \n"
                             "amp,Tom &amp Jerry\n"
                             "three,a,more fields than the header\n"
                             "single\n"
                             "   ,no abbreviation\n"
                             "empty,\n"
                             "bad,\xff\xfe\n"
                             "\n"
                             "hi,duplicate\n"
                             "sp,   \n");
  auto r = import_snippets_csv(path);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->message, "Successfully imported 5 snippets from CSV");
  auto list = all();
  struct Row {
    std::string abbreviation, content;
    bool rich;
  };
  const Row expected[] = {
      {"hi", "Hello, \"you\"", false}, {"bold", "<B>word</B>", true}, {"cmp", " a < b ", false},
      {"amp", "Tom &amp Jerry", false}, {"sp", "   ", false},
  };
  ASSERT_EQ(list.size(), std::size(expected));
  for (size_t i = 0; i < list.size(); ++i) {
    EXPECT_EQ(list[i].abbreviation, expected[i].abbreviation) << i;
    EXPECT_EQ(list[i].content, expected[i].content) << i;
    EXPECT_EQ(list[i].isRichText, expected[i].rich) << i;
    EXPECT_EQ(list[i].sortOrder, static_cast<int32_t>(i));
    EXPECT_EQ(list[i].tags, (std::vector<std::string>{"imported", "csv"}));
  }
  // A first row that looks like data is still the header; a wider header
  // lets rows carry further fields, which are ignored.
  auto wide = import_snippets_csv(fixture("wide.csv", "first,row,x\nw1,one,note\nw2,two\n"));
  ASSERT_TRUE(wide) << wide.error();
  EXPECT_EQ(wide->count, 1u);
  EXPECT_EQ(all().back().abbreviation, "w1");
  EXPECT_EQ(all().back().content, "one");
  auto header_only = import_snippets_csv(fixture("h.csv", "abbreviation,content\n"));
  ASSERT_TRUE(header_only) << header_only.error();
  EXPECT_EQ(header_only->count, 0u);
  auto missing = import_snippets_csv((root_.path() / "none.csv").string());
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().starts_with("Failed to open file: ")) << missing.error();
}

}  // namespace
}  // namespace quillon::snippets
