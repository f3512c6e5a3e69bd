// Sync's kind codecs: each synced kind whose store exists is read with that
// store's reader and written with its pretty writer when sync merges or
// strips a document of the kind.
#include <string>

#include "core/json_writer.h"
#include "genius/genius_data.h"
#include "lib/wiring.h"
#include "settings/list_stores/chords_store.h"
#include "settings/list_stores/empowered_alt_store.h"
#include "settings/list_stores/keyboard_layers_store.h"
#include "settings/os_settings_data.h"
#include "snippets/snippet_data.h"
#include "sync/kind_merge.h"
#include "templates/template_data.h"
#include "unprotected_passwords/unprotected_password.h"
#include "unprotected_passwords/unprotected_password_store.h"
#include "zcrypt/key_slot.h"

namespace quillon::lib {

namespace {

// A codec from a reader (text to Result<Root>) and a writer (Root to text).
template <class Read, class Write>
sync::KindCodec codec(Read read, Write write) {
  sync::KindCodec c;
  c.rewrite = [read, write](std::string_view text) -> core::Result<std::string> {
    auto root = read(text);
    if (!root) return std::move(root).take_error();
    return write(*root);
  };
  return c;
}

template <class T>
sync::KindCodec list_store_codec() {
  using Traits = settings::ListStoreTraits<T>;
  return codec([](std::string_view t) { return Traits::parse(t); },
               [](const settings::ListRoot<T>& r) { return Traits::serialize(r); });
}

// Whether a sealed password entry opens, under the held zcrypt key, to an
// entry without password and abbreviation; none without a key or when it
// does not open. The opened copy's fields are wiped before it is dropped.
std::optional<bool> password_entry_opens_blank(const core::JsonValue& json) {
  auto key = zcrypt::zcrypt_key();
  if (!key) return std::nullopt;
  auto entry = unprotected_passwords::unprotected_password_from_json(json, core::JsonForm::Text);
  if (!entry) return std::nullopt;
  const bool opened = unprotected_passwords::unprotected_password_unseal(*entry, *key).ok();
  const bool blank = opened && entry->password.empty() && entry->abbreviation.empty();
  crypto::wipe(entry->password);
  crypto::wipe(*key);
  if (!opened) return std::nullopt;
  return blank;
}

}  // namespace

void wire_sync() {
  using K = sync::SyncFileType;
  std::map<K, sync::KindCodec> codecs;
  codecs[K::Snippets] = codec([](std::string_view t) { return snippets::snippet_data_from_text(t); },
                              [](const snippets::SnippetData& d) { return snippets::snippet_data_to_text(d); });
  codecs[K::GeniusSnippets] =
      codec([](std::string_view t) { return genius::genius_data_from_json_str(t); },
            [](const genius::GeniusSnippetData& d) { return genius::genius_data_to_pretty_json(d); });
  codecs[K::UnprotectedPasswords] =
      codec([](std::string_view t) { return unprotected_passwords::unprotected_password_data_from_json_str(t); },
            [](const unprotected_passwords::UnprotectedPasswordData& d) {
              return unprotected_passwords::unprotected_password_data_write_json(d);
            });
  codecs[K::UnprotectedPasswords].sealed_entry_blank = password_entry_opens_blank;
  codecs[K::Templates] = codec([](std::string_view t) { return templates::template_data_from_text(t); },
                               [](const templates::TemplateData& d) { return templates::template_data_serialize(d); });
  codecs[K::OsSettings] = codec([](std::string_view t) { return settings::os_settings_data_from_json_bytes(t); },
                                [](const settings::OsSettingsData& d) {
                                  std::string out;
                                  core::JsonWriter w(out, true);
                                  settings::os_settings_data_serialize(d, w);
                                  return out;
                                });
  codecs[K::EmpoweredAltProfiles] = list_store_codec<settings::EmpoweredAltProfile>();
  codecs[K::KeyboardLayers] = list_store_codec<settings::KeyboardLayer>();
  codecs[K::Chords] = list_store_codec<settings::Chord>();
  sync::sync_kind_codecs_connect(std::move(codecs));
}

}  // namespace quillon::lib
