/*
 * Keeps one text per fallback key, in two sequences matched by index: texts_[i] belongs to
 * keys_[i]. Both constructors must therefore add exactly one text per key.
 */
#include "interface/native/copy_texts.h"

#include <stdexcept>

namespace quendrile::native {

CopyTexts::CopyTexts(std::span<const CopyFallback> keys) : keys_(keys) {
  texts_.reserve(keys.size());
  for (const CopyFallback& key : keys) texts_.emplace_back(key.text);
}

CopyTexts::CopyTexts(std::span<const CopyFallback> keys, const MemberReader& members)
    : keys_(keys) {
  texts_.reserve(keys.size());
  for (const CopyFallback& key : keys) texts_.push_back(members.text(key.key, key.text));
}

// Linear search; the first match wins and an unknown key throws instead of giving an empty text.
const std::string& CopyTexts::text(std::string_view key) const {
  for (std::size_t i = 0; i < keys_.size(); ++i) {
    if (keys_[i].key == key) return texts_[i];
  }
  throw std::out_of_range("no copy text " + std::string(key));
}

std::map<std::string, std::string> CopyTexts::toMap() const {
  std::map<std::string, std::string> map;
  // emplace keeps the first entry of a repeated key, in agreement with text().
  for (std::size_t i = 0; i < keys_.size(); ++i) map.emplace(keys_[i].key, texts_[i]);
  return map;
}

}  // namespace quendrile::native
