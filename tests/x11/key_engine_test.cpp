// The key engine on a real X server: what the router is told, what it may
// swallow, and what an application (the oracle window) receives.
#include "platform/x11/key_engine.h"

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/host/event.h"
#include "support/x11_desktop/x11_desktop.h"
#include "x11/person_keyboard.h"

namespace quillon::testing {
namespace {

using namespace std::chrono_literals;
using platform::x11::KeyEngine;
using platform::x11::KeyEvent;
namespace h = platform::host;

constexpr uint16_t kMacSpace = 49;

// A router with one rule: a Space right after the letters x q (a trigger)
// is swallowed, every other passes. It can stall on its first verdict until
// the test lets it go.
class TriggerRouter : public platform::x11::KeySink {
 public:
  TriggerRouter(uint32_t x, uint32_t q) : x_(x), q_(q) {}

  bool key(const KeyEvent& e) override {
    std::unique_lock lk(mu_);
    events_.push_back(e);
    cv_.notify_all();
    if (e.own || e.type != h::kEventKeyDown) return false;
    if (e.keycode != kMacSpace) {
      typed_.push_back(e.x_keycode);
      return false;
    }
    bool trigger = typed_.size() >= 2 && typed_[typed_.size() - 2] == x_ && typed_.back() == q_;
    typed_.clear();
    if (e.decides && stall_ && !stalled_once_) {
      stalled_once_ = true;
      cv_.wait_for(lk, 20s, [&] { return released_; });
    }
    return trigger;
  }
  void layout_changed(uint32_t group) override {
    std::lock_guard lk(mu_);
    groups_.push_back(group);
    cv_.notify_all();
  }
  void caps_lock_changed(bool on) override {
    std::lock_guard lk(mu_);
    caps_.push_back(on);
    cv_.notify_all();
  }

  void note(const std::string& line) override {
    std::lock_guard lk(mu_);
    notes_.push_back(line);
  }
  std::vector<std::string> notes() {
    std::lock_guard lk(mu_);
    return notes_;
  }
  void stall_first_verdict() {
    std::lock_guard lk(mu_);
    stall_ = true;
  }
  void release() {
    std::lock_guard lk(mu_);
    released_ = true;
    cv_.notify_all();
  }
  std::vector<KeyEvent> events() {
    std::lock_guard lk(mu_);
    return events_;
  }
  // The presses the router was told of, by X keycode: the person's or the
  // program's own.
  std::vector<uint32_t> downs(bool own) {
    std::vector<uint32_t> out;
    for (const auto& e : events())
      if (e.own == own && e.type == h::kEventKeyDown) out.push_back(e.x_keycode);
    return out;
  }
  // Waits until pred() holds (it may call this router's readers).
  template <class Pred>
  bool wait(Pred pred, std::chrono::milliseconds limit = 10s) {
    auto end = std::chrono::steady_clock::now() + limit;
    while (!pred()) {
      if (std::chrono::steady_clock::now() >= end) return false;
      std::this_thread::sleep_for(2ms);
    }
    return true;
  }
  std::vector<uint32_t> groups() {
    std::lock_guard lk(mu_);
    return groups_;
  }
  std::vector<bool> caps() {
    std::lock_guard lk(mu_);
    return caps_;
  }
 private:
  uint32_t x_, q_;
  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<KeyEvent> events_;
  std::vector<uint32_t> typed_;
  std::vector<uint32_t> groups_;
  std::vector<bool> caps_;
  std::vector<std::string> notes_;
  bool stall_ = false, stalled_once_ = false, released_ = false;
};

class KeyEngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto d = X11TestDesktop::start();
    ASSERT_TRUE(d.ok()) << d.error();
    desktop = std::move(d.value());
    auto o = desktop->open_oracle();
    ASSERT_TRUE(o.ok()) << o.error();
    oracle = std::move(o.value());
    auto p = PersonKeyboard::open(desktop->display());
    ASSERT_TRUE(p.ok()) << p.error();
    person = std::move(p.value());
    router = std::make_unique<TriggerRouter>(person->keycode('x'), person->keycode('q'));
    KeyEngine::Options options;
    options.display = desktop->display();
    auto e = KeyEngine::start(options, router.get());
    ASSERT_TRUE(e.ok()) << e.error();
    engine = std::move(e.value());
    engine->set_swallowable({kMacSpace});
    ASSERT_TRUE(engine->wait_grabs_applied(10s));
  }
  void TearDown() override {
    if (router) router->release();
    engine.reset();
  }

