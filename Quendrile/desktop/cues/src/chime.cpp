/*
 * Plays the sound that belongs to a cue, reading the sound files the first time one is needed.
 * While feedback is off, play() returns before touching the files.
 */
#include "Quendrile/desktop/cues/chime.h"

#include <cstring>

#include "platform/audio/wav_file.h"

namespace quendrile::desktop {

Chime::Chime(platform::SoundPlayer& player, std::filesystem::path soundFolder)
    : player_(player), folder_(std::move(soundFolder)) {}

void Chime::play(FeedbackCue cue) {
  // An absent setting differs from true as well, so nothing sounds until the setting has arrived.
  if (setting != true) return;
  const auto& sounds = bank();
  if (auto found = sounds.find(cue); found != sounds.end()) player_.play(found->second);
}

const std::map<FeedbackCue, std::shared_ptr<const platform::SoundClip>>& Chime::bank() {
  if (bank_) return *bank_;
  // Filled in before loading starts, so the files are read once; a sound missing now stays silent
  // for this object's life.
  bank_.emplace();
  for (FeedbackCue cue : {FeedbackCue::started, FeedbackCue::success, FeedbackCue::attention,
                          FeedbackCue::failure, FeedbackCue::empty}) {
    const auto path = folder_ / (std::string(soundName(cue)) + ".wav");
    try {
      const platform::WavAudio wav = platform::readWav(path);
      // The bytes are copied below as 16-bit samples, so other sample types are passed over, as
      // are empty files.
      if (wav.format.sampleType != platform::SampleType::int16 || wav.frames() == 0) continue;
      auto clip = std::make_shared<platform::SoundClip>();
      clip->sampleRate = static_cast<std::uint32_t>(wav.format.sampleRate);
      clip->channels = wav.format.channels;
      // Counts samples over all channels, two bytes each: 8820 bytes give 4410.
      clip->samples.resize(wav.bytes.size() / sizeof(std::int16_t));
      std::memcpy(clip->samples.data(), wav.bytes.data(), clip->samples.size() * 2);
      (*bank_)[cue] = std::move(clip);
    } catch (const std::exception&) {
      // A missing or unreadable sound silences its cue only.
    }
  }
  return *bank_;
}

std::filesystem::path builtSoundFolder() { return QUENDRILE_SOUND_FOLDER; }

}  // namespace quendrile::desktop
