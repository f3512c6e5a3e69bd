#include "platform/x11/x11_desktop.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>

#include "core/console.h"
#include "core/utf8.h"
#include "platform/host/caps_lock.h"
#include "platform/host/sim_desktop.h"
#include "platform/x11/absent_services.h"
#include "platform/x11/key_engine.h"
#include "platform/x11/key_names.h"

namespace quillon::platform::x11 {

namespace h = quillon::platform::host;

namespace {

constexpr uint16_t kCapsLockKey = 57;
constexpr uint32_t kIoHidSystem = 1;      // the one service and connection handed out
constexpr int32_t kIoReturnBadArgument = -536870206;  // 0xE00002C2

// The held modifiers a posted key carries in its flags, pressed around it.
constexpr std::pair<uint64_t, uint16_t> kPostedModifiers[] = {
    {h::kFlagShift, 56}, {h::kFlagControl, 59}, {h::kFlagOption, 58}, {h::kFlagCommand, 55}};

}  // namespace

// A tap and the layout data as this desktop makes them.
namespace desktop_parts {

struct X11Tap final : h::EventTap {
  h::TapLocation location;
  h::TapOptions options;
  uint64_t mask;
  h::TapCallback callback;
  void* user_info;
  h::RunLoopRef loop;
  bool enabled = true;
  bool invalid = false;
};

// The layout data of an XKB group.
struct X11LayoutData final : h::KeyLayoutData {
  explicit X11LayoutData(uint32_t g) : group(g) {}
  uint32_t group;
};

}  // namespace desktop_parts

using desktop_parts::X11LayoutData;
using desktop_parts::X11Tap;

namespace {

// The input source id of an XKB layout: the macOS id for the layouts the
// program knows by id, else one made from its name.
std::string source_id(const std::string& name, uint32_t group) {
  if (name == "English (US)") return h::kLayoutUS;
  if (name == "German") return h::kLayoutGerman;
  return "org.x.xkb.group" + std::to_string(group);
}

}  // namespace

class X11Input final : public h::InputService {
 public:
  explicit X11Input(std::function<KeyEngine*()> engine) : engine_(std::move(engine)) {}

  h::EventTapRef tap_create(h::TapLocation location, h::TapPlacement placement, h::TapOptions options, uint64_t mask,
                            h::TapCallback callback, void* user_info) override {
    auto tap = std::make_shared<X11Tap>();
    tap->location = location;
    tap->options = options;
    tap->mask = mask;
    tap->callback = std::move(callback);
    tap->user_info = user_info;
    std::lock_guard lk(mu_);
    // The chain: HID taps before session taps; head-inserted first.
    auto rank = [](h::TapLocation l) { return l == h::TapLocation::HID ? 0 : 1; };
    auto it = taps_.begin();
    auto at = [](const h::EventTapRef& t) { return static_cast<X11Tap*>(t.get())->location; };
    if (placement == h::TapPlacement::HeadInsert) {
      while (it != taps_.end() && rank(at(*it)) < rank(location)) ++it;
    } else {
      while (it != taps_.end() && rank(at(*it)) <= rank(location)) ++it;
    }
    taps_.insert(it, tap);
    return tap;
  }
  void tap_add_to_run_loop(const h::EventTapRef& tap, const h::RunLoopRef& loop) override {
    if (auto* t = dynamic_cast<X11Tap*>(tap.get())) {
      std::lock_guard lk(mu_);
      t->loop = loop;
    }
  }
  void tap_enable(const h::EventTapRef& tap, bool enable) override {
    if (auto* t = dynamic_cast<X11Tap*>(tap.get())) {
      std::lock_guard lk(mu_);
      t->enabled = enable;
    }
  }
  bool tap_is_enabled(const h::EventTapRef& tap) override {
    auto* t = dynamic_cast<X11Tap*>(tap.get());
    std::lock_guard lk(mu_);
    return t && t->enabled && !t->invalid;
  }
  void tap_invalidate(const h::EventTapRef& tap) override {
    std::lock_guard lk(mu_);
    if (auto* t = dynamic_cast<X11Tap*>(tap.get())) t->invalid = true;
    taps_.erase(std::remove(taps_.begin(), taps_.end(), tap), taps_.end());
  }
  void set_swallowable_keys(const h::SwallowableKeys& keys) override {
    KeyEngine* e = engine_();
    if (!e) return;
    e->set_swallowable(keys.all ? e->all_keycodes() : keys.keycodes);
  }

