#include "platform/x11/key_engine.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <xcb/xcb.h>
#include <xcb/xinput.h>
// xkb.h names a member `explicit`, which C++ reserves.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit
#include <xcb/xtest.h>
#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>

#include "core/thread.h"
#include "core/utf8.h"
#include "platform/host/event.h"
#include "platform/x11/key_names.h"
#include "platform/x11/spsc_ring.h"
#include "platform/x11/xcb_reply.h"
#include "platform/x11/xkb_keyboard.h"

namespace quillon::platform::x11 {

namespace h = quillon::platform::host;
using Clock = std::chrono::steady_clock;

namespace {

// A grabbed key's raw press waits this long for its grabbed press before it
// is reported as a key nobody holds (another client has that grab).
constexpr auto kPendingRawWait = std::chrono::milliseconds(20);
constexpr uint16_t kNoKeycode = 0xFFFF;
constexpr uint16_t kMacShiftLeft = 56;
constexpr uint16_t kMacCapsLock = 57;

// The grabs cover the key with Caps Lock and Num Lock (Mod2) on or off, and
// with Shift: a key typed with other modifiers held is no key to swallow.
constexpr uint32_t kGrabModifierSets[] = {
    0,
    XCB_MOD_MASK_LOCK,
    XCB_MOD_MASK_2,
    XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2,
    XCB_MOD_MASK_SHIFT,
    XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_LOCK,
    XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_2,
    XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2,
};
constexpr uint16_t kGrabModifierCount = sizeof kGrabModifierSets / sizeof kGrabModifierSets[0];

}  // namespace

// The items the threads hand each other (named, since Impl holds them).
namespace items {

enum class NoteKind : uint8_t { GrabHeld, QueueFull, XError, ConnectionLost, KeymapFailed };

struct RouterItem {
  enum class Kind : uint8_t { Key, Layout, CapsLock, Note };
  Kind kind = Kind::Key;
  KeyEvent event;
  uint32_t value = 0;
  NoteKind note = NoteKind::XError;
  uint32_t a = 0, b = 0;
};

struct Verdict {
  uint64_t serial = 0;
  bool swallow = false;
};

struct Echo {
  uint32_t x_keycode = 0;
  bool down = false;
  Clock::time_point deadline{};
};

struct GrabRequest {
  uint64_t seq = 0;
  std::vector<uint16_t> keycodes;
};

// The XKB events share one event code; the second byte tells them apart.
union XkbEvent {
  struct {
    uint8_t response_type;
    uint8_t xkbType;
    uint16_t sequence;
    xcb_timestamp_t time;
    uint8_t deviceID;
  } any;
  xcb_xkb_new_keyboard_notify_event_t new_keyboard_notify;
  xcb_xkb_map_notify_event_t map_notify;
  xcb_xkb_state_notify_event_t state_notify;
};

}  // namespace items

using namespace items;

namespace {

void signal_fd(int fd) {
  uint64_t one = 1;
  ssize_t r = write(fd, &one, sizeof one);
  (void)r;
}

void drain_fd(int fd) {
  uint64_t v;
  ssize_t r = read(fd, &v, sizeof v);
  (void)r;
}

std::string note_text(NoteKind kind, uint32_t a, uint32_t b) {
  switch (kind) {
    case NoteKind::GrabHeld:
      return "x11 keys: another client holds the grab of keycode " + std::to_string(a) + " with modifiers " +
             std::to_string(b) + "; that key passes unasked";
    case NoteKind::QueueFull: return "x11 keys: the router's queue was full; " + std::to_string(a) + " keys passed unreported";
    case NoteKind::XError:
      return "x11 keys: X error " + std::to_string(a) + " (request " + std::to_string(b) + ")";
    case NoteKind::ConnectionLost: return "x11 keys: the X connection is lost";
    case NoteKind::KeymapFailed: return "x11 keys: the new keymap did not load";
  }
  return {};
}

// Connects and checks what both connections need.
core::Result<xcb_connection_t*> connect(const std::string& display) {
  xcb_connection_t* c = xcb_connect(display.empty() ? nullptr : display.c_str(), nullptr);
  if (xcb_connection_has_error(c)) {
    xcb_disconnect(c);
    return core::err("cannot connect to the X display " + display);
  }
  auto fail = [&](std::string why) {
    xcb_disconnect(c);
    return core::err(std::move(why));
  };
  const xcb_query_extension_reply_t* xi = xcb_get_extension_data(c, &xcb_input_id);
  if (!xi || !xi->present) return fail("the X server lacks XInputExtension");
  XcbPtr<xcb_input_xi_query_version_reply_t> v(
      xcb_input_xi_query_version_reply(c, xcb_input_xi_query_version(c, 2, 2), nullptr));
  if (!v || v->major_version < 2 || (v->major_version == 2 && v->minor_version < 2))
    return fail("the X server lacks XInput 2.2");
  const xcb_query_extension_reply_t* xt = xcb_get_extension_data(c, &xcb_test_id);
  if (!xt || !xt->present) return fail("the X server lacks XTEST");
  if (!xkb_x11_setup_xkb_extension(c, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
                                   XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, nullptr, nullptr))
    return fail("the X server lacks XKEYBOARD");
  return c;
}

}  // namespace

struct KeyEngine::Impl {
  Options options;
  KeySink* sink = nullptr;

