// The stored text forms the settings writes build: the per-application category and
// per-category tone overrides, the recent input devices and the backup file's offered name.
#pragma once

#include <QDate>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "interface/native/store_records.h"

namespace quendrile::ui::state {

// One override: a key (bundle id or category) and its value (category or tone).
using OverridePair = std::pair<std::string, std::string>;

// The overridden rows in row order.
std::vector<OverridePair> overriddenAppContext(const std::vector<native::AppContextRow>& rows);
std::vector<OverridePair> overriddenTones(const std::vector<native::ToneRow>& rows);

// Sets the key's value: an existing key keeps its place, a new key goes last.
std::vector<OverridePair> withOverride(std::vector<OverridePair> pairs, const std::string& key,
                                       const std::string& value);

// "key=value" items joined by ";".
std::string overrideText(const std::vector<OverridePair>& pairs);

// The recent input devices of the stored text: split at ",", trimmed, without empty parts
// and without "system".
std::vector<std::string> recentDevices(const std::string& stored);

// The stored recent devices after picking `device`: first, without its earlier place, at most
// four names, joined by ",".
std::string recentDevicesAfterPick(const std::vector<std::string>& recent,
                                   const std::string& device);

// "Quendrile-YYYYMMDD.json" for the given local date.
std::string backupFileName(const QDate& localDate);

// The parts of a text between separators, empty parts included.
std::vector<std::string> splitText(std::string_view text, char separator);
// The text without the white space around it (Unicode white space).
std::string trimmedText(std::string_view text);

}  // namespace quendrile::ui::state
