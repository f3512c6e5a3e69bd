// The shell services an application registers, in the order it registers them.
#pragma once

#include <string_view>

namespace quillon::shell {

enum class ServiceKind {
  Shell,           // opening URLs and files with the system
  Dialog,          // native dialogs
  Clipboard,
  FileSystem,
  SingleInstance,  // a second launch wakes the first
  Updater,         // self-update
  Process,         // exit and restart from the front end
  Notification,
  Autostart,       // start at login
};

std::string_view service_name(ServiceKind kind);

}  // namespace quillon::shell
