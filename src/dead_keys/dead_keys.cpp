#include "dead_keys/dead_keys.h"

#include <mutex>

#include "app/logger.h"
#include "core/clock.h"
#include "core/utf8.h"
#include "keyboard/expansion_undoer.h"
#include "keyboard/input_modes.h"
#include "keyboard/key_buffer.h"
#include "keyboard/text_classes.h"
#include "keyboard/text_delivery.h"
#include "keyboard/typing_feedback.h"
#include "platform/host/keyboard_layout.h"
#include "platform/macos/tap/key_codes.h"
#include "platform/macos/tap/keyboard_layout.h"

namespace quillon::dead_keys {

// The keyboard's vocabulary: keys, router steps, the hook's state and jobs.
using namespace keyboard;

using platform::macos::Key;

namespace {

constexpr char kTarget[] = "accent";

struct PendingDeadKey {
  std::mutex mu;
  std::optional<char32_t> spacing;
  core::SteadyTime at{};
};

PendingDeadKey& pending() {
  static auto* p = new PendingDeadKey();
  return *p;
}

enum class Accent { Circumflex, Grave, Tilde, Diaeresis, Acute };

std::optional<Accent> accent_of(char32_t spacing) {
  switch (spacing) {
    case U'^': case U'\u02C6': return Accent::Circumflex;
    case U'`': return Accent::Grave;
    case U'~': case U'\u02DC': return Accent::Tilde;
    case U'\u00A8': return Accent::Diaeresis;
    case U'\u00B4': return Accent::Acute;
    default: return std::nullopt;
  }
}

std::optional<char32_t> compose(Accent a, char32_t base) {
  struct Row {
    std::u32string_view from, to;
  };
  static const Row kRows[] = {
      {U"AEIOUaeiou", U"ÂÊÎÔÛâêîôû"},    // circumflex
      {U"AEIOUaeiou", U"ÀÈÌÒÙàèìòù"},    // grave
      {U"AONaon", U"ÃÕÑãõñ"},            // tilde
      {U"AEIOUaeiouy", U"ÄËÏÖÜäëïöüÿ"},  // diaeresis
      {U"AEIOUYaeiouy", U"ÁÉÍÓÚÝáéíóúý"},  // acute
  };
  const Row& r = kRows[static_cast<int>(a)];
  size_t i = r.from.find(base);
  if (i == std::u32string_view::npos) return std::nullopt;
  return r.to[i];
}

std::string utf8(std::u32string_view s) { return core::u32_to_utf8(s); }

std::string key_name(Key key) { return platform::macos::key_debug_text(key); }

}  // namespace

std::optional<char32_t> dead_key_take() {
  auto& p = pending();
  std::lock_guard lk(p.mu);
  auto c = p.spacing;
  p.spacing.reset();
  // From the dead key to this key as they were pressed, not as they were routed.
  if (c && keyboard::routed_event_time() - p.at > kDeadKeyValidFor) return std::nullopt;
  return c;
}

void dead_key_clear() {
  auto& p = pending();
  std::lock_guard lk(p.mu);
  p.spacing.reset();
}

void dead_key_stash(char32_t spacing) {
  auto& p = pending();
  std::lock_guard lk(p.mu);
  p.spacing = spacing;
  p.at = keyboard::routed_event_time();
}

bool dead_key_pending() {
  auto& p = pending();
  std::lock_guard lk(p.mu);
  return p.spacing.has_value();
}

std::optional<char32_t> dead_key_spacing_char(uint16_t keycode, bool shift) {
  platform::host::KeyLayoutDataRef layout;
  uint32_t kbd_type = 0;
  {
    std::lock_guard g(platform::macos::keyboard_layout_lock());
    auto& s = platform::macos::keyboard_layout_state();
    if (!s.loaded || !s.layout_data) return std::nullopt;
    layout = s.layout_data;
    kbd_type = s.keyboard_type;
  }
  uint32_t dead = 0;
  size_t n = 0;
  char16_t buf[8];
  if (platform::host::uc_key_translate(*layout, keycode, platform::host::kUCKeyActionDown, shift ? platform::host::kUCModifierShift : 0,
                                       kbd_type, 0, &dead, 8, &n, buf) != 0 ||
      n != 0 || dead == 0) {
    return std::nullopt;
  }
  if (platform::host::uc_key_translate(*layout, platform::macos::kKeyCodeSpace, platform::host::kUCKeyActionDown, 0, kbd_type, 0, &dead,
                                       8, &n, buf) != 0 ||
      n == 0) {
    return std::nullopt;
  }
  // Every spacing accent is one UTF-16 unit.
  if (n == 1 && !(buf[0] >= 0xD800 && buf[0] <= 0xDFFF)) return static_cast<char32_t>(buf[0]);
  return std::nullopt;
}

bool is_layout_dead_key(Key key) {
  auto code = platform::macos::keycode_for_key(key, platform::macos::keyboard_layout_variant_flag());
  if (!code) return false;
  return dead_key_spacing_char(*code, false) || dead_key_spacing_char(*code, true);
}

char32_t accent_base_letter(char32_t c) {
  static constexpr std::u32string_view kFrom = U"ÀÁÂÃÄÈÉÊËÌÍÎÏÑÒÓÔÕÖÙÚÛÜÝàáâãäèéêëìíîïñòóôõöùúûüýÿ";
  static constexpr std::u32string_view kTo = U"AAAAAEEEEIIIINOOOOOUUUUYaaaaaeeeeiiiinooooouuuuyy";
  size_t i = kFrom.find(c);
  return i == std::u32string_view::npos ? c : kTo[i];
}

std::u32string accent_compose_text(char32_t spacing, char32_t typed) {
  if (auto a = accent_of(spacing))
    if (auto composed = compose(*a, accent_base_letter(typed))) return std::u32string(1, *composed);
  return std::u32string{spacing, typed};
}

bool dead_key_press(Key key, bool shift, std::atomic<bool>* popup_visible) {
  chord_note_keystroke();
  std::optional<char32_t> d;
  if (auto code = platform::macos::keycode_for_key(key, platform::macos::keyboard_layout_variant_flag()))
    d = dead_key_spacing_char(*code, shift);
  if (auto p = dead_key_take()) {
    std::u32string text{*p, d ? *d : *p};
    std::string_view via = deliver_text(popup_visible, utf8(text));
    app::session_log_line(app::LogLevel::Info, kTarget, "dead+dead resolved: 2 chars via=" + std::string(via));
    return true;
  }
  if (!d) {
    app::session_log_line(app::LogLevel::Warn, kTarget, "dead key " + key_name(key) + " unresolvable — passing native");
    return false;
  }
  dead_key_stash(*d);
  app::session_log_line(app::LogLevel::Debug, kTarget, "stashed key=" + key_name(key));
  return true;
}

std::optional<bool> dead_key_compose(Key key, std::string_view utf8_char, std::atomic<bool>* popup_visible) {
  auto p = dead_key_take();
  if (!p) return std::nullopt;
  std::u32string typed = core::utf8_to_u32(utf8_char);
  if (typed.empty()) return std::nullopt;
  std::u32string text = accent_compose_text(*p, typed[0]);
  expansion_undoer_deactivate();
  typing_rate_on_key(key);
  time_tracker_on_key();
  musical_note_key_play(utf8(text.substr(text.size() - 1)));
  chord_note_keystroke();
  std::string_view via = deliver_text(popup_visible, utf8(text));
  app::session_log_line(app::LogLevel::Info, kTarget,
                        "composed: out_chars=" + std::to_string(text.size()) + " via=" + std::string(via));
  return true;
}

bool dead_key_space(std::atomic<bool>* popup_visible) {
  auto p = dead_key_take();
  if (!p) return false;
  std::string_view via = deliver_text(popup_visible, utf8(std::u32string(1, *p)));
  app::session_log_line(app::LogLevel::Info, kTarget, "resolved by space via=" + std::string(via));
  return true;
}

}  // namespace quillon::dead_keys