  // Shared between the threads: rings, wake-ups and counters only.
  SpscRing<RouterItem, 4096> to_router;
  SpscRing<Verdict, 256> verdicts;
  SpscRing<Echo, 1024> echoes;
  int x_wake_fd = -1, verdict_fd = -1, router_fd = -1;
  std::atomic<GrabRequest*> grab_request{nullptr};
  std::atomic<uint64_t> grabs_asked{0}, grabs_applied{0};
  std::atomic<uint64_t> router_done{0};
  std::atomic<uint64_t> keymap_generation{0};
  std::atomic<uint64_t> dropped{0};
  std::atomic<bool> stopping{false};
  std::atomic<uint64_t> n_decisions{0}, n_swallowed{0}, n_missed{0}, n_behind{0}, n_own{0};
  std::atomic<int64_t> last_verdict_ns{0};

  // The X thread's own.
  xcb_connection_t* xc = nullptr;
  xcb_window_t root = 0;
  uint8_t xkb_event_base = 0;
  int xtest_device = -1;
  xcb_input_device_id_t master_keyboard = XCB_INPUT_DEVICE_ALL_MASTER;
  std::unique_ptr<XkbKeyboard> keyboard;
  std::vector<uint16_t> wanted;   // virtual key codes asked for
  std::vector<uint32_t> grabbed;  // X keycodes grabbed now
  std::vector<Echo> expected;     // echoes not met yet, oldest first
  struct PendingRaw {
    bool set = false;
    uint32_t x_keycode = 0;
    bool own = false;
    Clock::time_point at{};
  } pending;
  uint64_t serial = 0;
  uint64_t held_device = 0;  // device bits of the modifier keys held
  bool behind = false;
  uint32_t last_group = 0;
  bool last_caps = false;

  // The control connection, for the other threads.
  std::mutex control_mu;
  xcb_connection_t* cc = nullptr;
  xcb_window_t control_root = 0;
  std::unique_ptr<XkbKeyboard> control_keyboard;
  uint64_t control_generation = ~0ull;
  size_t scratch_next = 0;

  core::NamedThread x_thread, router_thread;

  ~Impl() {
    if (auto* r = grab_request.exchange(nullptr)) delete r;
    if (xc) xcb_disconnect(xc);
    if (cc) xcb_disconnect(cc);
    for (int fd : {x_wake_fd, verdict_fd, router_fd})
      if (fd >= 0) close(fd);
  }

  // ---- X thread ----

  void push_router(const RouterItem& item) {
    if (!to_router.push(item)) {
      dropped.fetch_add(1, std::memory_order_relaxed);
      return;
    }
    signal_fd(router_fd);
  }

  void push_note(NoteKind kind, uint32_t a = 0, uint32_t b = 0) {
    RouterItem item;
    item.kind = RouterItem::Kind::Note;
    item.note = kind;
    item.a = a;
    item.b = b;
    push_router(item);
  }

  bool match_echo(uint32_t x_keycode, bool down, int sourceid) {
    Echo e;
    while (echoes.pop(e)) {
      if (expected.size() < expected.capacity()) expected.push_back(e);
    }
    auto now = Clock::now();
    expected.erase(std::remove_if(expected.begin(), expected.end(), [&](const Echo& x) { return x.deadline < now; }),
                   expected.end());
    if (xtest_device >= 0 && sourceid != xtest_device) return false;
    for (auto it = expected.begin(); it != expected.end(); ++it) {
      if (it->x_keycode == x_keycode && it->down == down) {
        expected.erase(it);
        return true;
      }
    }
    return false;
  }

  bool is_grabbed(uint32_t x_keycode) const {
    return std::find(grabbed.begin(), grabbed.end(), x_keycode) != grabbed.end();
  }

