// The application that will receive dictated text, its category and the polish tone for it:
// process-wide providers and override maps, replaced whole and read from any thread.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/app_context/app_context.h"

namespace quendrile::dictation {

// Which application is in front, and its display name. The providers start out asking the
// installed desktop provider (platform::systemFrontAppProvider()).
class FrontApp {
 public:
  using Provider = std::function<std::string()>;
  using NameProvider = std::function<std::string(const std::string&)>;

  // The identifier the present provider answers (empty when none is in front).
  static std::string current();

  static Provider provider();
  // Replaces the provider; an empty function restores the initial one.
  static void setProvider(Provider provider);
  static NameProvider nameProvider();
  static void setNameProvider(NameProvider provider);

  // The desktop's front application other than this one; empty without a desktop provider.
  static std::string systemFrontmost();
  // The desktop's display name for an identifier; the identifier itself without a provider.
  static std::string systemDisplayName(const std::string& bundleId);
};

class AppContext {
 public:
  // Both user maps, always replaced together and read as one snapshot.
  struct Maps {
    AppOverrides overrides;  // identifier -> category
    ToneOverrides tones;     // "chat" / "writing" -> tone
  };

  // The category of the front application.
  static AppCategory current();
  // Overrides first, then the built-in table, else other. Identifiers compare exactly.
  static AppCategory category(std::string_view bundleId);
  // as_spoken for categories without a register; else the user's tone, else the default.
  static PolishTone tone(AppCategory category);

  static std::shared_ptr<const Maps> maps();
  static AppOverrides overrides();
  static ToneOverrides tones();
  static void setOverrides(AppOverrides overrides);
  static void setTones(ToneOverrides tones);
  // Swaps in both maps at once: readers see the old pair or the new pair, never a mix.
  static void setMaps(AppOverrides overrides, ToneOverrides tones);
  // The processing settings' two texts ("appContext", "tone"); an absent text counts as empty.
  static void applyTexts(std::optional<std::string_view> appContext,
                         std::optional<std::string_view> tone);

  // Readers of the two texts ("id=category;...", "chat=tone;..."): entries between ";", split
  // at the first "="; empty pieces or parts drop an entry and nothing is trimmed.
  static AppOverrides parseOverrides(std::string_view text);
  static ToneOverrides parseTones(std::string_view text);
};

}  // namespace quendrile::dictation
