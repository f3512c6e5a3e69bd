// Chains: the record's JSON form, chains.json, the upsert times, deletion,
// the commands' refusals and the runner on the manual clock.
#include <algorithm>
#include <atomic>
#include <thread>

#include "chains/chain_commands.h"
#include "core/strict_json.h"
#include "fixture.h"
#include "sync/tombstones.h"

namespace quillon::chains {
namespace {

using nlohmann::json;
using testing::ChainTest;
using namespace std::chrono_literals;

using Records = ChainTest;
using Store = ChainTest;
using Runner = ChainTest;

core::JsonResult<Chain> read_chain(const std::string& text) {
  auto tree = core::parse_json(text, core::JsonForm::Text);
  if (!tree) return std::move(tree).take_error();
  return chain_read(*tree, core::JsonForm::Text);
}

bool has(const std::vector<std::string>& v, const std::string& s) { return std::find(v.begin(), v.end(), s) != v.end(); }

TEST_F(Records, StepDefaultsAndTheFormWrittenBack) {
  auto c = read_chain(R"({"id":"a","shortcut":null,"steps":[{"type":"ocr_wait","query":"OK"},
      {"type":"ocr_click","query":"Go","unknown":1},{"type":"focus_window","exeName":"x"},
      {"type":"launch_app","exePath":"/bin/tool"}]})");
  ASSERT_TRUE(c) << c.error().message;
  EXPECT_FALSE(c->shortcut);
  EXPECT_EQ(std::get<OcrWaitFor>(c->steps[0]), (OcrWaitFor{"OK", 15000, "contains"}));
  EXPECT_EQ(std::get<OcrClick>(c->steps[1]), (OcrClick{"Go", "", 15000, 1, "contains"}));
  EXPECT_EQ(chain_to_json(*c),
            R"({"id":"a","name":"","steps":[{"type":"ocr_wait","query":"OK","timeoutMs":15000,"matchMode":"contains"},)"
            R"({"type":"ocr_click","query":"Go","click":"","timeoutMs":15000,"occurrence":1,"matchMode":"contains"},)"
            R"({"type":"focus_window","exeName":"x"},{"type":"launch_app","exePath":"/bin/tool","args":""}],)"
            R"("showInRadial":false,"createdAt":"","updatedAt":""})");
}

TEST_F(Records, OneUnreadableStepRefusesTheWholeChain) {
  const char* bad[] = {
      R"({"steps":[]})",                                             // no id
      R"({"id":"a","steps":[{"query":"x"}]})",                       // no type
      R"({"id":"a","steps":[{"type":"launch"}]})",                   // unknown type
      R"({"id":"a","steps":[{"type":"wait"}]})",                     // required ms
      R"({"id":"a","steps":[{"type":"wait","ms":-1}]})",             // negative
      R"({"id":"a","steps":[{"type":"ocr_click","query":"q","occurrence":4294967296}]})",  // above u32
      R"({"id":"a","id":"b"})",                                      // repeated key
  };
  for (const char* text : bad) EXPECT_FALSE(read_chain(text)) << text;
  auto unknown = read_chain(R"({"id":"a","steps":[{"type":"launch"}]})");
  EXPECT_NE(unknown.error().message.find("unknown variant `launch`"), std::string::npos) << unknown.error().message;
}

