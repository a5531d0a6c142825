/*
 * Turns the text of a desktop entry into a map of keys and values and works out which translations
 * to look up in it. parse keeps the first "[Desktop Entry]" group and skips lines it cannot use
 * instead of reporting them. Keys are stored with their locale suffix, so a translated lookup is a
 * plain search for "Name[de]". localised expects the locales most preferred first, the order in
 * which localeVariants derives them from the environment.
 */
#include "platform/services/linux/desktop_entry.h"

#include <algorithm>
#include <cstdlib>

namespace quendrile::platform::xdg {
namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// The result points into the caller's text, which must outlive it.
std::string_view trimBlanks(std::string_view text) {
  while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
  return text;
}

bool isKeyCharacter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
}

// "Name" or "Name[de_DE@euro]": a key of letters, digits and dashes and an optional locale.
bool isValidKey(std::string_view key) {
  const std::size_t open = key.find('[');
  const std::string_view base = key.substr(0, open);
  if (base.empty() || !std::all_of(base.begin(), base.end(), isKeyCharacter)) return false;
  if (open == std::string_view::npos) return true;
  const std::string_view locale = key.substr(open + 1);
  // At least one character must stand before the closing bracket, so "Name[]" is refused, as are
  // "Name[de]x" and nested brackets.
  return locale.size() >= 2 && locale.back() == ']' &&
         locale.substr(0, locale.size() - 1).find_first_of("[]") == std::string_view::npos;
}

// Works left to right and consumes two characters per escape, so an escaped backslash followed by
// n stays a backslash and an n instead of becoming a newline.
std::string unescape(std::string_view raw) {
  std::string out;
  out.reserve(raw.size());
  for (std::size_t i = 0; i < raw.size(); ++i) {
    // A lone backslash at the very end has nothing to escape and is kept.
    if (raw[i] != '\\' || i + 1 == raw.size()) {
      out += raw[i];
      continue;
    }
    switch (raw[i + 1]) {
      case 's':
        out += ' ';
        break;
      case 'n':
        out += '\n';
        break;
      case 't':
        out += '\t';
        break;
      case 'r':
        out += '\r';
        break;
      case '\\':
        out += '\\';
        break;
      default:  // not an escape of this format: kept as written
        out += raw[i];
        out += raw[i + 1];
    }
    ++i;
  }
  return out;
}

// The variants of one locale name, most specific first; none for C and POSIX.
void appendVariants(std::string_view locale, std::vector<std::string>& out) {
  // Parts are cut off from the right: modifier, encoding, country. The encoding is dropped, so
  // de_DE.UTF-8@euro gives de_DE@euro, de_DE, de@euro and de.
  std::string_view modifier;
  if (const std::size_t at = locale.find('@'); at != std::string_view::npos) {
    modifier = locale.substr(at + 1);
    locale = locale.substr(0, at);
  }
  if (const std::size_t dot = locale.find('.'); dot != std::string_view::npos) {
    locale = locale.substr(0, dot);
  }
  std::string_view country;
  if (const std::size_t underscore = locale.find('_'); underscore != std::string_view::npos) {
    country = locale.substr(underscore + 1);
    locale = locale.substr(0, underscore);
  }
  const std::string lang(locale);
  // Tested after the encoding is gone, so C.UTF-8 counts as C too.
  if (lang.empty() || lang == "C" || lang == "POSIX") return;
  std::vector<std::string> variants;
  if (!country.empty() && !modifier.empty()) {
    variants.push_back(lang + "_" + std::string(country) + "@" + std::string(modifier));
  }
  if (!country.empty()) variants.push_back(lang + "_" + std::string(country));
  if (!modifier.empty()) variants.push_back(lang + "@" + std::string(modifier));
  variants.push_back(lang);
  for (std::string& variant : variants) {
    // A variant already listed keeps its earlier, more preferred place.
    if (std::find(out.begin(), out.end(), variant) == out.end()) out.push_back(std::move(variant));
  }
}

}  // namespace

