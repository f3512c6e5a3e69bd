#include "monitor/remote_tools.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillon::monitor {
namespace {

struct ParseCase {
  const char* name;
  std::string output;
  std::vector<RemoteMonitorInfo> want;
};

bool same(const RemoteMonitorInfo& a, const RemoteMonitorInfo& b) {
  return a.id == b.id && a.serial_id == b.serial_id && a.display_name == b.display_name &&
         a.resolution == b.resolution && a.origin == b.origin && a.enabled == b.enabled;
}

std::string show(const std::vector<RemoteMonitorInfo>& list) {
  std::string s;
  for (const auto& m : list) s += remote_monitor_info_json(m).dump() + "\n";
  return s;
}

TEST(DisplayplacerListParse, Table) {
  const std::vector<ParseCase> cases = {
      {"two displays, CRLF, keys overwrite",
       "Persistent screen id: AAA-1\r\n"
       "Contextual screen id: 1\r\n"
       "Serial screen id: s111\r\n"
       "Type: MacBook built in screen\r\n"
       "Resolution: 1512x982\r\n"
       "Origin: (0,0) - main display\r\n"
       "Enabled: true\r\n"
       "Resolution: 1800x1169\r\n"
       "\r\n"
       "Persistent screen id: BBB-2\r\n"
       "Serial screen id: s222\r\n"
       "Display type: 27 inch external screen\r\n"
       "Resolution: 2560x1440 hz:60 color_depth:8 scaling:off\r\n"
       "Origin: (1512,-300)\r\n"
       "Enabled: false\r\n"
       "\r\n"
       "Execute the command below to set your screens to the current arrangement:\r\n"
       "displayplacer \"id:AAA-1 res:1800x1169\"\r\n",
       {{"AAA-1", "s111", "MacBook built in screen", "1800x1169", "(0,0) - main display", true},
        {"BBB-2", "s222", "27 inch external screen", "2560x1440", "(1512,-300)", false}}},
      {"no persistent id at all", "Resolution: 1x1\nType: x\n", {}},
      {"keys before the first id are ignored",
       "Type: stray\nEnabled: false\nPersistent screen id: C\n",
       {{"C", "", "", "", "", true}}},
      {"a record with an empty id is dropped with its lines",
       "Persistent screen id:   \nType: dropped\nEnabled: false\nPersistent screen id: D\nType: kept\n",
       {{"D", "", "kept", "", "", true}}},
      {"enabled values",
       "Persistent screen id: E1\nEnabled: YES\n"
       "Persistent screen id: E2\nEnabled: yes\n"
       "Persistent screen id: E3\nEnabled: 1\n"
       "Persistent screen id: E4\nEnabled: False\n"
       "Persistent screen id: E5\n",
       {{"E1", "", "", "", "", true},
        {"E2", "", "", "", "", true},
        {"E3", "", "", "", "", false},
        {"E4", "", "", "", "", false},
        {"E5", "", "", "", "", true}}},
      {"resolution: first word, or empty",
       "Persistent screen id: R1\nResolution: 1366x768 hz:60 scaling:on\n"
       "Persistent screen id: R2\nResolution:\n",
       {{"R1", "", "", "1366x768", "", true}, {"R2", "", "", "", "", true}}},
      {"a colon inside the type stays in the name",
       "Persistent screen id: T\nType: Display: 27 inch\n",
       {{"T", "", "Display: 27 inch", "", "", true}}},
      {"blanks and tabs around lines",
       "  \tPersistent screen id:  F-6 \t\n\t  Serial screen id: s6  \n   Origin: (0,0)\t\n",
       {{"F-6", "s6", "", "", "(0,0)", true}}},
  };
  for (const auto& c : cases) {
    auto got = displayplacer_list_parse(c.output);
    bool equal = got.size() == c.want.size();
    for (size_t i = 0; equal && i < got.size(); ++i) equal = same(got[i], c.want[i]);
    EXPECT_TRUE(equal) << c.name << "\n got:\n" << show(got) << " want:\n" << show(c.want);
  }
}

TEST(DisplayplacerListParse, JsonKeysInOrder) {
  RemoteMonitorInfo m{"id1", "s", "Name", "800x600", "(0,0)", false};
  EXPECT_EQ(remote_monitor_info_json(m).dump(),
            R"j({"id":"id1","serialId":"s","displayName":"Name","resolution":"800x600","origin":"(0,0)","enabled":false})j");
}

}  // namespace
}  // namespace quillon::monitor
