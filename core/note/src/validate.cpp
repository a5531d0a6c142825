/*
 * Checks a note against the rules for schema, consent, audio hashes and content, in that order,
 * and words a failure in Korean. validate returns the first broken rule, or nothing when the note
 * passes.
 */
#include "core/note/validate.h"

#include <string_view>

#include "core/unicode/white_space.h"

namespace quendrile::note {
namespace {

// Joins several lambdas into one callable, so a reason type that no lambda accepts fails to
// compile.
template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

}  // namespace

std::string NoteError::message() const {
  // std::visit needs one result type, so each lambda must return std::string, not a bare literal.
  return std::visit(
      Overloaded{
          [](const UnknownSchema& e) {
            return "노트 스키마 v" + std::to_string(e.schema) + " 를 이 빌드(v" +
                   std::to_string(e.known) + ")는 모른다";
          },
          [](const ConsentRequired& e) {
            return std::string(names::of(e.origin)) + " 노트는 동의 기록 없이 만들 수 없다";
          },
          [](const AudioChunkWithoutHash& e) { return "오디오 청크 " + e.key + " 에 해시가 없다"; },
          [](const Empty&) { return std::string("빈 노트 — 오디오·전사·본문이 모두 없다"); },
      },
      reason);
}

std::optional<NoteError> validate(const Note& note) {
  // Older schema numbers pass; only newer ones are refused.
  if (note.schema > SCHEMA_VERSION) {
    return NoteError{NoteError::UnknownSchema{note.schema, SCHEMA_VERSION}};
  }
  if (origin_needs_consent(note.origin) && note.meta.consent.empty()) {
    return NoteError{NoteError::ConsentRequired{note.origin}};
  }
  // Audio is content enough: once every chunk has a hash, transcript and text are not examined.
  if (!note.audio.empty()) {
    for (const AudioChunk& chunk : note.audio) {
      if (unicode::is_blank(chunk.sha256))
        return NoteError{NoteError::AudioChunkWithoutHash{chunk.key}};
    }
    return std::nullopt;
  }
  if (!note.transcript.empty()) return std::nullopt;
  if (unicode::is_blank(note.text)) return NoteError{NoteError::Empty{}};
  return std::nullopt;
}

}  // namespace quendrile::note
