// The local backend in the test process, with the accounts and sessions the
// tether tests sign in with, and backend.json pointing the program at it.
#pragma once

#include <map>
#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "local_backend/local_backend.h"
#include "net/backend_config.h"
#include "net/proxy_config.h"
#include "support/temp_dir.h"

namespace quillon::tether::test {

class Backend {
 public:
  // Starts it and writes backend.json into `data`.
  void start(const std::filesystem::path& data) {
    auto b = local_backend::LocalBackend::start({dir_.path(), 0, std::nullopt});
    ASSERT_TRUE(b.ok()) << b.error();
    backend_ = std::move(*b);
    quillon::testing::write_file(data / "backend.json",
                                 nlohmann::json{{"url", backend_->url()}, {"anonKey", "anon-1"}}.dump());
    net::backend_config_reset_for_testing();
    net::proxy_config_reset_for_testing();
  }
  ~Backend() { net::backend_config_reset_for_testing(); }
  // An account with a live device session for `fingerprint`; answers its id.
  std::string account(const std::string& email, const std::string& token, const std::string& fingerprint = "") {
    auto u = backend_->store().find_user(email);
    std::string id;
    if (u.ok() && *u) {
      id = (*u)->id;
    } else {
      auto added = backend_->store().add_user(email, "password-1");
      EXPECT_TRUE(added.ok());
      id = added->id;
    }
    auto sessions = backend_->store().sessions();
    EXPECT_TRUE(sessions.ok());
    local_backend::Session s{token, id, 4'000'000'000};
    if (!fingerprint.empty()) {
      s.id = "session-" + token;
      s.device_fingerprint = fingerprint;
    }
    sessions->push_back(s);
    EXPECT_TRUE(backend_->store().put_sessions(*sessions).ok());
    return id;
  }
  void faults(const nlohmann::json& f) {
    quillon::testing::write_file(dir_.path() / "faults.json", f.dump());
  }
  nlohmann::json phone_book() const {
    auto doc = backend_->store().document("tether_phone_book.json");
    return doc.ok() ? *doc : nlohmann::json();
  }
  void put_phone_book(const nlohmann::json& doc) {
    ASSERT_TRUE(backend_->store().put_document("tether_phone_book.json", nlohmann::ordered_json(doc)).ok());
  }
  std::string url() const { return backend_->url(); }
  const std::filesystem::path& dir() const { return dir_.path(); }

 private:
  quillon::testing::TempDir dir_;
  std::unique_ptr<local_backend::LocalBackend> backend_;
};

}  // namespace quillon::tether::test
