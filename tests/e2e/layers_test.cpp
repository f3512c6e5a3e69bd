// Key layers and the keyboard inverter on the real program, signed in against
// the local backend, with keys played through the control server into a
// simulated application: a held layer trigger turns a key into text, and the
// inverter's trigger key held mirrors a key ("a" types "ñ").
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include <nlohmann/json.hpp>

#include "signed_in.h"

using namespace quillon::testing;
using namespace std::chrono_literals;
using nlohmann::json;

namespace {

class Layers : public SignedInProgram {
 protected:
  void SetUp() override {
    email_ = "lee@example.com";
    password_ = "pw-lee";
    SignedInProgram::SetUp();
    if (!HasFatalFailure()) open_editor();
  }
  void keys(json list) {
    auto r = p_->control("/keys", {{"keys", std::move(list)}});
    ASSERT_EQ(r.value("ok", false), true) << r.dump();
  }
  json focused() { return p_->state()["focused"]; }
};

TEST_F(Layers, AHeldTriggerTurnsAKeyIntoTheLayersText) {
  update_settings([](json& s) {
    s["keyboardLayersEnabled"] = true;
    s["keyboardLayers"] = json::array(
        {{{"id", "l-d"}, {"name", "Words"}, {"triggerKey", "d"}, {"mappings", {{"H", "hello"}}}}});
  });
  keys(json::array({{{"key", "d"}, {"action", "down"}},
                    {{"waitMs", 300}},
                    {{"key", "h"}},
                    {{"key", "d"}, {"action", "up"}}}));
  EXPECT_TRUE(eventually([&] { return focused()["text"] == "hello"; })) << focused().dump()
                                                                         << p_->session_log_text();
}

TEST_F(Layers, TheInverterTriggerHeldMirrorsAKey) {
  update_settings([](json& s) { s["keyboardInverterEnabled"] = true; });
  keys(json::array({{{"key", "F7"}, {"action", "down"}},
                    {{"key", "a"}},
                    {{"key", "F7"}, {"action", "up"}}}));
  EXPECT_TRUE(eventually([&] { return focused()["text"] == "ñ"; })) << focused().dump() << p_->session_log_text();
  // Released: keys type as they are.
  keys(json::array({{{"key", "a"}}}));
  EXPECT_TRUE(eventually([&] { return focused()["text"] == "ña"; })) << focused().dump();
}

}  // namespace
