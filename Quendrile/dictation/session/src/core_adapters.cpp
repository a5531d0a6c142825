/*
 * Carries the session's clean-up, snippet and command requests to the core's C functions and back.
 * A request becomes JSON text, goes to one function of a CoreFunctions table, and the answer is
 * copied, released and decoded through a record. Clean-up throws when that fails, while snippets
 * answer nothing and commands fall back to plain dictation. Lists pushed by the owner are read
 * here too, and an unusable element costs only itself.
 */
#include "Quendrile/dictation/session/core_adapters.h"

#include <cmath>
#include <limits>

#include "core/ffi/quendrile.h"
#include "core/ffi/text_requests.h"
#include "core/json/json.h"
#include "core/names/names.h"

namespace quendrile::dictation {

namespace {

// A text answered by a C function, released exactly once.
class CoreText {
 public:
  CoreText(char* text, void (*release)(char*)) : text_(text), release_(release) {}
  ~CoreText() {
    // A null answer is a failed call and owns nothing, so there is nothing to release.
    if (text_ != nullptr) release_(text_);
  }
  // A copy would hold the same pointer and release it a second time.
  CoreText(const CoreText&) = delete;
  CoreText& operator=(const CoreText&) = delete;
  bool isNull() const { return text_ == nullptr; }
  // Ask isNull first: building a std::string from a null pointer is undefined behaviour.
  std::string copy() const { return std::string(text_); }

