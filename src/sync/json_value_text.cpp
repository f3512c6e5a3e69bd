#include "sync/json_value_text.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "core/json_writer.h"

namespace quillon::sync {

void write_json_value(core::JsonSink& out, const core::JsonValue& v, JsonValueWriteOptions options) {
  using Kind = core::JsonValue::Kind;
  switch (v.kind) {
    case Kind::Null: out.null(); return;
    case Kind::Bool: out.boolean(v.boolean); return;
    case Kind::Unsigned: out.uint(v.uint); return;
    case Kind::Signed: out.sint(v.sint); return;
    case Kind::Float: out.f64(v.number); return;
    case Kind::String: out.string(v.text); return;
    case Kind::Array:
      out.begin_array();
      for (const auto& item : v.items) write_json_value(out, item, options);
      out.end_array();
      return;
    case Kind::Object: {
      std::vector<const core::JsonMember*> members;
      members.reserve(v.members.size());
      for (const auto& m : v.members)
        if (!(options.strip_use_count && m.key == "useCount")) members.push_back(&m);
      if (options.canonical) {
        // Stable by key, so the last of a repeated key is the last of its run.
        std::stable_sort(members.begin(), members.end(),
                         [](const core::JsonMember* a, const core::JsonMember* b) { return a->key < b->key; });
        std::vector<const core::JsonMember*> unique;
        unique.reserve(members.size());
        for (const auto* m : members) {
          if (!unique.empty() && unique.back()->key == m->key)
            unique.back() = m;
          else
            unique.push_back(m);
        }
        members = std::move(unique);
      }
      out.begin_object();
      for (const auto* m : members) {
        out.key(m->key);
        write_json_value(out, m->value, options);
      }
      out.end_object();
      return;
    }
  }
}

std::string json_value_text(const core::JsonValue& v, JsonValueWriteOptions options) {
  std::string out;
  core::JsonWriter w(out, false);
  write_json_value(w, v, options);
  return out;
}

}  // namespace quillon::sync
