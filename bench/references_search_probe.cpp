// A probe, not a target: how fast the search's exact ranking would be if it
// read per-token postings kept beside the full-text index (each row's
// instance count per column) instead of FTS5's position lists. Reads the
// library bench_references_search keeps (REFERENCES_BENCH_DIR, and
// REFERENCES_BENCH_PAPERS for the growth), builds the postings in memory by
// tokenizing every paper as the index does, then ranks the bench's 300
// queries three ways (the present ranking over FTS5; every matching row from
// the postings; the postings read range by range, best bound first, stopping
// where no range left can beat the rows kept), checks that all give the same
// rows, order and scores to the bit, and prints the time per query of each
// (median, p95). With PROBE_KEPT_COUNTS set, the pruned ranking takes the
// rows of a term of several tokens from an earlier count, as counts stored
// per prefix would give them (each query is then ranked once before the
// timed run).
#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/posix_env.h"
#include "references/storage/connection.h"
#include "references/storage/search.h"
#include "references/storage/search_rank.h"

namespace {

using namespace quillon;
using Clock = std::chrono::steady_clock;

class Words {
 public:
  Words() {
    std::mt19937 rng(42);
    const char* syllables[] = {"ka", "lo", "mi", "ne", "ru", "sa", "ti", "vo", "ze", "pha", "gen", "cel",
                               "bio", "mor", "dyn", "tek", "lys", "ox", "qua", "ri"};
    for (int i = 0; i < 6000; ++i) {
      std::string w;
      int n = 2 + static_cast<int>(rng() % 3);
      for (int k = 0; k < n; ++k) w += syllables[rng() % std::size(syllables)];
      words_.push_back(w);
    }
  }
  const std::string& uniform(std::mt19937& rng) const { return words_[rng() % words_.size()]; }

