// The dictation channel's frame (dispatch, argument defaults) and its dictation methods.
#include <functional>
#include <set>

#include "Quendrile/app/channel_methods.h"
#include "Quendrile/app/chime_cues.h"
#include "Quendrile/app/tests/bridge_fixture.h"
#include "Quendrile/dictation/engines/whisper_recognizer.h"
#include "Quendrile/dictation/session/core_adapters.h"
#include "Quendrile/dictation/values/app_context.h"
#include "platform/channel/dictation_arguments.h"
#include "platform/sound/fake/fake_sound_player.h"

namespace quendrile::app {
namespace {

using channel::Value;
using dictation::AppContext;

// Tests here go through the channel by method name, mostly with callValue, and then read the
// effect from the bridge or one of the fakes. That way the argument reading, the answer and the
// stored value are checked together.
class DictationMethods : public testing::BridgeFixture {
 protected:
  // Takes a new snapshot at each use, so a check that runs after a channel call sees the context
  // as that call left it.
  std::shared_ptr<const dictation::DictationContext> context() {
    return bridge->dictationContext().snapshot();
  }

  // Holds its own copies of what the menu hook was given, because the hook receives references and
  // the comparisons run only after the calls have returned.
  struct MenuCall {
    std::map<std::string, std::string> copy;
    std::vector<std::string> languages;
    std::string language;
    std::string processing;
  };
};

// The parameters are channel values and not an integer and two strings, so a case can build a
// malformed rule, such as one whose id is the text "7".
Value rule(Value id, Value trigger, Value body) {
  return Value::map(
      {{"id", std::move(id)}, {"trigger", std::move(trigger)}, {"body", std::move(body)}});
}

// All cases run in order on one bridge, so a value stored by one case is still there when the next
// begins. The cases with absent arguments rely on this: "cancel without a session" and its
// neighbours need no activation to have happened, and a rejected argument has to replace the
// earlier value with the default.
TEST_F(DictationMethods, AnswersAndEffectsWithDefaultsForAbsentOrMistypedArguments) {
  struct Case {
    std::string name;
    std::string method;
    Value arguments;
    Value answer;
    // Left null where the answer alone shows the result. Otherwise it reads the state that the
    // call should have left behind.
    std::function<void()> check;
  };
  // The key name sits in a list here, so a reader that looked for "terms" without first requiring
  // a map would be caught. The expected answer is the same as for no arguments.
  const Value notAMap = Value::list({Value("terms")});
  const std::vector<Case> cases = {
      {"vocabulary absent", "setVocabulary", {}, Value(0),
       [this] { EXPECT_TRUE(context()->vocabulary.empty()); }},
      {"vocabulary", "setVocabulary", Value::map({{"terms", Value::list({"Quendrile", "Zembo"})}}),
       Value(2),
       [this] {
         EXPECT_EQ(context()->vocabulary, (std::vector<std::string>{"Quendrile", "Zembo"}));
       }},
      {"vocabulary with a number inside is absent", "setVocabulary",
       Value::map({{"terms", Value::list({"a", 3})}}), Value(0), nullptr},
      {"vocabulary, arguments no map", "setVocabulary", notAMap, Value(0), nullptr},
      {"snippets: only the complete rule", "setSnippets",
       Value::map({{"rules", Value::list({rule("7", "sig", "Best"), rule(1, "", "Body"),
                                          rule(2, "addr", ""), rule(3.0, "brb", "be right back"),
                                          Value("not a map")})}}),
       Value(1),
       [this] {
         // Of the five entries only the fourth is kept: the first has a text id, the second an
         // empty trigger, the third an empty body, and the last is no map. The id 3.0 is accepted
         // and becomes 3, so the answer counts one stored rule.
         EXPECT_EQ(context()->snippetRules,
                   (std::vector<snippets::SnippetRule>{{3, "brb", "be right back"}}));
       }},
      {"snippets absent", "setSnippets", {}, Value(0), nullptr},
      {"replacements", "setReplacements",
       Value::map({{"pairs", Value::list({Value::map({{"from", ""}, {"to", "x"}}),
                                          Value::map({{"from", "um"}, {"to", ""}}),
                                          Value::map({{"from", "teh"}}),
                                          Value::map({{"from", "colour"}, {"to", "color"}})})}}),
       Value(2),
       [this] {
         // An empty "to" is valid and is kept, while an empty "from" or a missing "to" drops the
         // pair. Four pairs therefore leave two, and the answer is the number kept, not the number
         // sent.
         EXPECT_EQ(context()->replacements,
                   (std::vector<cleanup::Replacement>{{"um", ""}, {"colour", "color"}}));
       }},
      {"insertion clipboard", "setInsertion", Value::map({{"mode", "clipboard"}}), Value(false),
       [this] { EXPECT_FALSE(inserter->pasteAllowed()); }},
      {"insertion paste", "setInsertion", Value::map({{"mode", "paste"}}), Value(true),
       [this] { EXPECT_TRUE(inserter->pasteAllowed()); }},
      {"insertion Clipboard is not clipboard", "setInsertion",
       Value::map({{"mode", "Clipboard"}}), Value(true), nullptr},
      {"insertion absent", "setInsertion", {}, Value(true), nullptr},
      {"sound absent", "setSoundFeedback", {}, Value(false),
       [this] { EXPECT_EQ(cues->soundEnabled(), false); }},
      {"sound on", "setSoundFeedback", channel::dictation::kSetSoundFeedback.arguments(true), Value(true),
       [this] { EXPECT_EQ(cues->soundEnabled(), true); }},
      {"sound as text is absent", "setSoundFeedback", Value::map({{"enabled", "true"}}),
       Value(false), nullptr},
      {"voice bar absent", "setVoiceBar", {}, Value(true),
       [this] { EXPECT_TRUE(bridge->settings().voiceBarEnabled); }},
      {"voice bar off", "setVoiceBar", channel::dictation::kSetVoiceBar.arguments(false), Value(true),
       [this] { EXPECT_FALSE(bridge->settings().voiceBarEnabled); }},
      {"language number", "setLanguage", Value::map({{"language", 5}}), Value(true),
       [this] { EXPECT_EQ(bridge->settings().language, "en"); }},
      {"language", "setLanguage", Value::map({{"language", "ko"}}), Value(true),
       [this] { EXPECT_EQ(bridge->settings().language, "ko"); }},
      {"processing polish", "setProcessing", Value::map({{"mode", "polish"}}), Value("polish"),
       [this] { EXPECT_EQ(bridge->settings().processing, ProcessingMode::polish); }},
      {"processing Polish", "setProcessing", Value::map({{"mode", "Polish"}}),
       Value("exact_clean"), nullptr},
      {"processing absent", "setProcessing", {}, Value("exact_clean"), nullptr},
      {"processing maps", "setProcessing",
       Value::map({{"mode", "verbatim"},
                   {"appContext", "com.example.chat=chat;broken;x=unknown"},
                   {"tone", "chat=casual"}}),
       Value("verbatim"),
       [this] {
         // The text holds three entries parted by semicolons. "broken" has no equals sign and
         // "unknown" is no category, so one override remains. The size is checked as well because
         // a lookup of the chat app alone would not reveal a wrongly kept entry.
         const AppContext& maps = context()->appContext;
         EXPECT_EQ(maps.category("com.example.chat"), AppCategory::chat);
         EXPECT_EQ(maps.overrides.size(), 1u);
         EXPECT_EQ(maps.tone(AppCategory::chat), PolishTone::casual);
       }},
      {"trigger absent", "setTrigger", {}, Value(true),
       [this] { EXPECT_EQ(bridge->trigger(), "push_to_talk"); }},
      {"trigger unchecked", "setTrigger", Value::map({{"trigger", "sideways"}}), Value(true),
       [this] { EXPECT_EQ(bridge->trigger(), "sideways");
         // The trigger text is stored as it came, but the mode derived from it falls back to
         // push_to_talk for a word it does not know. The two can therefore disagree, and both are
         // checked.
         EXPECT_EQ(bridge->triggerMode(), TriggerMode::push_to_talk); }},
      {"cancel key absent", "setCancelKey", {}, Value(true),
       [this] { EXPECT_EQ(bridge->settings().cancelKey, CancelKey::escape); }},
      {"undoPolish without a session", "undoPolish", {}, Value(false), nullptr},
      {"retryLast without a session", "retryLast", {}, Value(false), nullptr},
      {"cancel without a session", "cancel", {}, Value(), nullptr},
      {"acknowledge without a session", "acknowledge", {}, Value(), nullptr},
      {"lastDictationApp without a session", "lastDictationApp", {}, Value(), nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(callValue(c.method, c.arguments), c.answer);
    // The check has to run before the next case overwrites the state. The guard is needed because
    // calling an empty std::function throws.
    if (c.check) c.check();
  }
}

// The near misses differ from a served name in case, by a trailing space or by an added character,
// and one is empty. Each carries a language argument that setLanguage would accept, so a loose
// match would change the setting.
TEST_F(DictationMethods, DispatchIsExactAndUnknownNamesAreNotImplemented) {
  for (const char* name : {"SetLanguage", "setlanguage", "setLanguage ", "", "status2"}) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(call(name, Value::map({{"language", "de"}})).isNotImplemented());
  }
  // What the interface sends and leaves to itself, with the arguments it sends.
  using namespace channel::dictation;
  // These names and arguments come from the channel's own definitions, so the test follows them if
  // they are changed.
  EXPECT_TRUE(call(std::string(kSetHistoryCapture.method), kSetHistoryCapture.arguments(false))
                  .isNotImplemented());
  EXPECT_TRUE(
      call(std::string(SetKeyboardCopy::method), SetKeyboardCopy::arguments({{"language", "de"}}))
          .isNotImplemented());
  // None of the refused calls above may have had an effect, although they carried "de" as the
  // language.
  EXPECT_EQ(bridge->settings().language, "en");
  // The counterpart to the refusals: the exact name with the same arguments is served, so it was
  // the names that caused them.
  EXPECT_EQ(callValue("setLanguage", Value::map({{"language", "de"}})), Value(true));
}

TEST_F(DictationMethods, EveryNameIsServedOnceAcrossTheTables) {
  std::set<std::string_view> names;
  for (auto table : {dictationMethods(), systemMethods()}) {
    // The set is shared by both tables, so insert reports false for a name repeated within one
    // table and also for one present in both.
    for (const auto& method : table) EXPECT_TRUE(names.insert(method.name).second) << method.name;
  }
  for (std::string_view unserved : channel::dictation::kLeftToTheInterface) {
    EXPECT_FALSE(names.contains(unserved)) << unserved;
  }
  // Fixed counts make a method that is added or dropped show up here. Whoever changes a table has
  // to change its number too.
  EXPECT_EQ(dictationMethods().size(), 24u);
  EXPECT_EQ(systemMethods().size(), 19u);
}

TEST_F(DictationMethods, MenuHookReceivesDefaultsAndValuesUnchanged) {
  std::vector<MenuCall> calls;
  // The hook captures the local vector by reference, which holds because the hook is cleared again
  // before the test ends.
  setDesktopHook(&DesktopHooks::onMenu, [&](const auto& copy, const auto& languages,
                                            const auto& language, const auto& processing) {
    calls.push_back({copy, languages, language, processing});
  });
  EXPECT_EQ(callValue("setMenu"), Value(true));
  EXPECT_EQ(
      callValue("setMenu", Value::map({{"copy", Value::map({{"paste", "Paste"}, {"quit", "Quit"}})},
                                       {"languages", Value::list({"en|English", "bad"})},
                                       {"language", "en"},
                                       {"processing", "polish"}})),
      Value(true));
  // A copy map holding a number is absent as a whole.
  EXPECT_EQ(callValue("setMenu", Value::map({{"copy", Value::map({{"paste", 1}})}})), Value(true));
  // Stops the test if a call is missing, since the lines below index the first three entries
  // without a check.
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_TRUE(calls[0].copy.empty());
  EXPECT_TRUE(calls[0].languages.empty());
  // The menu has defaults of its own: "auto" and "clean", where setLanguage falls back to "en" and
  // setProcessing to "exact_clean".
  EXPECT_EQ(calls[0].language, "auto");
  EXPECT_EQ(calls[0].processing, "clean");
  EXPECT_EQ(calls[1].copy,
            (std::map<std::string, std::string>{{"paste", "Paste"}, {"quit", "Quit"}}));
  // The entry "bad" has no separator and still arrives, so the list is neither split nor filtered
  // on its way and the receiver of the hook has to cope with such entries.
  EXPECT_EQ(calls[1].languages, (std::vector<std::string>{"en|English", "bad"}));
  EXPECT_EQ(calls[1].processing, "polish");
  EXPECT_TRUE(calls[2].copy.empty());

  // Without a hook the method still answers true, so the answer does not tell whether a menu was
  // there to take the values.
  setDesktopHook(&DesktopHooks::onMenu, nullptr);
  EXPECT_EQ(callValue("setMenu"), Value(true));
}

// Uses ChimeCues itself on a fake player, without the bridge fixture. The same state change is
// asked about three times, so only the sound setting can account for the different answers.
TEST(ChimeCuesTest, TheSoundSettingDecidesWhetherAStateChangeHasACue) {
  platform::FakeSoundPlayer player;
  auto chime = std::make_shared<desktop::Chime>(player, desktop::builtSoundFolder());
  ChimeCues cues(chime);
  const auto listening = dictation::SessionState::listening();
  EXPECT_EQ(cues.select("idle", listening, false), std::nullopt) << "off until first set";
  cues.setSoundEnabled(true);
  // The setting is passed on to the chime that the test shares with the cues, and is not just kept
  // in the cues themselves.
  EXPECT_EQ(chime->setting, true);
  EXPECT_EQ(cues.select("idle", listening, false), Cue::started);
  cues.setSoundEnabled(false);
  EXPECT_EQ(cues.select("idle", listening, false), std::nullopt);
}

// The second call has no argument and is heard as true, which shows that the hook gets the value
// after the default is applied.
TEST_F(DictationMethods, VoiceBarHookHearsTheSetting) {
  std::vector<bool> heard;
  setDesktopHook(&DesktopHooks::onVoiceBarEnabled, [&](bool on) { heard.push_back(on); });
  callValue("setVoiceBar", channel::dictation::kSetVoiceBar.arguments(false));
  callValue("setVoiceBar");
  EXPECT_EQ(heard, (std::vector<bool>{false, true}));
}

TEST_F(DictationMethods, InputDevicesAndTheDeviceCaptureWillUse) {
  // The speaker is the one source whose last number is 0, and it is missing from the answer. The
  // others keep their order and are written as uid and name with a bar between them.
  inputDevices->sources = std::vector<platform::InputSource>{
      {1, "abc", "USB Mic", 1}, {2, "speaker", "Speaker", 0}, {3, "desk", "Desk Mic", 2}};
  EXPECT_EQ(callValue("inputDevices"), Value::list({"abc|USB Mic", "desk|Desk Mic"}));

  // The answer names the device that would be used now, while stored is the uid that was asked
  // for. With "unplugged" wanted and "gone" then "desk" as fallbacks, the answer is "desk" because
  // "gone" is not present either, yet "unplugged" is what the settings keep.
  struct Case {
    Value arguments;
    std::string answer;
    std::string stored;
  };
  const Case cases[] = {
      {Value::map({{"device", "unplugged"}, {"fallbacks", Value::list({"system"})}}), "system",
       "unplugged"},
      {Value::map({{"device", "unplugged"}, {"fallbacks", Value::list({"gone", "desk"})}}), "desk",
       "unplugged"},
      {Value::map({{"device", "abc"}}), "abc", "abc"},
      {Value::map({{"device", "gone"}, {"fallbacks", Value::list({"gone2"})}}), "system", "gone"},
      {{}, "system", "system"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(channel::describe(c.arguments));
    EXPECT_EQ(callValue("setInputDevice", c.arguments), Value(c.answer));
    EXPECT_EQ(bridge->settings().inputDeviceUID, c.stored);
  }
  // The last case sent no fallbacks, which replaces the list left by the case before it with an
  // empty one.
  EXPECT_TRUE(bridge->settings().inputDeviceFallbacks.empty());

  // No reading of the devices at all gives an empty list and not a null value, so the caller can
  // treat the answer as a list either way.
  inputDevices->sources = std::nullopt;
  EXPECT_EQ(callValue("inputDevices"), Value(Value::List{}));
}

TEST_F(DictationMethods, ValuesReachTheSessionAndStayForTheNext) {
  createModelFile();
  activate(full());
  ASSERT_NE(bridge->session, nullptr);
  // The setters run after the activation on purpose: they have to reach the session that already
  // exists, and not only the settings from which a later one is built.
  callValue("setLanguage", Value::map({{"language", "ja"}}));
  callValue("setProcessing", Value::map({{"mode", "verbatim"}}));
  callValue("setInputDevice",
            Value::map({{"device", "abc"}, {"fallbacks", Value::list({"desk", "system"})}}));
  callValue("setVocabulary", Value::map({{"terms", Value::list({"Zembo"})}}));
  EXPECT_EQ(bridge->session->language(), "ja");
  EXPECT_EQ(bridge->session->processing(), ProcessingMode::verbatim);
  EXPECT_EQ(bridge->session->inputDeviceUID(), "abc");
  EXPECT_EQ(bridge->session->inputDeviceFallbacks(), (std::vector<std::string>{"desk", "system"}));
  EXPECT_EQ(bridge->session->context().snapshot()->vocabulary, (std::vector<std::string>{"Zembo"}));

  // This activation gives none of the values set above. The session is read from the bridge again
  // because an activation replaces it, and the values have to be found in the new one.
  activate(engineOnly(std::nullopt));
  EXPECT_EQ(bridge->session->processing(), ProcessingMode::verbatim);
  EXPECT_EQ(bridge->session->inputDeviceUID(), "abc");
  EXPECT_EQ(bridge->session->context().snapshot()->vocabulary, (std::vector<std::string>{"Zembo"}));
}

TEST_F(DictationMethods, CloudClientsComeFromTheirMakers) {
  // Only whether a client exists matters in this test. Its polish method is not called.
  struct Polish final : dictation::PolishClient {
    std::optional<std::string> polish(const std::string& text, const std::string&) override {
      return "polished " + text;
    }
  };
  std::vector<std::string> asked;
  shell->makePolishClient = [&](const std::string& url, const std::string& token,
                                const std::string& preset,
                                std::shared_ptr<const dictation::SharedDictationContext>)
      -> std::shared_ptr<dictation::PolishClient> {
    // Records the three arguments in one string, so empty ones stay visible as bare commas.
    asked.push_back(url + "," + token + "," + preset);
    // A null client is how a maker turns a configuration down. The method then answers false and
    // the bridge holds no client.
    if (url.empty() || token.empty()) return nullptr;
    return std::make_shared<Polish>();
  };
  // One streamer is handed out each time, so the checks below can compare pointers to see who
  // holds it.
  auto streamer = std::make_shared<dictation::fake::FakeStreamer>();
  shell->makeSttClient = [&](const std::string& url,
                             const std::string&) -> std::shared_ptr<dictation::SttStreaming> {
    return url.empty() ? nullptr : streamer;
  };
  createModelFile();
  activate(full());

  EXPECT_EQ(callValue("setPolish", Value::map({{"url", "https://p.example"}, {"token", "t"}})),
            Value(true));
  EXPECT_NE(bridge->polishClient(), nullptr);
  // A call without arguments still asks the maker, with three empty strings, which is the second
  // entry expected in the record. The null it gets back clears the client set before.
  EXPECT_EQ(callValue("setPolish"), Value(false));
  EXPECT_EQ(bridge->polishClient(), nullptr);
  EXPECT_EQ(asked, (std::vector<std::string>{"https://p.example,t,", ",,"}));

  EXPECT_EQ(callValue("setStt", Value::map({{"url", "https://s.example"}, {"token", "t"}})),
            Value(true));
  EXPECT_EQ(bridge->session->streamer(), streamer);
  // With qwen as the local engine the bridge still makes and keeps the client and answers true,
  // but the session is left without a streamer.
  bridge->updateSettings([](BridgeSettings& s) { s.localAsrEngine = LocalAsrEngine::qwen; });
  EXPECT_EQ(callValue("setStt", Value::map({{"url", "https://s.example"}, {"token", "t"}})),
            Value(true));
  EXPECT_EQ(bridge->sttClient(), streamer);
  EXPECT_EQ(bridge->session->streamer(), nullptr);
}

// Here the shell has no makers installed, and a complete url and token are then not enough: both
// methods answer false.
TEST_F(DictationMethods, ConfigurationWithoutMakersGivesNoClient) {
  EXPECT_EQ(callValue("setPolish", Value::map({{"url", "https://p.example"}, {"token", "t"}})),
            Value(false));
  EXPECT_EQ(callValue("setStt", Value::map({{"url", "https://s.example"}, {"token", "t"}})),
            Value(false));
}

TEST_F(DictationMethods, SessionMethodsActOnTheSession) {
  createModelFile();
  activate(full());
  beginDictation();
  ASSERT_EQ(bridge->session->state().word(), "listening");
  // Read after the dictation has begun, so resets that belong to the start are not credited to the
  // cancellation.
  const int resets = shortcuts->gestureResets();
  EXPECT_EQ(callValue("cancel"), Value());
  EXPECT_EQ(bridge->session->state().word(), "idle");
  // The shortcut's toggle and pending gesture timer go with the gesture reset.
  EXPECT_GT(shortcuts->gestureResets(), resets);

  // A finished dictation: the last target is the front application at its start.
  finishDictation("hello world");
  ASSERT_EQ(bridge->session->state().word(), "finished");
  // Asked while the session is still finished, before acknowledge returns it to idle.
  EXPECT_EQ(callValue("lastDictationApp"), Value::map({{"bundleId", "com.example.editor"},
                                                       {"label", "Name of com.example.editor"}}));
  EXPECT_EQ(callValue("acknowledge"), Value());
  EXPECT_EQ(bridge->session->state().word(), "idle");
  // A session exists this time, unlike in the table of defaults, but its dictation ended normally
  // and was acknowledged, so the answer is still false.
  EXPECT_EQ(callValue("retryLast"), Value(false));
}

// The role and app are passed on only when an element was read. Several other readings carry an
// app or a role too, such as "Editor" with nothing focused, and the answer must show null for them
// beside the error of that outcome.
TEST_F(DictationMethods, SecureFieldDiagnosticsByWhatTheFocusReadingFound) {
  using Outcome = platform::AccessibilityFocusReading::Outcome;
  struct Case {
    platform::AccessibilityFocusReading reading;
    Value answer;
  };
  const Case cases[] = {
      {{Outcome::element, "password text", true, "Firefox"},
       Value::map({{"secureEventInput", false},
                   {"error", 0},
                   {"errorName", "success"},
                   {"role", "password text"},
                   {"subrole", Value()},
                   {"app", "Firefox"}})},
      {{Outcome::nothingFocused, std::nullopt, false, "Editor"},
       Value::map({{"secureEventInput", false},
                   {"error", -25212},
                   {"errorName", "noValue (nothing focused)"},
                   {"role", Value()},
                   {"subrole", Value()},
                   {"app", Value()}})},
      {{Outcome::noBus, {}, false, {}},
       Value::map({{"secureEventInput", false},
                   {"error", -25211},
                   {"errorName", "apiDisabled (not trusted)"},
                   {"role", Value()},
                   {"subrole", Value()},
                   {"app", Value()}})},
      {{Outcome::unreadable, "text", false, "Editor"},
       Value::map({{"secureEventInput", false},
                   {"error", -25204},
                   {"errorName", "cannotComplete"},
                   {"role", Value()},
                   {"subrole", Value()},
                   {"app", Value()}})},
      {{Outcome::appNotOnBus, {}, false, "Game"},
       Value::map({{"secureEventInput", false},
                   {"error", -25208},
                   {"errorName", "notImplemented"},
                   {"role", Value()},
                   {"subrole", Value()},
                   {"app", Value()}})},
  };
  for (const auto& c : cases) {
    // The reading has to be in place before the call, since the method answers from what it finds
    // at that moment.
    focusReading = c.reading;
    EXPECT_EQ(callValue("secureFieldDiagnostics"), c.answer);
  }
}

}  // namespace
}  // namespace quendrile::app
