// The typing stage on the real program, signed in against the local
// backend: a chord typed into a simulated application fires its text, an
// expansion is counted in the time-saved statistics, and typed characters
// sound through the host's recording output once the settings turn the
// notes on.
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

class Typing : public SignedInProgram {
 protected:
  void SetUp() override {
    SignedInProgram::SetUp();
    if (!HasFatalFailure()) open_editor();
  }
  void type(const std::string& text) { ASSERT_EQ(p_->control_status("/keys", {{"text", text}}), 200); }
  json focused() { return p_->state()["focused"]; }
};

TEST_F(Typing, AChordTypesItsTextInsteadOfItsKeys) {
  update_settings([](json& s) {
    s["chordsEnabled"] = true;
    s["chords"] = json::array({{{"id", "c-hi"},
                                {"keys", {"j", "k"}},
                                {"action", {{"type", "text"}, {"content", "hi there"}}},
                                {"label", "Greeting"}}});
  });
  std::this_thread::sleep_for(300ms);  // a rest before the chord
  type("jk");
  ASSERT_TRUE(eventually([&] { return focused()["text"] == "hi there"; })) << focused().dump()
                                                                           << p_->session_log_text();
  // Keys that form no chord reach the field in order.
  std::this_thread::sleep_for(300ms);
  type("jx");
  EXPECT_TRUE(eventually([&] { return focused()["text"] == "hi therejx"; })) << focused().dump();
}

TEST_F(Typing, AnExpansionIsCountedInTheTimeSaved) {
  auto stats = json::parse(call(e_, "get_time_saved_stats").body);
  EXPECT_EQ(stats["expansion_count"], 0) << stats.dump();
  auto r = call(e_, "create_snippet",
                json{{"snippet", {{"name", "Sig"}, {"abbreviation", "sg"}, {"content", "Kind regards"}, {"tags", json::array()}}}}
                    .dump());
  ASSERT_EQ(r.status, 200) << r.body;
  type("sg ");
  ASSERT_TRUE(eventually([&] { return focused()["text"] == "Kind regards"; })) << focused().dump();
  stats = json::parse(call(e_, "get_time_saved_stats").body);
  EXPECT_EQ(stats["expansion_count"], 1) << stats.dump();
  EXPECT_GT(stats["total_seconds"].get<double>(), 0);
  EXPECT_EQ(stats["average_kpm"], 200.0);
}

TEST_F(Typing, TypedCharactersSoundOnceTheNotesAreOn) {
  ASSERT_EQ(p_->control_status("/audio", {{"device", "record"}}), 200);
  EXPECT_EQ(p_->control_status("/audio", {{"device", "speaker"}}), 400);
  update_settings([](json& s) {
    s["musicalNotesEnabled"] = true;
    s["musicalNotesVolume"] = 100;
  });
  type("ab");
  ASSERT_TRUE(eventually([&] { return p_->control_get("/audio").size() >= 2; })) << p_->control_get("/audio").dump();
  for (const auto& buffer : p_->control_get("/audio")) {
    EXPECT_EQ(buffer["samples"], 1764);
    EXPECT_GT(buffer["peak"].get<double>(), 0.03);
    EXPECT_GT(buffer["atMs"].get<int64_t>(), 0);
  }
}

}  // namespace
