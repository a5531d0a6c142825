/*
 * Decides whether an utterance is dictated as text or treated as a command to scratch the last
 * insertion. classify settles the category and verbatim cases first, then compares the utterance
 * with the phrases of its language.
 */
#include "core/commands/voice_command.h"

#include <array>

#include "core/commands/comparison_form.h"

namespace quendrile::commands {
namespace {

struct LanguagePhrases {
  std::string_view language;
  std::array<std::string_view, 2> phrases;
};

constexpr std::array<LanguagePhrases, 5> kScratchPhrases{{
    {"en", {"scratch that", "scrap that"}},
    {"ko", {"방금 거 취소", "방금 말한 거 지워"}},
    {"ja", {"今のなし", "今のを取り消して"}},
    {"zh", {"刚才那句不要", "取消刚才那句"}},
    {"es", {"borra eso", "olvida eso"}},
}};

// Both "en-US" and "en_GB" give "en"; a code with no separator is kept whole.
std::string_view primary_code(std::string_view lang) {
  return lang.substr(0, lang.find_first_of("_-"));
}

}  // namespace

std::string normalize(std::string_view text) { return comparison_form(text); }

bool is_scratch_phrase(std::string_view text, std::string_view lang) {
  const std::string key = normalize(text);
  if (key.empty()) return false;
  const std::string_view code = primary_code(lang);
  bool known = false;
  for (const auto& entry : kScratchPhrases) known = known || entry.language == code;
  for (const auto& entry : kScratchPhrases) {
    // A language missing from the table is tried against the phrases of every language.
    if (known && entry.language != code) continue;
    for (std::string_view phrase : entry.phrases) {
      // Phrases pass through the same normalization as the utterance, so table entries may be
      // written in any case.
      if (normalize(phrase) == key) return true;
    }
  }
  return false;
}

Route classify(std::string_view text, std::string_view lang, bool verbatim, AppCategory category,
               bool has_undoable_insertion) {
  if (category == AppCategory::code || category == AppCategory::terminal) return Route::dictate;
  if (verbatim) return Route::dictate;
  if (!is_scratch_phrase(text, lang)) return Route::dictate;
  // A scratch phrase with nothing to undo is refused, not typed as text.
  return has_undoable_insertion ? Route::run : Route::refuse;
}

}  // namespace quendrile::commands
