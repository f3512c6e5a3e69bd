#include <regex>
#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include "core/clock.h"
#include "core/strict_json.h"
#include "unprot_fixture.h"
#include "unprotected_passwords/unprotected_password_commands.h"

namespace quillon::unprotected_passwords::testing {
namespace {

using nlohmann::json;

template <class R>
R read_arg(core::JsonResult<R> (*reader)(const core::JsonValue&), const std::string& text) {
  auto v = core::parse_json(text, core::JsonForm::Value);
  EXPECT_TRUE(v.ok()) << text;
  auto r = reader(*v);
  EXPECT_TRUE(r.ok()) << text;
  return r.ok() ? std::move(*r) : R{};
}
UnprotectedPasswordCreate create_arg(const std::string& text) {
  return read_arg(&unprotected_password_create_from_json, text);
}
UnprotectedPasswordUpdate update_arg(const std::string& text) {
  return read_arg(&unprotected_password_update_from_json, text);
}

class CommandsTest : public UnprotTest {
 protected:
  void SetUp() override {
    UnprotTest::SetUp();
    core::set_clock(clock_);
    unprotected_passwords_connect({[this](const std::string& id) { tombstones_.push_back(id); },
                                   [this](const std::vector<std::string>& ids) {
                                     forgotten_.insert(forgotten_.end(), ids.begin(), ids.end());
                                   }});
  }
  void TearDown() override {
    unprotected_passwords_connect({});
    core::set_clock(nullptr);
    UnprotTest::TearDown();
  }
  json create(const std::string& data) {
    auto r = cmd_create_unprotected_password(create_arg(data));
    EXPECT_TRUE(r.ok()) << r.error();
    return r.ok() ? json::parse(r->text) : json();
  }
  json all() {
    auto r = cmd_get_all_unprotected_passwords();
    EXPECT_TRUE(r.ok());
    return json::parse(r->text);
  }
  // An entry the session cannot open (sealed under a key it does not hold).
  void add_sealed(const std::string& id) {
    auto hold = unprotected_passwords_lock();
    auto e = entry(id);
    unprotected_password_strip_sealed_fields(e);
    e.encrypted = vault::EncryptedField{"bm9uY2U=", "Y2lwaGVy", "nk:other"};
    hold->passwords.push_back(e);
  }
  std::vector<std::string> stored_ids() {
    std::vector<std::string> ids;
    auto hold = unprotected_passwords_lock();
    for (const auto& e : hold->passwords) ids.push_back(e.id);
    return ids;
  }