// chains.json with every kind of step, as the store writes it: read and
// written back, it is the same text.
constexpr char kEveryStepFile[] = R"json({
  "chains": [
    {
      "id": "c1",
      "name": "Everything",
      "steps": [
        {
          "type": "launch_app",
          "exePath": "/usr/bin/tool",
          "args": "-v"
        },
        {
          "type": "launch_quicklaunch",
          "appId": "q1",
          "runAutologin": true
        },
        {
          "type": "focus_window",
          "exeName": "mail",
          "titleContains": "Inbox"
        },
        {
          "type": "focus_window",
          "exeName": "term"
        },
        {
          "type": "ocr_click",
          "query": "Go",
          "click": "right",
          "timeoutMs": 500,
          "occurrence": 2,
          "matchMode": "exact"
        },
        {
          "type": "ocr_wait",
          "query": "Done",
          "timeoutMs": 15000,
          "matchMode": "contains"
        },
        {
          "type": "type_text",
          "text": "héllo \"x\"",
          "secret": true
        },
        {
          "type": "press_key",
          "key": "Enter"
        },
        {
          "type": "key_combo",
          "combo": "ctrl+shift+t"
        },
        {
          "type": "wait",
          "ms": 250
        },
        {
          "type": "apply_workspace",
          "profileId": "w1"
        },
        {
          "type": "apply_monitor_profile",
          "profileId": "m1"
        },
        {
          "type": "activate_focus_profile",
          "profileId": "f1"
        },
        {
          "type": "clipboard_set",
          "text": "clip"
        }
      ],
      "shortcut": "ctrl+alt+c",
      "showInRadial": true,
      "createdAt": "2026-01-02T03:04:05Z",
      "updatedAt": "2026-01-02T03:04:06Z"
    },
    {
      "id": "c2",
      "name": "",
      "steps": [],
      "showInRadial": false,
      "createdAt": "",
      "updatedAt": ""
    }
  ],
  "ownerId": "u1"
})json";

TEST_F(Records, EveryKindOfStepReadsAndIsWrittenBackAsItWas) {
  auto data = chains_data_from_text(kEveryStepFile);
  ASSERT_TRUE(data) << data.error();
  ASSERT_EQ(data->chains.size(), 2u);
  EXPECT_EQ(data->chains[0].steps,
            (std::vector<ChainStep>{LaunchApp{"/usr/bin/tool", "-v"}, LaunchQuicklaunch{"q1", true},
                                    FocusWindow{"mail", "Inbox"}, FocusWindow{"term", std::nullopt},
                                    OcrClick{"Go", "right", 500, 2, "exact"}, OcrWaitFor{"Done", 15000, "contains"},
                                    TypeText{"héllo \"x\"", true}, PressKey{"Enter"}, KeyCombo{"ctrl+shift+t"},
                                    Wait{250}, ApplyWorkspace{"w1"}, ApplyMonitorProfile{"m1"},
                                    ActivateFocusProfile{"f1"}, ClipboardSet{"clip"}}));
  EXPECT_EQ(chains_data_to_pretty_json(*data), kEveryStepFile);
}

TEST_F(Records, AStepsTagIsOneTextNamingAKind) {
  const struct {
    const char* step;
    const char* error;
  } cases[] = {
      {R"({"type":"launch"})",
       "unknown variant `launch`, expected one of `launch_app`, `launch_quicklaunch`, `focus_window`, `ocr_click`, "
       "`ocr_wait`, `type_text`, `press_key`, `key_combo`, `wait`, `apply_workspace`, `apply_monitor_profile`, "
       "`activate_focus_profile`, `clipboard_set`"},
      {R"({"query":"x"})", "missing field `type`"},
      {R"({"type":"wait","ms":1,"type":"wait"})", "duplicate field `type`"},
      {R"({"type":null})", "invalid type: null, expected variant identifier"},
      {R"([1])", "invalid type: sequence, expected internally tagged enum ChainStep"},
      {R"({"type":"ocr_click","query":"q","occurrence":4294967296})",
       "invalid value: integer `4294967296`, expected u32"},
  };
  for (const auto& c : cases) {
    auto tree = core::parse_json(c.step, core::JsonForm::Text);
    ASSERT_TRUE(tree) << c.step;
    auto r = chain_step_read(*tree, core::JsonForm::Text);
    ASSERT_FALSE(r) << c.step;
    EXPECT_EQ(r.error().message, c.error) << c.step;
  }
}

TEST_F(Records, LabelsNeverCarryATypedText) {
  EXPECT_EQ(chain_step_label(TypeText{"hunter2", true}), "TypeText(secret)");
  EXPECT_EQ(chain_step_label(TypeText{"héllo", false}), "TypeText(5 chars)");
  EXPECT_EQ(chain_step_label(ClipboardSet{"ab"}), "ClipboardSet(2 chars)");
  EXPECT_EQ(chain_step_label(FocusWindow{"", "Inbox"}), "FocusWindow(title ~ \"Inbox\")");
  EXPECT_EQ(chain_step_label(OcrWaitFor{"OK", 1, "EXACT"}), "OcrWaitFor(\"OK\", exact)");
  EXPECT_EQ(chain_step_label(LaunchApp{"/Applications/Tool.app", ""}), "LaunchApp(Tool.app)");
}