 private:
  std::vector<std::string> words_;
};

constexpr int kColumns = 5;
constexpr double kWeights[kColumns] = {10.0, 5.0, 3.0, 2.0, 1.0};

struct Posting {
  uint32_t row;  // index into the rows, ascending rowid
  uint16_t count[kColumns];
};

// Rows in ranges of kRange (by their place in rowid order); per token and
// range its postings there and the most instances of any row per column.
constexpr uint32_t kRange = 256;

struct RangeMax {
  uint32_t begin = 0, end = 0;  // its postings
  uint16_t most[kColumns] = {};
};

struct TokenInfo {
  std::vector<int32_t> at;      // per range: its entry in `ranges`, or -1
  std::vector<RangeMax> ranges;
  uint32_t rows = 0;            // rows holding it
  uint32_t column_rows[kColumns] = {};
  // Its postings by weighted count (full-text weights), most first, in
  // blocks of kImpactBlock; per block the shortest row of it and of every
  // block after it.
  std::vector<uint32_t> by_impact;
  std::vector<int> block_shortest;
  // For the title search: its postings in the title, authors or abstract by
  // the weighted sum of those counts, most first; per block of it and every
  // later block the shortest row and the most of each of the three counts.
  std::vector<uint32_t> by_title_impact;
  std::vector<int> title_block_shortest;
  std::vector<std::array<uint16_t, 3>> title_block_most;
};
constexpr size_t kImpactBlock = 64;

struct Index {
  std::vector<int64_t> rowids;
  std::vector<int> lengths;
  std::map<std::string, std::vector<Posting>, std::less<>> lists;
  std::map<std::string, TokenInfo, std::less<>> info;
  std::vector<int> range_shortest;  // per range: its shortest row
  int64_t tokens = 0;
};

double idf_of(double rows, double hits) {
  double idf = std::log((rows - hits + 0.5) / (hits + 0.5));
  return idf <= 0.0 ? 1e-6 : idf;
}

void summarize(Index& index) {
  const size_t ranges = (index.rowids.size() + kRange - 1) / kRange;
  index.range_shortest.assign(ranges, INT32_MAX);
  for (size_t r = 0; r < index.lengths.size(); ++r)
    index.range_shortest[r / kRange] = std::min(index.range_shortest[r / kRange], index.lengths[r]);
  for (auto& [token, list] : index.lists) {
    TokenInfo& t = index.info[token];
    t.at.assign(ranges, -1);
    t.rows = static_cast<uint32_t>(list.size());
    for (uint32_t i = 0; i < list.size(); ++i) {
      const Posting& p = list[i];
      const uint32_t r = p.row / kRange;
      if (t.at[r] < 0) {
        t.at[r] = static_cast<int32_t>(t.ranges.size());
        t.ranges.push_back(RangeMax{i, i, {}});
      }
      RangeMax& m = t.ranges.back();
      m.end = i + 1;
      for (int c = 0; c < kColumns; ++c) {
        m.most[c] = std::max(m.most[c], p.count[c]);
        t.column_rows[c] += p.count[c] > 0;
      }
    }
    auto weighted = [&](const Posting& p) {
      double f = 0;
      for (int c = 0; c < kColumns; ++c) f += static_cast<double>(p.count[c]) * kWeights[c];
      return f;
    };
    t.by_impact.resize(list.size());
    for (uint32_t i = 0; i < list.size(); ++i) t.by_impact[i] = i;
    std::stable_sort(t.by_impact.begin(), t.by_impact.end(),
                     [&](uint32_t a, uint32_t c) { return weighted(list[a]) > weighted(list[c]); });
    for (size_t i = 0; i < list.size(); i += kImpactBlock) {
      int shortest = INT32_MAX;
      for (size_t j = i; j < std::min(list.size(), i + kImpactBlock); ++j)
        shortest = std::min(shortest, index.lengths[list[t.by_impact[j]].row]);
      t.block_shortest.push_back(shortest);
    }
    // From each block on: the shortest row of it and every later block.
    for (size_t i = t.block_shortest.size(); i-- > 1;)
      t.block_shortest[i - 1] = std::min(t.block_shortest[i - 1], t.block_shortest[i]);
    auto title_weighted = [&](const Posting& p) { return 10.0 * p.count[0] + 5.0 * p.count[1] + 2.0 * p.count[3]; };
    for (uint32_t i = 0; i < list.size(); ++i)
      if (list[i].count[0] + list[i].count[1] + list[i].count[3] > 0) t.by_title_impact.push_back(i);
    std::stable_sort(t.by_title_impact.begin(), t.by_title_impact.end(),
                     [&](uint32_t a, uint32_t c) { return title_weighted(list[a]) > title_weighted(list[c]); });
    for (size_t i = 0; i < t.by_title_impact.size(); i += kImpactBlock) {
      int shortest = INT32_MAX;
      std::array<uint16_t, 3> most{};
      for (size_t j = i; j < std::min(t.by_title_impact.size(), i + kImpactBlock); ++j) {
        const Posting& p = list[t.by_title_impact[j]];
        shortest = std::min(shortest, index.lengths[p.row]);
        most = {std::max(most[0], p.count[0]), std::max(most[1], p.count[1]), std::max(most[2], p.count[3])};
      }
      t.title_block_shortest.push_back(shortest);
      t.title_block_most.push_back(most);
    }
    for (size_t i = t.title_block_shortest.size(); i-- > 1;) {
      t.title_block_shortest[i - 1] = std::min(t.title_block_shortest[i - 1], t.title_block_shortest[i]);
      for (size_t k = 0; k < 3; ++k)
        t.title_block_most[i - 1][k] = std::max(t.title_block_most[i - 1][k], t.title_block_most[i][k]);
    }
  }
}

// A full-text query whose every term begins one token only: the postings
// of its term with the fewest read by weighted count, most first, block by
// block; each row's counts of the other terms looked up by rowid; stopping
// once no block left can beat the rows kept (the bound: the block's first
// count with the shortest row of it and every later block, plus each other
// term's most). Empty when the query has another form.
std::optional<std::vector<references::RankedRow>> impact_rank(const Index& index,
                                                              const std::vector<std::string>& prefixes, bool full,
                                                              uint64_t limit) {
  if (!full || prefixes.empty()) return std::nullopt;
  constexpr double k1 = 1.2, b = 0.75;
  const double N = static_cast<double>(index.rowids.size());
  const double avgdl = static_cast<double>(index.tokens) / N;
  const int shortest = *std::min_element(index.lengths.begin(), index.lengths.end());
  struct Term {
    const std::vector<Posting>* list;
    const TokenInfo* info;
    double idf;
    double most;  // the most any row can take from it
  };
  std::vector<Term> terms;
  auto weighted = [](const Posting& p) {
    double f = 0;
    for (int c = 0; c < kColumns; ++c) f += static_cast<double>(p.count[c]) * kWeights[c];
    return f;
  };
  auto part = [&](double f, double D) { return (f * (k1 + 1.0)) / (f + k1 * (1 - b + b * D / avgdl)); };
  for (const auto& prefix : prefixes) {
    auto it = index.lists.lower_bound(prefix);
    if (it == index.lists.end() || !it->first.starts_with(prefix)) return std::vector<references::RankedRow>{};
    auto next = std::next(it);
    if (next != index.lists.end() && next->first.starts_with(prefix)) return std::nullopt;
    const TokenInfo& info = index.info.find(it->first)->second;
    const double idf = idf_of(N, static_cast<double>(info.rows));
    terms.push_back(Term{&it->second, &info, idf, idf * part(weighted(it->second[info.by_impact[0]]), shortest)});
  }
  size_t lead = 0;
  for (size_t t = 1; t < terms.size(); ++t)
    if (terms[t].list->size() < terms[lead].list->size()) lead = t;
  double others = 0;
  for (size_t t = 0; t < terms.size(); ++t)
    if (t != lead) others += terms[t].most;
  auto worse = [](const references::RankedRow& a, const references::RankedRow& c) {
    return a.score < c.score || (a.score == c.score && a.rowid < c.rowid);
  };
  const Term& L = terms[lead];
  std::vector<references::RankedRow> best;
  std::vector<double> f(terms.size());
  for (size_t blk = 0; blk * kImpactBlock < L.list->size(); ++blk) {
    const size_t from = blk * kImpactBlock, to = std::min(L.list->size(), from + kImpactBlock);
    if (best.size() == limit) {
      const double bound = L.idf * part(weighted((*L.list)[L.info->by_impact[from]]), L.info->block_shortest[blk]);
      if (-(bound + others) * (1 + 1e-9) > best.front().score) break;
    }
    for (size_t j = from; j < to; ++j) {
      const Posting& p = (*L.list)[L.info->by_impact[j]];
      bool all = true;
      for (size_t t = 0; t < terms.size() && all; ++t) {
        if (t == lead) {
          f[t] = weighted(p);
          continue;
        }
        const auto& l = *terms[t].list;
        auto at = std::lower_bound(l.begin(), l.end(), p.row, [](const Posting& q, uint32_t r) { return q.row < r; });
        all = at != l.end() && at->row == p.row;
        if (all) f[t] = weighted(*at);
      }
      if (!all) continue;
      const double D = static_cast<double>(index.lengths[p.row]);
      const double norm = k1 * (1 - b + b * D / avgdl);
      double score = 0.0;
      for (size_t t = 0; t < terms.size(); ++t) score += terms[t].idf * ((f[t] * (k1 + 1.0)) / (f[t] + norm));
      references::RankedRow rr{-1.0 * score, index.rowids[p.row]};
      if (best.size() < limit) {
        best.push_back(rr);
        std::push_heap(best.begin(), best.end(), worse);
      } else if (worse(rr, best.front())) {
        std::pop_heap(best.begin(), best.end(), worse);
        best.back() = rr;
        std::push_heap(best.begin(), best.end(), worse);
      }
    }
  }
  std::sort_heap(best.begin(), best.end(), worse);
  return best;
}

// The same for the title search: per term three scored phrases (title,
// authors, abstract), each with its own IDF; the bound of the blocks left is
// each column's most among them with their shortest row.
std::optional<std::vector<references::RankedRow>> impact_rank_title(const Index& index,
                                                                    const std::vector<std::string>& prefixes,
                                                                    bool full, uint64_t limit) {
  if (full || prefixes.empty()) return std::nullopt;
  constexpr double k1 = 1.2, b = 0.75;
  constexpr int split[3] = {0, 1, 3};
  const double N = static_cast<double>(index.rowids.size());
  const double avgdl = static_cast<double>(index.tokens) / N;
  const int shortest = *std::min_element(index.lengths.begin(), index.lengths.end());
  auto part = [&](double f, double D) { return (f * (k1 + 1.0)) / (f + k1 * (1 - b + b * D / avgdl)); };
  struct Term {
    const std::vector<Posting>* list;
    const TokenInfo* info;
    double idf[3];
    double most = 0;
  };
  std::vector<Term> terms;
  auto bound_of = [&](const Term& t, const std::array<uint16_t, 3>& most, double D) {
    double s = 0;
    for (size_t k = 0; k < 3; ++k) s += t.idf[k] * part(static_cast<double>(most[k]) * kWeights[split[k]], D);
    return s;
  };
  for (const auto& prefix : prefixes) {
    auto it = index.lists.lower_bound(prefix);
    if (it == index.lists.end() || !it->first.starts_with(prefix)) return std::vector<references::RankedRow>{};
    auto next = std::next(it);
    if (next != index.lists.end() && next->first.starts_with(prefix)) return std::nullopt;
    const TokenInfo& info = index.info.find(it->first)->second;
    if (info.by_title_impact.empty()) return std::vector<references::RankedRow>{};
    Term t{&it->second, &info, {}, 0};
    for (size_t k = 0; k < 3; ++k) t.idf[k] = idf_of(N, static_cast<double>(info.column_rows[split[k]]));
    t.most = bound_of(t, info.title_block_most[0], shortest);
    terms.push_back(t);
  }
  size_t lead = 0;
  for (size_t t = 1; t < terms.size(); ++t)
    if (terms[t].info->by_title_impact.size() < terms[lead].info->by_title_impact.size()) lead = t;
  double others = 0;
  for (size_t t = 0; t < terms.size(); ++t)
    if (t != lead) others += terms[t].most;
  auto worse = [](const references::RankedRow& a, const references::RankedRow& c) {
    return a.score < c.score || (a.score == c.score && a.rowid < c.rowid);
  };
  const Term& L = terms[lead];
  const auto& order = L.info->by_title_impact;
  std::vector<references::RankedRow> best;
  std::vector<double> f(terms.size() * 3);
  for (size_t blk = 0; blk * kImpactBlock < order.size(); ++blk) {
    const size_t from = blk * kImpactBlock, to = std::min(order.size(), from + kImpactBlock);
    if (best.size() == limit) {
      const double bound = bound_of(L, L.info->title_block_most[blk], L.info->title_block_shortest[blk]);
      if (-(bound + others) * (1 + 1e-9) > best.front().score) break;
    }
    for (size_t j = from; j < to; ++j) {
      const Posting& p = (*L.list)[order[j]];
      bool all = true;
      for (size_t t = 0; t < terms.size() && all; ++t) {
        const Posting* q = &p;
        if (t != lead) {
          const auto& l = *terms[t].list;
          auto at = std::lower_bound(l.begin(), l.end(), p.row, [](const Posting& x, uint32_t r) { return x.row < r; });
          all = at != l.end() && at->row == p.row && at->count[0] + at->count[1] + at->count[3] > 0;
          q = all ? &*at : nullptr;
        }
        if (all)
          for (size_t k = 0; k < 3; ++k) f[t * 3 + k] = static_cast<double>(q->count[split[k]]) * kWeights[split[k]];
      }
      if (!all) continue;
      const double D = static_cast<double>(index.lengths[p.row]);
      const double norm = k1 * (1 - b + b * D / avgdl);
      double score = 0.0;
      for (size_t t = 0; t < terms.size(); ++t)
        for (size_t k = 0; k < 3; ++k) score += terms[t].idf[k] * ((f[t * 3 + k] * (k1 + 1.0)) / (f[t * 3 + k] + norm));
      references::RankedRow rr{-1.0 * score, index.rowids[p.row]};
      if (best.size() < limit) {
        best.push_back(rr);
        std::push_heap(best.begin(), best.end(), worse);
      } else if (worse(rr, best.front())) {
        std::pop_heap(best.begin(), best.end(), worse);
        best.back() = rr;
        std::push_heap(best.begin(), best.end(), worse);
      }
    }
  }
  std::sort_heap(best.begin(), best.end(), worse);
  return best;
}

double percentile(std::vector<double> v, double q) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[std::min(v.size() - 1, static_cast<size_t>(q * static_cast<double>(v.size())))];
}


