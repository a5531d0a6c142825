#include "Quendrile/dictation/session/core_adapters.h"

#include <cmath>
#include <limits>

#include "Quendrile/dictation/values/app_category.h"
#include "core/ffi/quendrile.h"
#include "core/json/read.h"
#include "core/json/value.h"
#include "core/json/write.h"
#include "platform/dispatch/guarded.h"

namespace quendrile::dictation {

namespace {

dispatch::Guarded<CoreFunctions>& installedFunctions() {
  static dispatch::Guarded<CoreFunctions> functions(CoreFunctions::library());
  return functions;
}

dispatch::Guarded<std::vector<CoreCleaner::Replacement>>& storedReplacements() {
  static dispatch::Guarded<std::vector<CoreCleaner::Replacement>> pairs;
  return pairs;
}

dispatch::Guarded<std::vector<SnippetRule>>& storedRules() {
  static dispatch::Guarded<std::vector<SnippetRule>> rules;
  return rules;
}

// A text answered by a C function, released exactly once.
class CoreText {
 public:
  CoreText(char* text, void (*release)(char*)) : text_(text), release_(release) {}
  ~CoreText() {
    if (text_ != nullptr) release_(text_);
  }
  CoreText(const CoreText&) = delete;
  CoreText& operator=(const CoreText&) = delete;
  bool isNull() const { return text_ == nullptr; }
  std::string copy() const { return std::string(text_); }

