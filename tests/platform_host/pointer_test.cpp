// The host's mouse: POST /pointer and what a click does to the applications
// (their click record, activation, the caret on the field's grid), and the
// field's text bounds through Accessibility.
#include <gtest/gtest.h>

#include <atomic>

#include "platform/host/accessibility.h"
#include "platform/host/apps.h"
#include "platform/host/event_post.h"
#include "platform/host/event_source.h"
#include "platform/host/field_layout.h"
#include "platform/host/input_routes.h"
#include "platform/host/key_input.h"

using namespace quillon;
using namespace quillon::platform::host;

namespace {

AppWindowSpec window(const char* title, HostRect frame) {
  AppWindowSpec w;
  w.title = title;
  w.frame = frame;
  return w;
}

ControlResponse post_pointer(const std::string& body) { return handle_post_pointer({"POST", "/pointer", "", body}); }

class Pointer : public ::testing::Test {
 protected:
  void SetUp() override {
    apps_reset();
    hid_state_reset();
    hid_cursor_set({0, 0});
    AppLaunch l{"com.example.editor", "Editor", "hello\nworld", true};
    l.windows = {window("Doc", {100, 100, 400, 300})};
    pid_ = *apps_launch(l);
  }
  void TearDown() override {
    event_post_record(false);
    apps_reset();
    hid_state_reset();
  }
  int32_t pid_ = 0;
};

TEST_F(Pointer, BadEventsAreRefusedBeforeAnythingIsPosted) {
  struct Case {
    const char* body;
    const char* error_part;
  } cases[] = {
      {R"({})", "events"},
      {R"({"events":[{"type":"hover","x":1,"y":1}]})", "type must be"},
      {R"({"events":[{"type":"click","x":1}]})", "y (a number of points) is required"},
      {R"({"events":[{"type":"move","x":"1","y":1}]})", "x (a number"},
      {R"({"events":[{"type":"click","x":1,"y":1,"button":"thumb"}]})", "button must be"},
      {R"({"events":[{"type":"click","x":1,"y":1,"button":32}]})", "button must be"},
      {R"({"events":[{"type":"click","x":1,"y":1,"clickCount":4}]})", "clickCount"},
      {R"({"events":[{"type":"click","x":1,"y":1,"modifiers":["hyper"]}]})", "modifiers"},
      {R"({"events":[{"type":"wheel","x":1,"y":1,"dy":1.5}]})", "dy must be"},
      {R"({"events":[{"type":"move","x":5,"y":5},{"type":"move","x":1,"y":1,"waitMs":5001}]})", "event 1: waitMs"},
  };
  event_post_record(true);
  for (const auto& c : cases) {
    auto r = post_pointer(c.body);
    EXPECT_EQ(r.status, 400) << c.body;
    EXPECT_NE(r.body.dump().find(c.error_part), std::string::npos) << c.body << " -> " << r.body.dump();
  }
  EXPECT_TRUE(event_post_take_recorded().empty());
}

TEST_F(Pointer, ADoubleRightClickWithOptionIsPostedAsAPersonsMouseDoes) {
  event_post_record(true);
  auto r = post_pointer(R"({"events":[{"type":"click","x":150,"y":200,"button":"right","clickCount":2,"modifiers":["alt"]}]})");
  ASSERT_EQ(r.status, 200) << r.body.dump();
  auto rec = event_post_take_recorded();
  struct Want {
    uint32_t type;
    int64_t click_state;
    bool option;
  } want[] = {{kEventFlagsChanged, 0, true},   {kEventMouseMoved, 0, true},    {kEventRightMouseDown, 1, true},
              {kEventRightMouseUp, 1, true},   {kEventRightMouseDown, 2, true}, {kEventRightMouseUp, 2, true},
              {kEventFlagsChanged, 0, false}};
  ASSERT_EQ(rec.size(), std::size(want));
  for (size_t i = 0; i < rec.size(); ++i) {
    EXPECT_EQ(rec[i].event->type(), want[i].type) << i;
    if (want[i].type != kEventFlagsChanged) {
      EXPECT_EQ(rec[i].event->integer_field(kFieldMouseClickState), want[i].click_state) << i;
      EXPECT_EQ(rec[i].event->location().x, 150) << i;
      EXPECT_EQ(rec[i].event->integer_field(kFieldMouseButtonNumber), want[i].type == kEventMouseMoved ? 0 : 1) << i;
    }
    EXPECT_EQ((rec[i].event->flags() & kFlagOption) != 0, want[i].option) << i;
  }
  // The application heard both presses; a right click leaves the caret alone.
  auto app = apps_by_pid(pid_);
  EXPECT_EQ(app->input, (std::vector<std::string>{"click right 150,200", "click right 150,200 x2"}));
  EXPECT_EQ(app->selection_start, 11u);

  nlohmann::json state;
  contribute_pointer(state);
  EXPECT_EQ(state["pointer"], (nlohmann::json{{"x", 150.0}, {"y", 200.0}, {"buttons", nlohmann::json::array()}}));
}

TEST_F(Pointer, AHeldButtonTurnsMovesIntoDragsAndTheWheelTurnsWhereThePointerIs) {
  event_post_record(true);
  ASSERT_EQ(post_pointer(R"({"events":[{"type":"down","x":10,"y":10},{"type":"move","x":40,"y":30},
                                       {"type":"wheel","x":40,"y":30,"dx":-2,"dy":3}]})").status, 200);
  nlohmann::json state;
  contribute_pointer(state);
  EXPECT_EQ(state["pointer"]["buttons"], nlohmann::json::array({0}));
  ASSERT_EQ(post_pointer(R"({"events":[{"type":"up","x":40,"y":30,"waitMs":1}]})").status, 200);
  auto rec = event_post_take_recorded();
  std::vector<uint32_t> types;
  for (const auto& e : rec) types.push_back(e.event->type());
  EXPECT_EQ(types, (std::vector<uint32_t>{kEventMouseMoved, kEventLeftMouseDown, kEventLeftMouseDragged,
                                          kEventScrollWheel, kEventLeftMouseUp}));
  EXPECT_EQ(rec[3].event->integer_field(kFieldScrollDeltaAxis1), 3);
  EXPECT_EQ(rec[3].event->integer_field(kFieldScrollDeltaAxis2), -2);
  EXPECT_EQ(rec[3].event->location().x, 40);
  contribute_pointer(state);
  EXPECT_EQ(state["pointer"]["buttons"], nlohmann::json::array());
}