// Per row matching every term: per term the counts per column, summed over
// the tokens the term begins.
struct TermRows {
  std::vector<uint32_t> rows;
  std::vector<std::array<uint32_t, kColumns>> counts;
};

TermRows term_rows(const Index& index, const std::string& prefix, bool full) {
  TermRows out;
  std::vector<const std::vector<Posting>*> lists;
  for (auto it = index.lists.lower_bound(prefix); it != index.lists.end() && it->first.starts_with(prefix); ++it)
    lists.push_back(&it->second);
  auto keep = [&](const Posting& p) { return full || p.count[0] + p.count[1] + p.count[3] > 0; };
  if (lists.size() == 1) {
    for (const auto& p : *lists[0])
      if (keep(p)) {
        out.rows.push_back(p.row);
        out.counts.push_back({p.count[0], p.count[1], p.count[2], p.count[3], p.count[4]});
      }
    return out;
  }
  // Many tokens: summed in a table of every row, then read in row order.
  static std::vector<std::array<uint32_t, kColumns>> acc;
  static std::vector<uint8_t> seen;
  acc.assign(index.rowids.size(), {});
  seen.assign(index.rowids.size(), 0);
  for (const auto* l : lists)
    for (const auto& p : *l) {
      if (!keep(p)) continue;
      seen[p.row] = 1;
      for (int k = 0; k < kColumns; ++k) acc[p.row][static_cast<size_t>(k)] += p.count[k];
    }
  for (uint32_t r = 0; r < seen.size(); ++r)
    if (seen[r]) {
      out.rows.push_back(r);
      out.counts.push_back(acc[r]);
    }
  return out;
}

