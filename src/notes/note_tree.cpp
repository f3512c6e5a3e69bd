#include "notes/note_tree.h"

#include <algorithm>
#include <deque>
#include <unordered_set>

namespace quillon::notes {

namespace {
constexpr int kChainVisits = 6;
constexpr int kDepthCount = 5;
}  // namespace

Note* note_by_id(NotesData& d, std::string_view id) {
  for (auto& n : d.notes)
    if (n.id == id) return &n;
  return nullptr;
}

const Note* note_by_id(const NotesData& d, std::string_view id) {
  for (const auto& n : d.notes)
    if (n.id == id) return &n;
  return nullptr;
}

NoteFolder* folder_by_id(NotesData& d, std::string_view id) {
  for (auto& f : d.folders)
    if (f.id == id) return &f;
  return nullptr;
}

const NoteFolder* folder_by_id(const NotesData& d, std::string_view id) {
  for (const auto& f : d.folders)
    if (f.id == id) return &f;
  return nullptr;
}

bool note_folder_chain_locked(const NotesData& d, const std::optional<std::string>& folder_id) {
  std::optional<std::string> cur = folder_id;
  for (int visited = 0; cur && visited < kChainVisits; ++visited) {
    const NoteFolder* f = folder_by_id(d, *cur);
    if (!f) return false;
    if (f->locked) return true;
    cur = f->parentId;
  }
  return false;
}

int note_folder_depth(const NotesData& d, std::string_view folder_id) {
  int depth = 0;
  std::optional<std::string> cur{std::string(folder_id)};
  while (cur && depth < kDepthCount) {
    ++depth;
    const NoteFolder* f = folder_by_id(d, *cur);
    if (!f) break;
    cur = f->parentId;
  }
  return depth;
}

std::vector<std::string> note_folder_subtree(const NotesData& d, const std::string& folder_id) {
  std::vector<std::string> out{folder_id};
  std::unordered_set<std::string> seen{folder_id};
  std::deque<std::string> queue{folder_id};
  while (!queue.empty()) {
    std::string cur = std::move(queue.front());
    queue.pop_front();
    for (const auto& f : d.folders) {
      if (f.parentId != cur || !seen.insert(f.id).second) continue;
      out.push_back(f.id);
      queue.push_back(f.id);
    }
  }
  return out;
}

std::vector<std::string> note_children_ids(const NotesData& d, std::string_view note_id) {
  std::vector<std::string> out;
  for (const auto& n : d.notes)
    if (n.parentNoteId && *n.parentNoteId == note_id) out.push_back(n.id);
  return out;
}

bool note_folder_would_cycle(const NotesData& d, std::string_view folder_id, std::string_view new_parent) {
  std::unordered_set<std::string> seen;
  const NoteFolder* f = folder_by_id(d, new_parent);
  while (f && seen.insert(f->id).second) {
    if (f->parentId && *f->parentId == folder_id) return true;
    if (!f->parentId) break;
    f = folder_by_id(d, *f->parentId);
  }
  return false;
}

}  // namespace quillon::notes
