// The tabs of the general settings pane, in their order, with the names used in element keys
// and the texts that label them.
#pragma once

#include <QString>
#include <array>
#include <string_view>

namespace quendrile::screens {

enum class SettingsCategory { dictation, text, device, appearance, account, connections };

inline constexpr std::array<SettingsCategory, 6> kSettingsCategories{
    SettingsCategory::dictation,  SettingsCategory::text,    SettingsCategory::device,
    SettingsCategory::appearance, SettingsCategory::account, SettingsCategory::connections};

inline constexpr std::array<std::string_view, 6> kSettingsCategoryNames{
    "dictation", "text", "device", "appearance", "account", "connections"};

inline QString settingsCategoryName(SettingsCategory category) {
  const std::string_view name = kSettingsCategoryNames[static_cast<std::size_t>(category)];
  return QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()));
}

// The label of each tab. The last tab reads the shell's "advanced" text when the plan gives a
// non-empty one, else the connections title (see connectionsLabel).
struct SettingsCategoryLabels {
  QString dictation;
  QString text;
  QString device;
  QString appearance;
  QString account;
  QString connections;

  const QString& of(SettingsCategory category) const;
  static QString connectionsLabel(const QString& advanced, const QString& connectionsTitle) {
    return advanced.isEmpty() ? connectionsTitle : advanced;
  }
};

inline const QString& SettingsCategoryLabels::of(SettingsCategory category) const {
  switch (category) {
    case SettingsCategory::dictation:
      return dictation;
    case SettingsCategory::text:
      return text;
    case SettingsCategory::device:
      return device;
    case SettingsCategory::appearance:
      return appearance;
    case SettingsCategory::account:
      return account;
    case SettingsCategory::connections:
      break;
  }
  return connections;
}

}  // namespace quendrile::screens
