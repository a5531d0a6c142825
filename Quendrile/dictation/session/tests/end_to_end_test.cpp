// The main road with real parts: spoken English from a WAV file through the capture (fed by
// the audio input double), the real Whisper recogniser on a generated scripted model, the
// core's clean-up through its C functions, and an insertion double recording what is typed.
#include <gtest/gtest.h>

#include <filesystem>

#include "Quendrile/dictation/engines/audio_capture.h"
#include "Quendrile/dictation/engines/tests/fixtures.h"
#include "Quendrile/dictation/engines/whisper_recognizer.h"
#include "Quendrile/dictation/session/capture_adapter.h"
#include "Quendrile/dictation/session/core_adapters.h"
#include "Quendrile/dictation/session/dictation_session.h"
#include "platform/audio/fake/fake_audio_input.h"
#include "platform/audio/fake/fake_input_devices.h"
#include "platform/audio/wav_file.h"
#include "platform/dispatch/main_queue.h"
#include "platform/dispatch/manual_queue.h"
#include "platform/dispatch/serial_queue.h"
#include "platform/services/fake/fake_services.h"

namespace quendrile::dictation {
namespace {

using platform::AudioFormat;
using platform::SampleType;

TEST(DictationEndToEnd, SpokenEnglishIsRecognisedCleanedAndInserted) {
  dispatch::ManualQueue main{"main"};
  // The pipeline runs on a background thread that is joined before the main queue goes.
  dispatch::SerialQueue global{"global", dispatch::QualityOfService::userInitiated};
  dispatch::ScopedMainQueue scope(main, &global);

  // A model that hears "the the quick brown fox", a stutter the clean-up removes.
  const auto model = fixtures::whisperModel("session-scripted-stutter",
                                            {"--mode", "scripted", "--lang", "en", "--text",
                                             "the the quick brown fox", "--end-ts", "3.0"});
  const std::vector<float> spoken = fixtures::speech("the quick brown fox");
  const auto wavPath = fixtures::folder() / "session-end-to-end.wav";
  platform::writeWav(wavPath,
                     {AudioFormat{16000, 1, SampleType::float32}, platform::toFloatBytes(spoken)});
  const platform::WavAudio wav = platform::readWav(wavPath);

  auto input = std::make_shared<platform::FakeAudioInput>();
  input->format = wav.format;
  auto devices = std::make_shared<platform::FakeInputDevices>();
  auto keeper = std::make_shared<dispatch::SerialQueue>("keeper");
  auto capture =
      std::make_shared<AudioCapture>(input, devices, platform::makeAudioConverter, keeper);
  auto recognizer = std::make_shared<WhisperRecognizer>(model.string());
  auto inserter = std::make_shared<platform::fake::FakeTextInserter>();
  auto context = std::make_shared<SharedDictationContext>();
  context->update([](DictationContext& c) {
    c.frontApp.provider = [] { return std::string("org.example.Writer"); };
  });
  auto session =
      DictationSession::make(std::make_shared<AudioCaptureAdapter>(capture), recognizer,
                             std::make_shared<CoreCleaner>(context),
                             {std::make_shared<platform::fake::FakeSecureField>(),
                              std::make_shared<platform::fake::FakePermissions>(), inserter},
                             {}, context);
  // Wired as the owner wires it.
  session->updateHooks([&](auto& hooks) { hooks.classifyCommand = CoreCommands::classify; });
  session->updateHooks([&](auto& hooks) {
    hooks.expandSnippet = [context](const std::string& text, const std::string&) {
      std::optional<DictationSession::SnippetExpansion> answer;
      if (auto expansion = CoreSnippets::expand(text, context->snapshot()->snippetRules)) {
        answer = DictationSession::SnippetExpansion{expansion->text, expansion->fired};
      }
      return answer;
    };
  });
  std::vector<std::string> heard;
  session->setOnStateChange([&](const SessionState& state) { heard.emplace_back(state.word()); });

  session->begin();
  ASSERT_TRUE(session->state().is(SessionState::Kind::listening));
  input->deliver(wav, 320);
  bool done = false;
  session->end([&] { done = true; });
  ASSERT_TRUE(main.runUntil([&] { return done; }, std::chrono::seconds(120)));

  ASSERT_TRUE(session->state().is(SessionState::Kind::finished))
      << session->state().word()
      << (session->state().is(SessionState::Kind::failed) ? session->state().failureMessage() : "");
  const auto& finished = session->state().finishedPayload();
  EXPECT_EQ(finished.text, "the quick brown fox");
  EXPECT_EQ(finished.outcome, InsertionOutcome::inserted());
  EXPECT_EQ(
      inserter->insertCalls(),
      (std::vector<platform::fake::FakeTextInserter::InsertCall>{{"the quick brown fox", true}}));
  EXPECT_EQ(heard, (std::vector<std::string>{"listening", "processing", "finished"}));
  EXPECT_EQ(session->lastRoute(), DictationRoute::local);
  EXPECT_EQ(session->lastRaw(), "the the quick brown fox");
  ASSERT_TRUE(session->lastCleanup().has_value());
  EXPECT_EQ(session->lastCleanup()->polished, "the quick brown fox");
  ASSERT_TRUE(session->lastInsertion().has_value());
  EXPECT_EQ(session->lastInsertion()->app, "org.example.Writer");

  // The clean-up can be taken back: the recognised words replace the cleaned ones.
  EXPECT_TRUE(session->undoCleanup());
  EXPECT_EQ(inserter->replaceCalls(), (std::vector<platform::fake::FakeTextInserter::ReplaceCall>{
                                          {19, "the the quick brown fox"}}));
  session->cancel();
}

}  // namespace
}  // namespace quendrile::dictation
