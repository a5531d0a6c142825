#include "core/cleanup/cleanup.h"

#include <algorithm>
#include <unordered_map>
#include <utility>

#include "core/cleanup/src/rules.h"
#include "core/cleanup/src/steps.h"
#include "core/unicode/properties.h"
#include "core/unicode/utf32.h"

namespace quendrile::cleanup {
namespace {

using Text = std::u32string;
using View = std::u32string_view;

// Which kinds of change happened anywhere in the text.
struct Flags {
  bool ws = false;
  bool filler = false;
  bool repeat = false;
  bool dict = false;
};

// Splits at every line feed; an empty last piece counts as a line.
std::vector<View> split_lines(View text) {
  std::vector<View> lines;
  size_t start = 0;
  for (;;) {
    const size_t newline = text.find(U'\n', start);
    if (newline == View::npos) {
      lines.push_back(text.substr(start));
      return lines;
    }
    lines.push_back(text.substr(start, newline - start));
    start = newline + 1;
  }
}

template <typename Lines>
Text join(const Lines& parts, char32_t separator) {
  Text out;
  bool first = true;
  for (const auto& part : parts) {
    if (!first) out.push_back(separator);
    out.append(part);
    first = false;
  }
  return out;
}

bool contains(const std::vector<Text>& list, View entry) {
  return std::find(list.begin(), list.end(), entry) != list.end();
}

// The word without its leading and trailing characters that are not alphanumeric.
View core_of(View word) {
  size_t begin = 0;
  size_t end = word.size();
  while (begin < end && !unicode::is_alphanumeric(word[begin])) ++begin;
  while (end > begin && !unicode::is_alphanumeric(word[end - 1])) --end;
  return word.substr(begin, end - begin);
}

// True when the lower-cased core of `word` is in `list`, whose longest entry has `max_length`
// characters; a full lowercase mapping never shortens a text, so longer cores are skipped.
bool core_in(View word, const std::vector<Text>& list, size_t max_length) {
  const View core = core_of(word);
  if (core.empty() || core.size() > max_length) return false;
  return contains(list, unicode::lower_case(core));
}

size_t longest(const std::vector<Text>& list) {
  size_t length = 0;
  for (const Text& entry : list) length = std::max(length, entry.size());
  return length;
}

std::vector<Text> sorted_longest_first(std::vector<Text> list) {
  std::stable_sort(list.begin(), list.end(),
                   [](const Text& a, const Text& b) { return a.size() > b.size(); });
  return list;
}

// --- Artefact and subtitle lines ---------------------------------------------------------

char32_t closer_for(char32_t opener) {
  switch (opener) {
    case U'(':
      return U')';
    case U'[':
      return U']';
    case U'{':
      return U'}';
    case U'\u266A':  // ♪
      return U'\u266A';
    default:
      return 0;
  }
}

// True when the trimmed line is nothing but bracketed annotations from `list`.
bool is_artefact_line(View trimmed, const std::vector<Text>& list) {
  if (list.empty()) return false;
  View rest = trimmed;
  while (!rest.empty()) {
    const char32_t closer = closer_for(rest.front());
    if (closer == 0) return false;
    const size_t close = rest.find(closer, 1);
    if (close == View::npos) return false;
    if (!contains(list, unicode::lower_case(unicode::trim_white_space(rest.substr(1, close - 1)))))
      return false;
    rest = unicode::trim_white_space(rest.substr(close + 1));
  }
  return true;
}

bool is_subtitle_line(View trimmed, const std::vector<Text>& list) {
  return contains(list, unicode::lower_case(trimmed)) || contains(list, trimmed);
}

// Drops artefact lines, then subtitle lines unless nothing else would remain, and joins the
// remaining lines.
Text drop_invented_lines(View raw, const LanguageRules& rules, std::vector<std::string>& rejected) {
  std::vector<View> kept;
  for (View line : split_lines(raw)) {
    const View trimmed = unicode::trim_white_space(line);
    if (!trimmed.empty() && is_artefact_line(trimmed, rules.artefacts)) {
      rejected.push_back(unicode::to_utf8(trimmed));
    } else {
      kept.push_back(line);
    }
  }

  if (!rules.subtitles.empty()) {
    std::vector<size_t> hits;
    size_t non_empty = 0;
    for (size_t i = 0; i < kept.size(); ++i) {
      const View trimmed = unicode::trim_white_space(kept[i]);
      if (trimmed.empty()) continue;
      ++non_empty;
      if (is_subtitle_line(trimmed, rules.subtitles)) hits.push_back(i);
    }
    // A transcript made only of such phrases is kept: a wrongly kept phrase is visible, a
    // wrong deletion is not.
    if (!hits.empty() && hits.size() < non_empty) {
      for (auto it = hits.rbegin(); it != hits.rend(); ++it) {
        rejected.push_back(unicode::to_utf8(unicode::trim_white_space(kept[*it])));
        kept.erase(kept.begin() + static_cast<std::ptrdiff_t>(*it));
      }
    }
  }
  return join(kept, U'\n');
}

// --- Dictionary --------------------------------------------------------------------------

struct DictionaryPair {
  Text from;  // each character replaced by the first character of its lowercase mapping
  Text to;
};

Text lower_per_character(View text) {
  Text out(text);
  for (char32_t& c : out) c = unicode::first_of_lower_case(c);
  return out;
}

// Replaces every dictionary `from` with its `to`, longest `from` first, scanning once.
Text apply_dictionary(const Text& text, const std::vector<Replacement>& replacements,
                      LanguageKey key, Flags& flags) {
  const bool word_bounded = !writes_without_spaces(key);
  const size_t min_length = word_bounded ? 1 : 2;
  std::vector<DictionaryPair> pairs;
  for (const Replacement& replacement : replacements) {
    const Text from = unicode::to_utf32(replacement.from);
    if (from.size() < min_length) continue;
    pairs.push_back({lower_per_character(from), unicode::to_utf32(replacement.to)});
  }
  if (pairs.empty()) return text;
  std::stable_sort(pairs.begin(), pairs.end(),
                   [](const DictionaryPair& a, const DictionaryPair& b) {
                     return a.from.size() > b.from.size();
                   });

  // Candidates by their first (lower-cased) character, still longest first.
  std::unordered_map<char32_t, std::vector<const DictionaryPair*>> by_first;
  for (const DictionaryPair& pair : pairs) by_first[pair.from.front()].push_back(&pair);

  const Text lowered = lower_per_character(text);
  const View haystack(lowered);
  Text out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    const DictionaryPair* match = nullptr;
    if (const auto candidates = by_first.find(haystack[i]); candidates != by_first.end()) {
      for (const DictionaryPair* pair : candidates->second) {
        const size_t n = pair->from.size();
        if (n > text.size() - i || haystack.substr(i, n) != pair->from) continue;
        if (word_bounded && ((i > 0 && unicode::is_alphanumeric(text[i - 1])) ||
                             (i + n < text.size() && unicode::is_alphanumeric(text[i + n])))) {
          continue;
        }
        match = pair;
        break;
      }
    }
    if (match != nullptr) {
      out.append(match->to);
      flags.dict = true;
      i += match->from.size();
    } else {
      out.push_back(text[i]);
      ++i;
    }
  }
  return out;
}

// --- Per line ----------------------------------------------------------------------------

bool is_leading_separator(char32_t c) {
  switch (c) {
    case U'\u3001':  // 、
    case U'\uFF0C':  // ，
    case U'\u3002':  // 。
    case U'\uFF0E':  // ．
    case U',':
    case U' ':
    case U'\u3000':
      return true;
    default:
      return false;
  }
}

// Deletes every non-overlapping occurrence of `needle`, scanning left to right once.
bool erase_all(Text& line, View needle) {
  size_t found = line.find(needle);
  if (found == Text::npos) return false;
  Text out;
  out.reserve(line.size());
  size_t start = 0;
  while (found != Text::npos) {
    out.append(line, start, found - start);
    start = found + needle.size();
    found = line.find(needle, start);
  }
  out.append(line, start);
  line = std::move(out);
  return true;
}

// Languages written without spaces lose their fillers wherever they occur in a line.
Text clean_line_substrings(View line, const std::vector<Text>& fillers_longest_first,
                           Flags& flags) {
  if (unicode::trim_white_space(line).empty()) return Text(line);
  Text work(line);
  bool changed = false;
  for (const Text& filler : fillers_longest_first) {
    if (erase_all(work, filler)) changed = true;
  }
  if (!changed) return Text(line);
  View result = unicode::trim_white_space(work);
  if (result.empty()) return Text(line);
  while (!result.empty() && is_leading_separator(result.front())) result.remove_prefix(1);
  if (result.empty()) return Text(line);
  flags.filler = true;
  return Text(result);
}

bool is_all_caps(View core) {
  size_t letters = 0;
  for (char32_t c : core) {
    if (!unicode::is_alphabetic(c)) continue;
    if (!unicode::is_uppercase(c)) return false;
    ++letters;
  }
  return letters >= 2;
}

// Drops filler words. Returns true when some were dropped and words remain.
bool drop_filler_words(std::vector<Text>& words, const std::vector<Text>& fillers,
                       size_t longest_filler) {
  std::vector<Text> kept;
  kept.reserve(words.size());
  bool dropped = false;
  for (size_t index = 0; index < words.size(); ++index) {
    Text& word = words[index];
    bool drop = false;
    const View core = core_of(word);
    if (core_in(word, fillers, longest_filler) && !is_all_caps(core)) {
      // A capitalised filler is only dropped where the capital comes from the sentence start.
      drop = !unicode::is_uppercase(core.front()) || index == 0;
    }
    if (!drop) {
      // Moving is safe: the words are only restored when nothing was kept (moved) at all.
      kept.push_back(std::move(word));
      continue;
    }
    dropped = true;
    // "I, um, think" -> "I think": the comma the filler closed goes with it.
    if (word.back() == U',' && !kept.empty() && kept.back().size() > 1 &&
        kept.back().back() == U',') {
      kept.back().pop_back();
    }
  }
  // A line of nothing but fillers keeps them all: nothing was moved out of `words` then.
  if (kept.empty()) return false;
  words = std::move(kept);
  return dropped;
}

// A word written exactly twice in a row collapses to one when it is in the set.
bool collapse_doubles(std::vector<Text>& words, const std::vector<Text>& doubled,
                      size_t longest_double) {
  if (doubled.empty()) return false;
  std::vector<Text> out;
  out.reserve(words.size());
  bool collapsed = false;
  size_t i = 0;
  while (i < words.size()) {
    size_t run = 1;
    while (i + run < words.size() && words[i + run] == words[i]) ++run;
    if (run == 2 && core_in(words[i], doubled, longest_double)) {
      out.push_back(std::move(words[i]));
      collapsed = true;
    } else {
      for (size_t k = 0; k < run; ++k) out.push_back(std::move(words[i + k]));
    }
    i += run;
  }
  words = std::move(out);
  return collapsed;
}

// Drops a tag such as "you know" that ends the line right after a comma.
bool drop_sentence_final(std::vector<Text>& words, const std::vector<WordSequence>& phrases) {
  for (const WordSequence& phrase : phrases) {
    const size_t k = phrase.size();
    if (k == 0 || words.size() <= k) continue;
    const size_t first = words.size() - k;
    bool equal = true;
    for (size_t j = 0; j < k && equal; ++j) {
      equal = unicode::lower_case(core_of(words[first + j])) == phrase[j];
    }
    if (!equal) continue;
    const View before = unicode::trim_white_space(words[first - 1]);
    if (before.empty() || before.back() != U',') continue;

    const View last = words.back();
    size_t tail_start = last.size();
    while (tail_start > 0 && !unicode::is_alphanumeric(last[tail_start - 1])) --tail_start;
    const Text tail(last.substr(tail_start));
    words.resize(first);
    Text& new_last = words.back();
    while (!new_last.empty() &&
           (new_last.back() == U',' || unicode::is_white_space(new_last.back()))) {
      new_last.pop_back();
    }
    new_last.append(tail);
    return true;
  }
  return false;
}

// "Um, so we start" -> "So we start" once the capitalised filler is gone.
void repair_capital(const Text& incoming_first, std::vector<Text>& words) {
  Text& first = words.front();
  if (incoming_first == first || incoming_first.empty() || first.empty()) return;
  if (!unicode::is_uppercase(incoming_first.front()) || !unicode::is_lowercase(first.front()))
    return;
  for (size_t i = 1; i < first.size(); ++i) {
    if (unicode::is_uppercase(first[i])) return;
  }
  first = unicode::upper_case(first.front()) + first.substr(1);
}

struct LineContext {
  const LanguageRules& rules;
  size_t longest_filler;
  size_t longest_double;
};

// Languages written with spaces lose filler words, doubles and final tags, word by word.
Text clean_line_words(View line, const LineContext& context, Flags& flags) {
  std::vector<Text> words = unicode::split_at_white_space(line);
  if (words.empty()) return {};
  const Text incoming_first = words.front();

  const bool dropped = drop_filler_words(words, context.rules.fillers, context.longest_filler);
  if (dropped) flags.filler = true;
  if (collapse_doubles(words, context.rules.doubled_words, context.longest_double)) {
    flags.repeat = true;
  }
  if (drop_sentence_final(words, context.rules.sentence_final)) flags.filler = true;
  if (dropped) repair_capital(incoming_first, words);
  return join(words, U' ');
}

std::vector<AppliedRule> applied_in_order(const Flags& flags) {
  std::vector<AppliedRule> applied;
  if (flags.dict) applied.push_back(AppliedRule::Dict);
  if (flags.filler) applied.push_back(AppliedRule::Filler);
  if (flags.repeat) applied.push_back(AppliedRule::Repeat);
  if (flags.ws) applied.push_back(AppliedRule::Ws);
  return applied;
}

}  // namespace

