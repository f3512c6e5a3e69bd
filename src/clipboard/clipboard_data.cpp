#include "clipboard/clipboard_data.h"

#include <nlohmann/json.hpp>

namespace quillon::clipboard {
namespace {

nlohmann::json optional_text(const std::optional<std::string>& v) {
  return v ? nlohmann::json(*v) : nlohmann::json(nullptr);
}

}  // namespace

nlohmann::json clipboard_data_to_json(const ClipboardData& data) {
  nlohmann::json out = nlohmann::json::object();
  out["p"] = optional_text(data.p);
  out["h"] = optional_text(data.h);
  out["r"] = optional_text(data.r);
  out["image"] = optional_text(data.image);
  return out;
}

core::Result<ClipboardData> clipboard_data_from_json(const nlohmann::json& value) {
  if (!value.is_object()) return core::err("clipboard data must be an object");
  ClipboardData data;
  struct Member {
    const char* key;
    std::optional<std::string>* slot;
  };
  for (Member m : {Member{"p", &data.p}, Member{"h", &data.h}, Member{"r", &data.r},
                   Member{"image", &data.image}}) {
    auto it = value.find(m.key);
    if (it == value.end() || it->is_null()) continue;
    if (!it->is_string()) return core::err(std::string("clipboard member '") + m.key + "' must be a string");
    *m.slot = it->get<std::string>();
  }
  return data;
}

}  // namespace quillon::clipboard
