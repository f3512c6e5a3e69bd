// Reading a large record document in parts: the one long list of a
// document (the papers of a papers document, the snippets of the snippet
// store) read item by item, each item parsed and read on its own, on several
// threads, and the rest of the document read without the list.
//
// Each item's tree is small and freed at once, so a large document is read
// in memory that is reused rather than in one tree of the whole text, and
// the records read lie together instead of among the tree's freed nodes.
//
// The parts read what the whole text reads: the scan only splits the text
// where the whole parser would (the list's objects, the commas and white
// space between them); an item nested too deep to be read the same way on
// its own, or any part that does not parse or read, makes the caller read
// the whole text instead, whose error then names its place in the text.
// Pure functions; any thread.
#pragma once

#include <algorithm>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json_record.h"
#include "core/thread.h"

namespace quillon::core {

struct JsonListParts {
  std::string rest;                     // the document with the list as []
  std::vector<std::string_view> items;  // the list's objects, in order
};

// The parts of `text` when it is plainly an object whose member `key` (a
// plain key, no escapes) is an array of objects; none otherwise (the caller
// then reads the whole text). The objects themselves are not checked here.
std::optional<JsonListParts> json_list_parts(std::string_view text, std::string_view key);

// One item of the list read as a record of `shape` (the text form), as
// json_read_list_items reads each: none when it does not parse, is nested too
// deep to read alone as it reads inside the list, or does not read.
template <class R>
std::optional<R> json_read_list_item(std::string_view item, const JsonRecordShape<R>& shape) {
  // Inside the list an item's containers are two levels deeper (the
  // document's object, the list) than in its own tree.
  constexpr uint32_t kLevelsAbove = 2;
  auto v = parse_json(item, JsonForm::Text);
  if (!v || v->max_depth + kLevelsAbove >= kJsonNestingBudget) return std::nullopt;
  auto r = json_read_new(*v, JsonForm::Text, shape);
  if (!r) return std::nullopt;
  return std::move(*r);
}

// The number of threads json_read_list_items reads `items` items on.
inline size_t json_list_threads(size_t items, size_t threads = 4, size_t per_thread = 2048) {
  size_t parts = per_thread == 0 ? threads : std::min(threads, items / per_thread);
  return parts == 0 ? 1 : parts;
}

// The items read as records of `shape` (the text form), in order; none when
// any of them does not parse, is nested too deep to read alone as it reads
// inside the list (a list that is the member of a top-level object), or does
// not read. Items are read on up to `threads` threads, each at least
// `per_thread` items.
template <class R>
std::optional<std::vector<R>> json_read_list_items(const std::vector<std::string_view>& items,
                                                   const JsonRecordShape<R>& shape, size_t threads = 4,
                                                   size_t per_thread = 2048) {
  const size_t parts = json_list_threads(items.size(), threads, per_thread);
  std::vector<std::vector<R>> read(parts);
  std::vector<char> failed(parts, 0);
  run_parts(parts, "json-read", [&](size_t p) {
    const size_t begin = items.size() * p / parts, end = items.size() * (p + 1) / parts;
    read[p].reserve(end - begin);
    for (size_t k = begin; k < end; ++k) {
      auto r = json_read_list_item(items[k], shape);
      if (!r) {
        failed[p] = 1;
        return;
      }
      read[p].push_back(std::move(*r));
    }
  });
  for (char f : failed)
    if (f) return std::nullopt;
  if (parts == 1) return std::move(read[0]);
  std::vector<R> out;
  out.reserve(items.size());
  for (auto& part : read)
    for (auto& r : part) out.push_back(std::move(r));
  return out;
}

// The record document `text` as json_read_text(text, shape) reads it, with
// its list member `key` read in parts: the member that `shape` reads, by
// kind List<Record<item_shape>>, into `list`. Where the parts do not read,
// the whole text is read (and its error answered).
template <class D, class Item>
Result<D> json_read_text_in_parts(std::string_view text, const JsonRecordShape<D>& shape, std::string_view key,
                                  std::vector<Item> D::*list, const JsonRecordShape<Item>& item_shape,
                                  size_t threads = 4, size_t per_thread = 2048) {
  if (auto parts = json_list_parts(text, key))
    if (auto rest = json_read_text(parts->rest, shape); rest && ((*rest).*list).empty())
      if (auto items = json_read_list_items(parts->items, item_shape, threads, per_thread)) {
        (*rest).*list = std::move(*items);
        return std::move(*rest);
      }
  return json_read_text(text, shape);
}

}  // namespace quillon::core
