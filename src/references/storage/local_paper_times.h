// The local papers' `updatedAt` by id, as an import of a synced papers
// document weighs them: the rows that read as papers (kPaperReadsWhere),
// read from the partial index of exactly those rows.
//
// Reading them is most of an import's own cost in a large library (50,000
// rows for an import that writes a hundred), so an import keeps the table
// for the next one (connection.h), brought up to date with what it wrote.
// The table is used again only while the library's write count says no
// paper was inserted, changed or deleted since: a trigger counts every write
// to `papers`, by any connection of any process, in the table
// `papers_write_count`, whose row also holds a random number drawn when the
// library was made, so a table kept for another library is never taken for
// this one's. A library without that row is read every time.
//
// Used under the connection's lock; moved, never shared.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/result.h"
#include "references/storage/sqlite_db.h"

namespace quillon::references {

class LocalPaperTimes {
 public:
  // The table of this transaction: `kept` when it is this library's and
  // nothing wrote a paper since it was made, or else every row read.
  static core::Result<std::unique_ptr<LocalPaperTimes>> current(Db& db, std::unique_ptr<LocalPaperTimes> kept);

  // Rows are numbered from 0 to rows(); a row of a paper deleted since the
  // table was read is no longer held (find() skips it).
  size_t rows() const { return entries_.size(); }
  bool held(size_t row) const { return entries_[row].held; }
  std::string_view id(size_t row) const;
  int64_t updated_at(size_t row) const { return entries_[row].updated_at; }
  std::optional<size_t> find(std::string_view id) const;
  // The `updatedAt` of `id`, or null.
  const int64_t* updated_at_of(std::string_view id) const;

  // The held rows as (id, updatedAt), in row order (not id order).
  class Iterator {
   public:
    Iterator(const LocalPaperTimes& t, size_t row) : t_(&t), row_(row) { skip(); }
    std::pair<std::string_view, int64_t> operator*() const { return {t_->id(row_), t_->updated_at(row_)}; }
    Iterator& operator++() {
      ++row_;
      skip();
      return *this;
    }
    bool operator!=(const Iterator& o) const { return row_ != o.row_; }

   private:
    void skip() {
      while (row_ < t_->rows() && !t_->held(row_)) ++row_;
    }
    const LocalPaperTimes* t_;
    size_t row_;
  };
  Iterator begin() const { return {*this, 0}; }
  Iterator end() const { return {*this, rows()}; }

  // After this transaction wrote the papers `written` and deleted `deleted`:
  // their rows read again and the write count taken, so that the table,
  // once the transaction commits, is the library's as the next import finds
  // it. On an error the table must not be kept.
  core::Status update(Db& db, std::span<const std::string_view> written, std::span<const std::string> deleted);

  // Whether the table may be kept (the library has a write count).
  bool keepable() const { return count_.has_value(); }

 private:
  struct Entry {
    size_t id_at = 0, id_size = 0;
    int64_t updated_at = 0;
    bool held = true;
  };
  struct Count {
    int64_t library = 0, writes = 0;
    bool operator==(const Count&) const = default;
  };
  static core::Result<std::optional<Count>> read_count(Db& db);
  core::Status read_all(Db& db);
  // The slot holding `id` (held or not), or the free one where it would go.
  size_t slot_of(std::string_view id) const;
  void set(std::string_view id, int64_t updated_at);
  // `id`'s row, if it has one, no longer held.
  void drop(std::string_view id);
  void index_all();

  std::string ids_;
  std::vector<Entry> entries_;
  // Open addressing: an entry's index + 1, 0 for a free slot; a power of two
  // at least twice the entries.
  std::vector<uint32_t> slots_;
  std::optional<Count> count_;  // the write count the table is of; none in a library without one
};

}  // namespace quillon::references
