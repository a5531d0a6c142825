// Word diff of a text before and after a change: the parts of a cleaned transcript that
// the clean-up removed or added, and (heard, corrected) pairs from a user's hand edit.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "core/names/names.h"

namespace quendrile::diff {

struct Token {
  std::string lead;  // white space directly before the token
  std::string text;  // the token's characters, punctuation included
  bool operator==(const Token&) const = default;
};

// Splits at white space and makes every ideograph or kana a token of its own.
std::vector<Token> tokenize(std::string_view text);
// Splits at white space only.
std::vector<Token> tokenize_words(std::string_view text);

// The text without its leading and trailing characters that are not alphanumeric.
std::string_view core_of(std::string_view text);
// Core with case kept, or the text itself when the core is empty.
std::string exact_key(std::string_view token_text);
// Core lower-cased, or the text itself when the core is empty.
std::string loose_key(std::string_view token_text);

struct AlignStep {
  enum class Kind { keep, remove, insert };
  Kind kind = Kind::keep;
  std::size_t i = 0;  // index into a (keep, remove)
  std::size_t j = 0;  // index into b (keep, insert)
  bool operator==(const AlignStep&) const = default;
};

// Above this many cells the changed middle is reported as removed and added whole.
inline constexpr std::size_t kMaxAlignCells = 4'000'000;

// Longest-common-subsequence alignment of two key lists, compared byte for byte. Between
// two keeps, removals come before insertions.
std::vector<AlignStep> align(const std::vector<std::string>& a, const std::vector<std::string>& b);

struct Part {
  enum class Kind { same = 0, cut = 1, add = 2 };
  std::string text;
  Kind kind = Kind::same;
  bool operator==(const Part&) const = default;
};

constexpr auto name_table(names::Of<Part::Kind>) {
  return names::table<Part::Kind>(
      {{Part::Kind::same, "same"}, {Part::Kind::cut, "cut"}, {Part::Kind::add, "add"}});
}

// The cleaned text cut into runs of kept, removed and added words; empty when the clean-up
// removed nothing.
std::vector<Part> removed_parts(std::string_view raw, std::string_view cleaned);

struct CorrectionPair {
  std::string heard;
  std::string corrected;
  bool operator==(const CorrectionPair&) const = default;
};

inline constexpr std::size_t kMaxCorrectionPairs = 5;
inline constexpr std::size_t kMaxPairWords = 6;
inline constexpr std::size_t kMaxPairCharacters = 60;

// At most five distinct (heard, corrected) pairs from a text before and after a hand edit.
std::vector<CorrectionPair> correction_pairs(std::string_view before, std::string_view after);

}  // namespace quendrile::diff
