/*
 * Replaces an utterance by the body of the first rule whose trigger has the same comparison form,
 * or returns it unchanged. Rules are sorted by id and all validated before matching starts, so the
 * skipped list is complete even when a rule fires. An utterance with an empty comparison form
 * returns before any rule is looked at.
 */
#include "core/snippets/snippets.h"

#include <algorithm>

#include "core/commands/comparison_form.h"
#include "core/unicode/utf8.h"
#include "core/unicode/white_space.h"

namespace quendrile::snippets {

std::optional<Reason> validate_trigger(std::string_view trigger) {
  const std::string_view trimmed = unicode::trim_white_space(trigger);
  if (trimmed.empty()) return Reason::Empty;
  if (trimmed.find_first_of("\n\r") != std::string_view::npos) return Reason::MultiLine;
  const std::size_t characters = unicode::scalar_count_each_byte(trimmed);
  if (characters < kTriggerMinCharacters) return Reason::TooShort;
  if (characters > kTriggerMaxCharacters) return Reason::TooLong;
  return std::nullopt;
}

std::optional<Reason> validate_body(std::string_view body) {
  if (unicode::is_blank(body)) return Reason::Empty;
  if (body.size() > kBodyMaxBytes) return Reason::TooLong;
  return std::nullopt;
}

ExpansionResult expand(std::string_view utterance, const std::vector<SnippetRule>& rules) {
  ExpansionResult result;
  const std::string key = commands::comparison_form(utterance);
  // A trigger of marks alone is valid but also has an empty form, so without this return "..."
  // would fire it.
  if (key.empty()) {
    result.text = std::string(utterance);
    return result;
  }

  std::vector<const SnippetRule*> ordered;
  ordered.reserve(rules.size());
  for (const SnippetRule& rule : rules) ordered.push_back(&rule);
  // Stable, so rules sharing an id keep their list order and the earlier one wins.
  std::stable_sort(ordered.begin(), ordered.end(),
                   [](const SnippetRule* a, const SnippetRule* b) { return a->id < b->id; });

  std::vector<const SnippetRule*> candidates;
  for (const SnippetRule* rule : ordered) {
    std::optional<Reason> reason = validate_trigger(rule->trigger);
    // The body is checked only after a good trigger, which gives each skipped rule one reason.
    if (!reason) reason = validate_body(rule->body);
    if (reason) {
      result.skipped.emplace_back(rule->id, *reason);
    } else {
      candidates.push_back(rule);
    }
  }

  for (const SnippetRule* rule : candidates) {
    if (commands::comparison_form(rule->trigger) == key) {
      result.text = rule->body;
      result.fired.push_back(rule->id);
      return result;
    }
  }
  result.text = std::string(utterance);
  return result;
}

}  // namespace quendrile::snippets
