// Every text the Linux build shows, in every locale, speaks of this computer and its desktop:
// no Mac, macOS, Finder, Apple keys or their glyphs, and no speech model "inside the app"
// (here the model is downloaded on request or copied into the models folder).
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "core/copy/error_catalogue.h"
#include "core/copy/shell.h"
#include "core/copy/step_copy.h"
#include "core/copy/tests/copy_data.h"

namespace quendrile::copy::testing {
namespace {

bool ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// A word another desktop owns. `whole_word` words match only when no ASCII letter touches them
// ("Mac" refuses "this Mac" and "Mac에", not "machine").
struct Refused {
  std::string_view word;
  bool whole_word = false;
};

// clang-format off
constexpr Refused kRefused[] = {
    {"Mac", true}, {"macOS"}, {"Finder"}, {"System Settings"}, {"Ajustes del Sistema"},
    {"Option key"}, {"Right Option"}, {"+Option"}, {"Option+"}, {"Command key"},
    {"⌘"}, {"⌥"}, {"⌃"}, {"🌐"},
    // Fn never reaches applications here: no text offers it.
    {"fn", true},
    {"访达"}, {"맥"}, {"マック"}, {"오른쪽 Option"}, {"右 Option"}, {"右 Option 键"}, {"Opción derecha"},
    // The speech model is not part of the application on Linux.
    {"inside the app"}, {"ships inside"}, {"앱에 포함"}, {"앱에 들어 있는"}, {"incluido en la app"},
    {"アプリに含まれ"}, {"内置于 App"},
};
// clang-format on

std::string refused_word(std::string_view text) {
  for (const Refused& r : kRefused) {
    for (std::size_t at = text.find(r.word); at != std::string_view::npos;
         at = text.find(r.word, at + 1)) {
      if (!r.whole_word) return std::string(r.word);
      const std::size_t end = at + r.word.size();
      const bool before = at > 0 && ascii_letter(text[at - 1]);
      const bool after = end < text.size() && ascii_letter(text[end]);
      if (!before && !after) return std::string(r.word);
    }
  }
  return {};
}

// The steps a Linux readiness plan can hold.
constexpr StepId kLinuxSteps[] = {StepId::microphone, StepId::accessibility,
                                  StepId::password_fields, StepId::model,
                                  StepId::hotkey, StepId::sign_in};

// The texts of one locale the Linux build can show, keyed "family/key".
Texts linux_texts(Locale locale) {
  Texts out;
  for (const Family& family : families()) {
    if (!family.name.ends_with("@linux")) continue;
    for (auto& [key, text] : family.texts(locale)) out.emplace_back(family.name + "/" + key, text);
  }
  for (StepId step : kLinuxSteps) {
    for (StepAction action : names::values<StepAction>()) {
      for (SettingsTarget target : names::values<SettingsTarget>()) {
        const StepCopy c = step_copy(step, action, target, Platform::linux, locale);
        const std::string at = "step/" + std::string(names::of(step)) + "/" +
                               std::string(names::of(action)) + "/" +
                               std::string(names::of(target));
        out.emplace_back(at + ".title", c.title);
        out.emplace_back(at + ".why", c.why);
        out.emplace_back(at + ".label", c.action_label);
        out.emplace_back(at + ".path", c.settings_path);
      }
    }
  }
  for (ErrorCode code : names::values<ErrorCode>()) {
    const ErrorInfo info = error_info(code, Platform::linux, locale);
    const std::string at = "error/" + std::string(names::of(code));
    out.emplace_back(at + ".title", info.title);
    out.emplace_back(at + ".body", info.body);
    out.emplace_back(at + ".action", info.action_label);
  }
  for (SettingsTarget target : names::values<SettingsTarget>()) {
    out.emplace_back("settings_path/" + std::string(names::of(target)),
                     settings_path(target, Platform::linux, locale));
  }
  return out;
}

TEST(LinuxWording, NoLinuxTextNamesAnotherDesktop) {
  for (Locale locale : kLocales) {
    SCOPED_TRACE(std::string(locale.code()));
    const Texts texts = linux_texts(locale);
    ASSERT_GT(texts.size(), 500u);
    for (const auto& [key, text] : texts) {
      const std::string word = refused_word(text);
      EXPECT_EQ(word, "") << key << ": \"" << text << "\"";
    }
  }
}

// The matcher itself: a table of texts it must refuse and texts it must let through.
TEST(LinuxWording, MatcherRefusesOtherDesktopsOnly) {
  struct Case {
    std::string_view text;
    std::string_view refused;
  };
  const Case cases[] = {
      {"Saved on this Mac", "Mac"},
      {"이 Mac에 저장됨", "Mac"},
      {"(Mac)", "Mac"},
      {"Recording requires macOS 14.4", "macOS"},
      {"Show in Finder", "Finder"},
      {"在访达中显示", "访达"},
      {"⌘V to paste", "⌘"},
      {"Control+Option is a good default", "+Option"},
      {"Press 🌐︎ key", "🌐"},
      {"Hold it with another key, or use fn.", "fn"},
      {"다른 키와 함께 누르거나 fn을 사용하세요.", "fn"},
      {"或使用 fn。", "fn"},
      {"This platform has no Fn key that applications can see.", ""},
      {"Define the function", ""},
      {"The speech model ships inside the app", "inside the app"},
      {"The machine is busy", ""},
      {"Macintosh-free text", ""},
      {"Saved on this computer", ""},
      {"Ctrl+V to paste", ""},
      {"Pick an option", ""},
      {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(refused_word(c.text), c.refused) << c.text;
  }
}

}  // namespace
}  // namespace quendrile::copy::testing
