/*
 * Answers lookups for the shell and keyboard texts, the path to a system settings page, and the
 * list of dictation languages. The copy functions hand a row list to column, which narrows it to
 * one locale and platform. Settings paths and language names come from small tables in this file
 * instead, because they depend on a target or need no translation.
 */
#include "core/copy/shell.h"

#include <array>

#include "core/copy/src/shared_texts.h"

namespace quendrile::copy {
namespace {

struct PathRow {
  SettingsTarget target;
  Platform platform;
  Texts text;  // empty where the language has no text for this place
};

// clang-format off
constexpr std::array<PathRow, 6> kPaths = {{
    {SettingsTarget::microphone, Platform::macos, {"System Settings › Privacy & Security › Microphone", "시스템 설정 › 개인정보 보호 및 보안 › 마이크", "Ajustes del Sistema › Privacidad y seguridad › Micrófono", "システム設定 › プライバシーとセキュリティ › マイク", "系统设置 › 隐私与安全性 › 麦克风"}},
    {SettingsTarget::microphone, Platform::windows, {"Settings › Privacy & security › Microphone", "설정 › 개인 정보 및 보안 › 마이크", "", "", ""}},
    {SettingsTarget::accessibility, Platform::macos, {"System Settings › Privacy & Security › Accessibility", "시스템 설정 › 개인정보 보호 및 보안 › 손쉬운 사용", "Ajustes del Sistema › Privacidad y seguridad › Accesibilidad", "システム設定 › プライバシーとセキュリティ › アクセシビリティ", "系统设置 › 隐私与安全性 › 辅助功能"}},
    {SettingsTarget::input_monitoring, Platform::macos, {"System Settings › Privacy & Security › Input Monitoring", "시스템 설정 › 개인정보 보호 및 보안 › 입력 모니터링", "Ajustes del Sistema › Privacidad y seguridad › Monitorización de los dispositivos de entrada", "システム設定 › プライバシーとセキュリティ › 入力監視", "系统设置 › 隐私与安全性 › 输入监控"}},
    {SettingsTarget::keyboard_full_access, Platform::ios, {"Settings › Quendrile › Keyboards › Quendrile › Allow Full Access", "설정 › Quendrile › 키보드 › Quendrile › 전체 접근 허용", "Ajustes › Quendrile › Teclados › Quendrile › Permitir acceso total", "設定 › Quendrile › キーボード › Quendrile › フルアクセスを許可", "设置 › Quendrile › 键盘 › Quendrile › 允许完全访问"}},
    {SettingsTarget::keyboards, Platform::android, {"Settings › System › Languages & input › On-screen keyboard", "설정 › 시스템 › 언어 및 입력 › 화면 키보드", "", "", ""}},
}};

// clang-format on

// Each language's own name, the same in every locale.
constexpr std::array<LanguageOption, 5> kLanguages = {{
    {"en", "English"},
    {"ko", "한국어"},
    {"es", "Español"},
    {"ja", "日本語"},
    {"zh", "中文"},
}};

}  // namespace

// Callers that name no platform get the macOS wording, such as "Open in Mail" where the row's
// other set says "Open in your mail app".
CopyTable shell_copy(Locale locale) { return shell_copy(locale, Platform::macos); }
CopyTable shell_copy(Locale locale, Platform platform) {
  return column(shell_rows(), locale, platform);
}
// The macOS default matters for qd.hardware, which names the Option key in one set of texts and
// the Alt key in the other.
CopyTable keyboard_copy(Locale locale) { return keyboard_copy(locale, Platform::macos); }
CopyTable keyboard_copy(Locale locale, Platform platform) {
  return column(keyboard_rows(), locale, platform);
}
CopyTable keyboard_key_labels(Locale locale) {
  return keyboard_key_labels(locale, Platform::macos);
}
CopyTable keyboard_key_labels(Locale locale, Platform platform) {
  return column(keyboard_key_rows(), locale, platform);
}

// An empty result means there is no path to show, and callers need to handle it. It arises in two
// ways: the target and platform pair has no row, as with accessibility on Windows, or the row
// exists but has no text for the language, as with the Windows microphone path in Spanish. No
// fallback to English is made.
std::string_view settings_path(SettingsTarget target, Platform platform, Locale locale) {
  for (const PathRow& row : kPaths) {
    if (row.target == target && row.platform == platform) return row.text[locale.index()];
  }
  return {};
}

// Returns six entries with "auto" first, followed by the five languages in table order. Only the
// "auto" label changes with the locale; a speaker can find their own language whatever the
// interface language is.
std::vector<LanguageOption> language_options(Locale locale) {
  std::vector<LanguageOption> out;
  out.reserve(1 + kLanguages.size());
  out.push_back({"auto", kAutoDetectLabel[locale.index()]});
  out.insert(out.end(), kLanguages.begin(), kLanguages.end());
  return out;
}

}  // namespace quendrile::copy