 private:
  char* text_;
  void (*release_)(char*);
};

const json::Tree* stringMember(const json::Tree& object, const char* key) {
  if (!object.is_object()) return nullptr;
  auto found = object.find(key);
  if (found == object.end() || !found->is_string()) return nullptr;
  return &*found;
}

std::optional<std::int64_t> asInt64(const json::Tree& value) {
  if (value.is_number_integer()) return value.get<std::int64_t>();
  if (value.is_number_float()) {
    const double d = value.get<double>();
    if (std::isfinite(d) && d >= -9.2233720368547758e18 && d < 9.2233720368547758e18) {
      return static_cast<std::int64_t>(d);
    }
  }
  return std::nullopt;
}

}  // namespace

CoreFunctions CoreFunctions::library() {
  return CoreFunctions{quendrile_clean, quendrile_classify_command, quendrile_expand_snippet,
                       quendrile_last_error, quendrile_string_free};
}

CoreFunctions CoreFunctions::current() { return installedFunctions().get(); }

void CoreFunctions::setCurrent(CoreFunctions functions) { installedFunctions().set(functions); }

// --- Clean-up ---

void CoreCleaner::setReplacements(std::vector<Replacement> pairs) {
  storedReplacements().set(std::move(pairs));
}

std::vector<CoreCleaner::Replacement> CoreCleaner::replacements() {
  return storedReplacements().get();
}

std::size_t CoreCleaner::storePushedPairs(const json::Tree& pairs) {
  std::vector<Replacement> kept;
  if (pairs.is_array()) {
    for (const auto& pair : pairs) {
      const json::Tree* from = stringMember(pair, "from");
      const json::Tree* to = stringMember(pair, "to");
      if (from == nullptr || to == nullptr || from->get_ref<const std::string&>().empty()) continue;
      kept.push_back({from->get<std::string>(), to->get<std::string>()});
    }
  }
  const std::size_t count = kept.size();
  setReplacements(std::move(kept));
  return count;
}

std::string CoreCleaner::clean(const std::string& text, const std::string& language,
                               bool verbatim) {
  const auto pairs = replacements();
  const CoreFunctions core = CoreFunctions::current();

  json::OrderedTree request = json::OrderedTree::object();
  request["raw"] = text;
  request["mode"] = verbatim ? "verbatim" : "exact_clean";
  request["lang"] = language;
  if (!pairs.empty()) {
    json::OrderedTree list = json::OrderedTree::array();
    for (const auto& pair : pairs) {
      json::OrderedTree item = json::OrderedTree::object();
      item["from"] = pair.from;
      item["to"] = pair.to;
      list.push_back(std::move(item));
    }
    request["replacements"] = std::move(list);
  }
  const std::string encoded = json::write_compact(request);

  CoreText answer(core.clean(encoded.c_str()), core.stringFree);
  if (answer.isNull()) {
    const char* error = core.lastError();
    throw CleanerError::coreRefused(error != nullptr ? error : "unknown");
  }
  const json::Tree decoded = json::parse_tree(answer.copy());
  const json::Tree* cleaned = stringMember(decoded, "text");
  if (cleaned == nullptr) throw CleanerError::malformedResponse();
  return cleaned->get<std::string>();
}

// --- Snippets ---

void CoreSnippets::setRules(std::vector<SnippetRule> rules) { storedRules().set(std::move(rules)); }

std::vector<SnippetRule> CoreSnippets::rules() { return storedRules().get(); }

std::size_t CoreSnippets::storePushedRules(const json::Tree& rules) {
  std::vector<SnippetRule> kept;
  if (rules.is_array()) {
    for (const auto& rule : rules) {
      if (!rule.is_object()) continue;
      auto id = rule.find("id");
      if (id == rule.end()) continue;
      auto number = asInt64(*id);
      const json::Tree* trigger = stringMember(rule, "trigger");
      const json::Tree* body = stringMember(rule, "body");
      if (!number || trigger == nullptr || body == nullptr ||
          trigger->get_ref<const std::string&>().empty() ||
          body->get_ref<const std::string&>().empty()) {
        continue;
      }
      kept.push_back({*number, trigger->get<std::string>(), body->get<std::string>()});
    }
  }
  const std::size_t count = kept.size();
  setRules(std::move(kept));
  return count;
}

std::optional<CoreSnippets::Expansion> CoreSnippets::expand(const std::string& text) {
  const auto rules = CoreSnippets::rules();
  if (rules.empty()) return std::nullopt;
  const CoreFunctions core = CoreFunctions::current();
  try {
    json::OrderedTree request = json::OrderedTree::object();
    request["text"] = text;
    json::OrderedTree list = json::OrderedTree::array();
    for (const auto& rule : rules) {
      json::OrderedTree item = json::OrderedTree::object();
      item["id"] = rule.id;
      item["trigger"] = rule.trigger;
      item["body"] = rule.body;
      list.push_back(std::move(item));
    }
    request["rules"] = std::move(list);
    const std::string encoded = json::write_compact(request);

    CoreText answer(core.expandSnippet(encoded.c_str()), core.stringFree);
    if (answer.isNull()) return std::nullopt;
    const json::Tree decoded = json::parse_tree(answer.copy());
    const json::Tree* expanded = stringMember(decoded, "text");
    if (expanded == nullptr) return std::nullopt;
    Expansion expansion{expanded->get<std::string>(), {}};
    auto fired = decoded.find("fired");
    if (fired != decoded.end() && fired->is_array()) {
      for (const auto& element : *fired) {
        if (auto id = asInt64(element)) expansion.fired.push_back(*id);
      }
    }
    return expansion;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// --- Commands ---

CommandRoute CoreCommands::classify(const CommandRequest& request) {
  const CoreFunctions core = CoreFunctions::current();
  try {
    json::OrderedTree body = json::OrderedTree::object();
    body["text"] = request.text;
    body["lang"] = request.language;
    body["verbatim"] = request.verbatim;
    body["app_category"] = std::string(rawValue(request.category));
    body["has_undoable_insertion"] = request.hasUndoableInsertion;
    const std::string encoded = json::write_compact(body);

    CoreText answer(core.classifyCommand(encoded.c_str()), core.stringFree);
    if (answer.isNull()) return CommandRoute::dictate();
    const json::Tree decoded = json::parse_tree(answer.copy());
    const json::Tree* route = stringMember(decoded, "route");
    if (route == nullptr) return CommandRoute::dictate();
    const auto& word = route->get_ref<const std::string&>();
    if (word == "run") {
      const json::Tree* command = stringMember(decoded, "command");
      if (command != nullptr && command->get_ref<const std::string&>() == "scratch_that") {
        return CommandRoute::run(SpokenCommand::scratchThat);
      }
      return CommandRoute::refuse(CommandRefusal::nothingToUndo);
    }
    if (word == "refuse") return CommandRoute::refuse(CommandRefusal::nothingToUndo);
    return CommandRoute::dictate();
  } catch (const std::exception&) {
    return CommandRoute::dictate();
  }
}

}  // namespace quendrile::dictation