  std::string events_text() {
    std::string out;
    for (const auto& e : router->events())
      out += std::to_string(e.x_keycode) + (e.type == h::kEventKeyUp ? "^" : "v") + (e.decides ? "?" : "") + " ";
    for (const auto& n : router->notes()) out += "\n" + n;
    return out;
  }
  std::vector<uint32_t> keycodes(const std::string& text) {
    std::vector<uint32_t> out;
    for (char c : text) out.push_back(person->keycode(c));
    return out;
  }
  std::unique_ptr<X11TestDesktop> desktop;
  std::unique_ptr<OracleWindow> oracle;
  std::unique_ptr<PersonKeyboard> person;
  std::unique_ptr<TriggerRouter> router;
  std::unique_ptr<KeyEngine> engine;
};

TEST_F(KeyEngineTest, TriggerSpacesAreSwallowedAndEveryOtherKeyArrivesInOrder) {
  const std::string typed = "ab xq cd xq e ";
  const std::string received = "ab xqcd xqe ";
  std::string expected;
  std::vector<uint32_t> all_typed;
  int rounds = 0;
  for (int ms_per_key : {60, 15, 5}) {
    SCOPED_TRACE(ms_per_key);
    person->play(person->typing(typed, ms_per_key));
    expected += received;
    ++rounds;
    ASSERT_TRUE(oracle->wait_for_text(expected, 20s))
        << oracle->text() << " decisions " << engine->stats().decisions << " swallowed " << engine->stats().swallowed
        << " missed " << engine->stats().missed_deadlines << " events " << events_text();
    auto t = keycodes(typed);
    all_typed.insert(all_typed.end(), t.begin(), t.end());
    ASSERT_TRUE(router->wait([&] { return router->downs(false).size() >= all_typed.size(); }));
    EXPECT_EQ(router->downs(false), all_typed);
    auto s = engine->stats();
    EXPECT_EQ(s.decisions, 5u * rounds);
    EXPECT_EQ(s.swallowed, 2u * rounds);
    EXPECT_EQ(s.missed_deadlines, 0u);
  }
  EXPECT_TRUE(router->downs(true).empty());
}

TEST_F(KeyEngineTest, ALetterPressedWhileSpaceIsHeldComesAfterTheSpace) {
  struct Case {
    std::string before;
    char next;
    std::string received;
  };
  const Case cases[] = {{"xq", 'a', "xqa"}, {"ab", 'c', "ab c"}};
  std::string expected;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.before);
    size_t seen = router->downs(false).size();
    auto steps = person->typing(c.before, 30);
    int t = 30 * static_cast<int>(c.before.size());
    uint32_t space = person->keycode(' '), next = person->keycode(c.next);
    steps.push_back({t, space, true});
    steps.push_back({t + 60, next, true});
    steps.push_back({t + 80, next, false});
    steps.push_back({t + 90, space, false});
    person->play(steps);
    expected += c.received;
    ASSERT_TRUE(oracle->wait_for_text(expected, 20s)) << oracle->text();
    ASSERT_TRUE(router->wait([&] { return router->downs(false).size() >= seen + c.before.size() + 2; }));
    auto downs = router->downs(false);
    std::vector<uint32_t> tail(downs.begin() + static_cast<long>(seen), downs.end());
    auto want = keycodes(c.before);
    want.push_back(space);
    want.push_back(next);
    EXPECT_EQ(tail, want);
  }
}

TEST_F(KeyEngineTest, AStalledRouterCostsOneDeadlineAndLosesNothing) {
  router->stall_first_verdict();
  // The first Space waits out the deadline; the router is still stuck when
  // the next ones come, so they pass at once, trigger or not.
  person->play(person->typing("ab xq cd ", 30));
  ASSERT_TRUE(oracle->wait_for_text("ab xq cd ", 20s)) << oracle->text();
  auto s = engine->stats();
  EXPECT_EQ(s.missed_deadlines, 1u);
  EXPECT_EQ(s.passed_behind, 2u);
  EXPECT_EQ(s.decisions, 1u);

  // Once the router has caught up it decides again.
  router->release();
  ASSERT_TRUE(router->wait([&] { return router->downs(false).size() >= 9; }));
  EXPECT_EQ(router->downs(false), keycodes("ab xq cd "));
  person->play(person->typing("xq ", 30));
  ASSERT_TRUE(oracle->wait_for_text("ab xq cd xq", 20s)) << oracle->text();
  EXPECT_TRUE(router->wait([&] { return engine->stats().swallowed == 1; }));
  EXPECT_EQ(engine->stats().missed_deadlines, 1u);
}

