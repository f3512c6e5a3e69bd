#include "platform/x11/key_names.h"

#include <array>
#include <utility>

#include "platform/host/event.h"

namespace quillon::platform::x11 {

namespace {

namespace h = quillon::platform::host;

struct NameCode {
  std::string_view name;
  uint16_t code;
};

// Virtual key codes of the ANSI positions; on the PC keyboard the key left
// of Z (LSGT) is the ISO section key (10) and the key left of 1 (TLDE) the
// grave key (50). Print Screen, Scroll Lock and Pause sit where macOS puts
// them on a PC keyboard: F13, F14, F15.
constexpr NameCode kTable[] = {
    {"AC01", 0},   {"AC02", 1},   {"AC03", 2},   {"AC04", 3},   {"AC06", 4},   {"AC05", 5},
    {"AB01", 6},   {"AB02", 7},   {"AB03", 8},   {"AB04", 9},   {"LSGT", 10},  {"AB05", 11},
    {"AD01", 12},  {"AD02", 13},  {"AD03", 14},  {"AD04", 15},  {"AD06", 16},  {"AD05", 17},
    {"AE01", 18},  {"AE02", 19},  {"AE03", 20},  {"AE04", 21},  {"AE06", 22},  {"AE05", 23},
    {"AE12", 24},  {"AE09", 25},  {"AE07", 26},  {"AE11", 27},  {"AE08", 28},  {"AE10", 29},
    {"AD12", 30},  {"AD09", 31},  {"AD07", 32},  {"AD11", 33},  {"AD08", 34},  {"AD10", 35},
    {"RTRN", 36},  {"AC09", 37},  {"AC07", 38},  {"AC11", 39},  {"AC08", 40},  {"AC10", 41},
    {"BKSL", 42},  {"AB08", 43},  {"AB10", 44},  {"AB06", 45},  {"AB07", 46},  {"AB09", 47},
    {"TAB", 48},   {"SPCE", 49},  {"TLDE", 50},  {"BKSP", 51},  {"ESC", 53},   {"RWIN", 54},
    {"LWIN", 55},  {"LFSH", 56},  {"CAPS", 57},  {"LALT", 58},  {"LCTL", 59},  {"RTSH", 60},
    {"RALT", 61},  {"RCTL", 62},  {"KPDL", 65},  {"KPMU", 67},  {"KPAD", 69},  {"NMLK", 71},
    {"KPDV", 75},  {"KPEN", 76},  {"KPSU", 78},  {"KP0", 82},   {"KP1", 83},   {"KP2", 84},
    {"KP3", 85},   {"KP4", 86},   {"KP5", 87},   {"KP6", 88},   {"KP7", 89},   {"KP8", 91},
    {"KP9", 92},   {"FK05", 96},  {"FK06", 97},  {"FK07", 98},  {"FK03", 99},  {"FK08", 100},
    {"FK09", 101}, {"FK11", 103}, {"PRSC", 105}, {"SCLK", 107}, {"FK10", 109}, {"FK12", 111},
    {"PAUS", 113}, {"INS", 114},  {"HOME", 115}, {"PGUP", 116}, {"DELE", 117}, {"FK04", 118},
    {"END", 119},  {"FK02", 120}, {"PGDN", 121}, {"FK01", 122}, {"LEFT", 123}, {"RGHT", 124},
    {"DOWN", 125}, {"UP", 126},
};

// Other names XKB keymaps use for the same keys.
constexpr NameCode kAliases[] = {{"LMTA", 55}, {"RMTA", 54}, {"AC12", 42}, {"ALGR", 61}};

}  // namespace

std::optional<uint16_t> mac_keycode_for_xkb_name(std::string_view name) {
  for (const auto& e : kTable) {
    if (e.name == name) return e.code;
  }
  for (const auto& e : kAliases) {
    if (e.name == name) return e.code;
  }
  return std::nullopt;
}

std::string_view xkb_name_for_mac_keycode(uint16_t keycode) {
  for (const auto& e : kTable) {
    if (e.code == keycode) return e.name;
  }
  return {};
}

uint64_t mac_modifier_bits(uint16_t keycode) {
  switch (keycode) {
    case 56: return h::kFlagShift | h::kDeviceLeftShift;
    case 60: return h::kFlagShift | h::kDeviceRightShift;
    case 59: return h::kFlagControl | h::kDeviceLeftControl;
    case 62: return h::kFlagControl | h::kDeviceRightControl;
    case 58: return h::kFlagOption | h::kDeviceLeftOption;
    case 61: return h::kFlagOption | h::kDeviceRightOption;
    case 55: return h::kFlagCommand | h::kDeviceLeftCommand;
    case 54: return h::kFlagCommand | h::kDeviceRightCommand;
    default: return 0;
  }
}

bool is_flags_key(uint16_t keycode) { return keycode == 57 || mac_modifier_bits(keycode) != 0; }

}  // namespace quillon::platform::x11
