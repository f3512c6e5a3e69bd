#include "quicklaunch/radial_apps.h"

#include "quicklaunch/quicklaunch_open.h"
#include "quicklaunch/quicklaunch_store.h"

namespace quillon::quicklaunch {

std::vector<QuickLaunchApp> quicklaunch_radial_apps() {
  std::vector<QuickLaunchApp> out;
  for (auto& app : quicklaunch_store_get_all())
    if (app.showInRadial) out.push_back(std::move(app));
  return out;
}

std::optional<core::Result<std::string>> quicklaunch_radial_launch(const std::string& id) {
  auto app = quicklaunch_store_find(id);
  if (!app) return std::nullopt;
  if (auto failed = quicklaunch_launch(*app)) return core::Result<std::string>(core::err(*failed));
  return core::Result<std::string>(app->name);
}

}  // namespace quillon::quicklaunch
