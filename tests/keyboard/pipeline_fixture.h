// A keyboard pipeline in one test: a data folder with its session log and
// settings, the manual clock, the listener started, the keyboard and its
// chains wired as start-up wires them (with no modal mode registered),
// expansion connected to test sources and a recording delivery, and
// HookEvents fed to the hook entry as the dispatch worker would.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>

#include <filesystem>
#include <mutex>
#include <thread>

#include "../platform_macos/desktop_session_log.h"
#include "app/data_folder.h"
#include "core/clock.h"
#include "expansion/delivery/delivery_worker.h"
#include "expansion/expansion_check.h"
#include "expansion/expansion_switch.h"
#include "expansion/expansion_sources.h"
#include "keyboard/hook_sidecar_dispatch.h"
#include "keyboard/hook_state.h"
#include "keyboard/hook_worker_pool.h"
#include "keyboard/input_reactions.h"
#include "keyboard/typing_parts.h"
#include "keyboard/expansion_undoer.h"
#include "keyboard/key_buffer.h"
#include "keyboard/keyboard_parts.h"
#include "keyboard/modal_mode.h"
#include "keyboard/route_chains.h"
#include "lib/wiring.h"
#include "keyboard/key_names.h"
#include "keyboard/text_delivery.h"
#include "mouse_throttle/throttle_trigger.h"
#include "platform/macos/inject/synthetic_input.h"
#include "settings/store/settings_store.h"
#include "typing_feedback/musical_notes.h"