  std::shared_ptr<core::ManualClock> clock_ = std::make_shared<core::ManualClock>();
  std::vector<std::string> tombstones_;
  std::vector<std::string> forgotten_;
};

TEST(UnprotectedPasswordArguments, CreateAndUpdateReaders) {
  auto v = core::parse_json(R"({"name":"n","abbreviation":"a"})", core::JsonForm::Value);
  auto missing = unprotected_password_create_from_json(*v);
  ASSERT_FALSE(missing.ok());
  EXPECT_NE(core::json_error_text(missing.error(), "").find("missing field `password`"), std::string::npos);

  auto c = create_arg(R"({"name":"n","abbreviation":"a","password":"p","unknown":1})");
  EXPECT_TRUE(c.tags.empty());
  EXPECT_FALSE(c.username.has_value());
  auto u = update_arg(R"({"username":null,"website":"","disabled":true})");
  EXPECT_FALSE(u.username.has_value()) << "null leaves the value";
  EXPECT_EQ(u.website, "");
  EXPECT_EQ(u.disabled, true);
}

TEST_F(CommandsTest, CreateUpdateAndDelete) {
  auto a = create(R"({"name":"Mail","abbreviation":"gm","password":"pw1","username":"dana","tags":["x"]})");
  auto b = create(R"({"name":"Mail 2","abbreviation":"gm","password":"pw2"})");
  EXPECT_EQ(a["id"].get<std::string>().size(), 36u);
  EXPECT_TRUE(std::regex_match(a["id"].get<std::string>(),
                               std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")));
  EXPECT_EQ(a["createdAt"], a["updatedAt"]);
  EXPECT_EQ(a["useCount"], 0);
  EXPECT_EQ(a["disabled"], false);
  EXPECT_EQ(b["tags"], json::array());
  EXPECT_EQ(all().size(), 2u) << "a repeated abbreviation is allowed";

  const std::string id = a["id"];
  clock_->advance(std::chrono::seconds(5));
  // Null keeps the user name; an empty text makes the website present and empty.
  auto r = cmd_update_unprotected_password(id, update_arg(R"({"username":null,"website":"","disabled":true})"));
  ASSERT_TRUE(r.ok()) << r.error();
  auto u = json::parse(r->text);
  EXPECT_EQ(u["username"], "dana");
  EXPECT_EQ(u["website"], "");
  EXPECT_EQ(u["disabled"], true);
  EXPECT_NE(u["updatedAt"], a["updatedAt"]);
  EXPECT_NE(read_file(file()).find("\"website\": \"\""), std::string::npos);
  clock_->advance(std::chrono::seconds(5));
  auto empty = cmd_update_unprotected_password(id, update_arg("{}"));
  ASSERT_TRUE(empty.ok());
  EXPECT_NE(json::parse(empty->text)["updatedAt"], u["updatedAt"]) << "an empty update still moves updatedAt";

  EXPECT_EQ(cmd_update_unprotected_password("nope", {}).error(), "Unprotected password not found: nope");
  add_sealed("sealed");
  EXPECT_EQ(cmd_update_unprotected_password("sealed", {}).error(), kKeyUnavailableEdit);

  // Two entries with one id: both go, one tombstone.
  auto twin = entry(id);
  ASSERT_TRUE(add_and_save(twin).ok());
  ASSERT_TRUE(cmd_delete_unprotected_password(id).ok());
  EXPECT_EQ(stored_ids(), (std::vector<std::string>{b["id"], "sealed"}));
  EXPECT_EQ(tombstones_, std::vector<std::string>{id});
  EXPECT_EQ(cmd_delete_unprotected_password(id).error(), "Unprotected password not found: " + id);
  ASSERT_TRUE(cmd_delete_unprotected_password("sealed").ok()) << "sealed entries can be deleted";
  EXPECT_EQ(all().size(), 1u);
}

// A step of a known kind that does not read refuses the argument, so the
// command changes nothing; a step of a kind this build does not know (the
// list handed back from a newer version's data) is kept and saved.
TEST_F(CommandsTest, StepsThatDoNotReadRefuseTheArgumentAndANewerKindIsKept) {
  const char* bad_steps = R"("advancedAutologinSteps":[{"type":"wait","ms":1},{"type":"wait"}])";
  auto v = core::parse_json(std::string(R"({"name":"n","abbreviation":"a","password":"p",)") + bad_steps + "}",
                            core::JsonForm::Value);
  auto created = unprotected_password_create_from_json(*v);
  ASSERT_FALSE(created.ok());
  EXPECT_EQ(created.error().message, "step 2: missing field `ms`");
  auto updated = unprotected_password_update_from_json(*v);
  ASSERT_FALSE(updated.ok());
  EXPECT_EQ(updated.error().message, "step 2: missing field `ms`");

  auto a = create(R"({"name":"n","abbreviation":"a","password":"p","advancedAutologinSteps":[{"type":"future_step","n":1}]})");
  EXPECT_EQ(a["advancedAutologinSteps"], json::parse(R"([{"type":"future_step","n":1}])"));
  create(R"({"name":"m","abbreviation":"b","password":"p"})");
  EXPECT_EQ(all().size(), 2u);
  EXPECT_EQ(parse(read_file(file())).passwords.size(), 2u) << "saves go on";
}

TEST_F(CommandsTest, BulkChangesCountOnlyWhatChangedAndSkipSealedEntries) {
  auto e = entry("a");
  e.tags = {"b"};
  ASSERT_TRUE(add_and_save(e).ok());
  ASSERT_TRUE(add_and_save(entry("c")).ok());
  add_sealed("s");
  const std::vector<std::string> ids = {"a", "s", "missing"};

  EXPECT_EQ(*cmd_bulk_add_tags_unprotected_passwords(ids, {"a", "a"}), 1u);
  EXPECT_EQ(unprotected_passwords_lock()->passwords[0].tags, (std::vector<std::string>{"b", "a"}));
  // Nothing to change: nothing is written.
  std::filesystem::remove(file());
  EXPECT_EQ(*cmd_bulk_add_tags_unprotected_passwords(ids, {"a"}), 0u);
  EXPECT_EQ(*cmd_bulk_remove_tags_unprotected_passwords(ids, {"zzz"}), 0u);
  EXPECT_EQ(*cmd_bulk_toggle_disabled_unprotected_passwords({"s"}), 0u);
  EXPECT_FALSE(std::filesystem::exists(file()));

  EXPECT_EQ(*cmd_bulk_remove_tags_unprotected_passwords(ids, {"b"}), 1u);
  EXPECT_EQ(unprotected_passwords_lock()->passwords[0].tags, std::vector<std::string>{"a"});
  EXPECT_EQ(*cmd_bulk_toggle_disabled_unprotected_passwords({"a", "a", "c"}), 2u) << "an id given twice flips once";
  auto snap = *unprotected_passwords_snapshot();
  EXPECT_TRUE(snap[0].disabled);
  EXPECT_TRUE(snap[1].disabled);
  EXPECT_NE(snap[0].updatedAt, e.updatedAt);
  EXPECT_TRUE(std::filesystem::exists(file()));

  EXPECT_EQ(*cmd_bulk_delete_unprotected_passwords({"missing"}), 0u);
  EXPECT_EQ(*cmd_bulk_delete_unprotected_passwords({"s", "c"}), 2u);
  EXPECT_EQ(tombstones_, (std::vector<std::string>{"c", "s"})) << "store order";
  EXPECT_EQ(stored_ids(), std::vector<std::string>{"a"});
}

TEST_F(CommandsTest, RestoreReplacesAtTheEndAndForgetsTombstones) {
  ASSERT_TRUE(add_and_save(entry("a")).ok());
  ASSERT_TRUE(add_and_save(entry("b")).ok());
  EXPECT_EQ(*cmd_bulk_restore_unprotected_passwords({}), 0u);
  EXPECT_TRUE(forgotten_.empty());

  auto back = entry("a", "new-abbr");
  back.useCount = 9;
  back.createdAt = "2020-01-01T00:00:00+00:00";
  back.encrypted = vault::EncryptedField{"bm9uY2U=", "Y2lwaGVy", "nk:x"};
  EXPECT_EQ(*cmd_bulk_restore_unprotected_passwords({back, entry("z")}), 2u);
  EXPECT_EQ(stored_ids(), (std::vector<std::string>{"b", "a", "z"}));
  auto restored = unprotected_passwords_lock()->passwords[1];
  EXPECT_FALSE(restored.is_sealed()) << "taken as open";
  EXPECT_EQ(restored.abbreviation, "new-abbr");
  EXPECT_EQ(restored.useCount, 9u);
  EXPECT_EQ(restored.createdAt, "2020-01-01T00:00:00+00:00");
  EXPECT_EQ(forgotten_, (std::vector<std::string>{"a", "z"}));
}

TEST_F(CommandsTest, KeyRuleRefusesNewEntriesOnlyWhileLatchedWithoutKey) {
  ASSERT_TRUE(add_and_save(entry("a")).ok());
  seal_rollout_latch("test");
  const std::string data = R"({"name":"n","abbreviation":"a","password":"p"})";
  EXPECT_EQ(cmd_create_unprotected_password(create_arg(data)).error(), kKeyUnavailableAdd);
  EXPECT_EQ(cmd_bulk_restore_unprotected_passwords({entry("r")}).error(), kKeyUnavailableAdd);
  EXPECT_EQ(stored_ids(), std::vector<std::string>{"a"});
  EXPECT_TRUE(cmd_update_unprotected_password("a", update_arg(R"({"name":"m"})")).ok());
  EXPECT_TRUE(cmd_delete_unprotected_password("a").ok());

  install_key();
  auto made = cmd_create_unprotected_password(create_arg(data));
  ASSERT_TRUE(made.ok()) << made.error();
  auto on_disk = parse(read_file(file()));
  ASSERT_EQ(on_disk.passwords.size(), 1u);
  EXPECT_TRUE(on_disk.passwords[0].is_sealed()) << "with the key the new entry is written sealed";
  EXPECT_EQ(read_file(file()).find("\"p\""), std::string::npos);
  EXPECT_EQ(json::parse(made->text)["password"], "p") << "and answered open";
}

TEST(PasswordsCsv, FieldEncoding) {
  const std::pair<const char*, const char*> cases[] = {
      {"plain42", "plain42"},
      {"=SUM(A1)", "\"'=SUM(A1)\""},
      {"+1", "\"'+1\""},
      {"-x", "\"'-x\""},
      {"@home", "\"'@home\""},
      {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"a,b", "\"a,b\""},
      {"line\nbreak", "\"line\nbreak\""},
      {"cr\r", "\"cr\r\""},
      {"'quoted", "\"'quoted\""},
      {"", ""},
      {"x;y", "x;y"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(csv_field(in), out) << in;

  auto e = entry("a");
  e.username.reset();
  e.tags = {"x", "y"};
  e.password = "p\"w";
  EXPECT_EQ(passwords_csv({e}), "name,username,password,website,abbreviation,tags\r\n"
                                "Mail a,,\"p\"\"w\",,gm,x;y\r\n");
}

TEST_F(CommandsTest, ExportNamesFilesExclusivelyAndNumbersThem) {
  TempDir dest;
  // An empty store: an empty list and a header-only CSV.
  auto first = cmd_unprotected_passwords_export(dest.path().string(), true);
  ASSERT_TRUE(first.ok()) << first.error();
  auto r1 = json::parse(first->text);
  EXPECT_EQ(r1["entries"], 0);
  const std::string json1 = r1["path"];
  EXPECT_TRUE(std::regex_match(std::filesystem::path(json1).filename().string(),
                               std::regex(R"(Zorva Passwords Export \d{4}-\d{2}-\d{2}\.json)")))
      << json1;
  EXPECT_EQ(read_file(json1), "[]");
  EXPECT_EQ(read_file(r1["csvPath"].get<std::string>()), "name,username,password,website,abbreviation,tags\r\n");
  struct stat st {};
  ASSERT_EQ(::stat(json1.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // The second export of the day takes " (2)"; a link squatting on " (3)"
  // is neither followed nor replaced.
  ASSERT_TRUE(add_and_save(entry("a")).ok());
  const std::string stem = json1.substr(0, json1.size() - 5);
  std::filesystem::create_symlink(dest.path() / "target.txt", stem + " (2).json");
  auto second = cmd_unprotected_passwords_export(dest.path().string(), false);
  ASSERT_TRUE(second.ok()) << second.error();
  auto r2 = json::parse(second->text);
  EXPECT_EQ(r2["path"], stem + " (3).json");
  EXPECT_TRUE(r2["csvPath"].is_null());
  EXPECT_EQ(r2["entries"], 1);
  EXPECT_FALSE(std::filesystem::exists(dest.path() / "target.txt"));
  auto written = json::parse(read_file(r2["path"].get<std::string>()));
  EXPECT_EQ(written[0]["password"], "hunter2");
  EXPECT_NE(read_file(r2["path"].get<std::string>()).find("\n  {\n    \"id\": \"a\""), std::string::npos) << "pretty";
  EXPECT_NE(log().find("unprotected passwords export: 1 entries, csv=false"), std::string::npos);

  auto missing = cmd_unprotected_passwords_export((dest.path() / "nope").string(), false);
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().rfind("write: ", 0), 0u) << missing.error();
}

}  // namespace
}  // namespace quillon::unprotected_passwords::testing
