// The file form of the three list stores: {"<list key>": [...], "ownerId":
// ...} written pretty in that order, "ownerId" left out when absent; read
// with the record rules (either member may be missing, a repeated key is an
// error, the array form [list, ownerId] is accepted). Internal to the list
// stores.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "core/json_read.h"
#include "core/json_writer.h"
#include "core/result.h"
#include "settings/list_stores/list_store.h"
#include "settings/record_io.h"

namespace quillon::settings::list_store_detail {

template <class T>
core::Result<ListRoot<T>> parse_root(
    std::string_view text, std::string_view root_name, const std::string_view (&fields)[2],
    const std::function<core::JsonResult<std::vector<T>>(const core::JsonValue&, core::JsonForm)>& read_list) {
  auto doc = core::parse_json(text, core::JsonForm::Text);
  if (!doc) return core::err(core::json_error_text(doc.error(), text));
  const core::JsonRecordShape shape{root_name, fields, 0};
  ListRoot<T> out;
  auto s = core::json_read_record(*doc, core::JsonForm::Text, shape,
                                  [&](size_t i, const core::JsonValue& f) -> core::JsonStatus {
                                    if (i == 0) return detail::store(out.items, read_list(f, core::JsonForm::Text));
                                    return detail::store(out.ownerId, core::json_opt_string(f));
                                  });
  if (!s) return core::err(core::json_error_text(s.error(), text));
  return out;
}

template <class T>
std::string serialize_root(const ListRoot<T>& root, std::string_view list_key,
                           const std::function<void(core::JsonSink&, const std::vector<T>&)>& write_list) {
  std::string text;
  core::JsonWriter w(text, true);
  w.begin_object();
  w.key(list_key);
  write_list(w, root.items);
  if (root.ownerId) w.member("ownerId", *root.ownerId);
  w.end_object();
  return text;
}

}  // namespace quillon::settings::list_store_detail
