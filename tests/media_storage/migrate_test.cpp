// The move into a new media folder: the worker's files, rows, settings and
// events, the mends around same-named files and deleted originals, and the
// command's checks before it starts the worker.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "account/account_context.h"
#include "media_fixture.h"
#include "media_storage/account_service.h"
#include "media_storage/media_folders.h"
#include "notes/images.h"

namespace quillon::media_storage::testing {
namespace {

using nlohmann::json;
using quillon::testing::read_file;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

class MigrateTest : public MediaTest {
 public:
  fs::path target() const { return root_.path() / "new media"; }
  fs::path images() const { return data_dir() / "notes_assets"; }
  json migrate(const fs::path& to, bool delete_originals) {
    auto a = call("media_migrate_storage", {{"targetPath", to.string()}, {"deleteOriginals", delete_originals}});
    EXPECT_TRUE(a.ok) << a.json;
    EXPECT_EQ(a.json, "null");
    return wait_for_end();
  }
};

TEST_F(MigrateTest, PapersAndImagesMoveTheRowsFollowAndTheSettingsNameTheNewFolder) {
  set_media_paths(std::nullopt, (root_.path() / "legacy").string());
  const auto older = stored_paper("older", references::testing::kStartMs - 1000);
  const auto newer = stored_paper("newer");
  seed(paper("no-file", "Never had a file", references::testing::kStartMs - 2000));
  put(images() / "1f0e2d3c-aaaa-4bbb-8ccc-000000000001.zimg", "sealed image");
  put(images() / "notes.json.tmp-abc", "stray");  // an interrupted write moves with the images
  fs::create_directories(images() / "sub");

  json done = migrate(target(), false);

  const fs::path refs = target() / "references";
  EXPECT_EQ(file_path_of("newer"), (refs / fs::path(*newer.filePath).filename()).string());
  EXPECT_EQ(file_path_of("older"), (refs / fs::path(*older.filePath).filename()).string());
  EXPECT_EQ(read_file(file_path_of("newer")), "pdf of newer");
  EXPECT_EQ(file_path_of("no-file"), "NULL");
  EXPECT_TRUE(fs::exists(*newer.filePath));  // originals stay without deleteOriginals
  EXPECT_EQ(read_file(target() / "notes-images" / "1f0e2d3c-aaaa-4bbb-8ccc-000000000001.zimg"), "sealed image");
  EXPECT_TRUE(fs::exists(target() / "notes-images" / "notes.json.tmp-abc"));
  EXPECT_TRUE(fs::exists(images() / "notes.json.tmp-abc"));

  auto events = progress();
  ASSERT_EQ(events.size(), 6u);
  EXPECT_EQ(events[0], json({{"stage", "start"}, {"current", 0}, {"total", 5}, {"pdfTotal", 3}, {"notesTotal", 2}}));
  EXPECT_EQ(events[1], json({{"stage", "copying"}, {"category", "pdf"}, {"current", 1}, {"total", 5},
                             {"fileName", fs::path(*newer.filePath).filename().string()}, {"paperId", "newer"}}));
  EXPECT_EQ(events[2]["current"], 2);
  EXPECT_EQ(events[2]["paperId"], "older");
  EXPECT_EQ(events[3], json({{"stage", "copying"}, {"category", "notes-image"}, {"current", 4}, {"total", 5},
                             {"fileName", "1f0e2d3c-aaaa-4bbb-8ccc-000000000001.zimg"}}));
  EXPECT_EQ(events[4]["fileName"], "notes.json.tmp-abc");
  EXPECT_EQ(done, json({{"stage", "done"}, {"current", 5}, {"total", 5}, {"movedPdf", 2}, {"movedNotes", 2},
                        {"skipped", 1}, {"errors", json::array()}, {"targetRoot", target().string()}}));
  EXPECT_EQ(events[5], done);

  EXPECT_EQ(current_settings().mediaStoragePath, target().string());
  EXPECT_EQ(current_settings().referencesStoragePath, std::nullopt);
  EXPECT_EQ(references::references_storage_dir(), refs);
  EXPECT_EQ(notes::notes_images_dir(), target() / "notes-images");
  // The pages read the keys in this order.
  const auto log = shell::event_log_after(first_seq_);
  EXPECT_TRUE(log.back().payload_text.starts_with(R"({"stage":"done","current":5,"total":5,"movedPdf":2,)"));
}

TEST_F(MigrateTest, AMoveIntoTheCurrentFolderCopiesNothingAndCountsEverythingMoved) {
  const fs::path media = root_.path() / "media";
  set_media_paths(media.string(), "/somewhere/older");
  const auto a = stored_paper("a");
  const auto b = stored_paper("b");
  put(media / "notes-images" / "img.png", "png");
  const auto before = fs::last_write_time(*a.filePath);

  json done = migrate(media.string() + "/", true);

  EXPECT_EQ(done["movedPdf"], 2);
  EXPECT_EQ(done["movedNotes"], 1);
  EXPECT_EQ(done["skipped"], 0);
  EXPECT_EQ(done["errors"], json::array());
  EXPECT_EQ(fs::last_write_time(*a.filePath), before);
  EXPECT_TRUE(fs::exists(*b.filePath));  // deleteOriginals never removes the file itself
  EXPECT_TRUE(fs::exists(media / "notes-images" / "img.png"));
  EXPECT_THAT(column("SELECT count(*) FROM papers WHERE file_path LIKE '" + media.string() + "/references/%'"),
            ElementsAre("2"));
  EXPECT_EQ(current_settings().referencesStoragePath, std::nullopt);
}

TEST_F(MigrateTest, ASameNamedFileInTheTargetIsTakenOnlyWhenItHoldsTheSameBytes) {
  const auto mine = stored_paper("mine");
  const auto twin = stored_paper("twin");
  const std::string mine_name = fs::path(*mine.filePath).filename().string();
  const std::string twin_name = fs::path(*twin.filePath).filename().string();
  put(target() / "references" / mine_name, "someone else's file");
  put(target() / "references" / twin_name, "pdf of twin");  // an earlier copy
  put(images() / "0aa.png", "my image");
  put(target() / "notes-images" / "0aa.png", "another image");

  json done = migrate(target(), true);

  const fs::path refs = target() / "references";
  EXPECT_EQ(read_file(refs / mine_name), "someone else's file");  // never replaced
  const std::string renamed = (refs / (fs::path(mine_name).stem().string() + "-2.pdf")).string();
  EXPECT_EQ(file_path_of("mine"), renamed);
  EXPECT_EQ(read_file(renamed), "pdf of mine");
  EXPECT_EQ(file_path_of("twin"), (refs / twin_name).string());
  EXPECT_FALSE(fs::exists(*mine.filePath));
  EXPECT_FALSE(fs::exists(*twin.filePath));
  // The image's name is its id: the other file stays and so does the source.
  EXPECT_EQ(read_file(target() / "notes-images" / "0aa.png"), "another image");
  EXPECT_EQ(read_file(images() / "0aa.png"), "my image");
  EXPECT_EQ(done["movedPdf"], 2);
  EXPECT_EQ(done["movedNotes"], 0);
  EXPECT_EQ(done["errors"], json({"0aa.png: a different file of that name is already in the target"}));
}

TEST_F(MigrateTest, AVanishedFileIsAFileErrorAndTheRunGoesOn) {
  const auto gone = stored_paper("gone", references::testing::kStartMs + 2);
  const auto copied = stored_paper("copied", references::testing::kStartMs + 1);
  const auto kept = stored_paper("kept");
  const std::string gone_name = fs::path(*gone.filePath).filename().string();
  // "copied" reached the target before its source went; "gone" did not.
  put(target() / "references" / fs::path(*copied.filePath).filename(), "pdf of copied");
  fs::remove(*gone.filePath);
  fs::remove(*copied.filePath);

  json done = migrate(target(), false);

  auto events = progress();
  ASSERT_GE(events.size(), 3u);
  EXPECT_EQ(events[2], json({{"stage", "file_error"}, {"category", "pdf"}, {"current", 1}, {"total", 3},
                             {"fileName", gone_name}, {"message", "source missing"}}));
  EXPECT_EQ(done["movedPdf"], 2);
  EXPECT_EQ(done["skipped"], 1);
  EXPECT_EQ(done["errors"], json({gone_name + ": source missing"}));
  EXPECT_EQ(file_path_of("gone"), *gone.filePath);
  EXPECT_EQ(file_path_of("copied"), (target() / "references" / fs::path(*copied.filePath).filename()).string());
  EXPECT_EQ(read_file(file_path_of("kept")), "pdf of kept");
}

// Records, at each removal of a stored PDF, where references.db pointed the
// paper at that moment.
class RemovalWitness final : public quillon::testing::ForwardingEnv {
 public:
  explicit RemovalWitness(std::function<std::string()> row) : row_(std::move(row)) {}
  core::Status remove_file(const core::Path& p) override {
    if (p.extension() == ".pdf") seen_.push_back(row_());
    return ForwardingEnv::remove_file(p);
  }
  std::vector<std::string> seen_;

