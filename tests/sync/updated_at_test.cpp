#include "sync/updated_at.h"

#include "app/current_user.h"
#include "sync/sync_fixture.h"

namespace quillon::sync {
namespace {

using enum SyncFileType;
using quillon::testing::write_file;

TEST(UpdatedAtIsNewer, ComparesBytesNotInstants) {
  struct Case {
    const char* a;
    const char* b;
    bool newer;
  } cases[] = {
      {"2025-03-01T00:00:00+00:00", "2025-01-02T00:00:00+00:00", true},
      {"2025-01-01T00:00:00.5+00:00", "2025-01-01T00:00:00+00:00", true},  // "." after "+"
      {"2025-01-01T00:00:00Z", "2025-01-01T00:00:00.5Z", true},            // "Z" after "."
      {"2025-01-01T00:00:00Z", "2025-01-01T00:00:00+00:00", true},
      {"abc", "ab", true},
      {"ab", "abc", false},
      {"same", "same", false},
      {"", "", false},
      {"\xc3\xa9", "z", true},  // bytes compare unsigned
  };
  for (const auto& c : cases) EXPECT_EQ(updated_at_is_newer(c.a, c.b), c.newer) << c.a << " vs " << c.b;
}

TEST(SyncLatestUpdatedAt, EachKindReadsItsListsWithItsRule) {
  const std::optional<std::string> none;
  struct Case {
    SyncFileType kind;
    const char* content;
    std::optional<std::string> want;
  } cases[] = {
      {Chords, R"({"chords": [{"id": "a", "updatedAt": "2025-01-02"}, {"updatedAt": "2025-03-01"}]})", "2025-03-01"},
      {Chords, R"({"chords": [{"id": "a"}]})", ""},
      {Chords, R"({"chords": []})", none},
      {Chords, R"({"ownerId": "u"})", none},
      {Chords, "{}", none},
      {Chords, R"({"chords": [["2025-05-05"], []]})", "2025-05-05"},
      {Chords, R"({"chords": [{"updatedAt": 5}]})", none},
      {Chords, R"({"chords": [{"updatedAt": null}]})", none},
      {Chords, R"({"chords": [["t", "surplus"]]})", none},
      {Chords, R"({"chords": [5]})", none},
      {Chords, R"({"chords": null})", none},
      {Chords, R"({"chords": {}})", none},
      {Snippets, R"({"snippets": [{"updatedAt": "2099"}, {"id": "b"}]})", none},
      {Snippets, R"({"snippets": []})", none},
      {Snippets, R"({"other": [{"updatedAt": "1"}]})", none},
      {Snippets, R"({"snippets": [{"updatedAt": "1", "body": {"x": [1, {"updatedAt": "9"}]}}], "v": 2})", "1"},
      {Snippets, R"([[{"updatedAt": "7"}]])", "7"},
      {Snippets, R"([[{"updatedAt": "7"}], "surplus"])", none},
      {Snippets, R"([{"updatedAt": "7"}])", none},  // a bare list of items
      {Notes, R"({"notes": [], "folders": [{"updatedAt": "F"}]})", "F"},
      {Notes, R"({"folders": [{"updatedAt": "F"}]})", none},
      {Notes, R"([[{"updatedAt": "A"}], [{"updatedAt": "B"}]])", "B"},
      {Autorun, R"({"sequences": [], "assignments": [{"updatedAt": "S"}]})", "S"},
      {Autorun, "{}", none},
      {Settings, R"({"settingsUpdatedAt": "2025-01-01T00:00:00+00:00", "x": 1})", "2025-01-01T00:00:00+00:00"},
      {Settings, R"({"settingsUpdatedAt": ""})", none},
      {Settings, R"({"a": 1})", none},
      {Settings, R"({"settingsUpdatedAt": null})", none},
      {Settings, R"(["S"])", "S"},
      {Chords, R"({"chords": [{"updatedAt": "1"},]})", none},
      {Chords, R"({"chords": [], "chords": []})", none},
      {Chords, R"({"chords": [{"updatedAt": "1", "updatedAt": "2"}]})", none},
      {Chords, R"({"chords": [{"updatedAt": "1"}]} x)", none},
      {Chords, R"({"ownerId": "a", "ownerId": "b", "chords": [{"updatedAt": "1"}]})", "1"},
      {Chords, R"("chords")", none},
      {Templates, R"({"templates": [{"updatedAt": "2025-01-01T00:00:00+00:00"},
                                    {"updatedAt": "2025-01-01T00:00:00.250+00:00"}]})",
       "2025-01-01T00:00:00.250+00:00"},
      {Papers, R"({"papers": [{"updatedAt": "2025-01-01T00:00:00Z"}, {"updatedAt": "2025-01-01T00:00:00.250Z"}]})",
       "2025-01-01T00:00:00Z"},
      {OsSettings, R"({"items": [{"updatedAt": "o"}]})", "o"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(sync_latest_updated_at(c.kind, c.content), c.want)
        << sync_file_type_name(c.kind) << ": " << c.content;
}

class VaultUpdatedAt : public SyncDataTest {};

TEST_F(VaultUpdatedAt, VaultKindsAnswerTheirFileTimeWhateverTheContent) {
  write_file(folder() / "last_user_id.txt", "u1");
  EXPECT_EQ(sync_kind_folder(Vault), folder() / "vault" / "u1");
  EXPECT_EQ(sync_kind_folder(Chords), folder());
  EXPECT_EQ(sync_latest_updated_at(Vault, R"({"x": 1})"), std::nullopt);

  std::filesystem::create_directories(folder() / "vault" / "u1");
  write_file(folder() / "vault" / "u1" / "vault_config.json", "{}");
  const auto when = std::filesystem::file_time_type::clock::from_sys(
      std::chrono::sys_days{std::chrono::year{2025} / 3 / 4} + std::chrono::hours(5) + std::chrono::milliseconds(250));
  std::filesystem::last_write_time(folder() / "vault" / "u1" / "vault_config.json", when);
  EXPECT_EQ(sync_latest_updated_at(VaultConfig, "not json"), "2025-03-04T05:00:00.250+00:00");
  EXPECT_EQ(sync_latest_updated_at(Vault, "{}"), std::nullopt);

  write_file(folder() / "last_user_id.txt", "../elsewhere");
  EXPECT_EQ(sync_kind_folder(Vault), folder() / "vault" / "unknown");
}

}  // namespace
}  // namespace quillon::sync