TEST_F(Store, ABareArrayFileLoadsAndTheNextSaveWritesTheObjectForm) {
  quillon::testing::write_file(file(), R"([{"id":"old","name":"Old","steps":[{"type":"wait","ms":5}]}])");
  ASSERT_EQ(chains_snapshot()->chains.size(), 1u);
  EXPECT_FALSE(chains_snapshot()->ownerId);
  Chain c;
  c.id = "new";
  ASSERT_TRUE(chain_upsert(c));
  auto j = json::parse(quillon::testing::read_file(file()));
  EXPECT_EQ(j["ownerId"], "user-1");
  EXPECT_EQ(j["chains"].size(), 2u);
  EXPECT_FALSE(j["chains"][0].contains("shortcut"));
}

TEST_F(Store, UpsertStampsTheTimesOnlyWhenTheContentChanged) {
  const std::string t1 = "2026-01-01T00:00:00+00:00", t2 = "2026-02-01T00:00:00+00:00";
  Chain base;
  base.id = "a";
  base.name = "A";
  auto first = chain_store_upsert(base, t1);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->createdAt, t1);
  EXPECT_EQ(first->updatedAt, t1);

  struct Case {
    const char* what;
    std::function<void(Chain&)> edit;
    std::string created, updated;
  } cases[] = {
      {"unchanged, as the editor sends it back", [](Chain&) {}, t1, t1},
      {"an empty createdAt only", [](Chain& c) { c.createdAt.clear(); }, t1, t2},
      {"a new name", [](Chain& c) { c.name = "B"; }, t1, t2},
      {"its own createdAt", [](Chain& c) { c.createdAt = "2020-01-01T00:00:00+00:00"; }, "2020-01-01T00:00:00+00:00",
       t2},
  };
  for (const auto& k : cases) {
    ASSERT_TRUE(chain_store_upsert(*first, t1));  // back to the first state
    Chain in = *first;
    k.edit(in);
    auto out = chain_store_upsert(in, t2);
    ASSERT_TRUE(out) << k.what;
    EXPECT_EQ(out->createdAt, k.created) << k.what;
    EXPECT_EQ(out->updatedAt, k.updated) << k.what;
  }
  // A new chain bringing its own createdAt keeps it.
  Chain other;
  other.id = "b";
  other.createdAt = "2019-05-05T00:00:00+00:00";
  auto b = chain_store_upsert(other, t2);
  EXPECT_EQ(b->createdAt, other.createdAt);
  EXPECT_EQ(b->updatedAt, t2);
}

TEST_F(Store, DeleteRemovesEveryHolderOfTheIdAndLeavesOneTombstone) {
  quillon::testing::write_file(file(), R"({"chains":[{"id":"x"},{"id":"y"},{"id":"x"}]})");
  ASSERT_TRUE(chain_delete("nope"));
  EXPECT_EQ(json::parse(quillon::testing::read_file(file()))["chains"].size(), 3u);  // not written
  EXPECT_TRUE(sync::load_tombstones().empty());
  ASSERT_TRUE(chain_delete("x"));
  auto j = json::parse(quillon::testing::read_file(file()));
  ASSERT_EQ(j["chains"].size(), 1u);
  EXPECT_EQ(j["chains"][0]["id"], "y");
  auto tombs = sync::load_tombstones();
  ASSERT_EQ(tombs.size(), 1u);
  EXPECT_EQ(tombs[0].id, "x");
  EXPECT_EQ(tombs[0].fileType, "Chains");
}

