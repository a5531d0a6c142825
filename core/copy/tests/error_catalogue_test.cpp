/*
 * Checks the error catalogue through its two entry points: error_code_from_text turns a code's
 * text into an ErrorCode, and error_info gives the texts, recovery and settings target for a code,
 * platform and locale. Text that matches no code ends at GEN_001. The tests that walk the full
 * list of codes hold further rules: the microphone body is the one part that varies by platform,
 * recovery decides whether label and target are filled, and a change of language touches texts
 * alone.
 */
#include "core/copy/error_catalogue.h"

#include <gtest/gtest.h>

#include <string>

namespace quendrile::copy {
namespace {

// Platform::linux exists but isn't in this list, so the loops over kPlatforms don't cover it.
constexpr Platform kPlatforms[] = {Platform::macos, Platform::windows, Platform::ios,
                                   Platform::android};

// No trimming, case folding or prefix matching takes place: "AUD-0010" starts with a valid code
// and " AUD-001" contains one, yet both give GEN_001. "AUD-005" has the right shape but names no
// code.
TEST(ErrorCodeFromText, ExactSevenCharacterTextsOnly) {
  const struct {
    std::string text;
    ErrorCode expected;
  } cases[] = {
      {"AUD-001", ErrorCode::AUD_001},  {"REC-005", ErrorCode::REC_005},
      {"INS-002", ErrorCode::INS_002},  {"ENV-002", ErrorCode::ENV_002},
      {"GEN-001", ErrorCode::GEN_001},  {"aud-001", ErrorCode::GEN_001},
      {"AUD-005", ErrorCode::GEN_001},  {"AUD-0010", ErrorCode::GEN_001},
      {"AUD-01", ErrorCode::GEN_001},   {"", ErrorCode::GEN_001},
      {" AUD-001", ErrorCode::GEN_001}, {"AUD_001", ErrorCode::GEN_001},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(error_code_from_text(c.text), c.expected) << "\"" << c.text << "\"";
  }
}

TEST(ErrorInfo, UnknownCodeAnswersAsTheGeneralCode) {
  const ErrorInfo info = error_info(error_code_from_text("aud-001"), Platform::macos, Locale::en);
  EXPECT_EQ(info.code, "GEN-001");
  EXPECT_EQ(info.title, "Something went wrong");
  EXPECT_EQ(info.recovery, Recovery::retry);
}

TEST(ErrorInfo, CodeTextIsTheCatalogues) {
  for (ErrorCode code : names::values<ErrorCode>()) {
    const ErrorInfo info = error_info(code, Platform::ios, Locale::ja);
    EXPECT_EQ(info.code, names::of(code));
    EXPECT_EQ(info.code.size(), 7u);
    EXPECT_EQ(error_code_from_text(info.code), code);
  }
}

TEST(ErrorInfo, MicrophoneBodyNamesTheSettingsAppOfThePlatform) {
  // The view is used after the ErrorInfo temporary it came from is gone, so body has to point at
  // storage that stays alive.
  const std::string_view macos = error_info(ErrorCode::AUD_001, Platform::macos, Locale::en).body;
  EXPECT_NE(macos.find("System Settings"), std::string_view::npos);
  for (Platform p : {Platform::windows, Platform::ios, Platform::android}) {
    const std::string_view other = error_info(ErrorCode::AUD_001, p, Locale::en).body;
    EXPECT_EQ(other.find("System Settings"), std::string_view::npos);
    // The word before and the final dot matter: "in System Settings." doesn't contain "in
    // Settings.", so the macOS wording can't pass here.
    EXPECT_NE(other.find("in Settings."), std::string_view::npos);
    EXPECT_NE(error_info(ErrorCode::AUD_001, p, Locale::ko).body,
              error_info(ErrorCode::AUD_001, Platform::macos, Locale::ko).body);
  }
  // These languages use one body on the four platforms, while English and Korean have a separate
  // macOS text.
  for (Locale locale : {Locale::es, Locale::ja, Locale::zh}) {
    const std::string_view body = error_info(ErrorCode::AUD_001, Platform::macos, locale).body;
    EXPECT_FALSE(body.empty());
    for (Platform p : kPlatforms) EXPECT_EQ(error_info(ErrorCode::AUD_001, p, locale).body, body);
  }
}

TEST(ErrorInfo, OnlyOneBodyDependsOnThePlatform) {
  for (ErrorCode code : names::values<ErrorCode>()) {
    // Skipped because its English and Korean bodies differ by platform; for the other codes the
    // whole ErrorInfo is compared.
    if (code == ErrorCode::AUD_001) continue;
    for (Locale locale : kLocales) {
      const ErrorInfo macos = error_info(code, Platform::macos, locale);
      for (Platform p : kPlatforms) EXPECT_EQ(error_info(code, p, locale), macos);
    }
  }
}

TEST(ErrorInfo, RecoveryNoneGoesWithAnEmptyLabelAndNoTarget) {
  const struct {
    ErrorCode code;
    Recovery recovery;
    std::optional<SettingsTarget> target;
  } cases[] = {
      {ErrorCode::AUD_004, Recovery::none, std::nullopt},
      {ErrorCode::INS_001, Recovery::none, std::nullopt},
      {ErrorCode::INS_002, Recovery::none, std::nullopt},
      {ErrorCode::ENV_001, Recovery::none, std::nullopt},
      {ErrorCode::AUD_001, Recovery::open_settings, SettingsTarget::microphone},
      {ErrorCode::INS_003, Recovery::open_settings, SettingsTarget::accessibility},
      {ErrorCode::ENV_002, Recovery::open_settings, SettingsTarget::app_settings},
      {ErrorCode::STO_001, Recovery::free_space, std::nullopt},
  };
  for (const auto& c : cases) {
    const ErrorInfo info = error_info(c.code, Platform::macos, Locale::en);
    EXPECT_EQ(info.recovery, c.recovery) << info.code;
    EXPECT_EQ(info.settings_target, c.target) << info.code;
  }
  for (ErrorCode code : names::values<ErrorCode>()) {
    for (Locale locale : kLocales) {
      const ErrorInfo info = error_info(code, Platform::windows, locale);
      // Both checks work in two directions: a label without a recovery fails just as a recovery
      // without a label does. free_space and retry come with a label but no target.
      EXPECT_EQ(info.action_label.empty(), info.recovery == Recovery::none) << info.code;
      EXPECT_EQ(info.settings_target.has_value(), info.recovery == Recovery::open_settings)
          << info.code;
    }
  }
  // The recovery is free_space, yet the label is the retry text shared with AUD_002 and GEN_001.
  EXPECT_EQ(error_info(ErrorCode::STO_001, Platform::macos, Locale::en).action_label, "Try again");
}

TEST(ErrorInfo, EverythingButTheTextsIsTheSameInEveryLanguage) {
  for (ErrorCode code : names::values<ErrorCode>()) {
    const ErrorInfo en = error_info(code, Platform::macos, Locale::en);
    for (Locale locale : kLocales) {
      const ErrorInfo other = error_info(code, Platform::macos, locale);
      EXPECT_EQ(other.code, en.code);
      EXPECT_EQ(other.severity, en.severity);
      EXPECT_EQ(other.recovery, en.recovery);
      EXPECT_EQ(other.settings_target, en.settings_target);
      EXPECT_EQ(other.result_preserved, en.result_preserved);
      if (locale != Locale::en) {
        EXPECT_NE(other.title, en.title) << en.code;
      }
    }
  }
}

TEST(ErrorInfo, SharedActionLabelsAreOneTextPerLanguage) {
  for (Locale locale : kLocales) {
    const auto label = [&](ErrorCode c) {
      return error_info(c, Platform::macos, locale).action_label;
    };
    EXPECT_EQ(label(ErrorCode::AUD_002), label(ErrorCode::GEN_001));
    EXPECT_EQ(label(ErrorCode::AUD_002), label(ErrorCode::STO_001));
    // Both codes open settings but with different targets, microphone and accessibility; the label
    // must not depend on the target.
    EXPECT_EQ(label(ErrorCode::AUD_001), label(ErrorCode::INS_003));
    EXPECT_EQ(label(ErrorCode::REC_002), label(ErrorCode::NET_002));
  }
}

}  // namespace
}  // namespace quendrile::copy
