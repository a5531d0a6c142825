// The texts of the screens shown when the interface cannot start or load (the readiness plan's
// copy is not there then) in the five interface languages, and the interface locale of a tag.
#pragma once

#include <string>
#include <string_view>

namespace quendrile::app {

struct BootCopy {
  std::string_view title;    // the start failed
  std::string_view heading;  // the load failed
  std::string_view body;     // the load failed and left no message
  std::string_view retry;
  // The database cannot be read: the explanation ("{path}" is replaced by the file's path),
  // the action that moves it aside, and the failure of that move ("{reason}": why).
  std::string_view unreadable;
  std::string_view startNew;
  std::string_view setAsideFailed;

  // The row of the tag's language ("ko_KR", "ja-JP", ...); English for any other language.
  static const BootCopy& forTag(std::string_view languageTag);
};

// The supported interface locales, in order of preference.
inline constexpr std::string_view kSupportedLocales[] = {"en", "ko", "ja", "zh", "es"};

// The language part of a tag: lower-cased, cut before the first "-" or "_".
std::string languageOfTag(std::string_view languageTag);
// The supported locale whose language is the tag's, else "en".
std::string_view appLocaleFor(std::string_view languageTag);

}  // namespace quendrile::app
