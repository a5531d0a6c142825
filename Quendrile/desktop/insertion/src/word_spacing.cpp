/*
 * Decides whether a dictated text needs a space in front of it, looking at just the two characters
 * that would meet: the last of what stands before it and the first of the text.
 */
#include "Quendrile/desktop/insertion/word_spacing.h"

#include <algorithm>
#include <array>

#include "core/unicode/properties.h"
#include "core/unicode/utf8.h"

namespace quendrile::desktop {
namespace {

using unicode::is_alphanumeric;

// Marks that end a sentence or a clause, and closers that follow one.
constexpr std::array<char32_t, 11> kEnders{U'.',      U'!', U'?', U',',      U';',     U':',
                                           U'\u2026', U')', U']', U'\u201D', U'\u2019'};
// Marks that may open a dictated text.
constexpr std::array<char32_t, 7> kOpeners{U'(',      U'[',      U'"',     U'\u201C',
                                           U'\u2018', U'\u00BF', U'\u00A1'};

bool oneOf(char32_t c, const auto& set) {
  return std::find(set.begin(), set.end(), c) != set.end();
}

}  // namespace

bool needsSpaceBetween(std::string_view before, std::string_view text) {
  if (before.empty() || text.empty()) return false;
  const char32_t last = unicode::scalar_before(before, before.size()).value;
  const char32_t first = unicode::scalar_at(text, 0, unicode::IllFormed::each_byte).value;
  // Tested before the word rules, since Chinese and Japanese letters count as alphanumeric too.
  // One such side is enough: "word" followed by Japanese gets no space.
  if (unicode::is_written_without_spaces(last) || unicode::is_written_without_spaces(first)) {
    return false;
  }
  // The straight quote is an opener but not an ender, so a text that follows one gets no space.
  const bool endsWord = is_alphanumeric(last) || oneOf(last, kEnders);
  const bool beginsWord = is_alphanumeric(first) || oneOf(first, kOpeners);
  return endsWord && beginsWord;
}

}  // namespace quendrile::desktop
