/*
 * Answers questions about a note from its contents, such as whether it needs consent, how long its
 * audio lasts and what its transcript says, and compares whole notes. Nothing here changes the
 * note.
 */
#include "core/note/note.h"

#include <limits>

#include "core/unicode/white_space.h"

namespace quendrile::note {
bool origin_needs_consent(Origin origin) {
  return origin == Origin::Call || origin == Origin::Meeting || origin == Origin::Ambient;
}

bool is_derived(const Note& note) {
  for (const Link& link : note.links) {
    if (link.kind() == Link::Kind::DerivedFrom) return true;
  }
  return false;
}

std::uint64_t duration_ms(const Note& note) {
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  std::uint64_t total = 0;
  for (const AudioChunk& chunk : note.audio) {
    // Saturates at kMax instead of wrapping; total never exceeds kMax, so the subtraction cannot
    // underflow.
    if (chunk.duration_ms > kMax - total) return kMax;
    total += chunk.duration_ms;
  }
  return total;
}

std::string text_from_transcript(const Note& note) {
  std::string out;
  for (const Segment& segment : note.transcript) {
    const std::string_view text = unicode::trim_white_space(segment.text);
    if (text.empty()) continue;
    // The space is added only between kept pieces, so " a ", "" and "b" give "a b".
    if (!out.empty()) out += ' ';
    out += text;
  }
  return out;
}

}  // namespace quendrile::note

namespace quendrile::note {

bool operator==(const Note& a, const Note& b) {
  // The field counts must match before the loop below, which advances ib once per field of `a` and
  // would otherwise run past the end of b.fields.
  if (!(a.id == b.id && a.schema == b.schema && a.origin == b.origin &&
        a.created_at == b.created_at && a.updated_at == b.updated_at &&
        a.deleted_at == b.deleted_at && a.title == b.title && a.text == b.text &&
        a.audio == b.audio && a.transcript == b.transcript && a.meta == b.meta &&
        a.links == b.links && a.tags == b.tags && a.fields.size() == b.fields.size())) {
    return false;
  }
  auto ib = b.fields.begin();
  for (const auto& [key, value] : a.fields) {
    if (key != ib->first || !json::equal(value, ib->second)) return false;
    ++ib;
  }
  return true;
}

}  // namespace quendrile::note
