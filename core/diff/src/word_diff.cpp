/*
 * Compares two texts word by word, for showing what a cleaned text left out and for finding which
 * words a user corrected. Both uses split the texts into tokens, turn each token into a comparison
 * key, align the two key lists and then go back from step indices to the original tokens. They
 * differ in strictness: removed_parts ignores case and splits CJK text into characters, while
 * correction_pairs respects case and keeps CJK runs whole until it narrows them. Because only keys
 * are aligned, surrounding punctuation never makes two words differ, though it is still present in
 * the tokens.
 */
#include "core/diff/word_diff.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "core/unicode/lower_case.h"
#include "core/unicode/properties.h"
#include "core/unicode/utf8.h"

namespace quendrile::diff {
namespace {

using unicode::Scalar;

// Tokens are read with each ill-formed byte on its own, so every byte lands in a token.
Scalar scalar_at(std::string_view text, std::size_t offset) {
  return unicode::scalar_at(text, offset, unicode::IllFormed::each_byte);
}

std::vector<Scalar> scalars(std::string_view text) {
  std::vector<Scalar> out;
  for (std::size_t at = 0; at < text.size();) {
    out.push_back(scalar_at(text, at));
    at += out.back().length;
  }
  return out;
}

// Letters and anything with a numeric value (Numeric_Type other than None). This is the
// numeric-value reading of "number", kept apart from unicode::is_number (general category N).
bool is_alphanumeric(char32_t c) {
  return unicode::is_alphabetic(c) || unicode::has_numeric_value(c);
}

// Hangul lies outside these ranges, so Korean text is split at white space alone, like English.
bool is_ideograph_or_kana(char32_t c) {
  return (c >= 0x3040 && c <= 0x30FF) || (c >= 0x3400 && c <= 0x4DBF) ||
         (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF) ||
         (c >= 0xFF66 && c <= 0xFF9F);
}

bool has_ideograph_or_kana(std::string_view text) {
  for (const Scalar& s : scalars(text)) {
    if (is_ideograph_or_kana(s.value)) return true;
  }
  return false;
}

// White space is stored as the lead of the token after it, so joining lead and text of all tokens
// restores the input except for trailing white space, which has no token to belong to. With
// split_ideographs, "go 東京" gives "go", " " + "東" and "京"; without it, "go" and " " + "東京".
std::vector<Token> split(std::string_view text, bool split_ideographs) {
  std::vector<Token> tokens;
  std::string space;
  std::string word;
  for (std::size_t at = 0; at < text.size();) {
    const Scalar s = scalar_at(text, at);
    const std::string_view bytes = text.substr(s.offset, s.length);
    at += s.length;
    if (unicode::is_white_space(s.value)) {
      if (!word.empty()) {
        tokens.push_back({std::move(space), std::move(word)});
        // A moved-from string has an unspecified value, so both are cleared before being filled
        // again.
        space.clear();
        word.clear();
      }
      space.append(bytes);
    } else if (split_ideographs && is_ideograph_or_kana(s.value)) {
      if (!word.empty()) {
        tokens.push_back({std::move(space), std::move(word)});
        // The pending space went to the word before, so the character that touches it gets an
        // empty lead.
        tokens.push_back({std::string(), std::string(bytes)});
      } else {
        tokens.push_back({std::move(space), std::string(bytes)});
      }
      space.clear();
      word.clear();
    } else {
      word.append(bytes);
    }
  }
  if (!word.empty()) tokens.push_back({std::move(space), std::move(word)});
  return tokens;
}

}  // namespace

std::vector<Token> tokenize(std::string_view text) { return split(text, true); }

std::vector<Token> tokenize_words(std::string_view text) { return split(text, false); }

// Trims everything before the first and after the last letter or number, and keeps what lies
// between: "(don't)," gives "don't". The result is a view into `text` and lives no longer than it
// does.
std::string_view core_of(std::string_view text) {
  // text.size() serves as "nothing found yet", since no character can start there.
  std::size_t begin = text.size();
  std::size_t end = 0;
  for (std::size_t at = 0; at < text.size();) {
    const Scalar s = scalar_at(text, at);
    if (is_alphanumeric(s.value)) {
      if (begin == text.size()) begin = s.offset;
      end = s.offset + s.length;
    }
    at += s.length;
  }
  if (begin == text.size()) return text.substr(0, 0);
  return text.substr(begin, end - begin);
}

// A token without letters or numbers is its own key. With an empty key instead, "—" and "..."
// would count as the same word.
std::string exact_key(std::string_view token_text) {
  const std::string_view core = core_of(token_text);
  return std::string(core.empty() ? token_text : core);
}

std::string loose_key(std::string_view token_text) {
  const std::string_view core = core_of(token_text);
  return core.empty() ? std::string(token_text) : unicode::lower_case(core);
}

// Lines up the two lists by their longest common subsequence, after setting aside the equal prefix
// and suffix. A keep step carries both indices; a remove step has only a valid `i` and an insert
// step only a valid `j`, the other being a 0 that must not be read.
std::vector<AlignStep> align(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  using Kind = AlignStep::Kind;
  const std::size_t la = a.size();
  const std::size_t lb = b.size();
  std::size_t p = 0;
  while (p < la && p < lb && a[p] == b[p]) ++p;
  std::size_t s = 0;
  // Limits the suffix to what the prefix left over, so no element is counted twice: for [x] and
  // [x, x] the prefix takes one and the suffix may take none.
  const std::size_t max_suffix = std::min(la, lb) - p;
  while (s < max_suffix && a[la - 1 - s] == b[lb - 1 - s]) ++s;

  std::vector<AlignStep> raw;
  raw.reserve(la + lb);
  for (std::size_t i = 0; i < p; ++i) raw.push_back({Kind::keep, i, i});

  const std::size_t w = la - p - s;
  const std::size_t v = lb - p - s;
  // Dividing instead of multiplying w by v avoids overflow, and the test for 0 guards the
  // division. Past the limit the middle is replaced wholesale, which is a valid alignment but
  // misses any common words in it.
  if (w != 0 && v > kMaxAlignCells / w) {
    for (std::size_t i = 0; i < w; ++i) raw.push_back({Kind::remove, p + i, 0});
    for (std::size_t j = 0; j < v; ++j) raw.push_back({Kind::insert, 0, p + j});
  } else {
    // table[i][j]: length of the longest common subsequence of the middles from i and j.
    const std::size_t columns = v + 1;
    // The extra row and column stay 0 and stand for an exhausted list, so the backward fill needs
    // no bounds checks.
    std::vector<std::uint32_t> table((w + 1) * columns, 0);
    auto at = [&](std::size_t i, std::size_t j) -> std::uint32_t& {
      return table[i * columns + j];
    };
    for (std::size_t i = w; i-- > 0;) {
      for (std::size_t j = v; j-- > 0;) {
        at(i, j) =
            a[p + i] == b[p + j] ? at(i + 1, j + 1) + 1 : std::max(at(i + 1, j), at(i, j + 1));
      }
    }
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < w && j < v) {
      if (a[p + i] == b[p + j]) {
        raw.push_back({Kind::keep, p + i, p + j});
        ++i;
        ++j;
      } else if (at(i + 1, j) < at(i, j + 1)) {
        raw.push_back({Kind::insert, 0, p + j});
        ++j;
      } else {
        raw.push_back({Kind::remove, p + i, 0});
        ++i;
      }
    }
    for (; i < w; ++i) raw.push_back({Kind::remove, p + i, 0});
    for (; j < v; ++j) raw.push_back({Kind::insert, 0, p + j});
  }
  for (std::size_t k = 0; k < s; ++k) raw.push_back({Kind::keep, la - s + k, lb - s + k});

