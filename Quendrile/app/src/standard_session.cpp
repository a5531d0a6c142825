/*
 * Builds a factory that joins the shared platform parts with a recogniser and context given later,
 * and makes a dictation session from them. The parts are checked once, up front, so the factory
 * itself holds no null input or device list.
 */
#include "Quendrile/app/standard_session.h"

#include <stdexcept>

#include "Quendrile/dictation/engines/audio_capture.h"
#include "Quendrile/dictation/session/capture_adapter.h"
#include "Quendrile/dictation/session/core_adapters.h"

namespace quendrile::app {

SessionMaker standardSessionMaker(StandardSessionParts parts) {
  if (!parts.input || !parts.devices) {
    throw std::invalid_argument("A dictation session needs an audio input and its device list");
  }
  // The lambda keeps its own copy of the parts, so it can outlive this call, and the captures it
  // makes share one input and one device list.
  return [parts](std::shared_ptr<dictation::Recognizer> recognizer,
                 std::shared_ptr<const dictation::SharedDictationContext> context) {
    auto capture = std::make_shared<dictation::AudioCapture>(parts.input, parts.devices);
    return dictation::DictationSession::make(
        std::make_shared<dictation::AudioCaptureAdapter>(std::move(capture)), std::move(recognizer),
        std::make_shared<dictation::CoreCleaner>(context), parts.services, {}, context);
  };
}

}  // namespace quendrile::app