  uint64_t post(h::TapLocation, const h::EventRef& event) override {
    std::lock_guard post_lk(post_mu_);
    uint64_t ticket = ++tickets_;
    KeyEngine* e = engine_();
    if (!e || !event) return ticket;
    own_marker_.store(event->integer_field(h::kFieldSourceUserData));
    auto code = static_cast<uint16_t>(event->integer_field(h::kFieldKeyboardKeycode));
    switch (event->type()) {
      case h::kEventKeyDown:
        if (!event->unicode_string().empty()) {
          (void)e->type_text(core::u16_to_utf8(event->unicode_string()));
          break;
        }
        for (auto [flag, key] : kPostedModifiers) {
          if ((event->flags() & flag) && !key_down(key) && e->post_key(key, true).ok()) posted_mods_.push_back(key);
        }
        (void)e->post_key(code, true);
        break;
      case h::kEventKeyUp:
        if (!event->unicode_string().empty()) break;
        (void)e->post_key(code, false);
        for (uint16_t key : posted_mods_) (void)e->post_key(key, false);
        posted_mods_.clear();
        break;
      case h::kEventFlagsChanged: {
        if (code == kCapsLockKey) {
          (void)e->post_key(code, true);
          (void)e->post_key(code, false);
          break;
        }
        uint64_t bits = mac_modifier_bits(code);
        if (bits) (void)e->post_key(code, (event->flags() & bits & ~uint64_t{0xFFFF}) != 0);
        break;
      }
      default:  // the pointer is not on this desktop yet
        break;
    }
    return ticket;
  }
  uint64_t post_last_ticket() override { return tickets_.load(); }
  bool wait_processed(uint64_t, std::chrono::milliseconds) override {
    KeyEngine* e = engine_();
    return e && e->sync().ok();
  }

  h::EventSourceRef source_create(h::EventSourceState state) override {
    return std::make_shared<h::EventSource>(state, h::kKbdTypeANSI);
  }
  bool source_key_state(h::EventSourceState, uint16_t keycode) override { return key_down(keycode); }
  bool source_button_state(h::EventSourceState, uint32_t) override { return false; }
  h::Point cursor_location() override { return {}; }

  // From the engine's router thread: offers one key to the taps in chain
  // order; true when an active tap swallowed a key whose verdict counts.
  bool deliver(const KeyEvent& k) {
    {
      std::lock_guard lk(mu_);
      if (k.keycode != 0xFFFF) {
        if (k.down) held_.insert(k.keycode);
        else held_.erase(k.keycode);
      }
      if (k.keycode == kCapsLockKey && k.down) told_caps_ = (k.flags & h::kFlagCapsLock) != 0;
    }
    auto ev = std::make_shared<h::Event>();
    ev->set_type(k.type);
    ev->set_flags(k.flags);
    ev->set_timestamp(k.time);
    ev->set_integer_field(h::kFieldKeyboardKeycode, k.keycode);
    ev->set_integer_field(h::kFieldKeyboardType, h::kKbdTypeANSI);
    if (k.own) ev->set_integer_field(h::kFieldSourceUserData, own_marker_.load());
    return offer(ev, k.decides);
  }

  // A change of the lock that no Caps Lock key of this desktop reported
  // (another program set it): the flags-changed event the system sends.
  void caps_changed(bool on) {
    {
      std::lock_guard lk(mu_);
      if (told_caps_ == on) return;
      told_caps_ = on;
    }
    auto ev = std::make_shared<h::Event>();
    ev->set_type(h::kEventFlagsChanged);
    ev->set_flags(on ? h::kFlagCapsLock : 0);
    ev->set_timestamp(std::chrono::steady_clock::now());
    ev->set_integer_field(h::kFieldKeyboardKeycode, kCapsLockKey);
    offer(ev, false);
  }

 private:
  bool key_down(uint16_t keycode) {
    std::lock_guard lk(mu_);
    return held_.count(keycode) != 0;
  }