TEST_F(KeyEngineTest, ItsOwnKeysAreNeverThePersons) {
  // The program types while the person does, with keys of their own.
  std::thread program([&] { ASSERT_TRUE(engine->type_text("hello he").ok()); });
  person->play(person->typing("xxxxxx", 7));
  program.join();
  ASSERT_TRUE(router->wait([&] { return router->downs(false).size() >= 6 && router->downs(true).size() >= 8; }));
  EXPECT_EQ(router->downs(false), keycodes("xxxxxx"));
  auto own = router->downs(true);
  std::sort(own.begin(), own.end());
  auto want = keycodes("hello he");
  std::sort(want.begin(), want.end());
  EXPECT_EQ(own, want);
  // Its own Space met its own grab and was replayed without asking.
  auto s = engine->stats();
  EXPECT_EQ(s.own_replayed, 1u);
  EXPECT_EQ(s.decisions, 0u);
  for (const auto& e : router->events()) EXPECT_FALSE(e.decides);
  // Every key reached the window: the person's six and the program's eight.
  auto end = std::chrono::steady_clock::now() + 20s;
  while (oracle->text().size() < 14 && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(5ms);
  std::string got = oracle->text();
  EXPECT_EQ(std::count(got.begin(), got.end(), 'x'), 6) << got;
  EXPECT_EQ(got.size(), 14u) << got;
}

// Keycodes that carry symbols now, read by a client of the test's own.
size_t mapped_keycodes(const std::string& display) {
  xcb_connection_t* c = xcb_connect(display.c_str(), nullptr);
  const xcb_setup_t* setup = xcb_get_setup(c);
  auto* r = xcb_get_keyboard_mapping_reply(
      c, xcb_get_keyboard_mapping(c, setup->min_keycode, static_cast<uint8_t>(setup->max_keycode - setup->min_keycode + 1)),
      nullptr);
  size_t n = 0;
  if (r) {
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(r);
    int len = xcb_get_keyboard_mapping_keysyms_length(r);
    for (int i = 0; i < len; i += r->keysyms_per_keycode) {
      bool any = false;
      for (int j = 0; j < r->keysyms_per_keycode; ++j) any = any || syms[i + j] != 0;
      n += any;
    }
    free(r);
  }
  xcb_disconnect(c);
  return n;
}

TEST_F(KeyEngineTest, TextTheLayoutLacksIsTypedThroughAScratchKeyThatIsRestored) {
  size_t before = mapped_keycodes(desktop->display());
  ASSERT_TRUE(engine->type_text("a é€ñ B").ok());
  ASSERT_TRUE(oracle->wait_for_text("a é€ñ B", 20s)) << oracle->text();
  EXPECT_EQ(mapped_keycodes(desktop->display()), before);
  EXPECT_TRUE(router->downs(false).empty());
}

TEST_F(KeyEngineTest, AGermanLayoutIsSelectedAndReadBack) {
  ASSERT_TRUE(desktop->run_tool({"setxkbmap", "-layout", "us,de"}).ok());
  std::vector<std::string> names;
  auto end = std::chrono::steady_clock::now() + 10s;
  while (std::chrono::steady_clock::now() < end) {
    auto l = engine->layouts();
    ASSERT_TRUE(l.ok()) << l.error();
    names = l.value();
    if (names.size() == 2) break;
    std::this_thread::sleep_for(10ms);
  }
  ASSERT_EQ(names.size(), 2u);
  EXPECT_EQ(names[1], "German");
  ASSERT_TRUE(engine->select_layout(1).ok());
  auto current = engine->current_layout();
  ASSERT_TRUE(current.ok());
  EXPECT_EQ(current.value(), 1u);
  EXPECT_TRUE(router->wait([&] { return !router->groups().empty() && router->groups().back() == 1; }));
  EXPECT_FALSE(engine->select_layout(2).ok());

  // The key right of T gives y on the U.S. layout and z on the German one.
  struct Row {
    uint16_t keycode;
    uint64_t flags;
    uint32_t group;
    std::string text;
  };
  const Row rows[] = {{16, 0, 0, "y"}, {16, 0, 1, "z"}, {16, h::kFlagShift, 1, "Z"}, {41, 0, 1, "ö"},
                      {41, 0, 0, ";"}, {16, h::kFlagCapsLock, 1, "Z"}};
  for (const auto& r : rows) {
    auto t = engine->key_text(r.keycode, r.flags, r.group);
    ASSERT_TRUE(t.ok()) << t.error();
    EXPECT_EQ(t.value(), r.text) << r.keycode << " " << r.group;
  }
  // The person's key gives what the German layout puts there.
  person->play(person->typing("y", 20));
  ASSERT_TRUE(oracle->wait_for_text("z", 20s)) << oracle->text();
  ASSERT_TRUE(engine->type_text("üy").ok());
  EXPECT_TRUE(oracle->wait_for_text("züy", 20s)) << oracle->text();
}

TEST_F(KeyEngineTest, DeadKeysComposeWithTheNextKey) {
  ASSERT_TRUE(desktop->run_tool({"setxkbmap", "-layout", "de"}).ok());
  ASSERT_TRUE(router->wait([&] {
    auto l = engine->layouts();
    return l.ok() && l->size() == 1 && (*l)[0] == "German";
  }));
  // German: the key left of 1 is dead ^, the key left of Backspace dead ´.
  constexpr uint16_t kGrave = 50, kEqual = 24, kE = 14, kX = 7, kSpace = 49;
  struct Row {
    std::vector<uint16_t> keys;
    bool no_dead_keys;
    std::string text;  // what the last key gives
  };
  const Row rows[] = {
      {{kGrave, kE}, false, "\u00ea"},  // ê
      {{kEqual, kE}, false, "\u00e9"},  // é
      {{kGrave, kX}, false, "^x"},      // nothing composes: both characters
      {{kGrave, kSpace}, false, "^"},
      {{kGrave}, true, "^"},            // dead-key processing off
      {{kGrave}, false, ""},            // a dead key alone gives nothing yet
  };
  for (const auto& r : rows) {
    uint32_t dead = 0;
    std::string last;
    for (uint16_t k : r.keys) {
      auto t = engine->translate_key(k, 0, 0, &dead, r.no_dead_keys);
      ASSERT_TRUE(t.ok()) << t.error();
      last = t.value();
    }
    EXPECT_EQ(last, r.text) << r.keys.size() << " keys, last " << r.keys.back();
    EXPECT_EQ(dead != 0, r.text.empty()) << "a pending dead key stays only after a dead key";
  }
}

TEST_F(KeyEngineTest, CapsLockStateAndItsChangesComeFromTheServer) {
  auto caps = engine->caps_lock();
  ASSERT_TRUE(caps.ok());
  EXPECT_FALSE(caps.value());
  ASSERT_TRUE(engine->set_caps_lock(true).ok());
  EXPECT_TRUE(engine->caps_lock().value_or(false));
  ASSERT_TRUE(router->wait([&] { return !router->caps().empty(); }));
  EXPECT_EQ(router->caps(), std::vector<bool>{true});
  person->play(person->typing("a", 20));
  ASSERT_TRUE(oracle->wait_for_text("A", 20s)) << oracle->text();
  ASSERT_TRUE(router->wait([&] { return !router->downs(false).empty(); }));
  for (const auto& e : router->events()) {
    if (e.type == h::kEventKeyDown) {
      EXPECT_TRUE(e.flags & h::kFlagCapsLock);
    }
  }
  // The person's Caps Lock key turns it off: a flags-changed event with the
  // lock as it now stands, then the change.
  uint32_t caps_key = person->keycode_for_keysym(0xffe5);  // Caps_Lock
  ASSERT_NE(caps_key, 0u);
  person->play({{0, caps_key, true}, {20, caps_key, false}});
  ASSERT_TRUE(router->wait([&] { return router->caps().size() == 2; }));
  EXPECT_EQ(router->caps(), (std::vector<bool>{true, false}));
  bool flags_changed = false;
  for (const auto& e : router->events()) {
    if (e.type == h::kEventFlagsChanged && e.keycode == 57 && !e.own) {
      flags_changed = true;
      EXPECT_FALSE(e.flags & h::kFlagCapsLock);
      break;
    }
  }
  EXPECT_TRUE(flags_changed);
  EXPECT_FALSE(engine->caps_lock().value_or(true));
}

}  // namespace
}  // namespace quillon::testing
