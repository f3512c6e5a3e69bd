#include "references/crossref/crossref_merge.h"

#include <algorithm>

#include "references/extract/text_util.h"
#include "references/storage/connection.h"
#include "references/storage/now_and_ids.h"
#include "sync/sync_record_change.h"

namespace quillon::references {

namespace {

bool ascii_iequal(std::string_view a, std::string_view b) {
  auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) {
           return fold(x) == fold(y);
         });
}

template <class T>
Nullable<T> explicit_value(const std::optional<T>& v) {
  return Nullable<T>(std::in_place, v);
}

}  // namespace

void crossref_merge_into_paper(Paper& paper, CrossrefWork work) {
  if (work.title) paper.title = std::move(*work.title);
  paper.authors = std::move(work.authors);
  paper.journal = std::move(work.journal);
  paper.volume = std::move(work.volume);
  paper.issue = std::move(work.issue);
  paper.pages = std::move(work.pages);
  paper.year = work.year;
  if (!paper.abstract && work.abstract) paper.abstract = std::move(work.abstract);
  paper.references = std::move(work.references);
  for (const auto& subject : work.subjects) {
    std::string tag = lower(subject);
    bool present = std::any_of(paper.tags.begin(), paper.tags.end(),
                               [&](const std::string& t) { return ascii_iequal(t, tag); });
    if (!present) paper.tags.push_back(std::move(tag));
  }
}

PaperUpdate paper_update_from_merged(const Paper& p) {
  PaperUpdate u;
  u.title = p.title;
  u.authors = p.authors;
  u.tags = p.tags;
  u.journal = explicit_value(p.journal);
  u.year = explicit_value(p.year);
  u.volume = explicit_value(p.volume);
  u.issue = explicit_value(p.issue);
  u.pages = explicit_value(p.pages);
  u.doi = explicit_value(p.doi);
  u.abstract = explicit_value(p.abstract);
  return u;
}

core::Status papers_set_crossref_status(std::string_view id, CrossrefStatus status) {
  {
    auto lock = references_db_lock();
    if (!lock) return std::move(lock).take_error();
    auto st = lock->db().prepare("UPDATE papers SET crossref_status = ?1, updated_at = ?2 WHERE id = ?3");
    if (!st) return std::move(st).take_error();
    st->bind(1, enum_text(status)).bind(2, references_now_ms()).bind(3, id);
    if (auto s = st->run(); !s) return s;
  }
  sync::sync_record_change(sync::SyncFileType::Papers);
  return {};
}

}  // namespace quillon::references
