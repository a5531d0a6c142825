// Parsed clean-up rule lists and the choice of lists by language tag.
// Rule texts hold one entry per line; '#' lines are comments; entries are lower-cased.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quendrile::cleanup {

using WordSequence = std::vector<std::u32string>;

// Parses a rule text into its entries, lower-cased, in file order.
std::vector<std::u32string> parse_rule_text(std::string_view text);
// Parses a phrase rule text: every entry split at white space into lower-cased words.
std::vector<WordSequence> parse_phrase_text(std::string_view text);

// The language key of a tag: its text up to the first '-' or '_', when that is exactly one
// of "en", "ko", "es", "ja", "zh"; anything else is Other.
enum class LanguageKey { En, Ko, Es, Ja, Zh, Other };
LanguageKey language_key(std::string_view lang);

// True for the keys whose languages are written without spaces (fillers matched as substrings,
// no word boundaries for dictionary pairs).
constexpr bool writes_without_spaces(LanguageKey key) {
  return key == LanguageKey::Ja || key == LanguageKey::Zh;
}

struct LanguageRules {
  std::vector<std::u32string> artefacts;      // bracketed annotations that make a line an artefact
  std::vector<std::u32string> subtitles;      // whole lines invented from subtitle credits
  std::vector<std::u32string> fillers;        // hesitation fillers
  std::vector<WordSequence> sentence_final;   // tags removed at the end of a line after a comma
  std::vector<std::u32string> doubled_words;  // words whose exact doubling is collapsed
};

// The lists for one language key, parsed once from the compiled rule texts.
const LanguageRules& rules_for(LanguageKey key);

}  // namespace quendrile::cleanup
