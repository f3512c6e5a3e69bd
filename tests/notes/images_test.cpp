// The sealed image container, image ids and the image folder.
#include "notes/images.h"
#include "notes_fixture.h"
#include "settings/store/settings_store.h"

namespace quillon::notes::testing {
namespace {

crypto::Bytes bytes(std::string_view s) { return crypto::Bytes(s.begin(), s.end()); }

const std::string kPng = std::string("\x89PNG\r\n\x1a\n", 8) + "image-data";

TEST(NoteImageIds, OnlyTheFourUuidFormsAreIds) {
  struct Case {
    const char* id;
    bool valid;
  } cases[] = {
      {"0f8fad5b-d9cb-469f-a165-70867728950e", true},
      {"0F8FAD5BD9CB469FA16570867728950E", true},
      {"{0f8fad5b-d9cb-469f-a165-70867728950e}", true},
      {"urn:uuid:0f8fad5b-d9cb-469f-a165-70867728950e", true},
      {"0f8fad5b", false},
      {"0f8fad5b-d9cb-469f-a165-70867728950", false},
      {"0f8fad5b_d9cb-469f-a165-70867728950e", false},
      {"../../0f8fad5b-d9cb-469f-a165-7086772", false},
      {"0f8fad5b-d9cb-469f-a165-70867728950g", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(notes_image_id_valid(c.id), c.valid) << c.id;
}

TEST_F(NotesTest, ImageContainerSealsUnderTheNotesKeyAndChecksEveryField) {
  EXPECT_EQ(zimg_seal(bytes(kPng)).error(), "notes key unavailable");
  hold_notes_key();
  auto a = zimg_seal(bytes(kPng)), b = zimg_seal(bytes(kPng));
  ASSERT_TRUE(a.ok() && b.ok());
  EXPECT_EQ(std::string(a->begin(), a->begin() + 5), std::string("ZIMG\x01", 5));
  EXPECT_EQ((*a)[5], 7) << "the length of \"nk:test\"";
  EXPECT_NE(*a, *b) << "a fresh nonce each time";
  EXPECT_EQ(zimg_unseal(*a).value(), bytes(kPng));
  EXPECT_EQ(zimg_unseal(*b).value(), bytes(kPng));

  auto empty = zimg_seal({});
  ASSERT_TRUE(empty.ok());
  EXPECT_EQ(empty->size(), 7u + 34u);
  EXPECT_TRUE(zimg_unseal(*empty).value().empty());

  auto tampered = *a;
  tampered[6 + 7 + 2] ^= 1;  // a nonce byte
  auto header = [](uint8_t version, std::string_view id) {
    crypto::Bytes out = bytes("ZIMG");
    out.push_back(version);
    out.push_back(static_cast<uint8_t>(id.size()));
    out.insert(out.end(), id.begin(), id.end());
    out.resize(out.size() + 28);
    return out;
  };
  struct Case {
    const char* what;
    crypto::Bytes file;
    std::string error;
  } cases[] = {
      {"five bytes", bytes(std::string_view("ZIMG\x01", 5)), "truncated ZIMG header"},
      {"version 2", header(2, "nk:test"), "unsupported ZIMG version 2"},
      {"one byte short", crypto::Bytes(empty->begin(), empty->end() - 1), "truncated ZIMG blob"},
      {"not UTF-8", header(1, "\xff\xfe"), "invalid ZIMG key id"},
      {"not a notes key", header(1, "dek:x"), "image sealed under unsupported key 'dek:x'"},
      {"no key id", header(1, ""), "image sealed under unsupported key ''"},
      {"another notes key", header(1, "nk:other"), "image sealed under a different notes key (nk:other != nk:test)"},
      {"changed nonce", tampered, "Decryption error: aead::Error"},
      // Without the magic only a file that is an image by its first bytes is
      // one: an emptied or random file is damaged.
      {"an empty file", {}, "damaged image file: empty"},
      {"random bytes", bytes("\x13\x9c\x02random bytes, no image"),
       "damaged image file: neither a sealed image nor a known image format"},
  };
  for (const auto& c : cases) EXPECT_EQ(zimg_unseal(c.file).error(), c.error) << c.what;
  // A plain image comes back unchanged, and so does a text too short to be
  // told from the start of one.
  for (const std::string_view file : {std::string_view(kPng), std::string_view("ZI"), std::string_view("\x89PN"), std::string_view("x")}) {
    auto opened = zimg_unseal(bytes(file));
    ASSERT_TRUE(opened.ok()) << file << ": " << opened.error();
    EXPECT_EQ(*opened, bytes(file));
  }

  zcrypt::zcrypt_key_clear();
  EXPECT_EQ(zimg_unseal(header(1, "dek:x")).error(), "image sealed under unsupported key 'dek:x'")
      << "refused before any key is asked for";
  EXPECT_EQ(zimg_unseal(*a).error(), "notes key unavailable (offline session)");
  hold_notes_key(kNotesKeyFill, std::string(256, 'k'));
  EXPECT_EQ(zimg_seal(bytes(kPng)).error(), "invalid key id length");
}

TEST_F(NotesTest, TheImageFolderFollowsTheMediaSettingAndStrangeIdsTouchNothing) {
  EXPECT_EQ(notes_images_dir(), app::app_data_dir() / "notes_assets");
  auto set_media = [](std::optional<std::string> path) {
    auto s = settings::settings_current();
    ASSERT_TRUE(s.ok());
    s->mediaStoragePath = std::move(path);
    ASSERT_TRUE(settings::settings_commit(*s).ok());
  };
  set_media("   ");
  EXPECT_EQ(notes_images_dir(), app::app_data_dir() / "notes_assets");
  const fs::path media = root_.path() / "media";
  set_media("  " + media.string() + " ");
  EXPECT_EQ(notes_images_dir(), media / "notes-images");
  EXPECT_TRUE(fs::is_directory(media / "notes-images"));

  const std::string id = "0f8fad5b-d9cb-469f-a165-70867728950e";
  write_file(media / "notes-images" / (id + ".zimg"), "x");
  write_file(media / "notes-images" / (id + ".png"), "x");
  write_file(media / "victim.zimg", "keep");
  notes_image_remove_files("../victim");
  EXPECT_TRUE(fs::exists(media / "victim.zimg"));
  notes_image_remove_files(id);
  EXPECT_FALSE(fs::exists(media / "notes-images" / (id + ".zimg")));
  EXPECT_FALSE(fs::exists(media / "notes-images" / (id + ".png")));
  set_media(std::nullopt);
}

}  // namespace
}  // namespace quillon::notes::testing