 private:
  std::function<std::string()> row_;
};

TEST_F(MigrateTest, WithDeleteOriginalsASourceGoesOnlyOnceTheRowPointsAtItsCopy) {
  const auto p = stored_paper("p");
  put(images() / "i.png", "image");
  auto witness = std::make_shared<RemovalWitness>([this] { return file_path_of("p"); });
  {
    core::ScopedEnv scoped(witness);
    migrate(target(), true);
  }
  const std::string copy = (target() / "references" / fs::path(*p.filePath).filename()).string();
  EXPECT_THAT(witness->seen_, ElementsAre(copy));
  EXPECT_FALSE(fs::exists(*p.filePath));
  EXPECT_FALSE(fs::exists(images() / "i.png"));
  EXPECT_EQ(read_file(copy), "pdf of p");
  EXPECT_EQ(read_file(target() / "notes-images" / "i.png"), "image");
  // No temporary copy is left behind.
  for (const auto& dir : {target() / "references", target() / "notes-images"})
    for (const auto& e : fs::directory_iterator(dir)) EXPECT_EQ(e.path().string().find(".tmp-"), std::string::npos);
}

// Holds the worker at its listing of the image folder until released.
class HeldListing final : public quillon::testing::ForwardingEnv {
 public:
  explicit HeldListing(fs::path dir) : dir_(std::move(dir)) {}
  core::Result<std::vector<core::DirEntry>> list_dir(const core::Path& d) override {
    if (d == dir_) {
      std::unique_lock l(mu_);
      held_ = true;
      cv_.notify_all();
      cv_.wait(l, [this] { return released_; });
    }
    return ForwardingEnv::list_dir(d);
  }
  void wait_held() {
    std::unique_lock l(mu_);
    cv_.wait_for(l, std::chrono::seconds(10), [this] { return held_; });
  }
  void release() {
    std::lock_guard l(mu_);
    released_ = true;
    cv_.notify_all();
  }