  bool offer(h::EventRef ev, bool decides) {
    std::vector<std::shared_ptr<X11Tap>> chain;
    {
      std::lock_guard lk(mu_);
      for (auto& t : taps_) {
        auto tap = std::static_pointer_cast<X11Tap>(t);
        if (tap->enabled && !tap->invalid && tap->loop && (tap->mask & (uint64_t{1} << ev->type())))
          chain.push_back(tap);
      }
    }
    for (auto& tap : chain) {
      uint32_t type = ev->type();
      if (tap->options == h::TapOptions::ListenOnly || !decides) {
        auto copy = std::make_shared<h::Event>(*ev);
        tap->loop->perform([tap, type, copy] { tap->callback(tap.get(), type, copy, tap->user_info); });
        continue;
      }
      // The tap's answer decides the key: wait for it, no longer than a
      // tap may take (the X thread has passed the key by then anyway).
      struct Answer {
        std::mutex mu;
        std::condition_variable cv;
        bool done = false;
        h::EventRef event;
      };
      auto answer = std::make_shared<Answer>();
      tap->loop->perform([tap, type, ev, answer] {
        auto r = tap->callback(tap.get(), type, ev, tap->user_info);
        std::lock_guard lk(answer->mu);
        answer->event = std::move(r);
        answer->done = true;
        answer->cv.notify_all();
      });
      std::unique_lock lk(answer->mu);
      if (!answer->cv.wait_for(lk, h::kTapCallbackLimit, [&] { return answer->done; })) return false;
      if (!answer->event) return true;
      ev = answer->event;
    }
    return false;
  }

  std::function<KeyEngine*()> engine_;
  std::mutex mu_;
  std::vector<h::EventTapRef> taps_;
  std::set<uint16_t> held_;
  bool told_caps_ = false;
  std::atomic<uint64_t> tickets_{0};
  std::atomic<int64_t> own_marker_{0};
  std::mutex post_mu_;                 // one poster at a time
  std::vector<uint16_t> posted_mods_;  // modifiers a posted press added, released with its key
};

class X11Layouts final : public h::LayoutService {
 public:
  explicit X11Layouts(std::function<KeyEngine*()> engine) : engine_(std::move(engine)) {}

  h::InputSourceRef current_input_source() override {
    KeyEngine* e = engine_();
    if (!e) return nullptr;
    auto names = e->layouts();
    auto group = e->current_layout();
    if (!names.ok() || !group.ok() || group.value() >= names->size()) return nullptr;
    auto src = std::make_shared<h::InputSource>();
    src->name = (*names)[group.value()];
    src->id = source_id(src->name, group.value());
    src->layout_data = std::make_shared<X11LayoutData>(group.value());
    return src;
  }
  bool select(const std::string& id) override {
    KeyEngine* e = engine_();
    if (!e) return false;
    auto names = e->layouts();
    if (!names.ok()) return false;
    for (uint32_t g = 0; g < names->size(); ++g) {
      if (source_id((*names)[g], g) == id) return e->select_layout(g).ok();
    }
    return false;
  }
  uint8_t hardware_type() override { return h::kKbdTypeANSI; }
  int32_t key_translate(const h::KeyLayoutData& layout, uint16_t keycode, uint16_t action, uint32_t modifier_state,
                        uint32_t, uint32_t options, uint32_t* dead_key_state, size_t max_len, size_t* actual_len,
                        char16_t* out) override {
    auto* data = dynamic_cast<const X11LayoutData*>(&layout);
    KeyEngine* e = engine_();
    if (!data || !e || !actual_len) return -50;
    uint64_t flags = 0;
    if (modifier_state & h::kUCModifierShift) flags |= h::kFlagShift;
    if (modifier_state & h::kUCModifierAlphaLock) flags |= h::kFlagCapsLock;
    if (modifier_state & h::kUCModifierOption) flags |= h::kFlagOption;
    if (modifier_state & h::kUCModifierControl) flags |= h::kFlagControl;
    // A key's release leaves a pending dead key as it is.
    uint32_t* dead = action == h::kUCKeyActionUp ? nullptr : dead_key_state;
    auto text = e->translate_key(keycode, flags, data->group, dead, (options & h::kUCKeyTranslateNoDeadKeysMask) != 0);
    if (!text.ok()) return -50;
    std::u16string u = core::utf8_to_u16(text.value());
    *actual_len = std::min(u.size(), max_len);
    if (out) std::copy_n(u.begin(), *actual_len, out);
    return 0;
  }
  int add_observer(h::LayoutChangeObserver fn) override {
    std::lock_guard lk(mu_);
    observers_[++next_] = std::move(fn);
    return next_;
  }
  void remove_observer(int token) override {
    std::lock_guard lk(mu_);
    observers_.erase(token);
  }
  void changed() {
    std::vector<h::LayoutChangeObserver> fns;
    {
      std::lock_guard lk(mu_);
      for (auto& [id, fn] : observers_) fns.push_back(fn);
    }
    for (auto& fn : fns) fn();
  }

