// Merging and stripping the documents of a synced kind.
//
// Each list kind's row names its lists (by JSON key, the first is the main
// one whose counts a merge returns), the noun of its messages, the fields
// kept from the local copy, and - connected by the wiring, since the record
// types belong to the stores - its codec: the kind's own reader followed by
// its pretty writer, on text or on a parsed tree (then each copy is parsed
// once and the result written once). A kind whose store does not exist on
// this build has no codec, and merging or stripping it fails.
//
//   sync_merge_all    reads both copies with the kind's reader, merges each
//                     list by id (list_merge.h) with the kind's tombstone
//                     exemptions, keeps "ownerId" (local, else cloud) and the
//                     local-only fields, and writes the result in the kind's
//                     own form. Vault, VaultConfig and Settings are merged
//                     elsewhere and come back unchanged.
//   sync_apply_merged removes tombstoned items from the kind's lists and
//                     writes the kind's own form; an empty set, or a vault or
//                     settings kind, gives the content back byte for byte.
//
// Pure apart from log lines; any thread once connected.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json_value.h"
#include "core/result.h"
#include "sync/list_merge.h"
#include "sync/sync_file_type.h"

namespace quillon::sync {

struct KindCodec {
  // Reads the text with the kind's reader and writes the record back with its
  // pretty writer; the error is the reader's message.
  std::function<core::Result<std::string>(std::string_view)> rewrite;
  // The same read on the document already parsed from `text` (there for the
  // positions of errors), giving the tree of what the writer writes instead
  // of its text: the document itself when it already is that. Optional:
  // without it a read parses the rewritten text.
  std::function<core::Result<core::JsonValue>(core::JsonValue&& doc, std::string_view text)> read_tree;
  // Optional, with read_tree, for a kind whose root holds one long list of
  // records (the member `item_list`): the read of one item of that list on
  // the item's own tree, as read_tree reads it inside the document (nesting
  // levels aside), which leaves the item as the tree the writer writes for
  // it. False when the item does not read. The list's reader reads each item
  // alone and the root's writer writes each one by the item's writer, so the
  // document reads exactly when the root with the list left empty and every
  // item do.
  std::string item_list;
  std::function<bool(core::JsonValue& item)> read_item;
  // Unprotected passwords only: whether an entry with a sealed payload opens
  // to an entry without password and abbreviation; none when it cannot be
  // opened now (no key, or it does not open). Absent: never blank.
  std::function<std::optional<bool>(const core::JsonValue& entry)> sealed_entry_blank;
};

// Connected once by the wiring; replaces any earlier set.
void sync_kind_codecs_connect(std::map<SyncFileType, KindCodec> codecs);
// The kinds whose store exists but whose codec is missing.
std::vector<std::string> sync_kind_codecs_missing();
// The kinds a build with these stores must connect.
std::vector<SyncFileType> sync_kinds_with_stores();
// Whether the kind's codec is connected on this build.
bool sync_kind_has_codec(SyncFileType kind);
// Reads the text with the kind's reader; the reader's message when it does
// not read ("no reader for <noun> on this device" without a codec).
core::Status sync_kind_read_check(SyncFileType kind, std::string_view text);

struct MergedDocument {
  std::string text;
  ListMergeCounts counts;
};

core::Result<MergedDocument> sync_merge_all(SyncFileType kind, std::string_view local, std::string_view cloud,
                                            const IdSet& local_tombstones, const IdSet& cloud_tombstones);

core::Result<std::string> sync_apply_merged(SyncFileType kind, std::string_view content, const IdSet& tombstoned);

// The ids of the items of this device's copy (in each of the kind's lists)
// that the cloud copy lacks and whose "updatedAt" is not after `since` (an
// RFC 3339 time; an item whose time is missing or does not read is never
// among them).
// Empty when either copy is no JSON object or `since` does not read.
IdSet sync_items_missing_and_unchanged(SyncFileType kind, std::string_view local, std::string_view cloud,
                                        std::string_view since);

}  // namespace quillon::sync
