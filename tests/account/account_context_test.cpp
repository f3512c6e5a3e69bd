// The account context: the services' declarations in registration order, the
// steps in dependency order (build) and its reverse (stop, destroy), and the
// faults of a registration it names.
#include <gmock/gmock.h>

#include "account/account_context.h"

namespace quillon::account {
namespace {

using ::testing::ElementsAre;
using ::testing::UnorderedElementsAre;

class AccountContext : public ::testing::Test {
 protected:
  void SetUp() override { services_clear(); }
  void TearDown() override { services_clear(); }
  // A service whose steps write "<step> <name>" (and its stores "reset <file>") to the log.
  Service traced(std::string name, std::vector<std::string> deps = {}, std::vector<std::string> stores = {}) {
    Service s{.name = name, .deps = std::move(deps)};
    for (auto& file : stores) s.stores.push_back({file, [this, file] { log.push_back("reset " + file); }});
    s.build = [this, name] { log.push_back("build " + name); };
    s.stop = [this, name] { log.push_back("stop " + name); };
    s.destroy = [this, name] { log.push_back("destroy " + name); };
    return s;
  }
  std::vector<std::string> log;
};

// Dependencies come first whatever the registration order; otherwise the
// registration order holds. Stop and destroy run the other way round, each
// service's stores in their own order before its destroy step.
TEST_F(AccountContext, StepsFollowTheDependenciesAndTheReverseAtTheEnd) {
  service_register(traced("settings", {}, {"os.json", "settings.json"}));
  service_register(traced("autorun", {"chains", "launcher"}));
  service_register(traced("chains", {"launcher"}));
  service_register(traced("launcher"));
  context_build("u-1");
  EXPECT_THAT(log, ElementsAre("build settings", "build launcher", "build chains", "build autorun"));
  EXPECT_EQ(context_user(), "u-1");
  log.clear();
  context_stop();
  EXPECT_THAT(log, ElementsAre("stop autorun", "stop chains", "stop launcher", "stop settings"));
  log.clear();
  context_destroy();
  EXPECT_THAT(log, ElementsAre("destroy autorun", "destroy chains", "destroy launcher", "reset os.json",
                               "reset settings.json", "destroy settings"));
  EXPECT_FALSE(context_user().has_value());
}

// The declarations list each name once, in registration order, whoever
// declares it again later; a service registered again keeps its place.
TEST_F(AccountContext, DeclarationsKeepRegistrationOrderAndNameEachEntryOnce) {
  service_register({.name = "sync", .files = {"a.json", "b.json"}, .folders = {"backups"}, .stamped = {"a.json"}});
  service_register({.name = "notes", .deps = {"sync"}, .files = {"c.json"}, .folders = {"assets"},
                    .stores = {{"notes.json", nullptr}, {"c.json", nullptr}}});
  service_register({.name = "snippets", .stores = {{"a.json", nullptr}}});
  service_register({.name = "sync", .files = {"a.json", "b.json", "d.json"}, .folders = {"backups"}});
  EXPECT_THAT(declared_files(), ElementsAre("a.json", "b.json", "d.json", "c.json"));
  EXPECT_THAT(declared_store_files(), ElementsAre("notes.json", "c.json", "a.json"));
  EXPECT_THAT(declared_folders(), ElementsAre("backups", "assets"));
  EXPECT_TRUE(declared_stamped().empty());
  EXPECT_THAT(service_names(), ElementsAre("sync", "notes", "snippets"));
  EXPECT_TRUE(entry_is_declared("d.json"));
  EXPECT_TRUE(entry_is_declared("notes.json"));
  EXPECT_TRUE(entry_is_declared("assets"));
  EXPECT_TRUE(entry_is_declared("last_user_id.txt"));  // the device's
  EXPECT_FALSE(entry_is_declared("e.json"));
}

TEST_F(AccountContext, ARegistrationsFaultsAreNamed) {
  service_register({.name = "a", .deps = {"b"}});
  service_register({.name = "b", .deps = {"a"}});
  service_register({.name = "c", .deps = {"gone"}, .files = {"../x.json"}, .folders = {""},
                    .stores = {{"dir/y.json", nullptr}}});
  EXPECT_THAT(services_missing({"a", "jobs"}),
              UnorderedElementsAre("jobs", "c: needs gone", "c: files: ../x.json", "c: folders: ",
                                   "c: stores: dir/y.json", "loop: a -> b -> a"));
  // A loop still builds every service once.
  EXPECT_EQ(services_in_build_order().size(), 3u);
}

}  // namespace
}  // namespace quillon::account
