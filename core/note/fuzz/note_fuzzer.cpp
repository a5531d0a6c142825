// Reads arbitrary text as a note; whatever reads must write back and read again
// to the same note through both the text form and the tree form.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/note/note.h"
#include "core/note/validate.h"

namespace {

using quendrile::note::Note;

bool finite_confidences(const Note& note) {
  for (const auto& segment : note.transcript) {
    if (segment.conf && !std::isfinite(*segment.conf)) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  Note note;
  try {
    note = Note::from_json(text);
  } catch (const quendrile::json::Error&) {
    return 0;
  }
  (void)quendrile::note::validate(note);
  (void)quendrile::note::text_from_transcript(note);
  if (!finite_confidences(note)) return 0;  // written as null, read back as absent
  if (!(Note::from_json(quendrile::note::to_json(note)) == note)) std::abort();
  if (!(Note::from_tree(quendrile::note::to_tree(note)) == note)) std::abort();
  return 0;
}
