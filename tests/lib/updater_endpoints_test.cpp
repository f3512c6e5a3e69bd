#include <gtest/gtest.h>

#include "lib/updater_endpoints.h"

namespace quillon::lib {
namespace {

TEST(UpdaterEndpoints, TheBackendOfBackendJsonComesFirst) {
  const nlohmann::json configured = {"https://api.example/storage/v1/object/public/updates/latest-macos.json",
                                     "https://cdn.example/latest-macos.json"};
  net::BackendConfig builtin{"https://api.example", "k", false};
  EXPECT_EQ(updater_endpoints(builtin, configured),
            (std::vector<std::string>{configured[0].get<std::string>(), configured[1].get<std::string>()}));

  net::BackendConfig local{"http://127.0.0.1:5555", "k", true};
  EXPECT_EQ(updater_endpoints(local, configured),
            (std::vector<std::string>{"http://127.0.0.1:5555/storage/v1/object/public/updates/latest-macos.json",
                                      configured[0].get<std::string>(), configured[1].get<std::string>()}));

  // backend.json naming the built-in backend lists it once; junk entries are skipped.
  net::BackendConfig same{"https://api.example", "k", true};
  EXPECT_EQ(updater_endpoints(same, nlohmann::json::array({configured[0], 7, ""})),
            (std::vector<std::string>{configured[0].get<std::string>()}));
  EXPECT_EQ(updater_endpoints(builtin, nullptr), std::vector<std::string>{});
}

}  // namespace
}  // namespace quillon::lib

namespace quillon::lib {
namespace {

TEST(UpdaterKeyFile, ReadsThePublicKeyAndRefusesAnythingElse) {
  EXPECT_EQ(updater_key_file_parse(R"({"publicKey": "RWQ..."})").value(), "RWQ...");
  for (const char* bad : {"", "[]", "{}", R"({"publicKey": ""})", R"({"publicKey": 7})", "{not json"})
    EXPECT_FALSE(updater_key_file_parse(bad).ok()) << bad;
}

}  // namespace
}  // namespace quillon::lib
