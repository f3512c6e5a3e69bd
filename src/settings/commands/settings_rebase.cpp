#include "settings/commands/settings_rebase.h"

#include <map>
#include <set>
#include <string>

#include "settings/settings_read.h"
#include "settings/settings_write.h"

namespace quillon::settings {

namespace {

using nlohmann::json;

// The id of a list element, when it is an object with a text id.
const std::string* id_of(const json& record) {
  if (!record.is_object()) return nullptr;
  auto it = record.find("id");
  return it != record.end() && it->is_string() ? &it->get_ref<const std::string&>() : nullptr;
}

bool records_with_ids(const json& list) {
  if (!list.is_array() || list.empty()) return list.is_array();
  for (const auto& r : list)
    if (!id_of(r)) return false;
  return true;
}

std::map<std::string, const json*> by_id(const json& list) {
  std::map<std::string, const json*> out;
  for (const auto& r : list) out[*id_of(r)] = &r;  // a repeated id: the later one
  return out;
}

// Both sides changed the list: the page's removals, edits and additions
// applied to the list in force.
json merge_by_id(const json& base, const json& incoming, const json& current) {
  const auto was = by_id(base);
  const auto page = by_id(incoming);
  json out = json::array();
  std::set<std::string> kept;
  for (const auto& r : current) {
    const std::string& id = *id_of(r);
    const auto before = was.find(id);
    const auto mine = page.find(id);
    if (before != was.end() && mine == page.end()) continue;  // the page removed it
    if (!kept.insert(id).second) continue;
    const bool edited = mine != page.end() && (before == was.end() || *mine->second != *before->second);
    out.push_back(edited ? *mine->second : r);
  }
  for (const auto& r : incoming) {
    const std::string& id = *id_of(r);
    // New on the page; one the page read but is no longer in force was
    // removed meanwhile and stays removed.
    if (!was.count(id) && kept.insert(id).second) out.push_back(r);
  }
  return out;
}

json merge_value(const json& base, const json& incoming, const json& current) {
  if (incoming == base) return current;
  if (current == base) return incoming;
  if (records_with_ids(base) && records_with_ids(incoming) && records_with_ids(current))
    return merge_by_id(base, incoming, current);
  return incoming;  // both changed it: the page's value
}

}  // namespace

Settings settings_rebase(const Settings& base, const Settings& incoming, const Settings& current) {
  const json b = settings_to_json_value(base);
  const json in = settings_to_json_value(incoming);
  const json now = settings_to_json_value(current);
  // An optional text left out while unset counts as null, which reads back
  // as unset.
  auto at = [](const json& object, const std::string& key) {
    auto it = object.find(key);
    return it == object.end() ? json() : *it;
  };
  std::set<std::string> keys;
  for (const json* o : {&b, &in, &now})
    for (const auto& [key, value] : o->items()) keys.insert(key);
  json out = json::object();
  for (const auto& key : keys) out[key] = merge_value(at(b, key), at(in, key), at(now, key));
  auto merged = settings_from_json_value(out);
  // The three come from one writer, so the merge of their values reads.
  return merged ? std::move(merged).value() : incoming;
}

}  // namespace quillon::settings
