// Speaks SQLite's C interface and its full-text tokenizer interface
// directly, as search_rank.cpp does: the lists are blobs, and the
// tokenizer is the index's own.
#include "references/storage/search_lists.h"

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "references/storage/fts5_api.h"

namespace quillon::references {

// Inside a namespace of its own: the library is compiled several files at a
// time, and search_rank.cpp has helpers of the same names.
namespace lists_impl {
namespace {

constexpr int kColumns = 5;
// The search's column weights (title, authors, journal, abstract, body);
// whole numbers, so a row's weighted count is exact in any order of sums.
constexpr int64_t kWeights[kColumns] = {10, 5, 3, 2, 1};
// The title search's columns (title, authors, abstract).
constexpr int kTitleSplit[3] = {0, 1, 3};
constexpr double k1 = 1.2;
constexpr double b = 0.75;

// The layout of the tables below; a build of another layout is built again.
constexpr int64_t kFormat = 8;
// A query token longer than this goes to the index.
constexpr size_t kLongestQueryToken = 256;
// FTS5 cuts a token to this many bytes.
constexpr size_t kTokenCut = 32768;
// Looking a row's record up costs about as much as reading this many
// postings of a title search's list; of a full-text list, whose postings
// are smaller and read faster, about as much as reading kFullLookupRatio.
constexpr int64_t kLookupRatio = 256;
constexpr int64_t kFullLookupRatio = 1024;
// Reading a list's counts by rowid costs about as much as reading a posting
// per this many of its bytes.
constexpr int64_t kCountsBytesPerPosting = 64;
// A full-text query whose shortest list is longer than the others' together
// divided by this is ranked from that list alone, the others' counts read
// by rowid.
constexpr int64_t kLeadRatio = 32;
// Caught-up rows the lists answer with; beyond, a build is due.
constexpr int64_t kMostDelta = 1000;
// A list of at least a 1/kBitmapDensity share of the rows up to its last
// one also has a bitmap of its rows (search_lists_bitmaps); none past
// kBitmapMostRow.
constexpr int64_t kBitmapDensity = 32;
constexpr int64_t kBitmapMostRow = int64_t{1} << 24;
// Such a full-text list also keeps its rows' weighted counts by rowid
// (search_lists_counts), a byte each, up to this.
constexpr int64_t kCountsMost = 255;
// Postings gathered in memory per build step of the blocks.
constexpr size_t kPostingsPerStep = 4'000'000;

enum Kind : int64_t { kFull = 0, kTitle = 1 };
enum State : int64_t { kUnbuilt = 0, kBuilding = 1, kReady = 2 };
enum Phase : int64_t { kTokenize = 1, kCount = 2, kBlocks = 3 };

constexpr std::string_view kSchema = R"sql(
CREATE TABLE IF NOT EXISTS search_lists_meta (key TEXT PRIMARY KEY, value INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS search_lists_dirty (row INTEGER PRIMARY KEY);
CREATE TABLE IF NOT EXISTS search_lists_tokens (
  id INTEGER PRIMARY KEY,
  token BLOB NOT NULL UNIQUE,
  rows INTEGER NOT NULL DEFAULT 0,
  title_rows INTEGER NOT NULL DEFAULT 0,
  authors_rows INTEGER NOT NULL DEFAULT 0,
  abstract_rows INTEGER NOT NULL DEFAULT 0,
  split_rows INTEGER NOT NULL DEFAULT 0,
  full_most INTEGER NOT NULL DEFAULT 0,
  full_shortest INTEGER NOT NULL DEFAULT 0,
  title_most INTEGER NOT NULL DEFAULT 0,
  authors_most INTEGER NOT NULL DEFAULT 0,
  abstract_most INTEGER NOT NULL DEFAULT 0,
  split_shortest INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE IF NOT EXISTS search_lists_prefixes (
  prefix BLOB PRIMARY KEY,
  rows INTEGER NOT NULL,
  title_rows INTEGER NOT NULL,
  authors_rows INTEGER NOT NULL,
  abstract_rows INTEGER NOT NULL,
  split_rows INTEGER NOT NULL,
  list INTEGER NOT NULL
) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS search_lists_blocks (key INTEGER PRIMARY KEY, data BLOB NOT NULL);
CREATE TABLE IF NOT EXISTS search_lists_rows (row INTEGER PRIMARY KEY, data BLOB NOT NULL);
CREATE TABLE IF NOT EXISTS search_lists_bitmaps (key INTEGER PRIMARY KEY, data BLOB NOT NULL);
CREATE TABLE IF NOT EXISTS search_lists_counts (list INTEGER PRIMARY KEY, data BLOB NOT NULL);
CREATE TABLE IF NOT EXISTS search_lists_delta (row INTEGER PRIMARY KEY, data BLOB, was BLOB);
-- No conflict clause inside: an upsert's own clause would override it.
CREATE TRIGGER IF NOT EXISTS search_lists_ai AFTER INSERT ON papers BEGIN
  INSERT INTO search_lists_dirty(row) SELECT new.rowid
    WHERE NOT EXISTS (SELECT 1 FROM search_lists_dirty WHERE row = new.rowid);
END;
CREATE TRIGGER IF NOT EXISTS search_lists_ad AFTER DELETE ON papers BEGIN
  INSERT INTO search_lists_dirty(row) SELECT old.rowid
    WHERE NOT EXISTS (SELECT 1 FROM search_lists_dirty WHERE row = old.rowid);
END;
CREATE TRIGGER IF NOT EXISTS search_lists_au AFTER UPDATE ON papers
WHEN old.rowid IS NOT new.rowid OR old.title IS NOT new.title OR old.authors_json IS NOT new.authors_json
  OR old.journal IS NOT new.journal OR old.abstract IS NOT new.abstract
  OR old.body_markdown IS NOT new.body_markdown BEGIN
  INSERT INTO search_lists_dirty(row) SELECT old.rowid
    WHERE NOT EXISTS (SELECT 1 FROM search_lists_dirty WHERE row = old.rowid);
  INSERT INTO search_lists_dirty(row) SELECT new.rowid
    WHERE NOT EXISTS (SELECT 1 FROM search_lists_dirty WHERE row = new.rowid);
END;
)sql";

// The five texts as the index's triggers insert them.
constexpr const char* kRowTextsSql =
    "SELECT rowid, title, authors_json, COALESCE(journal,''), COALESCE(abstract,''), COALESCE(body_markdown,'') "
    "FROM papers";

// ---------------------------------------------------------------- SQLite

class Stmt {
 public:
  Stmt(sqlite3* db, std::string_view sql) {
    if (sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &st_, nullptr) != SQLITE_OK) {
      sqlite3_finalize(st_);
      st_ = nullptr;
    }
  }
  ~Stmt() { sqlite3_finalize(st_); }
  Stmt(const Stmt&) = delete;
  Stmt& operator=(const Stmt&) = delete;
  explicit operator bool() const { return st_ != nullptr; }
  sqlite3_stmt* get() const { return st_; }
  Stmt& bind(int i, int64_t v) {
    sqlite3_bind_int64(st_, i, v);
    return *this;
  }
  Stmt& bind_blob(int i, std::string_view v) {
    sqlite3_bind_blob64(st_, i, v.data(), v.size(), SQLITE_STATIC);
    return *this;
  }
  // SQLITE_ROW, SQLITE_DONE or an error.
  int step() { return sqlite3_step(st_); }
  void reset() {
    sqlite3_reset(st_);
    sqlite3_clear_bindings(st_);
  }
  int64_t i64(int c) const { return sqlite3_column_int64(st_, c); }
  std::string_view blob(int c) const {
    const void* p = sqlite3_column_blob(st_, c);
    return p ? std::string_view(static_cast<const char*>(p), static_cast<size_t>(sqlite3_column_bytes(st_, c)))
             : std::string_view();
  }
  std::string_view text(int c) const {
    const unsigned char* p = sqlite3_column_text(st_, c);
    return p ? std::string_view(reinterpret_cast<const char*>(p), static_cast<size_t>(sqlite3_column_bytes(st_, c)))
             : std::string_view();
  }
  bool null(int c) const { return sqlite3_column_type(st_, c) == SQLITE_NULL; }

 private:
  sqlite3_stmt* st_ = nullptr;
};

core::Error sql_error(sqlite3* db) { return core::err(std::string("search lists: ") + sqlite3_errmsg(db)); }

// A table's `data` by rowid, read through one blob handle moved from row to
// row: a statement's step per row costs more than the read itself (a search
// reads hundreds of blocks and records). Where the handle reads nothing (no
// such row, or an error) a statement answers, which tells the two apart.
class RowBlobs {
 public:
  RowBlobs(sqlite3* db, std::string table)
      : db_(db), table_(std::move(table)), st_(db, "SELECT data FROM " + table_ + " WHERE rowid = ?1") {}
  RowBlobs(const RowBlobs&) = delete;
  RowBlobs& operator=(const RowBlobs&) = delete;
  ~RowBlobs() { close(); }
  explicit operator bool() const { return static_cast<bool>(st_); }

  // SQLITE_ROW with `data` (valid until the next read), SQLITE_DONE where
  // the table has no such row, or an error.
  int read(int64_t row, std::string_view& data) {
    if (read_blob(row, buf_)) {
      data = buf_;
      return SQLITE_ROW;
    }
    return read_by_statement(row, data);
  }
  // read() into `out`, for data the caller keeps: empty where the table has
  // no such row.
  int read_into(int64_t row, std::string& out) {
    if (read_blob(row, out)) return SQLITE_ROW;
    std::string_view data;
    const int rc = read_by_statement(row, data);
    out.assign(rc == SQLITE_ROW ? data : std::string_view());
    return rc;
  }

