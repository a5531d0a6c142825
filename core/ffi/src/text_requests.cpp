/*
 * Reads the JSON requests of the text tools and writes their answers. Requests are read through
 * record tables, and a text that does not fit comes back as nullopt without the parser's detail,
 * leaving the message to the calling export. A clean request takes one more step, from its wire
 * struct to the cleanup request. Answers are written directly with json::Writer, so the order of
 * the calls is the order of the members in the output.
 */
#include "core/ffi/text_requests.h"

#include <algorithm>
#include <cstdint>

#include "core/json/json.h"

namespace quendrile::ffi {
namespace {

using json::ArrayForm;
using json::Record;
using json::UnknownMembers;

// Gives requests and their list elements the same two options: an extra member is no error, and
// the array form is refused.
template <class R>
Record<R> record(std::string name) {
  return Record<R>(std::move(name), UnknownMembers::Skip, ArrayForm::Refused);
}

// A list member of records declared outside their type; null is refused. Required, or absent
// reading as empty and left out by the writer while empty.
template <class R, class T>
void list_member(Record<R>& r, std::string key, std::vector<T> R::*member,
                 const Record<T>& (*element)(), json::Presence presence) {
  // An empty required list such as rules is still written, while an empty defaulted one such as
  // replacements is left out.
  const bool written_when_empty = presence == json::Presence::Required;
  // The callbacks read the list, reset it to empty, write it, and tell whether to write it. The
  // element table is passed as a function, so it is fetched only when a list is read or written.
  r.field(
      std::move(key), presence,
      [member, element](json::Reader& reader, const json::Token& t, R& out) {
        json::read_list(reader, t, out.*member, element());
      },
      [member](R& out) { (out.*member).clear(); },
      [member, element](json::Writer& w, const R& in) {
        json::write_list(w, in.*member, element());
      },
      [member, written_when_empty](const R& in) {
        return written_when_empty || !(in.*member).empty();
      });
}

// The record read from the whole text, or nullopt when the text is not one.
template <class R>
std::optional<R> read_whole(const Record<R>& rec, std::string_view text) {
  // Only json::Error becomes nullopt; other exceptions, such as a failed allocation, pass through
  // to the caller.
  try {
    return rec.from_text(text);
  } catch (const json::Error&) {
    return std::nullopt;
  }
}

}  // namespace

const Record<cleanup::Replacement>& replacement_record() {
  static const auto r = record<cleanup::Replacement>("FfiReplacement")
                            .required("from", &cleanup::Replacement::from)
                            .required("to", &cleanup::Replacement::to);
  return r;
}

const Record<snippets::SnippetRule>& snippet_rule_record() {
  static const auto r = record<snippets::SnippetRule>("FfiSnippetRule")
                            .required("id", &snippets::SnippetRule::id)
                            .required("trigger", &snippets::SnippetRule::trigger)
                            .required("body", &snippets::SnippetRule::body);
  return r;
}

const Record<CleanRequest>& CleanRequest::json_record() {
  // The lambda is needed because list_member is a free function and cannot be chained; it lets the
  // static be initialized once with the finished table.
  static const auto r = [] {
    auto out = record<CleanRequest>("FfiRequest")
                   .required("raw", &CleanRequest::raw)
                   .defaulted("mode", &CleanRequest::mode, CleanRequest{}.mode)
                   .defaulted("lang", &CleanRequest::lang, std::string("en"));
    list_member(out, "replacements", &CleanRequest::replacements, &replacement_record,
                json::Presence::Defaulted);
    return out;
  }();
  return r;
}

// Only text is required. A request with nothing else reads as lang "en" with both flags false.
const Record<ClassifyRequest>& ClassifyRequest::json_record() {
  static const auto r =
      record<ClassifyRequest>("FfiCommandRequest")
          .required("text", &ClassifyRequest::text)
          .defaulted("lang", &ClassifyRequest::lang, std::string("en"))
          .defaulted("verbatim", &ClassifyRequest::verbatim, false)
          .defaulted("app_category", &ClassifyRequest::app_category, std::string())
          .defaulted("has_undoable_insertion", &ClassifyRequest::has_undoable_insertion, false);
  return r;
}

const Record<ExpandRequest>& ExpandRequest::json_record() {
  static const auto r = [] {
    auto out = record<ExpandRequest>("FfiExpandRequest").required("text", &ExpandRequest::text);
    // Leaving out rules makes the request invalid, but an empty list is accepted.
    list_member(out, "rules", &ExpandRequest::rules, &snippet_rule_record,
                json::Presence::Required);
    return out;
  }();
  return r;
}

std::optional<cleanup::CleanupRequest> read_clean_request(std::string_view text) {
  std::optional<CleanRequest> wire = read_whole(CleanRequest::json_record(), text);
  if (!wire) return std::nullopt;
  cleanup::CleanupRequest request;
  const std::optional<ProcessingMode> mode = names::find<ProcessingMode>(wire->mode);
  // An unknown mode and polish are refused just like malformed JSON, so the caller cannot tell
  // them apart. Of the modes that pass, only verbatim sets the flag.
  if (!mode || *mode == ProcessingMode::polish) return std::nullopt;
  request.verbatim = *mode == ProcessingMode::verbatim;
  request.raw = std::move(wire->raw);
  request.lang = std::move(wire->lang);
  request.replacements = std::move(wire->replacements);
  return request;
}

// The category stays a plain string here; the export maps it to AppCategory.
std::optional<ClassifyRequest> read_classify_request(std::string_view text) {
  return read_whole(ClassifyRequest::json_record(), text);
}

std::optional<ExpandRequest> read_expand_request(std::string_view text) {
  return read_whole(ExpandRequest::json_record(), text);
}

// ---- Answers ------------------------------------------------------------------------------

std::string write_clean_answer(const cleanup::CleanupResult& result) {
  json::Writer w;
  w.begin_object().key("text").string(result.text).key("applied").begin_array();
  // Reported in this fixed order, each at most once.
  for (cleanup::AppliedRule rule : {cleanup::AppliedRule::Dict, cleanup::AppliedRule::Filler,
                                    cleanup::AppliedRule::Repeat, cleanup::AppliedRule::Ws}) {
    // The result's own order and repeats do not show: applied rules Ws, Dict, Dict are written as
    // Dict, then Ws.
    if (std::find(result.applied.begin(), result.applied.end(), rule) != result.applied.end()) {
      w.string(names::of(rule));
    }
  }
  w.end_array().end_object();
  return w.take();
}

// Both command and reason are written for every route. For run the command is set and the reason
// null, for refuse it is the other way round, and for other routes both are null. The route does
// not say which command was spoken, so run stands for scratchThat.
std::string write_classify_answer(commands::Route route) {
  json::Writer w;
  w.begin_object().key("route").string(names::of(route)).key("command");
  if (route == commands::Route::run)
    w.string(names::of(commands::SpokenCommand::scratchThat));
  else
    w.null();
  w.key("reason");
  if (route == commands::Route::refuse)
    w.string(names::of(commands::CommandRefusal::nothingToUndo));
  else
    w.null();
  w.end_object();
  return w.take();
}

std::string write_expand_answer(const snippets::ExpansionResult& result) {
  json::Writer w;
  w.begin_object().key("text").string(result.text).key("fired").begin_array();
  // Ids are written in the order and number the result holds them, with no sorting or merging.
  for (std::int64_t id : result.fired) w.signed_integer(id);
  w.end_array().key("skipped").begin_array();
  for (const auto& [id, reason] : result.skipped) {
    w.begin_object().key("id").signed_integer(id).key("reason").string(names::of(reason));
    w.end_object();
  }
  w.end_array().end_object();
  return w.take();
}

}  // namespace quendrile::ffi