 private:
  std::function<KeyEngine*()> engine_;
  std::mutex mu_;
  std::map<int, h::LayoutChangeObserver> observers_;
  int next_ = 0;
};

// Caps Lock through the IOKit-shaped calls: one service, one connection,
// the lock read from and set on the XKB state.
class X11CapsLock final : public h::CapsLockService {
 public:
  explicit X11CapsLock(std::function<KeyEngine*()> engine) : engine_(std::move(engine)) {}
  uint32_t get_matching_service(const std::string& class_name) override {
    return class_name == "IOHIDSystem" ? kIoHidSystem : 0;
  }
  int32_t service_open(uint32_t service, uint32_t, uint32_t* connection) override {
    if (service != kIoHidSystem || !connection) return kIoReturnBadArgument;
    *connection = kIoHidSystem;
    return h::kIOReturnSuccess;
  }
  void object_release(uint32_t) override {}
  int32_t get_modifier_lock_state(uint32_t connection, int selector, bool* state) override {
    KeyEngine* e = engine_();
    if (connection != kIoHidSystem || selector != h::kIOHIDCapsLockState || !state || !e) return kIoReturnBadArgument;
    auto on = e->caps_lock();
    if (!on.ok()) return h::kIOReturnNotPermitted;
    *state = on.value();
    return h::kIOReturnSuccess;
  }
  int32_t set_modifier_lock_state(uint32_t connection, int selector, bool state) override {
    KeyEngine* e = engine_();
    if (connection != kIoHidSystem || selector != h::kIOHIDCapsLockState || !e) return kIoReturnBadArgument;
    return e->set_caps_lock(state).ok() ? h::kIOReturnSuccess : h::kIOReturnNotPermitted;
  }

 private:
  std::function<KeyEngine*()> engine_;
};

class X11Desktop final : public h::Desktop, public KeySink {
 public:
  X11Desktop()
      : input_([this] { return engine_.get(); }),
        layouts_([this] { return engine_.get(); }),
        caps_lock_([this] { return engine_.get(); }) {}
  ~X11Desktop() override { engine_.reset(); }

  core::Status start(const std::string& display) {
    KeyEngine::Options o;
    o.display = display;
    auto e = KeyEngine::start(o, this);
    if (!e.ok()) return std::move(e).take_error();
    engine_ = std::move(e.value());
    return {};
  }
  KeyEngine* engine() { return engine_.get(); }

  std::string_view name() const override { return "x11"; }
  h::InputService& input() override { return input_; }
  h::LayoutService& layouts() override { return layouts_; }
  h::PasteboardService& pasteboard() override { return pasteboard_; }
  h::AccessibilityService& accessibility() override { return accessibility_; }
  h::WindowServerService& window_server() override { return window_server_; }
  h::DisplayService& displays() override { return displays_; }
  h::ScreenImageService& screen_images() override { return screen_images_; }
  h::NativeWindowService& native_windows() override { return native_windows_; }
  h::CapsLockService& caps_lock() override { return caps_lock_; }
  h::PermissionService& permissions() override { return permissions_; }

  // KeySink, on the engine's router thread.
  bool key(const KeyEvent& event) override { return input_.deliver(event); }
  void layout_changed(uint32_t) override { layouts_.changed(); }
  void caps_lock_changed(bool on) override { input_.caps_changed(on); }
  void note(const std::string& line) override { core::print_err("[x11] {}", line); }

 private:
  X11Input input_;
  X11Layouts layouts_;
  X11CapsLock caps_lock_;
  AbsentPasteboard pasteboard_;
  AbsentAccessibility accessibility_;
  AbsentWindowServer window_server_;
  AbsentDisplays displays_;
  AbsentScreenImages screen_images_;
  h::SimNativeWindows native_windows_;  // the program's own windows stay the model's for now
  X11Permissions permissions_;
  std::unique_ptr<KeyEngine> engine_;
};

core::Result<std::shared_ptr<h::Desktop>> make_x11_desktop(const std::string& display) {
  auto d = std::make_shared<X11Desktop>();
  if (auto s = d->start(display); !s.ok()) return std::move(s).take_error();
  return std::shared_ptr<h::Desktop>(d);
}

KeyEngine* x11_key_engine(h::Desktop& desktop) {
  auto* d = dynamic_cast<X11Desktop*>(&desktop);
  return d ? d->engine() : nullptr;
}

}  // namespace quillon::platform::x11