  // Reports one key to the router; its serial.
  uint64_t emit(uint32_t x_keycode, bool down, bool own, bool decides, Clock::time_point at) {
    KeyEvent ev;
    auto mac = keyboard->mac_keycode(x_keycode);
    ev.keycode = mac ? *mac : kNoKeycode;
    ev.x_keycode = x_keycode;
    ev.down = down;
    ev.own = own;
    ev.decides = decides;
    ev.time = at;
    constexpr uint64_t kGeneric = h::kFlagShift | h::kFlagControl | h::kFlagOption | h::kFlagCommand;
    uint64_t flags = keyboard->mac_flags();
    if (mac && is_flags_key(*mac)) {
      // The server's state may not have taken this key yet: the held
      // modifiers come from the keys themselves.
      ev.type = h::kEventFlagsChanged;
      uint64_t device = mac_modifier_bits(*mac) & ~kGeneric;
      held_device = down ? (held_device | device) : (held_device & ~device);
      flags &= ~kGeneric;
      if (*mac == kMacCapsLock && down) flags ^= h::kFlagCapsLock;  // the lock as it now stands
    } else {
      ev.type = down ? h::kEventKeyDown : h::kEventKeyUp;
    }
    uint64_t held = held_device;
    for (uint16_t k : {uint16_t{54}, uint16_t{55}, uint16_t{56}, uint16_t{58}, uint16_t{59}, uint16_t{60},
                       uint16_t{61}, uint16_t{62}}) {
      uint64_t bits = mac_modifier_bits(k);
      if (held_device & bits & ~kGeneric) held |= bits & kGeneric;
    }
    ev.flags = flags | held;
    ev.serial = ++serial;
    RouterItem item;
    item.kind = RouterItem::Kind::Key;
    item.event = ev;
    push_router(item);
    return ev.serial;
  }

  void flush_pending() {
    if (!pending.set) return;
    pending.set = false;
    emit(pending.x_keycode, true, pending.own, false, pending.at);
  }

  void on_raw(uint32_t x_keycode, bool down, int sourceid) {
    flush_pending();
    auto now = Clock::now();
    bool own = match_echo(x_keycode, down, sourceid);
    if (down && is_grabbed(x_keycode)) {
      pending = {true, x_keycode, own, now};
      return;
    }
    emit(x_keycode, down, own, false, now);
  }

  void replay(xcb_input_device_id_t device) {
    xcb_input_xi_allow_events(xc, XCB_CURRENT_TIME, device, XCB_INPUT_EVENT_MODE_REPLAY_DEVICE, 0, 0);
    xcb_flush(xc);
  }

  void on_grabbed_press(const xcb_input_key_press_event_t* kp) {
    xcb_input_device_id_t device = kp->deviceid;
    if (!pending.set || pending.x_keycode != kp->detail) {
      // Its raw press was reported already (or never came): nobody asks.
      flush_pending();
      replay(device);
      return;
    }
    PendingRaw raw = pending;
    pending.set = false;
    if (raw.own) {
      n_own.fetch_add(1, std::memory_order_relaxed);
      replay(device);
      emit(raw.x_keycode, true, true, false, raw.at);
      return;
    }
    if (behind && router_done.load(std::memory_order_acquire) >= serial) behind = false;
    if (behind) {
      n_behind.fetch_add(1, std::memory_order_relaxed);
      replay(device);
      emit(raw.x_keycode, true, false, false, raw.at);
      return;
    }
    n_decisions.fetch_add(1, std::memory_order_relaxed);
    uint64_t s = emit(raw.x_keycode, true, false, true, raw.at);
    auto deadline = raw.at + options.deadline;
    bool answered = false, swallow = false;
    for (;;) {
      Verdict v;
      while (verdicts.pop(v)) {
        if (v.serial == s) {
          answered = true;
          swallow = v.swallow;
        }
      }
      if (answered) break;
      auto left = deadline - Clock::now();
      if (left <= Clock::duration::zero()) break;
      auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
      struct timespec ts{static_cast<time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)};
      pollfd p{verdict_fd, POLLIN, 0};
      if (ppoll(&p, 1, &ts, nullptr) > 0) drain_fd(verdict_fd);
    }
    if (answered && swallow) {
      n_swallowed.fetch_add(1, std::memory_order_relaxed);
      xcb_input_xi_ungrab_device(xc, XCB_CURRENT_TIME, device);
      xcb_flush(xc);
    } else {
      if (!answered) {
        n_missed.fetch_add(1, std::memory_order_relaxed);
        behind = true;
      }
      replay(device);
    }
    last_verdict_ns.store(Clock::now().time_since_epoch().count(), std::memory_order_release);
  }

  void ungrab_all() {
    for (uint32_t kc : grabbed) {
      xcb_input_xi_passive_ungrab_device(xc, root, kc, master_keyboard, kGrabModifierCount,
                                         XCB_INPUT_GRAB_TYPE_KEYCODE, kGrabModifierSets);
    }
    grabbed.clear();
  }