CleanupResult clean_with_rules(const CleanupRequest& request, LanguageKey key,
                               const LanguageRules& rules) {
  CleanupResult result;
  Flags flags;
  const Text raw = unicode::to_utf32(request.raw);

  // The whitespace flag describes the raw text only, not what later changes leave behind.
  flags.ws = !is_whitespace_normalized(raw);

  Text text = drop_invented_lines(raw, rules, result.rejected);
  if (!request.replacements.empty()) {
    text = apply_dictionary(text, request.replacements, key, flags);
  }

  if (!request.verbatim) {
    std::vector<Text> lines;
    if (writes_without_spaces(key)) {
      const std::vector<Text> fillers = sorted_longest_first(rules.fillers);
      for (View line : split_lines(text)) {
        lines.push_back(clean_line_substrings(line, fillers, flags));
      }
    } else {
      const LineContext context{rules, longest(rules.fillers), longest(rules.doubled_words)};
      for (View line : split_lines(text)) lines.push_back(clean_line_words(line, context, flags));
    }
    text = join(lines, U'\n');
  }

  result.text = unicode::to_utf8(normalize_whitespace_u32(text));
  result.applied = applied_in_order(flags);
  return result;
}

CleanupResult clean(const CleanupRequest& request) {
  const LanguageKey key = language_key(request.lang);
  return clean_with_rules(request, key, rules_for(key));
}

bool is_scriptio_continua(std::string_view lang) {
  return writes_without_spaces(language_key(lang));
}

}  // namespace quendrile::cleanup
