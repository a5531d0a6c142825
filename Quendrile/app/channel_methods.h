// The methods the dictation channel serves, one table per family; the bridge looks a call's
// name up in them, with exact case, and answers not implemented when no table has it.
#pragma once

#include <span>
#include <string_view>

#include "Quendrile/app/channel_arguments.h"
#include "platform/channel/messenger.h"

namespace quendrile::app {

class DictationBridge;

struct ChannelMethod {
  std::string_view name;
  void (*run)(DictationBridge& bridge, const ChannelArguments& arguments, channel::Result result);
};

// Vocabulary, snippets, replacements, cloud clients, insertion, cues, voice bar, menu,
// language, processing, shortcuts, trigger, microphone and the current dictation.
std::span<const ChannelMethod> dictationMethods();
// Data folder, status, engines, the Qwen model, permissions, links, relaunch, launch at login
// and the backup panels.
std::span<const ChannelMethod> systemMethods();
// Meeting recordings: capture, joining, window transcription, speakers, reveal and playback.
std::span<const ChannelMethod> recordingMethods();

// The method of that exact name, or nothing.
const ChannelMethod* findChannelMethod(std::string_view name);

}  // namespace quendrile::app
