// The shell-plugin commands that pages invoke ("plugin:<plugin>|<command>"):
// each is checked against the front-end permission set with the calling
// window's label and refused with "Command <name> not allowed by ACL" when no
// grant admits it. The `event` plugin hands events to the back end's listeners
// and the other pages, `window` acts on the calling label's window and `app`
// answers the application's identity. Runs on the transport's threads.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "shell/invoke.h"

namespace quillon::shell {

class App;

// Where emitted events go: the page channel's delivery to back-end listeners
// and the other pages (target: one label, or none for all).
using PageEventDelivery = std::function<void(const std::string& from_label, const std::string& event,
                                             const nlohmann::json& payload,
                                             const std::optional<std::string>& target)>;

// Runs one plugin invocation and returns its reply.
InvokeReply plugin_invoke(App& app, const Invocation& inv, const PageEventDelivery& deliver);

// Installs plugin_invoke as the transport's plugin handler, delivering events
// through the page channel.
void plugins_install(App& app);

}  // namespace quillon::shell