  // Between two keeps: every removal first, then every insertion, each in its order.
  std::vector<AlignStep> steps;
  steps.reserve(raw.size());
  std::vector<AlignStep> inserts;
  for (const AlignStep& step : raw) {
    if (step.kind == Kind::insert) {
      inserts.push_back(step);
      continue;
    }
    if (step.kind == Kind::keep) {
      steps.insert(steps.end(), inserts.begin(), inserts.end());
      inserts.clear();
    }
    steps.push_back(step);
  }
  // No keep follows the last run, so its held insertions would be lost without this.
  steps.insert(steps.end(), inserts.begin(), inserts.end());
  return steps;
}

// Kept and inserted words are taken from `cleaned`, so the `same` and `add` parts joined give that
// text without its trailing white space; only the `cut` parts come from `raw`. The result is empty
// when nothing was removed, even if words were added.
std::vector<Part> removed_parts(std::string_view raw, std::string_view cleaned) {
  using Kind = AlignStep::Kind;
  const std::vector<Token> ta = tokenize(raw);
  const std::vector<Token> tb = tokenize(cleaned);
  std::vector<std::string> ka;
  std::vector<std::string> kb;
  ka.reserve(ta.size());
  kb.reserve(tb.size());
  for (const Token& t : ta) ka.push_back(loose_key(t.text));
  for (const Token& t : tb) kb.push_back(loose_key(t.text));
  const std::vector<AlignStep> steps = align(ka, kb);

  if (std::none_of(steps.begin(), steps.end(),
                   [](const AlignStep& s) { return s.kind == Kind::remove; })) {
    return {};
  }

  std::vector<Part> parts;
  auto add = [&parts](Part::Kind kind, std::string_view text) {
    if (text.empty()) return;
    if (!parts.empty() && parts.back().kind == kind) {
      parts.back().text.append(text);
    } else {
      parts.push_back({std::string(text), kind});
    }
  };

  for (std::size_t n = 0; n < steps.size(); ++n) {
    const AlignStep& step = steps[n];
    switch (step.kind) {
      case Kind::keep:
        add(Part::Kind::same, tb[step.j].lead + tb[step.j].text);
        break;
      case Kind::insert:
        add(Part::Kind::add, tb[step.j].lead + tb[step.j].text);
        break;
      case Kind::remove: {
        const Token& token = ta[step.i];
        // Any white space before a removed word is shown as one space, and none is shown at the
        // very start.
        add(Part::Kind::cut, (!token.lead.empty() && n > 0 ? " " : "") + token.text);
        // Puts a space after the cut when the raw text had one there but the next shown token
        // brings none. For "um hello" cleaned to "hello", the parts are cut "um " and same
        // "hello", not "umhello".
        const bool next_has_gap = step.i + 1 < ta.size() && !ta[step.i + 1].lead.empty();
        if (next_has_gap && n + 1 < steps.size()) {
          const AlignStep& next = steps[n + 1];
          if (next.kind != Kind::remove && tb[next.j].lead.empty()) add(Part::Kind::cut, " ");
        }
        break;
      }
    }
  }
  return parts;
}

