#include "smart_complete/match_sources.h"

#include <algorithm>
#include <mutex>
#include <optional>

#include "clipboard/clipboard_preview.h"
#include "genius/genius_store.h"
#include "snippets/snippet_store.h"
#include "settings/store/settings_store.h"
#include "templates/template_store.h"
#include "unprotected_passwords/unprotected_password_store.h"
#include "vault/vault_session.h"

namespace quillon::smart_complete {

namespace {

// One prepared list per published list, keyed by the published value.
template <typename Published>
struct PreparedCache {
  std::mutex mu;
  std::weak_ptr<const Published> source;
  PreparedListPtr prepared;
};

std::vector<SnippetRecord> snippet_records(const std::vector<snippets::Snippet>& list) {
  std::vector<SnippetRecord> out;
  out.reserve(list.size());
  for (const auto& s : list)
    out.push_back({s.id.str(), s.name.str(), s.abbreviation.str(), s.aliases, core::optional_str(s.title),
                   s.content.str(), s.tags, core::optional_str(s.folderId), s.useCount, s.disabled});
  return out;
}

std::vector<GeniusRecord> genius_records(const std::vector<genius::GeniusSnippet>& list) {
  std::vector<GeniusRecord> out;
  out.reserve(list.size());
  for (const auto& g : list)
    out.push_back({g.id, g.abbreviation, g.title, g.template_text, g.tags, g.folderId, g.useCount, g.disabled});
  return out;
}

}  // namespace

std::vector<SnippetRecord> snippet_match_records() {
  auto list = snippets::snippets_shared();
  return list ? snippet_records(*list) : std::vector<SnippetRecord>{};
}

std::vector<GeniusRecord> genius_match_records() {
  auto data = genius::genius_shared();
  return data ? genius_records(data->snippets) : std::vector<GeniusRecord>{};
}

core::Result<PreparedListPtr> snippets_prepared() {
  static auto* cache = new PreparedCache<std::vector<snippets::Snippet>>;
  auto list = snippets::snippets_shared();
  std::lock_guard g(cache->mu);
  if (cache->source.lock() != list || !cache->prepared) {
    cache->prepared = prepare_snippets(list);
    cache->source = list;
  }
  return cache->prepared;
}

core::Result<PreparedListPtr> genius_prepared() {
  static auto* cache = new PreparedCache<genius::GeniusSnippetData>;
  auto data = genius::genius_shared();
  std::lock_guard g(cache->mu);
  if (cache->source.lock() != data || !cache->prepared) {
    cache->prepared = prepare_genius(genius_records(data ? data->snippets : std::vector<genius::GeniusSnippet>{}));
    cache->source = data;
  }
  return cache->prepared;
}

core::Result<PreparedListPtr> templates_prepared() {
  struct Cache {
    std::mutex mu;
    std::optional<uint64_t> revision;
    PreparedListPtr prepared;
  };
  static auto* cache = new Cache;
  uint64_t revision = templates::templates_revision();
  std::lock_guard g(cache->mu);
  if (cache->revision != revision || !cache->prepared) {
    auto list = templates::templates_snapshot();
    if (!list) return core::err(list.error());
    std::vector<TemplateRecord> records;
    records.reserve(list->size());
    for (const auto& t : *list)
      records.push_back({t.id, t.name, t.abbreviation, clipboard::clipboard_preview_text(t.clipboardData), t.tags,
                         t.useCount, t.disabled});
    cache->prepared = prepare_templates(records);
    cache->revision = revision;
  }
  return cache->prepared;
}

namespace {

// A login list prepared once per revision of its store; what is kept holds
// no password.
struct LoginCache {
  std::mutex mu;
  std::optional<uint64_t> revision;
  PreparedListPtr prepared;
};

template <typename Entry>
LoginRecord login_record(const Entry& e, bool disabled) {
  return {e.id, e.name, e.abbreviation, e.username, e.tags, e.useCount, disabled};
}

}  // namespace

core::Result<PreparedListPtr> vault_prepared() {
  static auto* cache = new LoginCache;
  std::lock_guard g(cache->mu);
  if (!vault::vault_auto_lock_check()) {
    // Locked: nothing of the vault stays behind.
    cache->revision.reset();
    cache->prepared.reset();
    return PreparedListPtr();
  }
  const uint64_t revision = vault::vault_entries_revision();
  if (cache->revision != revision || !cache->prepared) {
    auto entries = vault::vault_entries_snapshot();
    std::vector<LoginRecord> records;
    records.reserve(entries.size());
    for (auto& e : entries) {
      records.push_back(login_record(e, false));
      std::fill(e.password.begin(), e.password.end(), '\0');
    }
    cache->prepared = prepare_logins(records, EntryKind::Vault);
    cache->revision = revision;
  }
  return cache->prepared;
}

core::Result<PreparedListPtr> unprotected_prepared() {
  static auto* cache = new LoginCache;
  const uint64_t revision = unprotected_passwords::unprotected_passwords_revision();
  std::lock_guard g(cache->mu);
  if (cache->revision != revision || !cache->prepared) {
    auto entries = unprotected_passwords::unprotected_passwords_snapshot();
    if (!entries) return core::err(entries.error());
    std::vector<LoginRecord> records;
    records.reserve(entries->size());
    for (auto& e : *entries) {
      records.push_back(login_record(e, e.disabled));
      std::fill(e.password.begin(), e.password.end(), '\0');
    }
    cache->prepared = prepare_logins(records, EntryKind::UnprotectedPassword);
    cache->revision = revision;
  }
  return cache->prepared;
}

MatchSourceSet store_match_sources() {
  MatchSourceSet s;
  s.snippets = snippets_prepared;
  s.genius = genius_prepared;
  s.vault = vault_prepared;
  s.unprotected = unprotected_prepared;
  s.templates = templates_prepared;
  return s;
}

}  // namespace quillon::smart_complete
