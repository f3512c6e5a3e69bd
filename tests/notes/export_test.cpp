// The Markdown export: names that collide, a second export on one day,
// sub-note sections, and images linked from three folders deep.
#include <set>

#include <nlohmann/json.hpp>

#include "app/export_names.h"
#include "core/env.h"
#include "notes/images.h"
#include "notes/notes_commands.h"
#include "notes/notes_export.h"
#include "notes/subnotes.h"
#include "notes_fixture.h"

namespace quillon::notes::testing {
namespace {

std::string make_note(const std::string& title, const std::string& content, std::optional<std::string> folder) {
  auto r = cmd_notes_create(NoteCreate{title, content, std::move(folder)});
  EXPECT_TRUE(r.ok()) << r.error();
  return nlohmann::json::parse(r->text)["id"];
}

std::string make_folder(const std::string& name, std::optional<std::string> parent) {
  auto r = cmd_notes_folder_create(NoteFolderCreate{name, std::move(parent), std::nullopt});
  EXPECT_TRUE(r.ok()) << r.error();
  return nlohmann::json::parse(r->text)["id"];
}

TEST(ExportNames, CountersStartAtTwoSkipTakenNamesAndEndWhenEveryNameIsTaken) {
  std::set<std::string> taken{"a.md", "a (2).md"};
  auto in = [&](const std::string& n) { return taken.contains(n); };
  EXPECT_EQ(app::unique_file_name("b", "md", in).value(), "b.md");
  EXPECT_EQ(app::unique_file_name("a", "md", in).value(), "a (3).md");
  EXPECT_EQ(app::unique_name_with_counter("x", [](const std::string&) { return false; }).value(), "x (2)");
  // A folder that answers every name as present (a path a NUL cut short did).
  size_t asked = 0;
  auto everything = [&](const std::string&) { return ++asked > 0; };
  EXPECT_EQ(app::unique_name_with_counter("x", everything).error(), "no free name for \"x\"");
  EXPECT_EQ(app::unique_file_name("a", "md", everything).error(), "no free name for \"a.md\"");
  EXPECT_EQ(asked, 2 * (app::kMaxNameCounter - 1) + 1);
}

TEST_F(NotesTest, ExportWritesOneFilePerNoteWithUniqueNamesAndRelativeImages) {
  hold_notes_key();
  const std::string a = make_folder("A", std::nullopt), b = make_folder("B", a), c = make_folder("C/D", b);
  const std::string image = "0f8fad5b-d9cb-469f-a165-70867728950e";
  const std::string deep = make_note("Deep", "see [[img:" + image + "|inline]] and [[img:" + image + "]] and [[img:" +
                                                 "1f8fad5b-d9cb-469f-a165-70867728950e]] and [[img:bad id]]",
                                     c);
  // The image's sealed file and its listing on the note.
  const std::string jpeg("\xFF\xD8\xFF\xE0-jpeg", 8);
  auto sealed = zimg_seal(crypto::as_bytes(jpeg));
  ASSERT_TRUE(sealed.ok());
  ASSERT_TRUE(notes_images_atomic_write(notes_image_paths(image).first, *sealed).ok());
  {
    auto w = notes_store_lock();
    for (auto& n : w->notes)
      if (n.id == deep)
        n.images = {{image, image + ".zimg", "t"}, {"1f8fad5b-d9cb-469f-a165-70867728950e", "x.zimg", "t"}};
    ASSERT_TRUE(notes_save(std::move(w)).ok());
  }
  const std::string plan = make_note("Plan", "upper", a);
  {
    // A second "plan", as another device may bring it (the commands refuse it here).
    auto w = notes_store_lock();
    Note other;
    other.id = "other-plan";
    other.title = "plan  ";
    other.content = "lower";
    other.folderId = a;
    other.createdAt = other.updatedAt = "2020-01-01T00:00:00+00:00";
    w->notes.push_back(other);
    ASSERT_TRUE(notes_save(std::move(w)).ok());
  }
  ASSERT_TRUE(cmd_notes_ref_create(plan, "  Doe 2020  ").ok());
  ASSERT_TRUE(cmd_notes_ref_create(plan, "Roe 2021").ok());
  ASSERT_TRUE(cmd_notes_fig_create(plan, "![chart](c.png)\n").ok());
  ASSERT_TRUE(notes_flashcards_set(plan, "- Q\n  - A\n").ok());

  const fs::path dest = root_.path() / "exports";
  fs::create_directories(dest);
  auto first = notes_export_all(dest.string());
  ASSERT_TRUE(first.ok()) << first.error();
  EXPECT_EQ(first->notes, 3u) << "sub-notes are sections, not files";
  EXPECT_EQ(first->folders, 3u);
  EXPECT_EQ(first->images, 1u);
  EXPECT_EQ(first->missingImages, 1u);
  const fs::path root(first->path);
  EXPECT_TRUE(root.filename().string().starts_with("Zorva Notes Export "));

  EXPECT_EQ(read_file(root / "A" / "Plan.md"),
            "# Plan\n\nupper\n\n## References\n\n1. Doe 2020\n2. Roe 2021\n\n\n## Figures\n\n![chart](c.png)\n\n"
            "\n\n## Flashcards\n\n- Q\n  - A\n");
  EXPECT_EQ(read_file(root / "A" / "plan (2).md"), "# plan\n\nlower");
  const std::string deep_text = read_file(root / "A" / "B" / "C_D" / "Deep.md");
  EXPECT_EQ(deep_text, "# Deep\n\nsee ![](../../../_images/" + image + ".jpg) and ![](../../../_images/" + image +
                           ".jpg) and [[img:1f8fad5b-d9cb-469f-a165-70867728950e]] and [[img:bad id]]");
  EXPECT_EQ(read_file(root / "_images" / (image + ".jpg")), jpeg);

  auto second = notes_export_all(dest.string());
  ASSERT_TRUE(second.ok());
  EXPECT_EQ(second->path, first->path + " (2)");
  EXPECT_TRUE(fs::exists(fs::path(second->path) / "A" / "Plan.md"));

  write_file(root_.path() / "blocker", "x");
  auto blocked = notes_export_all((root_.path() / "blocker").string());
  ASSERT_FALSE(blocked.ok());
  EXPECT_TRUE(blocked.error().starts_with("create export folder: ")) << blocked.error();
}

}  // namespace
}  // namespace quillon::notes::testing
