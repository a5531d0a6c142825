// Dictionary-term candidates from note titles: words that look like names, acronyms or
// brand-like words, without meeting vocabulary, dates, common abbreviations or known terms.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quendrile::note::title_words {

// How a word is capitalised.
enum class Shape {
  AllCapitals,   // two or more letters, all upper-case: ZORB, R&D, U.S
  InnerCapital,  // an upper-case character after the first: iGlow, McVane, KPIs
  Capitalised,   // first character upper-case, no other, three or more letters: Sarah
  Other          // anything else, including words with characters outside the screen
};

Shape shape(std::string_view word);

// At most eight candidates from `titles`, in order of first appearance, each as written;
// candidates whose lower-cased form equals a lower-cased `known` term, or one already
// taken, are left out.
std::vector<std::string> title_names(const std::vector<std::string>& titles,
                                     const std::vector<std::string>& known);

// The title stop list (lower-case) and the connector words, in their list order.
const std::vector<std::string_view>& stop_words();
const std::vector<std::string_view>& connector_words();

}  // namespace quendrile::note::title_words
