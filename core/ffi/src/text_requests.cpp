#include "core/ffi/text_requests.h"

#include <algorithm>
#include <cstdint>

#include "core/json/json.h"

namespace quendrile::ffi {
namespace {

using json::ArrayForm;
using json::Record;
using json::UnknownMembers;

// Request records: unknown members skipped, objects only (no array form), null refused
// for every member.
template <class R>
Record<R> record(std::string name) {
  return Record<R>(std::move(name), UnknownMembers::Skip, ArrayForm::Refused);
}

struct ReplacementWire {
  std::string from;
  std::string to;
  static const Record<ReplacementWire>& json_record() {
    static const auto r = record<ReplacementWire>("FfiReplacement")
                              .required("from", &ReplacementWire::from)
                              .required("to", &ReplacementWire::to);
    return r;
  }
};

struct CleanWire {
  std::string raw;
  std::string mode;
  std::string lang;
  std::vector<ReplacementWire> replacements;
  static const Record<CleanWire>& json_record() {
    static const auto r = record<CleanWire>("FfiRequest")
                              .required("raw", &CleanWire::raw)
                              .defaulted("mode", &CleanWire::mode, std::string("exact_clean"))
                              .defaulted("lang", &CleanWire::lang, std::string("en"))
                              .defaulted("replacements", &CleanWire::replacements);
    return r;
  }
};

struct RuleWire {
  std::int64_t id = 0;
  std::string trigger;
  std::string body;
  static const Record<RuleWire>& json_record() {
    static const auto r = record<RuleWire>("FfiSnippetRule")
                              .required("id", &RuleWire::id)
                              .required("trigger", &RuleWire::trigger)
                              .required("body", &RuleWire::body);
    return r;
  }
};

struct ExpandWire {
  std::string text;
  std::vector<RuleWire> rules;
  static const Record<ExpandWire>& json_record() {
    static const auto r = record<ExpandWire>("FfiExpandRequest")
                              .required("text", &ExpandWire::text)
                              .required("rules", &ExpandWire::rules);
    return r;
  }
};

const Record<ClassifyRequest>& classify_record() {
  static const auto r =
      record<ClassifyRequest>("FfiCommandRequest")
          .required("text", &ClassifyRequest::text)
          .defaulted("lang", &ClassifyRequest::lang, std::string("en"))
          .defaulted("verbatim", &ClassifyRequest::verbatim, false)
          .defaulted("app_category", &ClassifyRequest::app_category, std::string())
          .defaulted("has_undoable_insertion", &ClassifyRequest::has_undoable_insertion, false);
  return r;
}

// The record read from the whole text, or nullopt when the text is not one.
template <class R>
std::optional<R> read_whole(const Record<R>& rec, std::string_view text) {
  try {
    return rec.from_text(text);
  } catch (const json::Error&) {
    return std::nullopt;
  }
}

}  // namespace

std::optional<cleanup::CleanupRequest> read_clean_request(std::string_view text) {
  std::optional<CleanWire> wire = read_whole(CleanWire::json_record(), text);
  if (!wire) return std::nullopt;
  cleanup::CleanupRequest request;
  if (wire->mode == "verbatim") {
    request.verbatim = true;
  } else if (wire->mode != "exact_clean") {
    return std::nullopt;
  }
  request.raw = std::move(wire->raw);
  request.lang = std::move(wire->lang);
  request.replacements.reserve(wire->replacements.size());
  for (ReplacementWire& pair : wire->replacements) {
    request.replacements.push_back({std::move(pair.from), std::move(pair.to)});
  }
  return request;
}

std::optional<ClassifyRequest> read_classify_request(std::string_view text) {
  return read_whole(classify_record(), text);
}

std::optional<ExpandRequest> read_expand_request(std::string_view text) {
  std::optional<ExpandWire> wire = read_whole(ExpandWire::json_record(), text);
  if (!wire) return std::nullopt;
  ExpandRequest request;
  request.text = std::move(wire->text);
  request.rules.reserve(wire->rules.size());
  for (RuleWire& rule : wire->rules) {
    request.rules.push_back({rule.id, std::move(rule.trigger), std::move(rule.body)});
  }
  return request;
}

// ---- Answers ------------------------------------------------------------------------------

std::string write_clean_answer(const cleanup::CleanupResult& result) {
  json::Writer w;
  w.begin_object().key("text").string(result.text).key("applied").begin_array();
  // Reported in this fixed order, each at most once.
  for (cleanup::AppliedRule rule : {cleanup::AppliedRule::Dict, cleanup::AppliedRule::Filler,
                                    cleanup::AppliedRule::Repeat, cleanup::AppliedRule::Ws}) {
    if (std::find(result.applied.begin(), result.applied.end(), rule) != result.applied.end()) {
      w.string(cleanup::applied_rule_name(rule));
    }
  }
  w.end_array().end_object();
  return w.take();
}

std::string write_classify_answer(commands::Route route) {
  json::Writer w;
  w.begin_object().key("route");
  switch (route) {
    case commands::Route::dictate:
      w.string("dictate").key("command").null().key("reason").null();
      break;
    case commands::Route::run:
      w.string("run").key("command").string("scratch_that").key("reason").null();
      break;
    case commands::Route::refuse:
      w.string("refuse").key("command").null().key("reason").string("nothing_to_undo");
      break;
  }
  w.end_object();
  return w.take();
}

std::string write_expand_answer(const snippets::ExpansionResult& result) {
  json::Writer w;
  w.begin_object().key("text").string(result.text).key("fired").begin_array();
  for (std::int64_t id : result.fired) w.signed_integer(id);
  w.end_array().key("skipped").begin_array();
  for (const auto& [id, reason] : result.skipped) {
    w.begin_object().key("id").signed_integer(id).key("reason").string(
        snippets::reason_name(reason));
    w.end_object();
  }
  w.end_array().end_object();
  return w.take();
}

}  // namespace quendrile::ffi