 private:
  char* text_;
  void (*release_)(char*);
};

// A member that is taken only when it holds a text; any other value counts as absent.
template <class R>
void text_if_given(json::Record<R>& record, std::string key,
                   std::optional<std::string> R::*member) {
  record.field(std::move(key), json::Presence::Optional,
               [member](json::Reader& r, const json::Token& t, R& out) {
                 // The unwanted value still has to be consumed, or the reader would not stand at
                 // the next member.
                 if (t.kind != json::Kind::String) return r.skip(t);
                 out.*member = std::string(t.string);
               });
}

// A JSON number as a signed 64-bit integer, fractions cut off; nothing for any other value or
// a number out of range.
std::optional<std::int64_t> whole_number(const json::Token& t) {
  constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
  switch (t.kind) {
    case json::Kind::Unsigned:
      // 9223372036854775808 fits the unsigned token but is one past the signed maximum, so it
      // yields nothing instead of wrapping to a negative number.
      if (t.unsigned_value > static_cast<std::uint64_t>(kMax)) return std::nullopt;
      return static_cast<std::int64_t>(t.unsigned_value);
    case json::Kind::Negative:
      return t.negative_value;
    case json::Kind::Floating: {
      // -2^63 and 2^63 are exact doubles: the range is [-2^63, 2^63).
      const double limit = -static_cast<double>(std::numeric_limits<std::int64_t>::min());
      // The upper bound is exclusive: a double written as 9223372036854775807 rounds up to 2^63,
      // and casting that would be undefined behaviour.
      if (!std::isfinite(t.floating) || t.floating < -limit || t.floating >= limit)
        return std::nullopt;
      // The cast cuts toward zero: 7.9 gives 7 and -7.9 gives -7.
      return static_cast<std::int64_t>(t.floating);
    }
    default:
      return std::nullopt;
  }
}

// A rule as the owner pushes it: the id any number in the signed 64-bit range.
const json::Record<snippets::SnippetRule>& pushed_rule_record() {
  using snippets::SnippetRule;
  static const auto record =
      json::Record<SnippetRule>("PushedSnippetRule", json::UnknownMembers::Skip,
                                json::ArrayForm::Refused)
          .field("id", json::Presence::Required,
                 [](json::Reader& r, const json::Token& t, SnippetRule& out) {
                   const auto id = whole_number(t);
                   // Relies on fail_type throwing, because the next line dereferences id.
                   // usable_elements catches the error and drops this rule alone.
                   if (!id) r.fail_type(t, "i64");
                   out.id = *id;
                 })
          .required("trigger", &SnippetRule::trigger)
          .required("body", &SnippetRule::body);
  return record;
}

// The elements of a pushed list that `record` reads and `usable` accepts, in order; anything
// else (also a value that is not a list) is dropped.
template <class T, class Usable>
std::vector<T> usable_elements(const json::Tree& list, const json::Record<T>& record,
                               Usable usable) {
  std::vector<T> kept;
  if (!list.is_array()) return kept;
  for (const json::Tree& element : list) {
    // The try sits inside the loop so that one bad element does not lose the rest: of three rules
    // whose second lacks a trigger, the first and third are kept in their order.
    try {
      T value = record.from_tree(element);
      if (usable(value)) kept.push_back(std::move(value));
    } catch (const json::Error&) {
    }
  }
  return kept;
}

// The answers of the C functions, read leniently: only what the adapters use.
struct CleanAnswer {
  std::string text;
};
struct ExpandAnswer {
  std::string text;
  std::vector<std::int64_t> fired;  // the whole numbers among the elements
};
struct ClassifyAnswer {
  std::optional<std::string> route;
  std::optional<std::string> command;
};

template <class R>
json::Record<R> answer_record(std::string name) {
  // Members the adapters do not know are skipped, so an answer may carry more than is read here.
  return json::Record<R>(std::move(name), json::UnknownMembers::Skip, json::ArrayForm::Refused);
}

const json::Record<CleanAnswer>& clean_answer_record() {
  static const auto record =
      answer_record<CleanAnswer>("CleanAnswer").required("text", &CleanAnswer::text);
  return record;
}

const json::Record<ExpandAnswer>& expand_answer_record() {
  static const auto record =
      answer_record<ExpandAnswer>("ExpandAnswer")
          .required("text", &ExpandAnswer::text)
          .field("fired", json::Presence::Optional,
                 [](json::Reader& r, const json::Token& t, ExpandAnswer& out) {
                   // A "fired" that is not a list leaves the vector empty and the answer still
                   // counts.
                   if (t.kind != json::Kind::Array) return r.skip(t);
                   r.enter(t);
                   while (r.next_element()) {
                     const json::Token element = r.value();
                     // Skipping consumes the element whole, nested lists included, before its
                     // token is judged: [3, "x", 4.5, [9]] gives 3 and 4.
                     r.skip(element);
                     if (auto id = whole_number(element)) out.fired.push_back(*id);
                   }
                 });
  return record;
}

const json::Record<ClassifyAnswer>& classify_answer_record() {
  // text_if_given changes a named record and returns nothing, so the calls cannot be chained; the
  // lambda still lets the static be built once.
  static const auto record = [] {
    auto r = answer_record<ClassifyAnswer>("ClassifyAnswer");
    text_if_given(r, "route", &ClassifyAnswer::route);
    text_if_given(r, "command", &ClassifyAnswer::command);
    return r;
  }();
  return record;
}

}  // namespace

CoreFunctions CoreFunctions::library() {
  return CoreFunctions{quendrile_clean, quendrile_classify_command, quendrile_expand_snippet,
                       quendrile_last_error, quendrile_string_free};
}

// --- Clean-up ---

CoreCleaner::CoreCleaner(std::shared_ptr<const SharedDictationContext> context,
                         CoreFunctions functions)
    : context_(std::move(context)), functions_(functions) {}

std::vector<cleanup::Replacement> CoreCleaner::pushedPairs(const json::Tree& pairs) {
  // Only `from` is tested, as an empty one gives nothing to look for; a pair with an empty
  // replacement stays.
  return usable_elements(pairs, ffi::replacement_record(),
                         [](const cleanup::Replacement& pair) { return !pair.from.empty(); });
}

// Sends the text with its mode, language and replacements to the core and returns the cleaned
// text. A null answer throws coreRefused with the core's own message.
std::string CoreCleaner::clean(const std::string& text, const std::string& language,
                               bool verbatim) {
  const CoreFunctions& core = functions_;
  ffi::CleanRequest request;
  request.raw = text;
  request.mode = names::of(verbatim ? ProcessingMode::verbatim : ProcessingMode::exact_clean);
  request.lang = language;
  // The snapshot is taken on each call, so a clean-up uses the replacements current at that
  // moment. Without a context the request goes out with none.
  if (context_) request.replacements = context_->snapshot()->replacements;
  const std::string encoded = ffi::CleanRequest::json_record().to_text(request);

  CoreText answer(core.clean(encoded.c_str()), core.stringFree);
  if (answer.isNull()) {
    // Read straight after the failed call, before another call into the core could replace the
    // message.
    const char* error = core.lastError();
    throw CleanerError::coreRefused(error != nullptr ? error : "unknown");
  }
  const json::Tree decoded = json::parse_tree(answer.copy());
  try {
    // Valid JSON without a usable "text" ends as malformedResponse.
    return clean_answer_record().from_tree(decoded).text;
  } catch (const json::Error&) {
    throw CleanerError::malformedResponse();
  }
}

// --- Snippets ---

std::vector<snippets::SnippetRule> CoreSnippets::pushedRules(const json::Tree& rules) {
  // A rule needs both texts: the trigger to be recognised and the body to put in its place.
  return usable_elements(rules, pushed_rule_record(), [](const snippets::SnippetRule& rule) {
    return !rule.trigger.empty() && !rule.body.empty();
  });
}

std::optional<CoreSnippets::Expansion> CoreSnippets::expand(
    const std::string& text, const std::vector<snippets::SnippetRule>& rules) {
  return expandWith(text, rules, CoreFunctions::library());
}

std::optional<CoreSnippets::Expansion> CoreSnippets::expandWith(
    const std::string& text, const std::vector<snippets::SnippetRule>& rules,
    const CoreFunctions& core) {
  ffi::ExpandRequest request{text, rules};
  // Without rules nothing can fire, so the core is not called.
  if (request.rules.empty()) return std::nullopt;
  try {
    const std::string encoded = ffi::ExpandRequest::json_record().to_text(request);
    CoreText answer(core.expandSnippet(encoded.c_str()), core.stringFree);
    if (answer.isNull()) return std::nullopt;
    ExpandAnswer decoded = expand_answer_record().from_text(answer.copy());
    return Expansion{std::move(decoded.text), std::move(decoded.fired)};
  } catch (const std::exception&) {
    // Failures to encode or decode look the same to the caller as a null answer: no expansion.
    return std::nullopt;
  }
}

// --- Commands ---

CommandRoute CoreCommands::classify(const CommandRequest& request) {
  return classifyWith(request, CoreFunctions::library());
}

// Asks the core whether the text is a command. Every failure on the way, be it a null answer, bad
// JSON or an unknown route word, ends as dictate, so the spoken words are treated as text and not
// lost.
CommandRoute CoreCommands::classifyWith(const CommandRequest& request, const CoreFunctions& core) {
  try {
    const ffi::ClassifyRequest body{request.text, request.language, request.verbatim,
                                    std::string(names::of(request.category)),
                                    request.hasUndoableInsertion};
    const std::string encoded = ffi::ClassifyRequest::json_record().to_text(body);

    CoreText answer(core.classifyCommand(encoded.c_str()), core.stringFree);
    if (answer.isNull()) return CommandRoute::dictate();
    const ClassifyAnswer decoded = classify_answer_record().from_text(answer.copy());
    switch (names::find<commands::Route>(decoded.route.value_or(""))
                .value_or(commands::Route::dictate)) {
      case commands::Route::run:
        // An absent command never equals the name, since an empty optional differs from every
        // value.
        if (decoded.command == names::of(SpokenCommand::scratchThat)) {
          return CommandRoute::run(SpokenCommand::scratchThat);
        }
        return CommandRoute::refuse(CommandRefusal::nothingToUndo);
      case commands::Route::refuse:
        return CommandRoute::refuse(CommandRefusal::nothingToUndo);
      case commands::Route::dictate:
        break;
    }
    return CommandRoute::dictate();
  } catch (const std::exception&) {
    return CommandRoute::dictate();
  }
}

}  // namespace quendrile::dictation
