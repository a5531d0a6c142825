#include "core/note/recording/names.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quendrile::note::title_words {
namespace {

using Texts = std::vector<std::string>;

TEST(Shape, Table) {
  struct Case {
    const char* word;
    Shape shape;
  };
  const std::vector<Case> cases = {
      {"ZORB", Shape::AllCapitals},
      {"R&D", Shape::AllCapitals},
      {"U.S", Shape::AllCapitals},
      {"ÉCOLE", Shape::AllCapitals},
      {"AB", Shape::AllCapitals},
      {"A1B", Shape::AllCapitals},
      {"iGlow", Shape::InnerCapital},
      {"McVane", Shape::InnerCapital},
      {"eKart", Shape::InnerCapital},
      {"O'Dell", Shape::InnerCapital},
      {"KPIs", Shape::InnerCapital},
      {"Sarah", Shape::Capitalised},
      {"Vireo", Shape::Capitalised},
      {"José", Shape::Capitalised},
      {"Kelp.io", Shape::Capitalised},
      {"Ñandú", Shape::Capitalised},
      {"budget", Shape::Other},
      {"2024", Shape::Other},
      {"미팅", Shape::Other},
      {"C/C", Shape::Other},
      {"Al", Shape::Other},
      {"Dr", Shape::Other},
      {"Q3", Shape::Other},
      {"A", Shape::Other},
      {"", Shape::Other},
      {"Zoë_x", Shape::Other},  // "_" fails the screen
      {"Tokyo東京", Shape::Other},
      {"Caf\xC2\xA9", Shape::Other},  // U+00A9
      {"\xC2\xAA"
       "bc",
       Shape::Other},           // U+00AA is a lower-case letter: passes, no capital
      {"ǅemal", Shape::Other},  // title-case letter: neither upper nor lower
      {"Straße", Shape::Capitalised},
      {"ΑΘΗΝΑ", Shape::AllCapitals},
      {"Ab\xFF", Shape::Other},  // ill-formed UTF-8
  };
  for (const Case& c : cases) EXPECT_EQ(shape(c.word), c.shape) << c.word;
}

TEST(TitleNames, Table) {
  struct Case {
    Texts titles;
    Texts known;
    Texts expected;
  };
  const std::vector<Case> cases = {
      {{"Weekly sync with Sarah Chen"}, {}, {"Sarah Chen"}},
      {{"Sarah budget review"}, {}, {}},
      {{"Sarah"}, {}, {}},
      {{"ZORB"}, {}, {"ZORB"}},
      {{"Sarah 미팅"}, {}, {"Sarah"}},
      {{"Bureau of Tarnholm"}, {}, {"Bureau", "Tarnholm"}},
      {{"Alice, Bob and Carol"}, {}, {"Alice Bob", "Carol"}},
      {{"Project Vireo Review"}, {}, {"Vireo"}},
      {{"Q3 Planning with ACME"}, {}, {"ACME"}},
      {{"iGlow 출시 회의"}, {}, {"iGlow"}},
      {{"KPI review", "OKRs"}, {}, {}},
      {{"Dr. Quarle"}, {}, {"Quarle"}},
      {{"Ed Marsh"}, {}, {"Marsh"}},
      {{"Alpha/Beta"}, {}, {}},
      {{"Demo for ACME", "Acme Launch"}, {}, {"ACME"}},
      {{"Weekly sync with Sarah Chen"}, {"sarah chen"}, {}},
      {{"Weekly sync with Sarah Chen"}, {"SARAH CHEN"}, {}},
      {{"Weekly sync with Sarah Chen"}, {"Sarah"}, {"Sarah Chen"}},
      {{}, {}, {}},
      // Further behaviours.
      {{"Call with \"Zed Okafor\" (Brightline)"}, {}, {"Zed Okafor Brightline"}},
      {{"(Kelp.io) Pitch Deck"}, {}, {"Kelp.io Pitch Deck"}},
      {{"Monday Vireo Standup"}, {}, {"Vireo"}},
      {{"ÉCOLE Nord visit"}, {}, {"ÉCOLE", "Nord"}},  // sentence-like, but Nord is not first
      {{"Nord Avenue visit"}, {}, {"Avenue"}},        // first capitalised word dropped
      {{"Vireo Vireo", "VIREO"}, {}, {"Vireo Vireo", "VIREO"}},
      {{"iGlow IGLOW iglow"}, {}, {"iGlow"}},
      {{"Lunch at Café Olé"}, {}, {"Lunch", "Café Olé"}},
      {{"The Vireo"}, {}, {"Vireo"}},             // "The" starts upper-case: stop word
      {{"Vireo\u3000Tarn"}, {}, {"Vireo Tarn"}},  // ideographic space splits
      {{"   "}, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.titles.empty() ? std::string("<none>") : c.titles.front());
    EXPECT_EQ(title_names(c.titles, c.known), c.expected);
  }
}

TEST(TitleNames, StopsAtEight) {
  const Texts titles = {"Alpha ZED1",   "Bravo ZED2", "Charlie ZED3", "Delta ZED4", "Echo ZED5",
                        "Foxtrot ZED6", "Golf ZED7",  "Hotel ZED8",   "India ZED9"};
  // Each title: the capitalised first word is kept (two latin words, none lower-case).
  EXPECT_EQ(title_names(titles, {}),
            (Texts{"Alpha", "ZED1", "Bravo", "ZED2", "Charlie", "ZED3", "Delta", "ZED4"}));

  Texts nine;
  for (const char* name : {"AAA", "BBB", "CCC", "DDD", "EEE", "FFF", "GGG", "HHH", "III"})
    nine.push_back(std::string("sync with ") + name);
  EXPECT_EQ(title_names(nine, {}), (Texts{"AAA", "BBB", "CCC", "DDD", "EEE", "FFF", "GGG", "HHH"}));
}

TEST(TitleNames, FullLowerCasingComparesKnownTerms) {
  // Full lower-casing: "ΣΟΦΙΑ" lower-cases to "σοφια"; Σ at the end of a word becomes ς.
  EXPECT_EQ(title_names({"ΣΟΦΙΑ"}, {"σοφια"}), Texts{});
  EXPECT_EQ(title_names({"ΟΔΟΣ"}, {"οδο\u03C2"}), Texts{});        // final sigma
  EXPECT_EQ(title_names({"ΟΔΟΣ"}, {"οδο\u03C3"}), Texts{"ΟΔΟΣ"});  // medial sigma
  EXPECT_EQ(title_names({"ΟΔΟΣ"}, {"ΟΔΟ\u03C2"}), Texts{});
  // Upper-case İ lower-cases to i plus a combining dot, so plain "istanbul" stays apart.
  EXPECT_EQ(title_names({"İSTANBUL"}, {"istanbul"}), Texts{"İSTANBUL"});
}

TEST(TitleNames, IllFormedBytesAreOrdinaryCharacters) {
  // A stray byte is neither letter nor space: it is trimmed from word ends and fails the
  // character screen inside a word.
  EXPECT_EQ(title_names({"\xFFVireo\xFF with Ab\xFE"
                         "cd"},
                        {}),
            Texts{"Vireo"});
}

TEST(TitleNames, ListsAreComplete) {
  EXPECT_EQ(stop_words().size(), 195u);
  EXPECT_EQ(connector_words().size(), 17u);
}

}  // namespace
}  // namespace quendrile::note::title_words
