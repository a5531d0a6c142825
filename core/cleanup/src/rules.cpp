/*
 * Turns the embedded rule texts into word lists and picks the lists for a language. A tag goes
 * through language_key to a LanguageKey, and rules_for returns the matching LanguageRules. On its
 * first call it loads the lists for all the keys, finding texts by file name and parsing them
 * through for_each_entry. After that the lists are only read.
 */
#include "core/cleanup/src/rules.h"

#include <array>

#include "core/cleanup/src/rule_texts.h"
#include "core/unicode/properties.h"
#include "core/unicode/utf32.h"

namespace quendrile::cleanup {
namespace {

// Calls `sink` with every entry line of a rule text: trimmed, not empty, not a comment.
template <typename Sink>
void for_each_entry(std::string_view text, Sink sink) {
  // The lines handed to sink are views into this local string, so a sink has to copy what it
  // keeps.
  const std::u32string decoded = unicode::to_utf32(text);
  std::u32string_view rest(decoded);
  for (;;) {
    const size_t newline = rest.find(U'\n');
    std::u32string_view line = rest.substr(0, newline);
    if (!line.empty() && line.back() == U'\r') line.remove_suffix(1);
    line = unicode::trim_white_space(line);
    // The test comes after trimming, so an indented '#' line is a comment too; a '#' further along
    // stays part of the entry.
    if (!line.empty() && line.front() != U'#') sink(line);
    // Without a newline the line above was the rest of the text. A text that ends in a newline
    // takes one more round with an empty line, which is skipped.
    if (newline == std::u32string_view::npos) break;
    rest = rest.substr(newline + 1);
  }
}

// These words skip the lower-casing of the rule files and are used exactly as written. load copies
// them, so rules_for must not run before this file's globals are constructed.
const std::vector<std::u32string> kEnglishDoubles = {
    U"i",  U"a",  U"an", U"to",  U"we",  U"he",  U"it",  U"is",  U"of",  U"in",   U"on",
    U"at", U"or", U"my", U"the", U"and", U"you", U"she", U"was", U"but", U"they", U"your"};
const std::vector<std::u32string> kKoreanDoubles = {U"그", U"저"};

// Lists that a case does not set stay empty, which leaves nothing to match for that language:
// Spanish has no doubled words, for example. Other borrows the English lists except the
// sentence-final phrases.
LanguageRules load(LanguageKey key) {
  auto list = [](std::string_view file) { return parse_rule_text(rule_text(file)); };
  auto phrases = [](std::string_view file) { return parse_phrase_text(rule_text(file)); };
  LanguageRules rules;
  switch (key) {
    case LanguageKey::En:
      rules.artefacts = list("asr_artifacts.txt");
      rules.fillers = list("fillers_en.txt");
      rules.sentence_final = phrases("sentence_final_en.txt");
      rules.doubled_words = kEnglishDoubles;
      break;
    case LanguageKey::Ko:
      rules.artefacts = list("asr_artifacts_ko.txt");
      rules.fillers = list("fillers_ko.txt");
      rules.doubled_words = kKoreanDoubles;
      break;
    case LanguageKey::Es:
      rules.artefacts = list("asr_artifacts_es.txt");
      rules.fillers = list("fillers_es.txt");
      rules.sentence_final = phrases("sentence_final_es.txt");
      break;
    case LanguageKey::Ja:
      rules.artefacts = list("asr_artifacts_ja.txt");
      rules.subtitles = list("subtitle_phrases_ja.txt");
      rules.fillers = list("fillers_ja.txt");
      break;
    case LanguageKey::Zh:
      rules.artefacts = list("asr_artifacts_zh.txt");
      rules.subtitles = list("subtitle_phrases_zh.txt");
      rules.fillers = list("fillers_zh.txt");
      break;
    case LanguageKey::Other:
      rules.artefacts = list("asr_artifacts.txt");
      rules.fillers = list("fillers_en.txt");
      rules.doubled_words = kEnglishDoubles;
      break;
  }
  return rules;
}

}  // namespace

std::string_view rule_text(std::string_view file_name) {
  for (const EmbeddedRuleText& entry : embedded_rule_texts()) {
    if (entry.file_name == file_name) return entry.text;
  }
  // An unknown name parses to an empty list without an error, so the names in load must match the
  // embedded ones exactly.
  return {};
}

std::vector<std::u32string> parse_rule_text(std::string_view text) {
  std::vector<std::u32string> entries;
  for_each_entry(text,
                 [&](std::u32string_view line) { entries.push_back(unicode::lower_case(line)); });
  return entries;
}

std::vector<WordSequence> parse_phrase_text(std::string_view text) {
  std::vector<WordSequence> phrases;
  for_each_entry(text, [&](std::u32string_view line) {
    // "You know" becomes the two words "you" and "know".
    phrases.push_back(unicode::split_at_white_space(unicode::lower_case(line)));
  });
  return phrases;
}

LanguageKey language_key(std::string_view lang) {
  // With no separator find_first_of gives npos and the whole tag is the key. "zh-Hans" gives "zh",
  // while "JA" keeps its capitals and ends up as Other.
  const std::string_view key = lang.substr(0, lang.find_first_of("-_"));
  if (key == "en") return LanguageKey::En;
  if (key == "ko") return LanguageKey::Ko;
  if (key == "es") return LanguageKey::Es;
  if (key == "ja") return LanguageKey::Ja;
  if (key == "zh") return LanguageKey::Zh;
  return LanguageKey::Other;
}

const LanguageRules& rules_for(LanguageKey key) {
  // Parsed on first use and kept: the texts are constant, so the lists never change.
  static const std::array<LanguageRules, 6> all = {load(LanguageKey::En), load(LanguageKey::Ko),
                                                   load(LanguageKey::Es), load(LanguageKey::Ja),
                                                   load(LanguageKey::Zh), load(LanguageKey::Other)};
  // The enum value is the index, so the array above has to list the languages in the order of
  // LanguageKey.
  return all[static_cast<size_t>(key)];
}

}  // namespace quendrile::cleanup
