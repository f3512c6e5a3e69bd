// The expansion switch's one owner: every flip is shown, announced and
// saved; a save that fails is answered and logged, never dropped.
#include "expansion/expansion_switch.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>
#include <optional>

#include "app/logger.h"
#include "settings/store/settings_store.h"
#include "support/temp_dir.h"
#include "support/data_root.h"

namespace quillon::expansion {
namespace {

class ExpansionSwitch : public ::testing::Test {
 protected:
  void SetUp() override {
    data_root_.emplace(root_.path());
    std::filesystem::create_directories(dir());
    settings::settings_store_reset_for_testing();
    app::session_log_reset_for_testing();
    expansion_disabled_set(false);
    ExpansionSwitchFollowers f;
    f.icons_set = [this](bool d) { icons_.push_back(d); };
    f.announce = [this](bool d) { announced_.push_back(d); };
    expansion_switch_connect(std::move(f));
  }
  void TearDown() override {
    expansion_switch_connect({});
    expansion_disabled_set(false);
    settings::settings_store_reset_for_testing();
    app::session_log_reset_for_testing();
    data_root_.reset();
  }
  std::filesystem::path dir() const { return root_.path() / "quillex"; }
  std::string session_log() { return quillon::testing::read_file(log_path_); }
  std::filesystem::path log_path_;

  quillon::testing::TempDir root_;
  std::optional<quillon::testing::TestDataRoot> data_root_;
  std::vector<bool> icons_, announced_;
};

TEST_F(ExpansionSwitch, EveryCallerFlipsShowsAnnouncesAndSaves) {
  struct Step {
    const char* what;
    std::function<core::Result<bool>()> flip;
    bool want;
  };
  const Step steps[] = {
      {"command toggle", [] { return toggle_expansion_disabled(); }, true},
      {"shortcut toggle", [] { return expansion_switch_toggle("shortcut"); }, false},
      {"command set", [] { return set_expansion_disabled(true); }, true},
      {"tray toggle", [] { return expansion_switch_toggle("tray"); }, false},
  };
  std::vector<bool> wanted;
  for (const auto& s : steps) {
    auto r = s.flip();
    ASSERT_TRUE(r) << s.what << ": " << r.error();
    EXPECT_EQ(*r, s.want) << s.what;
    EXPECT_EQ(get_expansion_disabled(), s.want) << s.what;
    EXPECT_EQ(settings::settings_current()->expansionDisabled, s.want) << s.what;
    wanted.push_back(s.want);
  }
  EXPECT_EQ(icons_, wanted);
  EXPECT_EQ(announced_, wanted);
}

TEST_F(ExpansionSwitch, AFailedSaveIsAnsweredAndLogged) {
  app::session_log_init();
  ASSERT_TRUE(app::session_log_path().has_value());
  // A file where the data folder should be: the record can be neither read
  // nor written. The open session log moves along with the folder.
  auto moved = root_.path() / "moved";
  std::filesystem::rename(dir(), moved);
  quillon::testing::write_file(dir(), "not a folder");
  log_path_ = moved / std::filesystem::relative(*app::session_log_path(), dir());
  auto r = expansion_switch_toggle("shortcut");
  ASSERT_FALSE(r.ok()) << "a failed save must not be answered as success";
  // The switch itself holds for this session and everyone was told.
  EXPECT_TRUE(expansion_disabled_get());
  EXPECT_EQ(icons_, std::vector<bool>{true});
  EXPECT_EQ(announced_, std::vector<bool>{true});
  std::string log = session_log();
  EXPECT_NE(log.find("ERROR"), std::string::npos) << log;
  EXPECT_NE(log.find("expansion switch (shortcut) not saved"), std::string::npos) << log;
  EXPECT_FALSE(set_expansion_disabled(false).ok());
}

TEST_F(ExpansionSwitch, ARecordsValueMovesTheFlagAndIconsOnlyOnAChange) {
  expansion_switch_follow_settings(false);
  EXPECT_TRUE(icons_.empty());
  expansion_switch_follow_settings(true);
  EXPECT_TRUE(expansion_disabled_get());
  EXPECT_EQ(icons_, std::vector<bool>{true});
  EXPECT_TRUE(announced_.empty()) << "a record's value is not a flip to announce";
  EXPECT_FALSE(std::filesystem::exists(dir() / "settings.json")) << "nothing is saved";
}

}  // namespace
}  // namespace quillon::expansion
