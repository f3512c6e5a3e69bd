// The simulated YubiKeys' control routes: plugging, changing, pulling out and
// touching keys; bad bodies change nothing.
#include <gtest/gtest.h>

#include "platform/host/control_server.h"
#include "platform/host/sim_piv.h"
#include "platform/host/sim_yubikey.h"
#include "platform/host/yubikey_routes.h"

namespace quillon::platform::host {
namespace {

class YubikeyRoutes : public ::testing::Test {
 protected:
  void SetUp() override {
    sim_yubikeys_reset();
    register_yubikey_control_routes();
  }
  void TearDown() override { sim_yubikeys_reset(); }
  static ControlResponse post(std::string path, std::string body) {
    return control_dispatch({"POST", std::move(path), "", std::move(body)});
  }
};

TEST_F(YubikeyRoutes, PlugChangeAndPullOut) {
  auto r = post("/yubikeys", R"({"serial": 5551, "present": true})");
  ASSERT_EQ(r.status, 200) << r.body.dump();
  EXPECT_EQ(r.body["keys"][0]["touch"], "given");
  EXPECT_EQ(r.body["keys"][0]["interfaces"], nlohmann::json({"otp", "ccid"}));

  r = post("/yubikeys", R"({"serial": 5551, "present": true, "touch": 1500, "interfaces": ["ccid"]})");
  ASSERT_EQ(r.status, 200);
  ASSERT_EQ(sim_yubikeys().size(), 1u);
  EXPECT_EQ(sim_yubikeys()[0].touch.mode, SimTouch::Mode::Delayed);
  EXPECT_EQ(sim_yubikeys()[0].touch.delay_ms, 1500u);
  EXPECT_EQ(sim_yubikeys()[0].interfaces, std::vector<std::string>{"ccid"});

  EXPECT_EQ(post("/yubikeys/5551/touch", "").status, 200);
  EXPECT_EQ(post("/yubikeys/5552/touch", "").status, 404);
  EXPECT_EQ(post("/yubikeys", R"({"serial": 5551, "present": false})").status, 200);
  EXPECT_TRUE(sim_yubikeys().empty());
  EXPECT_EQ(post("/yubikeys", R"({"serial": 5551, "present": false})").status, 404);
}

TEST_F(YubikeyRoutes, BadBodiesAnswer400AndChangeNothing) {
  ASSERT_EQ(post("/yubikeys", R"({"serial": 9, "present": true, "touch": "withheld"})").status, 200);
  for (const char* body : {R"({"present": true})", R"({"serial": -1, "present": true})",
                           R"({"serial": 4294967296, "present": true})", R"({"serial": "9", "present": true})",
                           R"({"serial": 9})", R"({"serial": 9, "present": "yes"})",
                           R"({"serial": 9, "present": true, "touch": "maybe"})",
                           R"({"serial": 9, "present": true, "touch": -5})",
                           R"({"serial": 9, "present": true, "interfaces": []})",
                           R"({"serial": 9, "present": true, "interfaces": ["otp", "hid"]})", "[1]", "{"}) {
    EXPECT_EQ(post("/yubikeys", body).status, 400) << body;
  }
  ASSERT_EQ(sim_yubikeys().size(), 1u);
  EXPECT_EQ(sim_yubikeys()[0].touch.mode, SimTouch::Mode::Withheld);
  EXPECT_EQ(sim_yubikeys()[0].interfaces, (std::vector<std::string>{"otp", "ccid"}));
  for (const char* path : {"/yubikeys/abc/touch", "/yubikeys/0/touch", "/yubikeys/9x/touch"})
    EXPECT_EQ(post(path, "").status, 400) << path;
  EXPECT_EQ(post("/yubikeys/9/press", "").status, 404);

  // The PIV part is checked whole before anything changes.
  for (const char* body : {R"({"serial": 9, "present": true, "piv": []})",
                           R"({"serial": 9, "present": true, "piv": {"managementKey": "des"}})",
                           R"({"serial": 9, "present": true, "piv": {"busy": 1}})",
                           R"({"serial": 9, "present": true, "piv": {"filledSlots": [149, 155]}})",
                           R"({"serial": 9, "present": true, "touch": "given", "piv": {"pin": 1}})"}) {
    EXPECT_EQ(post("/yubikeys", body).status, 400) << body;
  }
  EXPECT_TRUE(sim_piv_slots(9).empty());
  EXPECT_FALSE(sim_piv_spec(9).busy);
  EXPECT_EQ(sim_yubikeys()[0].touch.mode, SimTouch::Mode::Withheld);
}

TEST_F(YubikeyRoutes, PivCardSettings) {
  auto r = post("/yubikeys", R"({"serial": 7, "present": true,
      "piv": {"managementKey": "aes192", "metadata": false, "busy": true, "filledSlots": [149, 148]}})");
  ASSERT_EQ(r.status, 200) << r.body.dump();
  EXPECT_EQ(r.body["keys"][0]["piv"],
            nlohmann::json::parse(R"({"managementKey": "aes192", "metadata": false, "busy": true, "slots": [148, 149]})"));
  EXPECT_EQ(sim_piv_spec(7).management_algorithm, 0x0A);
  // A later body changes only what it names.
  r = post("/yubikeys", R"({"serial": 7, "present": true, "piv": {"busy": false}})");
  EXPECT_EQ(r.body["keys"][0]["piv"]["managementKey"], "aes192");
  EXPECT_EQ(r.body["keys"][0]["piv"]["busy"], false);
  r = post("/yubikeys", R"({"serial": 7, "present": true, "piv": {"managementKey": "changed"}})");
  EXPECT_EQ(r.body["keys"][0]["piv"]["managementKey"], "changed");
}

}  // namespace
}  // namespace quillon::platform::host
