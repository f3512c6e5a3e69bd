// Host model of the keyboard input sources (Text Input Sources), the key
// layout data and its translation of key code + modifiers + dead-key state to
// text (the role UCKeyTranslate plays), the keyboard hardware type, and the
// notification that the selected input source changed.
//
// Two layouts exist: "com.apple.keylayout.US" (U.S., the default) and
// "com.apple.keylayout.German" (German, with the dead keys ^ ´ ` and Option-N
// ~). The U.S. layout has the Option dead keys ´ (E), ` (`), ˆ (I), ˜ (N) and
// ¨ (U). Any thread; observers run on the thread that changes the selection.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace quillon::platform::host {

// The key layout data of one layout (the "uchr" data), as a desktop made it;
// only that desktop translates with it.
struct KeyLayoutData {
  virtual ~KeyLayoutData() = default;
};
using KeyLayoutDataRef = std::shared_ptr<const KeyLayoutData>;

struct InputSource {
  std::string id;    // e.g. "com.apple.keylayout.US"
  std::string name;  // e.g. "U.S."
  KeyLayoutDataRef layout_data;
};
using InputSourceRef = std::shared_ptr<const InputSource>;

inline constexpr char kLayoutUS[] = "com.apple.keylayout.US";
inline constexpr char kLayoutGerman[] = "com.apple.keylayout.German";

// TISCopyCurrentKeyboardLayoutInputSource: null when there is none.
InputSourceRef copy_current_keyboard_layout_input_source();
// Selects a layout by id; notifies the observers when the selection changed.
// False for an unknown id.
bool keyboard_layout_select(const std::string& id);
// Failure injection: while on, there is no current input source.
void keyboard_layout_withhold_current(bool on);

// Keyboard hardware types (LMGetKbdType values) and KBGetLayoutType codes.
inline constexpr uint8_t kKbdTypeANSI = 40;
inline constexpr uint8_t kKbdTypeISO = 41;
inline constexpr uint8_t kKbdTypeJIS = 42;
inline constexpr uint32_t kKeyboardANSI = 0x414E5349;  // 'ANSI'
inline constexpr uint32_t kKeyboardISO = 0x49534F20;   // 'ISO '
inline constexpr uint32_t kKeyboardJIS = 0x4A495320;   // 'JIS '
uint8_t keyboard_hardware_type();  // LMGetKbdType
void keyboard_hardware_set_type(uint8_t type);
uint32_t keyboard_get_layout_type(uint8_t kbd_type);  // KBGetLayoutType

// UCKeyTranslate. `modifier_state` is the Carbon modifier byte: command 1,
// shift 2, Caps Lock 4, option 8, control 16. Key actions: down 0, up 1,
// autokey 2, display 3. Option bit 0 suppresses dead-key processing. Returns 0
// or a negative error (-50 for bad parameters).
inline constexpr uint16_t kUCKeyActionDown = 0;
inline constexpr uint16_t kUCKeyActionUp = 1;
inline constexpr uint16_t kUCKeyActionAutoKey = 2;
inline constexpr uint32_t kUCKeyTranslateNoDeadKeysMask = 1;
// Bits of the Carbon modifier byte.
inline constexpr uint32_t kUCModifierCommand = 1;
inline constexpr uint32_t kUCModifierShift = 2;
inline constexpr uint32_t kUCModifierAlphaLock = 4;
inline constexpr uint32_t kUCModifierOption = 8;
inline constexpr uint32_t kUCModifierControl = 16;
int32_t uc_key_translate(const KeyLayoutData& layout, uint16_t keycode, uint16_t action,
                         uint32_t modifier_state, uint32_t kbd_type, uint32_t options,
                         uint32_t* dead_key_state, size_t max_len, size_t* actual_len,
                         char16_t* out);

// The distributed notification "selected keyboard input source changed".
using LayoutChangeObserver = std::function<void()>;
int keyboard_layout_add_observer(LayoutChangeObserver fn);  // returns a token
void keyboard_layout_remove_observer(int token);

}  // namespace quillon::platform::host
