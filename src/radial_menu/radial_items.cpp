#include "radial_menu/radial_items.h"

#include "settings/settings.h"

namespace quillon::radial_menu {

namespace {

RadialItem action_item(std::string id, std::string name, std::string summary) {
  RadialItem it;
  it.id = std::move(id);
  it.name = std::move(name);
  it.summary = std::move(summary);
  it.source = "quick_setting";
  it.state = "action";
  return it;
}

RadialItem toggle_item(std::string id, std::string name, bool on) {
  RadialItem it;
  it.id = std::move(id);
  it.name = std::move(name);
  it.source = "quick_setting";
  it.summary = on ? "Currently on" : "Currently off";
  it.state = on ? "on" : "off";
  return it;
}

// A pair of actions: one item when one switch is on, one split item when both are.
void add_pair(std::vector<RadialItem>& out, bool inner_on, bool outer_on, RadialItem inner, RadialItem outer,
              bool disabled) {
  if (inner_on && outer_on) {
    RadialItem it = inner;
    it.split = RadialSplit{inner.id, outer.id, inner.name, outer.name, disabled};
    out.push_back(std::move(it));
  } else if (inner_on) {
    out.push_back(std::move(inner));
  } else if (outer_on) {
    out.push_back(std::move(outer));
  }
}

void add_group(std::vector<RadialItem>& out, const core::Result<std::vector<RadialItem>>& group) {
  if (!group.ok()) return;  // an unreadable store leaves its group out
  out.insert(out.end(), group.value().begin(), group.value().end());
}

}  // namespace

std::string radial_monitor_summary(size_t monitors, size_t active) {
  if (active == monitors) return std::to_string(monitors) + " monitors";
  return std::to_string(active) + "/" + std::to_string(monitors) + " active";
}

std::string radial_notes_summary(size_t starred) {
  if (starred == 0) return "Jump to Notes view";
  if (starred == 1) return "Opens starred note";
  return std::to_string(starred) + " starred notes";
}

std::vector<RadialItem> radial_quick_settings_items(const settings::Settings& s,
                                                    const std::optional<std::string>& disabled_id,
                                                    const RadialSources& src) {
  std::vector<RadialItem> out;
  auto disabled = [&](std::string_view a, std::string_view b) {
    return disabled_id && (*disabled_id == a || *disabled_id == b);
  };
  // 1. Workspace profiles.
  if (s.radialMenuIncludeWorkspaces && s.workspaceEnabled && src.workspaces) add_group(out, src.workspaces(s));
  // 2. Monitor profiles of this machine marked for the menu.
  if (s.radialMenuIncludeMonitors && s.monitorHandlerEnabled && src.monitors) {
    if (auto profiles = src.monitors(); profiles.ok()) {
      const std::string active = s.activeMonitorProfileId.value_or("");
      for (const auto& p : profiles.value()) {
        if (!p.showInRadial) continue;
        RadialItem it;
        it.id = p.id;
        it.name = p.name;
        it.summary = radial_monitor_summary(p.monitors, p.active);
        it.source = "monitor";
        it.isActive = p.id == active;
        out.push_back(std::move(it));
      }
    }
  }
  // 3. Quick-launch apps and 4. chains.
  if (s.radialMenuIncludeQuicklaunch && s.quickLaunchEnabled && src.quicklaunch) add_group(out, src.quicklaunch(s));
  if (s.radialMenuIncludeChains && s.chainsEnabled && src.chains) add_group(out, src.chains(s));
  // 5. The quick-setting switches.
  if (s.radialMenuShowExpansionToggle) out.push_back(toggle_item("qs:expansion", "Expansion", !s.expansionDisabled));
  if (s.radialMenuShowNewlineToggle) out.push_back(toggle_item("qs:newline", "Newline on Enter", s.newlineOnTrigger));
  if (s.radialMenuShowDidivovuvToggle)
    out.push_back(toggle_item("qs:didivovuv", "Didivovuv Mode", s.didivovuvEnabled));
  if (s.radialMenuShowSmartEditorToggle)
    out.push_back(toggle_item("qs:smart_editor", "Smart Editor", s.smartEditorToolsEnabled));
  // 6. The snippet pair.
  add_pair(out, s.radialMenuShowAddToSnippet, s.radialMenuShowStash,
           action_item("qs:add_to_snippet", "New Snippet", "From selection"),
           action_item("qs:stash", "Stash", "From selection"), disabled("qs:add_to_snippet", "qs:stash"));
  // 7. The notes pair.
  if (s.notesEnabled) {
    std::string summary;
    if (s.radialMenuShowOpenNotes) {
      auto n = src.starred_notes ? src.starred_notes() : core::Result<size_t>(size_t{0});
      summary = radial_notes_summary(n.ok() ? n.value() : 0);
    }
    add_pair(out, s.radialMenuShowOpenNotes, s.radialMenuShowNewNote,
             action_item("qs:open_notes", "Open Notes", summary), action_item("qs:new_note", "New Note", "From selection"),
             false);
  }
  // 8. The hotswap pair.
  if (s.didivovuvEnabled && s.didivovuvHotswapsEnabled)
    add_pair(out, s.radialMenuShowNewHotswap, s.radialMenuShowHotswapOption,
             action_item("qs:new_hotswap", "New HS", "Selection as trigger"),
             action_item("qs:hs_option", "HS Option", "File selection as a swap"),
             disabled("qs:new_hotswap", "qs:hs_option"));
  return out;
}

nlohmann::ordered_json radial_item_json(const RadialItem& it) {
  nlohmann::ordered_json j;
  j["id"] = it.id;
  j["name"] = it.name;
  j["summary"] = it.summary;
  j["source"] = it.source;
  j["isActive"] = it.isActive;
  j["state"] = it.state;
  j["hasSubmenu"] = it.hasSubmenu;
  if (it.split) {
    nlohmann::ordered_json sp;
    sp["innerId"] = it.split->innerId;
    sp["outerId"] = it.split->outerId;
    sp["innerLabel"] = it.split->innerLabel;
    sp["outerLabel"] = it.split->outerLabel;
    sp["disabled"] = it.split->disabled;
    j["split"] = std::move(sp);
  }
  return j;
}

nlohmann::ordered_json radial_items_json(const std::vector<RadialItem>& items) {
  auto arr = nlohmann::ordered_json::array();
  for (const auto& it : items) arr.push_back(radial_item_json(it));
  return arr;
}

RadialItem radial_workspace_item(std::string id, std::string name, std::string summary, bool active, bool submenu) {
  return {std::move(id), std::move(name), std::move(summary), "workspace", std::nullopt, "", active, submenu};
}

RadialItem radial_quicklaunch_item(std::string id, std::string name) {
  return {std::move(id), std::move(name), "", "quicklaunch", std::nullopt, "", false, false};
}

RadialItem radial_chain_item(std::string id, std::string name, size_t steps) {
  return {std::move(id), std::move(name), std::to_string(steps) + " steps", "chain", std::nullopt, "", false, false};
}

}  // namespace quillon::radial_menu