  void regrab() {
    ungrab_all();
    uint32_t mask = XCB_INPUT_XI_EVENT_MASK_KEY_PRESS | XCB_INPUT_XI_EVENT_MASK_KEY_RELEASE;
    std::vector<std::pair<uint32_t, xcb_input_xi_passive_grab_device_cookie_t>> cookies;
    for (uint16_t mac : wanted) {
      auto kc = keyboard->x_keycode(mac);
      if (!kc || std::find(grabbed.begin(), grabbed.end(), *kc) != grabbed.end()) continue;
      grabbed.push_back(*kc);
      cookies.emplace_back(*kc, xcb_input_xi_passive_grab_device(
                                    xc, XCB_CURRENT_TIME, root, XCB_NONE, *kc, master_keyboard,
                                    kGrabModifierCount, 1, XCB_INPUT_GRAB_TYPE_KEYCODE, XCB_INPUT_GRAB_MODE_22_SYNC,
                                    XCB_INPUT_GRAB_MODE_22_ASYNC, 0, &mask, kGrabModifierSets));
    }
    for (auto& [kc, cookie] : cookies) {
      XcbPtr<xcb_input_xi_passive_grab_device_reply_t> r(xcb_input_xi_passive_grab_device_reply(xc, cookie, nullptr));
      if (!r) continue;
      const xcb_input_grab_modifier_info_t* failed = xcb_input_xi_passive_grab_device_modifiers(r.get());
      for (int i = 0; i < xcb_input_xi_passive_grab_device_modifiers_length(r.get()); ++i)
        push_note(NoteKind::GrabHeld, kc, failed[i].modifiers);
    }
    xcb_flush(xc);
  }

  void apply_grab_request() {
    GrabRequest* r = grab_request.exchange(nullptr, std::memory_order_acq_rel);
    if (!r) return;
    wanted = std::move(r->keycodes);
    uint64_t seq = r->seq;
    delete r;
    regrab();
    grabs_applied.store(seq, std::memory_order_release);
  }

  void reload_keyboard() {
    auto k = XkbKeyboard::load(xc);
    if (!k.ok()) {
      push_note(NoteKind::KeymapFailed);
      return;
    }
    keyboard = std::move(k.value());
    keymap_generation.fetch_add(1, std::memory_order_release);
    regrab();
  }

  void on_xkb(const XkbEvent* e) {
    if (e->any.deviceID != keyboard->device_id()) return;
    switch (e->any.xkbType) {
      case XCB_XKB_NEW_KEYBOARD_NOTIFY:
        if (e->new_keyboard_notify.changed & XCB_XKB_NKN_DETAIL_KEYCODES) reload_keyboard();
        break;
      case XCB_XKB_MAP_NOTIFY: reload_keyboard(); break;
      case XCB_XKB_STATE_NOTIFY: {
        const auto& s = e->state_notify;
        keyboard->update_state(s.baseMods, s.latchedMods, s.lockedMods, s.baseGroup, s.latchedGroup, s.lockedGroup);
        uint32_t g = keyboard->group();
        bool caps = keyboard->caps_lock();
        if (g != last_group) {
          last_group = g;
          RouterItem item;
          item.kind = RouterItem::Kind::Layout;
          item.value = g;
          push_router(item);
        }
        if (caps != last_caps) {
          last_caps = caps;
          RouterItem item;
          item.kind = RouterItem::Kind::CapsLock;
          item.value = caps;
          push_router(item);
        }
        break;
      }
      default: break;
    }
  }

  void handle(xcb_generic_event_t* ev) {
    uint8_t type = ev->response_type & 0x7f;
    if (type == 0) {
      auto* err = reinterpret_cast<xcb_generic_error_t*>(ev);
      push_note(NoteKind::XError, err->error_code, err->major_code);
      return;
    }
    if (type == XCB_GE_GENERIC) {
      auto* ge = reinterpret_cast<xcb_ge_generic_event_t*>(ev);
      if (ge->extension != xcb_get_extension_data(xc, &xcb_input_id)->major_opcode) return;
      switch (ge->event_type) {
        case XCB_INPUT_RAW_KEY_PRESS:
        case XCB_INPUT_RAW_KEY_RELEASE: {
          auto* raw = reinterpret_cast<xcb_input_raw_key_press_event_t*>(ev);
          on_raw(raw->detail, ge->event_type == XCB_INPUT_RAW_KEY_PRESS, raw->sourceid);
          break;
        }
        case XCB_INPUT_KEY_PRESS: on_grabbed_press(reinterpret_cast<xcb_input_key_press_event_t*>(ev)); break;
        default: break;
      }
      return;
    }
    if (type == xkb_event_base) on_xkb(reinterpret_cast<XkbEvent*>(ev));
  }

