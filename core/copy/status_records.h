// The live-status, menu and notice records of the readiness plan answer: one text member per
// key of their copy tables, written in table order.
#pragma once

#include <string>
#include <vector>

#include "core/copy/locale.h"
#include "core/json/record.h"
#include "core/settings/platform.h"

namespace quendrile::copy {

struct LiveStatusOut {
  std::vector<std::string> texts;  // one per live-status key, in table order
  static const json::Record<LiveStatusOut>& json_record();
  static LiveStatusOut of(Locale locale, Platform platform = Platform::macos);
  friend bool operator==(const LiveStatusOut&, const LiveStatusOut&) = default;
};

struct MenuOut {
  std::vector<std::string> texts;  // one per menu key, in table order
  static const json::Record<MenuOut>& json_record();
  static MenuOut of(Locale locale, Platform platform = Platform::macos);
  friend bool operator==(const MenuOut&, const MenuOut&) = default;
};

struct NoticeOut {
  std::vector<std::string> texts;  // one per notice key, in table order
  static const json::Record<NoticeOut>& json_record();
  static NoticeOut of(Locale locale, Platform platform = Platform::macos);
  friend bool operator==(const NoticeOut&, const NoticeOut&) = default;
};

}  // namespace quendrile::copy
