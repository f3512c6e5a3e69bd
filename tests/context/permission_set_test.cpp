#include <gtest/gtest.h>

#include "context/permission_set.h"

using namespace quillon::context;

TEST(PermissionSet, HoldsTheGrantedCommandsWithTheirRecordsForTheSameLabels) {
  const PermissionSet& set = permission_set();
  EXPECT_EQ(set.allowed.size(), 128u);
  size_t records = 0;
  for (const auto& [name, grants] : set.allowed) {
    EXPECT_TRUE(name.starts_with("plugin:")) << name;
    records += grants.size();
    for (const auto& g : grants) {
      ASSERT_EQ(g.windows.size(), 46u);
      EXPECT_TRUE(g.webviews.empty());
      EXPECT_FALSE(g.scope_key.has_value());
      EXPECT_TRUE(g.origin_local);
    }
  }
  EXPECT_EQ(records, 166u);
  EXPECT_TRUE(set.denied.empty());
  EXPECT_FALSE(set.check_app_commands);
  struct Count {
    const char* name;
    size_t records;
  } counts[] = {{"plugin:window|is_visible", 2}, {"plugin:window|hide", 1}, {"plugin:event|emit", 3},
                {"plugin:event|listen", 3},      {"plugin:event|emit_to", 2}, {"plugin:event|unlisten", 2},
                {"plugin:dialog|message", 3},    {"plugin:dialog|open", 1},   {"plugin:updater|check", 2},
                {"plugin:updater|download_and_install", 2}, {"plugin:process|restart", 1}};
  for (const auto& c : counts) {
    auto it = set.allowed.find(c.name);
    ASSERT_NE(it, set.allowed.end()) << c.name;
    EXPECT_EQ(it->second.size(), c.records) << c.name;
  }
}

TEST(PermissionSet, DecidesByCommandAndExactLabel) {
  const PermissionSet& set = permission_set();
  struct Case {
    const char* command;
    const char* label;
    bool admitted;
  } cases[] = {
      {"plugin:event|emit", "main", true},
      {"plugin:window|hide", "remember-flash", true},
      {"plugin:event|listen", "popup", true},  // declared by the configuration, not the table
      {"plugin:window|set_position", "window-picker-numbers", true},
      {"plugin:window|set_position", "window-picker-numbers-0", true},
      {"plugin:dialog|message", "main", true},
      {"plugin:dialog|open", "main", true},
      {"plugin:fs|read_text_file", "main", true},
      {"plugin:event|listen", "image-paster-overlay", false},
      {"plugin:window|hide", "image-paster-overlay", false},
      {"plugin:window|close", "main", false},
      {"plugin:window|set_always_on_top", "main", false},
      {"plugin:window|set_ignore_cursor_events", "main", false},
      {"plugin:process|exit", "main", false},
      {"plugin:autostart|enable", "main", false},
      {"plugin:clipboard-manager|read_text", "main", false},
      {"plugin:fs|read_file", "main", false},
      {"plugin:event|emit", "Main", false},
      {"plugin:event|emit", "command-overlay-4", false},
      {"plugin:event|emit", "window-picker-numbers-", false},
      {"plugin:event|emit", "", false},
      {"plugin:event|emit", "*", false},
  };
  for (const auto& c : cases) {
    auto r = permission_check(set, c.command, c.label, true);
    if (c.admitted) {
      EXPECT_FALSE(r.has_value()) << c.command << " from " << c.label;
    } else {
      ASSERT_TRUE(r.has_value()) << c.command << " from " << c.label;
      EXPECT_EQ(*r, std::string("Command ") + c.command + " not allowed by ACL");
    }
  }
}

TEST(PermissionSet, ApplicationCommandsPassFromLocalPagesAndNothingPassesFromOtherOrigins) {
  const PermissionSet& set = permission_set();
  EXPECT_FALSE(permission_check(set, "get_settings", "main", true).has_value());
  EXPECT_FALSE(permission_check(set, "session_log_write", "image-paster-overlay", true).has_value());
  EXPECT_EQ(permission_check(set, "get_settings", "main", false), "Command get_settings not allowed by ACL");
  EXPECT_TRUE(permission_check(set, "plugin:event|emit", "main", false).has_value());
}

TEST(PermissionSet, LabelPatternsAreWholeLabelGlobs) {
  EXPECT_TRUE((LabelPattern{"main"}).matches("main"));
  EXPECT_FALSE((LabelPattern{"main"}).matches("mainx"));
  EXPECT_TRUE((LabelPattern{"command-overlay-*"}).matches("command-overlay-12"));
  EXPECT_TRUE((LabelPattern{"a?c"}).matches("abc"));
  EXPECT_FALSE((LabelPattern{"a?c"}).matches("ac"));
}