TEST_F(Runner, RefusalsAreLoggedAndEmitNothing) {
  chain("empty", {}, "Empty");
  chain("long", {Wait{5000}});
  chain_start("empty");
  chain_start("long");
  ASSERT_TRUE(run_sleeping());
  chain_start("long");
  chain_start("ghost");  // the look-up comes before the running check
  const auto text = log();
  EXPECT_NE(text.find("run refused: chain 'Empty' has no steps"), std::string::npos);
  EXPECT_NE(text.find("run refused: another chain is already running"), std::string::npos);
  EXPECT_NE(text.find("run refused: unknown chain id ghost"), std::string::npos);
  EXPECT_EQ(states(), std::vector<std::string>{"running@0"});
  const auto first = events().at(0);
  std::vector<std::string> keys;
  for (const auto& [k, v] : first.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"chainId", "name", "state", "stepIndex", "totalSteps", "stepLabel", "message"}));
  EXPECT_TRUE(has(calls(), "notes:cd"));
  // Chains off: nothing happens and nothing is logged.
  ASSERT_TRUE(chain_abort());
  advance(100ms);
  ASSERT_TRUE(run_ended());
  set_chains_enabled(false);
  const auto before = log().size();
  chain_start("ghost");
  EXPECT_EQ(log().size(), before);
}

TEST_F(Runner, AWaitIsCappedAtTwoMinutes) {
  chain("w", {Wait{300000}});
  chain_start("w");
  advance(119999ms);
  ASSERT_TRUE(run_sleeping());
  EXPECT_TRUE(chain_running().load());
  advance(1ms);
  ASSERT_TRUE(run_ended());
  EXPECT_EQ(states(), (std::vector<std::string>{"running@0", "done@1"}));
  EXPECT_TRUE(has(calls(), "notes:ceg"));
}

TEST_F(Runner, AnAbortInAWaitEndsWithinOneSlice) {
  chain("w", {Wait{5000}, Wait{5}});
  EXPECT_FALSE(chain_abort());  // nothing runs
  chain_start("w");
  advance(250ms);
  ASSERT_TRUE(run_sleeping());
  ASSERT_TRUE(chain_abort());
  advance(100ms);
  ASSERT_TRUE(run_ended());
  auto ev = events();
  ASSERT_EQ(ev.size(), 2u);
  EXPECT_EQ(ev[1]["state"], "aborted");
  EXPECT_EQ(ev[1]["stepIndex"], 0);
  EXPECT_EQ(ev[1]["message"], "Aborted by user input");
  EXPECT_TRUE(has(calls(), "notes:ec"));
  EXPECT_NE(log().find("abort requested: frontend abort request"), std::string::npos);
}

// The account's sign-out stops a running chain: its wait ends at once, the
// text after it is never typed, and the stop returns once the run has ended.
TEST_F(Runner, AStopEndsTheRunBeforeItsNextStepAndWaitsForIt) {
  chain("c", {Wait{2500}, TypeText{"ANN-CHAIN-TEXT", true}});
  EXPECT_TRUE(chain_stop("nothing runs"));
  chain_start("c");
  ASSERT_TRUE(run_sleeping());
  const uint64_t gen = chain_generation().load();
  std::atomic<bool> stopped{false}, returned{false};
  std::thread stop([&] {
    stopped = chain_stop("test sign-out");
    returned = true;
  });
  ASSERT_TRUE(eventually([&] { return chain_generation().load() != gen; }));
  // Time moves in small steps (the pasteboard goes back 100 ms after the
  // run): far too little for the wait of 2.5 s to run out.
  for (int i = 0; i < 100 && !returned; ++i) {
    if (clock_->sleeping(run_thread_.load())) clock_->advance(10ms);
    std::this_thread::sleep_for(1ms);
  }
  stop.join();
  EXPECT_TRUE(stopped);
  EXPECT_FALSE(chain_running().load()) << "ended before the stop returned";
  EXPECT_FALSE(has(calls(), "paste-secret:ANN-CHAIN-TEXT"));
  EXPECT_EQ(states().back(), "aborted@0");
}

