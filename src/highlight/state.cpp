#include "highlight/state.h"

namespace quillon::highlight {

std::string_view invoker_name(Invoker i) {
  switch (i) {
    case Invoker::Madness: return "Madness";
    case Invoker::PowerUser: return "PowerUser";
    case Invoker::Direct: break;
  }
  return "Direct";
}

Invoker invoker_from_mode(std::string_view mode_name) {
  if (mode_name == "madness") return Invoker::Madness;
  if (mode_name == "power_user") return Invoker::PowerUser;
  return Invoker::Direct;
}

std::string_view click_kind_name(uint8_t kind) {
  switch (kind) {
    case 1: return "R";
    case 2: return "M";
    case 3: return "2x";
    default: return "L";
  }
}

std::string buffer_text(const HighlightState& s, uint8_t click_kind, size_t image_count) {
  using K = HighlightState::Kind;
  switch (s.kind) {
    case K::Idle: return "highlight";
    case K::Query: return "q" + s.text;
    case K::Click: return "c\u00b7" + std::string(click_kind_name(click_kind)) + " " + s.text;
    case K::Range: return "A\u2192q" + s.text;
    case K::Images:
      if (image_count == 0) return "images: none";
      if (s.text.empty()) return "images (" + std::to_string(image_count) + ")";
      return "images:" + s.text;
  }
  return "highlight";
}

bool same_word(const ScopeWord& a, const ScopeWord& b) {
  return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h;
}

}  // namespace quillon::highlight
