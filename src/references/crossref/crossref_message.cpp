#include "references/crossref/crossref_message.h"

#include "core/json_record.h"
#include "core/strict_json.h"
#include "references/extract/text_util.h"

namespace quillon::references {

namespace {

using core::JsonForm;
using core::json_field;
namespace jk = core::json_kinds;

constexpr core::JsonField<CrAuthor> kCrAuthorFields[] = {
    json_field<&CrAuthor::given>("given"),
    json_field<&CrAuthor::family>("family"),
    json_field<&CrAuthor::orcid>("ORCID"),
};
constexpr core::JsonRecordShape<CrAuthor> kCrAuthor{"struct CrAuthor", kCrAuthorFields};

constexpr core::JsonField<CrReference> kCrReferenceFields[] = {
    json_field<&CrReference::doi>("DOI"),
    json_field<&CrReference::unstructured>("unstructured"),
};
constexpr core::JsonRecordShape<CrReference> kCrReference{"struct CrReference", kCrReferenceFields};

constexpr core::JsonField<CrIssued> kCrIssuedFields[] = {
    json_field<&CrIssued::date_parts, jk::List<jk::List<jk::I64>>>("date-parts"),
};
constexpr core::JsonRecordShape<CrIssued> kCrIssued{"struct CrIssued", kCrIssuedFields};

constexpr core::JsonField<CrMessage> kCrMessageFields[] = {
    json_field<&CrMessage::title>("title"),
    json_field<&CrMessage::author, jk::List<jk::Record<kCrAuthor>>>("author"),
    json_field<&CrMessage::container_title>("container-title"),
    json_field<&CrMessage::issued, jk::Opt<jk::Record<kCrIssued>>>("issued"),
    json_field<&CrMessage::volume>("volume"),
    json_field<&CrMessage::issue>("issue"),
    json_field<&CrMessage::page>("page"),
    json_field<&CrMessage::abstract>("abstract"),
    json_field<&CrMessage::reference, jk::List<jk::Record<kCrReference>>>("reference"),
    json_field<&CrMessage::subject>("subject"),
    json_field<&CrMessage::type>("type"),
    json_field<&CrMessage::doi>("DOI"),
};
constexpr core::JsonRecordShape<CrMessage> kCrMessage{"struct CrMessage", kCrMessageFields};

// {"message": CrMessage}, the answer to a lookup by DOI.
struct CrResponse {
  CrMessage message;
};
constexpr core::JsonField<CrResponse> kCrResponseFields[] = {
    json_field<&CrResponse::message, jk::Record<kCrMessage>>("message", core::JsonPresence::Required),
};
constexpr core::JsonRecordShape<CrResponse> kCrResponse{"struct CrResponse", kCrResponseFields};

// {"message": {"items": [CrMessage, …]}}, the answer to a search.
struct CrSearchMessage {
  std::vector<CrMessage> items;
};
constexpr core::JsonField<CrSearchMessage> kCrSearchMessageFields[] = {
    json_field<&CrSearchMessage::items, jk::List<jk::Record<kCrMessage>>>("items"),
};
constexpr core::JsonRecordShape<CrSearchMessage> kCrSearchMessage{"struct CrSearchMessage",
                                                                  kCrSearchMessageFields};

struct CrSearchResponse {
  CrSearchMessage message;
};
constexpr core::JsonField<CrSearchResponse> kCrSearchResponseFields[] = {
    json_field<&CrSearchResponse::message, jk::Record<kCrSearchMessage>>("message", core::JsonPresence::Required),
};
constexpr core::JsonRecordShape<CrSearchResponse> kCrSearchResponse{"struct CrSearchResponse",
                                                                    kCrSearchResponseFields};

template <class R>
core::Result<R> read_answer(std::string_view body, const core::JsonRecordShape<R>& shape) {
  auto doc = core::parse_json(body, JsonForm::Text);
  if (!doc) return core::err(core::json_error_text(doc.error(), body));
  auto answer = core::json_read_new(*doc, JsonForm::Text, shape);
  if (!answer) return core::err(core::json_error_text(answer.error(), body));
  return std::move(answer).value();
}

std::optional<std::string> first_of(std::vector<std::string>& list) {
  if (list.empty()) return std::nullopt;
  return std::move(list.front());
}

}  // namespace

core::Result<CrMessage> crossref_read_work_answer(std::string_view body) {
  auto answer = read_answer(body, kCrResponse);
  if (!answer) return std::move(answer).take_error();
  return std::move(answer->message);
}

core::Result<std::vector<CrMessage>> crossref_read_search_answer(std::string_view body) {
  auto answer = read_answer(body, kCrSearchResponse);
  if (!answer) return std::move(answer).take_error();
  return std::move(answer->message.items);
}

CrossrefWork crossref_work_from_message(CrMessage m) {
  CrossrefWork w;
  w.title = first_of(m.title);
  w.journal = first_of(m.container_title);
  if (m.issued && !m.issued->date_parts.empty() && !m.issued->date_parts.front().empty())
    w.year = static_cast<int32_t>(static_cast<uint32_t>(m.issued->date_parts.front().front()));
  w.authors.reserve(m.author.size());
  for (auto& a : m.author)
    w.authors.push_back(Author{a.given.value_or(""), a.family.value_or(""), std::move(a.orcid)});
  w.references.reserve(m.reference.size());
  for (auto& r : m.reference) w.references.push_back(CitationRef{std::move(r.doi), std::move(r.unstructured)});
  if (m.abstract) w.abstract = crossref_clean_abstract(*m.abstract);
  w.subjects = std::move(m.subject);
  w.volume = std::move(m.volume);
  w.issue = std::move(m.issue);
  w.pages = std::move(m.page);
  w.type = std::move(m.type);
  return w;
}

std::string crossref_clean_abstract(std::string_view abstract) {
  std::string out;
  out.reserve(abstract.size());
  size_t i = 0;
  while (i < abstract.size()) {
    if (abstract[i] == '<') {
      size_t close = abstract.find('>', i + 1);
      if (close != std::string_view::npos && close > i + 1) {
        i = close + 1;
        continue;
      }
    }
    out.push_back(abstract[i++]);
  }
  return std::string(trim(out));
}

}  // namespace quillon::references
