#include <gtest/gtest.h>

#include "platform/host/control_server.h"
#include "platform/host/dialog_routes.h"
#include "platform/host/dialogs.h"

namespace quillon::platform::host {
namespace {

ControlResponse call(std::string method, std::string path, std::string body = "") {
  return control_dispatch({std::move(method), std::move(path), "", std::move(body)});
}

TEST(DialogRoutes, AnswerTheOldestWaitingDialogAndListTheRest) {
  register_dialog_control_routes();
  dialogs_host().reset();
  std::vector<DialogAnswer> answers;
  dialogs_host().show(DialogKind::Open, "Select App to Launch", [&](const DialogAnswer& a) { answers.push_back(a); });
  dialogs_host().show(DialogKind::Message, "Export", [&](const DialogAnswer& a) { answers.push_back(a); });
  auto state = call("GET", "/state").body["dialogs"];
  ASSERT_EQ(state.size(), 2u);
  EXPECT_EQ(state[0]["kind"], "open");
  EXPECT_EQ(state[0]["title"], "Select App to Launch");
  EXPECT_EQ(state[1]["kind"], "message");

  // Malformed bodies answer nothing.
  for (const char* bad : {"{}", R"({"paths": "/a"})", R"({"paths": [1]})", R"({"paths": null, "button": 2})", "[]"}) {
    EXPECT_EQ(call("POST", "/dialog", bad).status, 400) << bad;
  }
  EXPECT_TRUE(answers.empty());

  auto r = call("POST", "/dialog", R"({"paths": ["/apps/Notes"]})");
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body["title"], "Select App to Launch");
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0].paths, (std::vector<std::string>{"/apps/Notes"}));
  r = call("POST", "/dialog", R"({"paths": null, "button": "Cancel"})");
  EXPECT_EQ(r.body["kind"], "message");
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_FALSE(answers[1].paths.has_value());
  EXPECT_EQ(answers[1].button, "Cancel");
  EXPECT_EQ(call("GET", "/state").body["dialogs"], nlohmann::json::array());
  EXPECT_EQ(call("POST", "/dialog", R"({"paths": null})").status, 409);
}

}  // namespace
}  // namespace quillon::platform::host
