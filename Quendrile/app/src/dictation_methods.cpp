// The dictation channel's methods that configure and drive dictation.
#include <array>

#include "Quendrile/app/channel_methods.h"
#include "Quendrile/app/dictation_bridge.h"
#include "Quendrile/dictation/engines/whisper_recognizer.h"
#include "Quendrile/dictation/session/core_adapters.h"
#include "Quendrile/dictation/values/app_context.h"
#include "core/names/names.h"
#include "platform/channel/dictation_arguments.h"

namespace quendrile::app {

using channel::Reply;
using channel::Result;
using channel::Value;
using Args = ChannelArguments;
using Bridge = DictationBridge;

namespace {

// Replaces the whole vocabulary instead of adding to it, so a caller has to send the full list
// each time. The reply is the number of terms stored.
void setVocabulary(Bridge& bridge, const Args& args, Result result) {
  std::vector<std::string> terms = args.textList("terms");
  // Counted before the update, because the lambda moves the list out and its size can't be relied
  // on afterwards.
  const auto count = terms.size();
  bridge.dictationContext().update(
      [&](dictation::DictationContext& context) { context.vocabulary = std::move(terms); });
  result(Value(count));
}

// Replaces all snippet rules with the entries that pass the checks. A bad entry is skipped without
// failing the call, so the reply can be lower than the number sent: three rules, one of them with
// an empty trigger, give 2.
void setSnippets(Bridge& bridge, const Args& args, Result result) {
  std::vector<snippets::SnippetRule> rules;
  for (const auto* entry : args.mapList("rules")) {
    // Returns a pointer into the entry's own map, or null when the key is absent. Nothing is
    // copied until the rule is built, so the pointers must not be kept beyond this pass of the
    // loop.
    const auto find = [entry = entry](const char* key) -> const Value* {
      auto it = entry->find(key);
      return it == entry->end() ? nullptr : &it->second;
    };
    const Value* id = find("id");
    const Value* trigger = find("trigger");
    const Value* body = find("body");
    if (!id || !trigger || !body) continue;
    const auto number = id->int64Value();
    const auto triggerText = trigger->textValue();
    const auto bodyText = body->textValue();
    // A value of the wrong type leaves its optional empty and drops the rule, just as an empty
    // trigger or body does. The dereferences below rely on this test.
    if (!number || !triggerText || triggerText->empty() || !bodyText || bodyText->empty()) continue;
    rules.push_back({*number, *triggerText, *bodyText});
  }
  const auto count = rules.size();
  bridge.dictationContext().update(
      [&](dictation::DictationContext& context) { context.snippetRules = std::move(rules); });
  result(Value(count));
}

// Replaces all pairs. `from` must be non-empty text, while `to` may be empty: a pair from "um" to
// "" is kept and counted, one from "" to "um" is skipped.
void setReplacements(Bridge& bridge, const Args& args, Result result) {
  std::vector<cleanup::Replacement> pairs;
  for (const auto* entry : args.mapList("pairs")) {
    auto from = entry->find("from");
    auto to = entry->find("to");
    // The two end() tests have to come first, since the later ones dereference the iterators.
    if (from == entry->end() || to == entry->end() || !from->second.isText() ||
        !to->second.isText() || from->second.asText().empty()) {
      continue;
    }
    pairs.push_back(cleanup::Replacement{from->second.asText(), to->second.asText()});
  }
  const auto count = pairs.size();
  bridge.dictationContext().update(
      [&](dictation::DictationContext& context) { context.replacements = std::move(pairs); });
  result(Value(count));
}

// Stores a new polish client, or none when the shell offers no factory, and hands it to the
// running session. Without a session the stored client waits until finishActivation builds one.
// The reply tells whether a client exists now.
void setPolish(Bridge& bridge, const Args& args, Result result) {
  const auto& make = bridge.ports().shell->makePolishClient;
  bridge.setPolishClient(make ? make(args.text("url").value_or(""), args.text("token").value_or(""),
                                     args.text("preset").value_or(""),
                                     bridge.sharedDictationContext())
                              : nullptr);
  // A hook holds the client it was made with, so the session would go on using the former one
  // unless its hook is replaced. With no client, polishHook gives an empty function, which takes
  // polishing out of the session.
  if (bridge.session)
    bridge.session->updateHooks(
        [&](auto& hooks) { hooks.polish = Bridge::polishHook(bridge.polishClient()); });
  result(Value(bridge.polishClient() != nullptr));
}

// Stores the speech-to-text client and passes it to the running session as its streamer. The reply
// tells whether a client is stored, not whether it is in use: with the qwen engine it can be true
// while the session has no streamer.
void setStt(Bridge& bridge, const Args& args, Result result) {
  const auto& make = bridge.ports().shell->makeSttClient;
  bridge.setSttClient(make ? make(args.text("url").value_or(""), args.text("token").value_or(""))
                           : nullptr);
  if (bridge.session) {
    bridge.session->updateHooks([&](auto& hooks) {
      // The qwen engine runs without a streamer. finishActivation applies the same rule to a new
      // session, so the two places must change together.
      hooks.streamer =
          bridge.settings().localAsrEngine == LocalAsrEngine::qwen ? nullptr : bridge.sttClient();
    });
  }
  result(Value(bridge.sttClient() != nullptr));
}

// Only the exact mode "clipboard" turns pasting off. A missing mode compares unequal to it and
// therefore allows pasting, as does any other text. The reply is read back from the inserter.
void setInsertion(Bridge& bridge, const Args& args, Result result) {
  auto& inserter = *bridge.ports().shell->inserter;
  inserter.setPasteAllowed(args.text("mode") != "clipboard");
  result(Value(inserter.pasteAllowed()));
}

// A missing or non-boolean argument counts as off here, whereas setVoiceBar takes it as on.
void setSoundFeedback(Bridge& bridge, const Args& args, Result result) {
  const bool enabled = args.boolean(channel::dictation::kSetSoundFeedback.key).value_or(false);
  bridge.ports().cues->setSoundEnabled(enabled);
  result(Value(enabled));
}

// Stores the choice before telling the desktop, so a hook that reads the settings finds the new
// value. The reply is true even when the bar is switched off.
void setVoiceBar(Bridge& bridge, const Args& args, Result result) {
  const bool on = args.boolean(channel::dictation::kSetVoiceBar.key).value_or(true);
  bridge.updateSettings([on](BridgeSettings& s) { s.voiceBarEnabled = on; });
  if (bridge.desktopHooks().onVoiceBarEnabled) bridge.desktopHooks().onVoiceBarEnabled(on);
  result(Value(true));
}

// Passes the menu's texts and current picks straight to the desktop hook and stores nothing in the
// settings. The reply is true with or without a hook.
void setMenu(Bridge& bridge, const Args& args, Result result) {
  if (bridge.desktopHooks().onMenu) {
    bridge.desktopHooks().onMenu(args.textMap("copy"), args.textList("languages"),
                                 args.text("language").value_or("auto"),
                                 args.text("processing").value_or("clean"));
  }
  result(Value(true));
}

// Falls back to "en" when no language is given, unlike setMenu, which falls back to "auto". The
// session is given the stored value, so both hold the same language.
void setLanguage(Bridge& bridge, const Args& args, Result result) {
  bridge.updateSettings(
      [&args](BridgeSettings& s) { s.language = args.text("language").value_or("en"); });
  if (bridge.session) bridge.session->setLanguage(bridge.settings().language);
  result(Value(true));
}

// Splits its arguments over two places: the mode goes to the settings and the session, the
// application context and tone to the shared dictation context. The reply names the mode the text
// was parsed into, which shows the caller what is in force.
void setProcessing(Bridge& bridge, const Args& args, Result result) {
  bridge.updateSettings([&args](BridgeSettings& s) {
    s.processing = dictation::parseProcessingMode(args.text("mode"));
  });
  const auto appContext = args.text("appContext").value_or("");
  const auto tone = args.text("tone").value_or("");
  // Runs on each call, also when only a mode was sent. Missing texts become empty ones, so the
  // former application context does not survive a change of mode.
  bridge.dictationContext().update([&](dictation::DictationContext& context) {
    context.appContext = dictation::AppContext::fromTexts(appContext, tone);
  });
  if (bridge.session) bridge.session->setProcessing(bridge.settings().processing);
  result(Value(std::string(names::of(bridge.settings().processing))));
}

// Stores the new hotkey, then stops and starts the registration so that the start runs with it.
// The reply tells whether the dictation shortcut is registered now, so a refused hotkey shows up
// as false.
void setHotkey(Bridge& bridge, const Args& args, Result result) {
  bridge.updateSettings(
      [&args](BridgeSettings& s) { s.hotkeySpec = args.text("hotkey").value_or(""); });
  bridge.stopHotkey();
  bridge.startHotkey();
  result(Value(bridge.ports().shortcuts->dictationRegistered()));
}

// Works as setHotkey does, but restarts only the quick-note shortcut and leaves the dictation one
// alone.
void setQuicknoteHotkey(Bridge& bridge, const Args& args, Result result) {
  bridge.updateSettings(
      [&args](BridgeSettings& s) { s.quicknoteSpec = args.text("hotkey").value_or(""); });
  bridge.stopQuicknoteHotkey();
  bridge.startQuicknoteHotkey();
  result(Value(bridge.ports().shortcuts->quicknoteRegistered()));
}

// The dictation hotkey is restarted although its own text is unchanged, so that the start runs
// with the new cancel key in the settings. The reply is true whatever the registration did;
// retryHotkey reports that.
void setCancelKey(Bridge& bridge, const Args& args, Result result) {
  bridge.updateSettings([&args](BridgeSettings& s) {
    s.cancelKey = parse_cancel_key(args.text("cancelKey").value_or("escape"));
  });
  bridge.stopHotkey();
  bridge.startHotkey();
  result(Value(true));
}

// The gesture is reset after the change, so that a press begun under the former trigger is not
// judged by the new one.
void setTrigger(Bridge& bridge, const Args& args, Result result) {
  bridge.setTrigger(args.text("trigger").value_or("push_to_talk"));
  bridge.ports().shortcuts->resetGesture();
  result(Value(true));
}

// Registers the stored hotkey again without changing it, for a registration that failed earlier,
// and replies as setHotkey does.
void retryHotkey(Bridge& bridge, const Args&, Result result) {
  bridge.stopHotkey();
  bridge.startHotkey();
  result(Value(bridge.ports().shortcuts->dictationRegistered()));
}

// Each device becomes one text, its uid first: uid "usb-1" with the name "Desk mic" gives
// "usb-1|Desk mic". setInputDevice expects just the uid part.
void inputDevices(Bridge& bridge, const Args&, Result result) {
  Value::List entries;
  for (const auto& device : bridge.ports().shell->inputDevices->available()) {
    entries.emplace_back(device.uid + "|" + device.name);
  }
  result(Value(std::move(entries)));
}

// Stores the wanted device with its fallbacks and replies with the one that can be used now. With
// device "a", fallbacks "b" and "c", and only "c" present, the reply is "c", yet the stored choice
// stays "a".
void setInputDevice(Bridge& bridge, const Args& args, Result result) {
  bridge.updateSettings([&args](BridgeSettings& s) {
    s.inputDeviceUID = args.text("device").value_or("system");
    s.inputDeviceFallbacks = args.textList("fallbacks");
  });
  if (bridge.session) {
    bridge.session->setInputDeviceUID(bridge.settings().inputDeviceUID);
    bridge.session->setInputDeviceFallbacks(bridge.settings().inputDeviceFallbacks);
  }
  const auto& devices = *bridge.ports().shell->inputDevices;
  // Remains the answer when none of the candidates is present.
  std::string chosen(platform::InputDevices::systemDefault);
  std::vector<std::string> candidates{bridge.settings().inputDeviceUID};
  candidates.insert(candidates.end(), bridge.settings().inputDeviceFallbacks.begin(),
                    bridge.settings().inputDeviceFallbacks.end());
  for (const auto& candidate : candidates) {
    // The system default is accepted without a lookup, so fallbacks listed after it are not
    // considered.
    if (candidate == platform::InputDevices::systemDefault || devices.deviceID(candidate)) {
      chosen = candidate;
      break;
    }
  }
  result(Value(chosen));
}

// Resets the shortcut gesture even when no session exists, and does so before the session is
// cancelled, so that a half-finished press does not outlast the dictation it belonged to.
void cancel(Bridge& bridge, const Args&, Result result) {
  bridge.ports().shortcuts->resetGesture();
  if (bridge.session) bridge.session->cancel();
  result(Value());
}

void acknowledge(Bridge& bridge, const Args&, Result result) {
  if (bridge.session) bridge.session->acknowledge();
  result(Value());
}

// Without a session the call is not made and the reply is false. undoPolishFromMenu takes another
// way, through the session's undoCleanup.
void undoPolish(Bridge& bridge, const Args&, Result result) {
  result(Value(bridge.session != nullptr && bridge.session->undoPolish()));
}

void retryLast(Bridge& bridge, const Args&, Result result) {
  result(Value(bridge.session != nullptr && bridge.session->retryLast()));
}

// The reply is empty when there is no session, no last target, or a target without an id. The
// tests run in that order, each one guarding the next.
void lastDictationApp(Bridge& bridge, const Args&, Result result) {
  if (!bridge.session || !bridge.session->lastTarget() ||
      bridge.session->lastTarget()->id.empty()) {
    return result(Value());
  }
  const auto& target = *bridge.session->lastTarget();
  result(Value::map({{"bundleId", target.id}, {"label", target.name}}));
}

// The accessibility error code that stands for what reading the focus found.
std::int32_t accessibilityErrorCode(const platform::AccessibilityFocusReading& reading) {
  using Outcome = platform::AccessibilityFocusReading::Outcome;
  // Has no default label, so a compiler that checks enum switches can point out an outcome added
  // later. The return after it covers a value outside the enumerators.
  switch (reading.outcome) {
    case Outcome::element:
      return platform::focus_error::success;
    case Outcome::nothingFocused:
      return platform::focus_error::noValue;
    case Outcome::noBus:
      return platform::focus_error::apiDisabled;
    case Outcome::appNotOnBus:
      return platform::focus_error::notImplemented;
    case Outcome::unreadable:
      return platform::focus_error::cannotComplete;
  }
  return platform::focus_error::cannotComplete;
}

// The numbers are those of the macOS AXError codes. A code from the table gives its name, so
// -25212 becomes "noValue (nothing focused)"; one outside it keeps its number, so 5 becomes
// "unknown(5)".
std::string accessibilityErrorName(std::int32_t code) {
  static constexpr std::pair<std::int32_t, std::string_view> names[] = {
      {0, "success"},
      {-25200, "failure"},
      {-25201, "illegalArgument"},
      {-25202, "invalidUIElement"},
      {-25203, "invalidUIElementObserver"},
      {-25204, "cannotComplete"},
      {-25205, "attributeUnsupported"},
      {-25206, "actionUnsupported"},
      {-25207, "notificationUnsupported"},
      {-25208, "notImplemented"},
      {-25209, "notificationAlreadyRegistered"},
      {-25210, "notificationNotRegistered"},
      {-25211, "apiDisabled (not trusted)"},
      {-25212, "noValue (nothing focused)"},
      {-25213, "parameterizedAttributeUnsupported"},
      {-25214, "notEnoughPrecision"},
  };
  for (const auto& [known, name] : names) {
    if (known == code) return std::string(name);
  }
  return "unknown(" + std::to_string(code) + ")";
}

// Reads the focus once and derives the whole reply from that reading, so the code, its name and
// the texts belong together.
void secureFieldDiagnostics(Bridge& bridge, const Args&, Result result) {
  const auto reading = bridge.ports().shell->focus();
  const std::int32_t code = accessibilityErrorCode(reading);
  const bool read = code == 0;
  // Role and app are passed on only when the code is 0, even if a failed reading carries some
  // text.
  auto orNull = [read](const std::optional<std::string>& text) {
    return read && text ? Value(*text) : Value();
  };
  result(Value::map({
      // No program can take the whole keyboard for secret entry here.
      {"secureEventInput", false},
      {"error", code},
      {"errorName", accessibilityErrorName(code)},
      {"role", orNull(reading.role)},
      {"subrole", Value()},
      {"app", orNull(reading.app)},
  }));
}

// A handler can be called by name only once it is listed here. The array must keep static storage,
// because findChannelMethod returns pointers to its elements.
constexpr std::array methods{
    ChannelMethod{"setVocabulary", setVocabulary},
    ChannelMethod{"setSnippets", setSnippets},
    ChannelMethod{"setReplacements", setReplacements},
    ChannelMethod{"setPolish", setPolish},
    ChannelMethod{"setStt", setStt},
    ChannelMethod{"setInsertion", setInsertion},
    ChannelMethod{channel::dictation::kSetSoundFeedback.method, setSoundFeedback},
    ChannelMethod{channel::dictation::kSetVoiceBar.method, setVoiceBar},
    ChannelMethod{"setMenu", setMenu},
    ChannelMethod{"setLanguage", setLanguage},
    ChannelMethod{"setProcessing", setProcessing},
    ChannelMethod{"setHotkey", setHotkey},
    ChannelMethod{"setQuicknoteHotkey", setQuicknoteHotkey},
    ChannelMethod{"setCancelKey", setCancelKey},
    ChannelMethod{"setTrigger", setTrigger},
    ChannelMethod{"retryHotkey", retryHotkey},
    ChannelMethod{"inputDevices", inputDevices},
    ChannelMethod{"setInputDevice", setInputDevice},
    ChannelMethod{"cancel", cancel},
    ChannelMethod{"acknowledge", acknowledge},
    ChannelMethod{"undoPolish", undoPolish},
    ChannelMethod{"retryLast", retryLast},
    ChannelMethod{"lastDictationApp", lastDictationApp},
    ChannelMethod{"secureFieldDiagnostics", secureFieldDiagnostics},
};

}  // namespace

std::span<const ChannelMethod> dictationMethods() { return methods; }

// Searches the dictation, system and recording tables in that order and returns null for an
// unknown name. If two tables used the same name, the earlier one would win.
const ChannelMethod* findChannelMethod(std::string_view name) {
  // Copies only the spans, not the entries, so the returned pointer leads into the table itself
  // and stays valid after the loop.
  for (auto table : {dictationMethods(), systemMethods(), recordingMethods()}) {
    for (const auto& method : table) {
      if (method.name == name) return &method;
    }
  }
  return nullptr;
}

}  // namespace quendrile::app
