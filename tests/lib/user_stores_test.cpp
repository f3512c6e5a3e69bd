// The per-user stores at sign-out and user switch, through the wiring: one
// account's snippets, templates and lists never reach the next account.
#include <gtest/gtest.h>

#include <algorithm>

#include "../auth/account_fixture.h"
#include "app/user_store_registry.h"
#include "auth/sign_in.h"
#include "lib/user_stores_wiring.h"
#include "settings/list_stores/chords_store.h"
#include "settings/store/settings_store.h"
#include "snippets/snippet_store.h"
#include "templates/template_store.h"

namespace quillon::lib {
namespace {

class UserStores : public auth::testing::AccountTest {
 protected:
  void SetUp() override {
    AccountTest::SetUp();
    app::user_store_registry_reset_for_testing();
    forget();
    user_stores_wire();
    start_backend();
    add_user("a@example.com", "pw-a");
    add_user("b@example.com", "pw-b");
  }
  void TearDown() override {
    forget();
    app::user_store_registry_reset_for_testing();
    AccountTest::TearDown();
  }
  static void forget() {
    snippets::snippets_store_reset();
    templates::templates_store_reset();
    settings::chords_store_reset();
    settings::settings_store_reset_for_testing();
  }
  static void sign_in(const std::string& email, const std::string& pw) {
    auto r = auth::auth_login(email, pw, std::nullopt);
    ASSERT_TRUE(r.ok()) << r.error();
    ASSERT_TRUE((*r)["success"].get<bool>()) << r->dump();
  }
  static void create_a_items() {
    auto g = snippets::snippets_write();
    snippets::Snippet s;
    s.id = "a-snippet";
    s.abbreviation = ";a";
    g->data().snippets.push_back(s);
    ASSERT_TRUE(snippets::snippets_save(std::move(*g)));
    templates::TemplateCreate t;
    t.name = "A's template";
    ASSERT_TRUE(templates::template_create(t).ok());
    settings::Chord c;
    c.id = "a-chord";
    c.keys = {"a", "b"};
    ASSERT_TRUE(settings::chords_upsert(c));
  }
};

TEST_F(UserStores, NothingOfTheFirstAccountReachesTheNextOne) {
  sign_in("a@example.com", "pw-a");
  create_a_items();
  ASSERT_EQ(snippets::snippets_snapshot()->size(), 1u);

  ASSERT_TRUE(auth::sign_out_local_cleanup());
  sign_in("b@example.com", "pw-b");

  EXPECT_TRUE(snippets::snippets_snapshot()->empty());
  EXPECT_TRUE(templates::templates_snapshot()->empty());
  EXPECT_TRUE(settings::chords_snapshot().empty());
  // B's first save writes B's data only.
  templates::TemplateCreate t;
  t.name = "B's template";
  ASSERT_TRUE(templates::template_create(t).ok());
  auto b_snippets = snippets::snippets_write();
  ASSERT_TRUE(snippets::snippets_save(std::move(*b_snippets)));
  for (const char* f : {"snippets.json", "templates.json"}) {
    std::string text = quillon::testing::read_file(data() / f);
    EXPECT_EQ(text.find("a-snippet"), std::string::npos) << f;
    EXPECT_EQ(text.find("A's template"), std::string::npos) << f;
  }
}

// A, B, A on one data folder: B sees none of A's items, and A gets every one
// of them back (B's own wait in B's kept folder).
TEST_F(UserStores, TheFirstAccountGetsItsDataBackAfterAnother) {
  sign_in("a@example.com", "pw-a");
  create_a_items();
  ASSERT_TRUE(auth::sign_out_local_cleanup());
  sign_in("b@example.com", "pw-b");
  EXPECT_TRUE(snippets::snippets_snapshot()->empty());
  templates::TemplateCreate t;
  t.name = "B's template";
  ASSERT_TRUE(templates::template_create(t).ok());
  ASSERT_TRUE(auth::sign_out_local_cleanup());

  sign_in("a@example.com", "pw-a");
  ASSERT_EQ(snippets::snippets_snapshot()->size(), 1u);
  EXPECT_EQ(snippets::snippets_snapshot()->front().id, "a-snippet");
  ASSERT_EQ(templates::templates_snapshot()->size(), 1u);
  EXPECT_EQ(templates::templates_snapshot()->front().name, "A's template");
  ASSERT_EQ(settings::chords_snapshot().size(), 1u);
  EXPECT_EQ(settings::chords_snapshot().front().id, "a-chord");
  EXPECT_EQ(quillon::testing::read_file(data() / "templates.json").find("B's template"), std::string::npos);
}

TEST_F(UserStores, SignInAgainAsTheSameAccountKeepsItsData) {
  sign_in("a@example.com", "pw-a");
  create_a_items();
  ASSERT_TRUE(auth::sign_out_local_cleanup());
  sign_in("a@example.com", "pw-a");
  EXPECT_EQ(snippets::snippets_snapshot()->size(), 1u);
  EXPECT_EQ(templates::templates_snapshot()->size(), 1u);
}

TEST_F(UserStores, StartUpCheckNamesEveryRequiredStoreThatIsNotRegistered) {
  EXPECT_TRUE(user_stores_check().empty());
  app::user_store_registry_reset_for_testing();
  app::user_store_register("snippets.json", [] {});
  app::session_log_init();
  auto missing = user_stores_check();
  EXPECT_EQ(missing.size(), required_user_stores().size() - 1);
  EXPECT_EQ(std::count(missing.begin(), missing.end(), "templates.json"), 1);
  // A store created after the check without registration is reported at once.
  app::user_store_declare("later_store.json");
  std::string log = quillon::testing::read_file(*app::session_log_path());
  EXPECT_NE(log.find("ERROR [pid="), std::string::npos);
  EXPECT_NE(log.find("per-user store templates.json is not registered for sign-out and user switch"),
            std::string::npos);
  EXPECT_NE(log.find("per-user store later_store.json is not registered"), std::string::npos);
}

}  // namespace
}  // namespace quillon::lib