TEST_F(Pointer, ALeftClickPutsTheCaretOnTheCharacterUnderIt) {
  // The first cell starts at the window's corner plus the field's inset.
  const double x0 = 100 + kFieldInsetX, y0 = 100 + kFieldInsetY;
  struct Case {
    const char* name;
    double x, y;
    size_t caret;
    int line, column;
  } cases[] = {
      {"left half of the first cell", x0 + 3, y0 + 5, 0, 0, 0},
      {"right half of the second cell", x0 + 13, y0 + 5, 2, 0, 2},
      {"right of the first row's text", x0 + 300, y0 + 5, 5, 0, 5},
      {"second row", x0 + 3 * kFieldCellWidth, y0 + kFieldLineHeight + 1, 9, 1, 3},
      {"below the text", x0 + 8, y0 + 250, 7, 1, 1},
      {"left of and above the text", 101, 101, 0, 0, 0},
  };
  for (const auto& c : cases) {
    nlohmann::json body = {{"events", {{{"type", "click"}, {"x", c.x}, {"y", c.y}}}}};
    ASSERT_EQ(post_pointer(body.dump()).status, 200) << c.name;
    auto app = apps_by_pid(pid_);
    EXPECT_EQ(app->selection_start, c.caret) << c.name;
    EXPECT_EQ(app->selection_end, c.caret) << c.name;
    nlohmann::json state;
    contribute_apps(state);
    EXPECT_EQ(state["apps"][0]["caret"], (nlohmann::json{{"line", c.line}, {"column", c.column}})) << c.name;
  }
  // A click outside every window reaches no application.
  size_t clicks = apps_by_pid(pid_)->input.size();
  ASSERT_EQ(post_pointer(R"({"events":[{"type":"click","x":5,"y":5}]})").status, 200);
  EXPECT_EQ(apps_by_pid(pid_)->input.size(), clicks);
}

