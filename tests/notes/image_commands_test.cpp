// The image commands: the payload checks, saving sealed or plain, reading,
// deleting and collecting images, and the cloud fetch behind reads.
#include <thread>

#include <nlohmann/json.hpp>

#include "cloud_fixture.h"
#include "core/env.h"
#include "crypto/base64.h"
#include "notes/image_commands.h"
#include "notes/image_fetch.h"
#include "notes/images.h"
#include "notes/notes_commands.h"
#include "notes/subnotes.h"

namespace quillon::notes::testing {
namespace {

const std::string kPng = std::string("\x89PNG\r\n\x1a\n", 8) + "image-data";

std::string b64(std::string_view s) { return crypto::base64_encode(crypto::as_bytes(s)); }

std::string make_note(const std::string& title, const std::string& content) {
  auto r = cmd_notes_create(NoteCreate{title, content, std::nullopt});
  EXPECT_TRUE(r.ok()) << r.error();
  return nlohmann::json::parse(r->text)["id"];
}

std::vector<ImageAsset> images_of(const std::string& note_id) {
  for (const auto& n : notes_snapshot().notes)
    if (n.id == note_id) return n.images;
  return {};
}

core::Result<core::JsonText> set_content(const std::string& id, const std::string& content) {
  NoteUpdate u;
  u.content = content;
  return cmd_notes_update(id, u);
}

template <class R>
std::string error_of(const R& r) {
  return r.ok() ? std::string("(ok)") : r.error();
}

TEST(NoteImageKinds, OnlyTheFiveImageKindsOfTwelveBytesOrMorePass) {
  struct Case {
    std::string bytes;
    bool image;
  } cases[] = {
      {kPng, true},
      {std::string("\x89PNG\r\n\x1a\n", 8) + "abc", false},  // 11 bytes
      {std::string("\xFF\xD8\xFF\xE0", 4) + "12345678", true},
      {"GIF87a123456", true},
      {"GIF89a123456", true},
      {"GIF88a123456", false},
      {"RIFF1234WEBPVP8 ", true},
      {"RIFF1234WAVEfmt ", false},
      {"BM3456789012", true},
      {"hello world!", false},
  };
  for (const auto& c : cases) EXPECT_EQ(image_bytes_recognised(crypto::as_bytes(c.bytes)), c.image) << c.bytes;
}

TEST_F(NotesTest, ImagePayloadsAreCheckedBeforeTheNoteIsLookedAt) {
  const std::string note = make_note("N", "");
  const std::string over_text(kImageMaxBase64Chars + 1, 'A');
  // Exactly at the text limit: it decodes to 10,485,765 bytes, over the byte limit.
  const std::string at_text(kImageMaxBase64Chars, 'A');
  struct Case {
    std::string payload, error;
  } cases[] = {
      {over_text, "Image is too large — the limit is 10MB"},
      {at_text, "Image is too large (10.0MB) — the limit is 10MB"},
      {"data:image/png;base64," + b64(kPng), "Invalid image payload: Base64 decode error: Invalid symbol 58, offset 4."},
      {b64("hello world!"), "Pasted data does not look like an image (PNG/JPEG/GIF/WebP/BMP)"},
      {b64(std::string("\x89PNG\r\n\x1a\n", 8) + "abc"), "Pasted data does not look like an image (PNG/JPEG/GIF/WebP/BMP)"},
  };
  for (const auto& c : cases) EXPECT_EQ(error_of(notes_img_save(note, c.payload)), c.error);
  EXPECT_EQ(error_of(notes_img_save("no-such-note", b64(kPng))), "Parent note not found: no-such-note");
  EXPECT_TRUE(images_of(note).empty());
}

TEST_F(NotesTest, SavedImagesAreSealedWhenTheKeyIsHeldAndPlainOtherwise) {
  const std::string note = make_note("N", "");
  auto plain = notes_img_save(note, b64(kPng));
  ASSERT_TRUE(plain.ok()) << plain.error();
  const auto p = nlohmann::json::parse(plain->text);
  const std::string plain_id = p["id"];
  EXPECT_TRUE(notes_image_id_valid(plain_id));
  EXPECT_EQ(p["filename"], plain_id + ".png");
  EXPECT_EQ(read_file(notes_image_paths(plain_id).second), kPng);

  hold_notes_key();
  auto sealed = notes_img_save(note, b64(kPng));
  ASSERT_TRUE(sealed.ok()) << sealed.error();
  const std::string sealed_id = nlohmann::json::parse(sealed->text)["id"];
  EXPECT_EQ(nlohmann::json::parse(sealed->text)["filename"], sealed_id + ".zimg");
  EXPECT_TRUE(read_file(notes_image_paths(sealed_id).first).starts_with("ZIMG"));
  EXPECT_FALSE(fs::exists(notes_image_paths(sealed_id).second));

  // Both read back; the note lists both, and the file on disk lists them too.
  EXPECT_EQ(notes_img_read(sealed_id).value(), b64(kPng));
  EXPECT_EQ(notes_img_read(plain_id).value(), b64(kPng));
  ASSERT_EQ(images_of(note).size(), 2u);
  EXPECT_EQ(on_disk().notes.at(0).images.size(), 2u);

  // A file that no note lists is not an image of the notes.
  const std::string stray = "0f8fad5b-d9cb-469f-a165-70867728950e";
  ASSERT_TRUE(notes_images_atomic_write(notes_image_paths(stray).second, crypto::as_bytes(kPng)).ok());
  EXPECT_EQ(error_of(notes_img_read(stray)), "Image not registered: " + stray);
}

// A registered image whose file was emptied or overwritten with bytes that
// are no image is answered as an error and logged, never served as an image.
TEST_F(NotesTest, ADamagedImageFileIsAnErrorAndLogged) {
  const std::string note = make_note("N", "");
  const std::string plain_id = nlohmann::json::parse(notes_img_save(note, b64(kPng))->text)["id"];
  hold_notes_key();
  const std::string sealed_id = nlohmann::json::parse(notes_img_save(note, b64(kPng))->text)["id"];
  const struct {
    fs::path file;
    std::string bytes;
    std::string error;
  } cases[] = {
      {notes_image_paths(sealed_id).first, "\x17\x80random noise of no kind", "neither a sealed image nor a known image format"},
      {notes_image_paths(sealed_id).first, "", "empty"},
      {notes_image_paths(plain_id).second, "", "empty"},
  };
  for (const auto& c : cases) {
    write_file(c.file, c.bytes);
    const std::string id = c.file == notes_image_paths(plain_id).second ? plain_id : sealed_id;
    EXPECT_EQ(error_of(notes_img_read(id)), "damaged image file: " + c.error);
    EXPECT_NE(log().find("ERROR"), std::string::npos);
    EXPECT_NE(log().find("image " + id + ": damaged image file: " + c.error), std::string::npos) << log();
  }
}

TEST_F(NotesTest, DeleteRemovesTheListingThenTheFiles) {
  hold_notes_key();
  const std::string note = make_note("N", "");
  const std::string id = nlohmann::json::parse(notes_img_save(note, b64(kPng)).value().text)["id"];
  EXPECT_EQ(error_of(notes_img_delete(note, "0f8fad5b-d9cb-469f-a165-70867728950e")),
            "Image not found on note: 0f8fad5b-d9cb-469f-a165-70867728950e");
  EXPECT_EQ(error_of(notes_img_delete("nope", id)), "Parent note not found: nope");
  EXPECT_TRUE(fs::exists(notes_image_paths(id).first));
  ASSERT_TRUE(notes_img_delete(note, id).ok());
  EXPECT_TRUE(images_of(note).empty());
  EXPECT_FALSE(fs::exists(notes_image_paths(id).first));
}

TEST_F(NotesTest, GcKeepsImagesNamedByTheNoteOrItsFiguresAndAllWhileASubNoteIsLocked) {
  hold_notes_key();
  const std::string note = make_note("N", "");
  auto save = [&] { return nlohmann::json::parse(notes_img_save(note, b64(kPng)).value().text)["id"].get<std::string>(); };
  const std::string in_text = save(), in_figure = save(), unused = save();
  ASSERT_TRUE(set_content(note, "see [[img:" + in_text + "|inline]]").ok());
  ASSERT_TRUE(cmd_notes_fig_create(note, "fig [[img:" + in_figure + "]]").ok());

  EXPECT_EQ(notes_img_gc("nope").error(), "Parent note not found: nope");
  auto removed = notes_img_gc(note);
  ASSERT_TRUE(removed.ok()) << removed.error();
  EXPECT_EQ(*removed, 1u);
  ASSERT_EQ(images_of(note).size(), 2u);
  EXPECT_EQ(images_of(note)[0].id, in_text);
  EXPECT_EQ(images_of(note)[1].id, in_figure);
  EXPECT_FALSE(fs::exists(notes_image_paths(unused).first));
  EXPECT_EQ(notes_img_gc(note).value(), 0u);

  // The figures sub-note locked: its text cannot be read, so nothing goes.
  ASSERT_TRUE(set_content(note, "no images now").ok());
  unlock_vault();
  std::string figs_id;
  for (const auto& n : notes_snapshot().notes)
    if (n.parentNoteId == note) figs_id = n.id;
  ASSERT_TRUE(notes_lock(figs_id).ok());
  EXPECT_EQ(notes_img_gc(note).value(), 0u);
  EXPECT_EQ(images_of(note).size(), 2u);
  EXPECT_TRUE(fs::exists(notes_image_paths(in_text).first));
}

using ImageFetchTest = NotesCloudTest;

TEST_F(ImageFetchTest, MissingImagesComeDownSealedOnceAndFailuresWaitAMinute) {
  hold_notes_key();
  const std::string id = "0f8fad5b-d9cb-469f-a165-70867728950e";
  auto sealed = zimg_seal(crypto::as_bytes(kPng));
  ASSERT_TRUE(sealed.ok());
  put_cloud(id, std::string(sealed->begin(), sealed->end()));

  ImageFetcher fetcher(storage);
  EXPECT_EQ(fetcher.fetch("../x").error(), "invalid image id: ../x");
  // Concurrent fetches of one image make one download.
  std::vector<std::thread> readers;
  std::atomic<int> good{0};
  for (int i = 0; i < 4; ++i)
    readers.emplace_back([&] {
      if (auto p = fetcher.fetch(id); p && *p == notes_image_paths(id).first) ++good;
    });
  for (auto& t : readers) t.join();
  EXPECT_EQ(good, 4);
  EXPECT_EQ(downloads_, 1);
  EXPECT_EQ(read_file(notes_image_paths(id).first), std::string(sealed->begin(), sealed->end()));
  EXPECT_NE(log().find("[notes/img-sync] downloaded image blob id=" + id + " bytes=" + std::to_string(sealed->size())),
            std::string::npos);

  // A plain image in the cloud is never stored; the failure blocks the id for 60 s.
  const std::string plain_id = "1f8fad5b-d9cb-469f-a165-70867728950e";
  put_cloud(plain_id, kPng);
  EXPECT_EQ(fetcher.fetch(plain_id).error(), "cloud blob is not a sealed image container");
  EXPECT_FALSE(fs::exists(notes_image_paths(plain_id).first));
  put_cloud(plain_id, std::string(sealed->begin(), sealed->end()));
  clock_->advance(std::chrono::seconds(59));
  EXPECT_EQ(fetcher.fetch(plain_id).error(), "image not available (recent fetch failed)");
  EXPECT_EQ(downloads_, 2);
  clock_->advance(std::chrono::seconds(1));
  EXPECT_TRUE(fetcher.fetch(plain_id).ok());

  // A missing object; a sign-in clears the block at once.
  const std::string gone = "2f8fad5b-d9cb-469f-a165-70867728950e";
  EXPECT_EQ(fetcher.fetch(gone).error(), "File not found");
  EXPECT_EQ(fetcher.fetch(gone).error(), "image not available (recent fetch failed)");
  fetcher.clear_failures();
  EXPECT_EQ(fetcher.fetch(gone).error(), "File not found");

  ImageFetcher signed_out([] { return core::Result<sync::SyncApi>(core::err("not authenticated")); });
  EXPECT_EQ(signed_out.fetch("3f8fad5b-d9cb-469f-a165-70867728950e").error(), "not authenticated");
}

TEST_F(ImageFetchTest, PrefetchOfAFiguresSubNoteBringsTheParentsImages) {
  hold_notes_key();
  const std::string note = make_note("N", "");
  ASSERT_TRUE(cmd_notes_fig_create(note, "f").ok());
  // Two images saved here, uploaded, then lost locally (as on another device).
  std::vector<std::string> ids;
  for (int i = 0; i < 2; ++i) {
    const std::string id = nlohmann::json::parse(notes_img_save(note, b64(kPng)).value().text)["id"];
    put_cloud(id, read_file(notes_image_paths(id).first));
    notes_image_remove_files(id);
    ids.push_back(id);
  }
  std::string figs_id;
  for (const auto& n : notes_snapshot().notes)
    if (n.parentNoteId == note) figs_id = n.id;
  EXPECT_EQ(notes_images_prefetch(figs_id), 2u);
  for (const auto& id : ids) EXPECT_TRUE(fs::exists(notes_image_paths(id).first));
  EXPECT_NE(log().find("[notes/img-sync] prefetch: fetched 2 of 2 image(s)"), std::string::npos);
  EXPECT_EQ(notes_images_prefetch(note), 0u) << "nothing left to fetch";
  EXPECT_EQ(notes_img_read(ids[0]).value(), b64(kPng));
}

}  // namespace
}  // namespace quillon::notes::testing