namespace {

std::string join(const std::vector<std::string_view>& words) {
  std::string out;
  for (std::size_t k = 0; k < words.size(); ++k) {
    if (k > 0) out += ' ';
    out.append(words[k]);
  }
  return out;
}

// Narrows two CJK texts to the changed characters, keeping at least one character of
// context when the change is a single character.
void narrow(std::string& heard, std::string& corrected) {
  const std::vector<Scalar> h = scalars(heard);
  const std::vector<Scalar> c = scalars(corrected);
  auto same = [&](std::size_t x, std::size_t y) {
    return std::string_view(heard).substr(h[x].offset, h[x].length) ==
           std::string_view(corrected).substr(c[y].offset, c[y].length);
  };
  const std::size_t shorter = std::min(h.size(), c.size());
  std::size_t p = 0;
  while (p < shorter && same(p, p)) ++p;
  std::size_t s = 0;
  while (s < shorter - p && same(h.size() - 1 - s, c.size() - 1 - s)) ++s;
  // Fewer than two characters left in the shorter text gives one back, from the suffix if there is
  // one. "東京都" against "東京部" has p = 2 and s = 0, so p drops to 1 and the pair becomes "京都" and
  // "京部".
  if (shorter - p - s < 2) {
    if (s > 0) {
      --s;
    } else if (p > 0) {
      --p;
    }
  }
  auto cut = [&](const std::string& text, const std::vector<Scalar>& all) {
    const std::size_t end = all.size() - s;
    // Keeps all[end - 1] from being read at index -1 when a text is empty.
    if (p >= end) return std::string();
    const std::size_t begin = all[p].offset;
    return text.substr(begin, all[end - 1].offset + all[end - 1].length - begin);
  };
  std::string narrowed_heard = cut(heard, h);
  std::string narrowed_corrected = cut(corrected, c);
  heard = std::move(narrowed_heard);
  corrected = std::move(narrowed_corrected);
}

}  // namespace

