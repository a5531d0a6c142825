/*
 * Keeps a list of licence sources under unique keys and runs them on request to gather their
 * entries.
 */
#include "interface/native/licence_registry.h"

#include <utility>

namespace quendrile::native {

// The first source under a key stays; a repeat is refused with false.
bool LicenceRegistry::add(const std::string& key, LicenceSource source) {
  if (contains(key)) return false;
  sources_.push_back({key, std::move(source)});
  return true;
}

bool LicenceRegistry::contains(const std::string& key) const {
  for (const Registered& each : sources_) {
    if (each.key == key) return true;
  }
  return false;
}

// Sources run anew on each call, in the order they were added.
std::vector<LicenceEntry> LicenceRegistry::collect() const {
  std::vector<LicenceEntry> entries;
  for (const Registered& each : sources_) {
    std::vector<LicenceEntry> some = each.source();
    entries.insert(entries.end(), std::make_move_iterator(some.begin()),
                   std::make_move_iterator(some.end()));
  }
  return entries;
}

}  // namespace quendrile::native
