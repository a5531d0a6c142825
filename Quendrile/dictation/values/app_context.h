// The application that will receive dictated text, its category and the polish tone for it.
// Both are values of the owner's dictation context (dictation_context.h): a front-application
// provider and the user's two override maps.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/app_context/app_context.h"

namespace quendrile::platform {
class FrontAppProvider;
}

namespace quendrile::dictation {

// Which application is in front, its display name, and the window holding the keyboard focus.
struct FrontApp {
  using Provider = std::function<std::string()>;
  using NameProvider = std::function<std::string(const std::string&)>;
  using WindowProvider = std::function<std::optional<std::uint64_t>()>;

  Provider provider;          // empty: nothing is known to be in front
  NameProvider nameProvider;  // empty: an identifier is its own name
  WindowProvider window;      // empty: the focused window is not known

  // Asks a desktop provider; a null one knows nothing. An empty identifier has an empty name.
  static FrontApp of(std::shared_ptr<platform::FrontAppProvider> desktop);

  // The identifier the provider answers (empty when none is in front).
  std::string current() const;
  std::string displayName(const std::string& appId) const;
  // The focused window the provider answers; nothing when none has the focus or none is known.
  std::optional<std::uint64_t> focusedWindow() const;
};

// The user's two maps, always replaced together and read as one snapshot.
struct AppContext {
  AppOverrides overrides;  // identifier -> category
  ToneOverrides tones;     // "chat" / "writing" -> tone

  // Overrides first, then the built-in table, else other. Identifiers compare exactly.
  AppCategory category(std::string_view appId) const;
  // as_spoken for categories without a register; else the user's tone, else the default.
  PolishTone tone(AppCategory category) const;

  // The processing settings' two texts ("appContext", "tone"); an absent text counts as empty.
  static AppContext fromTexts(std::optional<std::string_view> appContext,
                              std::optional<std::string_view> tone);
  // Readers of the two texts ("id=category;...", "chat=tone;..."): entries between ";", split
  // at the first "="; empty pieces or parts drop an entry and nothing is trimmed.
  static AppOverrides parseOverrides(std::string_view text);
  static ToneOverrides parseTones(std::string_view text);

  friend bool operator==(const AppContext&, const AppContext&) = default;
};

}  // namespace quendrile::dictation
