// The notes store: sealing at rest under the notes key, what the first load
// and the seal pass open, an unreadable file kept, and the seal pass that
// never loses a command's edit.
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "core/env.h"
#include "notes/note_sealing.h"
#include "notes/notes_commands.h"
#include "notes_fixture.h"
#include "support/forwarding_env.h"

namespace quillon::notes::testing {
namespace {

std::string create(const std::string& title, const std::string& content = "body") {
  auto r = cmd_notes_create(NoteCreate{title, content, std::nullopt});
  EXPECT_TRUE(r.ok()) << r.error();
  auto id_at = r->text.find("\"id\":\"") + 6;
  return r->text.substr(id_at, r->text.find('"', id_at) - id_at);
}

TEST_F(NotesTest, WithTheNotesKeyTheFileHoldsSealedItemsAndTheStoreTheText) {
  hold_notes_key();
  const std::string id = create("Plan", "secret body");
  ASSERT_TRUE(cmd_notes_folder_create({"Work", std::nullopt, std::string("#f00")}).ok());
  ASSERT_TRUE(cmd_notes_update(id, NoteUpdate{{}, {}, {}, {}, std::vector<std::string>{"H1"}, {}}).ok());

  const std::string text = read_file(file());
  EXPECT_EQ(text.find("secret body"), std::string::npos) << text;
  EXPECT_EQ(text.find("Plan"), std::string::npos);
  EXPECT_EQ(text.find("#f00"), std::string::npos);
  auto disk = on_disk();
  ASSERT_EQ(disk.notes.size(), 1u);
  EXPECT_EQ(disk.notes[0].title, "");
  EXPECT_EQ(disk.notes[0].content, "");
  EXPECT_TRUE(disk.notes[0].foldedHeadings.empty());
  ASSERT_TRUE(disk.notes[0].encrypted);
  EXPECT_EQ(disk.notes[0].encrypted->keyId, "nk:test");
  EXPECT_FALSE(disk.notes[0].locked);
  ASSERT_EQ(disk.folders.size(), 1u);
  EXPECT_EQ(disk.folders[0].name, "");
  EXPECT_FALSE(disk.folders[0].color);
  EXPECT_EQ(disk.ownerId, "user-1");

  auto got = cmd_notes_get(id);
  ASSERT_TRUE(got.ok());
  EXPECT_NE(got->text.find("\"content\":\"secret body\""), std::string::npos) << got->text;

  // Every save seals afresh; a new launch with the key opens everything.
  ASSERT_TRUE(notes_save(notes_store_lock()).ok());
  EXPECT_NE(on_disk().notes[0].encrypted->nonce, disk.notes[0].encrypted->nonce);
  notes_store_reset();
  auto again = notes_snapshot();
  EXPECT_EQ(again.notes[0].title, "Plan");
  EXPECT_EQ(again.folders[0].color, "#f00");
}

TEST_F(NotesTest, WithoutTheNotesKeyNotesAreWrittenOpenAndSealedOnesStayClosed) {
  const std::string id = create("Open note");
  EXPECT_EQ(on_disk().notes[0].title, "Open note");
  EXPECT_FALSE(on_disk().notes[0].encrypted);

  // Sealed by a session that held the key, then loaded without it.
  hold_notes_key();
  ASSERT_TRUE(notes_save(notes_store_lock()).ok());
  const auto sealed = on_disk().notes[0].encrypted;
  zcrypt::zcrypt_key_clear();
  notes_store_reset();
  EXPECT_EQ(read_file(file()).find("Open note"), std::string::npos);
  auto list = cmd_notes_get_all();
  ASSERT_TRUE(list.ok());
  EXPECT_EQ(list->text, "[]") << "a note sealed at rest is not listed";
  EXPECT_EQ(cmd_notes_get(id)->text, "null");
  auto edit = cmd_notes_update(id, NoteUpdate{std::string("New"), {}, {}, {}, {}, {}});
  ASSERT_FALSE(edit.ok());
  EXPECT_EQ(edit.error(), "Notes key unavailable \u2014 sign in online to read or edit notes");
  // Saved again without the key: the sealed note keeps its bytes.
  create("Another");
  EXPECT_EQ(on_disk().notes[0].encrypted, sealed);
}

TEST_F(NotesTest, AnUnreadableFileIsSetAsideAndNeverReplacedByAnEmptyStore) {
  write_file(file(), R"({"notes":[{"id":"x","title":"Keep me"}]})");
  notes_store_reset();
  EXPECT_TRUE(notes_snapshot().notes.empty());
  create("After");
  bool kept = false;
  for (const auto& e : fs::directory_iterator(app::app_data_dir())) {
    if (!e.path().filename().string().starts_with("notes.json.invalid-")) continue;
    kept = read_file(e.path()).find("Keep me") != std::string::npos;
  }
  EXPECT_TRUE(kept) << "the unreadable file is kept aside";
  EXPECT_NE(log().find("ERROR"), std::string::npos);

  // The seal pass sets a bad download aside too, and the store keeps its notes.
  write_file(file(), "not json");
  auto pass = notes_seal_pass();
  ASSERT_FALSE(pass.ok());
  EXPECT_TRUE(pass.error().starts_with("Failed to reload data: ")) << pass.error();
  EXPECT_EQ(notes_snapshot().notes.size(), 1u);
  EXPECT_FALSE(fs::exists(file()));
}

TEST_F(NotesTest, TheSealPassOpensWithTheArrivedKeyAndSealsWhatLayInTheClear) {
  // One note sealed under the key, one written in the clear by an older copy.
  hold_notes_key();
  create("Sealed one");
  auto disk = on_disk();
  Note plain;
  plain.id = "plain-1";
  plain.title = "Clear one";
  plain.createdAt = plain.updatedAt = "2020-01-01T00:00:00+00:00";
  disk.notes.push_back(plain);
  write_file(file(), notes_data_to_pretty_json(disk));
  zcrypt::zcrypt_key_clear();
  notes_store_reset();
  ASSERT_EQ(notes_snapshot().notes.size(), 2u);
  EXPECT_TRUE(notes_snapshot().notes[0].encrypted) << "sealed until the key arrives";

  // Without the key the pass rewrites nothing.
  const std::string before = read_file(file());
  ASSERT_TRUE(notes_seal_pass().ok());
  EXPECT_EQ(read_file(file()), before);

  hold_notes_key();
  ASSERT_TRUE(notes_seal_pass().ok());
  auto held = notes_snapshot();
  EXPECT_EQ(held.notes[0].title, "Sealed one");
  EXPECT_FALSE(held.notes[0].encrypted);
  EXPECT_NE(held.notes[1].updatedAt, plain.updatedAt) << "the healed note moves on";
  EXPECT_EQ(held.notes[0].updatedAt, disk.notes[0].updatedAt);
  EXPECT_TRUE(on_disk().notes[1].encrypted);
  EXPECT_EQ(read_file(file()).find("Clear one"), std::string::npos);
  EXPECT_NE(log().find("heal: sealed 1 plaintext note(s) + 0 folder(s) at rest"), std::string::npos);
}

// The bytes of a file as they were when it was opened.
class TextFile final : public core::ReadableFile {
 public:
  explicit TextFile(std::string text) : text_(std::move(text)) {}
  core::Result<size_t> read(char* buf, size_t n) override {
    const size_t k = std::min(n, text_.size() - at_);
    std::copy_n(text_.data() + at_, k, buf);
    at_ += k;
    return k;
  }

