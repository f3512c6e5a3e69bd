// Small host applications for the hints tests: one window whose element
// tree the test writes, launched in front.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/host/apps.h"

namespace quillon::testing {

using platform::host::AppElementSpec;

inline AppElementSpec el(std::string role, double x, double y, double w, double h, std::string title = {},
                         std::vector<AppElementSpec> children = {}) {
  AppElementSpec e{std::move(role), {x, y, w, h}, std::move(title), true};
  e.children = std::move(children);
  return e;
}

// How often the needle occurs in the text (log lines by their beginning).
inline int occurrences(const std::string& text, const std::string& needle) {
  int n = 0;
  for (size_t pos = text.find(needle); pos != std::string::npos; pos = text.find(needle, pos + 1)) ++n;
  return n;
}

// Launches the application in front; returns its window number.
inline int32_t launch_tree(const std::string& bundle, std::vector<AppElementSpec> elements,
                           platform::host::HostRect frame = {100, 100, 800, 600}) {
  platform::host::AppLaunch l{bundle, bundle, "", true};
  platform::host::AppWindowSpec w;
  w.title = bundle;
  w.frame = frame;
  w.elements = std::move(elements);
  l.windows.push_back(std::move(w));
  auto pid = platform::host::apps_launch(l);
  if (!pid.ok()) return 0;
  auto app = platform::host::apps_by_pid(pid.value());
  return app && !app->windows.empty() ? app->windows.front().number : 0;
}

}  // namespace quillon::testing
