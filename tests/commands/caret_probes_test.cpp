// The caret probes: argument defaults and limits, the sign-in gate after the
// arguments, and each probe's failure report in its event (keys in order),
// its log line and, for the lab probe, its report file.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <optional>

#include "app/logger.h"
#include "auth/auth_session.h"
#include "core/rfc3339.h"
#include "commands/caret_probes.h"
#include "commands/dispatcher.h"
#include "core/clock.h"
#include "dispatch_helper.h"
#include "shell/ipc_events.h"
#include "support/temp_dir.h"
#include "support/data_root.h"

namespace quillon::commands {
namespace {

namespace fs = std::filesystem;
using quillon::testing::dispatch;

TEST(CaretProbeArguments, DefaultsAndLimits) {
  struct Case {
    const char* what;
    uint64_t got, want;
  } cases[] = {
      {"frameCount absent", blink_spike_params(std::nullopt, std::nullopt).frame_count, 12},
      {"frameCount 0", blink_spike_params(std::nullopt, 0).frame_count, 2},
      {"frameCount 1", blink_spike_params(std::nullopt, 1).frame_count, 2},
      {"frameCount 20", blink_spike_params(std::nullopt, 20).frame_count, 20},
      {"frameCount 100", blink_spike_params(std::nullopt, 100).frame_count, 32},
      {"blink delayMs absent", blink_spike_params(std::nullopt, std::nullopt).delay_ms, 1500},
      {"blink delayMs 0", blink_spike_params(0, std::nullopt).delay_ms, 0},
      {"durationMs absent", typing_spike_params(std::nullopt, std::nullopt).duration_ms, 4000},
      {"durationMs 100", typing_spike_params(100, std::nullopt).duration_ms, 1500},
      {"durationMs 9000", typing_spike_params(9000, std::nullopt).duration_ms, 8000},
      {"intervalMs absent", typing_spike_params(std::nullopt, std::nullopt).interval_ms, 140},
      {"intervalMs 1000", typing_spike_params(std::nullopt, 1000).interval_ms, 400},
      {"intervalMs 10", typing_spike_params(std::nullopt, 10).interval_ms, 60},
      {"bpc absent", lab_probe_scene(std::nullopt, std::nullopt, std::nullopt, std::nullopt).bpc, 4},
      {"bpc 0", lab_probe_scene(std::nullopt, std::nullopt, 0, std::nullopt).bpc, 1},
      {"bpc 9", lab_probe_scene(std::nullopt, std::nullopt, 9, std::nullopt).bpc, 8},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
  struct SignedCase {
    const char* what;
    int64_t got, want;
  } signed_cases[] = {
      {"gapDev absent", lab_probe_scene(std::nullopt, std::nullopt, std::nullopt, std::nullopt).gap, 9},
      {"gapDev -5", lab_probe_scene(std::nullopt, -5, std::nullopt, std::nullopt).gap, 4},
      {"gapDev 40", lab_probe_scene(std::nullopt, 40, std::nullopt, std::nullopt).gap, 32},
      {"cellDev absent", lab_probe_scene(std::nullopt, std::nullopt, std::nullopt, std::nullopt).cell, 3},
      {"cellDev -1", lab_probe_scene(-1, std::nullopt, std::nullopt, std::nullopt).cell, 1},
      {"cellDev 9", lab_probe_scene(9, std::nullopt, std::nullopt, std::nullopt).cell, 8},
  };
  for (const auto& c : signed_cases) EXPECT_EQ(c.got, c.want) << c.what;
  EXPECT_EQ(lab_probe_scene(std::nullopt, std::nullopt, std::nullopt, "abc").marker_text, "abc");
  EXPECT_EQ(lab_probe_scene(std::nullopt, std::nullopt, std::nullopt, std::nullopt).label, "PROBE");
}

class CaretProbes : public ::testing::Test {
 protected:
  void SetUp() override {
    data_root_.emplace(root_.path());
    app::session_log_reset_for_testing();
    app::session_log_init();
    auth::auth_session_set(
        {"user-1", "a@b.c", "token", std::string(64, 'f'), core::format_rfc3339(core::clock().utc_now())});
  }
  void TearDown() override {
    caret_probes_wait();
    auth::auth_session_clear();
    app::session_log_reset_for_testing();
    data_root_.reset();
  }
  uint64_t last_seq() {
    auto all = shell::event_log_after(0);
    return all.empty() ? 0 : all.back().seq;
  }
  // The log lines of a target, without the stamp.
  std::vector<std::string> logged(const std::string& target) {
    std::vector<std::string> out;
    std::istringstream in(quillon::testing::read_file(*app::session_log_path()));
    for (std::string l; std::getline(in, l);) {
      auto v = app::parse_log_line(l);
      if (v && v->target == target) out.emplace_back(v->message);
    }
    return out;
  }
  quillon::testing::TempDir root_;
  std::optional<quillon::testing::TestDataRoot> data_root_;
};

std::vector<std::string> keys_of(const std::string& text) {
  std::vector<std::string> out;
  auto report = nlohmann::ordered_json::parse(text);
  for (const auto& [k, v] : report.items()) out.push_back(k);
  return out;
}

TEST_F(CaretProbes, EachProbeEmitsItsFailureReportAndLogsItsLine) {
  struct Case {
    const char* command;
    const char* body;
    const char* event;
    const char* target;
    std::vector<std::string> keys;
    const char* line;
  } cases[] = {
      {"caret_lab_probe", R"({"bpc":0,"gapDev":-5,"text":"marker"})", "caret-lab-probe-result", "caret/lab",
       {"ok", "error", "hwnd", "win_class", "scene_label", "client", "c1_dark", "c1_winner", "c1_jab",
        "c1_gui_thread_info", "c1_uia", "c1_caret_pos", "c1_uia_subpath", "c1_uia_trusted", "c3_marker_found",
        "c3_marker_at", "c3_cell_measured", "c3_cell_requested", "c3_dpr", "c3_bbox", "c3_bc_comps",
        "c3_ambient_comps", "c3_ambient_masked", "c3_max_count", "c3_under_relaxed", "c3_under_strict",
        "c3_payload_before", "c3_payload_after", "c3_seq_ok", "c4_hkl", "c4_unmapped", "c4_needs_altgr",
        "c4_expect_hash", "c4_got_hash", "c4_hash_ok", "c4_caret_screen", "c4_render_lag_chars", "c2_delta_before",
        "c2_delta_after", "c2_expected", "c2_delta_ok", "c2_na", "c2_simulating_seen", "c5_samples", "c5_consistent",
        "c5_input_lag_frames", "c5_max_input_lag", "c5_advance_px", "c5_advance_stable", "c5_row_stable",
        "c5_lagging_frames", "c5_max_lag_chars", "verdict"},
       "lab-probe: ok=false verdict=ABORT class= scene= | c1 dark=false winner=none uia=none/false | c3 "
       "marker=false cell=none/0 dpr=0.00 bc=0 amb=0(0 masked) max=0 <12=0 <40=0 seq_ok=false | c4 hkl=0x0 "
       "unmapped= altgr=false hash_ok=false gt=none lag=0 | c5 n=0 consistent=false adv=0 stable=false "
       "row_stable=false render_lag=0/0 input_lag=0/0 | c2 delta 0->0 (want +0) ok=false sim=false | err=caret lab "
       "probe is Windows-only"},
      {"caret_typing_spike", R"({"durationMs":100,"intervalMs":1000})", "caret-typing-spike-result",
       "caret/typing_spike",
       {"success", "app_class", "app_exe", "region", "frames", "interval_ms", "waited_ms", "used_baseline",
        "typed_pairs", "typed_hits", "lag1_hits", "quiet_pairs", "quiet_noise_pairs", "bulk_pairs", "sim_pairs",
        "y_spread", "advance_px_per_char", "monotonic_frac", "end_winner", "end_gt", "track_end_x", "end_dx",
        "saved_dir", "error"},
       "spike: ok=false app=/ region=(0,0 0x0) frames=0 interval=0 waited_ms=0 baseline=false typed=0 hits=0 lag1=0 "
       "quiet=0 noise=0 bulk=0 sim=0 y_spread=0 adv_px=0 mono=0 end_winner=none end_dx=0 saved=none err=caret "
       "typing spike is Windows-only"},
      {"caret_blink_spike", R"({"frameCount":0})", "caret-blink-spike-result", "caret/blink_spike",
       {"success", "app_class", "app_exe", "region", "blink_half_period_ms", "frame_count", "capture_ms",
        "detect_ms", "strategies", "blink_candidate", "ocr_word_count", "saved_dir", "error"},
       "spike: ok=false app=/ region=(0,0 0x0) blink=0 frames=0 cap_ms=0 det_ms=0 winner= blink_cand=none words=0 "
       "saved= err=caret-blink spike is Windows-only"},
  };
  for (const auto& c : cases) {
    uint64_t seq = last_seq();
    auto a = dispatch(command_table(), c.command, c.body);
    EXPECT_EQ(a.json, "null") << c.command;
    caret_probes_wait();
    auto events = shell::event_log_after(seq);
    ASSERT_EQ(events.size(), 1u) << c.command;
    EXPECT_EQ(events[0].name, c.event);
    EXPECT_EQ(events[0].target, "*");
    EXPECT_EQ(keys_of(events[0].payload_text), c.keys) << c.command;
    auto report = nlohmann::json::parse(events[0].payload_text);
    EXPECT_EQ(report.contains("ok") ? report["ok"] : report["success"], false) << c.command;
    EXPECT_EQ(logged(c.target), std::vector<std::string>{c.line}) << c.command;
  }
  auto strategies = nlohmann::ordered_json::parse(shell::event_log_after(0).back().payload_text)["strategies"];
  std::vector<std::string> names;
  for (const auto& [k, v] : strategies.items()) names.push_back(k);
  EXPECT_EQ(names, (std::vector<std::string>{"jab", "jab_h", "gui_thread_info", "uia", "caret_pos", "winner",
                                             "winner_pos", "uia_ex"}));
}

TEST_F(CaretProbes, TheLabProbeSavesItsReportPrivatelyInTheDataFolder) {
  auto a = dispatch(command_table(), "caret_lab_probe", "{}");
  EXPECT_EQ(a.json, "null");
  caret_probes_wait();
  fs::path dir = root_.path() / "quillex" / "caret-lab";
  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(dir)) files.push_back(e.path());
  ASSERT_EQ(files.size(), 1u);
  EXPECT_TRUE(files[0].filename().string().starts_with("probe-"));
  EXPECT_EQ(files[0].extension(), ".json");
  std::string text = quillon::testing::read_file(files[0]);
  EXPECT_NE(text.find("\n  \"verdict\": \"ABORT\"\n"), std::string::npos) << text;
  EXPECT_EQ(nlohmann::json::parse(text)["error"], "caret lab probe is Windows-only");
  struct stat st {};
  ASSERT_EQ(::stat(files[0].c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat(dir.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(CaretProbes, ArgumentsAreCheckedBeforeTheSignInGate) {
  auth::auth_session_clear();
  uint64_t seq = last_seq();
  struct Case {
    const char* command;
    const char* body;
    const char* error;
  } cases[] = {
      {"caret_blink_spike", R"({"frameCount":-1})",
       "invalid args `frameCount` for command `caret_blink_spike`: invalid value: integer `-1`, expected u32"},
      {"caret_lab_probe", R"({"text":5})",
       "invalid args `text` for command `caret_lab_probe`: invalid type: integer `5`, expected a string"},
      {"caret_blink_spike", "{}", "Not authenticated"},
      {"caret_typing_spike", R"({"durationMs":null})", "Not authenticated"},
      {"caret_lab_probe", "{}", "Not authenticated"},
      {"field_detect_debug_run", R"({"read":"yes"})",
       "invalid args `read` for command `field_detect_debug_run`: invalid type: string \"yes\", expected a boolean"},
      {"field_detect_debug_run", "{}", "Not authenticated"},
  };
  for (const auto& c : cases) EXPECT_EQ(dispatch(command_table(), c.command, c.body).error(), c.error) << c.body;
  caret_probes_wait();
  EXPECT_TRUE(shell::event_log_after(seq).empty());
}

TEST_F(CaretProbes, FieldDetectionRunsOnlyInDevelopmentBuilds) {
  EXPECT_EQ(dispatch(command_table(), "field_detect_debug_run", R"({"delayMs":10,"read":true})").error(),
            "dev builds only");
}

}  // namespace
}  // namespace quillon::commands