namespace keyboard_testing {

using namespace quillon;
using namespace quillon::keyboard;
using expansion::ItemList;
using expansion::SnippetItem;
using platform::macos::HookEvent;
using platform::macos::Key;

struct Delivery {
  std::string text;
  uint64_t delete_count;
};

class PipelineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(app::app_data_dir());
    // A time-saved hand-over of an earlier test may still write the settings.
    typing_feedback::feedback_threads().wait_idle();
    settings::settings_store_reset_for_testing();
    clock_ = std::make_shared<core::ManualClock>();
    core::set_clock(clock_);
    ASSERT_TRUE(keyboard_listener_start().ok());
    hook_state_reset_for_testing();
    key_buffer_clear();
    expansion_undoer_deactivate();
    expansion::expansion_disabled_set(false);
    platform::macos::inject_force_inactive();
    route_chains_set(lib::route_chains_wired());
    // No modal mode until a test registers its own.
    modal_modes_set({});
    KeyboardParts keyboard_parts;
    keyboard_parts.expansion = expansion::expansion_on_typed;
    keyboard_parts.expansion_switch_toggle = [] { (void)expansion::expansion_toggle_from_hook(); };
    keyboard_parts.session_verified = [] { return true; };
    keyboard_parts.throttle_dual_press = mouse_throttle::mouse_throttle_dual_press;
    keyboard_parts.throttle_reset = mouse_throttle::mouse_throttle_trigger_reset;
    keyboard_connect(std::move(keyboard_parts));
    // The keyboard's own features join as at start-up.
    typing_connect(lib::typing_parts_wired());
    input_reactions_set(lib::input_reactions_wired());
    lib::wire_keyboard_features();
    snippets_ = std::make_shared<std::vector<SnippetItem>>();
    expansion::ExpansionParts parts;
    parts.sources.snippets = [this]() -> core::Result<ItemList<SnippetItem>> {
      if (on_snippets_read_) on_snippets_read_();
      std::lock_guard g(mu_);
      return ItemList<SnippetItem>(snippets_);
    };
    parts.sources.templates = [] { return core::Result<ItemList<expansion::TemplateItem>>(nullptr); };
    parts.sources.snippet_folders = [] { return std::vector<std::pair<std::string, std::optional<std::string>>>(); };
    parts.sources.session_verified = [] { return true; };
    parts.sources.frontmost_window = [] { return std::optional<expansion::WindowFacts>(); };
    parts.sources.focused_window_title = [] { return std::optional<std::string>(); };
    parts.sources.frontmost_is_self = [] { return false; };
    parts.delivery.cursor_expansion_run = [this](std::string_view text, uint64_t n) -> core::Status {
      {
        std::lock_guard g(mu_);
        if (!delivery_result_.ok()) return delivery_result_;
        deliveries_.push_back({std::string(text), n});
      }
      return deliver_ ? deliver_(text, n) : core::Status();
    };
    expansion::expansion_connect(std::move(parts));
  }
  void TearDown() override {
    drain();
    expansion::expansion_connect({});
    platform::macos::inject_force_inactive();
    typing_feedback::feedback_threads().wait_idle();
    settings::settings_store_reset_for_testing();
    core::set_clock(nullptr);
  }

  void add_snippet(std::string id, std::string abbreviation, std::string content) {
    std::lock_guard g(mu_);
    SnippetItem s;
    s.id = std::move(id);
    s.abbreviation = std::move(abbreviation);
    s.content = std::move(content);
    // A published list never changes: the check keeps an index per list.
    auto next = std::make_shared<std::vector<SnippetItem>>(*snippets_);
    next->push_back(std::move(s));
    snippets_ = std::move(next);
  }
  void change_settings(const std::function<void(settings::Settings&)>& f) {
    auto s = settings::settings_current();
    ASSERT_TRUE(s.ok());
    auto v = s.value();
    f(v);
    ASSERT_TRUE(settings::settings_commit(v).ok());
  }

  // Runs the hook-worker jobs and the delivery threads they started to
  // their end. The clock moves on only while every running job and thread
  // sleeps on it, so a busy one never falls behind a sleeping one.
  static bool idle() {
    return hook_worker_pool_idle() && expansion::delivery_worker().idle() && text_delivery_threads().idle() &&
           hook_short_threads().idle();
  }
  void drain() {
    auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!idle() && std::chrono::steady_clock::now() < give_up) {
      auto load = hook_worker_pool_load();
      auto busy = load.busy;
      for (auto id : expansion::delivery_worker().busy()) busy.push_back(id);
      for (auto id : hook_short_threads().busy()) busy.push_back(id);
      bool all_started = load.queued == 0 || load.running == kHookWorkerThreads;
      bool all_asleep = !busy.empty() && std::all_of(busy.begin(), busy.end(), [&](auto id) {
        return id != std::thread::id() && clock_->sleeping(id);
      });
      if (all_started && all_asleep) {
        if (before_advance_) before_advance_();
        clock_->advance(std::chrono::milliseconds(5));
      }
      else
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    ASSERT_TRUE(idle());
  }

  static HookEvent event(platform::macos::HookEventKind kind, std::optional<std::string> text = std::nullopt) {
    HookEvent e;
    e.name = std::move(text);
    e.time = core::clock().utc_now();
    e.kind = kind;
    return e;
  }
  bool press(Key k, std::optional<std::string> text = std::nullopt) {
    return hook_sidecar_dispatch(event(platform::macos::KeyPress{k}, std::move(text)));
  }
  bool release(Key k) { return hook_sidecar_dispatch(event(platform::macos::KeyRelease{k})); }

  // The key a character is typed with on a US keyboard (letters, digits,
  // Space); other characters come on KeyE, as a dead-key composition would.
  static Key key_for(char32_t c) {
    if (c == U' ') return Key::Space;
    for (int code = 0; code < platform::macos::kKeyMemberCount - 1; ++code) {
      Key k(static_cast<Key::Code>(code));
      if (auto u = us_key_char(k); u && static_cast<char32_t>(*u) == c) return k;
    }
    return Key::KeyE;
  }
  // Presses and releases each character; answers which presses were swallowed.
  std::string type(std::string_view text) {
    std::string swallowed;
    for (size_t i = 0; i < text.size();) {
      size_t len = 1;
      while (i + len < text.size() && (static_cast<unsigned char>(text[i + len]) & 0xC0) == 0x80) ++len;
      std::string ch(text.substr(i, len));
      char32_t c = len == 1 ? static_cast<unsigned char>(ch[0]) : 0x80;
      Key k = key_for(c);
      if (press(k, ch)) swallowed += ch;
      release(k);
      clock_->advance(std::chrono::milliseconds(60));
      i += len;
    }
    return swallowed;
  }
  std::vector<Delivery> deliveries() {
    std::lock_guard g(mu_);
    return deliveries_;
  }

  quillon::testing::SessionLogCapture log_;
  std::shared_ptr<core::ManualClock> clock_;
  std::mutex mu_;
  std::shared_ptr<std::vector<SnippetItem>> snippets_;
  std::vector<Delivery> deliveries_;
  core::Status delivery_result_;              // what the recording delivery answers
  std::function<void()> on_snippets_read_;   // runs inside the check, on each read
  // Runs before each step of the manual clock in drain() (a test that waits
  // for the host's input pipeline to catch up).
  std::function<void()> before_advance_;
  // Delivers a recorded expansion for real (set before typing).
  std::function<core::Status(std::string_view text, uint64_t n)> deliver_;
};

}  // namespace keyboard_testing
