/*
 * Picks likely names out of titles by the capital letters of their words, up to eight results that
 * the caller does not already know. title_names takes the titles in order through
 * title_candidates, which splits a title into trimmed words, gives each one a Shape and joins
 * neighbouring capitalised words into one candidate. Stop words are left out, and candidates are
 * compared lower-cased, so a difference in case alone does not make a second result. The word
 * lists are built on first use and shared; nothing else is kept between calls.
 */
#include "core/note/recording/names.h"

#include <algorithm>
#include <unordered_set>

#include "core/unicode/lower_case.h"
#include "core/unicode/properties.h"
#include "core/unicode/utf8.h"

namespace quendrile::note::title_words {
namespace {

using unicode::is_alphabetic;
using unicode::is_lowercase;
using unicode::is_number;
using unicode::is_uppercase;
using unicode::is_white_space;

// What next_code_point gives for an ill-formed sequence: above U+10FFFF, so it has none of
// the character properties and is no CJK character either.
constexpr char32_t kIllFormed = 0xFFFFFFFF;

// The code point starting at `i`, moving `i` past it. An ill-formed sequence is taken as a
// whole (its maximal subpart) and given as kIllFormed.
char32_t next_code_point(std::string_view text, std::size_t& i) {
  const unicode::Scalar s = unicode::scalar_at(text, i, unicode::IllFormed::maximal_subpart);
  i += s.length;
  return s.well_formed ? s.value : kIllFormed;
}

// Hangul jamo, kana, CJK ideographs, Hangul syllables.
bool is_cjk(char32_t c) {
  return (c >= 0x1100 && c <= 0x11FF) || (c >= 0x3040 && c <= 0x30FF) ||
         (c >= 0x3130 && c <= 0x318F) || (c >= 0x3400 && c <= 0x4DBF) ||
         (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7AF);
}

// Root-locale full lower-casing that keeps ill-formed bytes of a title as they are.
std::string lower(std::string_view text) { return unicode::lower_case_keeping_ill_formed(text); }

constexpr std::size_t kMaxCandidates = 8;

// Ill-formed sequences stay in the result as kIllFormed, which fails passes_screen, so a word that
// contains one gets Shape::Other.
std::u32string code_points(std::string_view text) {
  std::u32string out;
  std::size_t i = 0;
  while (i < text.size()) out.push_back(next_code_point(text, i));
  return out;
}

// The character screen: ASCII letters, digits and & ' - . ; from U+00AA on, cased
// letters outside the CJK ranges.
bool passes_screen(char32_t c) {
  if (c < 0x80)
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '&' ||
           c == '\'' || c == '-' || c == '.';
  // Nothing from U+0080 to U+00A9 passes. Above that a letter needs case, since the shapes are
  // told apart by capitals; letters of uncased scripts such as Arabic or Hebrew are refused.
  if (c < 0xAA) return false;
  return is_alphabetic(c) && !is_cjk(c) && (is_uppercase(c) || is_lowercase(c));
}

bool is_stop_word(std::string_view lowered) {
  // The argument must already be lower-cased. The set holds views into the string literals of
  // stop_words(), which live as long as the program.
  static const std::unordered_set<std::string_view> set(stop_words().begin(), stop_words().end());
  return set.contains(lowered);
}

// Compares exactly, without lower-casing; title_candidates asks it just about words that begin in
// lower case.
bool is_connector(std::string_view word) {
  const auto& list = connector_words();
  return std::find(list.begin(), list.end(), word) != list.end();
}

bool is_ascii_letter(char32_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// The title's words: pieces between white space, trimmed at both ends of characters that
// are neither letters nor digits; empty ones dropped.
std::vector<std::string_view> split_words(std::string_view title) {
  std::vector<std::string_view> words;
  std::size_t i = 0;
  while (i < title.size()) {
    // Skip white space, then take the piece up to the next white space, noting where its
    // first and last letter or digit lie.
    std::size_t at = i;
    const char32_t c = next_code_point(title, i);
    if (is_white_space(c)) continue;
    // first stays npos while the piece has no letter or digit, so a piece such as "--" gives no
    // word. end is the offset just past the last letter or digit: "(Q&A)," has first 1 and end 4,
    // which gives "Q&A".
    std::size_t first = std::string_view::npos;
    std::size_t end = 0;
    std::size_t cursor = at;
    while (cursor < title.size()) {
      const std::size_t start = cursor;
      const char32_t d = next_code_point(title, cursor);
      if (is_white_space(d)) {
        // Step back to the white space, so that the outer loop reads and skips it.
        cursor = start;
        break;
      }
      if (is_alphabetic(d) || is_number(d)) {
        if (first == std::string_view::npos) first = start;
        end = cursor;
      }
    }
    if (first != std::string_view::npos) words.push_back(title.substr(first, end - first));
    i = cursor;
  }
  return words;
}

// text points into the title given to title_candidates, so a Word must not outlive that title;
// lowered is a copy of its own.
struct Word {
  std::string_view text;
  Shape shape;
  std::string lowered;
};

// The candidates of one title, in order.
std::vector<std::string> title_candidates(std::string_view title) {
  std::vector<Word> words;
  for (const std::string_view text : split_words(title))
    words.push_back(Word{text, shape(text), lower(text)});

  // One CJK character anywhere in the title turns the first-word rule off: with "Alice" beside a
  // Hangul word, latin_words is 1, yet "Alice" is kept.
  bool cjk_title = false;
  for (const char32_t c : code_points(title))
    if (is_cjk(c)) cjk_title = true;

  // Judge whether the title reads like a sentence, where the first word has a capital anyway. A
  // word with an ASCII letter that starts in lower case is a sign of that unless it is a
  // connector: "Discuss pricing with Alice" is sentence-like because of "pricing", while "Lunch
  // with Alice" is not.
  std::size_t latin_words = 0;
  bool lower_start = false;
  for (const Word& word : words) {
    const std::u32string chars = code_points(word.text);
    if (std::none_of(chars.begin(), chars.end(), is_ascii_letter)) continue;
    ++latin_words;
    if (is_lowercase(chars.front()) && !is_connector(word.text)) lower_start = true;
  }
  const bool sentence_like = latin_words < 2 || lower_start;
  const bool first_word_rule = sentence_like && !cjk_title;

  std::vector<std::string> candidates;
  std::size_t i = 0;
  while (i < words.size()) {
    const Word& word = words[i];
    switch (word.shape) {
      case Shape::AllCapitals:
      // These shapes stand alone and do not join a run, and the first-word rule does not touch
      // them: "Alice NASA Bob" gives three candidates.
      case Shape::InnerCapital:
        if (!is_stop_word(word.lowered)) candidates.emplace_back(word.text);
        ++i;
        break;
      case Shape::Capitalised: {
        // The first-word rule drops the word at index 0 and no other, so "Discuss pricing with
        // Alice" gives just "Alice".
        if ((i == 0 && first_word_rule) || is_stop_word(word.lowered)) {
          ++i;
          break;
        }
        // Join the following capitalised words until a stop word or another shape ends the run:
        // "Alice Johnson Monday Bob" gives "Alice Johnson" and "Bob".
        std::string run(word.text);
        ++i;
        while (i < words.size() && words[i].shape == Shape::Capitalised &&
               !is_stop_word(words[i].lowered)) {
          run += ' ';
          run += words[i].text;
          ++i;
        }
        candidates.push_back(std::move(run));
        break;
      }
      case Shape::Other:
        ++i;
        break;
    }
  }
  return candidates;
}

}  // namespace

// Entries have to be written in lower case, since whole lower-cased words are looked up among
// them; an entry with a capital would never match.
const std::vector<std::string_view>& stop_words() {
  static const std::vector<std::string_view> list = {
      "meeting",
      "meetings",
      "sync",
      "standup",
      "stand-up",
      "review",
      "reviews",
      "retro",
      "retrospective",
      "planning",
      "kickoff",
      "kick-off",
      "call",
      "calls",
      "interview",
      "interviews",
      "demo",
      "workshop",
      "session",
      "sessions",
      "discussion",
      "briefing",
      "debrief",
      "check-in",
      "checkin",
      "catch-up",
      "catchup",
      "intro",
      "introduction",
      "follow-up",
      "followup",
      "onboarding",
      "offsite",
      "all-hands",
      "townhall",
      "brainstorm",
      "brainstorming",
      "presentation",
      "training",
      "lecture",
      "class",
      "weekly",
      "daily",
      "monthly",
      "quarterly",
      "annual",
      "biweekly",
      "bi-weekly",
      "team",
      "teams",
      "project",
      "projects",
      "update",
      "updates",
      "notes",
      "note",
      "agenda",
      "minutes",
      "summary",
      "plan",
      "plans",
      "status",
      "report",
      "reports",
      "roadmap",
      "budget",
      "strategy",
      "design",
      "product",
      "sales",
      "marketing",
      "engineering",
      "finance",
      "legal",
      "support",
      "customer",
      "customers",
      "client",
      "clients",
      "partner",
      "partners",
      "launch",
      "release",
      "sprint",
      "goals",
      "draft",
      "final",
      "new",
      "untitled",
      "recording",
      "memo",
      "feedback",
      "questions",
      "part",
      "the",
      "and",
      "for",
      "with",
      "from",
      "about",
      "into",
      "over",
      "between",
      "our",
      "your",
      "this",
      "that",
      "next",
      "last",
      "first",
      "monday",
      "tuesday",
      "wednesday",
      "thursday",
      "friday",
      "saturday",
      "sunday",
      "mon",
      "tue",
      "tues",
      "wed",
      "thu",
      "thur",
      "thurs",
      "fri",
      "sat",
      "sun",
      "january",
      "february",
      "march",
      "april",
      "may",
      "june",
      "july",
      "august",
      "september",
      "october",
      "november",
      "december",
      "jan",
      "feb",
      "mar",
      "apr",
      "jun",
      "jul",
      "aug",
      "sep",
      "sept",
      "oct",
      "nov",
      "dec",
      "am",
      "pm",
      "ok",
      "tbd",
      "tba",
      "todo",
      "fyi",
      "asap",
      "re",
      "fw",
      "fwd",
      "vs",
      "eta",
      "eod",
      "eow",
      "wip",
      "qa",
      "q&a",
      "faq",
      "mvp",
      "kpi",
      "kpis",
      "okr",
      "okrs",
      "roi",
      "ceo",
      "cto",
      "cfo",
      "coo",
      "vp",
      "hr",
      "pr",
      "it",
      "ui",
      "ux",
      "h1",
      "h2",
      "q1",
      "q2",
      "q3",
      "q4",
      "v1",
      "v2",
      "v3",
  };
  return list;
}

// Words that may start in lower case within a title without making it count as sentence-like.
const std::vector<std::string_view>& connector_words() {
  static const std::vector<std::string_view> list = {
      "a",  "an",  "of",  "to",  "in",  "on",  "at",   "by",   "or",
      "vs", "the", "and", "for", "via", "per", "with", "from",
  };
  return list;
}

// Sorts a word by its capitals; each test relies on the earlier ones having failed. Digits and
// signs pass the screen but are not counted as letters: "ABC-4" has three letters, all upper case,
// and is AllCapitals, while "Q3" has one letter and is Other. "McKay" is InnerCapital and "Alice"
// is Capitalised, but "Al" has too few letters for that and is Other.
Shape shape(std::string_view word) {
  const std::u32string chars = code_points(word);
  std::size_t letters = 0;
  bool all_upper = true;
  for (const char32_t c : chars) {
    if (!passes_screen(c)) return Shape::Other;
    if (is_alphabetic(c)) {
      ++letters;
      if (!is_uppercase(c)) all_upper = false;
    }
  }
  if (letters < 2) return Shape::Other;
  if (all_upper) return Shape::AllCapitals;
  // At least two letters have been counted by now, so begin() + 1 stays inside the word.
  if (std::any_of(chars.begin() + 1, chars.end(), is_uppercase)) return Shape::InnerCapital;
  if (is_uppercase(chars.front()) && letters >= 3) return Shape::Capitalised;
  return Shape::Other;
}

// The first spelling met is the one returned: after "Alice", a later "ALICE" is dropped. Known
// terms are matched against whole candidates, so knowing "Alice" does not hold back "Alice
// Johnson".
std::vector<std::string> title_names(const std::vector<std::string>& titles,
                                     const std::vector<std::string>& known) {
  std::unordered_set<std::string> known_lower;
  for (const std::string& term : known) known_lower.insert(lower(term));
  std::unordered_set<std::string> taken_lower;
  std::vector<std::string> result;
  for (const std::string& title : titles) {
    for (std::string& candidate : title_candidates(title)) {
      std::string lowered = lower(candidate);
      if (known_lower.contains(lowered) || taken_lower.contains(lowered)) continue;
      taken_lower.insert(std::move(lowered));
      result.push_back(std::move(candidate));
      if (result.size() == kMaxCandidates) return result;
    }
  }
  return result;
}

}  // namespace quendrile::note::title_words
