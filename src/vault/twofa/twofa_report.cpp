#include "vault/twofa/twofa_report.h"

#include "core/json_writer.h"

namespace quillon::vault {

std::string twofa_report_to_json(const TwofaReport& r) {
  std::string out;
  core::JsonWriter w(out, false);
  auto optional_text = [&](const char* key, const std::optional<std::string>& v) {
    w.key(key);
    if (v) w.string(*v);
    else w.null();
  };
  w.begin_object();
  optional_text("rewrappedLabel", r.rewrappedLabel);
  w.key("staleLabels");
  w.begin_array();
  for (const auto& l : r.staleLabels) w.string(l);
  w.end_array();
  w.key("epoch");
  w.uint(r.epoch);
  w.key("notesRekeyed");
  w.uint(r.notesRekeyed);
  w.key("notesFailed");
  w.uint(r.notesFailed);
  optional_text("notesRekeyError", r.notesRekeyError);
  w.member("dekRotated", r.dekRotated);
  w.key("notesRotated");
  w.uint(r.notesRotated);
  w.end_object();
  return out;
}

}  // namespace quillon::vault
