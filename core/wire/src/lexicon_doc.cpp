/*
 * Describes the lexicon document with its terms and snippets as JSON, writes it as text, and tells
 * when a document's schema is too new. Neither reading through the records nor to_json compares
 * the schema, so newer_schema_failure has to be called separately on a document that has been
 * read.
 */
#include "core/wire/lexicon_doc.h"

#include "core/wire/src/records.h"

namespace quendrile::wire {

const json::Record<LexiconTermWire>& LexiconTermWire::json_record() {
  using T = LexiconTermWire;
  static const auto record = detail::request<T>("LexiconTermWire")
                                 .required("lang", &T::lang)
                                 .required("term", &T::term)
                                 .optional("reading", &T::reading)
                                 .optional("replaces", &T::replaces)
                                 .required("updated_at", &T::updated_at)
                                 .defaulted("deleted", &T::deleted, false);
  return record;
}

// body is bound by hand so that an empty one is left out. When the key is missing the fourth
// argument clears body, so "" is omitted on writing and comes back as "" on reading.
const json::Record<LexiconSnippetWire>& LexiconSnippetWire::json_record() {
  using S = LexiconSnippetWire;
  static const json::Record<S> record = [] {
    json::Record<S> r = detail::request<S>("LexiconSnippetWire");
    r.required("lang", &S::lang)
        .required("trigger", &S::trigger)
        .field(
            "body", json::Presence::Defaulted,
            [](json::Reader& reader, const json::Token& t, S& out) {
              json::read_value(reader, t, out.body);
            },
            [](S& out) { out.body.clear(); },
            [](json::Writer& w, const S& in) { w.string(in.body); },
            [](const S& in) { return !in.body.empty(); })
        .required("updated_at", &S::updated_at)
        .defaulted("deleted", &S::deleted, false);
    return r;
  }();
  return record;
}

const json::Record<LexiconDoc>& LexiconDoc::json_record() {
  static const auto record = detail::request<LexiconDoc>("LexiconDoc")
                                 .required("schema", &LexiconDoc::schema)
                                 .defaulted("terms", &LexiconDoc::terms)
                                 .defaulted("snippets", &LexiconDoc::snippets);
  return record;
}

std::string to_json(const LexiconDoc& doc) { return LexiconDoc::json_record().to_text(doc); }

// Returns nullopt when the document can be used and a message for the user when it cannot. A
// schema equal to kLexiconSchema or lower passes; one higher by 1 already gives the message, which
// names both numbers.
std::optional<std::string> newer_schema_failure(const LexiconDoc& doc) {
  if (doc.schema <= kLexiconSchema) return std::nullopt;
  return "lexicon schema " + std::to_string(doc.schema) + " is newer than this app (" +
         std::to_string(kLexiconSchema) + ") — update the app before syncing";
}

}  // namespace quendrile::wire