// Collects the words removed and added between two keeps and turns each such run into at most one
// pair. Case counts here, so "iphone" changed to "iPhone" is a correction, while "yes" changed to
// "yes," is a keep.
std::vector<CorrectionPair> correction_pairs(std::string_view before, std::string_view after) {
  using Kind = AlignStep::Kind;
  const std::vector<Token> ta = tokenize_words(before);
  const std::vector<Token> tb = tokenize_words(after);
  std::vector<std::string> ka;
  std::vector<std::string> kb;
  ka.reserve(ta.size());
  kb.reserve(tb.size());
  for (const Token& t : ta) ka.push_back(exact_key(t.text));
  for (const Token& t : tb) kb.push_back(exact_key(t.text));

  std::vector<CorrectionPair> pairs;
  // Views into the tokens of `ta` and `tb`, which must stay unchanged while these lists are in
  // use.
  std::vector<std::string_view> removed;
  std::vector<std::string_view> added;
  auto flush = [&] {
    // Runs longer than six words can never give a pair; skip joining them.
    if (!removed.empty() && !added.empty() && pairs.size() < kMaxCorrectionPairs &&
        removed.size() <= kMaxPairWords && added.size() <= kMaxPairWords) {
      // The view from core_of points into the temporary made by join, so it has to be copied
      // within this statement.
      std::string heard(core_of(join(removed)));
      std::string corrected(core_of(join(added)));
      if (has_ideograph_or_kana(heard) && has_ideograph_or_kana(corrected)) {
        // Comes before the length check, so a long unspaced run with a small change can still fit
        // the limit.
        narrow(heard, corrected);
      }
      const bool accepted = !heard.empty() && !corrected.empty() && heard != corrected &&
                            scalars(heard).size() <= kMaxPairCharacters &&
                            scalars(corrected).size() <= kMaxPairCharacters;
      CorrectionPair pair{std::move(heard), std::move(corrected)};
      if (accepted && std::find(pairs.begin(), pairs.end(), pair) == pairs.end()) {
        pairs.push_back(std::move(pair));
      }
    }
    // Runs that were refused or had one side only are dropped too; otherwise their words would mix
    // with the next run.
    removed.clear();
    added.clear();
  };

  for (const AlignStep& step : align(ka, kb)) {
    switch (step.kind) {
      case Kind::keep:
        flush();
        break;
      case Kind::remove:
        removed.push_back(ta[step.i].text);
        break;
      case Kind::insert:
        added.push_back(tb[step.j].text);
        break;
    }
  }
  // A change at the end of the text has no keep after it to trigger the flush.
  flush();
  return pairs;
}

}  // namespace quendrile::diff