  void x_loop() {
    int xfd = xcb_get_file_descriptor(xc);
    while (!stopping.load(std::memory_order_acquire)) {
      apply_grab_request();
      while (XcbPtr<xcb_generic_event_t> ev{xcb_poll_for_event(xc)}) handle(ev.get());
      if (xcb_connection_has_error(xc)) {
        push_note(NoteKind::ConnectionLost);
        break;
      }
      if (uint64_t d = dropped.exchange(0)) push_note(NoteKind::QueueFull, static_cast<uint32_t>(d));
      int timeout = -1;
      if (pending.set) {
        auto left = pending.at + kPendingRawWait - Clock::now();
        if (left <= Clock::duration::zero()) {
          flush_pending();
          continue;
        }
        timeout = static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(left).count());
      }
      pollfd p[2] = {{xfd, POLLIN, 0}, {x_wake_fd, POLLIN, 0}};
      if (poll(p, 2, timeout) > 0 && (p[1].revents & POLLIN)) drain_fd(x_wake_fd);
    }
    flush_pending();
    ungrab_all();
    xcb_flush(xc);
  }

  // ---- router thread ----

  void router_loop() {
    for (;;) {
      RouterItem item;
      bool any = false;
      while (to_router.pop(item)) {
        any = true;
        switch (item.kind) {
          case RouterItem::Kind::Key: {
            bool swallow = sink->key(item.event);
            if (item.event.decides) {
              verdicts.push({item.event.serial, swallow});
              signal_fd(verdict_fd);
            }
            router_done.store(item.event.serial, std::memory_order_release);
            break;
          }
          case RouterItem::Kind::Layout: sink->layout_changed(item.value); break;
          case RouterItem::Kind::CapsLock: sink->caps_lock_changed(item.value != 0); break;
          case RouterItem::Kind::Note: sink->note(note_text(item.note, item.a, item.b)); break;
        }
      }
      if (!any && stopping.load(std::memory_order_acquire)) return;
      pollfd p{router_fd, POLLIN, 0};
      if (poll(&p, 1, any ? 0 : -1) > 0) drain_fd(router_fd);
    }
  }

  // ---- control connection (under control_mu) ----

  core::Status control_keyboard_current() {
    uint64_t gen = keymap_generation.load(std::memory_order_acquire);
    if (!control_keyboard || gen != control_generation) {
      auto k = XkbKeyboard::load(cc);
      if (!k.ok()) return std::move(k).take_error();
      control_keyboard = std::move(k.value());
      control_generation = gen;
    }
    XcbPtr<xcb_xkb_get_state_reply_t> s(xcb_xkb_get_state_reply(cc, xcb_xkb_get_state(cc, XCB_XKB_ID_USE_CORE_KBD), nullptr));
    if (!s) return core::err("XKB: the keyboard state did not load");
    control_keyboard->update_state(s->baseMods, s->latchedMods, s->lockedMods, s->baseGroup, s->latchedGroup,
                                   s->lockedGroup);
    return {};
  }

  void post_x(uint32_t x_keycode, bool down) {
    echoes.push({x_keycode, down, Clock::now() + kEchoDeadline});
    xcb_test_fake_input(cc, down ? XCB_KEY_PRESS : XCB_KEY_RELEASE, static_cast<uint8_t>(x_keycode), XCB_CURRENT_TIME,
                        XCB_NONE, 0, 0, 0);
  }

  core::Status sync_control() {
    XcbPtr<xcb_get_input_focus_reply_t> r(xcb_get_input_focus_reply(cc, xcb_get_input_focus(cc), nullptr));
    if (!r) return core::err("the X connection is lost");
    return {};
  }

  core::Status map_keycode(uint32_t kc, xcb_keysym_t sym) {
    XcbPtr<xcb_get_keyboard_mapping_reply_t> m(
        xcb_get_keyboard_mapping_reply(cc, xcb_get_keyboard_mapping(cc, static_cast<uint8_t>(kc), 1), nullptr));
    if (!m) return core::err("the keyboard mapping did not load");
    std::vector<xcb_keysym_t> syms(m->keysyms_per_keycode, sym);
    xcb_change_keyboard_mapping(cc, 1, static_cast<uint8_t>(kc), m->keysyms_per_keycode, syms.data());
    return {};
  }
};