TEST_F(Runner, StepsThatCannotActHereFailTheRunWithTheirText) {
  struct Case {
    ChainStep step;
    std::string message;
  } cases[] = {
      {LaunchApp{"/bin/x", ""}, "LaunchApp is only supported on Windows"},
      {LaunchQuicklaunch{"gone", true}, "LaunchQuicklaunch: QuickLaunch app no longer exists"},
      {LaunchQuicklaunch{"known", false}, "LaunchQuicklaunch is only supported on Windows"},
      {ApplyWorkspace{"w"}, "ApplyWorkspace: profile not found"},
      {ApplyMonitorProfile{"m"}, "ApplyMonitorProfile: store down"},
      {ActivateFocusProfile{"f"}, "ActivateFocusProfile: Focus profile not found: f"},
      {PressKey{"a"}, "PressKey is only supported on Windows"},
  };
  for (const auto& k : cases) {
    {
      std::lock_guard g(mu_);
      events_.clear();
    }
    chain("c", {ClipboardSet{"x"}, k.step});
    chain_start("c");
    ASSERT_TRUE(run_ended());
    auto ev = events();
    ASSERT_EQ(ev.size(), 3u) << k.message;
    EXPECT_EQ(ev[1]["stepIndex"], 1);
    EXPECT_EQ(ev[2]["state"], "failed");
    EXPECT_EQ(ev[2]["stepIndex"], 0);
    EXPECT_EQ(ev[2]["message"], k.message);
  }
}

TEST_F(Runner, ThePasteboardComesBackOrIsEmptiedAfterASecret) {
  chain("t", {TypeText{"hello", false}, LaunchApp{"/bin/x", ""}});
  chain_start("t");
  advance(100ms);  // the pause before the pasteboard goes back
  ASSERT_TRUE(run_ended());
  EXPECT_TRUE(has(calls(), "paste:hello"));
  EXPECT_TRUE(has(calls(), "pasteboard-restored"));  // also after a failed run

  calls_.clear();
  pasteboard_readable_ = false;
  chain("s", {TypeText{"hunter2", true}});
  chain_start("s");
  advance(100ms);
  ASSERT_TRUE(run_ended());
  EXPECT_TRUE(has(calls(), "paste-secret:hunter2"));
  EXPECT_TRUE(has(calls(), "clipboard:"));
  for (const auto& e : events()) EXPECT_EQ(e.dump().find("hunter2"), std::string::npos);
  EXPECT_EQ(log().find("hunter2"), std::string::npos);
  EXPECT_NE(log().find("TypeText(secret)"), std::string::npos);
}

TEST_F(Runner, AnOcrClickClicksTheCentreOfTheMatchForKnownKinds) {
  chain("o", {OcrClick{"Go", "LEFT", 1000, 1, "contains"}, OcrClick{"Go", "hover", 1000, 1, "contains"}});
  chain_start("o");
  advance(150ms);
  advance(150ms);
  ASSERT_TRUE(run_ended());
  auto c = calls();
  EXPECT_EQ(std::count_if(c.begin(), c.end(), [](const std::string& s) { return s.starts_with("click:"); }), 1);
  EXPECT_TRUE(has(c, "click:left@120,205"));
}

TEST_F(Runner, ASecondRunWithinTheHideDelayKeepsTheIndicator) {
  chain("a", {Wait{10}});
  chain("b", {Wait{5000}});
  chain_start("a");
  advance(10ms);
  ASSERT_TRUE(run_ended());
  chain_start("b");  // within 950 ms of the first run's end
  // The first run's hide waits out its delay on the clock beside run b: the
  // clock moves only once both sleep, or the hide would sleep past it.
  ASSERT_TRUE(clock_->await_waiters(2));
  advance(950ms);
  ASSERT_TRUE(eventually([] { return chain_threads().idle(); }));  // the first hide has looked
  auto c = calls();
  EXPECT_EQ(std::count(c.begin(), c.end(), "hide"), 0);
  ASSERT_TRUE(chain_abort());
  advance(100ms);
  ASSERT_TRUE(run_ended());
  ASSERT_TRUE(eventually([this] { return clock_->waiters() > 0; }));
  clock_->advance(950ms);
  ASSERT_TRUE(eventually([] { return chain_threads().idle(); }));
  c = calls();
  EXPECT_EQ(std::count(c.begin(), c.end(), "hide"), 1);
}

TEST_F(Runner, ARunWhoseThreadCannotStartLeavesNoFlagSet) {
  chain("a", {Wait{10}});
  spawn_fails_ = true;
  chain_start("a");
  EXPECT_FALSE(chain_running().load());
  EXPECT_NE(log().find("run thread failed to start: Resource temporarily unavailable"), std::string::npos);
  spawn_fails_ = false;
  chain_start("a");
  EXPECT_TRUE(chain_running().load());
}

}  // namespace
}  // namespace quillon::chains
