/*
 * Pure text helpers for settings values. Overrides are picked out of native rows as key and value
 * pairs, changed by key, and written as key=value items joined by semicolons. Recent devices are
 * kept as one comma-separated text that is parsed into names and, after a pick, written again with
 * the pick in front. Splitting keeps empty pieces, so the callers that want none trim and drop
 * them.
 */
#include "interface/state/settings_texts.h"

#include <QString>
#include <algorithm>

namespace quendrile::ui::state {

namespace {

// The separator goes between items only: an empty list gives an empty text and a single item comes
// back unchanged.
std::string joined(const std::vector<std::string>& items, char separator) {
  std::string out;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += separator;
    out += items[i];
  }
  return out;
}

}  // namespace

std::vector<OverridePair> overriddenAppContext(const std::vector<native::AppContextRow>& rows) {
  std::vector<OverridePair> pairs;
  for (const auto& row : rows) {
    if (row.overridden) pairs.emplace_back(row.bundleId, row.category);
  }
  return pairs;
}

std::vector<OverridePair> overriddenTones(const std::vector<native::ToneRow>& rows) {
  std::vector<OverridePair> pairs;
  for (const auto& row : rows) {
    if (row.overridden) pairs.emplace_back(row.category, row.tone);
  }
  return pairs;
}

// Works on its own copy of the pairs, so the caller's list changes only if the result is assigned
// back. A known key keeps its place: a=1, b=2 with a set to 3 gives a=3, b=2. A new key goes to
// the end.
std::vector<OverridePair> withOverride(std::vector<OverridePair> pairs, const std::string& key,
                                       const std::string& value) {
  const auto found = std::find_if(pairs.begin(), pairs.end(),
                                  [&](const OverridePair& pair) { return pair.first == key; });
  if (found != pairs.end()) {
    found->second = value;
  } else {
    pairs.emplace_back(key, value);
  }
  return pairs;
}

std::string overrideText(const std::vector<OverridePair>& pairs) {
  std::vector<std::string> items;
  for (const auto& [key, value] : pairs) items.push_back(key + "=" + value);
  return joined(items, ';');
}

std::vector<std::string> recentDevices(const std::string& stored) {
  std::vector<std::string> devices;
  for (const std::string& part : splitText(stored, ',')) {
    std::string name = trimmedText(part);
    // Blank pieces and "system" are left out: "Desk mic, ,system,USB" gives Desk mic and USB.
    if (!name.empty() && name != "system") devices.push_back(std::move(name));
  }
  return devices;
}

std::string recentDevicesAfterPick(const std::vector<std::string>& recent,
                                   const std::string& device) {
  // The pick goes first and its older mention is skipped, so it moves instead of appearing twice.
  // The limit of four includes the pick: choosing C from A,B,C,D gives C,A,B,D, and choosing E
  // gives E,A,B,C.
  std::vector<std::string> devices{device};
  for (const auto& name : recent) {
    if (name != device && devices.size() < 4) devices.push_back(name);
  }
  return joined(devices, ',');
}

std::string backupFileName(const QDate& localDate) {
  return "Quendrile-" + localDate.toString(QStringLiteral("yyyyMMdd")).toStdString() + ".json";
}

std::vector<std::string> splitText(std::string_view text, char separator) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = text.find(separator, start);
    // With no further separator, npos as the count takes the rest of the text. "a,,b" gives three
    // parts, the middle one empty, and an empty text gives one empty part, so the result has at
    // least one element.
    parts.emplace_back(text.substr(start, end == std::string_view::npos ? end : end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return parts;
}

std::string trimmedText(std::string_view text) {
  // Going through QString makes the trimming follow Unicode white space, not just the ASCII kind.
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()))
      .trimmed()
      .toStdString();
}

}  // namespace quendrile::ui::state
