// Reading the "[Desktop Entry]" group of an XDG desktop entry file: the keys an application
// lookup needs, with localised values chosen by the user's language settings.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quendrile::platform::xdg {

// Reads an environment variable: nothing when unset.
using Environment = std::function<std::optional<std::string>(const char* name)>;
// This process's environment.
std::optional<std::string> processEnvironment(const char* name);

// Application identifiers and window classes compare in ASCII case only.
std::string asciiLower(std::string_view text);

// The keys of a file's "[Desktop Entry]" group, values unescaped (\s \n \t \r \\). Values are
// bytes as written: a broken file may hold ill-formed UTF-8, which callers check.
class DesktopEntry {
 public:
  // Reads `text`; lines that are neither a group header, a key=value pair, a comment nor blank
  // are skipped, as are keys of other groups and a key's later duplicates. Without a
  // "[Desktop Entry]" group the entry is not valid().
  static DesktopEntry parse(std::string_view text);

  bool valid() const { return valid_; }
  // The unlocalised value of `key` ("Name"), if present.
  std::optional<std::string> value(std::string_view key) const;
  // The value of the first of key[locale] for `locales` (most wanted first, as
  // localeVariants() lists them) that is present, else the unlocalised value.
  std::optional<std::string> localised(std::string_view key,
                                       const std::vector<std::string>& locales) const;
  // A boolean key: true only for the value "true".
  bool flag(std::string_view key) const;

 private:
  bool valid_ = false;
  std::map<std::string, std::string, std::less<>> values_;  // "Name", "Name[de]", ...
};

// The locale names to look localised keys up by, most wanted first: for each language of
// $LANGUAGE (a colon list, honoured unless the locale is C or POSIX), then the locale of
// $LC_ALL, $LC_MESSAGES or $LANG (the first that is set), the variants lang_COUNTRY@MODIFIER,
// lang_COUNTRY, lang@MODIFIER and lang; the encoding part (".UTF-8") is dropped.
std::vector<std::string> localeVariants(const Environment& environment);

}  // namespace quendrile::platform::xdg
