#include "commands/caret_probes.h"

#include <algorithm>
#include <chrono>

#include <fmt/core.h>

#include "app/data_folder.h"
#include "app/logger.h"
#include "core/clock.h"
#include "core/env.h"
#include "core/thread_group.h"
#include "shell/ipc_events.h"

namespace quillon::commands {

namespace {

using Json = nlohmann::ordered_json;

constexpr const char* kLabError = "caret lab probe is Windows-only";
constexpr const char* kTypingError = "caret typing spike is Windows-only";
constexpr const char* kBlinkError = "caret-blink spike is Windows-only";
constexpr const char* kLabFolder = "caret-lab";

core::ThreadGroup& probe_threads() {
  static auto* g = new core::ThreadGroup("caret-probe");  // never destroyed: a probe may run at exit
  return *g;
}

template <class T>
T limited(T value, T low, T high) {
  return std::clamp(value, low, high);
}

// A rectangle of the report: {x, y, w, h}.
Json empty_rect() { return Json{{"x", 0}, {"y", 0}, {"w", 0}, {"h", 0}}; }

// One value of a report in a log line: booleans as true/false, absent
// values as "none", rectangles as "(x,y wxh)", lists by their length.
std::string text_of(const Json& v) {
  switch (v.type()) {
    case Json::value_t::null:
      return "none";
    case Json::value_t::boolean:
      return v.get<bool>() ? "true" : "false";
    case Json::value_t::string:
      return v.get<std::string>();
    case Json::value_t::number_integer:
      return std::to_string(v.get<int64_t>());
    case Json::value_t::number_unsigned:
      return std::to_string(v.get<uint64_t>());
    case Json::value_t::number_float:
      return fmt::format("{}", v.get<double>());
    case Json::value_t::array:
      return std::to_string(v.size());
    case Json::value_t::object:
      if (v.contains("x") && v.contains("y") && v.contains("w") && v.contains("h"))
        return "(" + text_of(v["x"]) + "," + text_of(v["y"]) + " " + text_of(v["w"]) + "x" + text_of(v["h"]) + ")";
      return v.dump();
    default:
      return v.dump();
  }
}

// A run of labels, each followed by its value.
std::string labelled(std::initializer_list<std::pair<const char*, std::string>> parts) {
  std::string out;
  for (const auto& [label, value] : parts) {
    out += label;
    out += value;
  }
  return out;
}

void log_and_emit(const char* target, const std::string& line, const char* event, const Json& report) {
  app::session_log_line(app::LogLevel::Info, target, line);
  shell::emit_ordered(event, report);
}

// Saves the lab report in the data folder's caret-lab folder. The probe's
// outcome is in its event; a failed save is only logged.
void save_lab_report(const Json& report) {
  if (!app::data_root_dir()) return;
  auto dir = app::app_data_dir() / kLabFolder;
  auto secs = std::chrono::duration_cast<std::chrono::seconds>(core::clock().utc_now().time_since_epoch()).count();
  auto path = dir / fmt::format("probe-{}.json", secs);
  core::Status st = app::ensure_private_dir(dir);
  if (st) st = core::env().write_file_atomic(path, report.dump(2), core::kPrivateFileMode);
  if (!st) app::session_log_line(app::LogLevel::Warn, "caret/lab", "could not save the probe report: " + st.error());
}

core::Status start_probe(std::function<void()> body) {
  if (auto st = probe_threads().spawn(std::move(body)); !st) return core::err("Failed to start the probe: " + st.error());
  return core::ok_status();
}

}  // namespace

BlinkSpikeParams blink_spike_params(std::optional<uint64_t> delay_ms, std::optional<uint32_t> frame_count) {
  BlinkSpikeParams p;
  if (delay_ms) p.delay_ms = *delay_ms;
  if (frame_count) p.frame_count = limited<uint32_t>(*frame_count, 2, 32);
  return p;
}

TypingSpikeParams typing_spike_params(std::optional<uint64_t> duration_ms, std::optional<uint64_t> interval_ms) {
  TypingSpikeParams p;
  if (duration_ms) p.duration_ms = limited<uint64_t>(*duration_ms, 1500, 8000);
  if (interval_ms) p.interval_ms = limited<uint64_t>(*interval_ms, 60, 400);
  return p;
}

LabProbeScene lab_probe_scene(std::optional<int32_t> cell_dev, std::optional<int32_t> gap_dev,
                              std::optional<uint32_t> bpc, std::optional<std::string> text) {
  LabProbeScene s;
  if (cell_dev) s.cell = limited<int32_t>(*cell_dev, 1, 8);
  if (gap_dev) s.gap = limited<int32_t>(*gap_dev, 4, 32);
  if (bpc) s.bpc = limited<uint32_t>(*bpc, 1, 8);
  if (text) s.marker_text = std::move(*text);
  return s;
}

Json lab_probe_failure_report() {
  Json r;
  r["ok"] = false;
  r["error"] = kLabError;
  r["hwnd"] = 0;
  r["win_class"] = "";
  r["scene_label"] = "";
  r["client"] = empty_rect();
  // c1: the caret position strategies.
  r["c1_dark"] = false;
  r["c1_winner"] = nullptr;
  r["c1_jab"] = nullptr;
  r["c1_gui_thread_info"] = nullptr;
  r["c1_uia"] = nullptr;
  r["c1_caret_pos"] = nullptr;
  r["c1_uia_subpath"] = nullptr;
  r["c1_uia_trusted"] = false;
  // c3: the marker drawn into the field.
  r["c3_marker_found"] = false;
  r["c3_marker_at"] = nullptr;
  r["c3_cell_measured"] = nullptr;
  r["c3_cell_requested"] = 0;
  r["c3_dpr"] = 0.0;
  r["c3_bbox"] = nullptr;
  r["c3_bc_comps"] = 0;
  r["c3_ambient_comps"] = 0;
  r["c3_ambient_masked"] = 0;
  r["c3_max_count"] = 0;
  r["c3_under_relaxed"] = 0;
  r["c3_under_strict"] = 0;
  r["c3_payload_before"] = nullptr;
  r["c3_payload_after"] = nullptr;
  r["c3_seq_ok"] = false;
  // c4: the keyboard layout and the typed text's hash.
  r["c4_hkl"] = 0;
  r["c4_unmapped"] = "";
  r["c4_needs_altgr"] = false;
  r["c4_expect_hash"] = 0;
  r["c4_got_hash"] = 0;
  r["c4_hash_ok"] = false;
  r["c4_caret_screen"] = nullptr;
  r["c4_render_lag_chars"] = 0;
  // c2: the simulated-input counter.
  r["c2_delta_before"] = 0;
  r["c2_delta_after"] = 0;
  r["c2_expected"] = 0;
  r["c2_delta_ok"] = false;
  r["c2_na"] = false;
  r["c2_simulating_seen"] = false;
  // c5: the samples taken while typing.
  r["c5_samples"] = Json::array();
  r["c5_consistent"] = false;
  r["c5_input_lag_frames"] = 0;
  r["c5_max_input_lag"] = 0;
  r["c5_advance_px"] = 0.0;
  r["c5_advance_stable"] = false;
  r["c5_row_stable"] = false;
  r["c5_lagging_frames"] = 0;
  r["c5_max_lag_chars"] = 0;
  r["verdict"] = "ABORT";
  return r;
}

Json typing_spike_failure_report() {
  Json r;
  r["success"] = false;
  r["app_class"] = "";
  r["app_exe"] = "";
  r["region"] = empty_rect();
  r["frames"] = 0;
  r["interval_ms"] = 0;
  r["waited_ms"] = 0;
  r["used_baseline"] = false;
  r["typed_pairs"] = 0;
  r["typed_hits"] = 0;
  r["lag1_hits"] = 0;
  r["quiet_pairs"] = 0;
  r["quiet_noise_pairs"] = 0;
  r["bulk_pairs"] = 0;
  r["sim_pairs"] = 0;
  r["y_spread"] = 0;
  r["advance_px_per_char"] = 0.0;
  r["monotonic_frac"] = 0.0;
  r["end_winner"] = nullptr;
  r["end_gt"] = 0;
  r["track_end_x"] = 0;
  r["end_dx"] = 0;
  r["saved_dir"] = nullptr;
  r["error"] = kTypingError;
  return r;
}

Json blink_spike_failure_report() {
  Json strategies;
  strategies["jab"] = nullptr;
  strategies["jab_h"] = nullptr;
  strategies["gui_thread_info"] = nullptr;
  strategies["uia"] = nullptr;
  strategies["caret_pos"] = nullptr;
  strategies["winner"] = "";
  strategies["winner_pos"] = nullptr;
  strategies["uia_ex"] = nullptr;
  Json r;
  r["success"] = false;
  r["app_class"] = "";
  r["app_exe"] = "";
  r["region"] = empty_rect();
  r["blink_half_period_ms"] = 0;
  r["frame_count"] = 0;
  r["capture_ms"] = 0;
  r["detect_ms"] = 0;
  r["strategies"] = std::move(strategies);
  r["blink_candidate"] = nullptr;
  r["ocr_word_count"] = 0;
  r["saved_dir"] = "";
  r["error"] = kBlinkError;
  return r;
}

std::string lab_probe_log_line(const Json& r) {
  auto v = [&r](const char* key) { return text_of(r[key]); };
  std::string c2_ok = r["c2_na"].get<bool>() ? "N/A" : v("c2_delta_ok");
  return labelled({
      {"lab-probe: ok=", v("ok")},
      {" verdict=", v("verdict")},
      {" class=", v("win_class")},
      {" scene=", v("scene_label")},
      {" | c1 dark=", v("c1_dark")},
      {" winner=", v("c1_winner")},
      {" uia=", v("c1_uia")},
      {"/", v("c1_uia_trusted")},
      {" | c3 marker=", v("c3_marker_found")},
      {" cell=", v("c3_cell_measured")},
      {"/", v("c3_cell_requested")},
      {" dpr=", fmt::format("{:.2f}", r["c3_dpr"].get<double>())},
      {" bc=", v("c3_bc_comps")},
      {" amb=", v("c3_ambient_comps")},
      {"(", v("c3_ambient_masked")},
      {" masked) max=", v("c3_max_count")},
      {" <12=", v("c3_under_strict")},
      {" <40=", v("c3_under_relaxed")},
      {" seq_ok=", v("c3_seq_ok")},
      {" | c4 hkl=", fmt::format("0x{:x}", r["c4_hkl"].get<uint64_t>())},
      {" unmapped=", v("c4_unmapped")},
      {" altgr=", v("c4_needs_altgr")},
      {" hash_ok=", v("c4_hash_ok")},
      {" gt=", v("c4_caret_screen")},
      {" lag=", v("c4_render_lag_chars")},
      {" | c5 n=", v("c5_samples")},
      {" consistent=", v("c5_consistent")},
      {" adv=", v("c5_advance_px")},
      {" stable=", v("c5_advance_stable")},
      {" row_stable=", v("c5_row_stable")},
      {" render_lag=", v("c5_lagging_frames")},
      {"/", v("c5_max_lag_chars")},
      {" input_lag=", v("c5_input_lag_frames")},
      {"/", v("c5_max_input_lag")},
      {" | c2 delta ", v("c2_delta_before")},
      {"->", v("c2_delta_after")},
      {" (want +", v("c2_expected")},
      {") ok=", c2_ok},
      {" sim=", v("c2_simulating_seen")},
      {" | err=", v("error")},
  });
}

std::string typing_spike_log_line(const Json& r) {
  auto v = [&r](const char* key) { return text_of(r[key]); };
  return labelled({
      {"spike: ok=", v("success")},
      {" app=", v("app_class")},
      {"/", v("app_exe")},
      {" region=", v("region")},
      {" frames=", v("frames")},
      {" interval=", v("interval_ms")},
      {" waited_ms=", v("waited_ms")},
      {" baseline=", v("used_baseline")},
      {" typed=", v("typed_pairs")},
      {" hits=", v("typed_hits")},
      {" lag1=", v("lag1_hits")},
      {" quiet=", v("quiet_pairs")},
      {" noise=", v("quiet_noise_pairs")},
      {" bulk=", v("bulk_pairs")},
      {" sim=", v("sim_pairs")},
      {" y_spread=", v("y_spread")},
      {" adv_px=", v("advance_px_per_char")},
      {" mono=", v("monotonic_frac")},
      {" end_winner=", v("end_winner")},
      {" end_dx=", v("end_dx")},
      {" saved=", v("saved_dir")},
      {" err=", v("error")},
  });
}

std::string blink_spike_log_line(const Json& r) {
  auto v = [&r](const char* key) { return text_of(r[key]); };
  return labelled({
      {"spike: ok=", v("success")},
      {" app=", v("app_class")},
      {"/", v("app_exe")},
      {" region=", v("region")},
      {" blink=", v("blink_half_period_ms")},
      {" frames=", v("frame_count")},
      {" cap_ms=", v("capture_ms")},
      {" det_ms=", v("detect_ms")},
      {" winner=", text_of(r["strategies"]["winner"])},
      {" blink_cand=", v("blink_candidate")},
      {" words=", v("ocr_word_count")},
      {" saved=", v("saved_dir")},
      {" err=", v("error")},
  });
}

void caret_lab_probe_run(const LabProbeScene& /*scene*/) {
  Json report = lab_probe_failure_report();
  app::session_log_line(app::LogLevel::Info, "caret/lab", lab_probe_log_line(report));
  save_lab_report(report);
  shell::emit_ordered(kCaretLabProbeEvent, report);
}

void caret_typing_spike_run(const TypingSpikeParams& /*params*/) {
  Json report = typing_spike_failure_report();
  log_and_emit("caret/typing_spike", typing_spike_log_line(report), kCaretTypingSpikeEvent, report);
}

void caret_blink_spike_run(const BlinkSpikeParams& /*params*/) {
  Json report = blink_spike_failure_report();
  log_and_emit("caret/blink_spike", blink_spike_log_line(report), kCaretBlinkSpikeEvent, report);
}

core::Status caret_blink_spike(std::optional<uint64_t> delay_ms, std::optional<uint32_t> frame_count) {
  return start_probe([p = blink_spike_params(delay_ms, frame_count)] { caret_blink_spike_run(p); });
}

core::Status caret_typing_spike(std::optional<uint64_t> duration_ms, std::optional<uint64_t> interval_ms) {
  return start_probe([p = typing_spike_params(duration_ms, interval_ms)] { caret_typing_spike_run(p); });
}

core::Status caret_lab_probe(std::optional<int32_t> cell_dev, std::optional<int32_t> gap_dev,
                             std::optional<uint32_t> bpc, std::optional<std::string> text) {
  return start_probe([s = lab_probe_scene(cell_dev, gap_dev, bpc, std::move(text))] { caret_lab_probe_run(s); });
}

core::Status field_detect_debug_run(std::optional<uint64_t> /*delay_ms*/, std::optional<bool> /*read*/) {
  return core::err("dev builds only");
}

void caret_probes_wait() { probe_threads().wait_idle(); }

}  // namespace quillon::commands