DesktopEntry DesktopEntry::parse(std::string_view text) {
  DesktopEntry entry;
  enum class Group { none, entry, other } group = Group::none;
  bool seenEntryGroup = false;
  while (!text.empty()) {
    // The last line may lack a newline; the limits here and below keep the cut within the text.
    const std::size_t end = std::min(text.find('\n'), text.size());
    std::string_view line = text.substr(0, end);
    text.remove_prefix(std::min(end + 1, text.size()));
    // Drops the carriage return of a CRLF ending, which would otherwise end up in the value.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const std::string_view trimmed = trimBlanks(line);
    if (trimmed.empty() || trimmed.front() == '#') continue;
    if (trimmed.front() == '[') {
      if (trimmed.back() != ']') continue;  // a broken header changes nothing
      // A second group of the same name counts as another group, so its keys are ignored.
      const bool isEntry = trimmed == "[Desktop Entry]" && !seenEntryGroup;
      seenEntryGroup = seenEntryGroup || isEntry;
      group = isEntry ? Group::entry : Group::other;
      continue;
    }
    if (group != Group::entry) continue;
    // Only the first equals sign separates: "Exec=env A=1 tool" has the value "env A=1 tool".
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    const std::string_view key = trimBlanks(line.substr(0, eq));
    if (!isValidKey(key)) continue;
    // Blanks before the value are dropped, those after it are kept. This comes before unescaping,
    // so a leading space written as \s survives.
    std::string_view value = line.substr(eq + 1);
    while (!value.empty() && isBlank(value.front())) value.remove_prefix(1);
    // try_emplace leaves an existing key alone, so the first of two equal keys wins.
    entry.values_.try_emplace(std::string(key), unescape(value));
  }
  // The header alone makes an entry valid, even with no keys under it.
  entry.valid_ = seenEntryGroup;
  return entry;
}

// A key written with nothing after the equals sign gives an empty string, a missing key nullopt.
std::optional<std::string> DesktopEntry::value(std::string_view key) const {
  const auto it = values_.find(key);
  if (it == values_.end()) return std::nullopt;
  return it->second;
}

// Tries the locales exactly as given and derives no variants itself. An empty translation counts
// as found and hides the untranslated value.
std::optional<std::string> DesktopEntry::localised(std::string_view key,
                                                   const std::vector<std::string>& locales) const {
  for (const std::string& locale : locales) {
    std::string localisedKey(key);
    localisedKey += '[';
    localisedKey += locale;
    localisedKey += ']';
    if (auto found = value(localisedKey)) return found;
  }
  return value(key);
}

// Only the exact text true counts; a missing key, "True" or "1" gives false.
bool DesktopEntry::flag(std::string_view key) const { return value(key) == "true"; }

// Keeps a variable set to nothing apart from one that is not set, and copies the value out of the
// environment.
std::optional<std::string> processEnvironment(const char* name) {
  const char* value = std::getenv(name);
  if (!value) return std::nullopt;
  return std::string(value);
}

// Changes A to Z only, whatever the locale, so the bytes of non-ASCII UTF-8 characters pass
// through untouched.
std::string asciiLower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::vector<std::string> localeVariants(const Environment& environment) {
  // An empty variable counts as unset, so an empty LC_ALL does not hide LANG.
  const auto nonEmpty = [&](const char* name) -> std::optional<std::string> {
    auto value = environment(name);
    if (value && value->empty()) return std::nullopt;
    return value;
  };
  std::optional<std::string> locale = nonEmpty("LC_ALL");
  if (!locale) locale = nonEmpty("LC_MESSAGES");
  if (!locale) locale = nonEmpty("LANG");
  std::vector<std::string> out;
  // Collected apart from the result, because it decides whether LANGUAGE is read and yet ranks
  // behind it.
  std::vector<std::string> fromLocale;
  if (locale) appendVariants(*locale, fromLocale);
  if (fromLocale.empty()) return out;  // the C locale: no translations, $LANGUAGE included
  // Its entries come first: LANG=de_DE.UTF-8 with LANGUAGE=fr:de gives fr, de, de_DE. Empty parts
  // between colons add nothing.
  if (const auto languages = nonEmpty("LANGUAGE")) {
    std::string_view rest = *languages;
    while (!rest.empty()) {
      const std::size_t colon = std::min(rest.find(':'), rest.size());
      appendVariants(rest.substr(0, colon), out);
      rest.remove_prefix(std::min(colon + 1, rest.size()));
    }
  }
  for (std::string& variant : fromLocale) {
    if (std::find(out.begin(), out.end(), variant) == out.end()) out.push_back(std::move(variant));
  }
  return out;
}

}  // namespace quendrile::platform::xdg
