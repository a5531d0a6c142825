// The application's licence notices: sources registered once per run of the interface, each
// yielding entries (a package name and its paragraphs) when the licence page collects them.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <string>
#include <vector>

namespace quendrile::native {

struct LicenceEntry {
  QString package;
  QStringList paragraphs;

  // The paragraphs joined by a blank line.
  QString text() const { return paragraphs.join(QStringLiteral("\n\n")); }
  friend bool operator==(const LicenceEntry&, const LicenceEntry&) = default;
};

// Reads its notices when asked; a source that cannot read them answers no entries.
using LicenceSource = std::function<std::vector<LicenceEntry>()>;

// Lives as long as the interface's root (across boots). Interface thread only.
class LicenceRegistry {
 public:
  // Adds `source` under `key`; a key already registered keeps its first source (false).
  bool add(const std::string& key, LicenceSource source);
  bool contains(const std::string& key) const;
  std::size_t size() const { return sources_.size(); }
  // Every source's entries, sources in the order they were added.
  std::vector<LicenceEntry> collect() const;

 private:
  struct Registered {
    std::string key;
    LicenceSource source;
  };
  std::vector<Registered> sources_;
};

}  // namespace quendrile::native
