/*
 * Checks the enumeration name tables, partly at compile time and partly in GoogleTest cases. The
 * two sample enumerations sit outside the library's namespace, so their tables are reached only
 * through argument-dependent lookup on the tag. The tests then compare lookups in both directions
 * and the table order.
 */
#include "core/names/names.h"

#include <gtest/gtest.h>

#include <string>

namespace sample {

enum class Weather { sunny, cloudy_sky, rain };
constexpr auto name_table(quendrile::names::Of<Weather>) {
  return quendrile::names::table<Weather>(
      {{Weather::sunny, "sunny"}, {Weather::cloudy_sky, "cloudy_sky"}, {Weather::rain, "rain"}});
}

// A table in another order than the declaration, for an enumeration nested in a type.
struct Forecast {
  enum class Kind { hourly, daily };
};
constexpr auto name_table(quendrile::names::Of<Forecast::Kind>) {
  return quendrile::names::table<Forecast::Kind>(
      {{Forecast::Kind::daily, "Daily"}, {Forecast::Kind::hourly, "Hourly"}});
}

}  // namespace sample

namespace quendrile::names {
namespace {

using sample::Forecast;
using sample::Weather;

static_assert(Named<Weather> && Named<Forecast::Kind>);
// `Of<int>` brings in no namespace that declares a `name_table` for it, so the concept is false
// rather than a compile error.
static_assert(!Named<int>);
static_assert(count<Weather> == 3);
static_assert(of(Weather::cloudy_sky) == "cloudy_sky");
static_assert(find<Weather>("rain") == Weather::rain);

TEST(Names, NameAndValueOfEveryEntryRoundTrip) {
  // Two entries sharing a name would fail here, since `find` returns the first match.
  for (Weather w : values<Weather>()) EXPECT_EQ(find<Weather>(of(w)), w) << of(w);
  for (Forecast::Kind k : values<Forecast::Kind>()) EXPECT_EQ(find<Forecast::Kind>(of(k)), k);
}

TEST(Names, FindTakesOnlyTheExactName) {
  struct Case {
    // Owns its length, so "rain" plus a NUL stays five bytes and differs from the four-byte name.
    std::string text;
    std::optional<Weather> value;
  };
  const Case cases[] = {
      {"sunny", Weather::sunny}, {"cloudy_sky", Weather::cloudy_sky},
      {"Sunny", std::nullopt},   {"sunny ", std::nullopt},
      {" rain", std::nullopt},   {"cloudy", std::nullopt},
      {"", std::nullopt},        {std::string("rain\0", 5), std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(find<Weather>(c.text), c.value) << c.text;
}

TEST(Names, ListsFollowTheTableOrder) {
  EXPECT_EQ(list<Weather>(), (std::array<std::string_view, 3>{"sunny", "cloudy_sky", "rain"}));
  EXPECT_EQ(values<Forecast::Kind>(),
            (std::array<Forecast::Kind, 2>{Forecast::Kind::daily, Forecast::Kind::hourly}));
  EXPECT_EQ(list<Forecast::Kind>(), (std::array<std::string_view, 2>{"Daily", "Hourly"}));
}

// The cast is valid because a scoped enumeration defaults to `int`; 7 matches no entry, so the
// loop in `of` runs out.
TEST(Names, AValueOutsideTheTableHasNoName) { EXPECT_EQ(of(static_cast<Weather>(7)), ""); }

}  // namespace
}  // namespace quendrile::names
