// The image sync worker against the local backend: sealing legacy files,
// uploads recorded in the sidecar, permanent and transient failures, the
// daily sweep of old unreferenced cloud objects, and coalesced kicks.
#include <condition_variable>
#include <mutex>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "cloud_fixture.h"
#include "notes/image_sidecar.h"
#include "notes/image_sync.h"
#include "notes/images.h"

namespace quillon::notes::testing {
namespace {

const std::string kPng = std::string("\x89PNG\r\n\x1a\n", 8) + "image-data";

std::string id_n(int n) { return fmt::format("{:08x}-d9cb-469f-a165-70867728950e", n); }

class ImageSyncTest : public NotesCloudTest {
 protected:
  void SetUp() override {
    NotesCloudTest::SetUp();
    notes_images_sidecar_reset();
  }
  void TearDown() override {
    notes_images_sidecar_reset();
    NotesCloudTest::TearDown();
  }
  // A note listing the images.
  static void list_images(const std::vector<std::string>& ids) {
    auto w = notes_store_lock();
    Note n;
    n.id = "note-1";
    n.title = "N";
    n.createdAt = n.updatedAt = "2026-01-01T00:00:00+00:00";
    for (const auto& id : ids) n.images.push_back({id, id + ".zimg", n.createdAt});
    w->notes = {n};
    ASSERT_TRUE(notes_save(std::move(w)).ok());
  }
  static void write_image(const std::string& id, bool sealed) {
    const auto [s, l] = notes_image_paths(id);
    if (sealed) ASSERT_TRUE(notes_images_atomic_write(s, zimg_seal(crypto::as_bytes(kPng)).value()).ok());
    else ASSERT_TRUE(notes_images_atomic_write(l, crypto::as_bytes(kPng)).ok());
  }
  nlohmann::json sidecar_file() const {
    return nlohmann::json::parse(read_file(app::app_data_dir() / std::string(kImageSidecarFile)));
  }
  int count(const std::string& needle) const {
    const std::string text = log();
    int n = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
    return n;
  }
  // An object in the account's cloud folder created `days` ago by the clock.
  void old_object(const std::string& name, int days) {
    put_cloud(name, "ZIMG-old");
    const auto when = clock_->utc_now() - std::chrono::hours(24) * days;
    fs::last_write_time(cloud() / name, fs::file_time_type::clock::from_sys(when));
  }

