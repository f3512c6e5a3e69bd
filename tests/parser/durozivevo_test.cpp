// DuroZivevo mode and auto-prettify against a host application's field, on
// the manual clock: the click phases and their cancels, the run with its
// parsers, smart template and one-shot override, the paste click, autoparse,
// and the auto-prettify run that holds the user's input while it works.
#include "parser/auto_prettify.h"
#include "parser/durozivevo.h"
#include "parser/parser_commands.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <optional>

#include "app/current_user.h"
#include "auth/auth_session.h"
#include "core/clock.h"
#include "keyboard/hook_worker_pool.h"
#include "platform/host/apps.h"
#include "platform/host/event.h"
#include "platform/host/event_post.h"
#include "platform/host/pasteboard.h"
#include "platform/macos/inject/synthetic_input.h"
#include "settings/store/settings_store.h"
#include "shell/ipc_events.h"
#include "support/console_capture.h"
#include "support/temp_dir.h"
#include "support/data_root.h"

namespace quillon::parser {
namespace {

using keyboard::Verdict;
using platform::macos::Button;
using ::testing::HasSubstr;
namespace host = quillon::platform::host;

constexpr const char* kPgclFracture =
    "Fractura del cuerpo de L2.\nRestantes cuerpos vertebrales de altura normal.\nNo hay listesis.\n"
    "Discos intervertebrales de altura normal.\nNo hay una protrusión discal focal.\n"
    "Articulaciones facetarias de morfología normal.\nNeuroforámenes de amplitud normal.\n"
    "No hay raquiestenosis.\nPartes blandas prevertebrales sin alteraciones.";

class DuroZivevo : public ::testing::Test {
 protected:
  void SetUp() override {
    data_root_.emplace(root_.path());
    settings::settings_store_reset_for_testing();
    ASSERT_TRUE(keyboard::hook_worker_pool_start().ok());
    core::set_clock(clock_);
    holy_parser_reset_for_testing();
    auto_prettify_reset_for_testing();
    report_template_cache_clear();
    host::general_pasteboard_host().reset();
    host::apps_reset();
    auth::auth_session_set({"user-7", "u@example.com", "token", "fp", "2099-01-01T00:00:00+00:00"});
    app::set_current_user_provider(auth::current_user_id);
  }
  void TearDown() override {
    holy_parser_reset_for_testing();
    auto_prettify_reset_for_testing();
    report_template_cache_clear();
    host::events_fail_creation(false);
    host::general_pasteboard_host().reset();
    auth::auth_session_clear();
    settings::settings_store_reset_for_testing();
    core::set_clock(nullptr);
    data_root_.reset();
  }

  void launch(const std::string& text) {
    host::apps_reset();
    ASSERT_TRUE(host::apps_launch(host::AppLaunch("com.example.editor", "Editor", text)).ok());
  }
  std::string field() {
    host::event_wait_processed(host::event_post(host::TapLocation::HID, nullptr));
    return host::apps_frontmost()->text;
  }
  void change_settings(const std::function<void(settings::Settings&)>& f) {
    auto s = settings::settings_current();
    ASSERT_TRUE(s.ok());
    auto v = s.value();
    f(v);
    ASSERT_TRUE(settings::settings_commit(v).ok());
  }