// The best `limit` rows, as search_rank_best answers them.
std::vector<references::RankedRow> probe_rank(const Index& index, const std::vector<std::string>& prefixes, bool full,
                                              uint64_t limit) {
  constexpr double k1 = 1.2, b = 0.75;
  const double N = static_cast<double>(index.rowids.size());
  const double avgdl = static_cast<double>(index.tokens) / N;
  std::vector<TermRows> terms;
  for (const auto& p : prefixes) terms.push_back(term_rows(index, p, full));
  // Scored phrases: per term one (full) or three (title, authors, abstract).
  const int split[3] = {0, 1, 3};
  const size_t per = full ? 1 : 3;
  std::vector<double> idf;
  for (const auto& t : terms) {
    if (full) {
      idf.push_back(idf_of(N, static_cast<double>(t.rows.size())));
    } else {
      for (int c : split) {
        size_t n = 0;
        for (const auto& cnt : t.counts) n += cnt[static_cast<size_t>(c)] > 0;
        idf.push_back(idf_of(N, static_cast<double>(n)));
      }
    }
  }
  // The rows of the first term present in all others.
  std::vector<size_t> at(terms.size(), 0);
  std::vector<references::RankedRow> best;
  auto worse = [](const references::RankedRow& a, const references::RankedRow& c) {
    return a.score < c.score || (a.score == c.score && a.rowid < c.rowid);
  };
  if (terms.empty()) return best;
  std::vector<double> f(terms.size() * per);
  for (size_t i = 0; i < terms[0].rows.size(); ++i) {
    const uint32_t row = terms[0].rows[i];
    bool all = true;
    for (size_t t = 1; t < terms.size() && all; ++t) {
      auto& r = terms[t].rows;
      at[t] = static_cast<size_t>(std::lower_bound(r.begin() + static_cast<ptrdiff_t>(at[t]), r.end(), row) - r.begin());
      all = at[t] < r.size() && r[at[t]] == row;
    }
    if (!all) continue;
    at[0] = i;
    for (size_t t = 0; t < terms.size(); ++t) {
      const auto& c = terms[t].counts[at[t]];
      if (full) {
        double s = 0;
        for (int k = 0; k < kColumns; ++k) s += static_cast<double>(c[static_cast<size_t>(k)]) * kWeights[k];
        f[t] = s;
      } else {
        for (size_t k = 0; k < 3; ++k) f[t * 3 + k] = static_cast<double>(c[static_cast<size_t>(split[k])]) * kWeights[split[k]];
      }
    }
    const double D = static_cast<double>(index.lengths[row]);
    const double norm = k1 * (1 - b + b * D / avgdl);
    double score = 0.0;
    for (size_t k = 0; k < f.size(); ++k) score += idf[k] * ((f[k] * (k1 + 1.0)) / (f[k] + norm));
    references::RankedRow r{-1.0 * score, index.rowids[row]};
    if (best.size() < limit) {
      best.push_back(r);
      std::push_heap(best.begin(), best.end(), worse);
    } else if (worse(r, best.front())) {
      std::pop_heap(best.begin(), best.end(), worse);
      best.back() = r;
      std::push_heap(best.begin(), best.end(), worse);
    }
  }
  std::sort_heap(best.begin(), best.end(), worse);
  return best;
}

