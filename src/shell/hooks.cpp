#include "shell/hooks.h"

// The page channel arrives with the command interface; until it is part of
// the build, these report that nothing could be sent.
#ifdef QUILLON_PAGE_CHANNEL
#include "shell/ipc.h"
#endif

namespace quillon::shell {

bool page_channel_available() {
#ifdef QUILLON_PAGE_CHANNEL
  return true;
#else
  return false;
#endif
}

bool hook_call(const std::string& label, const std::string& function, const nlohmann::json& args) {
#ifdef QUILLON_PAGE_CHANNEL
  nlohmann::json a = args.is_array() ? args : nlohmann::json::array({args});
  page_send(label, nlohmann::json{{"kind", "hook"}, {"name", function}, {"args", a}});
  return true;
#else
  (void)label;
  (void)function;
  (void)args;
  return false;
#endif
}

bool page_emit(const std::string& event, const nlohmann::json& payload) {
#ifdef QUILLON_PAGE_CHANNEL
  emit(event, payload);
  return true;
#else
  (void)event;
  (void)payload;
  return false;
#endif
}

bool page_emit_to(const std::string& label, const std::string& event, const nlohmann::json& payload) {
#ifdef QUILLON_PAGE_CHANNEL
  emit_to(label, event, payload);
  return true;
#else
  (void)label;
  (void)event;
  (void)payload;
  return false;
#endif
}

}  // namespace quillon::shell