  // Runs the hook-worker pool's jobs out, moving the manual clock on once
  // every running job sleeps on it and the host has handled every key posted
  // so far (a job waiting for the application's copy must not time out on
  // the manual clock while the host is still behind in real time).
  void drain_pool() {
    for (int i = 0; i < 20000 && !keyboard::hook_worker_pool_idle(); ++i) {
      auto busy = keyboard::hook_worker_pool_load().busy;
      bool all_asleep =
          !busy.empty() && std::all_of(busy.begin(), busy.end(), [&](auto id) { return clock_->sleeping(id); });
      if (all_asleep && host::event_wait_processed(host::event_post_last_ticket()))
        clock_->advance(std::chrono::milliseconds(10));
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    ASSERT_TRUE(keyboard::hook_worker_pool_idle());
  }

 public:
  Verdict click(Button b) {
    keyboard::HookState st;
    keyboard::HookFlags flags;
    keyboard::ButtonCtx c{b, st, flags};
    return durozivevo_click_step(c);
  }
  Verdict key(keyboard::Key k) {
    keyboard::HookState st;
    keyboard::HookFlags flags;
    platform::macos::HookEvent event{};
    keyboard::KeyCtx c{k, event, st, flags};
    return durozivevo_escape_step(c);
  }

 protected:
  std::vector<nlohmann::json> completions(uint64_t after) {
    std::vector<nlohmann::json> out;
    for (auto& e : shell::event_log_after(after))
      if (e.name == "holy-parser-complete") out.push_back(e.payload);
    return out;
  }
  uint64_t last_seq() {
    auto all = shell::event_log_after(0);
    return all.empty() ? 0 : all.back().seq;
  }

  quillon::testing::TempDir root_;
  std::optional<quillon::testing::TestDataRoot> data_root_;
  std::shared_ptr<core::ManualClock> clock_ = std::make_shared<core::ManualClock>();
  quillon::testing::ConsoleCapture console_;
};

TEST_F(DuroZivevo, SelectionClickParsesAndPasteClickPutsTheTextBack) {
  launch("hernia discal  L4-L5 , L5-S1 ");
  EXPECT_EQ(click(Button::Left), Verdict::Continue);  // not started
  cmd_trigger_holy_parser();
  ASSERT_TRUE(holy_parser_active());
  EXPECT_EQ(holy_parser_phase(), HolyPhase::WaitingSelection);
  EXPECT_EQ(click(Button::Middle), Verdict::Continue);

  uint64_t seq = last_seq();
  EXPECT_EQ(click(Button::Left), Verdict::Pass);
  drain_pool();
  EXPECT_EQ(holy_parser_phase(), HolyPhase::WaitingPaste);
  EXPECT_EQ(holy_parser_pending_text(), "Hernia discal L4-L5 y L5-S1.");
  EXPECT_EQ(field(), "hernia discal  L4-L5 , L5-S1 ");  // held, not pasted yet
  EXPECT_THAT(console_.out(), HasSubstr("[DuroZivevo] Parsing with [\"prettifier\", \"calculate_volume\", "
                                        "\"group_estenosis_foraminal\", \"group_raquiestenosis\"], autoparse: "
                                        "false, smart_template: none\n"));

  EXPECT_EQ(click(Button::Left), Verdict::Pass);
  EXPECT_FALSE(holy_parser_active());
  EXPECT_EQ(holy_parser_phase(), HolyPhase::Idle);
  EXPECT_EQ(holy_parser_pending_text(), std::nullopt);
  drain_pool();
  // The select-all of the capture is still in place: the paste replaces it.
  EXPECT_EQ(field(), "Hernia discal L4-L5 y L5-S1.");
  EXPECT_EQ(completions(seq), (std::vector<nlohmann::json>{{{"success", true}, {"chars", 28}}}));
  EXPECT_EQ(click(Button::Left), Verdict::Continue);  // the mode is over
}

TEST_F(DuroZivevo, EscapeRightClickAndTheCommandCancelEitherPhase) {
  struct Case {
    const char* what;
    bool paste_phase;
    std::function<Verdict(DuroZivevo&)> cancel;
    Verdict verdict;
    const char* line;
  } cases[] = {
      {"Escape", false, [](DuroZivevo& t) { return t.key(keyboard::Key::Escape); }, Verdict::Swallow,
       "[DuroZivevo] Escape pressed - cancelling"},
      {"right click, selection", false, [](DuroZivevo& t) { return t.click(Button::Right); }, Verdict::Swallow,
       "[DuroZivevo] Right click - cancelling selection phase"},
      {"right click, paste", true, [](DuroZivevo& t) { return t.click(Button::Right); }, Verdict::Swallow,
       "[DuroZivevo] Right click - cancelling paste phase"},
      {"Escape, paste", true, [](DuroZivevo& t) { return t.key(keyboard::Key::Escape); }, Verdict::Swallow,
       "[DuroZivevo] Escape pressed - cancelling"},
      {"command", true, [](DuroZivevo&) { cmd_cancel_holy_parser(); return Verdict::Continue; }, Verdict::Continue,
       "[DuroZivevo] Cancelling via command"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    launch("quiste");
    cmd_trigger_holy_parser();
    EXPECT_EQ(key(keyboard::Key::KeyA), Verdict::Continue);  // only Escape
    if (c.paste_phase) {
      click(Button::Left);
      drain_pool();
      ASSERT_EQ(holy_parser_phase(), HolyPhase::WaitingPaste);
    }
    console_.clear();
    uint64_t seq = last_seq();
    EXPECT_EQ(c.cancel(*this), c.verdict);
    EXPECT_FALSE(holy_parser_active());
    EXPECT_EQ(holy_parser_phase(), HolyPhase::Idle);
    EXPECT_EQ(holy_parser_pending_text(), std::nullopt);
    EXPECT_EQ(console_.out(), std::string(c.line) + "\n[DuroZivevo] State cleared\n");
    // Nothing was pasted, and the next click or Escape belongs to others.
    drain_pool();
    EXPECT_EQ(field(), "quiste");
    EXPECT_TRUE(completions(seq).empty());
    EXPECT_EQ(click(Button::Left), Verdict::Continue);
    EXPECT_EQ(key(keyboard::Key::Escape), Verdict::Continue);
  }
}

TEST_F(DuroZivevo, TheOverrideServesOneRunAndTheSmartTemplateFallsBackToTheParsers) {
  struct Case {
    const char* what;
    std::function<void()> start;
    std::optional<std::string> setting;
    std::string pending;
    const char* line;
  } cases[] = {
      {"override", [] { cmd_trigger_holy_parser_with_template("pgcl"); }, std::nullopt, kPgclFracture,
       "smart_template: pgcl"},
      {"the next run has none", [] { cmd_trigger_holy_parser(); }, std::nullopt, "Fractura del cuerpo de L2.",
       "smart_template: none"},
      {"no template chosen in the picker", [] { cmd_trigger_holy_parser_with_template(std::nullopt); },
       std::nullopt, "Fractura del cuerpo de L2.", "smart_template: none"},
      {"setting", [] { cmd_trigger_holy_parser(); }, "pgcl", kPgclFracture, "smart_template: pgcl"},
      {"override wins over the setting", [] { cmd_trigger_holy_parser_with_template("gone"); }, "pgcl",
       "Fractura del cuerpo de L2.",
       "[DuroZivevo] Smart template 'gone' not found, using parsers-only output"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    change_settings([&](settings::Settings& s) { s.duroZivevoSmartTemplate = c.setting; });
    launch("fractura del cuerpo de L2");
    console_.clear();
    c.start();
    click(Button::Left);
    drain_pool();
    EXPECT_EQ(holy_parser_pending_text(), c.pending);
    EXPECT_THAT(console_.out() + console_.err(), HasSubstr(c.line));
    cmd_cancel_holy_parser();
  }
}

TEST_F(DuroZivevo, FailedOrCancelledRunsLeaveNothingBehind) {
  // A blank field.
  launch("  \n ");
  cmd_trigger_holy_parser();
  click(Button::Left);
  drain_pool();
  EXPECT_EQ(console_.err(), "[DuroZivevo] Selection/parse failed: No text selected\n");
  EXPECT_FALSE(holy_parser_active());
  EXPECT_EQ(holy_parser_phase(), HolyPhase::Idle);

  // Escape while the run waits to capture: its result is not held.
  launch("quiste");
  cmd_trigger_holy_parser();
  click(Button::Left);  // the run waits 150 ms before it captures
  EXPECT_EQ(key(keyboard::Key::Escape), Verdict::Swallow);
  drain_pool();
  EXPECT_FALSE(holy_parser_active());
  EXPECT_EQ(holy_parser_phase(), HolyPhase::Idle);
  EXPECT_EQ(holy_parser_pending_text(), std::nullopt);

  // Signed out: the commands only say so.
  auth::auth_session_clear();
  console_.clear();
  cmd_trigger_holy_parser();
  cmd_trigger_holy_parser_with_template("pgcl");
  cmd_show_holy_parser_picker();
  EXPECT_FALSE(holy_parser_active());
  EXPECT_EQ(holy_parser_template_override(), std::nullopt);
  EXPECT_EQ(console_.out(),
            "[DuroZivevo] Not authenticated, ignoring\n[DuroZivevo] Not authenticated, ignoring\n"
            "[DuroZivevo] Not authenticated, ignoring picker\n");
}

// The paste click reports success only when both the pasteboard write and
// the paste went through; a failure leaves the field as it was. Autoparse
// replaces the text in place at the first click.
TEST_F(DuroZivevo, CompletionTellsWhetherThePasteHappened) {
  struct Case {
    const char* what;
    bool autoparse;
    bool refuse_pasteboard;
    bool fail_events;
    bool success;
    const char* field;
  } cases[] = {
      {"paste click", false, false, false, true, "Quiste."},
      {"pasteboard refused", false, true, false, false, "quiste"},
      {"keys not posted", false, false, true, false, "quiste"},
      {"autoparse", true, false, false, true, "Quiste."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    change_settings([&](settings::Settings& s) { s.duroZivevoAutoparse = c.autoparse; });
    launch("quiste");
    cmd_trigger_holy_parser();
    uint64_t seq = last_seq();
    click(Button::Left);
    drain_pool();
    if (!c.autoparse) {
      ASSERT_EQ(holy_parser_pending_text(), "Quiste.");
      host::PasteboardFaults f;
      if (c.refuse_pasteboard) f.library_write_error = "no access";
      host::general_pasteboard_host().set_faults(f);
      host::events_fail_creation(c.fail_events);
      click(Button::Left);
      drain_pool();
      host::events_fail_creation(false);
      host::general_pasteboard_host().set_faults({});
    }
    EXPECT_EQ(field(), c.field);
    EXPECT_FALSE(holy_parser_active());
    auto done = completions(seq);
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0]["success"], c.success);
    EXPECT_EQ(done[0]["chars"], 7);
    EXPECT_EQ(done[0].contains("autoparse"), c.autoparse);
  }
}

TEST_F(DuroZivevo, AutoPrettifyHoldsInputUntilItsRunEnds) {
  change_settings([](settings::Settings& s) { s.autoPrettifyParsers = {"prettifier"}; });
  launch("hernia discal  L4-L5 , L5-S1 ");
  keyboard::HookState st;
  keyboard::HookFlags flags;
  platform::macos::HookEvent event{};
  keyboard::KeyCtx user_key{keyboard::Key::KeyA, event, st, flags};
  keyboard::ButtonCtx press{Button::Left, st, flags};

  EXPECT_EQ(auto_prettify_key_step(user_key), Verdict::Continue);
  EXPECT_EQ(auto_prettify_button_step(press), Verdict::Continue);
  auto before = core::clock().now();
  ASSERT_TRUE(auto_prettify_start(4321, "Ctrl+Alt+P"));
  EXPECT_FALSE(auto_prettify_start(4321, "Ctrl+Alt+P"));  // one run at a time
  EXPECT_EQ(auto_prettify_key_step(user_key), Verdict::Swallow);
  {
    // The run's own keys are marked and never routed: a key routed while
    // something injects is the person's and waits for the run too.
    platform::macos::SyntheticInputScope other_thread_types;
    EXPECT_EQ(auto_prettify_key_step(user_key), Verdict::Swallow);
  }
  EXPECT_EQ(auto_prettify_button_step(press), Verdict::Swallow);
  drain_pool();
  EXPECT_EQ(field(), "Hernia discal L4-L5 y L5-S1.");
  EXPECT_FALSE(auto_prettify_running());
  ASSERT_TRUE(auto_prettify_last_end().has_value());
  EXPECT_GT(*auto_prettify_last_end(), before);
  EXPECT_EQ(auto_prettify_key_step(user_key), Verdict::Continue);
  EXPECT_THAT(console_.out(), HasSubstr("[AutoPrettify] Manual trigger via shortcut: Ctrl+Alt+P\n"
                                        "[TextTransform] Starting for HWND 4321\n"));
  EXPECT_THAT(console_.out(), HasSubstr("[TextTransform] Running parsers: [\"prettifier\"]\n"));
}

}  // namespace
}  // namespace quillon::parser