// The same answer as probe_rank, reading only the ranges whose bound (the
// most instances per column any of their rows has of each term, with the
// range's shortest row) can still beat the rows kept.
std::vector<references::RankedRow> pruned_rank(const Index& index, const std::vector<std::string>& prefixes,
                                               bool full, uint64_t limit) {
  constexpr double k1 = 1.2, b = 0.75;
  const double N = static_cast<double>(index.rowids.size());
  const double avgdl = static_cast<double>(index.tokens) / N;
  const size_t ranges = index.range_shortest.size();
  const int split[3] = {0, 1, 3};
  const size_t per = full ? 1 : 3;
  struct Term {
    std::vector<const std::vector<Posting>*> lists;
    std::vector<const TokenInfo*> infos;
  };
  std::vector<Term> terms;
  for (const auto& p : prefixes) {
    Term t;
    for (auto it = index.lists.lower_bound(p); it != index.lists.end() && it->first.starts_with(p); ++it) {
      t.lists.push_back(&it->second);
      t.infos.push_back(&index.info.find(it->first)->second);
    }
    terms.push_back(std::move(t));
  }
  std::vector<references::RankedRow> best;
  if (terms.empty()) return best;
  auto keep = [&](const Posting& p) { return full || p.count[0] + p.count[1] + p.count[3] > 0; };
  // The IDFs: a lone token's counts are kept; a union of tokens is counted,
  // unless one of them alone reaches half the rows.
  const uint32_t enough = static_cast<uint32_t>(index.rowids.size() / 2 + index.rowids.size() % 2);
  std::vector<double> idf;
  static std::vector<uint8_t> mark;
  for (const auto& t : terms) {
    std::vector<uint32_t> n(per, 0);
    bool counted = t.infos.size() == 1;
    if (counted) {
      for (size_t k = 0; k < per; ++k) n[k] = full ? t.infos[0]->rows : t.infos[0]->column_rows[split[k]];
    } else {
      bool all_enough = true;
      for (size_t k = 0; k < per; ++k) {
        uint32_t most = 0;
        for (const auto* info : t.infos) most = std::max(most, full ? info->rows : info->column_rows[split[k]]);
        n[k] = most;
        all_enough = all_enough && most >= enough;
      }
      counted = all_enough;
    }
    static std::map<std::string, std::vector<uint32_t>> kept;  // stands for counts stored per prefix
    const std::string key = prefixes[static_cast<size_t>(&t - terms.data())] + (full ? "+" : "-");
    if (!counted && std::getenv("PROBE_KEPT_COUNTS"))
      if (auto it = kept.find(key); it != kept.end()) {
        n = it->second;
        counted = true;
      }
    if (!counted && !t.infos.empty()) {
      mark.assign(index.rowids.size(), 0);
      for (const auto* l : t.lists)
        for (const auto& p : *l)
          mark[p.row] |= full ? uint8_t(1)
                              : uint8_t((p.count[0] > 0) | (p.count[1] > 0) << 1 | (p.count[3] > 0) << 2);
      std::fill(n.begin(), n.end(), 0);
      for (uint8_t m : mark)
        for (size_t k = 0; k < per; ++k) n[k] += (m >> k) & 1;
      kept[key] = n;
    }
    for (size_t k = 0; k < per; ++k) idf.push_back(idf_of(N, static_cast<double>(n[k])));
  }
  // Per range: the bound of every term's counts, or none where a term lacks it.
  std::vector<std::array<uint32_t, kColumns>> most(ranges);
  std::vector<double> bound(ranges, 0.0);
  std::vector<uint8_t> present(ranges, 1);
  std::vector<double> f(terms.size() * per);
  for (size_t ti = 0; ti < terms.size(); ++ti) {
    for (auto& m : most) m.fill(0);
    std::vector<uint8_t> here(ranges, 0);
    for (const auto* info : terms[ti].infos)
      for (size_t r = 0; r < ranges; ++r)
        if (info->at[r] >= 0) {
          const RangeMax& m = info->ranges[static_cast<size_t>(info->at[r])];
          if (!full && m.most[0] + m.most[1] + m.most[3] == 0) continue;
          here[r] = 1;
          for (int c = 0; c < kColumns; ++c) most[r][static_cast<size_t>(c)] += m.most[c];
        }
    for (size_t r = 0; r < ranges; ++r) {
      present[r] &= here[r];
      if (!present[r]) continue;
      const double norm = k1 * (1 - b + b * static_cast<double>(index.range_shortest[r]) / avgdl);
      for (size_t k = 0; k < per; ++k) {
        double fu = 0;
        if (full)
          for (int c = 0; c < kColumns; ++c) fu += static_cast<double>(most[r][static_cast<size_t>(c)]) * kWeights[c];
        else
          fu = static_cast<double>(most[r][static_cast<size_t>(split[k])]) * kWeights[split[k]];
        bound[r] += idf[ti * per + k] * ((fu * (k1 + 1.0)) / (fu + norm));
      }
    }
  }
  std::vector<uint32_t> order;
  for (uint32_t r = 0; r < ranges; ++r)
    if (present[r]) order.push_back(r);
  std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t c) { return bound[a] > bound[c]; });
  auto worse = [](const references::RankedRow& a, const references::RankedRow& c) {
    return a.score < c.score || (a.score == c.score && a.rowid < c.rowid);
  };
  // Per row of a range and term: its counts, and which terms it holds.
  std::vector<std::array<uint32_t, kColumns>> counts(kRange * terms.size());
  std::vector<uint32_t> holds(kRange);
  const uint32_t all_terms = (1u << terms.size()) - 1;
  for (uint32_t r : order) {
    // The bound never under-estimates; a margin covers the rounding.
    if (best.size() == limit && -bound[r] * (1 + 1e-9) > best.front().score) break;
    std::fill(holds.begin(), holds.end(), 0);
    for (auto& c : counts) c.fill(0);
    for (size_t ti = 0; ti < terms.size(); ++ti)
      for (size_t li = 0; li < terms[ti].lists.size(); ++li) {
        const TokenInfo* info = terms[ti].infos[li];
        if (info->at[r] < 0) continue;
        const RangeMax& m = info->ranges[static_cast<size_t>(info->at[r])];
        const auto& list = *terms[ti].lists[li];
        for (uint32_t i = m.begin; i < m.end; ++i) {
          const Posting& p = list[i];
          if (!keep(p)) continue;
          const uint32_t slot = p.row % kRange;
          holds[slot] |= 1u << ti;
          for (int c = 0; c < kColumns; ++c) counts[slot * terms.size() + ti][static_cast<size_t>(c)] += p.count[c];
        }
      }
    for (uint32_t slot = 0; slot < kRange; ++slot) {
      if (holds[slot] != all_terms) continue;
      const uint32_t row = r * kRange + slot;
      for (size_t t = 0; t < terms.size(); ++t) {
        const auto& c = counts[slot * terms.size() + t];
        if (full) {
          double s = 0;
          for (int k = 0; k < kColumns; ++k) s += static_cast<double>(c[static_cast<size_t>(k)]) * kWeights[k];
          f[t] = s;
        } else {
          for (size_t k = 0; k < 3; ++k)
            f[t * 3 + k] = static_cast<double>(c[static_cast<size_t>(split[k])]) * kWeights[split[k]];
        }
      }
      const double D = static_cast<double>(index.lengths[row]);
      const double norm = k1 * (1 - b + b * D / avgdl);
      double score = 0.0;
      for (size_t k = 0; k < f.size(); ++k) score += idf[k] * ((f[k] * (k1 + 1.0)) / (f[k] + norm));
      references::RankedRow rr{-1.0 * score, index.rowids[row]};
      if (best.size() < limit) {
        best.push_back(rr);
        std::push_heap(best.begin(), best.end(), worse);
      } else if (worse(rr, best.front())) {
        std::pop_heap(best.begin(), best.end(), worse);
        best.back() = rr;
        std::push_heap(best.begin(), best.end(), worse);
      }
    }
  }
  std::sort_heap(best.begin(), best.end(), worse);
  return best;
}

}  // namespace