TEST_F(Pointer, DragsShiftClicksAndDoubleClicksSelectAsAMacFieldDoes) {
  const double x0 = 100 + kFieldInsetX + 3, y0 = 100 + kFieldInsetY + 5, row2 = y0 + kFieldLineHeight;
  auto cell = [&](int col) { return x0 + kFieldCellWidth * col; };
  using nlohmann::json;
  struct Case {
    const char* name;
    json events;
    size_t start, end;
  } cases[] = {
      {"a drag to the right",
       {{{"type", "down"}, {"x", cell(0)}, {"y", y0}}, {{"type", "move"}, {"x", cell(2)}, {"y", y0}},
        {{"type", "up"}, {"x", cell(3)}, {"y", y0}}},
       0, 3},
      {"a drag to the left",
       {{{"type", "down"}, {"x", cell(4)}, {"y", y0}}, {{"type", "up"}, {"x", cell(1)}, {"y", y0}}}, 1, 4},
      {"a drag across rows", {{{"type", "down"}, {"x", cell(2)}, {"y", y0}}, {{"type", "up"}, {"x", cell(2)}, {"y", row2}}},
       2, 8},
      {"Shift-click extends from the anchor",
       {{{"type", "click"}, {"x", cell(1)}, {"y", y0}},
        {{"type", "click"}, {"x", cell(3)}, {"y", row2}, {"modifiers", {"shift"}}}},
       1, 9},
      {"a double click selects the word", {{{"type", "click"}, {"x", cell(2)}, {"y", row2}, {"clickCount", 2}}}, 6, 11},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(post_pointer(json{{"events", c.events}}.dump()).status, 200) << c.name;
    auto app = apps_by_pid(pid_);
    EXPECT_EQ(app->selection_start, c.start) << c.name;
    EXPECT_EQ(app->selection_end, c.end) << c.name;
  }
}

TEST_F(Pointer, AClickActivatesTheApplicationUnderItAndEndsTheProgramsOwnActivation) {
  AppLaunch other{"com.example.other", "Other", "", true};
  other.windows = {window("Other", {600, 100, 300, 300})};
  int32_t other_pid = *apps_launch(other);
  std::vector<int32_t> activated;
  int id = apps_add_activation_observer([&](int32_t pid) { activated.push_back(pid); });

  ASSERT_EQ(post_pointer(R"({"events":[{"type":"click","x":700,"y":200}]})").status, 200);
  EXPECT_TRUE(activated.empty()) << "a click into the active application activates nothing";
  ASSERT_EQ(post_pointer(R"({"events":[{"type":"click","x":200,"y":200}]})").status, 200);
  EXPECT_EQ(apps_frontmost()->pid, pid_);
  apps_own_activate();
  ASSERT_TRUE(apps_own_active());
  ASSERT_EQ(post_pointer(R"({"events":[{"type":"click","x":200,"y":200}]})").status, 200);
  EXPECT_FALSE(apps_own_active());
  EXPECT_EQ(activated, (std::vector<int32_t>{pid_, pid_}));
  EXPECT_EQ(apps_by_pid(other_pid)->input, std::vector<std::string>{"click left 700,200"});
  apps_remove_activation_observer(id);
}