  ImageSyncWorker worker_{notes_images_sidecar(), storage};
};

TEST(ImageSidecarFile, ReadsBothFormsAndRefusesBrokenFiles) {
  auto s = image_sidecar_parse(
      R"({"uploaded": {"a": {"at": "t", "bytes": 3, "x": 1}, "b": ["u", 4]}, "permanent_errors": {"c": "IMAGE_TOO_LARGE"}, "other": 1})");
  ASSERT_TRUE(s.ok()) << s.error();
  EXPECT_EQ(s->uploaded.at("b").bytes, 4u);
  EXPECT_EQ(s->permanent_errors.at("c"), "IMAGE_TOO_LARGE");
  EXPECT_EQ(s->last_gc_epoch_s, 0u);
  EXPECT_EQ(image_sidecar_text(*s),
            "{\n  \"uploaded\": {\n    \"a\": {\n      \"at\": \"t\",\n      \"bytes\": 3\n    },\n    \"b\": {\n"
            "      \"at\": \"u\",\n      \"bytes\": 4\n    }\n  },\n  \"permanent_errors\": {\n    \"c\": "
            "\"IMAGE_TOO_LARGE\"\n  },\n  \"last_gc_epoch_s\": 0\n}");
  EXPECT_EQ(image_sidecar_parse("[{}, {}, 7]").value().last_gc_epoch_s, 7u);
  for (const char* bad : {R"({"uploaded": {"a": {"at": "t"}}})", R"({"uploaded": {"a": {"at": "t", "bytes": 1}, "a": {"at": "t", "bytes": 1}}})",
                          R"({"permanent_errors": {"a": "X", "a": "Y"}})", R"({"last_gc_epoch_s": -1})", "[]x"})
    EXPECT_FALSE(image_sidecar_parse(bad).ok()) << bad;
}

TEST_F(ImageSyncTest, LegacyImagesAreSealedOnceTheKeyIsHeldThenUploadedOnce) {
  const std::string plain = id_n(1), presealed = id_n(2), sealed_later = id_n(3);
  list_images({plain, presealed, sealed_later, "not-a-uuid"});
  write_image(plain, false);
  // Without the key the plain file stays and nothing is uploaded.
  auto c = worker_.run_pass("startup");
  EXPECT_EQ(c.assets, 4u);
  EXPECT_EQ(c.migrated + c.uploaded, 0u);
  EXPECT_TRUE(fs::exists(notes_image_paths(plain).second));
  EXPECT_EQ(count("[notes/img-sync] reconcile"), 0) << "a pass with nothing done writes no summary";

  hold_notes_key();
  write_image(sealed_later, true);
  const std::string container = read_file(notes_image_paths(sealed_later).first);
  ASSERT_TRUE(notes_images_atomic_write(notes_image_paths(presealed).second, crypto::as_bytes(container)).ok());
  c = worker_.run_pass("nk-ready");
  EXPECT_EQ(c.migrated, 2u);
  EXPECT_EQ(c.uploaded, 3u);
  EXPECT_FALSE(fs::exists(notes_image_paths(plain).second));
  EXPECT_EQ(zimg_unseal(crypto::as_bytes(read_file(notes_image_paths(plain).first))).value(),
            crypto::Bytes(kPng.begin(), kPng.end()));
  EXPECT_EQ(read_file(notes_image_paths(presealed).first), container) << "a sealed legacy file is copied unchanged";
  EXPECT_EQ(read_file(cloud() / plain), read_file(notes_image_paths(plain).first));
  EXPECT_EQ(count("[notes/img-sync] reconcile (nk-ready): assets=4 migrated=2 uploaded=3 transient_fail=0 "
                  "permanent_fail=0"),
            1);
  const auto side = sidecar_file();
  EXPECT_EQ(side["uploaded"][plain]["bytes"], fs::file_size(notes_image_paths(plain).first));
  EXPECT_EQ(side["uploaded"][plain]["at"], "2025-12-06T05:46:40+00:00");
  EXPECT_EQ(side["last_gc_epoch_s"], 0);

  // Uploaded images are not sent again.
  EXPECT_EQ(worker_.run_pass("image-saved").uploaded, 0u);
}

TEST_F(ImageSyncTest, RejectionsAreRecordedForGoodAndOnlyTheFirstTransientFailureIsLogged) {
  hold_notes_key();
  std::vector<std::string> ids;
  for (int i = 0; i < 10; ++i) ids.push_back(id_n(i));
  list_images(ids);
  for (const auto& id : ids) write_image(id, true);

  faults({{"sync-storage", {{"upload", {{"status", 503}, {"body", "busy"}}}}}});
  auto c = worker_.run_pass("startup");
  EXPECT_EQ(c.transient, 10u);
  EXPECT_EQ(count("[notes/img-sync] upload failed id="), 1);
  EXPECT_EQ(count("transient_fail=10 permanent_fail=0"), 1);
  EXPECT_FALSE(fs::exists(app::app_data_dir() / std::string(kImageSidecarFile)));

  faults({{"sync-storage", {{"upload", {{"status", 413}, {"body", R"({"error_code":"IMAGE_TOO_LARGE"})"}}}}}});
  c = worker_.run_pass("startup");
  EXPECT_EQ(c.permanent, 10u);
  EXPECT_EQ(count("[notes/img-sync] upload permanently rejected id=" + ids[0] + " code=IMAGE_TOO_LARGE"), 1);
  EXPECT_EQ(sidecar_file()["permanent_errors"][ids[3]], "IMAGE_TOO_LARGE");
  faults(nlohmann::json::object());
  EXPECT_EQ(worker_.run_pass("startup").uploaded, 0u) << "refused images are not tried again";

  // Signed out: the loop ends at the first upload with one WARN line.
  ImageSyncWorker signed_out(notes_images_sidecar(), [] { return core::Result<sync::SyncApi>(core::err("not authenticated")); });
  list_images({id_n(99)});
  write_image(id_n(99), true);
  EXPECT_EQ(signed_out.run_pass("startup").uploaded, 0u);
  EXPECT_EQ(count("[notes/img-sync] no storage client: not authenticated"), 1);
}

TEST_F(ImageSyncTest, TheSweepRunsOnlyAfterASyncPassOnceADayAndDeletesOldUnreferencedObjects) {
  hold_notes_key();
  // The cloud lists by name: the referenced and the young object come first.
  const std::string kept = id_n(0x10);
  list_images({kept});
  write_image(kept, true);
  for (int i = 0; i < 52; ++i) old_object(id_n(0x100 + i), 30);
  old_object(id_n(0x50), 29);

  // No sync pass yet: no sweep.
  worker_.run_pass("startup");
  EXPECT_EQ(count("gc sweep"), 0);
  worker_.after_sync();  // not started: asks for the sweep only
  worker_.run_pass("post-sync");
  EXPECT_EQ(count("[notes/img-sync] gc sweep: cloud=54 kept=1 young=1 deleted=50"), 1);
  EXPECT_EQ(count("[notes/img-sync] gc delete cap (50) reached; remainder next sweep"), 1);
  EXPECT_TRUE(fs::exists(cloud() / kept));
  EXPECT_TRUE(fs::exists(cloud() / id_n(0x50)));
  EXPECT_FALSE(fs::exists(cloud() / id_n(0x100)));
  EXPECT_EQ(sidecar_file()["last_gc_epoch_s"], 1'765'000'000);

  // 23 hours later a sync pass does not sweep; past 24 hours the pending request
  // does, and the 29-day object has turned 30 days old.
  clock_->advance(std::chrono::hours(23));
  worker_.after_sync();
  worker_.run_pass("post-sync");
  EXPECT_EQ(count("gc sweep"), 1);
  clock_->advance(std::chrono::hours(1));
  worker_.run_pass("image-saved");
  EXPECT_EQ(count("[notes/img-sync] gc sweep: cloud=4 kept=1 young=0 deleted=3"), 1);
  worker_.run_pass("image-saved");
  EXPECT_EQ(count("gc sweep"), 2) << "one sweep per request";

  // With no image referenced a pass never sweeps.
  list_images({});
  clock_->advance(std::chrono::hours(48));
  worker_.after_sync();
  worker_.run_pass("post-sync");
  EXPECT_EQ(count("gc sweep"), 2);
  EXPECT_TRUE(fs::exists(cloud() / kept));
}

TEST_F(ImageSyncTest, KicksDuringAPassCostOneMorePassUnderTheFirstReason) {
  hold_notes_key();
  list_images({id_n(1)});
  write_image(id_n(1), true);
  faults({{"sync-storage", {{"upload", {{"status", 503}, {"body", "busy"}}}}}});
  std::mutex mu;
  std::condition_variable cv;
  bool in_pass = false, release = false;
  int passes = 0;
  ImageSyncWorker w(notes_images_sidecar(), [&]() -> core::Result<sync::SyncApi> {
    std::unique_lock lk(mu);
    if (++passes == 1) {
      in_pass = true;
      cv.notify_all();
      cv.wait(lk, [&] { return release; });
    }
    return storage();
  });
  w.kick("image-saved");
  EXPECT_TRUE(w.threads().idle()) << "kicks before start-up run nothing";
  w.start();
  {
    std::unique_lock lk(mu);
    cv.wait(lk, [&] { return in_pass; });
  }
  w.kick("image-saved");
  w.kick("nk-ready");
  w.kick("post-sync");
  {
    std::lock_guard lk(mu);
    release = true;
  }
  cv.notify_all();
  w.threads().wait_idle();
  EXPECT_EQ(passes, 2);
  EXPECT_EQ(count("[notes/img-sync] reconcile (startup):"), 2);
}

}  // namespace
}  // namespace quillon::notes::testing
