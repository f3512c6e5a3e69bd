// The shell-plugin commands that pages invoke ("plugin:<plugin>|<command>"):
// each is checked against the front-end permission set with the calling
// window's label and refused with "Command <name> not allowed by ACL" when no
// grant admits it. The `event` plugin hands events to the back end's listeners
// and the other pages, `window` acts on the calling label's window, `app`
// answers the application's identity, `shell|open` hands a web or mail
// address to the system's open tool, `process|restart` starts a fresh copy in
// this one's place, `dialog` shows native dialogs (plugin_dialog.h) and
// `updater` checks, downloads and (where possible) installs updates
// (updater.h). Runs on the transport's threads; the dialog and updater
// commands answer later, from their own threads.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/result.h"
#include "shell/invoke.h"
#include "shell/updater.h"

namespace quillon::shell {

class App;

// Where emitted events go: the page channel's delivery to back-end listeners
// and the other pages (target: one label, or none for all).
using PageEventDelivery = std::function<void(const std::string& from_label, const std::string& event,
                                             const nlohmann::ordered_json& payload,
                                             const std::optional<std::string>& target)>;

// What the plugins need from the rest of the program, handed over by the
// wiring. A missing member makes its commands answer "not available".
struct PluginServices {
  // Starts a fresh copy of the program and ends this one.
  std::function<core::Status()> restart;
  // The self-update service.
  std::shared_ptr<Updater> updater;
  // Sends the updater's progress messages to a page (label, event, payload).
  std::function<void(const std::string&, const std::string&, const nlohmann::ordered_json&)> emit_to;
};

// The event the updater's download progress reaches the calling page under:
// {id, event: "Started"|"Progress"|"Finished", data}.
inline constexpr const char* kUpdaterProgressEvent = "plugin:updater|progress";

// Runs one plugin invocation; `respond` is called exactly once, at once for
// most commands, later for dialogs and the updater.
void plugin_dispatch(App& app, const PluginServices& services, const Invocation& inv, InvokeResponder respond,
                     const PageEventDelivery& deliver);

// Runs one plugin invocation of a command that answers at once and returns
// its reply.
InvokeReply plugin_invoke(App& app, const Invocation& inv, const PageEventDelivery& deliver,
                          const PluginServices& services = {});

// True for the addresses shell|open accepts: http, https, mailto and tel,
// without white space or control characters.
bool shell_open_allowed(std::string_view target);

// Installs plugin_dispatch as the transport's plugin handler, delivering
// events through the page channel.
void plugins_install(App& app, PluginServices services);

}  // namespace quillon::shell
