#include "sync/json_value_text.h"

#include <algorithm>
#include <array>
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
      // The members to write, in a buffer on the stack for the usual small
      // object (no allocation per object of a large document).
      constexpr size_t kInline = 32;
      std::array<const core::JsonMember*, kInline> inline_members;
      std::vector<const core::JsonMember*> heap_members;
      const core::JsonMember** members = inline_members.data();
      if (v.members.size() > kInline) {
        heap_members.resize(v.members.size());
        members = heap_members.data();
      }
      size_t n = 0;
      for (const auto& m : v.members)
        if (!(options.strip_use_count && m.key == "useCount")) members[n++] = &m;
      if (options.canonical) {
        // Stable by key, so the last of a repeated key is the last of its run;
        // a small object by insertion, which needs no buffer.
        auto by_key = [](const core::JsonMember* a, const core::JsonMember* b) { return a->key < b->key; };
        if (n > kInline) {
          std::stable_sort(members, members + n, by_key);
        } else {
          for (size_t i = 1; i < n; ++i)
            for (size_t j = i; j > 0 && by_key(members[j], members[j - 1]); --j) std::swap(members[j], members[j - 1]);
        }
        size_t kept = 0;
        for (size_t i = 0; i < n; ++i) {
          if (kept != 0 && members[kept - 1]->key == members[i]->key)
            members[kept - 1] = members[i];
          else
            members[kept++] = members[i];
        }
        n = kept;
      }
      out.begin_object();
      for (size_t i = 0; i < n; ++i) {
        out.key(members[i]->key);
        write_json_value(out, members[i]->value, options);
      }
      out.end_object();
      return;
    }
  }
}

std::string json_value_text(const core::JsonValue& v, JsonValueWriteOptions options) {
  std::string out;
  out.reserve(v.end - v.begin);  // about the size of a parsed document's own text
  core::JsonWriter w(out, false);
  write_json_value(w, v, options);
  return out;
}

}  // namespace quillon::sync
