// Snippet expansion: whole-utterance rules that replace a spoken trigger by a stored body,
// with the checks that decide whether a rule is usable.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/names/names.h"

namespace quendrile::snippets {

// Why a rule is not usable. The case names are also the text form in answers.
enum class Reason { Empty, TooShort, TooLong, MultiLine };

constexpr auto name_table(names::Of<Reason>) {
  return names::table<Reason>({{Reason::Empty, "Empty"},
                               {Reason::TooShort, "TooShort"},
                               {Reason::TooLong, "TooLong"},
                               {Reason::MultiLine, "MultiLine"}});
}

inline constexpr std::size_t kTriggerMinCharacters = 3;
inline constexpr std::size_t kTriggerMaxCharacters = 40;
inline constexpr std::size_t kBodyMaxBytes = 4096;

struct SnippetRule {
  std::int64_t id = 0;
  std::string trigger;
  std::string body;
  friend bool operator==(const SnippetRule&, const SnippetRule&) = default;
};

struct ExpansionResult {
  std::string text;
  std::vector<std::int64_t> fired;                       // at most one id
  std::vector<std::pair<std::int64_t, Reason>> skipped;  // ascending id order
};

// nullopt when the trigger is usable.
std::optional<Reason> validate_trigger(std::string_view trigger);
// nullopt when the body is usable.
std::optional<Reason> validate_body(std::string_view body);

// Picks the rule whose trigger is the whole utterance (comparison form, lowest id first).
// Never fails.
ExpansionResult expand(std::string_view utterance, const std::vector<SnippetRule>& rules);

}  // namespace quendrile::snippets
