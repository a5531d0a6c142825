// The five interface languages and the choice of one from a language tag. Every copy table has
// one text per key in each of them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace quendrile::copy {

class Locale {
 public:
  enum Value : std::uint8_t { en, ko, es, ja, zh };
  static constexpr std::size_t count = 5;

  constexpr Locale(Value value = en) : value_(value) {}  // NOLINT: a Locale is its value

  // The primary subtag (text before the first "-" or "_") picks the language when it is
  // exactly two ASCII letters naming ko, es, ja or zh in any case; everything else is English.
  static Locale from_tag(std::string_view tag);

  constexpr operator Value() const { return value_; }  // NOLINT: switch and compare freely
  constexpr std::size_t index() const { return value_; }
  // "en", "ko", "es", "ja", "zh".
  std::string_view code() const;

 private:
  Value value_;
};

inline constexpr std::array<Locale, Locale::count> kLocales = {Locale::en, Locale::ko, Locale::es,
                                                               Locale::ja, Locale::zh};

}  // namespace quendrile::copy
