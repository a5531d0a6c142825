// The copy records of the readiness plan: live status, menu, notice and settings texts, each
// decodable on its own; an empty map (or no plan at all) gives the complete English copy.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "interface/native/copy_texts.h"
#include "platform/channel/value.h"

namespace quendrile::native {

// One choice of an option list: the settings value and its label.
struct CopyOption {
  std::string value;
  std::string label;
  friend bool operator==(const CopyOption&, const CopyOption&) = default;
};

// One language choice: its code ("auto", "en", ...) and label.
struct LanguageOption {
  std::string code;
  std::string label;
  friend bool operator==(const LanguageOption&, const LanguageOption&) = default;
};

// A record of texts over one fixed key table. Decoding fails with a TypeError when the value is
// no map or a present, non-null member is no text.
template <std::span<const CopyFallback> (*Keys)()>
class TextCopy {
 public:
  const std::string& text(std::string_view key) const { return texts_.text(key); }
  const CopyTexts& texts() const { return texts_; }
  friend bool operator==(const TextCopy&, const TextCopy&) = default;

 protected:
  TextCopy() : texts_(Keys()) {}
  TextCopy(const channel::Value& value, std::string_view record)
      : texts_(Keys(), MemberReader(value, record)) {}

 private:
  CopyTexts texts_;
};

// The live dictation status, the on-screen capsule and the shortcut warnings (42 texts).
class LiveStatusCopy : public TextCopy<liveStatusFallbacks> {
 public:
  LiveStatusCopy() = default;
  static LiveStatusCopy fromJson(const channel::Value& value) { return LiveStatusCopy(value); }

 private:
  explicit LiveStatusCopy(const channel::Value& value) : TextCopy(value, "LiveStatusCopy") {}
};

// The status-item menu, the application menu and the fix-a-word panel (26 texts).
class MenuCopy : public TextCopy<menuFallbacks> {
 public:
  MenuCopy() = default;
  static MenuCopy fromJson(const channel::Value& value) { return MenuCopy(value); }
  // The 26 texts under their keys, as the dictation channel's setMenu sends them.
  std::map<std::string, std::string> toMap() const { return texts().toMap(); }

 private:
  explicit MenuCopy(const channel::Value& value) : TextCopy(value, "MenuCopy") {}
};

// The readiness notices, the model step and the first-sentence trial (22 texts).
class NoticeCopy : public TextCopy<noticeFallbacks> {
 public:
  NoticeCopy() = default;
  static NoticeCopy fromJson(const channel::Value& value) { return NoticeCopy(value); }

 private:
  explicit NoticeCopy(const channel::Value& value) : TextCopy(value, "NoticeCopy") {}
};

// Every text of the settings panes and the screens grown out of them (317 texts), with the
// language, processing, category and tone option lists and the categories a tone applies to.
class SettingsCopy {
 public:
  SettingsCopy();
  // List items that are not maps are skipped; options with an empty value/code or label are
  // dropped; tone_categories keeps its text items.
  static SettingsCopy fromJson(const channel::Value& value);

  const std::string& text(std::string_view key) const { return texts_.text(key); }
  const CopyTexts& texts() const { return texts_; }

  std::vector<LanguageOption> languageOptions;
  std::vector<CopyOption> processingOptions;
  std::vector<CopyOption> appCategoryOptions;
  std::vector<CopyOption> toneOptions;
  std::vector<std::string> toneCategories;

  friend bool operator==(const SettingsCopy&, const SettingsCopy&) = default;

 private:
  CopyTexts texts_;
};

}  // namespace quendrile::native
