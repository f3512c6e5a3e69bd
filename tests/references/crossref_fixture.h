// A library test with Crossref: the stand-in on a loopback port named by
// crossref.json, a clock whose waits end at once (and are recorded), the
// session log, and the events the library sends to the pages.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "account/account_context.h"
#include "pdf_fixture.h"
#include "references/account_service.h"
#include "references/crossref/cooldown.h"
#include "references/crossref/crossref_config.h"
#include "references/ingest/reenrich.h"
#include "shell/ipc_events.h"
#include "support/crossref/crossref_stand_in.h"
#include "support/instant_clock.h"

namespace quillon::references::testing {

inline constexpr const char* kAnonymousContact = "anon@example.org";

class CrossrefTest : public PdfTest {
 public:
  void SetUp() override {
    PdfTest::SetUp();
    instant_ = std::make_shared<quillon::testing::InstantClock>(core::WallTime{} +
                                                                std::chrono::milliseconds(kStartMs));
    core::set_clock(instant_);
    quillon::testing::write_file(
        data_dir() / "crossref.json",
        nlohmann::json{{"baseUrl", crossref_.base_url()}, {"contact", kAnonymousContact}}.dump());
    crossref_config_reset_for_testing();
    // The library as a new account finds it (the cooldown forgotten, a
    // re-enrichment pass still to come).
    account::services_clear();
    references_account_wire();
    account::context_destroy();
    auto log = shell::event_log_after(0);
    first_seq_ = log.empty() ? 0 : log.back().seq;
  }
  void TearDown() override {
    crossref_config_reset_for_testing();
    crossref_cooldown_reset();
    account::services_clear();
    PdfTest::TearDown();
  }

  // The payloads of the events of that name sent since the test began.
  std::vector<nlohmann::json> events(const std::string& name) const {
    std::vector<nlohmann::json> out;
    for (const auto& r : shell::event_log_after(first_seq_))
      if (r.name == name) out.push_back(r.payload);
    return out;
  }
  // The stages of the ingest events, in order.
  std::vector<std::string> stages() const {
    std::vector<std::string> out;
    for (const auto& e : events("references-ingest-progress")) out.push_back(e["stage"]);
    return out;
  }
  std::vector<std::string> targets() const {
    std::vector<std::string> out;
    for (const auto& r : crossref_.requests()) out.push_back(r.target);
    return out;
  }

  quillon::testing::CrossrefStandIn crossref_;
  std::shared_ptr<quillon::testing::InstantClock> instant_;
  uint64_t first_seq_ = 0;
};

}  // namespace quillon::references::testing
