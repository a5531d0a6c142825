// The core library's text tools as the dictation uses them: clean-up, snippet expansion and
// spoken-command classification, each a JSON request through the exported C functions.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "Quendrile/dictation/session/session_engines.h"
#include "Quendrile/dictation/values/commands.h"
#include "Quendrile/dictation/values/dictation_context.h"
#include "core/cleanup/cleanup.h"
#include "core/json/value.h"
#include "core/snippets/snippets.h"

namespace quendrile::dictation {

// The C functions the adapters call: the core library's own, or stand-ins a test hands over.
struct CoreFunctions {
  char* (*clean)(const char*);
  char* (*classifyCommand)(const char*);
  char* (*expandSnippet)(const char*);
  const char* (*lastError)();
  void (*stringFree)(char*);

  // The core library's own exports.
  static CoreFunctions library();
};

class CoreCleaner final : public Cleaner {
 public:
  class CleanerError : public std::runtime_error {
   public:
    enum class Kind { coreRefused, malformedResponse };
    static CleanerError coreRefused(const std::string& message) {
      return CleanerError(Kind::coreRefused, "Cleanup failed: " + message, message);
    }
    static CleanerError malformedResponse() {
      return CleanerError(Kind::malformedResponse, "Cleanup returned something unreadable", {});
    }
    Kind kind() const { return kind_; }
    const std::string& message() const { return message_; }

   private:
    CleanerError(Kind kind, const std::string& description, std::string message)
        : std::runtime_error(description), kind_(kind), message_(std::move(message)) {}
    Kind kind_;
    std::string message_;
  };

  // Every clean call sends the replacements `context` holds then; none without a context.
  explicit CoreCleaner(std::shared_ptr<const SharedDictationContext> context = {},
                       CoreFunctions functions = CoreFunctions::library());

  // The pairs of a pushed list whose `from` is a non-empty text and whose `to` is a text, in
  // order; anything else in the list (or a value that is no list) is dropped.
  static std::vector<cleanup::Replacement> pushedPairs(const json::Tree& pairs);

  // Throws CleanerError, or json::Error when the answer is not JSON.
  std::string clean(const std::string& text, const std::string& language, bool verbatim) override;

 private:
  std::shared_ptr<const SharedDictationContext> context_;
  CoreFunctions functions_;
};

namespace CoreSnippets {
struct Expansion {
  std::string text;
  std::vector<std::int64_t> fired;
};
// The rules of a pushed list whose `id` is a number (taken as a signed 64-bit integer) and
// whose `trigger` and `body` are non-empty texts, in order.
std::vector<snippets::SnippetRule> pushedRules(const json::Tree& rules);
// The text after expansion over `rules` and the rules that fired; nothing without rules or on
// any failure.
std::optional<Expansion> expand(const std::string& text,
                                const std::vector<snippets::SnippetRule>& rules);
// The same through the given C functions.
std::optional<Expansion> expandWith(const std::string& text,
                                    const std::vector<snippets::SnippetRule>& rules,
                                    const CoreFunctions& functions);
}  // namespace CoreSnippets

namespace CoreCommands {
// Never fails: any problem answers dictate; an unknown command is refused.
CommandRoute classify(const CommandRequest& request);
// The same through the given C functions.
CommandRoute classifyWith(const CommandRequest& request, const CoreFunctions& functions);
}  // namespace CoreCommands

}  // namespace quendrile::dictation
