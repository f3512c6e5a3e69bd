// The file form of the three list stores: {"<list key>": [...], "ownerId":
// ...} written pretty in that order, "ownerId" left out when absent; read
// with the record rules (either member may be missing, a repeated key is an
// error, the array form [list, ownerId] is accepted). Internal to the list
// stores.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "core/json_record.h"
#include "core/json_writer.h"
#include "core/result.h"
#include "settings/list_stores/list_store.h"

namespace quillon::settings::list_store_detail {

// The root's two fields, the list read and written by ListKind.
template <class T, class ListKind>
consteval std::array<core::JsonField<ListRoot<T>>, 2> root_fields(std::string_view list_key) {
  return {core::json_field<&ListRoot<T>::items, ListKind>(list_key),
          core::json_field<&ListRoot<T>::ownerId>("ownerId", core::JsonPresence::Optional,
                                                  core::JsonWhenEmpty::Omitted)};
}

template <class T>
core::Result<ListRoot<T>> parse_root(std::string_view text, const core::JsonRecordShape<ListRoot<T>>& shape) {
  auto doc = core::parse_json(text, core::JsonForm::Text);
  if (!doc) return core::err(core::json_error_text(doc.error(), text));
  ListRoot<T> out;
  auto s = core::json_read_record(*doc, core::JsonForm::Text, shape, out);
  if (!s) return core::err(core::json_error_text(s.error(), text));
  return out;
}

template <class T>
std::string serialize_root(const ListRoot<T>& root, const core::JsonRecordShape<ListRoot<T>>& shape) {
  std::string text;
  core::JsonWriter w(text, true);
  core::json_write_record(w, shape, root);
  return text;
}

}  // namespace quillon::settings::list_store_detail
