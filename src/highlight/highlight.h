// Highlight mode: while active it owns the keyboard (modal layer 2). The
// words of the window in front are recognised (the scope probe) into the
// screen-text scope shared with modal editing; the user types a query, the
// matching words are boxed and labelled on the command overlays, and a pick
// anchors a range whose second pick copies the text between the two words.
// Click mode flashes a picked word and clicks it; image mode labels image
// regions, picks one or drills into its parts; the idle letters indent, hand
// over to modal editing or power-user navigation, or leave.
//
// Keys typed while an operation runs (probe, pick, capture, indent) wait in
// a 16-entry queue and are replayed in order when the last one ends.
//
// The mode reaches the screen, the overlays, the other modes and its threads
// through HighlightPorts, so a test builds one with ports of its own. Any
// thread: the state, invoker, queue and labelled set each have a mutex,
// held only for short copies.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/logger.h"
#include "core/result.h"
#include "highlight/images.h"
#include "highlight/state.h"
#include "madness/key_queue.h"
#include "madness/word_cache_probe.h"
#include "platform/macos/tap/key.h"

namespace quillon::highlight {

inline constexpr uint64_t kProbeLimitMs = 7000;
inline constexpr std::chrono::milliseconds kLeaveDelay{320};
inline constexpr std::chrono::milliseconds kRecaptureDelay{50};
inline constexpr std::chrono::milliseconds kClickFlashDelay{30};
// Labelled queries: the home-row alphabet without "i", which leaves.
inline constexpr std::string_view kLabelledAlphabet = "asdfghjklqwertyuopzxcvbnm";

struct HighlightSettings {
  bool autoinit_query = false;
  bool labeled_query = false;
  bool autopick = false;
  bool madness_enabled = false;
  bool power_user_enabled = false;
};

struct HighlightKey {
  platform::macos::Key key;
  uint32_t payload = 0;
  std::optional<char32_t> ch;
  bool ctrl = false, alt = false, shift = false, cmd = false, space = false;
};

// What image detection found: the image regions on screen and the capture
// kept for drilling into them.
struct ImageDetection {
  std::vector<ImageRegion> regions;
  std::shared_ptr<const ImageCapture> capture;
};

struct LabelledWord {
  ScopeWord word;
  std::string label;
};

struct HighlightPorts {
  // The current settings (unreadable: all off).
  std::function<HighlightSettings()> settings;
  // "highlight-state" to every window; "highlight-highlights" to the overlays.
  std::function<void(const nlohmann::ordered_json&)> emit_state;
  std::function<void(const nlohmann::ordered_json&)> emit_highlights;
  // Entry: activation trace, layer marker, chord reset, popup hidden, the
  // overlays shown; the activation number.
  std::function<uint64_t()> show;
  // Exit: trace finished, layer cleared, chord and key state reset, overlays
  // released (after the last state was emitted).
  std::function<void()> hide_before_state;
  std::function<void()> hide_after_state;
  std::function<madness::ScreenCapture(uint64_t limit_ms)> recognise;
  // The shared screen-text scope, folded once per scope (null: none).
  std::function<std::shared_ptr<const madness::FoldedScope>()> scope;
  std::function<void(std::optional<std::vector<ScopeWord>>)> scope_set;
  // Other modes, by their registry name.
  std::function<void(std::string_view)> mode_exit;
  std::function<void(std::string_view name, std::string_view invoker)> mode_enter;
  std::function<bool(std::string_view)> mode_active;
  std::function<void(std::string_view notes)> cue;
  // Session-log lines (level, target, message).
  std::function<void(app::LogLevel, std::string_view, const std::string&)> log;
  // "t": indent the caret's line (outdent: Shift+Tab).
  std::function<void(bool outdent)> indent_line;
  // The range copy (range_copy.h); the text left on the pasteboard.
  std::function<std::optional<std::string>(const ScopeWord&, const ScopeWord&, const std::vector<ScopeWord>&)>
      range_copy;
  // A click of the click kind (0 left, 1 right, 2 middle, 3 double) at a
  // point on screen, in pixels.
  std::function<core::Status(uint8_t kind, int32_t x, int32_t y)> click;
  // Image regions on screen (not available on this platform: an error).
  std::function<core::Result<ImageDetection>()> detect_images;
  // The region's pixels to the pasteboard (not available on this platform).
  std::function<core::Status(const ImageRegion&)> copy_image;
  std::function<bool()> inverter_active;
  std::function<void()> space_tap_clear;
  // Modal editing below refreshes its words once highlight's work ends.
  std::function<void()> madness_probe_kick;
  std::function<void(std::chrono::milliseconds)> sleep;
  // Starts the body on a thread of its own.
  std::function<core::Status(std::string name, std::function<void()>)> spawn;
};

class Highlight {
 public:
  explicit Highlight(HighlightPorts ports) : ports_(std::move(ports)) {}

