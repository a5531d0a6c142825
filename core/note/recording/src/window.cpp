/*
 * Maps the window and diarization structs to and from JSON and derives receipts from them. Each
 * type has one json_record() that ties JSON keys to members, and deserialize, serialize and
 * to_tree all go through it, so reading and writing share one list of keys. A receipt hashes the
 * text that serialize writes, so changing the keys of a window or a diarization result also
 * changes its receipts. The records are static and built on first use; calls share no other state.
 */
#include "core/note/recording/window.h"

#include "core/note/recording/sha256.h"

namespace quendrile::note::local_recording {
namespace {

using json::ArrayForm;
using json::UnknownMembers;

// Passed to all four records so they agree, though it only concerns WindowSegment, whose speaker
// and channel are the only optional members here.
constexpr auto kAbsentAsNull = json::AbsentMembers::Null;

// R must offer a static json_record(). Nothing is caught here, so an error raised while reading
// reaches the caller of deserialize.
template <class R>
R read_held(const json::Held& value) {
  return R::json_record().from_held(value);
}

}  // namespace

const json::Record<WindowSegment>& WindowSegment::json_record() {
  // A function-local static is built once, on the first call, even with several threads, and the
  // returned reference stays valid until the program ends. Speaker and channel are optional
  // because a window's segments must arrive without them, while build_transcript fills in the
  // speaker later.
  static const auto record = json::Record<WindowSegment>("WindowSegment", UnknownMembers::Refuse,
                                                         ArrayForm::EveryPosition, kAbsentAsNull)
                                 .required("id", &WindowSegment::id)
                                 .required("startMs", &WindowSegment::start_ms)
                                 .required("endMs", &WindowSegment::end_ms)
                                 .required("text", &WindowSegment::text)
                                 .optional("speaker", &WindowSegment::speaker)
                                 .optional("channel", &WindowSegment::channel);
  return record;
}

const json::Record<Window>& Window::json_record() {
  // The chain names keys and members only. Value rules, such as schema being 1, are left to
  // window_problem, so a window that reads without error is not yet an accepted one.
  static const auto record = json::Record<Window>("Window", UnknownMembers::Refuse,
                                                  ArrayForm::EveryPosition, kAbsentAsNull)
                                 .required("schema", &Window::schema)
                                 .required("recordingId", &Window::recording_id)
                                 .required("audioSha256", &Window::audio_sha256)
                                 .required("sourceVersion", &Window::source_version)
                                 .required("algorithmVersion", &Window::algorithm_version)
                                 .required("modelVersion", &Window::model_version)
                                 .required("sampleRate", &Window::sample_rate)
                                 .required("startSample", &Window::start_sample)
                                 .required("nextSample", &Window::next_sample)
                                 .required("totalSamples", &Window::total_samples)
                                 .required("done", &Window::done)
                                 .required("language", &Window::language)
                                 .required("boundary", &Window::boundary)
                                 .required("segments", &Window::segments)
                                 .required("diarization", &Window::diarization);
  return record;
}

const json::Record<DiarizationTurn>& DiarizationTurn::json_record() {
  static const auto record =
      json::Record<DiarizationTurn>("DiarizationTurn", UnknownMembers::Refuse,
                                    ArrayForm::EveryPosition, kAbsentAsNull)
          .required("startMs", &DiarizationTurn::start_ms)
          .required("endMs", &DiarizationTurn::end_ms)
          .required("speaker", &DiarizationTurn::speaker);
  return record;
}

const json::Record<DiarizationResult>& DiarizationResult::json_record() {
  // There is no sample rate among the keys; the turns are in milliseconds while the total is in
  // samples.
  static const auto record =
      json::Record<DiarizationResult>("DiarizationResult", UnknownMembers::Refuse,
                                      ArrayForm::EveryPosition, kAbsentAsNull)
          .required("schema", &DiarizationResult::schema)
          .required("recordingId", &DiarizationResult::recording_id)
          .required("audioSha256", &DiarizationResult::audio_sha256)
          .required("sourceVersion", &DiarizationResult::source_version)
          .required("algorithmVersion", &DiarizationResult::algorithm_version)
          .required("modelVersion", &DiarizationResult::model_version)
          .required("totalSamples", &DiarizationResult::total_samples)
          .required("turns", &DiarizationResult::turns);
  return record;
}

WindowSegment WindowSegment::deserialize(const json::Held& value) {
  return read_held<WindowSegment>(value);
}
Window Window::deserialize(const json::Held& value) { return read_held<Window>(value); }
DiarizationTurn DiarizationTurn::deserialize(const json::Held& value) {
  return read_held<DiarizationTurn>(value);
}
DiarizationResult DiarizationResult::deserialize(const json::Held& value) {
  return read_held<DiarizationResult>(value);
}

std::string serialize(const Window& window) { return Window::json_record().to_text(window); }
std::string serialize(const WindowSegment& segment) {
  return WindowSegment::json_record().to_text(segment);
}
std::string serialize(const DiarizationResult& result) {
  return DiarizationResult::json_record().to_text(result);
}
std::string serialize(const DiarizationTurn& turn) {
  return DiarizationTurn::json_record().to_text(turn);
}

// The hash covers the text written again from the struct, not the bytes received, so two inputs
// that read into the same window get the same receipt whatever their spacing.
std::string receipt(const Window& window) { return sha256_hex(serialize(window)); }
std::string receipt(const DiarizationResult& result) { return sha256_hex(serialize(result)); }

json::Tree to_tree(const WindowSegment& segment) {
  return WindowSegment::json_record().to_tree(segment);
}

}  // namespace quendrile::note::local_recording