int main() {
  const char* keep = std::getenv("REFERENCES_BENCH_DIR");
  const char* papers = std::getenv("REFERENCES_BENCH_PAPERS");
  if (!keep) {
    std::fprintf(stderr, "REFERENCES_BENCH_DIR names the kept library\n");
    return 2;
  }
  std::filesystem::path root(keep);
  if (papers && *papers && std::atoi(papers) != 50'000) root /= papers;
  core::set_env(std::make_shared<core::PosixEnv>(core::DataRoot{root, root}));
  auto lock = references::references_db_lock();
  if (!lock) return 1;
  auto& db = lock->db();
  auto tokenizer = references::SearchTokenizer::open(db, references::kSearchTokenizer);
  if (!tokenizer) return 1;
  Index index;
  auto t0 = Clock::now();
  {
    auto st = db.prepare(
        "SELECT rowid, title, authors_json, COALESCE(journal,''), COALESCE(abstract,''), COALESCE(body_markdown,'') "
        "FROM papers ORDER BY rowid");
    if (!st) return 1;
    std::unordered_map<std::string, std::array<uint16_t, kColumns>> counts;
    for (;;) {
      auto row = st->step();
      if (!row || !*row) break;
      const auto r = static_cast<uint32_t>(index.rowids.size());
      index.rowids.push_back(st->column_int(0));
      counts.clear();
      int length = 0;
      for (int c = 0; c < kColumns; ++c) {
        auto t = tokenizer->tokens(st->column_text(c + 1));
        if (!t) return 1;
        length += static_cast<int>(t->size());
        for (size_t i = 0; i < t->size(); ++i) ++counts[std::string(t->term(i))][static_cast<size_t>(c)];
      }
      index.lengths.push_back(length);
      index.tokens += length;
      for (auto& [token, c] : counts) {
        Posting p{r, {}};
        std::copy(c.begin(), c.end(), p.count);
        index.lists[token].push_back(p);
      }
    }
  }
  summarize(index);
  size_t postings = 0;
  for (auto& [t, l] : index.lists) postings += l.size();
  std::printf("built %zu rows, %zu tokens, %zu postings in %.1f s\n", index.rowids.size(), index.lists.size(), postings,
              std::chrono::duration<double>(Clock::now() - t0).count());

  Words words;
  std::mt19937 rng(7);
  std::vector<std::string> queries;
  for (int i = 0; i < 300; ++i) {
    std::string q;
    for (int k = 0; k <= i % 3; ++k) q += (k ? " " : "") + words.uniform(rng);
    queries.push_back(q);
  }
  auto tx = references::Transaction::begin(db);
  for (bool full : {false, true}) {
    std::vector<double> now_ms, probe_ms, pruned_ms, single_now_ms, single_impact_ms;
    size_t differ = 0, pruned_differ = 0, impact_differ = 0;
    for (const auto& q : queries) {
      auto terms = references::search_terms(q);
      std::string expr;
      std::vector<std::string> prefixes;
      for (const auto& t : terms) {
        if (!expr.empty()) expr += " AND ";
        expr += full ? t : "{title authors_json abstract} : " + t;
        prefixes.push_back(t.substr(1, t.size() - 3));
      }
      auto a = Clock::now();
      auto now = references::search_rank_best(db, expr, full ? "" : "0 1 3", kWeights, 50);
      auto m = Clock::now();
      auto probe = probe_rank(index, prefixes, full, 50);
      auto e = Clock::now();
      if (std::getenv("PROBE_KEPT_COUNTS")) (void)pruned_rank(index, prefixes, full, 50), e = Clock::now();
      auto pruned = pruned_rank(index, prefixes, full, 50);
      pruned_ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - e).count());
      bool same_pruned = pruned.size() == probe.size();
      for (size_t i = 0; same_pruned && i < probe.size(); ++i)
        same_pruned = pruned[i].rowid == probe[i].rowid && pruned[i].score == probe[i].score;
      if (!same_pruned && pruned_differ++ < 3) std::printf("pruned differs: %s full %d\n", q.c_str(), full);
      now_ms.push_back(std::chrono::duration<double, std::milli>(m - a).count());
      probe_ms.push_back(std::chrono::duration<double, std::milli>(e - m).count());
      bool same = now && now->size() == probe.size();
      for (size_t i = 0; same && i < probe.size(); ++i)
        same = (*now)[i].rowid == probe[i].rowid && (*now)[i].score == probe[i].score;
      auto i0 = Clock::now();
      auto impact = full ? impact_rank(index, prefixes, full, 50) : impact_rank_title(index, prefixes, full, 50);
      if (impact) {
        single_impact_ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - i0).count());
        single_now_ms.push_back(now_ms.back());
        bool same_impact = impact->size() == probe.size();
        for (size_t i = 0; same_impact && i < probe.size(); ++i)
          same_impact = (*impact)[i].rowid == probe[i].rowid && (*impact)[i].score == probe[i].score;
        if (!same_impact && impact_differ++ < 3) std::printf("impact differs: %s\n", q.c_str());
      }
      if (!same && differ++ < 3) std::printf("differs: %s full %d\n", q.c_str(), full);
    }
    std::printf(
        "%s: ranking now median %.3f p95 %.3f ms; every row median %.3f p95 %.3f ms (%zu of 300 differ); "
        "pruned median %.3f p95 %.3f ms (%zu differ)\n",
        full ? "full text" : "title", percentile(now_ms, 0.5), percentile(now_ms, 0.95), percentile(probe_ms, 0.5),
        percentile(probe_ms, 0.95), differ, percentile(pruned_ms, 0.5), percentile(pruned_ms, 0.95), pruned_differ);
    if (!single_impact_ms.empty())
      std::printf("  %zu queries of single-token terms: now median %.3f max %.3f ms; impact order median %.3f max %.3f ms (%zu differ)\n",
                  single_impact_ms.size(), percentile(single_now_ms, 0.5), percentile(single_now_ms, 1.0),
                  percentile(single_impact_ms, 0.5), percentile(single_impact_ms, 1.0), impact_differ);
  }
  return 0;
}
