// Accessibility reads of several attributes at once against the same reads
// one by one, and the count of calls across threads.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/host/accessibility.h"
#include "platform/host/apps.h"

using namespace quillon::platform::host;

namespace {

class AxBatch : public ::testing::Test {
 protected:
  void SetUp() override { apps_reset(); }
  void TearDown() override { apps_reset(); }

  // A window of buttons and fields in groups; returns the window element.
  AxElement launch(int delay_ms = 0) {
    AppLaunch l{"com.example.batch", "Batch", "", true};
    l.options.ax_delay_ms = delay_ms;
    AppWindowSpec w;
    w.title = "Batch";
    w.frame = {0, 0, 500, 400};
    AppElementSpec group{"AXGroup", {0, 0, 500, 200}, "group", true};
    group.children = {{"AXButton", {10, 10, 80, 20}, "ok", true},
                      {"AXSlider", {230, 10, 80, 20}, "", true},  // a role of the same length
                      {"AXTextField", {100, 10, 120, 20}, "a much longer title than fits in place", false}};
    AppElementSpec other{"AXDisclosureTriangle", {0, 200, 20, 20}, "more", true};
    w.elements = {group, other, {"AXButton", {30, 230, 40, 20}, "last", true}};
    l.windows.push_back(w);
    auto pid = apps_launch(l);
    auto app = apps_by_pid(pid.value());
    return {AxKind::Window, app->pid, app->windows.front().number, 0, 0};
  }
};

// One element's values read one by one: none where the read fails.
std::vector<AxValue> one_by_one(const AxElement& e, const std::vector<std::string_view>& attributes) {
  std::vector<AxValue> out;
  for (auto a : attributes) {
    AxValue v;
    if (ax_copy_attribute_value(e, a, v) != kAxErrorSuccess) v = std::monostate{};
    out.push_back(v);
  }
  return out;
}

TEST_F(AxBatch, AnswersWhatReadsOneByOneAnswerWhateverTheStorageHeld) {
  const AxElement window = launch();
  std::vector<AxElement> elements = {window};
  for (int i = -1; i < 7; ++i) elements.push_back({AxKind::Element, window.pid, window.window, i, 0.25});  // 6: none
  elements.push_back({AxKind::Application, window.pid, 0, 0, 0});
  const std::vector<std::string_view> attributes = {"AXRole",    "AXTitle", "AXPosition", "AXSize",  "AXEnabled",
                                                    "AXChildren", "AXSubrole", "AXNope",   "AXRole", "AXPositio"};
  // A list with repeated names, and one that names each attribute once (in
  // another order, with names no element answers).
  const AxAttributeList repeating(attributes);
  const std::vector<std::string_view> once = {"AXChildren", "AXTitle", "AXNope", "AXSize",
                                              "AXRole",     "AXEnabled", "AXPositio", "AXPosition"};
  const AxAttributeList distinct(once);
  // The values a read leaves are the storage of the next one, of other
  // kinds and lengths, in both orders; by names and through each list.
  for (int pass = 0; pass < 6; ++pass) {
    const bool backwards = pass % 2 == 1;
    const AxAttributeList* listed = pass >= 4 ? &distinct : pass >= 2 ? &repeating : nullptr;
    const std::vector<std::string_view>& names = listed ? listed->names() : attributes;
    std::vector<AxValue> out = {std::string(40, 'x'), true, 1.5, AxPoint{1, 2}, std::string("AXButton"),
                                std::vector<AxElement>(9), AxSize{3, 4}};
    for (size_t k = 0; k < elements.size(); ++k) {
      const AxElement& e = elements[backwards ? elements.size() - 1 - k : k];
      AxValue role;
      const int32_t reach = ax_copy_attribute_value(e, "AXRole", role);
      const int32_t rc = listed ? ax_copy_multiple_attribute_values(e, *listed, out)
                                : ax_copy_multiple_attribute_values(e, attributes, out);
      ASSERT_EQ(rc == kAxErrorSuccess, reach == kAxErrorSuccess)
          << "element " << e.index << " kind " << int(e.kind) << " pass " << pass;
      if (rc != kAxErrorSuccess) {
        EXPECT_EQ(rc, reach);
        continue;
      }
      const auto expected = one_by_one(e, names);
      ASSERT_EQ(out.size(), expected.size());
      for (size_t i = 0; i < expected.size(); ++i) {
        if (std::holds_alternative<std::vector<AxElement>>(expected[i])) {  // AxElement has no ==
          ASSERT_TRUE(std::holds_alternative<std::vector<AxElement>>(out[i]));
          const auto &a = std::get<std::vector<AxElement>>(out[i]), &b = std::get<std::vector<AxElement>>(expected[i]);
          ASSERT_EQ(a.size(), b.size());
          for (size_t c = 0; c < a.size(); ++c)
            EXPECT_TRUE(a[c].kind == b[c].kind && a[c].pid == b[c].pid && a[c].window == b[c].window &&
                        a[c].index == b[c].index && a[c].timeout == b[c].timeout);
          continue;
        }
        EXPECT_EQ(out[i].index(), expected[i].index()) << names[i] << " of element " << e.index << " pass " << pass;
        if (auto* s = std::get_if<std::string>(&expected[i])) {
          EXPECT_EQ(std::get<std::string>(out[i]), *s);
        } else if (auto* p = std::get_if<AxPoint>(&expected[i])) {
          EXPECT_TRUE(std::get<AxPoint>(out[i]).x == p->x && std::get<AxPoint>(out[i]).y == p->y);
        } else if (auto* z = std::get_if<AxSize>(&expected[i])) {
          EXPECT_TRUE(std::get<AxSize>(out[i]).width == z->width && std::get<AxSize>(out[i]).height == z->height);
        } else if (auto* b = std::get_if<bool>(&expected[i])) {
          EXPECT_EQ(std::get<bool>(out[i]), *b);
        }
      }
    }
  }
  // A name no element answers reads as none also where the storage held a value.
  std::vector<AxValue> held(once.size(), AxValue{std::string("held")});
  ASSERT_EQ(ax_copy_multiple_attribute_values({AxKind::Element, window.pid, window.window, 1, 0.25}, distinct, held),
            kAxErrorSuccess);
  EXPECT_TRUE(std::holds_alternative<std::monostate>(held[2]) && std::holds_alternative<std::monostate>(held[6]));
  EXPECT_EQ(std::get<std::string>(held[4]), "AXButton");
}

TEST_F(AxBatch, AnElementAnswersFromItsTree) {
  const AxElement window = launch();
  std::vector<AxValue> out;
  auto children = [&](const AxElement& e) {
    std::vector<int> indexes;
    EXPECT_EQ(ax_copy_multiple_attribute_values(e, {"AXChildren"}, out), kAxErrorSuccess);
    for (const AxElement& c : std::get<std::vector<AxElement>>(out[0])) {
      EXPECT_TRUE(c.kind == AxKind::Element && c.pid == window.pid && c.window == window.window && c.timeout == 0);
      indexes.push_back(c.index);
    }
    return indexes;
  };
  EXPECT_EQ(children(window), (std::vector<int>{0, 4, 5}));
  const AxElement group{AxKind::Element, window.pid, window.window, 0, 0.25};
  EXPECT_EQ(children(group), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(children({AxKind::Element, window.pid, window.window, 5, 0.25}), std::vector<int>{});

  const AxElement field{AxKind::Element, window.pid, window.window, 3, 0.25};
  ASSERT_EQ(ax_copy_multiple_attribute_values(field, {"AXRole", "AXTitle", "AXPosition", "AXSize", "AXEnabled"}, out),
            kAxErrorSuccess);
  EXPECT_EQ(std::get<std::string>(out[0]), "AXTextField");
  EXPECT_EQ(std::get<std::string>(out[1]), "a much longer title than fits in place");
  EXPECT_TRUE(std::get<AxPoint>(out[2]).x == 100 && std::get<AxPoint>(out[2]).y == 10);
  EXPECT_TRUE(std::get<AxSize>(out[3]).width == 120 && std::get<AxSize>(out[3]).height == 20);
  EXPECT_FALSE(std::get<bool>(out[4]));
}

TEST_F(AxBatch, ARoleReadIntoTheLastRoleReadIsThatRole) {
  // Roles that differ from another of their length in one byte only, at
  // the start, in the middle or at the end, of every length up to beyond 16.
  const std::vector<std::string> roles = {
      "",        "A",         "AXL",         "AXRow",       "AXRox",        "BXRow",       "AXRaw",
      "AXCell",  "AXCelm",    "AXButton",    "AXButtoo",    "BXButton",     "AXBuxton",    "AXTextField",
      "AXTextFielx", "AXTextFjeld", "AXSegmentedCtrl", "AXSegmentedCtrm", "AXSegmentedCtrlX",
      "AXSegmentedCtrlY", "AXSegmented-trlX", "AXDisclosureTriangle", "AXDisclosureTriangla",
      "AXDisclosureTrjangle", "BXDisclosureTriangle", "a role far too long for any word comparison at all",
      "a role far too long for any word comparison at alm"};
  AppLaunch l{"com.example.roles", "Roles", "", true};
  AppWindowSpec w;
  w.frame = {0, 0, 500, 400};
  for (const std::string& r : roles) w.elements.push_back({r, {10, 10, 20, 20}, "", true});
  l.windows.push_back(w);
  auto app = apps_by_pid(apps_launch(l).value());
  const AxAttributeList listed({"AXRole"});
  std::vector<AxValue> out;
  uint32_t state = 7;
  for (int i = 0; i < 2000; ++i) {
    state = state * 1103515245u + 12345u;
    const size_t k = (state >> 8) % roles.size();
    const AxElement e{AxKind::Element, app->pid, app->windows.front().number, static_cast<int>(k), 0.25};
    ASSERT_EQ(i % 2 ? ax_copy_multiple_attribute_values(e, listed, out)
                    : ax_copy_multiple_attribute_values(e, {"AXRole"}, out),
              kAxErrorSuccess);
    ASSERT_EQ(std::get<std::string>(out[0]), roles[k]) << "read " << i;
  }
}

TEST_F(AxBatch, ADelayedApplicationAnswersAfterItsDelayOrNotAtAll) {
  const AxElement window = launch(2);
  AxElement patient{AxKind::Element, window.pid, window.window, 1, 0.25};
  std::vector<AxValue> out;
  ASSERT_EQ(ax_copy_multiple_attribute_values(patient, {"AXRole", "AXTitle"}, out), kAxErrorSuccess);
  EXPECT_EQ(std::get<std::string>(out[0]), "AXButton");
  EXPECT_EQ(std::get<std::string>(out[1]), "ok");

  apps_reset();
  const AxElement slow = launch(300);  // beyond a quarter of a second
  AxElement hasty{AxKind::Element, slow.pid, slow.window, 1, 0.25};
  EXPECT_EQ(ax_copy_multiple_attribute_values(hasty, {"AXRole"}, out), kAxErrorCannotComplete);
  AxValue v;
  EXPECT_EQ(ax_copy_attribute_value(hasty, "AXRole", v), kAxErrorCannotComplete);
}

TEST_F(AxBatch, CallsOfEveryThreadAreCountedAlsoAfterItEnded) {
  const AxElement window = launch();
  const int before = ax_call_count();
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([window] {
      std::vector<AxValue> out;
      AxElement e{AxKind::Element, window.pid, window.window, 1, 0.25};
      for (int i = 0; i < 500; ++i) {
        (void)ax_copy_multiple_attribute_values(e, {"AXRole", "AXSize"}, out);
        int32_t number = 0;
        (void)ax_get_window(window, number);
      }
    });
  }
  for (auto& t : threads) t.join();
  AxValue v;
  (void)ax_copy_attribute_value(window, "AXTitle", v);
  EXPECT_EQ(ax_call_count(), before + 4 * 1000 + 1);
}

}  // namespace