TEST_F(Pointer, TheFieldAnswersTextBoundsAsItsApplicationStyleDoes) {
  const double x0 = 100 + kFieldInsetX, y0 = 100 + kFieldInsetY;
  struct Case {
    const char* name;
    AxTextBounds style;
    const char* attribute;
    AxValue parameter;
    int32_t rc;
    AxRect rect;
  } cases[] = {
      {"caret", AxTextBounds::Grid, "AXBoundsForRange", AxRange{2, 0}, kAxErrorSuccess, {x0 + 16, y0, 0, 16}},
      {"one character", AxTextBounds::Grid, "AXBoundsForRange", AxRange{7, 1}, kAxErrorSuccess, {x0 + 8, y0 + 16, 8, 16}},
      {"across rows", AxTextBounds::Grid, "AXBoundsForRange", AxRange{3, 5}, kAxErrorSuccess, {x0, y0, 48, 32}},
      {"text end", AxTextBounds::Grid, "AXBoundsForRange", AxRange{11, 0}, kAxErrorSuccess, {x0 + 40, y0 + 16, 0, 16}},
      {"past the end", AxTextBounds::Grid, "AXBoundsForRange", AxRange{11, 1}, kAxErrorIllegalArgument, {}},
      {"marker", AxTextBounds::Grid, "AXBoundsForTextMarkerRange", AxTextMarkerRange{1, 2}, kAxErrorSuccess, {x0 + 8, y0, 8, 16}},
      {"flat empty range", AxTextBounds::FlatEmptyRanges, "AXBoundsForRange", AxRange{2, 0}, kAxErrorSuccess, {x0 + 16, y0, 0, 0}},
      {"flat empty, character", AxTextBounds::FlatEmptyRanges, "AXBoundsForRange", AxRange{2, 1}, kAxErrorSuccess, {x0 + 16, y0, 8, 16}},
      {"flat ranges", AxTextBounds::FlatRanges, "AXBoundsForRange", AxRange{2, 1}, kAxErrorSuccess, {x0 + 16, y0, 0, 0}},
      {"flat ranges, marker", AxTextBounds::FlatRanges, "AXBoundsForTextMarkerRange", AxTextMarkerRange{2, 2}, kAxErrorSuccess, {x0 + 16, y0, 0, 16}},
      {"no bounds, marker", AxTextBounds::None, "AXBoundsForTextMarkerRange", AxTextMarkerRange{2, 2}, kAxErrorAttributeUnsupported, {}},
  };
  for (const auto& c : cases) {
    AppLaunch l{"com.example.b", "B", "hello\nworld", true};
    l.windows = {window("Doc", {100, 100, 400, 300})};
    l.options.ax_text_bounds = c.style;
    int32_t pid = *apps_launch(l);
    AxElement field{AxKind::TextField, pid, 0, 0, 0};
    AxValue out;
    ASSERT_EQ(ax_copy_parameterized_attribute_value(field, c.attribute, c.parameter, out), c.rc) << c.name;
    if (c.rc != kAxErrorSuccess) continue;
    auto* r = std::get_if<AxRect>(&out);
    ASSERT_NE(r, nullptr) << c.name;
    EXPECT_EQ(r->x, c.rect.x) << c.name;
    EXPECT_EQ(r->y, c.rect.y) << c.name;
    EXPECT_EQ(r->width, c.rect.width) << c.name;
    EXPECT_EQ(r->height, c.rect.height) << c.name;
  }
  // The selected marker range is the selection's, unless the application has none.
  ASSERT_TRUE(apps_field_select(pid_, 1, 4));
  AxValue marker;
  ASSERT_EQ(ax_copy_attribute_value({AxKind::TextField, pid_, 0, 0, 0}, "AXSelectedTextMarkerRange", marker), kAxErrorSuccess);
  EXPECT_EQ(std::get<AxTextMarkerRange>(marker).start, 1);
  EXPECT_EQ(std::get<AxTextMarkerRange>(marker).end, 4);
}

}  // namespace
