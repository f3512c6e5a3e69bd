#include "references/crossref/cooldown.h"

#include <algorithm>
#include <set>

#include "app/json_file_store.h"
#include "core/env.h"
#include "core/json_read.h"
#include "core/json_writer.h"
#include "core/strict_json.h"

namespace quillon::references {

namespace {

using CooldownStore = app::JsonFileStore<CooldownMap>;

CooldownStore& store() {
  static auto* s = new CooldownStore(app::JsonFileSpec<CooldownMap>{
      .file_name = kCooldownFileName,
      .log_target = "references/ingest",
      .per_user = true,
      .parse = [](std::string_view text) { return cooldown_map_parse(text); },
      .serialize = [](const CooldownMap& m) { return cooldown_map_serialize(m); },
      .empty = nullptr,
      .after_load = nullptr,
      .stamp_owner = nullptr,
      .after_save = nullptr,
  });
  return *s;
}

bool eligible(CrossrefStatus s) {
  return s == CrossrefStatus::Pending || s == CrossrefStatus::NotFound || s == CrossrefStatus::Failed;
}

}  // namespace

std::filesystem::path crossref_cooldown_path() { return store().path(); }

std::string cooldown_map_serialize(const CooldownMap& map) {
  std::string text;
  core::JsonWriter w(text, /*pretty=*/false);
  w.begin_object();
  for (const auto& [id, ms] : map) {
    w.key(id);
    w.sint(ms);
  }
  w.end_object();
  return text;
}

core::Result<CooldownMap> cooldown_map_parse(std::string_view text) {
  auto doc = core::parse_json(text, core::JsonForm::Text);
  if (!doc) return core::err(core::json_error_text(doc.error(), text));
  if (!doc->is_object()) return core::err(core::json_invalid_type(*doc, "a map").message);
  CooldownMap map;
  for (const auto& m : doc->members) {
    auto ms = core::json_i64(m.value);
    if (!ms) return core::err(core::json_error_text(ms.error(), text));
    map[m.key] = *ms;  // a repeated key keeps the later value
  }
  return map;
}

std::optional<int64_t> crossref_cooldown_last_attempt(std::string_view paper_id) {
  auto map = store().snapshot();
  auto it = map->find(paper_id);
  if (it == map->end()) return std::nullopt;
  return it->second;
}

core::Status crossref_cooldown_record_attempt(const std::string& paper_id, int64_t run_start_ms) {
  auto w = store().write();
  w.data()[paper_id] = run_start_ms;
  return store().save(std::move(w));
}

std::vector<Paper> crossref_cooldown_select(const std::vector<Paper>& all, int64_t now_ms) {
  std::set<std::string_view> ids;
  for (const auto& p : all) ids.insert(p.id);
  (void)store().update([&](CooldownMap& map) {
    return std::erase_if(map, [&](const auto& entry) { return !ids.contains(entry.first); }) > 0;
  });

  struct Candidate {
    const Paper* paper;
    int64_t last;
  };
  std::vector<Candidate> kept;
  for (const auto& p : all) {
    if (!eligible(p.crossrefStatus) || p.kind == PaperKind::Slides) continue;
    auto last = crossref_cooldown_last_attempt(p.id);
    const int64_t cooldown = p.crossrefStatus == CrossrefStatus::NotFound ? kCooldownNotFoundMs : kCooldownRetryMs;
    if (last && now_ms - *last < cooldown) continue;
    kept.push_back({&p, last.value_or(0)});
  }
  std::stable_sort(kept.begin(), kept.end(), [](const Candidate& a, const Candidate& b) { return a.last < b.last; });
  if (kept.size() > kReenrichBatchLimit) kept.resize(kReenrichBatchLimit);
  std::vector<Paper> out;
  out.reserve(kept.size());
  for (const auto& c : kept) out.push_back(*c.paper);
  return out;
}

void crossref_cooldown_reset() { store().reset(); }

core::Status crossref_cooldown_wipe() {
  auto st = core::env().remove_file(crossref_cooldown_path());
  store().reset();
  return st;
}

}  // namespace quillon::references
