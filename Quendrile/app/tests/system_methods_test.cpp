// The dictation channel's engine, model, permission and system methods.
#include <fstream>
#include <sstream>
#include <thread>

#include "Quendrile/app/login_item_launch.h"
#include "Quendrile/app/qwen_models.h"
#include "Quendrile/app/tests/bridge_fixture.h"
#include "Quendrile/dictation/engines/model_catalog.h"
#include "core/ffi/boundary.h"
#include "platform/channel/dictation_arguments.h"
#include "platform/desktop/fake/fake_keyboards.h"
#include "platform/login_item/fake/fake_login_item.h"
#include "platform/login_item/linux/xdg_autostart.h"

namespace quendrile::app {
namespace {

using channel::Value;
namespace fs = std::filesystem;

class SystemMethods : public testing::BridgeFixture {
 protected:
  // A file that cannot be opened gives an empty string, not an error, so callers that need the
  // file to exist check that separately.
  static std::string read(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // Replaces existing content. The temporary stream closes at the end of the statement, so the
  // bytes are on file for the next line. A missing parent folder goes unreported, so create it
  // first.
  static void write(const fs::path& file, const std::string& text) {
    std::ofstream(file, std::ios::binary) << text;
  }
};

TEST_F(SystemMethods, StatusBeforeActivationHasTwentyOneKeysOfThisPlatform) {
  permissions->setAccessibility(platform::AccessibilityState::grantedButNotWorking);
  permissions->setInputMonitoring(platform::InputMonitoringState::granted);
  permissions->setMicrophone(platform::MicrophoneAuthorization::denied);
  systemShortcuts->sources = 3;
  // The whole map is compared, so an added, dropped or retyped key fails here. Unknown or absent
  // answers are null values under a present key, not missing keys. The microphone state goes out
  // as a number, 2 for denied, while the other two permissions go out as names.
  const Value expected = Value::map({
      {"accessibility", "grantedButNotWorking"},
      {"inputMonitoring", "granted"},
      {"passwordFieldCheck", true},
      {"microphone", 2},
      {"ready", false},
      {"problem", Value()},
      {"coreVersion", "0.0.1"},
      {"modelsDirectory", dictation::ModelCatalog::directory().string()},
      {"language", "en"},
      {"model", "ggml-large-v3-turbo-q5_0.bin"},
      {"modelPresent", false},
      {"modelSizeMB", 547},
      {"modelURL", dictation::ModelCatalog::downloadURL()},
      {"modelLoads", false},
      {"modelBundled", dictation::ModelCatalog::bundledPath().has_value()},
      {"hotkeyRegistered", false},
      {"fnKeyClaim", Value()},
      {"keyboardSeesFn", false},
      {"inputSourceCount", 3},
      {"trigger", "push_to_talk"},
      {"launchAtLoginRefusal", Value()},
  });
  const Value status = callValue("status");
  EXPECT_EQ(status, expected) << channel::describe(status);
  EXPECT_EQ(status.asMap().size(), 21u);
  // Status is computed anew on each call: the same bridge now reports the changed check.
  permissions->setPasswordFieldCheck(false);
  EXPECT_EQ(*callValue("status").find("passwordFieldCheck"), Value(false));
}

TEST_F(SystemMethods, StatusFollowsTheBridgeAndThePlatform) {
  createModelFile();
  activate(full());
  // A startup problem does not take away readiness: the status below has "ready" true and
  // "problem" set to "model_loading" at the same time.
  bridge->engine().startupProblem = "model_loading";
  bridge->setTrigger("toggle");
  systemShortcuts->claim = platform::FnClaim::emoji;
  // A null version string must become the text "unknown", so the interface still gets a string.
  shell->coreVersion = [] { return static_cast<const char*>(nullptr); };
  const Value status = callValue("status");
  // These four keys were false before activation; the model file and the activation above turn
  // them true.
  for (const char* key : {"ready", "modelLoads", "hotkeyRegistered", "modelPresent"}) {
    EXPECT_EQ(*status.find(key), Value(true)) << key;
  }
  EXPECT_EQ(*status.find("problem"), Value("model_loading"));
  EXPECT_EQ(*status.find("trigger"), Value("toggle"));
  EXPECT_EQ(*status.find("fnKeyClaim"), Value("emoji"));
  EXPECT_EQ(*status.find("coreVersion"), Value("unknown"));
  EXPECT_EQ(callValue("asrStatus"), bridge->asrStatus());
}

TEST_F(SystemMethods, TheKeyboardIsAskedOnlyWhereFnReachesApplications) {
  dispatch::FakeClock clock;
  auto keyboards = std::make_shared<platform::FakeKeyboards>(true);
  shell->keyboards = std::make_shared<platform::KeyboardCache>(keyboards, clock);
  // X11: Fn never arrives, so the answer is false and no keyboard is looked for.
  EXPECT_EQ(*callValue("status").find("keyboardSeesFn"), Value(false));
  EXPECT_EQ(keyboards->queries(), 0);

  // The optional holds what the keyboard query finds: a known yes or no passes through, and no
  // finding becomes null, so the interface can tell "not that keyboard" from "could not tell".
  struct Case {
    const char* name;
    std::optional<bool> apple;
    Value expected;
  };
  const Case cases[] = {
      {"apple_keyboard", true, Value(true)},
      {"other_keyboard", false, Value(false)},
      {"unknown", std::nullopt, Value()},
  };
  systemShortcuts->fnReaches = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    keyboards->setAnswer(c.apple);
    // Moving the clock on before each case lets the cache ask again instead of repeating its last
    // answer. The count of 3 after the loop confirms one query for each case.
    clock.advance(std::chrono::seconds(3));
    EXPECT_EQ(*callValue("status").find("keyboardSeesFn"), c.expected);
  }
  EXPECT_EQ(keyboards->queries(), 3);
  shell->keyboards = nullptr;
  EXPECT_EQ(*callValue("status").find("keyboardSeesFn"), Value()) << "no query: unknown";
}

TEST_F(SystemMethods, DataDirectoryIsCreatedOrTheFailureAnswered) {
  const fs::path home = folder / "home";
  EXPECT_EQ(callValue("dataDirectory"), Value((home / ".quendrile").string()));
  EXPECT_TRUE(fs::is_directory(home / ".quendrile"));
  // The mask leaves only the nine permission bits, so the comparison demands exactly 0700: nothing
  // for group or others.
  EXPECT_EQ(fs::status(home / ".quendrile").permissions() & fs::perms::all, fs::perms::owner_all)
      << "transcripts and models live here: the user's only";
  // Asking again when the folder already exists is no failure and gives the same path.
  EXPECT_EQ(callValue("dataDirectory"), Value((home / ".quendrile").string()));

  // A home folder reached through a link is answered with the link resolved.
  fs::create_directory(folder / "real-home");
  fs::create_directory_symlink(folder / "real-home", folder / "linked-home");
  shell->home = folder / "linked-home";
  // The expected path is made canonical as well, because the test folder itself may lie behind a
  // link.
  EXPECT_EQ(callValue("dataDirectory"),
            Value((fs::canonical(folder / "real-home") / ".quendrile").string()));
  EXPECT_TRUE(fs::is_directory(folder / "real-home" / ".quendrile"));

  // A file where the home folder should be: nothing can be created below it.
  shell->home = folder / "plain-file";
  write(shell->home, "x");
  const auto reply = call("dataDirectory");
  ASSERT_TRUE(reply.isError());
  EXPECT_EQ(reply.errorReply().code, "data_directory_unavailable");
  // Exactly one line in the log also shows that the successful calls above wrote none. The
  // assertion stops the test before logLines[0] could be read from an empty list.
  ASSERT_EQ(logLines.size(), 1u);
  EXPECT_NE(logLines[0].find("plain-file/.quendrile"), std::string::npos) << logLines[0];
}

TEST_F(SystemMethods, EngineRefusalsAnswerFalseWithTheirReason) {
  struct Case {
    std::string name;
    Value arguments;
    bool installing;
    std::string current;
    std::optional<std::string> problem;
    bool blocked;
  };
  // A missing, wrongly cased or non-text engine is "unsupported". While an install runs, even the
  // current engine is refused as "busy", but engineSwitchBlocked is set only when the request
  // would change the engine: qwen over whisper sets it, whisper over whisper does not.
  const Case cases[] = {
      {"no engine", {}, false, "whisper", "unsupported", false},
      {"wrong case", Value::map({{"engine", "Whisper"}}), false, "whisper", "unsupported", false},
      {"a number", Value::map({{"engine", 1}}), false, "whisper", "unsupported", false},
      {"switch while installing", Value::map({{"engine", "qwen"}}), true, "whisper", "busy", true},
      {"same engine while installing", Value::map({{"engine", "whisper"}}), true, "whisper", "busy",
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one bridge, so the marks of the previous refusal are cleared first;
    // otherwise a case could pass on a value left over from the one before.
    bridge->engine().qwenProblem.reset();
    bridge->engine().engineSwitchBlocked = false;
    bridge->updateSettings(
        [&c](BridgeSettings& s) { s.localAsrEngine = *names::find<LocalAsrEngine>(c.current); });
    qwen->setInstalling(c.installing);
    EXPECT_EQ(callValue("setAsrEngine", c.arguments), Value(false));
    EXPECT_EQ(bridge->engine().qwenProblem, c.problem);
    EXPECT_EQ(bridge->engine().engineSwitchBlocked, c.blocked);
    // A refusal must come before any engine is built, so the count stays 0 through all cases.
    EXPECT_EQ(engines->creates(), 0);
  }
}

TEST_F(SystemMethods, ActivationAndEngineChoiceAnswerWhenTheModelIsReady) {
  createModelFile();
  // The reply arrives only after the main loop has run, so it is sent without waiting and the loop
  // is driven until the reply is filled in. The number given as hotkey is deliberately of the
  // wrong type: activation still succeeds and hotkeySpec stays empty.
  auto reply = send("activate", Value::map({{"language", "de"},
                                            {"trigger", "toggle"},
                                            {"hotkey", 5},
                                            {"modelPath", modelFile.string()}}));
  ASSERT_TRUE(main.runUntil([&] { return reply->has_value(); }));
  EXPECT_EQ(**reply, channel::Reply(Value(true)));
  EXPECT_EQ(bridge->settings().language, "de");
  EXPECT_EQ(bridge->trigger(), "toggle");
  EXPECT_EQ(bridge->settings().hotkeySpec, "");
  ASSERT_NE(bridge->session, nullptr);

  auto choice = send("setAsrEngine", Value::map({{"engine", "whisper"}}));
  ASSERT_TRUE(main.runUntil([&] { return choice->has_value(); }));
  EXPECT_EQ(**choice, channel::Reply(Value(true)));
}

// Walks through the refusals in turn on one bridge: no install here at all, a running dictation,
// the qwen engine being selected, and a removal that fails. Each step lifts the previous obstacle,
// so the order matters.
TEST_F(SystemMethods, QwenModelInstallAndRemoval) {
  EXPECT_EQ(callValue("installQwenModel"), Value(false));
  EXPECT_EQ(bridge->engine().qwenProblem, "unsupported");

  createModelFile();
  activate(full());
  beginDictation();
  EXPECT_EQ(callValue("installQwenModel"), Value(false));
  EXPECT_EQ(bridge->engine().qwenProblem, "busy");
  EXPECT_EQ(callValue("removeQwenModel"), Value(false));
  // The refusal happens before the models object is asked: no removal was even attempted.
  EXPECT_EQ(qwen->removals(), 0);
  // The dictation has to be over, and its pending work pumped, before the next step; otherwise
  // "busy" could still come from it and not from the selected engine.
  bridge->session->cancel();
  pump();

  bridge->updateSettings([](BridgeSettings& s) { s.localAsrEngine = LocalAsrEngine::qwen; });
  EXPECT_EQ(callValue("removeQwenModel"), Value(false));
  EXPECT_EQ(bridge->engine().qwenProblem, "busy");
  EXPECT_EQ(qwen->removals(), 0);

  bridge->updateSettings([](BridgeSettings& s) { s.localAsrEngine = LocalAsrEngine::whisper; });
  // With whisper selected and no dictation running, the removal itself now fails. It is reported
  // with the same "busy", and the later success clears that problem.
  qwen->setRemoveSucceeds(false);
  EXPECT_EQ(callValue("removeQwenModel"), Value(false));
  EXPECT_EQ(bridge->engine().qwenProblem, "busy");
  qwen->setRemoveSucceeds(true);
  EXPECT_EQ(callValue("removeQwenModel"), Value(true));
  EXPECT_EQ(bridge->engine().qwenProblem, std::nullopt);

  EXPECT_EQ(callValue("cancelQwenModelInstall"), Value());
  EXPECT_EQ(qwen->cancels(), 1);
}

TEST_F(SystemMethods, RemovingTheQwenModelNeverFollowsALink) {
  const char* saved = std::getenv("HOME");
  // The value is copied because a later setenv may invalidate the pointer that getenv returned.
  const std::string previous = saved ? saved : "";
  const fs::path home = folder / "home";
  ::setenv("HOME", home.c_str(), 1);
  const auto installer = InstallerQwenModels::offline();
  // Removing what is not there counts as success, so a repeated removal does no harm.
  EXPECT_TRUE(installer->remove()) << "nothing installed";

  const fs::path models = home / ".quendrile" / "models";
  const fs::path model = installer->catalog().modelDirectory();
  const fs::path modelName = model.parent_path();
  EXPECT_EQ(model, models / "qwen3-asr-0.6b-4bit" / "313d850181767edf09f00a9c289becca70e58cd0");
  fs::create_directories(model / "nested");
  write(model / "weights.bin", "w");
  write(model / "nested" / "part.bin", "p");
  // A file beside the revision folder, under the same model name, shows how far the removal
  // reaches.
  write(modelName / "other-revision.txt", "o");
  EXPECT_TRUE(installer->folderExists());
  EXPECT_TRUE(installer->remove());
  EXPECT_FALSE(fs::exists(model));
  EXPECT_FALSE(installer->folderExists());
  EXPECT_TRUE(fs::exists(modelName / "other-revision.txt")) << "only the revision folder goes";
  EXPECT_TRUE(fs::exists(models));

  // The revision folder, the model-name folder or the models folder is a link to somewhere
  // else: nothing is removed there.
  const fs::path elsewhere = folder / "elsewhere";
  fs::create_directories(elsewhere);
  write(elsewhere / "keep.bin", "k");
  // Each round puts the link one level higher: at the revision folder, at its parent, then at the
  // models folder. In the last two the revision path merely passes through a link, so checking the
  // final folder alone would not be enough.
  for (const fs::path& link : {model, modelName, models}) {
    fs::remove_all(models);
    fs::create_directories(link.parent_path());
    fs::create_directory_symlink(elsewhere, link);
    EXPECT_FALSE(installer->remove()) << link;
    EXPECT_TRUE(fs::exists(elsewhere / "keep.bin")) << link;
    // Removes the link itself, not its target, so elsewhere and its file remain for the next
    // round.
    fs::remove(link);
  }

  // HOME belongs to the whole process, so later tests would see the changed value. If it was unset
  // it is unset again, not left empty. The checks above are all EXPECT, since a failing ASSERT
  // would return before this point.
  if (saved) {
    ::setenv("HOME", previous.c_str(), 1);
  } else {
    ::unsetenv("HOME");
  }
}

TEST_F(SystemMethods, PermissionRequests) {
  permissions->setMicrophone(platform::MicrophoneAuthorization::notDetermined);
  // Held prompts stay open until answerPendingRequests is called, which makes the time before the
  // user's decision observable.
  permissions->holdPrompts(true);
  permissions->setPromptAnswer(true);
  auto reply = send("requestMicrophone");
  main.runUntilIdle();
  EXPECT_FALSE(reply->has_value()) << "answered before the user decided";
  // The user answers on another thread; the answer still reaches the interface.
  std::thread([&] { EXPECT_EQ(permissions->answerPendingRequests(), 1); }).join();
  main.runUntilIdle();
  EXPECT_EQ(*reply, channel::Reply(Value(true)));

  permissions->setAccessibilityTrusted(false);
  EXPECT_EQ(callValue("promptAccessibility"), Value(false));
  EXPECT_EQ(callValue("requestInputMonitoring"),
            Value(permissions->keyObservation() == platform::InputMonitoringState::granted));
}

TEST_F(SystemMethods, SettingsPanesAreKnownButNotOpenable) {
  // A recognised pane answers false because it cannot be opened here, which is an ordinary answer.
  // An unrecognised one is an error reply, so a misspelled name shows up as a mistake.
  for (const char* pane : {"accessibility", "microphone", "input_monitoring", "keyboard",
                           "com.apple.preference.security?Privacy_ListenEvent",
                           "com.apple.Keyboard-Settings.extension"}) {
    EXPECT_EQ(callValue("openSettings", Value::map({{"pane", pane}})), Value(false)) << pane;
  }
  // Near misses: "inputMonitoring" is not the accepted "input_monitoring", case counts, and a
  // number or a missing argument is refused like an unknown name.
  for (const Value& pane : {Value("inputMonitoring"), Value("Microphone"), Value(""), Value(3)}) {
    const auto reply = call("openSettings", Value::map({{"pane", pane}}));
    ASSERT_TRUE(reply.isError()) << channel::describe(pane);
    EXPECT_EQ(reply.errorReply(),
              (channel::ErrorReply{"bad_pane", "unknown settings pane", Value()}));
  }
  EXPECT_TRUE(call("openSettings").isError());
}

TEST_F(SystemMethods, LinksOpenOnlyWithTheirOwnSchemeAsWritten) {
  struct Case {
    const char* method;
    Value url;
    bool opened;
  };
  // The scheme is compared as written, so upper case is refused, and each method takes only its
  // own: https for openURL, mailto for openMail. A bare "https:" is refused, while a bare
  // "mailto:" is accepted.
  const Case cases[] = {
      {"openURL", Value("https://quendrile.example/help"), true},
      {"openURL", Value("http://quendrile.example/help"), false},
      {"openURL", Value("HTTPS://quendrile.example/help"), false},
      {"openURL", Value("https:"), false},
      {"openURL", Value("https://exa mple.com"), false},
      {"openURL", Value("mailto:help@quendrile.example"), false},
      {"openURL", Value("quendrile.example"), false},
      {"openURL", Value(), false},
      {"openMail", Value("mailto:help@quendrile.example?subject=Hi"), true},
      {"openMail", Value("https://quendrile.example"), false},
      {"openMail", Value("MAILTO:help@quendrile.example"), false},
      // Without recipients the mail application asks for them.
      {"openMail", Value("mailto:"), true},
      {"openMail", Value("mailto:?subject=Hi%20all&body=A%0D%0AB"), true},
      {"openMail", Value("mailto:a%40b.example,c%40d.example?subject=x"), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + channel::describe(c.url));
    urls->opened.clear();
    // A null url in the table means the call is made with no arguments at all.
    const Value arguments = c.url.isNull() ? Value() : Value::map({{"url", c.url}});
    EXPECT_EQ(callValue(c.method, arguments), Value(c.opened));
    // Besides the answer, this shows that a refused link was not handed to the opener.
    EXPECT_EQ(urls->opened.size(), c.opened ? 1u : 0u);
  }
  // A valid link still answers false when the opener itself reports failure.
  urls->succeeds = false;
  EXPECT_EQ(callValue("openURL", Value::map({{"url", "https://quendrile.example"}})), Value(false));
}

TEST_F(SystemMethods, AFailedRelaunchKeepsTheApplicationRunning) {
  relauncher->failure = "cannot start /opt/quendrile: No such file or directory";
  EXPECT_EQ(callValue("relaunch"), Value(false));
  main.runUntilIdle();
  // The application may quit only once the new copy has started; after a failed start, quitting
  // would leave the user with nothing running.
  EXPECT_EQ(terminations, 0);
  ASSERT_EQ(logLines.size(), 1u);
  EXPECT_NE(logLines[0].find("No such file"), std::string::npos);

  relauncher->failure.reset();
  auto reply = send("relaunch");
  main.runUntilIdle();
  EXPECT_EQ(*reply, channel::Reply(Value(true)));
  EXPECT_EQ(terminations, 1);
  // The failed attempt counts too, so the two calls made two starts but only one termination.
  EXPECT_EQ(relauncher->starts, 2);
}

TEST_F(SystemMethods, LaunchAtLogin) {
  EXPECT_EQ(callValue("setLaunchAtLogin", channel::dictation::kSetLaunchAtLogin.arguments(true)),
            Value(true));
  EXPECT_EQ(callValue("launchAtLogin"), Value(true));
  // A missing argument is taken as false, which is where "set false" in the call list below comes
  // from.
  EXPECT_EQ(callValue("setLaunchAtLogin"), Value(false));
  launchAtLogin->answers = false;
  EXPECT_EQ(callValue("launchAtLogin"), Value());
  // The order is part of the check: each launchAtLogin query heals first and then reads the state,
  // so the answer describes the entry after any repair. The second query does both even though its
  // answer is null.
  EXPECT_EQ(launchAtLogin->calls, (std::vector<std::string>{"set true", "heal", "isEnabled",
                                                            "set false", "heal", "isEnabled"}));
}

TEST_F(SystemMethods, LaunchAtLoginWritesAnXdgAutostartEntryInTheUsersHome) {
  const fs::path autostart = folder / "home" / ".config" / "autostart";
  auto service = std::make_shared<platform::XdgAutostart>(autostart, "quendrile.desktop");
  auto defaults = std::make_shared<platform::MemoryDefaults>();
  shell->launchAtLogin = std::make_shared<LoginItemLaunch>(
      service, defaults, platform::RunningCopy{"/opt/quendrile/bin/quendrile", true});

  EXPECT_EQ(callValue("launchAtLogin"), Value(false));
  EXPECT_EQ(callValue("setLaunchAtLogin", channel::dictation::kSetLaunchAtLogin.arguments(true)),
            Value(true));
  const fs::path entry = autostart / "quendrile.desktop";
  ASSERT_TRUE(fs::exists(entry));
  // The expected line is built with desktopEntryExec, so the test follows the escaping rules of
  // the entry format instead of repeating them.
  EXPECT_NE(read(entry).find("Exec=" + platform::desktopEntryExec("/opt/quendrile/bin/quendrile")),
            std::string::npos)
      << read(entry);
  EXPECT_EQ(callValue("launchAtLogin"), Value(true));

  // The reply is the resulting state and not a success flag: false here means that the entry is
  // off, and the file is gone.
  EXPECT_EQ(callValue("setLaunchAtLogin", channel::dictation::kSetLaunchAtLogin.arguments(false)),
            Value(false));
  EXPECT_FALSE(fs::exists(entry));
  EXPECT_EQ(callValue("launchAtLogin"), Value(false));
  EXPECT_EQ(*callValue("status").find("launchAtLoginRefusal"), Value());
}

TEST_F(SystemMethods, ACopyInItsBuildFolderSaysWhyItNeverOpensAtLogin) {
  std::vector<std::string> logged;
  const fs::path autostart = folder / "home" / ".config" / "autostart";
  auto service = std::make_shared<platform::XdgAutostart>(autostart, "quendrile.desktop");
  shell->launchAtLogin = std::make_shared<LoginItemLaunch>(
      service, std::make_shared<platform::MemoryDefaults>(),
      platform::RunningCopy{"/src/quendrile/build/dev/Quendrile/app/quendrile", false},
      [&logged](std::string_view line) { logged.emplace_back(line); });
  // The false in RunningCopy marks a copy that may not register. Status gives the reason before
  // anyone has tried to switch the setting on.
  EXPECT_EQ(*callValue("status").find("launchAtLoginRefusal"), Value("build_tree"));
  EXPECT_EQ(callValue("setLaunchAtLogin", channel::dictation::kSetLaunchAtLogin.arguments(true)),
            Value(false));
  EXPECT_FALSE(fs::exists(autostart / "quendrile.desktop"));
  // One line in all, although status was read as well as the setting changed.
  EXPECT_EQ(logged, std::vector<std::string>{
                        "[quendrile] login item refused: this copy runs from its build folder"});
}

TEST_F(SystemMethods, SaveBackupEmptyCancelledWrittenAndFailed) {
  EXPECT_EQ(callValue("saveBackup", Value::map({{"text", ""}})), Value(false));
  EXPECT_EQ(callValue("saveBackup"), Value(false));
  // Empty or missing text is refused before a panel opens, so the user is not asked where to save
  // nothing.
  EXPECT_TRUE(panels->shown.empty());

  auto cancelled = send("saveBackup", Value::map({{"text", "{}"}}));
  main.runUntilIdle();
  ASSERT_TRUE(panels->isOpen());
  EXPECT_EQ(panels->shown.back().name, "Quendrile-backup.json");
  EXPECT_FALSE(cancelled->has_value());
  panels->cancel();
  main.runUntilIdle();
  // Cancelling answers null, which keeps the user's own choice apart from false, a save that
  // failed.
  EXPECT_EQ(*cancelled, channel::Reply(Value()));

  const fs::path target = folder / "backup.json";
  write(target, "old");
  auto written =
      send("saveBackup", Value::map({{"text", "{\"a\": \"é\"}"}, {"name", "mine.json"}}));
  main.runUntilIdle();
  EXPECT_EQ(panels->shown.back().name, "mine.json");
  panels->choose(target);
  main.runUntilIdle();
  EXPECT_EQ(*written, channel::Reply(Value(true)));
  EXPECT_EQ(read(target), "{\"a\": \"é\"}");
  // One for each panel opened so far; the two refused calls at the top did not bring the
  // application forward.
  EXPECT_EQ(broughtToFront, 2);

  auto failed = send("saveBackup", Value::map({{"text", "new"}}));
  main.runUntilIdle();
  // Saving does not create missing folders: the answer is false, and the earlier backup stays as
  // it was.
  panels->choose(folder / "missing-folder" / "backup.json");
  main.runUntilIdle();
  EXPECT_EQ(*failed, channel::Reply(Value(false)));
  EXPECT_FALSE(fs::exists(folder / "missing-folder"));
  EXPECT_EQ(read(target), "{\"a\": \"é\"}");
}

// The files a backup import can take, no larger, written for the owner only.
TEST_F(SystemMethods, BackupFilesAreOwnerOnlyAndWithinTheImportLimit) {
  // The limit is inclusive: exactly kBackupByteLimit bytes can be saved and read back, and one
  // byte more is refused in both directions.
  const std::string atLimit(ffi::kBackupByteLimit, 'x');
  EXPECT_EQ(callValue("saveBackup", Value::map({{"text", atLimit + "x"}})), Value(false));
  EXPECT_TRUE(panels->shown.empty());

  const fs::path target = folder / "owner-only.json";
  write(target, "old");
  // The existing file starts at 0644 and must end at 0600, so replacing a file must not carry over
  // its wider permissions.
  fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                              fs::perms::others_read);
  auto written = send("saveBackup", Value::map({{"text", atLimit}}));
  main.runUntilIdle();
  panels->choose(target);
  main.runUntilIdle();
  EXPECT_EQ(*written, channel::Reply(Value(true)));
  EXPECT_EQ(fs::file_size(target), ffi::kBackupByteLimit);
  EXPECT_EQ(fs::status(target).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);

  const fs::path over = folder / "over.json";
  write(over, atLimit + "x");
  for (const auto& [file, answer] :
       std::vector<std::pair<fs::path, Value>>{{target, Value(atLimit)}, {over, Value()}}) {
    auto reply = send("openBackup");
    main.runUntilIdle();
    panels->choose(file);
    main.runUntilIdle();
    // Compared inside EXPECT_TRUE so that a failure prints the file name and not a text as long as
    // the limit.
    EXPECT_TRUE(*reply == channel::Reply(answer)) << file;
  }
}

TEST_F(SystemMethods, OpenBackupReadsUtf8TextOrAnswersNull) {
  const fs::path good = folder / "good.json";
  const fs::path bad = folder / "bad.json";
  write(good, "{\"settings\": \"ü\"}");
  // The byte 0xff cannot occur in UTF-8, so this file is readable but not valid text.
  write(bad, std::string("{\"x\": \"\xff\"}"));
  struct Case {
    std::optional<fs::path> chosen;
    Value answer;
  };
  // Invalid text, an absent file and a cancelled panel all give the same null, so the interface
  // cannot tell them apart from this reply.
  const Case cases[] = {
      {good, Value("{\"settings\": \"ü\"}")},
      {bad, Value()},
      {folder / "absent.json", Value()},
      {std::nullopt, Value()},
  };
  for (const auto& c : cases) {
    auto reply = send("openBackup");
    main.runUntilIdle();
    ASSERT_TRUE(panels->isOpen());
    // The save flag separates the two kinds of panel; an import must show the one for opening.
    EXPECT_FALSE(panels->shown.back().save);
    if (c.chosen) {
      panels->choose(*c.chosen);
    } else {
      panels->cancel();
    }
    main.runUntilIdle();
    EXPECT_EQ(*reply, channel::Reply(c.answer));
  }
}

}  // namespace
}  // namespace quendrile::app
