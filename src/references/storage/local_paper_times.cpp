#include "references/storage/local_paper_times.h"

#include <algorithm>
#include <functional>

#include "references/storage/connection.h"

namespace quillon::references {

core::Result<std::optional<LocalPaperTimes::Count>> LocalPaperTimes::read_count(Db& db) {
  auto st = db.prepare("SELECT library, count FROM papers_write_count WHERE id = 1");
  if (!st) return std::move(st).take_error();
  auto row = st->step();
  if (!row) return std::move(row).take_error();
  if (!*row) return std::optional<Count>();
  return std::optional<Count>(Count{st->column_int(0), st->column_int(1)});
}

core::Result<std::unique_ptr<LocalPaperTimes>> LocalPaperTimes::current(Db& db,
                                                                       std::unique_ptr<LocalPaperTimes> kept) {
  auto count = read_count(db);
  if (!count) return std::move(count).take_error();
  if (kept && *count && kept->count_ == *count) return kept;
  auto t = std::make_unique<LocalPaperTimes>();
  if (auto st = t->read_all(db); !st) return std::move(st).take_error();
  t->count_ = *count;
  return t;
}

core::Status LocalPaperTimes::read_all(Db& db) {
  auto st = db.prepare("SELECT id, updated_at FROM papers WHERE " + std::string(kPaperReadsWhere));
  if (!st) return std::move(st).take_error();
  for (;;) {
    auto row = st->step();
    if (!row) return std::move(row).take_error();
    if (!*row) break;
    const std::string_view id = st->column_view(0);
    entries_.push_back({ids_.size(), id.size(), st->column_int(1), true});
    ids_.append(id);
  }
  index_all();
  return {};
}

void LocalPaperTimes::index_all() {
  size_t slots = 16;
  while (slots < entries_.size() * 2) slots *= 2;
  slots_.assign(slots, 0);
  for (size_t i = 0; i < entries_.size(); ++i) slots_[slot_of(id(i))] = static_cast<uint32_t>(i + 1);
}

std::string_view LocalPaperTimes::id(size_t row) const {
  const Entry& e = entries_[row];
  return std::string_view(ids_).substr(e.id_at, e.id_size);
}

size_t LocalPaperTimes::slot_of(std::string_view id) const {
  const size_t mask = slots_.size() - 1;
  for (size_t s = std::hash<std::string_view>{}(id) & mask;; s = (s + 1) & mask) {
    const uint32_t r = slots_[s];
    if (r == 0 || this->id(r - 1) == id) return s;
  }
}

std::optional<size_t> LocalPaperTimes::find(std::string_view id) const {
  const uint32_t r = slots_[slot_of(id)];
  if (r == 0 || !entries_[r - 1].held) return std::nullopt;
  return r - 1;
}

const int64_t* LocalPaperTimes::updated_at_of(std::string_view id) const {
  auto row = find(id);
  return row ? &entries_[*row].updated_at : nullptr;
}

void LocalPaperTimes::set(std::string_view id, int64_t updated_at) {
  const size_t s = slot_of(id);
  if (const uint32_t r = slots_[s]; r != 0) {
    entries_[r - 1].updated_at = updated_at;
    entries_[r - 1].held = true;
    return;
  }
  entries_.push_back({ids_.size(), id.size(), updated_at, true});
  ids_.append(id);
  if (entries_.size() * 2 > slots_.size()) index_all();
  else slots_[s] = static_cast<uint32_t>(entries_.size());
}

void LocalPaperTimes::drop(std::string_view id) {
  if (const uint32_t r = slots_[slot_of(id)]; r != 0) entries_[r - 1].held = false;
}

core::Status LocalPaperTimes::update(Db& db, std::span<const std::string_view> written,
                                     std::span<const std::string> deleted) {
  for (const std::string& id : deleted) drop(id);
  // A written row is held again as it now reads: with its time when it reads
  // as a paper, as not held when it does not.
  auto st = db.prepare("SELECT updated_at FROM papers WHERE id = ?1 AND " + std::string(kPaperReadsWhere));
  if (!st) return std::move(st).take_error();
  for (std::string_view id : written) {
    st->reset();
    st->bind(1, id);
    auto row = st->step();
    if (!row) return std::move(row).take_error();
    if (*row) set(id, st->column_int(0));
    else drop(id);
  }
  auto count = read_count(db);
  if (!count) return std::move(count).take_error();
  count_ = *count;
  return {};
}

}  // namespace quillon::references