KeyEngine::KeyEngine(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

core::Result<std::unique_ptr<KeyEngine>> KeyEngine::start(const Options& options, KeySink* sink) {
  auto impl = std::make_unique<Impl>();
  impl->options = options;
  impl->sink = sink;
  impl->x_wake_fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  impl->verdict_fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  impl->router_fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (impl->x_wake_fd < 0 || impl->verdict_fd < 0 || impl->router_fd < 0) return core::err("eventfd failed");
  impl->expected.reserve(1024);

  auto xc = connect(options.display);
  if (!xc.ok()) return std::move(xc).take_error();
  impl->xc = xc.value();
  auto cc = connect(options.display);
  if (!cc.ok()) return std::move(cc).take_error();
  impl->cc = cc.value();
  impl->root = xcb_setup_roots_iterator(xcb_get_setup(impl->xc)).data->root;
  impl->control_root = xcb_setup_roots_iterator(xcb_get_setup(impl->cc)).data->root;
  impl->xkb_event_base = xcb_get_extension_data(impl->xc, &xcb_xkb_id)->first_event;

  auto kb = XkbKeyboard::load(impl->xc);
  if (!kb.ok()) return std::move(kb).take_error();
  impl->keyboard = std::move(kb.value());
  impl->last_group = impl->keyboard->group();
  impl->last_caps = impl->keyboard->caps_lock();

  // The XKB notifications that keep the keymap and state current.
  uint16_t events = XCB_XKB_EVENT_TYPE_NEW_KEYBOARD_NOTIFY | XCB_XKB_EVENT_TYPE_MAP_NOTIFY |
                    XCB_XKB_EVENT_TYPE_STATE_NOTIFY;
  uint16_t map_parts = XCB_XKB_MAP_PART_KEY_TYPES | XCB_XKB_MAP_PART_KEY_SYMS | XCB_XKB_MAP_PART_MODIFIER_MAP |
                       XCB_XKB_MAP_PART_EXPLICIT_COMPONENTS | XCB_XKB_MAP_PART_KEY_ACTIONS |
                       XCB_XKB_MAP_PART_VIRTUAL_MODS | XCB_XKB_MAP_PART_VIRTUAL_MOD_MAP;
  uint16_t state_parts = XCB_XKB_STATE_PART_MODIFIER_BASE | XCB_XKB_STATE_PART_MODIFIER_LATCH |
                         XCB_XKB_STATE_PART_MODIFIER_LOCK | XCB_XKB_STATE_PART_GROUP_BASE |
                         XCB_XKB_STATE_PART_GROUP_LATCH | XCB_XKB_STATE_PART_GROUP_LOCK;
  xcb_xkb_select_events_details_t details{};
  details.affectNewKeyboard = XCB_XKB_NKN_DETAIL_KEYCODES;
  details.newKeyboardDetails = XCB_XKB_NKN_DETAIL_KEYCODES;
  details.affectState = state_parts;
  details.stateDetails = state_parts;
  XcbPtr<xcb_generic_error_t> e(xcb_request_check(
      impl->xc, xcb_xkb_select_events_aux_checked(impl->xc, static_cast<xcb_xkb_device_spec_t>(impl->keyboard->device_id()),
                                                  events, 0, 0, map_parts, map_parts, &details)));
  if (e) return core::err("XKB: selecting its events failed");

  // Raw key events of every master keyboard, on the root window.
  struct {
    xcb_input_event_mask_t head;
    uint32_t mask;
  } raw{{XCB_INPUT_DEVICE_ALL_MASTER, 1}, XCB_INPUT_XI_EVENT_MASK_RAW_KEY_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_KEY_RELEASE};
  e.reset(xcb_request_check(impl->xc, xcb_input_xi_select_events_checked(impl->xc, impl->root, 1, &raw.head)));
  if (e) return core::err("XInput: selecting raw key events failed");

  // The XTEST keyboard: only its keys can be the program's own.
  XcbPtr<xcb_input_xi_query_device_reply_t> devices(
      xcb_input_xi_query_device_reply(impl->xc, xcb_input_xi_query_device(impl->xc, XCB_INPUT_DEVICE_ALL), nullptr));
  if (devices) {
    for (auto it = xcb_input_xi_query_device_infos_iterator(devices.get()); it.rem; xcb_input_xi_device_info_next(&it)) {
      std::string name(xcb_input_xi_device_info_name(it.data),
                       static_cast<size_t>(xcb_input_xi_device_info_name_length(it.data)));
      if (name == "Virtual core XTEST keyboard") impl->xtest_device = it.data->deviceid;
      if (it.data->type == XCB_INPUT_DEVICE_TYPE_MASTER_KEYBOARD && impl->master_keyboard == XCB_INPUT_DEVICE_ALL_MASTER)
        impl->master_keyboard = it.data->deviceid;
    }
  }
  xcb_flush(impl->xc);

  Impl* p = impl.get();
  auto router = core::spawn_thread("x11-router", core::kDefaultThreadStack, [p] { p->router_loop(); });
  if (!router.ok()) return core::err("x11 keys: " + router.error());
  impl->router_thread = std::move(router.value());
  auto xt = core::spawn_thread("x11-keys", core::kDefaultThreadStack, [p] {
    core::PreciseTimers precise;
    p->x_loop();
  });
  if (!xt.ok()) {
    p->stopping.store(true);
    signal_fd(p->router_fd);
    p->router_thread.join();
    return core::err("x11 keys: " + xt.error());
  }
  impl->x_thread = std::move(xt.value());
  return std::unique_ptr<KeyEngine>(new KeyEngine(std::move(impl)));
}

KeyEngine::~KeyEngine() {
  impl_->stopping.store(true, std::memory_order_release);
  signal_fd(impl_->x_wake_fd);
  if (impl_->x_thread.joinable()) impl_->x_thread.join();
  signal_fd(impl_->router_fd);
  if (impl_->router_thread.joinable()) impl_->router_thread.join();
}

void KeyEngine::set_swallowable(const std::vector<uint16_t>& keycodes) {
  auto* r = new GrabRequest{impl_->grabs_asked.fetch_add(1) + 1, keycodes};
  if (auto* old = impl_->grab_request.exchange(r, std::memory_order_acq_rel)) delete old;
  signal_fd(impl_->x_wake_fd);
}

bool KeyEngine::wait_grabs_applied(std::chrono::milliseconds limit) {
  uint64_t want = impl_->grabs_asked.load();
  auto end = Clock::now() + limit;
  while (impl_->grabs_applied.load(std::memory_order_acquire) < want) {
    if (Clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

core::Status KeyEngine::post_key(uint16_t keycode, bool down) {
  std::lock_guard lk(impl_->control_mu);
  if (auto s = impl_->control_keyboard_current(); !s.ok()) return s;
  auto kc = impl_->control_keyboard->x_keycode(keycode);
  if (!kc) return core::err("no X key for virtual key code " + std::to_string(keycode));
  impl_->post_x(*kc, down);
  xcb_flush(impl_->cc);
  return {};
}

core::Status KeyEngine::sync() {
  std::lock_guard lk(impl_->control_mu);
  return impl_->sync_control();
}

std::vector<uint16_t> KeyEngine::all_keycodes() {
  std::lock_guard lk(impl_->control_mu);
  std::vector<uint16_t> out;
  if (!impl_->control_keyboard_current().ok()) return out;
  for (uint16_t code = 0; code < 128; ++code) {
    if (impl_->control_keyboard->x_keycode(code)) out.push_back(code);
  }
  return out;
}

core::Status KeyEngine::type_text(std::string_view utf8) {
  std::lock_guard lk(impl_->control_mu);
  Impl& m = *impl_;
  if (auto s = m.control_keyboard_current(); !s.ok()) return s;
  XkbKeyboard& kb = *m.control_keyboard;
  auto shift = kb.x_keycode(kMacShiftLeft);
  std::vector<uint32_t> free = kb.free_keycodes();
  std::vector<uint32_t> mapped;  // scratch keycodes mapped in this round
  auto restore = [&]() -> core::Status {
    if (mapped.empty()) return {};
    if (auto s = m.sync_control(); !s.ok()) return s;
    std::this_thread::sleep_for(kScratchHold);
    for (uint32_t kc : mapped) {
      if (auto s = m.map_keycode(kc, XCB_NO_SYMBOL); !s.ok()) return s;
    }
    mapped.clear();
    return m.sync_control();
  };
  for (char32_t ch : core::utf8_to_u32(utf8)) {
    if (ch == U'\n') ch = U'\r';
    std::optional<KeyStroke> stroke = kb.stroke_for(ch);
    if (stroke && stroke->shift && !shift) stroke.reset();
    if (stroke) {
      if (stroke->shift) m.post_x(*shift, true);
      m.post_x(stroke->x_keycode, true);
      m.post_x(stroke->x_keycode, false);
      if (stroke->shift) m.post_x(*shift, false);
      continue;
    }
    if (free.empty()) return core::err("no free keycode to type a character the layout lacks");
    if (mapped.size() == free.size()) {
      if (auto s = restore(); !s.ok()) return s;
    }
    uint32_t kc = free[m.scratch_next++ % free.size()];
    if (auto s = m.map_keycode(kc, xkb_utf32_to_keysym(ch)); !s.ok()) return s;
    mapped.push_back(kc);
    m.post_x(kc, true);
    m.post_x(kc, false);
  }
  xcb_flush(m.cc);
  if (auto s = restore(); !s.ok()) return s;
  return m.sync_control();
}

core::Result<std::vector<std::string>> KeyEngine::layouts() {
  std::lock_guard lk(impl_->control_mu);
  if (auto s = impl_->control_keyboard_current(); !s.ok()) return std::move(s).take_error();
  return impl_->control_keyboard->layout_names();
}

core::Result<uint32_t> KeyEngine::current_layout() {
  std::lock_guard lk(impl_->control_mu);
  if (auto s = impl_->control_keyboard_current(); !s.ok()) return std::move(s).take_error();
  return impl_->control_keyboard->group();
}

core::Status KeyEngine::select_layout(uint32_t group) {
  std::lock_guard lk(impl_->control_mu);
  if (auto s = impl_->control_keyboard_current(); !s.ok()) return s;
  if (group >= impl_->control_keyboard->layout_names().size())
    return core::err("no layout " + std::to_string(group));
  xcb_xkb_latch_lock_state(impl_->cc, XCB_XKB_ID_USE_CORE_KBD, 0, 0, 1, static_cast<uint8_t>(group), 0, 0, 0);
  return impl_->sync_control();
}

core::Result<std::string> KeyEngine::key_text(uint16_t keycode, uint64_t flags, uint32_t group) {
  std::lock_guard lk(impl_->control_mu);
  if (auto s = impl_->control_keyboard_current(); !s.ok()) return std::move(s).take_error();
  auto kc = impl_->control_keyboard->x_keycode(keycode);
  if (!kc) return core::err("no X key for virtual key code " + std::to_string(keycode));
  return impl_->control_keyboard->key_text(*kc, flags, group);
}

namespace {

// XKB's dead keysyms, and the characters of the common ones on their own.
bool is_dead_keysym(uint32_t sym) { return sym >= 0xfe50 && sym <= 0xfe93; }

std::string dead_key_character(uint32_t sym) {
  switch (sym) {
    case 0xfe50: return "`";   // dead_grave
    case 0xfe51: return "\u00b4";  // dead_acute
    case 0xfe52: return "^";   // dead_circumflex
    case 0xfe53: return "~";   // dead_tilde
    case 0xfe57: return "\u00a8";  // dead_diaeresis
    case 0xfe58: return "\u02da";  // dead_abovering
    case 0xfe5b: return "\u00b8";  // dead_cedilla
    default: return {};
  }
}

}  // namespace

core::Result<std::string> KeyEngine::translate_key(uint16_t keycode, uint64_t flags, uint32_t group, uint32_t* dead,
                                                   bool no_dead_keys) {
  std::lock_guard lk(impl_->control_mu);
  if (auto s = impl_->control_keyboard_current(); !s.ok()) return std::move(s).take_error();
  XkbKeyboard& kb = *impl_->control_keyboard;
  auto kc = kb.x_keycode(keycode);
  if (!kc) return core::err("no X key for virtual key code " + std::to_string(keycode));
  uint32_t sym = kb.key_sym(*kc, flags, group);
  if (dead && *dead != 0) {
    uint32_t pending = *dead;
    *dead = 0;
    if (auto composed = kb.compose(pending, sym)) return *composed;
    return dead_key_character(pending) +
           (is_dead_keysym(sym) ? dead_key_character(sym) : kb.key_text(*kc, flags, group));
  }
  if (is_dead_keysym(sym)) {
    if (dead && !no_dead_keys) {
      *dead = sym;
      return std::string();
    }
    return dead_key_character(sym);
  }
  return kb.key_text(*kc, flags, group);
}

core::Result<bool> KeyEngine::caps_lock() {
  std::lock_guard lk(impl_->control_mu);
  if (auto s = impl_->control_keyboard_current(); !s.ok()) return std::move(s).take_error();
  return impl_->control_keyboard->caps_lock();
}

core::Status KeyEngine::set_caps_lock(bool on) {
  std::lock_guard lk(impl_->control_mu);
  xcb_xkb_latch_lock_state(impl_->cc, XCB_XKB_ID_USE_CORE_KBD, XCB_MOD_MASK_LOCK, on ? XCB_MOD_MASK_LOCK : 0, 0, 0, 0,
                           0, 0);
  return impl_->sync_control();
}

KeyEngineStats KeyEngine::stats() const {
  KeyEngineStats s;
  s.decisions = impl_->n_decisions.load();
  s.swallowed = impl_->n_swallowed.load();
  s.missed_deadlines = impl_->n_missed.load();
  s.passed_behind = impl_->n_behind.load();
  s.own_replayed = impl_->n_own.load();
  s.last_verdict = core::SteadyTime(Clock::duration(impl_->last_verdict_ns.load(std::memory_order_acquire)));
  return s;
}

}  // namespace quillon::platform::x11