 private:
  fs::path dir_;
  std::mutex mu_;
  std::condition_variable cv_;
  bool held_ = false, released_ = false;
};

TEST_F(MigrateTest, TheCommandChecksTheTargetFirstAndRunsOneMigrationAtATime) {
  const fs::path locked = root_.path() / "locked";
  put(root_.path() / "a-file", "x");
  fs::create_directories(locked);
  {
    core::ScopedEnv scoped(std::make_shared<ReadOnlyFolderEnv>(locked));
    for (const auto& [path, error] : std::vector<std::pair<std::string, std::string>>{
             {"   ", "Target path is empty"},
             {(root_.path() / "a-file").string(), "Create target: " + (root_.path() / "a-file").string() + " is not a folder"},
             {locked.string(), "Target not writable: Create probe: Permission denied"}}) {
      auto a = call("media_migrate_storage", {{"targetPath", path}, {"deleteOriginals", true}});
      EXPECT_EQ(a.error(), error) << path;
    }
  }
  EXPECT_THAT(progress(), IsEmpty());  // no worker started
  EXPECT_FALSE(media_migration_running());

  auto held = std::make_shared<HeldListing>(images());
  core::ScopedEnv scoped(held);
  ASSERT_TRUE(call("media_migrate_storage", {{"targetPath", target().string()}, {"deleteOriginals", false}}).ok);
  held->wait_held();
  auto second = call("media_migrate_storage", {{"targetPath", (root_.path() / "other").string()}, {"deleteOriginals", false}});
  EXPECT_EQ(second.error(), "Media migration already running");
  EXPECT_FALSE(fs::exists(root_.path() / "other"));
  held->release();
  EXPECT_EQ(wait_for_end()["stage"], "done");
  EXPECT_THAT(stages(), ElementsAre("start", "done"));
  EXPECT_TRUE(call("media_migrate_storage", {{"targetPath", target().string()}, {"deleteOriginals", false}}).ok);
  wait_for_end();
}

// A move is a job of the account whose files it moves: when the account
// ends the move stops before its next file, the end waits for it, and the
// setting still names the old place (the next account's is never changed).
TEST_F(MigrateTest, TheAccountsEndStopsAMoveBeforeItsNextFileAndItsSetting) {
  const auto p = stored_paper("p");
  put(images() / "1f0e2d3c-aaaa-4bbb-8ccc-000000000001.zimg", "sealed image");
  account::services_clear();
  media_storage_account_wire();
  auto held = std::make_shared<HeldListing>(images());
  core::ScopedEnv scoped(held);
  ASSERT_TRUE(call("media_migrate_storage", {{"targetPath", target().string()}, {"deleteOriginals", true}}).ok);
  held->wait_held();
  const int waiting = clock_->waiters();
  std::thread end([] { account::context_stop(); });
  // The end has asked the move to stop once it waits for it.
  for (int i = 0; i < 10000 && clock_->waiters() == waiting; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(clock_->waiters(), waiting + 1);
  held->release();
  end.join();
  account::services_clear();

  EXPECT_FALSE(media_migration_running());
  EXPECT_EQ(current_settings().mediaStoragePath, std::nullopt);
  EXPECT_EQ(file_path_of("p"), *p.filePath);
  EXPECT_TRUE(fs::exists(*p.filePath));
  EXPECT_TRUE(fs::exists(images() / "1f0e2d3c-aaaa-4bbb-8ccc-000000000001.zimg"));
  EXPECT_THAT(stages(), ::testing::Not(::testing::Contains("done")));
  // The next move starts as usual.
  EXPECT_EQ(migrate(target(), false)["stage"], "done");
}

}  // namespace
}  // namespace quillon::media_storage::testing