  bool active() const { return active_.load(); }
  bool takes_text() const;
  void enter(Invoker invoker);
  void exit();
  // Leaves the mode that entered highlight (modal editing, power-user
  // navigation), then highlight.
  void exit_with_invoker();
  void toggle(Invoker invoker) { active() ? exit() : enter(invoker); }

  void handle_key(const HighlightKey& k, bool replayed);
  void busy_end();
  // Return: picks the first match (stay: the mode continues afterwards).
  void accept(bool stay);
  // The Space tap with a query typed: accepts its single match. True when it did.
  bool space_tap_accept();

  void emit_state();
  // A command overlay announced itself ("window-ready").
  void overlay_ready(const std::string& label);

  void scope_probe();
  void capture_text(const ScopeWord& anchor, const ScopeWord& end, bool stay);
  void click_pick(const ScopeWord& word, bool stay);
  // Image mode: detection (no busy count), the pick of a region.
  void image_detect();
  void image_pick(const ImageRegion& image, bool stay);

  HighlightState state() const;
  uint8_t click_kind() const { return click_kind_.load(); }
  Invoker invoker() const;
  uint64_t busy() const { return busy_.load(); }
  uint32_t probe_gen() const { return probe_gen_.load(); }
  size_t queued() const;
  std::vector<LabelledWord> labelled() const;
  std::vector<ImageRegion> images() const;
  size_t drill_depth() const;

  // Matches of a text in the scope (empty text: none), in scope order.
  std::vector<ScopeWord> matches(const std::string& text) const;
  std::vector<ScopeWord> range_matches(const HighlightState& s) const;
  static std::vector<std::string> match_labels(size_t n);

 private:
  using Kind = HighlightState::Kind;

  void set_state(HighlightState s);
  HighlightState entry_state() const;
  bool busy_begin(const std::string& name, std::function<void()> body);
  void dispatch(const HighlightKey& k, bool replayed);
  bool enqueue(const HighlightKey& k);
  void clear_queue(const char* why);
  void mode_letter(char32_t ch, bool replayed);
  void leave_with_invoker(bool replayed);
  void run_now_or_thread(bool replayed, std::function<void()> fn);
  void backspace(const HighlightSettings& s);
  bool autopick(const HighlightSettings& s);
  void redraw();
  void emit_highlights(const std::vector<ScopeWord>& rects, const std::vector<std::string>& labels,
                       const std::vector<size_t>& anchors, const std::vector<size_t>& drillable, bool image_mode);
  void emit_clear() { emit_highlights({}, {}, {}, {}, false); }
  void space_pick(char32_t letter);
  void start_images();
  // Image mode's keys, redraw and stores.
  void image_key(char32_t ch, bool space);
  void image_backspace();
  void image_redraw();
  void image_reset();
  std::vector<uint8_t> drillable_flags(const std::vector<ImageRegion>& list) const;
  // Labelled queries.
  void label_scope();
  void label_type(char32_t letter);
  void label_filter();
  void label_redraw();
  void label_pick(const LabelledWord& e);
  void drop_scope();

  HighlightPorts ports_;
  std::atomic<bool> active_{false};
  std::atomic<uint64_t> busy_{0};
  std::atomic<bool> draining_{false};
  std::atomic<uint32_t> probe_gen_{0};
  std::atomic<uint32_t> image_gen_{0};
  std::atomic<uint64_t> gen_{0};
  std::atomic<uint8_t> click_kind_{0};

  mutable std::mutex state_mu_;
  HighlightState state_;
  mutable std::mutex invoker_mu_;
  Invoker invoker_ = Invoker::Direct;
  mutable std::mutex queue_mu_;
  madness::KeyQueue queue_;
  mutable std::mutex labelled_mu_;
  std::optional<std::vector<LabelledWord>> labelled_;
  // The image stores: the list on screen, the lists saved by each drill
  // (newest last), one drillable flag per listed image, the drill capture.
  mutable std::mutex images_mu_;
  std::vector<ImageRegion> images_;
  std::vector<std::vector<ImageRegion>> drill_stack_;
  std::vector<uint8_t> drillable_;
  std::shared_ptr<const ImageCapture> drill_capture_;
};

}  // namespace quillon::highlight
