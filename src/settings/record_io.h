// Small helpers shared by the settings record readers and writers: storing a
// typed read into a field, reading a list of records, writing text lists and
// text maps. Internal to the settings module.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "core/json_read.h"
#include "core/json_sink.h"

namespace quillon::settings::detail {

// Moves a successful read into `out`, or passes the error on.
template <class T>
core::JsonStatus store(T& out, core::JsonResult<T> r) {
  return core::json_store(out, std::move(r));
}

// An array of records, each read by `read_one`; the first failure ends the
// read and is returned unchanged.
template <class T, class F>
core::JsonResult<std::vector<T>> read_list(const core::JsonValue& v, core::JsonForm form, F read_one) {
  std::vector<T> out;
  auto s = core::json_each_item(v, form, [&](const core::JsonValue& item) -> core::JsonStatus {
    auto r = read_one(item, form);
    if (!r) return std::move(r).take_error();
    out.push_back(std::move(r).value());
    return {};
  });
  if (!s) return std::move(s).take_error();
  return out;
}

inline void write_string_list(core::JsonSink& out, const std::vector<std::string>& list) {
  out.begin_array();
  for (const auto& s : list) out.string(s);
  out.end_array();
}

inline void write_string_map(core::JsonSink& out, const std::map<std::string, std::string>& map) {
  out.begin_object();
  for (const auto& [k, v] : map) {
    out.key(k);
    out.string(v);
  }
  out.end_object();
}

}  // namespace quillon::settings::detail