 private:
  // The row's data through the blob handle; false when the handle fails.
  bool read_blob(int64_t row, std::string& out) {
    const int rc = blob_ ? sqlite3_blob_reopen(blob_, row)
                         : sqlite3_blob_open(db_, "main", table_.c_str(), "data", row, 0, &blob_);
    if (rc != SQLITE_OK) return false;
    const int n = sqlite3_blob_bytes(blob_);
    out.resize(static_cast<size_t>(n));
    return n == 0 || sqlite3_blob_read(blob_, out.data(), n, 0) == SQLITE_OK;
  }
  int read_by_statement(int64_t row, std::string_view& data) {
    // A handle that failed reads no more rows.
    close();
    st_.reset();
    st_.bind(1, row);
    const int rc = st_.step();
    if (rc == SQLITE_ROW) data = st_.blob(0);
    return rc;
  }
  void close() {
    if (blob_) sqlite3_blob_close(blob_);
    blob_ = nullptr;
  }
  sqlite3* db_;
  std::string table_;
  Stmt st_;
  sqlite3_blob* blob_ = nullptr;
  std::string buf_;
};

core::Status exec(sqlite3* db, std::string_view sql) {
  const std::string s(sql);
  if (sqlite3_exec(db, s.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) return sql_error(db);
  return {};
}

// A write transaction that rolls back unless committed.
class WriteTx {
 public:
  explicit WriteTx(sqlite3* db) : db_(db) { ok_ = sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK; }
  ~WriteTx() {
    if (ok_ && !done_) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  }
  WriteTx(const WriteTx&) = delete;
  WriteTx& operator=(const WriteTx&) = delete;
  bool ok() const { return ok_; }
  core::Status commit() {
    if (!ok_) return sql_error(db_);
    if (sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) return sql_error(db_);
    done_ = true;
    return {};
  }

 private:
  sqlite3* db_;
  bool ok_ = false;
  bool done_ = false;
};

// A read transaction, ended when it goes.
class ReadTx {
 public:
  explicit ReadTx(sqlite3* db) : db_(db) { ok_ = sqlite3_exec(db, "BEGIN DEFERRED", nullptr, nullptr, nullptr) == SQLITE_OK; }
  ~ReadTx() { end(); }
  ReadTx(const ReadTx&) = delete;
  ReadTx& operator=(const ReadTx&) = delete;
  bool ok() const { return ok_; }
  void end() {
    if (ok_) sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
    ok_ = false;
  }

 private:
  sqlite3* db_;
  bool ok_ = false;
};

// Runs `write` through the gate, or at once without one.
core::Status through(const ListsWriteGate& gate, const std::function<core::Status()>& write) {
  return gate ? gate(write) : write();
}

// The same for a write that answers a value.
template <typename T, typename Write>
core::Result<T> through(const ListsWriteGate& gate, Write&& write) {
  std::optional<core::Result<T>> out;
  if (auto st = through(gate, [&]() -> core::Status {
        out.emplace(write());
        return *out ? core::Status{} : core::Status(core::err(out->error()));
      });
      !st)
    return std::move(st).take_error();
  if (!out) return core::err("search lists: the gate ran no write");
  return std::move(*out);
}

std::optional<int64_t> meta(sqlite3* db, std::string_view key) {
  Stmt st(db, "SELECT value FROM search_lists_meta WHERE key = ?1");
  if (!st) return std::nullopt;
  sqlite3_bind_text(st.get(), 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
  if (st.step() != SQLITE_ROW) return std::nullopt;
  return st.i64(0);
}

core::Status set_meta(sqlite3* db, std::string_view key, int64_t value) {
  Stmt st(db, "INSERT OR REPLACE INTO search_lists_meta(key, value) VALUES (?1, ?2)");
  if (!st) return sql_error(db);
  sqlite3_bind_text(st.get(), 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
  st.bind(2, value);
  if (st.step() != SQLITE_DONE) return sql_error(db);
  return {};
}

// ---------------------------------------------------------------- varints

void put_varint(std::string& out, uint64_t v) {
  while (v >= 0x80) {
    out.push_back(static_cast<char>((v & 0x7f) | 0x80));
    v >>= 7;
  }
  out.push_back(static_cast<char>(v));
}

struct Reader {
  const unsigned char* p;
  const unsigned char* end;
  bool bad = false;
  explicit Reader(std::string_view s)
      : p(reinterpret_cast<const unsigned char*>(s.data())), end(p + s.size()) {}
  bool more() const { return !bad && p < end; }
  uint64_t varint() {
    uint64_t v = 0;
    for (int shift = 0; shift < 64; shift += 7) {
      if (p >= end) {
        bad = true;
        return 0;
      }
      const unsigned char c = *p++;
      v |= static_cast<uint64_t>(c & 0x7f) << shift;
      if (!(c & 0x80)) return v;
    }
    bad = true;
    return 0;
  }
  std::string_view bytes(size_t n) {
    if (static_cast<size_t>(end - p) < n) {
      bad = true;
      return {};
    }
    std::string_view s(reinterpret_cast<const char*>(p), n);
    p += n;
    return s;
  }
};

void put_double(std::string& out, double v) {
  char bytes[sizeof v];
  std::memcpy(bytes, &v, sizeof v);
  out.append(bytes, sizeof v);
}
double get_double(Reader& r) {
  double v = 0;
  const std::string_view bytes = r.bytes(sizeof v);
  if (bytes.size() == sizeof v) std::memcpy(&v, bytes.data(), sizeof v);
  return v;
}

// A scored phrase's part of a row's score, f (k1 + 1) / (f + k1 (1 - b + b D / avgdl)),
// as the ranking computes it.
double bm25_part(double f, int64_t length, double avgdl) {
  const double norm = k1 * (1 - b + b * static_cast<double>(length) / avgdl);
  return (f * (k1 + 1.0)) / (f + norm);
}

uint64_t zigzag(int64_t v) { return (static_cast<uint64_t>(v) << 1) ^ static_cast<uint64_t>(v >> 63); }
int64_t unzigzag(uint64_t v) { return static_cast<int64_t>(v >> 1) ^ -static_cast<int64_t>(v & 1); }

// ---------------------------------------------------------------- rows

using Counts = std::array<uint32_t, kColumns>;

int64_t full_weighted(const Counts& c) {
  int64_t f = 0;
  for (int k = 0; k < kColumns; ++k) f += kWeights[k] * c[static_cast<size_t>(k)];
  return f;
}
bool in_split(const Counts& c) { return c[0] + c[1] + c[3] > 0; }

void put_counts(std::string& out, const Counts& c) {
  unsigned mask = 0;
  for (int k = 0; k < kColumns; ++k)
    if (c[static_cast<size_t>(k)]) mask |= 1u << k;
  out.push_back(static_cast<char>(mask));
  for (int k = 0; k < kColumns; ++k)
    if (c[static_cast<size_t>(k)]) put_varint(out, c[static_cast<size_t>(k)]);
}
Counts get_counts(Reader& r) {
  Counts c{};
  if (r.p >= r.end) {
    r.bad = true;
    return c;
  }
  const unsigned mask = *r.p++;
  for (int k = 0; k < kColumns; ++k)
    if (mask & (1u << k)) c[static_cast<size_t>(k)] = static_cast<uint32_t>(r.varint());
  return c;
}

// A row's tokens, folded as the index holds them, with their instances per
// column; its length is the sum of all counts.
struct RowTokens {
  std::unordered_map<std::string, Counts> tokens;
  int64_t length = 0;
};

// The index's tokenizer, as it splits a document's texts.
class DocTokenizer {
 public:
  explicit DocTokenizer(sqlite3* db) {
    fts5_api* api = search_fts5_api(db);
    if (!api) return;
    std::vector<std::string> words;
    const std::string_view spec = kSearchTokenizer;
    for (size_t i = 0; i < spec.size();) {
      const size_t end = std::min(spec.find(' ', i), spec.size());
      if (end > i) words.emplace_back(spec.substr(i, end - i));
      i = end + 1;
    }
    std::vector<const char*> args;
    for (size_t i = 1; i < words.size(); ++i) args.push_back(words[i].c_str());
    void* user = nullptr;
    if (api->xFindTokenizer(api, words[0].c_str(), &user, &methods_) != SQLITE_OK) return;
    if (methods_.xCreate(user, args.data(), static_cast<int>(args.size()), &tokenizer_) != SQLITE_OK)
      tokenizer_ = nullptr;
  }
  ~DocTokenizer() {
    if (tokenizer_) methods_.xDelete(tokenizer_);
  }
  DocTokenizer(const DocTokenizer&) = delete;
  DocTokenizer& operator=(const DocTokenizer&) = delete;
  explicit operator bool() const { return tokenizer_ != nullptr; }

  // Adds the text's tokens to `row` as instances of column `col`.
  bool add(std::string_view text, int col, RowTokens& row) const {
    struct Into {
      RowTokens* row;
      size_t col;
    } into{&row, static_cast<size_t>(col)};
    if (text.empty()) return true;
    if (text.size() > static_cast<size_t>(INT32_MAX)) return false;
    auto each = [](void* ctx, int flags, const char* token, int size, int, int) {
      if (flags & FTS5_TOKEN_COLOCATED) return SQLITE_OK;
      auto& in = *static_cast<Into*>(ctx);
      const size_t n = std::min(static_cast<size_t>(size), kTokenCut);
      ++in.row->tokens[std::string(token, n)][in.col];
      ++in.row->length;
      return SQLITE_OK;
    };
    return methods_.xTokenize(tokenizer_, &into, FTS5_TOKENIZE_DOCUMENT, text.data(), static_cast<int>(text.size()),
                              each) == SQLITE_OK;
  }

 private:
  fts5_tokenizer methods_{};
  Fts5Tokenizer* tokenizer_ = nullptr;
};

// The row the statement (kRowTextsSql's columns) stands on.
bool tokenize_row(const DocTokenizer& tok, const Stmt& st, RowTokens& row) {
  for (int c = 0; c < kColumns; ++c)
    if (!st.null(c + 1) && !tok.add(st.text(c + 1), c, row)) return false;
  return true;
}

// A caught-up row's record: its length, then its tokens (length, bytes)
// with their counts. An absent row has none (NULL).
std::string delta_record(const RowTokens& row) {
  std::string out;
  put_varint(out, static_cast<uint64_t>(row.length));
  put_varint(out, row.tokens.size());
  for (const auto& [token, counts] : row.tokens) {
    put_varint(out, token.size());
    out += token;
    put_counts(out, counts);
  }
  return out;
}

// A built row's record: its length, then its tokens by ascending id (the
// step from the last id) with their counts.
std::string row_record(int64_t length, std::vector<std::pair<int64_t, Counts>>& tokens) {
  std::sort(tokens.begin(), tokens.end(), [](const auto& a, const auto& c) { return a.first < c.first; });
  std::string out;
  put_varint(out, static_cast<uint64_t>(length));
  int64_t last = 0;
  for (const auto& [id, counts] : tokens) {
    put_varint(out, static_cast<uint64_t>(id - last));
    last = id;
    put_counts(out, counts);
  }
  return out;
}

template <typename Each>
bool read_row_record(std::string_view data, int64_t& length, Each&& each) {
  Reader r(data);
  length = static_cast<int64_t>(r.varint());
  int64_t id = 0;
  while (r.more()) {
    id += static_cast<int64_t>(r.varint());
    const Counts c = get_counts(r);
    if (r.bad) break;
    each(id, c);
  }
  return !r.bad;
}

int64_t block_key(int64_t token, Kind kind, int64_t block) { return (token << 21) | (int64_t{kind} << 20) | block; }
int64_t bitmap_key(int64_t token, Kind kind) { return (token << 1) | int64_t{kind}; }

// A list's bitmap (encode_list_bitmap) holds a bit per rowid from row 0.
bool bitmap_holds(std::string_view bits, int64_t row) {
  if (row < 0 || static_cast<uint64_t>(row >> 3) >= bits.size()) return false;
  return (static_cast<unsigned char>(bits[static_cast<size_t>(row >> 3)]) >> (row & 7)) & 1;
}

// ---------------------------------------------------------------- state

struct Totals {
  int64_t rows = 0;
  int64_t tokens = 0;
};

// The index's own row count and token total (its averages record), what
// bm25() takes N and the average length from.
std::optional<Totals> index_totals(sqlite3* db) {
  Stmt st(db, "SELECT block FROM papers_fts_data WHERE id = 1");
  if (!st || st.step() != SQLITE_ROW) return std::nullopt;
  const std::string_view data = st.blob(0);
  const auto* p = reinterpret_cast<const unsigned char*>(data.data());
  const unsigned char* end = p + data.size();
  auto next = [&] { return fts5_varint(p, end); };
  Totals t;
  auto rows = next();
  if (!rows) return std::nullopt;
  t.rows = static_cast<int64_t>(*rows);
  for (int c = 0; c < kColumns; ++c) {
    auto n = next();
    if (!n) return std::nullopt;
    t.tokens += static_cast<int64_t>(*n);
  }
  return t;
}

// The caught-up rows' tokens, what the built lists hold for them (`is`
// false) and what they hold now (true), sorted by token for prefix lookups.
struct DeltaToken {
  std::string token;
  uint32_t row;  // its place in Cache::delta
  bool is;
  Counts counts;
};

struct DeltaRow {
  int64_t row = 0;
  bool was = false, is = false;
  int64_t was_length = 0, is_length = 0;
};

// A row met in a list while several terms are ranked.
struct Candidate {
  int64_t row = 0;
  uint32_t met = 0;  // the terms whose lists it was met in
  bool open = true;  // neither scored nor ruled out
  int64_t length = 0;
  double known = 0;  // what the terms met add to its score
};

// A number per rowid met (0: none yet), in a table sized to the rows met
// rather than to the library: it is looked up for every posting read, and
// a table by rowid of a large library (800 KB at 200,000 papers) would be
// read from memory at nearly every look-up instead of from the processor's
// caches.
struct RowSlot {
  int64_t row = 0;
  uint32_t number = 0;
};

// The vectors a search fills, kept between searches so that their memory
// is taken once: made anew at every search, the larger ones have their pages
// mapped and cleared by the kernel again each time.
struct Scratch {
  std::vector<RowSlot> slots;
  std::vector<uint32_t> held;       // per row met, a count per term
  std::vector<Candidate> cands;
  std::vector<Counts> cand_counts;  // per candidate, a count per term
  std::vector<uint32_t> open;       // candidates still open at the last look
  std::vector<std::string> counts;  // long lists' counts by rowid, by term

  // Memory a large search took beyond what is kept for the next.
  void trim() {
    constexpr size_t kKeptBytes = size_t{1} << 20;
    auto trim_one = [](auto& v) {
      if (v.capacity() * sizeof(v[0]) > kKeptBytes) std::decay_t<decltype(v)>().swap(v);
    };
    trim_one(slots);
    trim_one(held);
    trim_one(cands);
    trim_one(cand_counts);
    trim_one(open);
    if (counts.size() > 4) counts.resize(4);
    for (auto& c : counts)
      if (c.capacity() > kKeptBytes) std::string().swap(c);
  }
};

// RowSlot's table, open addressing over the scratch's vector, made for
// about `expected` rows and grown as more are met.
class RowSlots {
 public:
  RowSlots(std::vector<RowSlot>& table, size_t expected) : table_(table) {
    size_t cap = 64;
    while (cap < 2 * expected) cap <<= 1;
    reset(cap);
  }
  RowSlots(const RowSlots&) = delete;
  RowSlots& operator=(const RowSlots&) = delete;

  // The row's number, or nullptr where it has none and `make` is false.
  // The pointer holds until the next call.
  uint32_t* find(int64_t row, bool make) {
    if (make && (size_ + 1) * 2 > table_.size()) grow();
    for (size_t i = home(row);; i = (i + 1) & mask_) {
      RowSlot& s = table_[i];
      if (s.number == 0) {
        if (!make) return nullptr;
        s.row = row;
        ++size_;
        return &s.number;
      }
      if (s.row == row) return &s.number;
    }
  }

 private:
  size_t home(int64_t row) const {
    return static_cast<size_t>((static_cast<uint64_t>(row) * 0x9E3779B97F4A7C15ull) >> shift_);
  }
  void reset(size_t cap) {
    table_.assign(cap, RowSlot{});
    mask_ = cap - 1;
    shift_ = 64 - std::countr_zero(cap);
    size_ = 0;
  }
  void grow() {
    std::vector<RowSlot> old(table_.begin(), table_.end());
    reset(table_.size() * 2);
    for (const RowSlot& s : old)
      if (s.number != 0) *find(s.row, true) = s.number;
  }
  std::vector<RowSlot>& table_;
  size_t mask_ = 0;
  int shift_ = 0;
  size_t size_ = 0;
};

// What the search reads of the lists' state, kept with the connection
// between searches while the build and the caught-up rows stay the same.
struct Cache {
  bool loaded = false;
  int64_t base_id = 0;
  int64_t delta_gen = -1;
  Totals base;
  std::vector<DeltaRow> delta;
  std::vector<DeltaToken> delta_tokens;
  std::unordered_set<int64_t> delta_rows;
  Scratch scratch;
};

// A record of a row's tokens by name (delta_record).
bool read_delta_record(std::string_view data, uint32_t at, bool is, int64_t& length,
                       std::vector<DeltaToken>& out) {
  Reader r(data);
  length = static_cast<int64_t>(r.varint());
  const uint64_t n = r.varint();
  for (uint64_t i = 0; i < n && !r.bad; ++i) {
    const size_t len = static_cast<size_t>(r.varint());
    std::string token(r.bytes(len));
    const Counts counts = get_counts(r);
    out.push_back(DeltaToken{std::move(token), at, is, counts});
  }
  return !r.bad && r.p == r.end;
}

bool load_delta(sqlite3* db, Cache& c) {
  c.delta.clear();
  c.delta_rows.clear();
  c.delta_tokens.clear();
  Stmt st(db, "SELECT row, data, was FROM search_lists_delta ORDER BY row");
  if (!st) return false;
  int rc;
  while ((rc = st.step()) == SQLITE_ROW) {
    DeltaRow d;
    d.row = st.i64(0);
    const auto at = static_cast<uint32_t>(c.delta.size());
    d.is = !st.null(1);
    d.was = !st.null(2);
    if (d.is && !read_delta_record(st.blob(1), at, true, d.is_length, c.delta_tokens)) return false;
    if (d.was && !read_delta_record(st.blob(2), at, false, d.was_length, c.delta_tokens)) return false;
    c.delta_rows.insert(d.row);
    c.delta.push_back(d);
  }
  std::sort(c.delta_tokens.begin(), c.delta_tokens.end(),
            [](const DeltaToken& a, const DeltaToken& x) { return a.token < x.token; });
  return rc == SQLITE_DONE;
}

// The lists' state for a search: ready, nothing waiting, the cache current.
bool ready_cache(sqlite3* db, Cache& c) {
  Stmt st(db,
          "SELECT (SELECT value FROM search_lists_meta WHERE key = 'state'), "
          "(SELECT value FROM search_lists_meta WHERE key = 'format'), "
          "(SELECT value FROM search_lists_meta WHERE key = 'base_id'), "
          "(SELECT value FROM search_lists_meta WHERE key = 'delta_gen'), "
          "EXISTS (SELECT 1 FROM search_lists_dirty), "
          "(SELECT count(*) FROM search_lists_delta)");
  if (!st || st.step() != SQLITE_ROW) return false;
  if (st.null(0) || st.i64(0) != kReady || st.i64(1) != kFormat || st.i64(4) != 0 || st.i64(5) > kMostDelta)
    return false;
  const int64_t base_id = st.i64(2), gen = st.i64(3);
  if (c.loaded && c.base_id == base_id && c.delta_gen == gen) return true;
  c.loaded = false;
  auto rows = meta(db, "rows"), tokens = meta(db, "tokens");
  if (!rows || !tokens) return false;
  c.base = Totals{*rows, *tokens};
  if (!load_delta(db, c)) return false;
  c.loaded = true;
  c.base_id = base_id;
  c.delta_gen = gen;
  return true;
}

// ---------------------------------------------------------------- ranking

double idf_of(int64_t rows, int64_t hits) {
  double idf = std::log((static_cast<double>(rows - hits) + 0.5) / (static_cast<double>(hits) + 0.5));
  return idf <= 0.0 ? 1e-6 : idf;
}

struct TokenStats {
  int64_t id = 0;
  std::string token;
  int64_t rows = 0;
  std::array<int64_t, 3> split_rows{};  // title, authors, abstract
  int64_t any_split_rows = 0;
  int64_t full_most = 0, full_shortest = 0;
  std::array<int64_t, 3> split_most{};
  int64_t split_shortest = 0;
};

// Per caught-up row: whether its tokens hold the prefix per column (all,
// title, authors, abstract) in the built lists and now, and its counts now.
struct DeltaHolds {
  std::array<bool, 4> was{}, is{};
  Counts counts{};
};

struct Term {
  std::string prefix;
  std::vector<TokenStats> tokens;     // the built lists' tokens it begins, by id
  std::array<double, 3> idf{};        // full: [0]; title split: per column
  double idf_growth = 0;              // title split: the most idf / built idf over the columns
  double most = 0;                    // the most a built row can take from it
  int64_t list = 0;                   // its built list
  int64_t postings = 0;               // of the kind the query reads
  std::unordered_map<uint32_t, DeltaHolds> delta;  // the caught-up rows holding it
};


// One block of a token's list.
// Its bound: the most part (bm25_part at the built lists' average length)
// any row of it or of a later block has; for the title search per column.
struct Block {
  size_t n = 0;
  double most = 0;
  std::array<double, 3> split_most{};
  double weighted_most = 0;  // title search: the most sum of parts by the built IDFs
  std::vector<int64_t> rows;
  std::vector<int64_t> f;           // full: weighted count
  std::vector<Counts> counts;       // title: [0], [1], [3] filled
  std::vector<int64_t> lengths;
};

bool read_block(std::string_view data, Kind kind, Block& blk) {
  Reader r(data);
  blk.n = static_cast<size_t>(r.varint());
  if (kind == kFull) {
    blk.most = get_double(r);
  } else {
    for (auto& m : blk.split_most) m = get_double(r);
    blk.weighted_most = get_double(r);
  }
  blk.rows.resize(blk.n);
  blk.lengths.resize(blk.n);
  if (kind == kFull) blk.f.resize(blk.n);
  else blk.counts.resize(blk.n);
  int64_t row = 0;
  for (size_t i = 0; i < blk.n && !r.bad; ++i) {
    if (i == 0) row = unzigzag(r.varint());
    else row += static_cast<int64_t>(r.varint());
    blk.rows[i] = row;
    if (kind == kFull) {
      blk.f[i] = static_cast<int64_t>(r.varint());
    } else {
      Counts c{};
      for (int k : kTitleSplit) c[static_cast<size_t>(k)] = static_cast<uint32_t>(r.varint());
      blk.counts[i] = c;
    }
    blk.lengths[i] = static_cast<int64_t>(r.varint());
  }
  return !r.bad && r.p == r.end;
}

struct Query {
  bool full = true;
  double avgdl = 0;
  std::vector<Term> terms;

  double part(double f, double norm) const { return (f * (k1 + 1.0)) / (f + norm); }
  double norm_of(int64_t length) const { return k1 * (1 - b + b * static_cast<double>(length) / avgdl); }

  // What one term adds to a row's score.
  double gain(size_t t, const Counts& c, int64_t length) const {
    const double norm = norm_of(length);
    if (full) return terms[t].idf[0] * part(static_cast<double>(full_weighted(c)), norm);
    double s = 0.0;
    for (size_t k = 0; k < 3; ++k) {
      const int col = kTitleSplit[k];
      s += terms[t].idf[k] * part(static_cast<double>(kWeights[col] * int64_t{c[static_cast<size_t>(col)]}), norm);
    }
    return s;
  }

  // A row's score from its per-term counts (summed over each term's
  // tokens), or nullopt when a term is missing: the same arithmetic in the
  // same order as the ranking over the index.
  std::optional<double> score(const std::vector<Counts>& per_term, int64_t length) const {
    const double norm = norm_of(length);
    double s = 0.0;
    for (size_t t = 0; t < terms.size(); ++t) {
      const Counts& c = per_term[t];
      if (full) {
        const int64_t f = full_weighted(c);
        if (f == 0) return std::nullopt;
        s += terms[t].idf[0] * part(static_cast<double>(f), norm);
      } else {
        if (!in_split(c)) return std::nullopt;
        for (size_t k = 0; k < 3; ++k) {
          const int col = kTitleSplit[k];
          const double f = static_cast<double>(kWeights[col] * int64_t{c[static_cast<size_t>(col)]});
          s += terms[t].idf[k] * part(f, norm);
        }
      }
    }
    return s;
  }
};

bool starts_with(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

// The first two tokens of the built lists that `prefix` begins: one names
// the list of the prefix, two tell that it has a list of its own.
bool prefix_tokens(sqlite3* db, const std::string& prefix, std::vector<TokenStats>& out) {
  Stmt st(db,
          "SELECT id, token, rows, title_rows, authors_rows, abstract_rows, split_rows, full_most, full_shortest, "
          "title_most, authors_most, abstract_most, split_shortest FROM search_lists_tokens "
          "WHERE token >= ?1 ORDER BY token LIMIT ?2");
  if (!st) return false;
  st.bind_blob(1, prefix).bind(2, 2);
  while (st.step() == SQLITE_ROW) {
    const std::string_view token = st.blob(1);
    if (!starts_with(token, prefix)) break;
    TokenStats t;
    t.id = st.i64(0);
    t.token = std::string(token);
    t.rows = st.i64(2);
    t.split_rows = {st.i64(3), st.i64(4), st.i64(5)};
    t.any_split_rows = st.i64(6);
    t.full_most = st.i64(7);
    t.full_shortest = st.i64(8);
    t.split_most = {st.i64(9), st.i64(10), st.i64(11)};
    t.split_shortest = st.i64(12);
    out.push_back(std::move(t));
  }
  std::sort(out.begin(), out.end(), [](const TokenStats& a, const TokenStats& c) { return a.id < c.id; });
  return true;
}

// Every token of the built lists that `prefix` begins, by id.
bool term_token_ids(sqlite3* db, const std::string& prefix, std::vector<int64_t>& out) {
  Stmt st(db, "SELECT id, token FROM search_lists_tokens WHERE token >= ?1 ORDER BY token");
  if (!st) return false;
  st.bind_blob(1, prefix);
  while (st.step() == SQLITE_ROW && starts_with(st.blob(1), prefix)) out.push_back(st.i64(0));
  std::sort(out.begin(), out.end());
  return true;
}

// The built list of a prefix and its rows: all, in the title, authors,
// abstract, and in any of those three. A prefix of one token has that
// token's list; of several, a list of its own.
struct PrefixList {
  int64_t list = 0;
  std::array<int64_t, 4> rows{};
  int64_t split_rows = 0;
};

std::optional<PrefixList> built_prefix_list(sqlite3* db, const std::string& prefix,
                                            const std::vector<TokenStats>& tokens) {
  PrefixList out;
  if (tokens.empty()) return out;
  if (tokens.size() == 1) {
    const TokenStats& t = tokens[0];
    out.list = t.id;
    out.rows = {t.rows, t.split_rows[0], t.split_rows[1], t.split_rows[2]};
    out.split_rows = t.any_split_rows;
    return out;
  }
  Stmt st(db,
          "SELECT rows, title_rows, authors_rows, abstract_rows, split_rows, list FROM search_lists_prefixes "
          "WHERE prefix = ?1");
  if (!st) return std::nullopt;
  st.bind_blob(1, prefix);
  if (st.step() != SQLITE_ROW) return std::nullopt;
  out.rows = {st.i64(0), st.i64(1), st.i64(2), st.i64(3)};
  out.split_rows = st.i64(4);
  out.list = st.i64(5);
  return out;
}

std::unordered_map<uint32_t, DeltaHolds> delta_holds(const Cache& c, const std::string& prefix) {
  std::unordered_map<uint32_t, DeltaHolds> out;
  auto it = std::lower_bound(c.delta_tokens.begin(), c.delta_tokens.end(), prefix,
                             [](const DeltaToken& d, const std::string& p) { return d.token < p; });
  for (; it != c.delta_tokens.end() && starts_with(it->token, prefix); ++it) {
    DeltaHolds& h = out[it->row];
    auto& side = it->is ? h.is : h.was;
    side[0] = true;
    for (size_t k = 0; k < 3; ++k) side[k + 1] = side[k + 1] || it->counts[static_cast<size_t>(kTitleSplit[k])] > 0;
    if (it->is)
      for (size_t k = 0; k < kColumns; ++k) h.counts[k] += it->counts[k];
  }
  return out;
}

std::optional<std::vector<RankedRow>> rank(sqlite3* db, const Cache& c, Scratch& scratch,
                                           const std::vector<std::string>& prefixes, bool full, uint64_t limit) {
  auto totals = index_totals(db);
  if (!totals || totals->rows <= 0) return std::nullopt;
  // The index's totals must be the built lists' with the caught-up rows in
  // place of theirs: a check that both describe the same rows.
  Totals mine = c.base;
  for (const auto& d : c.delta) {
    mine.rows += static_cast<int64_t>(d.is) - static_cast<int64_t>(d.was);
    mine.tokens += d.is_length - d.was_length;
  }
  if (mine.rows != totals->rows || mine.tokens != totals->tokens) return std::nullopt;

  Query q;
  q.full = full;
  q.avgdl = static_cast<double>(totals->tokens) / static_cast<double>(totals->rows);
  for (const auto& prefix : prefixes) {
    Term t;
    t.prefix = prefix;
    if (!prefix_tokens(db, prefix, t.tokens)) return std::nullopt;
    auto built = built_prefix_list(db, prefix, t.tokens);
    if (!built) return std::nullopt;
    t.list = built->list;
    t.postings = full ? built->rows[0] : built->split_rows;
    std::array<int64_t, 4> n = built->rows;
    t.delta = delta_holds(c, prefix);
    for (const auto& [at, h] : t.delta)
      for (size_t k = 0; k < 4; ++k) n[k] += static_cast<int64_t>(h.is[k]) - static_cast<int64_t>(h.was[k]);
    if (full) t.idf[0] = idf_of(totals->rows, n[0]);
    else
      for (size_t k = 0; k < 3; ++k) {
        t.idf[k] = idf_of(totals->rows, n[k + 1]);
        t.idf_growth = std::max(t.idf_growth, t.idf[k] / idf_of(c.base.rows, built->rows[k + 1]));
      }
    q.terms.push_back(std::move(t));
  }

  BestRows best(limit);
  const size_t T = q.terms.size();
  std::vector<Counts> per_term(T);

  // The caught-up rows holding the first term, every one scored.
  for (const auto& [at, h0] : q.terms[0].delta) {
    const DeltaRow& d = c.delta[at];
    if (!d.is || !h0.is[0]) continue;
    bool all = true;
    for (size_t t = 0; t < T && all; ++t) {
      auto it = q.terms[t].delta.find(at);
      all = it != q.terms[t].delta.end() && it->second.is[0];
      if (all) per_term[t] = it->second.counts;
    }
    if (!all) continue;
    if (auto s = q.score(per_term, d.is_length)) best.offer(RankedRow{-1.0 * *s, d.row});
  }

  // The built rows: every term must begin some token of the lists.
  for (auto& t : q.terms)
    if (t.postings == 0) return best.take();
  if (c.base.rows <= 0 || c.base.tokens <= 0) return std::nullopt;
  size_t lead = 0;
  for (size_t t = 1; t < T; ++t)
    if (q.terms[t].postings < q.terms[lead].postings) lead = t;
  // The blocks' parts are at the lists' average length; at the index's
  // they are at most that divided by `r` (a longer average shortens every
  // row's norm by at most their ratio).
  const double built_avgdl = static_cast<double>(c.base.tokens) / static_cast<double>(c.base.rows);
  const double r = std::min(1.0, built_avgdl / q.avgdl);
  // A term's bound from the sums of its tokens' parts: the part of a sum of
  // counts is at most the sum of their parts, and always below k1 + 1.
  // For the title search also from the most sum of the columns' parts
  // weighed by the built lists' IDFs: at today's IDFs at most that times
  // the most ratio of a column's IDF to its built one (IDFs are positive).
  auto term_bound = [&](const Term& t, const std::array<double, 4>& sums) {
    if (full) return t.idf[0] * std::min(k1 + 1.0, sums[0] / r);
    double s = 0;
    for (size_t k = 0; k < 3; ++k) s += t.idf[k] * std::min(k1 + 1.0, sums[k] / r);
    return std::min(s, t.idf_growth * sums[3] / r);
  };

  const Kind kind = full ? kFull : kTitle;
  RowBlobs blocks(db, "search_lists_blocks");
  if (!blocks) return std::nullopt;
  const Term& L = q.terms[lead];
  struct Cursor {
    int64_t token;
    int64_t next = 0;  // the next block's number
    bool live = false;
    Block blk;
  };
  bool broken = false;
  auto load = [&](Cursor& cur) {
    std::string_view data;
    const int rc = blocks.read(block_key(cur.token, kind, cur.next), data);
    if (rc == SQLITE_DONE) {
      cur.live = false;
      return;
    }
    if (rc != SQLITE_ROW || !read_block(data, kind, cur.blk)) {
      broken = true;
      cur.live = false;
      return;
    }
    cur.live = true;
    ++cur.next;
  };
  auto add = [&](const Cursor& cur, std::array<double, 4>& sums) {
    if (!cur.live) return;
    if (full) {
      sums[0] += cur.blk.most;
      return;
    }
    for (size_t k = 0; k < 3; ++k) sums[k] += cur.blk.split_most[k];
    sums[3] += cur.blk.weighted_most;
  };
  // A list's counts as the score reads them: for every column only their
  // weighted sum (as one count of weight 1), for the title search the three.
  auto counts_at = [&](const Block& blk, size_t i) {
    if (!full) return blk.counts[i];
    Counts cnt{};
    cnt[4] = static_cast<uint32_t>(blk.f[i]);
    return cnt;
  };

  if (T == 1) {
    // One term: its rows are scored straight from its blocks, best first,
    // until no later block can beat the kept rows.
    Cursor cur{L.list, 0, false, Block{}};
    for (load(cur); cur.live && !broken; load(cur)) {
      std::array<double, 4> sums{};
      add(cur, sums);
      if (best.full() && -term_bound(L, sums) * (1 + 1e-9) > best.worst()) break;
      const Block& blk = cur.blk;
      for (size_t i = 0; i < blk.n; ++i) {
        const int64_t row = blk.rows[i];
        if (c.delta_rows.count(row)) continue;
        if (full) {
          // The weighted count stands for the counts: the score reads
          // only their weighted sum.
          const double norm = q.norm_of(blk.lengths[i]);
          const double s = 0.0 + L.idf[0] * q.part(static_cast<double>(blk.f[i]), norm);
          best.offer(RankedRow{-1.0 * s, row});
          continue;
        }
        per_term[0] = blk.counts[i];
        if (auto s = q.score(per_term, blk.lengths[i])) best.offer(RankedRow{-1.0 * *s, row});
      }
    }
    if (broken) return std::nullopt;
    return best.take();
  }

  // The library's largest rowid: the tables by rowid below reach it.
  int64_t top_row = 0;
  {
    Stmt top(db, "SELECT max(rowid) FROM papers");
    if (!top || top.step() != SQLITE_ROW) return std::nullopt;
    top_row = top.i64(0);
  }
  const bool by_rowid = top_row > 0 && top_row <= (int64_t{1} << 24);

  // Rows' records, for the counts of terms no list in memory holds.
  RowBlobs records(db, "search_lists_rows");
  if (!records) return std::nullopt;
  std::vector<std::pair<int64_t, size_t>> term_ids;  // (token id, term), by id
  bool have_ids = false;
  // Adds the counts of the terms in `want` from the row's record to
  // `out[t]`; false where the record is missing or is not of that length.
  auto record_counts = [&](int64_t row, int64_t length, uint32_t want, Counts* out) {
    if (!have_ids) {
      for (size_t t = 0; t < T; ++t) {
        std::vector<int64_t> mine;
        if (!term_token_ids(db, q.terms[t].prefix, mine)) return false;
        for (int64_t id : mine) term_ids.emplace_back(id, t);
      }
      std::sort(term_ids.begin(), term_ids.end());
      have_ids = true;
    }
    std::string_view data;
    if (records.read(row, data) != SQLITE_ROW) return false;
    int64_t record_length = 0;
    size_t w = 0;
    if (!read_row_record(data, record_length, [&](int64_t id, const Counts& cnt) {
          while (w < term_ids.size() && term_ids[w].first < id) ++w;
          for (size_t k = w; k < term_ids.size() && term_ids[k].first == id; ++k) {
            const size_t t = term_ids[k].second;
            if (!(want >> t & 1)) continue;
            for (size_t col = 0; col < kColumns; ++col) out[t][col] += cnt[col];
          }
        }))
      return false;
    return record_length == length;
  };
  // A long full-text list's weighted counts by rowid, read once; none for
  // a shorter one, nor for the title search.
  RowBlobs count_blobs(db, "search_lists_counts");
  if (!count_blobs) return std::nullopt;
  // Read into the scratch's strings, whose memory stays for the next search.
  if (scratch.counts.size() < T) scratch.counts.resize(T);
  std::vector<bool> counts_read(T);
  auto counts_of = [&](size_t t) -> const std::string* {
    if (!full || T > 32) return nullptr;
    std::string& mine = scratch.counts[t];
    if (!counts_read[t]) {
      const int rc = count_blobs.read_into(q.terms[t].list, mine);
      if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
        broken = true;
        return nullptr;
      }
      counts_read[t] = true;
    }
    return mine.empty() ? nullptr : &mine;
  };
  auto count_at = [](const std::string& counts, int64_t row) -> uint32_t {
    return row >= 0 && static_cast<uint64_t>(row) < counts.size() ? static_cast<uint8_t>(counts[static_cast<size_t>(row)])
                                                                   : 0;
  };

  // Several terms whose shortest list is not much shorter than the others,
  // for every column: the shortest list is read best first and each of its
  // rows looked up in the other terms' counts by rowid, or where one keeps
  // none, in their lists read whole into a table by rowid (each row's
  // weighted count and length; a count of 0: the row holds no instance of
  // that term). The bodies make these lists long and their parts fall
  // slowly, so that reading the others best first as well (below) would
  // meet most of their rows anyway, at a higher cost a row.
  int64_t other_postings = 0;
  for (size_t t = 0; t < T; ++t)
    if (t != lead) other_postings += q.terms[t].postings;
  if (full && by_rowid && L.postings * kLeadRatio > other_postings) {
    // The most the other terms can add: their lists' first blocks hold it.
    double others = 0;
    uint32_t counted = 0;  // the terms whose counts by rowid are read
    int64_t unmapped = 0;  // the postings of the others, which keep none
    for (size_t t = 0; t < T && !broken; ++t) {
      if (t == lead) continue;
      Cursor first{q.terms[t].list, 0, false, Block{}};
      load(first);
      std::array<double, 4> sums{};
      add(first, sums);
      others += term_bound(q.terms[t], sums);
      if (counts_of(t) != nullptr) counted |= uint32_t{1} << t;
      else unmapped += q.terms[t].postings;
    }
    if (broken) return std::nullopt;
    auto lead_ended = [&](const Cursor& cur) {
      std::array<double, 4> sums{};
      add(cur, sums);
      return best.full() && -(term_bound(L, sums) + others) * (1 + 1e-9) > best.worst();
    };
    // An other term that keeps no counts has its list read whole: each row
    // met gets a number, and its weighted count per such term (0: not in
    // that term's list).
    RowSlots held_at(scratch.slots, static_cast<size_t>(unmapped));
    std::vector<uint32_t>& held = scratch.held;  // T per number
    held.clear();
    for (size_t t = 0; t < T && !broken; ++t) {
      if (t == lead || (counted >> t & 1)) continue;
      Cursor whole{q.terms[t].list, 0, false, Block{}};
      for (load(whole); whole.live && !broken; load(whole)) {
        const Block& blk = whole.blk;
        for (size_t i = 0; i < blk.n; ++i) {
          const int64_t row = blk.rows[i];
          // A built row past the largest is gone (and caught up): the
          // first term's reading skips it.
          if (row > top_row) continue;
          if (row < 0 || blk.f[i] <= 0 || blk.f[i] > UINT32_MAX || blk.lengths[i] < 0 || blk.lengths[i] > UINT32_MAX)
            return std::nullopt;
          uint32_t* at = held_at.find(row, true);
          if (*at == 0) {
            *at = static_cast<uint32_t>(held.size() / T) + 1;
            held.resize(held.size() + T);
          }
          held[size_t{*at - 1} * T + t] = static_cast<uint32_t>(blk.f[i]);
        }
      }
    }
    Cursor cur{L.list, 0, false, Block{}};
    for (load(cur); cur.live && !broken; load(cur)) {
      if (lead_ended(cur)) break;
      const Block& blk = cur.blk;
      for (size_t i = 0; i < blk.n; ++i) {
        const int64_t row = blk.rows[i];
        if (c.delta_rows.count(row)) continue;
        if (row < 0 || row > top_row) return std::nullopt;
        bool missing = false;
        uint32_t in_record = 0;  // the terms of a count too large for a byte
        for (size_t t = 0; t < T && !missing; ++t) {
          if (t == lead) continue;
          const bool by_counts = counted >> t & 1;
          uint32_t f = 0;
          if (by_counts) f = count_at(scratch.counts[t], row);
          else if (const uint32_t* at = held_at.find(row, false)) f = held[size_t{*at - 1} * T + t];
          missing = f == 0;
          per_term[t] = Counts{};
          if (by_counts && f == kCountsMost) in_record |= uint32_t{1} << t;
          else per_term[t][4] = f;
        }
        if (missing) continue;
        if (in_record != 0 && !record_counts(row, blk.lengths[i], in_record, per_term.data())) return std::nullopt;
        per_term[lead] = counts_at(blk, i);
        if (auto s = q.score(per_term, blk.lengths[i])) best.offer(RankedRow{-1.0 * *s, row});
      }
    }
    if (broken) return std::nullopt;
    return best.take();
  }

  // Several terms. A row holds every term, so the rows of any one list are
  // all the candidates there are; each is scored once met in every list.
  // The lists are read best first, a block at a time: a term's bound falls
  // as its list is read, and a row not met in a list takes at most that
  // list's bound from it, nothing once the list is read to its end. Where
  // the lists likely share fewer rows than the page holds, every shared
  // row is wanted: the shortest list is read first, and its end closes the
  // candidates. Otherwise the list whose next block may add the most is
  // read first, and the candidates close once no row never met can beat
  // the kept rows. Then only candidates are followed, until none is left
  // that can be kept; their rows' records are looked up instead where that
  // costs less than reading on.
  if (T > 32) return std::nullopt;
  const uint32_t all_terms = T == 32 ? ~uint32_t{0} : (uint32_t{1} << T) - 1;
  struct Reading {
    Cursor cur;
    double bound = 0;  // the most a row not yet read from it takes
    int64_t left = 0;  // its postings not yet read
  };
  std::vector<Reading> lists(T);
  auto bound_of = [&](size_t t) {
    Reading& l = lists[t];
    std::array<double, 4> sums{};
    add(l.cur, sums);
    l.bound = l.cur.live ? term_bound(q.terms[t], sums) : 0.0;
  };
  // The share of the built rows a term's list holds.
  auto share_of = [&](size_t t) { return static_cast<double>(q.terms[t].postings) / static_cast<double>(c.base.rows); };
  size_t shortest = 0;
  double shared = static_cast<double>(c.base.rows);
  for (size_t t = 0; t < T && !broken; ++t) {
    lists[t].cur = Cursor{q.terms[t].list, 0, false, Block{}};
    lists[t].left = q.terms[t].postings;
    load(lists[t].cur);
    bound_of(t);
    if (q.terms[t].postings < q.terms[shortest].postings) shortest = t;
    shared *= share_of(t);
  }
  const bool sparse = shared < 4.0 * static_cast<double>(limit);

  std::vector<Candidate>& cands = scratch.cands;
  std::vector<Counts>& cand_counts = scratch.cand_counts;  // T per candidate
  cands.clear();
  cand_counts.clear();
  size_t open_count = 0;
  // Candidates by rowid.
  RowSlots slots(scratch.slots, 256);

  bool closed = false;  // no row but a candidate can be kept
  const bool any_delta = !c.delta_rows.empty();
  auto beaten = [&](double most) { return best.full() && -most * (1 + 1e-9) > best.worst(); };
  auto settle = [&](uint32_t at) {
    cands[at].open = false;
    --open_count;
  };
  auto score_of = [&](uint32_t at) {
    for (size_t t = 0; t < T; ++t) per_term[t] = cand_counts[size_t{at} * T + t];
    if (auto s = q.score(per_term, cands[at].length)) best.offer(RankedRow{-1.0 * *s, cands[at].row});
    settle(at);
  };
  auto read_block_of = [&](size_t t) {
    const Block& blk = lists[t].cur.blk;
    for (size_t i = 0; i < blk.n; ++i) {
      const int64_t row = blk.rows[i];
      if (any_delta && c.delta_rows.count(row)) continue;
      uint32_t* s = slots.find(row, !closed);
      if (!s) continue;
      if (*s == 0) {
        *s = static_cast<uint32_t>(cands.size()) + 1;
        cands.push_back(Candidate{row, 0, true, blk.lengths[i], 0.0});
        cand_counts.resize(cand_counts.size() + T);
        ++open_count;
      }
      const uint32_t at = *s - 1;
      Candidate& x = cands[at];
      if (!x.open) continue;
      const Counts cnt = counts_at(blk, i);
      cand_counts[size_t{at} * T + t] = cnt;
      x.met |= uint32_t{1} << t;
      x.known += q.gain(t, cnt, x.length);
      if (x.met == all_terms) score_of(at);
    }
    lists[t].left -= static_cast<int64_t>(blk.n);
    load(lists[t].cur);
    bound_of(t);
  };

  // The open candidates at the last look, and the lists they wait for.
  std::vector<uint32_t>& open = scratch.open;
  open.clear();
  uint32_t missing = all_terms;
  bool looked = false;
  uint32_t ended_at_look = 0;
  int64_t read_since_look = 0;
  auto look = [&](uint32_t ended) {
    if (!looked)
      for (uint32_t at = 0; at < cands.size(); ++at) open.push_back(at);
    looked = true;
    ended_at_look = ended;
    read_since_look = 0;
    missing = 0;
    size_t kept = 0;
    for (uint32_t at : open) {
      Candidate& x = cands[at];
      if (!x.open) continue;
      double most = x.known;
      for (size_t t = 0; t < T; ++t)
        if (!(x.met >> t & 1)) most += lists[t].bound;
      if ((x.met & ended) != ended || beaten(most)) {
        settle(at);
        continue;
      }
      missing |= all_terms & ~x.met;
      open[kept++] = at;
    }
    open.resize(kept);
  };
  // The open candidates' counts of the terms they were not met for: by
  // rowid where the term's list keeps them, from their rows' records of
  // tokens where it does not (or a count is too large for its byte).
  auto look_up = [&] {
    for (uint32_t at : open) {
      Candidate& x = cands[at];
      if (!x.open) continue;
      Counts* mine = &cand_counts[size_t{at} * T];
      uint32_t in_record = 0;
      for (size_t t = 0; t < T; ++t) {
        if (!(missing >> t & 1) || (x.met >> t & 1)) continue;
        const std::string* counts = counts_of(t);
        const uint32_t f = counts ? count_at(*counts, x.row) : static_cast<uint32_t>(kCountsMost);
        if (f == kCountsMost) in_record |= uint32_t{1} << t;
        else mine[t][4] = f;
      }
      if (broken) return false;
      if (in_record != 0 && !record_counts(x.row, x.length, in_record, mine)) return false;
      score_of(at);
    }
    return true;
  };

  // The open candidates a long list's bitmap lacks hold no row of it: they
  // are ruled out without reading the list (once a list, where it has one).
  // Taken only where the records are to be looked up after it: while the
  // lists are read on, their falling bounds rule out most candidates anyway.
  uint32_t bitmapped = 0;
  RowBlobs bitmaps(db, "search_lists_bitmaps");
  if (!bitmaps) return std::nullopt;
  auto rule_out_by_bitmaps = [&] {
    bool any = false;
    for (size_t t = 0; t < T && !broken; ++t) {
      if (!(missing >> t & 1) || !lists[t].cur.live || (bitmapped >> t & 1)) continue;
      bitmapped |= uint32_t{1} << t;
      std::string_view bits;
      const int rc = bitmaps.read(bitmap_key(q.terms[t].list, kind), bits);
      if (rc == SQLITE_DONE) continue;
      if (rc != SQLITE_ROW) {
        broken = true;
        break;
      }
      for (uint32_t at : open) {
        const Candidate& x = cands[at];
        if (x.open && !(x.met >> t & 1) && !bitmap_holds(bits, x.row)) {
          settle(at);
          any = true;
        }
      }
    }
    return any;
  };

  while (!broken) {
    uint32_t ended = 0;
    double unmet = 0;
    for (size_t t = 0; t < T; ++t) {
      unmet += lists[t].bound;
      if (!lists[t].cur.live) ended |= uint32_t{1} << t;
    }
    if (!closed) closed = ended != 0 || beaten(unmet);
    size_t pick = T;
    if (!closed) {
      for (size_t t = 0; t < T; ++t)
        if (lists[t].cur.live && (pick == T || lists[t].bound > lists[pick].bound)) pick = t;
      if (sparse && lists[shortest].cur.live) pick = shortest;
      read_block_of(pick);
      continue;
    }
    // A look costs a pass over the open candidates: taken when a list has
    // ended, and otherwise once as many postings were read since the last
    // (which cost several times more a posting).
    if (!looked || ended != ended_at_look ||
        (best.full() && read_since_look >= static_cast<int64_t>(open_count)))
      look(ended);
    if (open_count == 0) break;
    int64_t left = 0;
    size_t fewest = T;  // the list waited for with the fewest postings left
    double holding = 1;  // the share of the rows likely to hold every list waited for
    for (size_t t = 0; t < T; ++t)
      if ((missing >> t & 1) && lists[t].cur.live) {
        left += std::max<int64_t>(lists[t].left, 0);
        if (pick == T || lists[t].bound > lists[pick].bound) pick = t;
        if (fewest == T || lists[t].left < lists[fewest].left) fewest = t;
        holding *= share_of(t);
      }
    // A look-up costs a record a candidate; where every list waited for
    // keeps its counts by rowid, reading those and a posting a candidate.
    double lookups = static_cast<double>(open_count) * static_cast<double>(full ? kFullLookupRatio : kLookupRatio);
    bool by_counts = full && pick != T;
    if (by_counts) {
      double bytes = 0;
      for (size_t t = 0; t < T && by_counts; ++t)
        if ((missing >> t & 1) && lists[t].cur.live) {
          const std::string* counts = counts_of(t);
          by_counts = counts != nullptr;
          if (by_counts) bytes += static_cast<double>(counts->size());
        }
      if (broken) break;
      if (by_counts) lookups = static_cast<double>(open_count) + bytes / static_cast<double>(kCountsBytesPerPosting);
    }
    // Once a list has ended (the candidates are its rows), where those that
    // hold the lists they wait for are few enough to be looked up in their
    // records, the bitmaps rule out the others first.
    if (!by_counts && ended != 0 && pick != T && lookups * holding <= static_cast<double>(left) &&
        rule_out_by_bitmaps()) {
      look(ended);
      continue;
    }
    if (broken) break;
    if (pick != T && lookups <= static_cast<double>(left)) {
      // Looking every open candidate up costs less than reading all they
      // wait for; reading one short list to its end first may still cost
      // less: it rules out the candidates it does not hold, all but about
      // its share of the library's rows.
      const double fewest_left = static_cast<double>(std::max<int64_t>(lists[fewest].left, 0));
      pick = fewest_left < lookups * (1.0 - share_of(fewest)) ? fewest : T;
    }
    if (pick == T) {
      if (!look_up()) return std::nullopt;
      break;
    }
    const size_t n = lists[pick].cur.blk.n;
    read_block_of(pick);
    read_since_look += static_cast<int64_t>(n);
  }
  if (broken) return std::nullopt;
  return best.take();
}

// ---------------------------------------------------------------- build

// The build's vocabulary, kept between its steps while the tokens table
// holds what it held.
struct Vocabulary {
  bool loaded = false;
  std::unordered_map<std::string, int64_t> ids;
  int64_t last = 0;
};

// The lists' state kept with a connection between calls.
struct ListsKept final : Db::Kept {
  Cache cache;
  Vocabulary vocabulary;
};

ListsKept& kept_of(Db& db) {
  if (auto* k = dynamic_cast<ListsKept*>(db.kept())) return *k;
  auto made = std::make_unique<ListsKept>();
  ListsKept& k = *made;
  db.keep(std::move(made));
  return k;
}

bool load_vocabulary(sqlite3* db, Vocabulary& v) {
  Stmt count(db, "SELECT count(*), COALESCE(max(id), 0) FROM search_lists_tokens");
  if (!count || count.step() != SQLITE_ROW) return false;
  if (v.loaded && static_cast<int64_t>(v.ids.size()) == count.i64(0) && v.last == count.i64(1)) return true;
  v.loaded = false;
  v.ids.clear();
  Stmt st(db, "SELECT id, token FROM search_lists_tokens");
  if (!st) return false;
  int rc;
  while ((rc = st.step()) == SQLITE_ROW) v.ids.emplace(std::string(st.blob(1)), st.i64(0));
  if (rc != SQLITE_DONE) return false;
  v.last = count.i64(1);
  v.loaded = true;
  return true;
}

core::Status start_build(sqlite3* db, Vocabulary& v) {
  WriteTx tx(db);
  if (!tx.ok()) return sql_error(db);
  // The derived tables are made anew, in the layout of this build (one of
  // another format may have other columns); the meta and changed-rows tables
  // keep theirs.
  for (std::string_view sql :
       {"DELETE FROM search_lists_meta", "DELETE FROM search_lists_dirty", "DROP TABLE IF EXISTS search_lists_tokens",
        "DROP TABLE IF EXISTS search_lists_prefixes", "DROP TABLE IF EXISTS search_lists_blocks",
        "DROP TABLE IF EXISTS search_lists_rows", "DROP TABLE IF EXISTS search_lists_bitmaps",
        "DROP TABLE IF EXISTS search_lists_counts", "DROP TABLE IF EXISTS search_lists_delta"})
    if (auto st = exec(db, sql); !st) return st;
  if (auto st = exec(db, kSchema); !st) return st;
  for (auto [key, value] : std::initializer_list<std::pair<std::string_view, int64_t>>{
           {"format", kFormat}, {"state", kBuilding}, {"phase", kTokenize}, {"next", INT64_MIN}})
    if (auto st = set_meta(db, key, value); !st) return st;
  v.loaded = false;
  return tx.commit();
}

// Deletes a chunk of what an earlier build left in the derived tables,
// after taking the lists out of use; true when there may be more. A build
// starts on tables emptied this way, a chunk a step, since dropping large
// ones at once takes seconds (and holds the library's lock as long).
core::Result<bool> clear_chunk(sqlite3* db) {
  WriteTx tx(db);
  if (!tx.ok()) return sql_error(db);
  if (auto st = exec(db, "DELETE FROM search_lists_meta WHERE key = 'state'"); !st) return std::move(st).take_error();
  bool more = false;
  for (std::string_view table :
       {"search_lists_blocks", "search_lists_rows", "search_lists_bitmaps", "search_lists_counts", "search_lists_delta"}) {
    const std::string t(table);
    // A table of another layout without rowids (or none) is dropped by the
    // build's start as it is.
    Stmt del(db, "DELETE FROM " + t + " WHERE rowid IN (SELECT rowid FROM " + t + " LIMIT 4096)");
    if (!del) continue;
    if (del.step() != SQLITE_DONE) return sql_error(db);
    if (sqlite3_changes(db) > 0) {
      more = true;
      break;
    }
  }
  if (auto st = tx.commit(); !st) return std::move(st).take_error();
  return more;
}

// Tokenizes up to `most` papers from rowid `next` on into their records.
core::Result<bool> tokenize_step(sqlite3* db, Vocabulary& v, int64_t next, size_t most) {
  DocTokenizer tok(db);
  if (!tok) return core::err("search lists: the index's tokenizer is missing");
  WriteTx tx(db);
  if (!tx.ok()) return sql_error(db);
  if (!load_vocabulary(db, v)) return sql_error(db);
  Stmt rows(db, std::string(kRowTextsSql) + " WHERE rowid >= ?1 ORDER BY rowid LIMIT ?2");
  Stmt put_row(db, "INSERT OR REPLACE INTO search_lists_rows(row, data) VALUES (?1, ?2)");
  Stmt put_token(db, "INSERT INTO search_lists_tokens(id, token) VALUES (?1, ?2)");
  if (!rows || !put_row || !put_token) return sql_error(db);
  rows.bind(1, next).bind(2, static_cast<int64_t>(most));
  size_t done = 0;
  int64_t last = next;
  int rc;
  std::vector<std::pair<int64_t, Counts>> ids;
  while ((rc = rows.step()) == SQLITE_ROW) {
    RowTokens row;
    if (!tokenize_row(tok, rows, row)) return core::err("search lists: a paper could not be tokenized");
    ids.clear();
    for (auto& [token, counts] : row.tokens) {
      auto it = v.ids.find(token);
      if (it == v.ids.end()) {
        it = v.ids.emplace(token, ++v.last).first;
        put_token.reset();
        put_token.bind(1, v.last).bind_blob(2, token);
        if (put_token.step() != SQLITE_DONE) {
          v.loaded = false;
          return sql_error(db);
        }
      }
      ids.emplace_back(it->second, counts);
    }
    const std::string record = row_record(row.length, ids);
    put_row.reset();
    put_row.bind(1, rows.i64(0)).bind_blob(2, record);
    if (put_row.step() != SQLITE_DONE) {
      v.loaded = false;
      return sql_error(db);
    }
    last = rows.i64(0);
    ++done;
  }
  if (rc != SQLITE_DONE) {
    v.loaded = false;
    return sql_error(db);
  }
  const bool finished = done < most || last == INT64_MAX;
  core::Status st = finished ? set_meta(db, "phase", kCount) : set_meta(db, "next", last + 1);
  if (st && finished) st = set_meta(db, "next", 1);
  if (st) st = tx.commit();
  if (!st) {
    v.loaded = false;
    return std::move(st).take_error();
  }
  // The later phases read the tokens table: an idle program keeps no
  // vocabulary.
  if (finished) v = Vocabulary{};
  return finished;
}

// The character boundaries of a UTF-8 token's prefixes (lengths in bytes).
void prefix_lengths(std::string_view token, size_t upto, std::vector<size_t>& out) {
  out.clear();
  for (size_t i = 1; i <= std::min(upto, token.size()); ++i)
    if (i == token.size() || (static_cast<unsigned char>(token[i]) & 0xC0) != 0x80) out.push_back(i);
}

// Every token's row counts, most and shortest; every prefix that begins two
// tokens or more, its row counts; the lists' totals.
core::Status count_step(sqlite3* db, const ListsWriteGate& gate) {
  // Only the build writes what this step reads: read and counted in a read
  // transaction, written in one of their own.
  ReadTx read(db);
  if (!read.ok()) return sql_error(db);
  std::vector<std::string> names;  // by id
  {
    Stmt st(db, "SELECT id, token FROM search_lists_tokens ORDER BY id");
    if (!st) return sql_error(db);
    while (st.step() == SQLITE_ROW) {
      const auto id = static_cast<size_t>(st.i64(0));
      if (names.size() <= id) names.resize(id + 1);
      names[id] = std::string(st.blob(1));
    }
  }
  const size_t V = names.size();
  // Prefixes shared by two tokens or more: those no longer than the longest
  // common prefix with a neighbour in byte order.
  std::vector<size_t> order;
  for (size_t id = 1; id < V; ++id) order.push_back(id);
  std::sort(order.begin(), order.end(), [&](size_t a, size_t c) { return names[a] < names[c]; });
  auto lcp = [&](size_t a, size_t c) {
    const std::string& x = names[a];
    const std::string& y = names[c];
    size_t i = 0;
    while (i < x.size() && i < y.size() && x[i] == y[i]) ++i;
    return i;
  };
  std::vector<size_t> shared(V, 0);
  for (size_t i = 0; i + 1 < order.size(); ++i) {
    const size_t l = lcp(order[i], order[i + 1]);
    shared[order[i]] = std::max(shared[order[i]], l);
    shared[order[i + 1]] = std::max(shared[order[i + 1]], l);
  }
  std::unordered_map<std::string, uint32_t> prefix_ids;
  std::vector<std::string> prefix_names;
  std::vector<std::vector<uint32_t>> token_prefixes(V);
  std::vector<size_t> lengths;
  for (size_t id = 1; id < V; ++id) {
    prefix_lengths(names[id], shared[id], lengths);
    for (size_t l : lengths) {
      auto [it, fresh] = prefix_ids.emplace(names[id].substr(0, l), static_cast<uint32_t>(prefix_names.size()));
      if (fresh) prefix_names.push_back(it->first);
      token_prefixes[id].push_back(it->second);
    }
  }
  struct Stats {
    int64_t rows = 0, split_rows = 0;
    std::array<int64_t, 3> col_rows{};
    int64_t full_most = 0, full_shortest = INT64_MAX;
    std::array<int64_t, 3> split_most{};
    int64_t split_shortest = INT64_MAX;
  };
  std::vector<Stats> stats(V);
  struct PrefixRows {
    std::array<int64_t, 5> rows{};  // all, title, authors, abstract, any of the three
    int64_t stamp = -1;
    unsigned mask = 0;
  };
  std::vector<PrefixRows> prefixes(prefix_names.size());
  int64_t total_rows = 0, total_tokens = 0, shortest = INT64_MAX, stamp = 0;
  Stmt st(db, "SELECT data FROM search_lists_rows");
  if (!st) return sql_error(db);
  int rc;
  while ((rc = st.step()) == SQLITE_ROW) {
    int64_t length = 0;
    ++stamp;
    bool bad = false;
    std::vector<std::pair<size_t, Counts>> entries;
    if (!read_row_record(st.blob(0), length, [&](int64_t id, const Counts& c) {
          if (id <= 0 || static_cast<size_t>(id) >= V) bad = true;
          else entries.emplace_back(static_cast<size_t>(id), c);
        }) ||
        bad)
      return core::err("search lists: a row's record does not read");
    ++total_rows;
    total_tokens += length;
    shortest = std::min(shortest, length);
    for (const auto& [id, c] : entries) {
      Stats& s = stats[id];
      ++s.rows;
      s.full_most = std::max(s.full_most, full_weighted(c));
      s.full_shortest = std::min(s.full_shortest, length);
      unsigned mask = in_split(c) ? 1u | 16u : 1u;
      for (size_t k = 0; k < 3; ++k)
        if (c[static_cast<size_t>(kTitleSplit[k])] > 0) {
          ++s.col_rows[k];
          mask |= 2u << k;
          s.split_most[k] = std::max(s.split_most[k], int64_t{c[static_cast<size_t>(kTitleSplit[k])]});
        }
      if (in_split(c)) {
        ++s.split_rows;
        s.split_shortest = std::min(s.split_shortest, length);
      }
      for (uint32_t p : token_prefixes[id]) {
        PrefixRows& pr = prefixes[p];
        if (pr.stamp != stamp) {
          pr.stamp = stamp;
          pr.mask = 0;
        }
        const unsigned fresh = mask & ~pr.mask;
        for (size_t k = 0; k < 5; ++k)
          if (fresh & (1u << k)) ++pr.rows[k];
        pr.mask |= mask;
      }
    }
  }
  if (rc != SQLITE_DONE) return sql_error(db);
  read.end();
  return through(gate, [&]() -> core::Status {
    WriteTx tx(db);
    if (!tx.ok()) return sql_error(db);
    if (meta(db, "phase") != kCount) return core::err("search lists: the build moved on");
    Stmt put(db,
             "UPDATE search_lists_tokens SET rows = ?2, title_rows = ?3, authors_rows = ?4, abstract_rows = ?5, "
             "split_rows = ?6, full_most = ?7, full_shortest = ?8, title_most = ?9, authors_most = ?10, "
             "abstract_most = ?11, split_shortest = ?12 WHERE id = ?1");
    Stmt put_prefix(db, "INSERT INTO search_lists_prefixes VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
    if (!put || !put_prefix) return sql_error(db);
    for (size_t id = 1; id < V; ++id) {
      const Stats& s = stats[id];
      put.reset();
      put.bind(1, static_cast<int64_t>(id)).bind(2, s.rows).bind(3, s.col_rows[0]).bind(4, s.col_rows[1]);
      put.bind(5, s.col_rows[2]).bind(6, s.split_rows).bind(7, s.full_most);
      put.bind(8, s.rows ? s.full_shortest : 0).bind(9, s.split_most[0]).bind(10, s.split_most[1]);
      put.bind(11, s.split_most[2]).bind(12, s.split_rows ? s.split_shortest : 0);
      if (put.step() != SQLITE_DONE) return sql_error(db);
    }
    for (size_t p = 0; p < prefix_names.size(); ++p) {
      put_prefix.reset();
      put_prefix.bind_blob(1, prefix_names[p]);
      for (int k = 0; k < 5; ++k) put_prefix.bind(k + 2, prefixes[p].rows[static_cast<size_t>(k)]);
      // A prefix's own list, numbered after the tokens'.
      put_prefix.bind(7, static_cast<int64_t>(V + p));
      if (put_prefix.step() != SQLITE_DONE) return sql_error(db);
    }
    core::Status w = set_meta(db, "rows", total_rows);
    if (w) w = set_meta(db, "tokens", total_tokens);
    if (w) w = set_meta(db, "shortest", total_rows ? shortest : 0);
    if (w) w = set_meta(db, "phase", kBlocks);
    if (w) w = set_meta(db, "next", 1);
    if (w) w = tx.commit();
    return w;
  });
}

struct Posting {
  int64_t row;
  int64_t length;
  Counts counts;
};

// Encodes one token's list of one kind: postings by their part of a score
// at the built lists' average length (over every column; for the title
// search the three columns' parts weighed by their IDFs at the build, `idf`),
// most first (equal ones by rowid), in blocks; per block the most part from
// it on (for the title search per column and of the weighed sum); inside a
// block by rowid.
void encode_list(std::vector<std::pair<int64_t, std::string>>& out, int64_t token, Kind kind,
                 std::vector<Posting>& list, size_t kBlock, double avgdl, const std::array<double, 3>& idf) {
  struct Scored {
    double key;
    std::array<double, 3> parts;
    double weighted;
    const Posting* p;
  };
  std::vector<Scored> scored;
  scored.reserve(list.size());
  for (const auto& p : list) {
    Scored x{0, {}, 0, &p};
    if (kind == kFull) {
      x.key = bm25_part(static_cast<double>(full_weighted(p.counts)), p.length, avgdl);
    } else {
      for (size_t c = 0; c < 3; ++c) {
        const int col = kTitleSplit[c];
        x.parts[c] = bm25_part(static_cast<double>(kWeights[col] * int64_t{p.counts[static_cast<size_t>(col)]}),
                               p.length, avgdl);
        x.key += x.parts[c];
        x.weighted += idf[c] * x.parts[c];
      }
      // The title search's rows by their score at the built IDFs.
      x.key = x.weighted;
    }
    scored.push_back(x);
  }
  std::sort(scored.begin(), scored.end(), [](const Scored& a, const Scored& c) {
    return a.key != c.key ? a.key > c.key : a.p->row < c.p->row;
  });
  const size_t blocks = (scored.size() + kBlock - 1) / kBlock;
  std::vector<std::array<double, 4>> most(blocks);
  for (size_t i = 0; i < scored.size(); ++i) {
    const size_t k = i / kBlock;
    if (kind == kFull) {
      most[k][0] = std::max(most[k][0], scored[i].key);
    } else {
      for (size_t c = 0; c < 3; ++c) most[k][c] = std::max(most[k][c], scored[i].parts[c]);
      most[k][3] = std::max(most[k][3], scored[i].weighted);
    }
  }
  for (size_t k = blocks; k-- > 1;)
    for (size_t c = 0; c < 4; ++c) most[k - 1][c] = std::max(most[k - 1][c], most[k][c]);
  std::string data;
  std::vector<const Posting*> in;
  for (size_t k = 0; k < blocks; ++k) {
    const size_t from = k * kBlock, to = std::min(scored.size(), from + kBlock);
    in.clear();
    for (size_t i = from; i < to; ++i) in.push_back(scored[i].p);
    std::sort(in.begin(), in.end(), [](const Posting* a, const Posting* c) { return a->row < c->row; });
    data.clear();
    put_varint(data, to - from);
    if (kind == kFull) put_double(data, most[k][0]);
    else
      for (size_t c = 0; c < 4; ++c) put_double(data, most[k][c]);
    for (size_t i = 0; i < in.size(); ++i) {
      const Posting& p = *in[i];
      if (i == 0) put_varint(data, zigzag(p.row));
      else put_varint(data, static_cast<uint64_t>(p.row - in[i - 1]->row));
      if (kind == kFull) put_varint(data, static_cast<uint64_t>(full_weighted(p.counts)));
      else
        for (int c : kTitleSplit) put_varint(data, p.counts[static_cast<size_t>(c)]);
      put_varint(data, static_cast<uint64_t>(p.length));
    }
    out.emplace_back(block_key(token, kind, static_cast<int64_t>(k)), data);
  }
}

// A long list's last row (kBitmapDensity), or none for a shorter one.
std::optional<int64_t> long_list_end(const std::vector<Posting>& list) {
  int64_t first = INT64_MAX, last = INT64_MIN;
  for (const auto& p : list) {
    first = std::min(first, p.row);
    last = std::max(last, p.row);
  }
  if (list.empty() || first < 0 || last >= kBitmapMostRow ||
      static_cast<int64_t>(list.size()) * kBitmapDensity < last + 1)
    return std::nullopt;
  return last;
}

// The bitmap of a long list: a bit per rowid from row 0 to its last.
void encode_list_bitmap(std::vector<std::pair<int64_t, std::string>>& out, int64_t token, Kind kind,
                        const std::vector<Posting>& list) {
  const auto last = long_list_end(list);
  if (!last) return;
  std::string bits(static_cast<size_t>(*last >> 3) + 1, '\0');
  for (const auto& p : list) bits[static_cast<size_t>(p.row >> 3)] |= static_cast<char>(1u << (p.row & 7));
  out.emplace_back(bitmap_key(token, kind), std::move(bits));
}

// The weighted counts of a long full-text list, as the bitmap's rows: a
// byte per rowid from row 0 to its last (0: the row holds none of it;
// kCountsMost: that many or more, which the row's record tells).
void encode_list_counts(std::vector<std::pair<int64_t, std::string>>& out, int64_t token,
                        const std::vector<Posting>& list) {
  const auto last = long_list_end(list);
  if (!last) return;
  std::string counts(static_cast<size_t>(*last) + 1, '\0');
  for (const auto& p : list)
    counts[static_cast<size_t>(p.row)] = static_cast<char>(std::min<int64_t>(full_weighted(p.counts), kCountsMost));
  out.emplace_back(token, std::move(counts));
}

// The blocks of the tokens from id `next` on, as many as fit one step.
// The blocks of the lists from id `next` on (the tokens', then the shared
// prefixes', whose rows hold the counts of every token the prefix begins),
// as many as fit one step.
core::Result<bool> blocks_step(sqlite3* db, int64_t next, size_t block_rows, const ListsWriteGate& gate) {
  // Only the build writes what this step reads: the lists are read and
  // encoded in a read transaction, and written in one of their own.
  ReadTx read(db);
  if (!read.ok()) return sql_error(db);
  std::vector<std::pair<int64_t, int64_t>> all;  // (list, postings)
  std::unordered_map<int64_t, std::array<int64_t, 3>> column_rows;  // title, authors, abstract
  {
    Stmt tokens(db, "SELECT id, rows, title_rows, authors_rows, abstract_rows FROM search_lists_tokens WHERE id >= ?1");
    Stmt prefixes(db,
                  "SELECT list, rows, title_rows, authors_rows, abstract_rows FROM search_lists_prefixes "
                  "WHERE list >= ?1");
    if (!tokens || !prefixes) return sql_error(db);
    for (Stmt* st : {&tokens, &prefixes}) {
      st->bind(1, next);
      while (st->step() == SQLITE_ROW) {
        all.emplace_back(st->i64(0), st->i64(1));
        column_rows[st->i64(0)] = {st->i64(2), st->i64(3), st->i64(4)};
      }
    }
  }
  std::sort(all.begin(), all.end());
  int64_t until = next, postings = 0;
  for (const auto& [list, n] : all) {
    if (postings > 0 && postings + n > static_cast<int64_t>(kPostingsPerStep)) break;
    postings += n;
    until = list + 1;
  }
  if (until == next) {
    // Every list is written.
    read.end();
    auto gen = [] {
      std::random_device rd;
      return static_cast<int64_t>((static_cast<uint64_t>(rd()) << 31) ^ rd()) & INT64_MAX;
    };
    const int64_t id = gen();
    core::Status s = through(gate, [&]() -> core::Status {
      WriteTx tx(db);
      if (!tx.ok()) return sql_error(db);
      core::Status w = set_meta(db, "state", kReady);
      if (w) w = set_meta(db, "base_id", id);
      if (w) w = set_meta(db, "delta_gen", 0);
      if (w) w = tx.commit();
      return w;
    });
    if (!s) return std::move(s).take_error();
    return true;
  }
  const auto rows = meta(db, "rows"), tokens = meta(db, "tokens");
  if (!rows || !tokens) return core::err("search lists: the totals are missing");
  const double avgdl = *rows > 0 ? static_cast<double>(*tokens) / static_cast<double>(*rows) : 1.0;
  // Per token, the prefix lists of this step it belongs to.
  std::unordered_map<int64_t, std::vector<int64_t>> prefix_lists;
  {
    std::vector<std::pair<std::string, int64_t>> names;
    Stmt st(db, "SELECT token, id FROM search_lists_tokens ORDER BY token");
    Stmt pre(db, "SELECT prefix, list FROM search_lists_prefixes WHERE list >= ?1 AND list < ?2");
    if (!st || !pre) return sql_error(db);
    while (st.step() == SQLITE_ROW) names.emplace_back(std::string(st.blob(0)), st.i64(1));
    pre.bind(1, next).bind(2, until);
    while (pre.step() == SQLITE_ROW) {
      const std::string prefix(pre.blob(0));
      auto it = std::lower_bound(names.begin(), names.end(), prefix,
                                 [](const auto& n, const std::string& p) { return n.first < p; });
      for (; it != names.end() && starts_with(it->first, prefix); ++it) prefix_lists[it->second].push_back(pre.i64(1));
    }
  }
  std::vector<std::vector<Posting>> lists(static_cast<size_t>(until - next));
  Stmt st(db, "SELECT row, data FROM search_lists_rows");
  if (!st) return sql_error(db);
  int rc;
  std::unordered_map<int64_t, Counts> summed;
  while ((rc = st.step()) == SQLITE_ROW) {
    int64_t length = 0;
    const int64_t row = st.i64(0);
    summed.clear();
    if (!read_row_record(st.blob(1), length, [&](int64_t id, const Counts& c) {
          if (id >= next && id < until) lists[static_cast<size_t>(id - next)].push_back(Posting{row, length, c});
          auto it = prefix_lists.find(id);
          if (it == prefix_lists.end()) return;
          for (int64_t list : it->second) {
            Counts& sum = summed[list];
            for (size_t k = 0; k < kColumns; ++k) sum[k] += c[k];
          }
        }))
      return core::err("search lists: a row's record does not read");
    for (const auto& [list, c] : summed) lists[static_cast<size_t>(list - next)].push_back(Posting{row, length, c});
  }
  if (rc != SQLITE_DONE) return sql_error(db);
  read.end();
  std::vector<std::pair<int64_t, std::string>> blocks, bitmaps, counts;
  for (size_t i = 0; i < lists.size(); ++i) {
    auto& list = lists[i];
    const auto token = static_cast<int64_t>(next + static_cast<int64_t>(i));
    std::array<double, 3> idf{};
    for (size_t k = 0; k < 3; ++k) idf[k] = idf_of(*rows, column_rows[token][k]);
    encode_list(blocks, token, kFull, list, block_rows, avgdl, idf);
    encode_list_bitmap(bitmaps, token, kFull, list);
    encode_list_counts(counts, token, list);
    std::vector<Posting> split;
    for (const auto& p : list)
      if (in_split(p.counts)) split.push_back(p);
    encode_list(blocks, token, kTitle, split, block_rows, avgdl, idf);
    encode_list_bitmap(bitmaps, token, kTitle, split);
    list = std::vector<Posting>();
  }
  core::Status s = through(gate, [&]() -> core::Status {
    WriteTx tx(db);
    if (!tx.ok()) return sql_error(db);
    // Nothing else moves the build on: a step run twice at once would have
    // found the same start.
    if (meta(db, "next") != next || meta(db, "phase") != kBlocks) return core::err("search lists: the build moved on");
    Stmt put(db, "INSERT OR REPLACE INTO search_lists_blocks(key, data) VALUES (?1, ?2)");
    Stmt put_bitmap(db, "INSERT OR REPLACE INTO search_lists_bitmaps(key, data) VALUES (?1, ?2)");
    Stmt put_counts(db, "INSERT OR REPLACE INTO search_lists_counts(list, data) VALUES (?1, ?2)");
    if (!put || !put_bitmap || !put_counts) return sql_error(db);
    for (auto [st, items] :
         {std::pair{&put, &blocks}, std::pair{&put_bitmap, &bitmaps}, std::pair{&put_counts, &counts}})
      for (const auto& [key, data] : *items) {
        st->reset();
        st->bind(1, key).bind_blob(2, data);
        if (st->step() != SQLITE_DONE) return sql_error(db);
      }
    core::Status w = set_meta(db, "next", until);
    if (w) w = tx.commit();
    return w;
  });
  if (!s) return std::move(s).take_error();
  return false;
}

}  // namespace

std::string_view schema_text() { return kSchema; }

ListsState state_of(Db& db) {
  sqlite3* h = db.handle();
  Stmt st(h,
          "SELECT (SELECT value FROM search_lists_meta WHERE key = 'state'), "
          "(SELECT value FROM search_lists_meta WHERE key = 'format'), "
          "EXISTS (SELECT 1 FROM search_lists_dirty), (SELECT count(*) FROM search_lists_delta)");
  if (!st || st.step() != SQLITE_ROW) return ListsState::Unbuilt;
  if (st.null(0) || st.i64(0) != kReady || st.i64(1) != kFormat || st.i64(3) > kMostDelta) return ListsState::Unbuilt;
  return st.i64(2) ? ListsState::Waiting : ListsState::Current;
}

core::Result<ListsState> catch_up(Db& db, size_t most) {
  sqlite3* h = db.handle();
  const ListsState state = state_of(db);
  if (state != ListsState::Waiting) return state;
  DocTokenizer tok(h);
  if (!tok) return core::err("search lists: the index's tokenizer is missing");
  WriteTx tx(h);
  if (!tx.ok()) return sql_error(h);
  std::vector<int64_t> rows;
  {
    Stmt st(h, "SELECT row FROM search_lists_dirty LIMIT ?1");
    if (!st) return sql_error(h);
    st.bind(1, static_cast<int64_t>(std::min<size_t>(most, INT32_MAX)) + 1);
    while (st.step() == SQLITE_ROW) rows.push_back(st.i64(0));
  }
  if (rows.size() > most) return ListsState::Waiting;
  Stmt read(h, std::string(kRowTextsSql) + " WHERE rowid = ?1");
  // What the built lists hold for the row, by token name: kept from the
  // row's first catch-up on.
  Stmt built(h, "SELECT data FROM search_lists_rows WHERE row = ?1 AND NOT EXISTS "
                "(SELECT 1 FROM search_lists_delta WHERE row = ?1)");
  Stmt name(h, "SELECT token FROM search_lists_tokens WHERE id = ?1");
  Stmt put(h,
           "INSERT INTO search_lists_delta(row, data, was) VALUES (?1, ?2, ?3) "
           "ON CONFLICT(row) DO UPDATE SET data = excluded.data");
  Stmt drop(h, "DELETE FROM search_lists_dirty WHERE row = ?1");
  if (!read || !built || !name || !put || !drop) return sql_error(h);
  for (int64_t row : rows) {
    read.reset();
    read.bind(1, row);
    const int rc = read.step();
    put.reset();
    put.bind(1, row);
    std::string record, was;
    if (rc == SQLITE_ROW) {
      RowTokens tokens;
      if (!tokenize_row(tok, read, tokens)) return core::err("search lists: a paper could not be tokenized");
      record = delta_record(tokens);
      put.bind_blob(2, record);
    } else if (rc != SQLITE_DONE) {
      return sql_error(h);
    }
    built.reset();
    built.bind(1, row);
    if (built.step() == SQLITE_ROW) {
      RowTokens old;
      bool named = true;
      if (!read_row_record(built.blob(0), old.length, [&](int64_t id, const Counts& c) {
            name.reset();
            name.bind(1, id);
            if (name.step() != SQLITE_ROW) named = false;
            else old.tokens.emplace(std::string(name.blob(0)), c);
          }) ||
          !named)
        return core::err("search lists: a row's record does not read");
      was = delta_record(old);
      put.bind_blob(3, was);
    }
    if (put.step() != SQLITE_DONE) return sql_error(h);
    drop.reset();
    drop.bind(1, row);
    if (drop.step() != SQLITE_DONE) return sql_error(h);
  }
  auto gen = meta(h, "delta_gen");
  if (auto s = set_meta(h, "delta_gen", gen.value_or(0) + 1); !s) return std::move(s).take_error();
  if (auto s = tx.commit(); !s) return std::move(s).take_error();
  return state_of(db);
}

core::Result<bool> build_step(Db& db, size_t rows_per_step, std::string* progress, size_t block_rows,
                              const ListsWriteGate& gate) {
  sqlite3* h = db.handle();
  Vocabulary& vocabulary = kept_of(db).vocabulary;
  auto state = meta(h, "state");
  auto format = meta(h, "format");
  if (state && *state == kReady && format && *format == kFormat) {
    if (state_of(db) != ListsState::Unbuilt) {
      auto caught = through<ListsState>(gate, [&] { return catch_up(db, SIZE_MAX); });
      if (!caught) return std::move(caught).take_error();
      return *caught == ListsState::Current;
    }
  }
  if (!state || *state != kBuilding || !format || *format != kFormat) {
    auto more = through<bool>(gate, [&] { return clear_chunk(h); });
    if (!more) return std::move(more).take_error();
    if (*more) return false;
    if (auto st = through(gate, [&] { return start_build(h, vocabulary); }); !st) return std::move(st).take_error();
    if (progress) *progress = "search lists: build started";
    return false;
  }
  const int64_t phase = meta(h, "phase").value_or(0);
  const int64_t next = meta(h, "next").value_or(INT64_MIN);
  if (phase == kTokenize) {
    // The papers are read and their records written under the gate: what
    // it reads is the library's.
    auto done = through<bool>(gate, [&] { return tokenize_step(h, vocabulary, next, std::max<size_t>(rows_per_step, 1)); });
    if (!done) return std::move(done).take_error();
    if (*done && progress) *progress = "search lists: papers tokenized";
    return false;
  }
  if (phase == kCount) {
    if (auto st = count_step(h, gate); !st) return std::move(st).take_error();
    if (progress) *progress = "search lists: tokens counted";
    return false;
  }
  if (phase == kBlocks) {
    auto done = blocks_step(h, next, std::max<size_t>(block_rows, 1), gate);
    if (!done) return std::move(done).take_error();
    if (*done && progress) *progress = "search lists: built";
    return false;
  }
  // An unknown phase: start again.
  if (auto st = through(gate, [&] { return start_build(h, vocabulary); }); !st) return std::move(st).take_error();
  return false;
}

std::optional<std::vector<RankedRow>> rank_terms(Db& db, const std::vector<std::string>& terms,
                                                        bool full_text, uint64_t limit, ListsForms forms) {
  if (terms.empty() || limit == 0) return std::nullopt;
  if (forms == ListsForms::OneTerm && terms.size() != 1) return std::nullopt;
  sqlite3* h = db.handle();
  Cache& c = kept_of(db).cache;
  if (!ready_cache(h, c)) return std::nullopt;
  auto tokenizer = SearchTokenizer::open(db, kSearchTokenizer);
  if (!tokenizer) return std::nullopt;
  std::vector<std::string> prefixes;
  for (const auto& t : terms) {
    // Only "text"* terms.
    if (t.size() < 3 || t.front() != '"' || t.back() != '*' || t[t.size() - 2] != '"') return std::nullopt;
    auto tokens = tokenizer->tokens(std::string_view(t).substr(1, t.size() - 3), true);
    if (!tokens || tokens->size() != 1) return std::nullopt;
    const std::string_view token = tokens->term(0);
    if (token.empty() || token.size() > kLongestQueryToken) return std::nullopt;
    prefixes.emplace_back(token);
  }
  auto ranked = rank(h, c, c.scratch, prefixes, full_text, limit);
  c.scratch.trim();
  return ranked;
}

}  // namespace lists_impl

std::string_view search_lists_schema() { return lists_impl::schema_text(); }
ListsState search_lists_state(Db& db) { return lists_impl::state_of(db); }
core::Result<ListsState> search_lists_catch_up(Db& db, size_t most) { return lists_impl::catch_up(db, most); }
core::Result<bool> search_lists_build_step(Db& db, size_t rows_per_step, std::string* progress, size_t block_rows,
                                           const ListsWriteGate& gate) {
  auto done = lists_impl::build_step(db, rows_per_step, progress, block_rows, gate);
  // A step that failed leaves the build to start again at the next one:
  // whatever made it fail (a layout of another build, a damaged record)
  // would fail it again where it stands.
  if (!done) (void)lists_impl::exec(db.handle(), "DELETE FROM search_lists_meta");
  return done;
}
std::optional<std::vector<RankedRow>> search_lists_rank(Db& db, const std::vector<std::string>& terms,
                                                        bool full_text, uint64_t limit, ListsForms forms) {
  return lists_impl::rank_terms(db, terms, full_text, limit, forms);
}

}  // namespace quillon::references
