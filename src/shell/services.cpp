#include "shell/services.h"

namespace quillon::shell {

std::string_view service_name(ServiceKind kind) {
  switch (kind) {
    case ServiceKind::Shell: return "shell";
    case ServiceKind::Dialog: return "dialog";
    case ServiceKind::Clipboard: return "clipboard";
    case ServiceKind::FileSystem: return "fs";
    case ServiceKind::SingleInstance: return "single-instance";
    case ServiceKind::Updater: return "updater";
    case ServiceKind::Process: return "process";
    case ServiceKind::Notification: return "notification";
    case ServiceKind::Autostart: return "autostart";
  }
  return "?";
}

}  // namespace quillon::shell