 private:
  std::string text_;
  size_t at_ = 0;
};

// Holds the seal pass just after it read notes.json while another thread
// runs a command, then lets it go on with what it read.
class PausingEnv : public quillon::testing::ForwardingEnv {
 public:
  using ForwardingEnv::ForwardingEnv;
  core::Result<std::unique_ptr<core::ReadableFile>> open_readable(const core::Path& path) override {
    if (path.filename() == "notes.json" && armed_.exchange(false)) {
      auto text = quillon::testing::read_file(path);
      std::unique_lock lk(mu_);
      in_read_ = true;
      cv_.notify_all();
      // The other thread's command gets its chance to land meanwhile; with
      // the store locked across the reload it cannot, and the pause ends.
      cv_.wait_for(lk, std::chrono::milliseconds(300), [&] { return command_done_; });
      return std::unique_ptr<core::ReadableFile>(std::make_unique<TextFile>(std::move(text)));
    }
    return ForwardingEnv::open_readable(path);
  }
  void arm() { armed_ = true; }
  void wait_in_read() {
    std::unique_lock lk(mu_);
    cv_.wait(lk, [&] { return in_read_; });
  }
  void command_finished() {
    std::lock_guard g(mu_);
    command_done_ = true;
    cv_.notify_all();
  }

 private:
  std::atomic<bool> armed_{false};
  std::mutex mu_;
  std::condition_variable cv_;
  bool in_read_ = false;
  bool command_done_ = false;
};

TEST_F(NotesTest, ACommandRacingTheSealPassKeepsItsEdit) {
  const std::string id = create("Race");
  auto env = std::make_shared<PausingEnv>();
  core::ScopedEnv scoped(env);
  env->arm();
  std::thread pass([] { EXPECT_TRUE(notes_seal_pass().ok()); });
  env->wait_in_read();
  std::thread edit([&] {
    EXPECT_TRUE(cmd_notes_update(id, NoteUpdate{{}, std::string("edited"), {}, {}, {}, {}}).ok());
    env->command_finished();
  });
  pass.join();
  edit.join();
  EXPECT_EQ(notes_snapshot().notes[0].content, "edited");
  EXPECT_EQ(on_disk().notes[0].content, "edited");
}

}  // namespace
}  // namespace quillon::notes::testing
