// The radial menu's items: the records the page draws (`RadialItem`, with an
// optional `RadialSplit` that divides one sector into an inner and an outer
// half), the builder of the top-level list from the settings and the stores
// (`radial_quick_settings_items`, also used by the "Radial options" picker),
// and the item JSON the page receives. The groups whose stores live in
// other features (workspaces, quick launch, chains) come through named
// sources that the wiring fills; an empty source adds nothing. A source that
// cannot read its store answers an error and its group is left out.
// Pure apart from the sources; any thread.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/result.h"

namespace quillon::settings {
struct Settings;
}

namespace quillon::radial_menu {

struct RadialSplit {
  std::string innerId, outerId, innerLabel, outerLabel;
  bool disabled = false;
  bool operator==(const RadialSplit&) const = default;
};

struct RadialItem {
  std::string id, name, summary, source;
  std::optional<RadialSplit> split;
  std::string state;  // "on", "off", "action" or empty
  bool isActive = false;
  bool hasSubmenu = false;
  bool operator==(const RadialItem&) const = default;
};

// A monitor profile as the menu reads it.
struct RadialMonitor {
  std::string id, name;
  size_t monitors = 0, active = 0;
  bool showInRadial = true;
};

// Where the groups come from. A group whose source is empty adds nothing.
struct RadialSources {
  // Named call points of features built elsewhere: each answers its
  // group's items already filtered and summarised, or its store's error.
  std::function<core::Result<std::vector<RadialItem>>(const settings::Settings&)> workspaces;
  std::function<core::Result<std::vector<RadialItem>>(const settings::Settings&)> quicklaunch;
  std::function<core::Result<std::vector<RadialItem>>(const settings::Settings&)> chains;
  std::function<core::Result<std::vector<RadialMonitor>>()> monitors;
  // The number of starred notes.
  std::function<core::Result<size_t>()> starred_notes;
};

std::vector<RadialItem> radial_quick_settings_items(const settings::Settings& s,
                                                    const std::optional<std::string>& disabled_id,
                                                    const RadialSources& sources);

// One item as the page reads it: "id", "name", "summary", "source",
// "isActive", "state", "hasSubmenu" and, for a split item, "split".
nlohmann::ordered_json radial_item_json(const RadialItem& item);
nlohmann::ordered_json radial_items_json(const std::vector<RadialItem>& items);

// The monitor group's summary: "n monitors" when all are active, else "a/n active".
std::string radial_monitor_summary(size_t monitors, size_t active);
// The notes pair's summary for a count of starred notes.
std::string radial_notes_summary(size_t starred);

// The items of the groups other features fill: a workspace (its grid
// summary), a quick-launch app, and a chain with its step count as the
// summary ("1 steps" too).
RadialItem radial_workspace_item(std::string id, std::string name, std::string summary, bool active, bool submenu);
RadialItem radial_quicklaunch_item(std::string id, std::string name);
RadialItem radial_chain_item(std::string id, std::string name, size_t steps);

}  // namespace quillon::radial_menu
