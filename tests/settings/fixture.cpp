#include "fixture.h"

#include <string>

namespace quillon::settings::testing {

namespace {

// One changed value per kind, derived from the default so every field moves.
bool changed(kinds::Bool, bool d, const char*) { return !d; }
std::string changed(kinds::Str, const std::string& d, const char* name) {
  return d + "\xc3\xa9 \"" + name + "\"\n\t\\";
}
std::optional<std::string> changed(kinds::OptNull, const std::optional<std::string>&, const char* name) {
  return std::string("Alt+") + name;
}
std::optional<std::string> changed(kinds::OptOmit, const std::optional<std::string>&, const char* name) {
  return std::string("/path/\xe2\x80\x8b") + name;
}
uint16_t changed(kinds::U16, uint16_t d, const char*) { return d == 65535 ? 1 : 65535; }
uint32_t changed(kinds::U32, uint32_t d, const char*) { return d + 4000000000u; }
uint64_t changed(kinds::U64, uint64_t d, const char*) { return d + 18000000000000000000ull; }
uint64_t changed(kinds::Usize, uint64_t d, const char*) { return d + 7; }
int32_t changed(kinds::I32, int32_t, const char*) { return -2147483647 - 1; }
float changed(kinds::F32, float, const char*) { return 1.1f; }
double changed(kinds::F64, double, const char* name) {
  return std::string(name) == "totalTimeSavedSeconds" ? 123456.789 : 1e-7;
}
std::vector<std::string> changed(kinds::StrList, const std::vector<std::string>&, const char* name) {
  return {name, "", "z\xf0\x9f\x98\x80"};
}
std::map<std::string, std::string> changed(kinds::StrMap, const std::map<std::string, std::string>&,
                                           const char* name) {
  return {{"B", name}, {"a", "x"}, {"\xc3\xa9", "\"q\""}};
}
std::vector<nlohmann::json> changed(kinds::JsonList, const std::vector<nlohmann::json>&, const char*) {
  return {1, -2, 2.5, "s", nullptr, nlohmann::json{{"zeta", true}, {"alpha", {1, {{"k", nullptr}}}}},
          nlohmann::json::array()};
}
WindowPolicy changed(kinds::Policy, const WindowPolicy&, const char*) {
  return WindowPolicy{"only", SnippetSelection{{"s1", "s2"}, {"f1"}, {"tag"}}};
}
std::vector<IgnoredWindow> changed(kinds::IgnoredWindows, const std::vector<IgnoredWindow>&, const char*) {
  return {IgnoredWindow{"Title", "Class", "exe_only", "app.exe"}, IgnoredWindow{"", "", "both", ""}};
}
std::vector<WindowRule> changed(kinds::WindowRules, const std::vector<WindowRule>&, const char*) {
  return {WindowRule{"r1", WindowMatcher{"t", "c", "e", "title_words"},
                     WindowPolicy{"except", SnippetSelection{{}, {"f"}, {}}}, false, false},
          WindowRule{"r2", WindowMatcher{}, WindowPolicy{}, true, false}};
}
std::vector<TextCommand> changed(kinds::TextCommands, const std::vector<TextCommand>&, const char*) {
  return {TextCommand{"c1", "Name", "/x", "parsers", {"prettifier", "calculate_volume"}, std::nullopt, true},
          TextCommand{"c2", "T", "/t", "template", {}, "Report", false}};
}
std::vector<KeyboardLayer> changed(kinds::KeyboardLayers, const std::vector<KeyboardLayer>&, const char*) {
  return {KeyboardLayer{"l1", "Space Layer", "Space", "F13", 0, false, {{"j", "Left"}, {"k", "Down"}},
                        {{"j", "Home"}}, false, true, true, "2026-01-02T03:04:05+00:00"}};
}
std::vector<EmpoweredAltProfile> changed(kinds::AltProfiles, const std::vector<EmpoweredAltProfile>&,
                                         const char*) {
  return {EmpoweredAltProfile{"p1", "Default", {{"a", "\xc3\xa1"}}, {{"a", "\xc3\x81"}}, "t"}};
}
std::vector<Chord> changed(kinds::Chords, const std::vector<Chord>&, const char*) {
  std::vector<Chord> out;
  using K = ChordAction::Kind;
  const K kinds_in_order[] = {K::Combo,
                              K::Text,
                              K::ActivateMadness,
                              K::ActivateWindowPicker,
                              K::ActivateElementHints,
                              K::ActivatePowerUserNav,
                              K::ActivateHighlightMode,
                              K::ActivateMouseGestures,
                              K::Command,
                              K::RunChain,
                              K::MadnessSequence,
                              K::Unknown};
  int n = 0;
  for (K k : kinds_in_order) {
    Chord c;
    c.id = "chord-" + std::to_string(n++);
    c.keys = {"j", "\xc3\xb1"};
    c.action.kind = k;
    if (k == K::Combo) {
      c.action.modifiers = {"ctrl", "shift"};
      c.action.key = "c";
    }
    if (k == K::Text) c.action.content = "hello\nworld";
    if (k == K::Command) c.action.command = "cycle_case";
    if (k == K::RunChain) c.action.chainId = "chain-1";
    if (k == K::MadnessSequence) c.action.keys = {MadnessSeqKey{"d", false}, MadnessSeqKey{"W", true}};
    if (n % 2) c.label = "Label " + std::to_string(n);
    c.createdAt = "2026-01-01T00:00:00+00:00";
    c.updatedAt = "2026-01-02T00:00:00+00:00";
    out.push_back(std::move(c));
  }
  return out;
}

}  // namespace

Settings all_keys_changed() {
  Settings s;
#define QUILLON_TEST_CHANGE(name, Kind, ...) s.name = changed(kinds::Kind{}, s.name, #name);
  QUILLON_SETTINGS_FIELDS(QUILLON_TEST_CHANGE)
#undef QUILLON_TEST_CHANGE
  return s;
}

size_t count_differing_fields(const Settings& a, const Settings& b) {
  size_t n = 0;
#define QUILLON_TEST_DIFF(name, ...) n += (a.name == b.name) ? 0 : 1;
  QUILLON_SETTINGS_FIELDS(QUILLON_TEST_DIFF)
#undef QUILLON_TEST_DIFF
  return n;
}

}  // namespace quillon::settings::testing
