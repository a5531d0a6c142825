// Transcript clean-up: turns the raw text of one dictation into the text that is inserted.
// Drops recogniser artefact lines, applies dictionary pairs, removes fillers and doubled words.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/names/names.h"

namespace quendrile::cleanup {

// Kinds of change a clean-up can report, with their wire codes. Only Ws, Filler, Repeat and
// Dict are ever produced; the others are reserved codes.
enum class AppliedRule : std::uint8_t {
  Ws = 0,
  Filler = 1,
  Repeat = 2,
  Restart = 3,
  Correct = 4,
  Punct = 5,
  KoSpacing = 6,
  Num = 7,
  Recover = 8,
  Dict = 9,
};

// The names by which rules are reported.
constexpr auto name_table(names::Of<AppliedRule>) {
  return names::table<AppliedRule>({{AppliedRule::Ws, "WS"},
                                    {AppliedRule::Filler, "FILLER"},
                                    {AppliedRule::Repeat, "REPEAT"},
                                    {AppliedRule::Restart, "RESTART"},
                                    {AppliedRule::Correct, "CORRECT"},
                                    {AppliedRule::Punct, "PUNCT"},
                                    {AppliedRule::KoSpacing, "KO_SPACING"},
                                    {AppliedRule::Num, "NUM"},
                                    {AppliedRule::Recover, "RECOVER"},
                                    {AppliedRule::Dict, "DICT"}});
}

// One dictionary correction: every case-insensitive occurrence of `from` becomes `to`.
struct Replacement {
  std::string from;
  std::string to;
  friend bool operator==(const Replacement&, const Replacement&) = default;
};

struct CleanupRequest {
  std::string raw;                        // recognised text (UTF-8), possibly several lines
  std::string lang;                       // language tag as received ("en", "ja-JP", "zh_Hans")
  std::vector<Replacement> replacements;  // in request order
  bool verbatim = false;                  // true: skip fillers, doubles and sentence-final tags
};

struct CleanupResult {
  std::string text;                   // the cleaned text (UTF-8)
  std::vector<AppliedRule> applied;   // kinds of change, each at most once, in reporting order
  std::vector<std::string> rejected;  // whole lines dropped as artefacts or subtitle phrases
};

// Cleans one transcript. Never fails: unusual input is kept rather than rejected. Invalid
// UTF-8 in the request is read as U+FFFD. Pure and safe to call from any thread.
CleanupResult clean(const CleanupRequest& request);

// Collapses runs of white space inside each line to their first character, trims every line,
// shrinks runs of blank lines to one and drops leading and trailing line feeds.
std::string normalize_whitespace(std::string_view text);

// True when the language of `lang` ("ja", "zh", "ja-JP", "zh_Hans", ...) is written without
// spaces between words.
bool is_scriptio_continua(std::string_view lang);

}  // namespace quendrile::cleanup
