#include <atomic>
#include <thread>

#include "crypto/aead.h"
#include "crypto/base64.h"
#include "unprot_fixture.h"

namespace quillon::unprotected_passwords::testing {
namespace {

TEST(UnprotectedPasswordRecords, ReadRulesAndErrors) {
  struct Case {
    const char* text;
    const char* error;  // empty: reads
  };
  const Case cases[] = {
      {R"({})", "missing field `passwords`"},
      {R"({"passwords":[{"id":"a","createdAt":"t","updatedAt":"t"}]})", "missing field `tags`"},
      {R"({"passwords":[{"id":"a","tags":[],"createdAt":"t","updatedAt":"t","id":"b"}]})", "duplicate field `id`"},
      {R"({"passwords":[{"tags":[],"createdAt":"t","updatedAt":"t"}]})", "missing field `id`"},
      {R"({"passwords":[{"id":"a","tags":[],"createdAt":"t","updatedAt":"t","username":null,"extra":1}]})", ""},
      {R"({"passwords":[["a","n","ab",null,"pw",null,[],"t","t",3,true,false,false,[],false,null]],"ownerId":"u"})", ""},
  };
  for (const auto& c : cases) {
    auto d = unprotected_password_data_from_json_str(c.text);
    if (*c.error == 0) {
      EXPECT_TRUE(d.ok()) << c.text << ": " << d.error();
    } else {
      ASSERT_FALSE(d.ok()) << c.text;
      EXPECT_NE(d.error().find(c.error), std::string::npos) << d.error();
    }
  }
  auto arr = unprotected_password_data_from_json_str(cases[5].text);
  ASSERT_TRUE(arr.ok());
  EXPECT_EQ(arr->passwords[0].useCount, 3u);
  EXPECT_TRUE(arr->passwords[0].autoInsertUsername);
  EXPECT_EQ(arr->ownerId, "u");
}

TEST(UnprotectedPasswordRecords, AbsentUserNameLeftOutButNullInsidePayload) {
  auto e = entry("a");
  e.username.reset();
  UnprotectedPasswordData d{{e}, std::nullopt};
  auto text = unprotected_password_data_write_json(d);
  ASSERT_TRUE(text.ok());
  EXPECT_EQ(text->find("\"username\""), std::string::npos);
  EXPECT_EQ(text->find("ownerId"), std::string::npos);
  EXPECT_NE(text->find("\n  \"passwords\""), std::string::npos) << "pretty, two spaces";
  EXPECT_NE(text->back(), '\n');
  EXPECT_EQ(parse(*text), d);
  auto payload = sealed_payload_to_json(sealed_payload_of(e));
  ASSERT_TRUE(payload.ok());
  EXPECT_EQ(*payload,
            R"({"name":"Mail a","abbreviation":"gm","username":null,"password":"hunter2","website":null,"tags":["work"],)"
            R"("advancedAutologinSteps":[]})");
}


TEST_F(UnprotTest, SealedSavesReuseUnchangedFieldsAndKeepMemoryOpen) {
  sealing_on();
  ASSERT_TRUE(add_and_save(entry("a")).ok());
  ASSERT_TRUE(add_and_save(entry("b", "gh", "s3cret")).ok());
  const std::string first = read_file(file());
  auto hold = unprotected_passwords_lock();
  ASSERT_TRUE(unprotected_passwords_save(std::move(hold)).ok());
  EXPECT_EQ(read_file(file()), first) << "an unchanged save rewrites the same bytes";

  ASSERT_TRUE(unprotected_password_count_use("a").ok());
  auto before = parse(first), after = parse(read_file(file()));
  EXPECT_EQ(after.passwords[0].useCount, 1u);
  EXPECT_EQ(after.passwords[0].encrypted, before.passwords[0].encrypted);
  EXPECT_EQ(after.passwords[1].encrypted, before.passwords[1].encrypted);

  // On disk: stripped, sealed under the held key; in memory: open.
  const auto& disk = after.passwords[1];
  ASSERT_TRUE(disk.encrypted);
  EXPECT_EQ(disk.encrypted->keyId, "nk:test");
  EXPECT_EQ(disk.name, "");
  EXPECT_EQ(disk.abbreviation, "");
  EXPECT_EQ(disk.password, "");
  EXPECT_FALSE(disk.username);
  EXPECT_TRUE(disk.tags.empty());
  EXPECT_EQ(after.ownerId, "user-1");
  EXPECT_EQ(first.find("s3cret"), std::string::npos);
  auto snap = unprotected_passwords_snapshot();
  ASSERT_TRUE(snap.ok());
  ASSERT_EQ(snap->size(), 2u);
  EXPECT_EQ((*snap)[1].password, "s3cret");

  // A changed payload gets a fresh seal; the other entry keeps its bytes.
  hold = unprotected_passwords_lock();
  hold->passwords[1].password = "changed";
  ASSERT_TRUE(unprotected_passwords_save(std::move(hold)).ok());
  auto changed = parse(read_file(file()));
  EXPECT_EQ(changed.passwords[0].encrypted, before.passwords[0].encrypted);
  EXPECT_NE(changed.passwords[1].encrypted, before.passwords[1].encrypted);

  // What was written opens back to the entries after a restart.
  unprotected_passwords_forget();
  snap = unprotected_passwords_snapshot();
  ASSERT_EQ(snap->size(), 2u);
  EXPECT_EQ((*snap)[1].password, "changed");
  EXPECT_EQ((*snap)[0].username, "me@example.com");
}

TEST_F(UnprotTest, SealingOffWritesOpenEntries) {
  install_key();  // a key alone does not seal
  ASSERT_TRUE(add_and_save(entry("a")).ok());
  auto d = parse(read_file(file()));
  EXPECT_FALSE(d.passwords[0].encrypted);
  EXPECT_EQ(d.passwords[0].password, "hunter2");
}

TEST_F(UnprotTest, ReloadHealsPlaintextEntriesAtRest) {
  struct Case {
    int count;
    const char* line;
  };
  for (const Case c : {Case{1, "heal: sealed 1 plaintext entry at rest"},
                       Case{3, "heal: sealed 3 plaintext entries at rest"}}) {
    reset_state();
    UnprotectedPasswordData d;
    for (int i = 0; i < c.count; ++i) d.passwords.push_back(entry("e" + std::to_string(i)));
    write_file(file(), *unprotected_password_data_write_json(d));
    sealing_on();
    ASSERT_TRUE(unprotected_passwords_reload().ok());
    auto disk = parse(read_file(file()));
    ASSERT_EQ(disk.passwords.size(), size_t(c.count));
    for (const auto& e : disk.passwords) {
      EXPECT_TRUE(e.encrypted) << e.id;
      EXPECT_EQ(e.updatedAt, disk.passwords[0].updatedAt);
      EXPECT_NE(e.updatedAt, "2026-01-01T00:00:00+00:00");
    }
    EXPECT_NE(log().find(c.line), std::string::npos) << c.count;
  }
}

TEST_F(UnprotTest, EntrySealedUnderAnotherKeyStaysHidden) {
  sealing_on();
  ASSERT_TRUE(add_and_save(entry("mine")).ok());
  // Seal "theirs" under another key, by hand.
  auto payload = *sealed_payload_to_json(sealed_payload_of(entry("theirs")));
  auto other = test_key(9);
  auto sealed = *crypto::aes_gcm_seal(crypto::as_bytes(payload), other);
  auto d = parse(read_file(file()));
  auto theirs = entry("theirs");
  unprotected_password_strip_sealed_fields(theirs);
  theirs.encrypted = vault::EncryptedField{crypto::base64_encode(sealed.nonce),
                                           crypto::base64_encode(sealed.ciphertext), "nk:other"};
  d.passwords.push_back(theirs);
  write_file(file(), *unprotected_password_data_write_json(d));

  ASSERT_TRUE(unprotected_passwords_reload().ok());
  auto snap = *unprotected_passwords_snapshot();
  ASSERT_EQ(snap.size(), 1u);
  EXPECT_EQ(snap[0].id, "mine");
  EXPECT_NE(log().find("entry theirs does not unseal under the Z-Crypt key (kept sealed, hidden)"),
            std::string::npos);
  // A later save writes the hidden entry back as it was.
  ASSERT_TRUE(unprotected_password_count_use("mine").ok());
  EXPECT_EQ(parse(read_file(file())).passwords[1].encrypted, theirs.encrypted);
  // Counting a sealed entry's use changes nothing.
  const std::string before = read_file(file());
  ASSERT_TRUE(unprotected_password_count_use("theirs").ok());
  ASSERT_TRUE(unprotected_password_count_use("missing").ok());
  EXPECT_EQ(read_file(file()), before);
}

TEST_F(UnprotTest, SealedEntryAtLoadLatchesTheRolloutAndWaitsForTheKey) {
  struct DebugLines {
    DebugLines() { app::log_set_min_level(app::LogLevel::Debug); }
    ~DebugLines() { app::log_set_min_level(app::LogLevel::Info); }
  } debug;
  sealing_on();
  ASSERT_TRUE(add_and_save(entry("a")).ok());
  reset_state();  // restart: no key, no latch in memory or on disk
  fs::remove(seal_rollout_state_path());
  auto snap = *unprotected_passwords_snapshot();
  EXPECT_TRUE(snap.empty()) << "hidden until the key is back";
  EXPECT_TRUE(seal_rollout_is_latched());
  EXPECT_NE(log().find("gate latched open (sealed entry observed)"), std::string::npos);
  EXPECT_NE(log().find("load: unsealed 0, 1 still sealed"), std::string::npos);
  install_key();
  ASSERT_TRUE(unprotected_passwords_reload().ok());
  snap = *unprotected_passwords_snapshot();
  ASSERT_EQ(snap.size(), 1u);
  EXPECT_EQ(snap[0].password, "hunter2");
  // The reload's line names the reload, not the first load.
  EXPECT_NE(log().find("reload: unsealed 1, 0 still sealed"), std::string::npos);
}

TEST_F(UnprotTest, BlankEntryWarning) {
  auto e = entry("blank", "", "");
  write_file(file(), *unprotected_password_data_write_json({{e}, std::nullopt}));
  ASSERT_TRUE(unprotected_passwords_reload().ok());
  EXPECT_NE(log().find("reload: 1 of 1 entry is blank (no trigger, no password)"), std::string::npos);
}

// A step a newer version wrote, in the open file or inside a sealed entry:
// the list answers, saves go on, and the step comes back as it was written.
TEST_F(UnprotTest, AStepOfANewerVersionIsKeptAndWrittenBackAsRead) {
  const std::string step = R"({"type":"future_step","delayMs":250,"extra":{"keys":["a","b"]}})";
  const std::string text = R"({"passwords":[{"id":"a","name":"n","abbreviation":"gm","password":"p","tags":[],)"
                           R"("createdAt":"t","updatedAt":"t","advancedAutologinSteps":[{"type":"wait","ms":5},)" +
                           step + "]}]}";
  for (bool sealed : {false, true}) {
    reset_state();
    if (sealed) sealing_on();
    write_file(file(), text);
    // Sealed: the reload seals the plain entry at rest, a save of its own.
    ASSERT_TRUE(unprotected_passwords_reload().ok()) << sealed;
    auto listed = unprotected_passwords_list_json(*unprotected_passwords_snapshot(), false);
    ASSERT_TRUE(listed.ok()) << listed.error();
    EXPECT_NE(listed->find(R"("advancedAutologinSteps":[{"type":"wait","ms":5},)" + step + "]"), std::string::npos)
        << *listed;
    ASSERT_TRUE(add_and_save(entry("b")).ok()) << sealed;

    reset_state();  // a restart
    if (sealed) install_key();
    ASSERT_TRUE(unprotected_passwords_reload().ok());
    auto snap = *unprotected_passwords_snapshot();
    ASSERT_EQ(snap.size(), 2u) << sealed;
    auto again = unprotected_passwords_list_json({snap[0]}, false);
    EXPECT_NE(again->find(step), std::string::npos) << sealed;
    EXPECT_EQ(read_file(file()).find("future_step") == std::string::npos, sealed) << "sealed: inside the payload";
  }
}

TEST_F(UnprotTest, UnreadableFileAtFirstLoadIsSetAsideNeverReplaced) {
  write_file(file(), R"({"passwords": [{"id": "x"}]})");
  EXPECT_TRUE(unprotected_passwords_snapshot()->empty());
  EXPECT_FALSE(fs::exists(file()));
  int aside = 0;
  for (const auto& f : fs::directory_iterator(app::app_data_dir()))
    if (f.path().filename().string().starts_with("unprotected_passwords.json.invalid-")) {
      ++aside;
      EXPECT_EQ(read_file(f.path()), R"({"passwords": [{"id": "x"}]})");
    }
  EXPECT_EQ(aside, 1);
  ASSERT_TRUE(add_and_save(entry("a")).ok());
  EXPECT_EQ(parse(read_file(file())).passwords.size(), 1u);
}

TEST_F(UnprotTest, FailedReloadKeepsTheStore) {
  ASSERT_TRUE(add_and_save(entry("a")).ok());
  write_file(file(), "{}");
  auto st = unprotected_passwords_reload();
  ASSERT_FALSE(st.ok());
  EXPECT_EQ(st.error().rfind("Failed to reload data: missing field `passwords`", 0), 0u) << st.error();
  EXPECT_EQ(unprotected_passwords_snapshot()->size(), 1u);
  EXPECT_EQ(read_file(file()), "{}");
}

// Eight threads change and save at once, with sealing on, while another
// reloads the file over and over (as the arrival of the notes key does): no
// deadlock, no save lost to a reload that read the file before it, and the
// last save leaves every change in memory and on disk.
TEST_F(UnprotTest, ConcurrentSavesAndReloadsLeaveTheNewestContent) {
  sealing_on();
  constexpr int kThreads = 8, kEach = 10;
  std::atomic<bool> saving{true};
  std::thread reloader([&] {
    while (saving) EXPECT_TRUE(unprotected_passwords_reload().ok());
  });
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([t] {
      for (int i = 0; i < kEach; ++i) {
        auto id = std::to_string(t) + "-" + std::to_string(i);
        EXPECT_TRUE(add_and_save(entry(id)).ok());
        EXPECT_TRUE(unprotected_password_count_use(id).ok());
      }
    });
  for (auto& th : threads) th.join();
  saving = false;
  reloader.join();
  EXPECT_EQ(unprotected_passwords_snapshot()->size(), size_t(kThreads * kEach));
  auto disk = parse(read_file(file()));
  ASSERT_EQ(disk.passwords.size(), size_t(kThreads * kEach));
  for (const auto& e : disk.passwords) {
    EXPECT_TRUE(e.encrypted);
    EXPECT_EQ(e.useCount, 1u) << e.id;
  }
}

}  // namespace
}  // namespace quillon::unprotected_passwords::testing
