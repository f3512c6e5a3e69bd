// The modal modes and their registry. A modal mode takes the keyboard while
// it is up: modal editing, power-user navigation, element hints, the window
// picker, the radial options picker, the app picker, mouse keys, scroll
// keys, the radial menu and highlight. Each implements
// ModalMode in its own module and joins the one ordered registry through the
// wiring (src/lib/wire_modes.cpp). The keyboard and its features ask the
// registry — is a mode active, who takes this text or character, close the
// modes — and never include a mode; a mode hands off to another by its name
// through the registry and never includes it either.
//
// Order: the registry keeps the modes in the order the wiring lists them.
// The key-press handler offers each key to their key maps in that order
// (modal_key_maps.h), and text, characters and Space releases go to the
// first active mode that takes them in that order too. The wiring lists the
// modes that own the keyboard as a layer first (highlight, then modal
// editing, which have no key map of their own), then the key maps' order:
// mouse keys, element hints, the window picker, the radial options picker,
// the app picker, power-user navigation, scroll keys.
//
// Threads: the registry is set at start-up (and per test) and read without
// a lock from any thread; a mode answers each call from any thread (its
// flags are atomics) and posts slow work to its own threads or the
// hook-worker pool. Key maps run on the dispatch thread inside a routing
// pass and must not block.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/clock.h"
#include "platform/macos/tap/key.h"

namespace quillon::settings {
struct Settings;
}

namespace quillon::keyboard {

struct KeyPressArgs;
struct KeyChord;

// Work a mode does ahead of its entry, asked for by the mode that launches
// it (power-user navigation asks element hints).
enum class ModePrepare : uint8_t {
  Warm,     // create what the entry shows (its overlay, its worker) now
  Read,     // read the window in front now
  Refresh,  // read the window in front unless it was read in the last second
  Cancel,   // drop a read in progress
  Trigger,  // the key that enters the mode was pressed now: its activation is timed from here
};

class ModalMode {
 public:
  enum class Kind : uint8_t {
    Layer,    // owns the keyboard as a layer: power-user navigation, modal editing, highlight
    Overlay,  // drawn over the screen and typed into: mouse keys, element hints, the pickers
    Other,    // the rest (scroll keys)
  };

  virtual ~ModalMode() = default;

  // The registry's key ("madness", "power_user", "element_hints", ...).
  virtual std::string_view name() const = 0;
  virtual Kind kind() const { return Kind::Other; }
  virtual bool active() const = 0;
  // Collecting typed text now (modal editing's query, highlight's input):
  // typed keys reach type_char as text.
  virtual bool takes_text() const { return false; }
  // The mode launched another mode that holds the keyboard meanwhile.
  virtual bool handed_off() const { return false; }
  // The mode has closed but work it started still runs (the app picker's
  // launch with its automatic login): the mode that launched it waits on.
  virtual bool working() const { return false; }

  // The mode's key map in the key-press handler (active or not: a map also
  // starts its mode by its shortcut). True claims (swallows) the key.
  virtual bool handle_key(const KeyPressArgs&, const settings::Settings&) { return false; }
  // A key and the character it types (none for Backspace or Return), handed
  // over by a key layer, the inverter or the Space layer; called only while
  // the mode is active. True when the mode took it.
  virtual bool type_char(platform::macos::Key, const std::optional<std::string>&, bool /*shift*/) { return false; }
  // A Space release that ended none of the keyboard's own holds.
  virtual void space_released() {}
  // A key released: true (and the record cleared) when it is the key that
  // holds the mode on.
  virtual bool hold_released(platform::macos::Key) { return false; }
  // A menu shown at the pointer (the radial menu) answers the key-press
  // handler's global rows for it: Escape while it is shown (every user),
  // and its own hold-or-toggle shortcut (a signed-in user, with that
  // press's settings). True claims (swallows) the key. Dispatch thread.
  virtual bool menu_escape(const KeyChord&) { return false; }
  virtual bool menu_shortcut(const KeyChord&, const settings::Settings&) { return false; }
  // The mode this one handed the keyboard to is ending by Escape (or its
  // own exit key): this one ends with it.
  virtual void handoff_escaped() {}

  virtual void prepare(ModePrepare) {}
  // A read asked for by prepare is still running.
  virtual bool preparing() const { return false; }

  // Entering and leaving (any thread but the dispatch thread; the mode takes
  // the application handle itself). `invoker` names the mode that handed
  // off to this one, empty when none; a mode entered by an invoker may leave
  // with it.
  virtual void enter(std::string_view invoker) = 0;
  virtual void exit() = 0;
  // Tears the mode down with everything it has open (for power-user
  // navigation: its sub-modes and the modes it launched); by default, exit.
  virtual void close() { exit(); }
};

using ModalModeList = std::vector<std::shared_ptr<ModalMode>>;

// Replaces the registry. Replaced lists are kept: a routing pass on another
// thread may still walk the old one.
void modal_modes_set(ModalModeList modes);
const ModalModeList& modal_modes();
// The names of `required` that are absent or out of order (each must come
// after the one required before it).
std::vector<std::string> modal_modes_missing(const std::vector<std::string_view>& required);

// The mode of that name, or null when it is not part of this build.
ModalMode* modal_mode(std::string_view name);
bool modal_mode_active(std::string_view name);
bool modal_modes_any_active();
bool modal_modes_any_active(ModalMode::Kind kind);
// The first active mode that collects typed text, or null.
ModalMode* modal_text_taker();
// Offers the key to the active modes in order; true when one took it.
bool modal_type_char(platform::macos::Key key, const std::optional<std::string>& ch, bool shift);
// Every active mode hears of a Space release.
void modal_space_released();
// An active mode has handed the keyboard to another.
bool modal_handoff_active();
// Tells every active mode that handed off that its launched mode ends by
// Escape.
void modal_handoff_escaped();
// Closes every registered mode of the given kinds (active or not), in order.
void modal_modes_close(std::initializer_list<ModalMode::Kind> kinds);

// What other features do when a mode that owns the keyboard as a layer
// takes it or gives it back (the chord engine forgets a pending chord):
// reactions each feature registers from its own wiring, so a mode names no
// other feature. The mode announces itself at the point of its entry and
// exit where the reactions must run; each reaction hears the mode's name.
// Set at start-up (and per test); run on the announcing mode's thread, in
// the order they were set.
struct ModeReaction {
  std::string name;  // the feature that reacts ("chords")
  std::function<void(std::string_view mode)> entered, left;
};
void mode_reactions_set(std::vector<ModeReaction> reactions);
const std::vector<ModeReaction>& mode_reactions();
void modal_mode_entered(std::string_view mode);
void modal_mode_left(std::string_view mode);

// The modes' serial channel: entries, exits and keys handed to a mode run on
// the hook-worker pool one after another in the order they were posted, so
// a mode sees them in the order they were typed.
void modal_serial_post(std::function<void()> job);

// The instant a mode's chord fired, stamped by the chord engine and taken
// (and cleared) by the next mode entry for its activation trace.
void mode_trigger_stamp(core::SteadyTime at);
std::optional<core::SteadyTime> mode_trigger_take();

}  // namespace quillon::keyboard
