// What the pages receive keeps each record's member order, on the program's
// own page channel: an event to every monitor's overlay (with the monitor
// members after the record's own), an event to one window, and a page hook
// whose argument holds a list of records.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "element_hints/hints.h"
#include "lib/wiring.h"
#include "power_user/mode.h"
#include "radial_picker/radial_picker.h"
#include "shell/ipc_events.h"

namespace quillon::lib {
namespace {

using Keys = std::vector<std::string>;

Keys keys_of(const nlohmann::ordered_json& object) {
  Keys out;
  for (const auto& [k, v] : object.items()) out.push_back(k);
  return out;
}

uint64_t last_seq() {
  const auto log = shell::event_log_after(0);
  return log.empty() ? 0 : log.back().seq;
}

TEST(PagePayloadOrder, EventsAndHookCallsKeepTheRecordsMemberOrder) {
  wire_windows();
  const uint64_t seq = last_seq();

  power_user::power_user_emit_nudge_speed(2, 1.5625, true);

  element_hints::element_hints_reset_for_testing();
  uint64_t gen = 0;
  ASSERT_TRUE(element_hints::element_hints_begin("ASDF", std::nullopt, gen));
  ASSERT_TRUE(element_hints::element_hints_draw(gen, {{3, "A", {10, 20, 30, 40}}}));
  element_hints::element_hints_reset_for_testing();

  auto ports = radial_picker_ports();
  ports.window_exists = [] { return true; };
  radial_picker::RadialPicker picker(std::move(ports));
  radial_picker::RadialPickerItem row;
  row.tag = "A";
  row.source = "quick_setting";
  row.id = "qs:expansion";
  row.name = "Expansion";
  row.summary = "on";
  row.state = "on";
  picker.refresh("Radial options", {row}, std::string("A"));

  struct Case {
    std::string name, target;
    // Where the record sits in the payload (a JSON pointer), and its members.
    std::string at;
    Keys keys;
  };
  const std::vector<Case> cases = {
      {"power-user-nudge-speed", "command-overlay-0", "",
       {"level", "multiplier", "visible", "originX", "originY", "monitorX", "monitorY", "monitorW", "monitorH"}},
      {"element-hints-draw", "element-hints-overlay", "", {"items", "originX", "originY", "gen"}},
      {"element-hints-draw", "element-hints-overlay", "/items/0", {"index", "label", "rect"}},
      {"hook:workspacePickerInit", "workspace-picker", "/0", {"title", "items", "grouped", "flashTag"}},
      {"hook:workspacePickerInit", "workspace-picker", "/0/items/0",
       {"tag", "name", "summary", "isActive", "source", "state"}},
  };
  const auto log = shell::event_log_after(seq);
  for (const auto& c : cases) {
    const shell::PageEventRecord* sent = nullptr;
    for (const auto& r : log)
      if (r.name == c.name && r.target == c.target) sent = &r;
    ASSERT_NE(sent, nullptr) << c.name << " to " << c.target;
    const std::string text = sent->payload_text.empty() ? sent->payload.dump() : sent->payload_text;
    const auto payload = nlohmann::ordered_json::parse(text);
    const auto& record = payload.at(nlohmann::ordered_json::json_pointer(c.at));
    EXPECT_EQ(keys_of(record), c.keys) << c.name << " at '" << c.at << "': " << text;
  }
}

}  // namespace
}  // namespace quillon::lib
