#include "radial_picker/radial_picker.h"

#include <algorithm>
#include <array>
#include <utility>

namespace quillon::radial_picker {

namespace {

constexpr std::array<std::pair<std::string_view, char>, 10> kFixedTags{{
    {"qs:expansion", '1'},
    {"qs:newline", '2'},
    {"qs:didivovuv", '3'},
    {"qs:smart_editor", '4'},
    {"qs:add_to_snippet", '5'},
    {"qs:stash", '6'},
    {"qs:open_notes", '7'},
    {"qs:new_note", '8'},
    {"qs:new_hotswap", '9'},
    {"qs:hs_option", '0'},
}};

// Gives each row its tag: a quick setting of the fixed table its digit, the
// others the next free letter; rows that find no letter left are dropped.
std::vector<RadialPickerItem> tagged(std::vector<RadialPickerItem> rows) {
  std::vector<RadialPickerItem> out;
  size_t next = 0;
  for (auto& row : rows) {
    if (row.source == "quick_setting")
      if (auto digit = radial_picker_fixed_tag(row.id)) {
        row.tag = std::string(1, *digit);
        out.push_back(std::move(row));
        continue;
      }
    if (next >= kLetterTags.size()) continue;
    row.tag = std::string(1, kLetterTags[next++]);
    out.push_back(std::move(row));
  }
  return out;
}

std::string apps_summary(size_t n) { return std::to_string(n) + (n == 1 ? " app" : " apps"); }

}  // namespace

std::optional<char> radial_picker_fixed_tag(std::string_view id) {
  for (const auto& [name, digit] : kFixedTags)
    if (name == id) return digit;
  return std::nullopt;
}

std::vector<RadialPickerItem> radial_picker_rows(
    const RadialPickerInput& input,
    const std::function<core::Result<std::optional<RadialPickerWorkspace>>(const std::string&)>& workspace_find,
    const std::vector<RadialPickerNote>& starred) {
  std::vector<RadialPickerItem> rows;
  for (const auto& item : input.items) {
    if (item.kind == "workspace" && item.hasSubmenu) {
      auto found = workspace_find ? workspace_find(item.id)
                                  : core::Result<std::optional<RadialPickerWorkspace>>(std::nullopt);
      if (found.ok() && found.value()) {
        const RadialPickerWorkspace& w = *found.value();
        const bool workspace_active = input.activeWorkspaceId == w.id;
        for (const auto& ap : w.appProfiles)
          rows.push_back({"", "app_profile", ap.id, w.name + " \u25B8 " + ap.name, apps_summary(ap.cells), "", w.id,
                          workspace_active && w.activeAppProfileId == ap.id});
        continue;
      }
      rows.push_back({"", "workspace", item.id, item.label, item.summary, "", std::nullopt, item.isActive});
      continue;
    }
    if (item.subOptions) {
      const auto& so = *item.subOptions;
      rows.push_back({"", "quick_setting", so.firstId, so.firstLabel, item.summary, "action", std::nullopt, false});
      rows.push_back({"", "quick_setting", so.secondId, so.secondLabel, "", "action", std::nullopt, false});
      continue;
    }
    rows.push_back({"", item.kind, item.id, item.label, item.summary, item.state, std::nullopt, item.isActive});
  }
  auto open_notes = std::find_if(rows.begin(), rows.end(), [](const RadialPickerItem& r) {
    return r.source == "quick_setting" && r.id == "qs:open_notes";
  });
  if (open_notes != rows.end()) {
    std::vector<RadialPickerItem> notes;
    for (size_t i = 0; i < starred.size() && i < kStarredNotesMax; ++i)
      notes.push_back({"", "note", starred[i].id, starred[i].title, "Starred note", "action", std::nullopt, false});
    rows.insert(open_notes + 1, notes.begin(), notes.end());
  }
  return tagged(std::move(rows));
}

std::vector<RadialPickerItem> radial_picker_hotswap_rows(const std::vector<RadialPickerHsOption>& options) {
  std::vector<RadialPickerItem> rows;
  rows.push_back({std::string(1, *radial_picker_fixed_tag("qs:new_hotswap")), "quick_setting", "qs:new_hotswap",
                  "New HS", "Selection as trigger", "action", std::nullopt, false});
  for (size_t i = 0; i < options.size() && i < kLetterTags.size(); ++i)
    rows.push_back({std::string(1, kLetterTags[i]), "hotswap", options[i].id, options[i].name, options[i].summary, "",
                    std::nullopt, false});
  return rows;
}

nlohmann::ordered_json radial_picker_payload(std::string_view title, const std::vector<RadialPickerItem>& rows,
                                             const std::optional<std::string>& flash_tag) {
  nlohmann::ordered_json items = nlohmann::ordered_json::array();
  for (const auto& r : rows)
    items.push_back({{"tag", r.tag},
                     {"name", r.name},
                     {"summary", r.summary},
                     {"isActive", r.isActive},
                     {"source", r.source},
                     {"state", r.state}});
  return {{"title", std::string(title)},
          {"items", std::move(items)},
          {"grouped", true},
          {"flashTag", flash_tag ? nlohmann::ordered_json(*flash_tag) : nlohmann::ordered_json()}};
}

RadialPicker::RadialPicker(RadialPickerPorts ports) : p_(std::move(ports)) {}

void RadialPicker::out(const std::string& line) const {
  if (p_.out) p_.out(line);
}

void RadialPicker::start(std::function<void()> work) {
  auto st = p_.spawn ? p_.spawn(std::move(work)) : core::Status(core::err("no threads"));
  if (!st) out("[RadialPicker] thread failed to start: " + st.error());
}

std::vector<RadialPickerItem> RadialPicker::rows() const {
  std::lock_guard g(rows_mu_);
  return rows_;
}

void RadialPicker::set_rows(std::vector<RadialPickerItem> rows) {
  std::lock_guard g(rows_mu_);
  rows_ = std::move(rows);
}

std::vector<RadialPickerItem> RadialPicker::items() const {
  auto input = p_.radial_items ? p_.radial_items() : core::Result<RadialPickerInput>(core::err("no items"));
  if (!input.ok()) return {};
  return radial_picker_rows(input.value(), p_.workspace_find,
                            p_.starred_notes ? p_.starred_notes() : std::vector<RadialPickerNote>{});
}

void RadialPicker::open() {
  if (open_.load()) return;
  auto list = items();
  if (list.empty()) {
    out("[RadialPicker] no options to pick");
    return;
  }
  set_rows(list);
  open_.store(true);
  const uint64_t gen = gen_.fetch_add(1) + 1;
  auto ready = p_.window_ready ? p_.window_ready() : core::Status(core::err("no window"));
  if (!ready) {
    out("[RadialPicker] failed to create modal: " + ready.error());
    // Nothing is on screen: the keys must not go on being swallowed.
    close();
    return;
  }
  if (gen_.load() == gen && open_.load()) {
    if (p_.window_place) p_.window_place(kRadialPickerWidth, kRadialPickerHeight);
    if (p_.hook)
      p_.hook("workspacePickerInit",
              nlohmann::ordered_json::array({radial_picker_payload(kRadialOptionsTitle, list, {})}));
    if (p_.window_show) p_.window_show();
  }
  if (gen_.load() != gen || !open_.load()) page_clear();
}

void RadialPicker::refresh(std::string_view title, const std::vector<RadialPickerItem>& rows,
                           const std::optional<std::string>& flash_tag) const {
  if (!p_.window_exists || !p_.window_exists() || !p_.hook) return;
  p_.hook("workspacePickerInit", nlohmann::ordered_json::array({radial_picker_payload(title, rows, flash_tag)}));
}

void RadialPicker::page_clear() const {
  if (!p_.window_exists || !p_.window_exists()) return;
  if (p_.hook) p_.hook("workspacePickerClear", nlohmann::ordered_json::array());
  if (p_.window_hide) p_.window_hide();
}

void RadialPicker::commit(char c) {
  if (!open_.load()) return;
  if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return;
  std::optional<RadialPickerItem> row;
  {
    std::lock_guard g(rows_mu_);
    auto it = std::find_if(rows_.begin(), rows_.end(), [c](const RadialPickerItem& r) { return r.tag.size() == 1 && r.tag[0] == c; });
    if (it != rows_.end()) row = *it;
  }
  if (!row) return;
  out("[RadialPicker] picked: " + row->name + " (" + row->source + ")");
  if (row->source == "quick_setting" && (row->state == "on" || row->state == "off")) {
    if (p_.action_run) p_.action_run(row->source, row->id, row->extra);
    auto fresh = items();
    set_rows(fresh);
    refresh(kRadialOptionsTitle, fresh, row->tag);
    return;
  }
  if (row->source == "quick_setting" && row->id == "qs:hs_option") {
    start([this] { hotswap_options_show(); });
    return;
  }
  if (row->source == "hotswap") {
    auto selection = p_.hs_selection_take ? p_.hs_selection_take() : std::nullopt;
    if (!selection) {
      if (p_.warn) p_.warn("hs option: picker commit with no selection");
      close();
      return;
    }
    if (p_.invoker_end) p_.invoker_end();
    close();
    const std::string id = row->id, text = *selection;
    start([this, id, text] {
      if (p_.hs_option_run) p_.hs_option_run(id, text);
    });
    return;
  }
  if (p_.invoker_end) p_.invoker_end();
  close();
  start([this, r = *row] {
    if (p_.action_run) p_.action_run(r.source, r.id, r.extra);
  });
}

void RadialPicker::close() {
  if (!open_.exchange(false)) return;
  gen_.fetch_add(1);
  set_rows({});
  // The selection captured for the hotswap options belongs to this showing.
  if (hotswap_view_.exchange(false) && p_.hs_selection_take) (void)p_.hs_selection_take();
  if (p_.key_latch_clear) p_.key_latch_clear();
  page_clear();
}

void RadialPicker::hotswap_options_show() {
  const uint64_t gen = gen_.load();
  selection_busy_.store(true);
  auto options = p_.hs_candidates ? p_.hs_candidates(kHotswapOptionsMax) : std::nullopt;
  selection_busy_.store(false);
  if (!options) {
    if (p_.notes_play) p_.notes_play("o");
    return;
  }
  if (!open_.load() || gen_.load() != gen) return;
  hotswap_view_.store(true);
  auto rows = radial_picker_hotswap_rows(*options);
  set_rows(rows);
  refresh(kHotswapOptionsTitle, rows, std::nullopt);
}

}  // namespace quillon::radial_picker
