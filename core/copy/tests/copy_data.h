// Test helpers of the copy tables: the committed reference texts, placeholder and number
// extraction, and every table of the copy core as (key, text) lists per locale.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/copy/locale.h"

namespace quendrile::copy::testing {

// One line of tests/data/english_copy.txt: family, key, locale ("-" for non-text rows), text.
struct Reference {
  std::string family;
  std::string key;
  std::string locale;
  std::string text;
};
const std::vector<Reference>& references();

// "{name}" markers of a text, sorted.
std::vector<std::string> placeholders(std::string_view text);
// Runs of ASCII digits with inner decimal points ("14.4", "600", "2"), in text order.
std::vector<std::string> numbers(std::string_view text);

using Texts = std::vector<std::pair<std::string, std::string>>;

// A family of texts keyed the same way in every locale.
struct Family {
  std::string name;
  std::function<Texts(Locale)> texts;
  // Keys whose text may be empty in a locale although English has one.
  std::function<bool(std::string_view key, Locale)> may_lack = nullptr;
};
// Every family of the copy core.
const std::vector<Family>& families();

}  // namespace quendrile::copy::testing
