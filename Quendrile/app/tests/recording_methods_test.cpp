// The recording methods of the dictation channel over doubles: the order of the checks and
// their codes, the confinement of every path to the recordings folder, what reaches the
// capture, the merge's digest, the transcription and diarization jobs, reveal and playback.
#include <sys/stat.h>

#include <cmath>
#include <limits>

#include "Quendrile/app/tests/bridge_fixture.h"
#include "core/note/recording/sha256.h"
#include "platform/media/testing/media_fixtures.h"

namespace quendrile::app {
namespace {

namespace fs = std::filesystem;
using channel::Reply;
using channel::Value;
namespace media_testing = platform::media::testing;

// Builds a recordings folder with one recording in it and a look-alike folder outside. The outside
// one has the same inner layout, so a path leading there is refused for where it lies and not for
// a missing folder.
class RecordingMethods : public testing::BridgeFixture {
 protected:
  fs::path root;
  fs::path recording;
  fs::path outside;
  std::vector<std::pair<bool, double>> indicator;

  void SetUp() override {
    BridgeFixture::SetUp();
    // Canonical form, because the bridge hands on resolved paths and the tests compare them
    // exactly. A temporary folder reached through a link would otherwise give two spellings of one
    // place.
    root = fs::weakly_canonical(folder / "home") / ".quendrile" / "recordings";
    recording = root / "rec-abc";
    outside = folder / "outside";
    fs::create_directories(recording / "segments");
    fs::create_directories(outside / "rec-abc" / "segments");
    setDesktopHook(&DesktopHooks::onRecordingStateChange,
                   [this](bool on, double elapsed) { indicator.emplace_back(on, elapsed); });
  }

  static Value args(std::initializer_list<std::pair<const std::string, Value>> entries) {
    return Value::map(entries);
  }
  // The default run "000001" is a valid name of six digits. The folder itself is not created here.
  Value runDir(const std::string& run = "000001") const {
    return args({{"dir", (recording / "segments" / run).string()}});
  }
  // The code of a channel error; "" for a success.
  static std::string code(const Reply& reply) {
    return reply.isError() ? reply.errorReply().code : std::string();
  }
  // Runs the main queue before looking, so events still on their way are included. An empty result
  // then means that nothing was sent.
  std::vector<Value> recordingEvents() {
    main.runUntilIdle();
    std::vector<Value> found;
    for (const auto& event : events) {
      if (event.method == "recording") found.push_back(event.arguments);
    }
    return found;
  }
};

// --- The confinement itself ---

TEST(RecordingsRootTest, FilesOpenOnlyBeneathTheRootWithoutLinks) {
  media_testing::TemporaryFolder folder;
  const fs::path rootFolder = folder / "recordings";
  fs::create_directories(rootFolder / "rec-a");
  fs::create_directories(folder / "elsewhere");
  std::ofstream(rootFolder / "rec-a" / "recording.m4a") << "inside";
  std::ofstream(folder / "elsewhere" / "recording.m4a") << "outside";
  fs::create_symlink(rootFolder / "rec-a" / "recording.m4a", rootFolder / "rec-a" / "alias.m4a");
  // A pipe has a name like a file, but a plain open for reading can block until a writer appears.
  // The test would hang here if the open waited for one.
  ASSERT_EQ(::mkfifo((rootFolder / "rec-a" / "pipe").c_str(), 0600), 0);
  // The root is given with a trailing slash, and the stored path must still equal the canonical
  // folder.
  const RecordingsRoot root(rootFolder / "");
  EXPECT_EQ(root.path(), fs::canonical(rootFolder));

  std::error_code error;
  const auto file = root.locate((rootFolder / "rec-a" / "recording.m4a").string());
  ASSERT_TRUE(file);
  EXPECT_GE(root.openRegularFile(*file, error).get(), 0) << error.message();
  // A link inside the root resolves to its target before anything is opened.
  EXPECT_EQ(root.locate((rootFolder / "rec-a" / "alias.m4a").string()), file);
  struct Case {
    const char* name;
    fs::path location;
  };
  for (const Case& c : {Case{"a link, even one staying inside", rootFolder / "rec-a" / "alias.m4a"},
                        Case{"a folder", rootFolder / "rec-a"},
                        Case{"a pipe", rootFolder / "rec-a" / "pipe"},
                        Case{"outside", folder / "elsewhere" / "recording.m4a"},
                        Case{"the root", rootFolder}}) {
    SCOPED_TRACE(c.name);
    EXPECT_LT(root.openRegularFile(c.location, error).get(), 0);
    EXPECT_TRUE(error);
  }
  // The folder is swapped for a link leading out after the check: the open fails.
  fs::rename(rootFolder / "rec-a", rootFolder / "rec-moved");
  // The checked name now leads to a real file outside, so an open that followed the link would
  // succeed. The failure shows that links are refused in the folders on the way too, not just in
  // the last part.
  fs::create_directory_symlink(folder / "elsewhere", rootFolder / "rec-a");
  EXPECT_LT(root.openRegularFile(*file, error).get(), 0);
  EXPECT_TRUE(error);
  // Texts that name nothing inside.
  for (const char* text : {"", "relative/../..", "/"}) {
    // The empty text, a climb out of a relative path and the file system's root are turned down
    // already when the path is located, before there is anything to open.
    EXPECT_FALSE(root.locate(text)) << text;
  }
}

// --- startRecording ---

TEST_F(RecordingMethods, StartRecordingRefusesBeforeTouchingAnything) {
  fs::create_directory_symlink(outside / "rec-abc", root / "rec-link");
  fs::create_directories(root / "Rec-abc" / "segments");
  fs::create_directories(recording / "runs");
  // "rec-" has 4 bytes and 125 letters follow, which makes 129, one more than allowed. The folder
  // is really created, so the refusal is due to the name.
  const std::string tooLong = "rec-" + std::string(125, 'a');  // past the store's 128 bytes
  fs::create_directories(root / tooLong / "segments");
  struct Case {
    const char* name;
    Value arguments;
    std::string code;
    std::optional<std::string> message;
  };
  const std::string seg = (recording / "segments").string();
  // Missing or unusable arguments give "bad_args" with a text, while a path in the wrong place or
  // of the wrong shape gives "bad_path" without one. In the case with "..", five steps up from the
  // segments folder reach the temporary folder itself, and the rest leads into the outside
  // recording.
  const std::vector<Case> cases = {
      {"no arguments", Value(), "bad_args", "dir is required"},
      {"empty dir", args({{"dir", ""}}), "bad_args", "dir is required"},
      {"dir not a text", args({{"dir", 12}}), "bad_args", "dir is required"},
      {"the root itself", args({{"dir", root.string()}}), "bad_path", std::nullopt},
      {"outside the root", args({{"dir", (outside / "rec-abc/segments/000001").string()}}),
       "bad_path", std::nullopt},
      {"out through ..", args({{"dir", seg + "/../../../../../outside/rec-abc/segments/000001"}}),
       "bad_path", std::nullopt},
      {"a link leading out", args({{"dir", (root / "rec-link/segments/000001").string()}}),
       "bad_path", std::nullopt},
      {"five digits", args({{"dir", seg + "/00001"}}), "bad_path", std::nullopt},
      {"letters in the run", args({{"dir", seg + "/00000a"}}), "bad_path", std::nullopt},
      {"parent not segments", args({{"dir", (recording / "runs/000001").string()}}), "bad_path",
       std::nullopt},
      {"capital in the recording", args({{"dir", (root / "Rec-abc/segments/000001").string()}}),
       "bad_path", std::nullopt},
      {"recording id of 129 bytes", args({{"dir", (root / tooLong / "segments/000001").string()}}),
       "bad_path", std::nullopt},
      {"run right under the root", args({{"dir", (root / "segments/000001").string()}}), "bad_path",
       std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Reply reply = call("startRecording", c.arguments);
    EXPECT_EQ(code(reply), c.code);
    if (reply.isError()) {
      EXPECT_EQ(reply.errorReply().message, c.message);
    }
  }
  // A refused start has no side effects: no capture is made, running work is not cancelled, the
  // indicator stays off and no run folder appears.
  EXPECT_EQ(captureMakes, 0);
  EXPECT_TRUE(meetingCapture->starts().empty());
  EXPECT_EQ(diarizer->cancels(), 0) << "no recording work is cancelled by a refusal";
  EXPECT_TRUE(indicator.empty());
  EXPECT_FALSE(fs::exists(outside / "rec-abc/segments/000001"));
}

TEST_F(RecordingMethods, StartRecordingPassesTheResolvedRunFolder) {
  fs::create_directory_symlink(recording, root / "rec-alias");
  ::chmod(recording.c_str(), 0755);
  struct Case {
    std::string dir;
    fs::path expected;
  };
  // A run name needs at least six digits but may have more, as the seven-digit case shows. In the
  // third case "x" does not exist, and the path is still reduced to the run folder behind it.
  const std::vector<Case> cases = {
      {(recording / "segments/000001").string(), recording / "segments/000001"},
      {(recording / "segments/1234567").string(), recording / "segments/1234567"},
      {(recording / "segments/./x/../000002").string(), recording / "segments/000002"},
      // A link inside the root that stays inside: the capture gets where it leads.
      {(root / "rec-alias/segments/000003").string(), recording / "segments/000003"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dir);
    // The earlier round left the fake recording, and without this the next start would be turned
    // down as already recording.
    meetingCapture->setRecording(false);
    EXPECT_EQ(callValue("startRecording", args({{"dir", c.dir}, {"processingPCM", true}})),
              Value(true));
    ASSERT_FALSE(meetingCapture->starts().empty());
    EXPECT_EQ(meetingCapture->starts().back().dir, c.expected);
    EXPECT_EQ(meetingCapture->starts().back().chunkSeconds, 60);
    EXPECT_TRUE(meetingCapture->starts().back().processingPCM);
  }
  // Four starts and one creation: the capture made for the first start is used again.
  EXPECT_EQ(captureMakes, 1) << "one capture, kept for the next start";
  struct stat status {};
  ASSERT_EQ(::stat(recording.c_str(), &status), 0);
  // The folder was opened up to 0755 before the starts. A start narrows it to its owner, so a
  // recording folder does not stay readable by others.
  EXPECT_EQ(status.st_mode & 07777, 0700u);
}

TEST_F(RecordingMethods, StartRecordingChecksBusyBeforeArguments) {
  shortcuts->setQuicknoteLive(true);
  // The call has no arguments at all. Getting "mic_busy" and not "bad_args" is what proves the
  // order of the checks.
  EXPECT_EQ(code(call("startRecording")), "mic_busy");
  shortcuts->setQuicknoteLive(false);

  createModelFile();
  ASSERT_TRUE(activate(full())->value());
  beginDictation();
  EXPECT_EQ(code(call("startRecording")), "mic_busy");
  bridge->session->cancel();
  pump();

  bridge->setCapture(meetingCapture);
  meetingCapture->setRecording(true);
  // Here the capture itself is active, which has a code of its own, apart from a microphone used
  // by a quick note or a dictation.
  EXPECT_EQ(code(call("startRecording")), "already_recording");
  EXPECT_TRUE(indicator.empty());
}

TEST_F(RecordingMethods, StartRecordingWithoutItsFolderFailsAfterEndingOtherWork) {
  transcriber->setActive("rec-other");
  diarizer->setBusy(true);
  // This file does not exist yet, so the play is refused and makes no player. The count of one
  // player below depends on it.
  ASSERT_EQ(callValue("playRecording", args({{"id", "p1"},
                                             {"token", "t1"},
                                             {"path", (recording / "x.m4a").string()}})),
            Value(false));
  media_testing::TemporaryFolder unused;
  std::ofstream(recording / "recording.m4a") << "audio";
  ASSERT_EQ(callValue("playRecording", args({{"id", "p1"},
                                             {"token", "t1"},
                                             {"path", (recording / "recording.m4a").string()}})),
            Value(true));

  // The path is well formed and lies inside the root, but the recording's folder is missing. The
  // request therefore passes the argument checks and fails later, after the other work has been
  // ended.
  const Reply reply =
      call("startRecording", args({{"dir", (root / "rec-missing/segments/000001").string()}}));
  EXPECT_EQ(code(reply), "engine_start");
  EXPECT_TRUE(reply.errorReply().message.has_value() && !reply.errorReply().message->empty());
  // A failed start does not bring back what it stopped: the transcription and diarization are
  // cancelled, the player is stopped and the shortcut gesture is reset.
  EXPECT_TRUE(transcriber->cancellation()->isCancelled());
  EXPECT_EQ(diarizer->cancels(), 1);
  ASSERT_EQ(players.size(), 1u);
  EXPECT_EQ(players[0]->stops(), 1);
  EXPECT_EQ(shortcuts->gestureResets(), 1);
  EXPECT_TRUE(meetingCapture->starts().empty());
  // The capture was created and is kept although it was not started, so a later attempt can use
  // it.
  EXPECT_EQ(bridge->capture(), meetingCapture) << "the session is kept";
  EXPECT_TRUE(indicator.empty());
  // Playback stopped by a recording start is reported as stopped.
  const auto ended = recordingEvents();
  // Exactly one event, carrying the id and token given at the start of the playback, by which the
  // interface can tell which one ended.
  ASSERT_EQ(ended.size(), 1u);
  EXPECT_EQ(ended[0], Value::map({{"kind", "playbackEnded"},
                                  {"playbackId", "p1"},
                                  {"playbackToken", "t1"},
                                  {"reason", "stopped"}}));
  EXPECT_EQ(bridge->recordingPlayer(), nullptr);
}

TEST_F(RecordingMethods, StartFailuresBecomeCodes) {
  using Reason = recording::CaptureStartFailure::Reason;
  struct Case {
    std::exception_ptr failure;
    std::string code;
    std::optional<std::string> message;
  };
  // Typed failures map to a code each and carry no text. Any other exception becomes
  // "engine_start" with its own text as the message.
  const std::vector<Case> cases = {
      {std::make_exception_ptr(recording::CaptureStartFailure(Reason::alreadyRecording)),
       "already_recording", std::nullopt},
      {std::make_exception_ptr(recording::CaptureStartFailure(Reason::microphonePermission)),
       "mic_permission", std::nullopt},
      {std::make_exception_ptr(recording::CaptureStartFailure(Reason::engineStart)),
       "engine_start", std::nullopt},
      {std::make_exception_ptr(recording::CaptureStartFailure(Reason::write)), "write",
       std::nullopt},
      {std::make_exception_ptr(std::runtime_error("no sound server")), "engine_start",
       "no sound server"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    meetingCapture->failStartWith(c.failure);
    const Reply reply = call("startRecording", runDir());
    EXPECT_EQ(code(reply), c.code);
    EXPECT_EQ(reply.errorReply().message, c.message);
  }
  // The indicator is switched on after a successful start, so none of the failures makes it flash.
  EXPECT_TRUE(indicator.empty());
}

TEST_F(RecordingMethods, ElapsedSecondsReachTheIndicator) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* name;
    std::optional<Value> elapsed;
    double expected;
  };
  // Whole and fractional numbers pass as they are. Negative, infinite and undefined values, a text
  // and a missing entry all become 0, so the indicator cannot begin at an impossible time. A bad
  // value does not refuse the start.
  const std::vector<Case> cases = {
      {"absent", std::nullopt, 0},         {"negative", Value(-5), 0},
      {"fraction", Value(12.5), 12.5},     {"integer", Value(7), 7},
      {"not a number", Value(nan), 0},     {"infinite", Value(inf), 0},
      {"a text", Value("12"), 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh set of arguments in each round, so that the "absent" case truly has no entry and no
    // round inherits a value.
    Value arguments = runDir();
    if (c.elapsed) arguments.asMap()["elapsedSeconds"] = *c.elapsed;
    indicator.clear();
    ASSERT_EQ(callValue("startRecording", arguments), Value(true));
    EXPECT_EQ(indicator, (std::vector<std::pair<bool, double>>{{true, c.expected}}));
    // Ends the recording so that the next round can start one, and checks on the way that there
    // was something to stop.
    ASSERT_TRUE(callValue("stopRecording").isMap());
  }
}

TEST_F(RecordingMethods, StopRecordingAnswersTheCapture) {
  // Stopping without a capture is not an error: it answers null and leaves the indicator alone.
  // The same holds further down for a capture that exists but no longer records.
  EXPECT_EQ(callValue("stopRecording"), Value()) << "no capture yet";
  EXPECT_TRUE(indicator.empty());
  ASSERT_EQ(callValue("startRecording", runDir()), Value(true));
  indicator.clear();
  EXPECT_EQ(callValue("stopRecording"),
            Value::map({{"chunks", Value::list({"chunk-0.m4a"})},
                        {"durationSeconds", 1.5},
                        {"aec", true}}));
  EXPECT_EQ(indicator, (std::vector<std::pair<bool, double>>{{false, 0}}));
  EXPECT_EQ(callValue("stopRecording"), Value()) << "not recording any more";
  // Still the one entry from the real stop, so a second stop does not switch the indicator off
  // again.
  EXPECT_EQ(indicator.size(), 1u);
  EXPECT_EQ(bridge->capture(), meetingCapture);
}

TEST_F(RecordingMethods, CaptureEventsBecomeRecordingEvents) {
  ASSERT_EQ(callValue("startRecording", runDir()), Value(true));
  namespace e = recording::capture_event;
  struct Case {
    recording::CaptureEvent event;
    Value expected;
  };
  const std::vector<Case> cases = {
      {e::Level{0.25, 0.5}, Value::map({{"kind", "level"}, {"mic", 0.25}, {"system", 0.5}})},
      {e::ChunkDone{3, "/r/chunk-003.m4a"},
       Value::map({{"kind", "chunk"}, {"index", 3}, {"path", "/r/chunk-003.m4a"}})},
      {e::Aec{true}, Value::map({{"kind", "aec"}, {"enabled", true}})},
      {e::Drift{0.125}, Value::map({{"kind", "drift"}, {"seconds", 0.125}})},
      {e::SourceStalled{"sys"}, Value::map({{"kind", "sourceStalled"}, {"source", "sys"}})},
      {e::DeviceChanged{}, Value::map({{"kind", "deviceChanged"}})},
      {e::WriteFailed{}, Value::map({{"kind", "writeFailed"}})},
  };
  for (const auto& c : cases) meetingCapture->raise(c.event);
  const auto sent = recordingEvents();
  // Stops the test when the counts differ, as the loop below reads both lists by the same index.
  // The comparison by index also fixes the order: events leave in the order they were raised.
  ASSERT_EQ(sent.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(sent[i], cases[i].expected) << i;
}

TEST_F(RecordingMethods, CaptureEventAfterTheBridgeIsGoneIsDropped) {
  ASSERT_EQ(callValue("startRecording", runDir()), Value(true));
  // Makes sure that a hook was installed. Without this the silence at the end could simply mean
  // that nobody was listening.
  const auto hook = meetingCapture->hook();
  ASSERT_TRUE(hook);
  bridge.reset();
  // The capture outlives the bridge because the fixture holds it too, so it can still raise
  // events. The hook has to notice that the bridge is gone instead of using it.
  meetingCapture->raise(recording::capture_event::WriteFailed{});
  main.runUntilIdle();
  EXPECT_TRUE(recordingEvents().empty());
}

// --- mergeRecording ---

TEST_F(RecordingMethods, MergeRefusesPathsOutsideTheRoot) {
  // A link placed inside the root but leading out. A check of the path's text alone would accept
  // it.
  fs::create_directory_symlink(outside, root / "rec-out");
  const std::string chunk = (recording / "segments/000001/chunk-000.m4a").string();
  const std::string output = (recording / "recording.m4a").string();
  struct Case {
    const char* name;
    Value arguments;
  };
  // The chunk and output used as the good half lie inside the root, so each case with arguments is
  // wrong in just the one way its name says. One bad chunk is enough to refuse the whole list, and
  // an output equal to the root is not a file inside it.
  const std::vector<Case> cases = {
      {"no arguments", Value()},
      {"empty list", args({{"paths", Value::List{}}, {"output", output}})},
      {"paths not texts", args({{"paths", Value::list({chunk, 3})}, {"output", output}})},
      {"a chunk outside", args({{"paths", Value::list({chunk, (outside / "c.m4a").string()})},
                                {"output", output}})},
      {"a chunk through a link out",
       args({{"paths", Value::list({(root / "rec-out/c.m4a").string()})}, {"output", output}})},
      {"no output", args({{"paths", Value::list({chunk})}})},
      {"output outside", args({{"paths", Value::list({chunk})},
                               {"output", (outside / "recording.m4a").string()}})},
      {"output the root", args({{"paths", Value::list({chunk})}, {"output", root.string()}})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(code(call("mergeRecording", c.arguments)), "bad_path");
  }
  EXPECT_FALSE(fs::exists(outside / "recording.m4a"));
}

TEST_F(RecordingMethods, MergeAnswersTheDigestAndSizeOfTheJoinedFile) {
  auto media = platform::media::makeMediaFiles();
  const fs::path run = recording / "segments/000001";
  fs::create_directories(run);
  // The two chunks have 48000 and 24000 samples. The expected length of 1.5 s fits 72000 samples
  // at 48000 a second, with 0.05 s of room for what encoding adds or drops.
  media_testing::writeChunk(*media, run / "chunk-000.m4a", 48000);
  media_testing::writeChunk(*media, run / "chunk-001.m4a", 24000, 660);
  const fs::path output = recording / "recording.m4a";
  auto reply = send("mergeRecording",
                    args({{"paths", Value::list({(run / "chunk-000.m4a").string(),
                                                 (run / "chunk-001.m4a").string()})},
                          {"output", output.string()}}));
  // The merge's work runs on the global queue and its reply returns on the main one. Running the
  // global queue inside the condition lets both move forward; waiting on the main queue alone
  // would not start the work.
  ASSERT_TRUE(main.runUntil([&] {
    global.runUntilIdle();
    return reply->has_value();
  }));
  ASSERT_TRUE((*reply)->isSuccess());
  const Value answer = (*reply)->value();
  ASSERT_TRUE(answer.isMap()) << channel::describe(answer);
  EXPECT_EQ(answer.find("failure"), nullptr);
  EXPECT_EQ(*answer.find("skipped"), Value(0));
  EXPECT_NEAR(answer.find("seconds")->asDouble(), 1.5, 0.05);
  // The digest and size are worked out again from the file on disk, so the answer must describe
  // the finished output and not the chunks that went into it.
  const std::string bytes = media_testing::readBytes(output);
  EXPECT_EQ(*answer.find("sha256"), Value(note::local_recording::sha256_hex(bytes)));
  EXPECT_EQ(*answer.find("bytes"), Value(static_cast<std::int64_t>(bytes.size())));
}

TEST_F(RecordingMethods, MergeFailureIsPartOfTheAnswer) {
  const fs::path run = recording / "segments/000001";
  fs::create_directories(run);
  std::ofstream(run / "chunk-000.m4a") << "not audio";
  auto reply = send("mergeRecording", args({{"paths", Value::list({(run / "chunk-000.m4a").string()})},
                                            {"output", (recording / "recording.m4a").string()}}));
  ASSERT_TRUE(main.runUntil([&] {
    global.runUntilIdle();
    return reply->has_value();
  }));
  // An unreadable chunk still gives a successful reply; the failure is an entry in its map. A
  // caller has to look for that entry, since no channel error is raised.
  const Value answer = (*reply)->value();
  ASSERT_TRUE(answer.isMap());
  EXPECT_EQ(*answer.find("failure"), Value("single_chunk_unreadable"));
  // No digest or size is given for a failed merge, so a missing entry cannot be mistaken for a
  // valid file.
  EXPECT_EQ(answer.find("sha256"), nullptr);
  EXPECT_EQ(answer.find("bytes"), nullptr);
}

// --- transcribeRecordingWindow ---

Value window(std::initializer_list<std::pair<const std::string, Value>> changes) {
  // Starts from arguments that are accepted as they stand and applies the changes on top. A null
  // value removes the key, so passing null for "path" tests a missing path and not one that is
  // null.
  Value::Map out{{"path", "/r/rec-abc/recording.m4a"},
                 {"recordingId", "rec-abc"},
                 {"startSample", 0},
                 {"language", "en"}};
  for (const auto& [key, value] : changes) {
    if (value.isNull()) {
      out.erase(key);
    } else {
      out[key] = value;
    }
  }
  return Value(std::move(out));
}

TEST_F(RecordingMethods, TranscriptionArgumentsAreCheckedInOrder) {
  createModelFile();
  // A version is "sha256:" followed by 64 lower-case hexadecimal digits; the second text differs
  // only in its capitals and must fail.
  const std::string version = "sha256:" + std::string(64, 'a');
  const std::string upper = "sha256:" + std::string(64, 'A');
  struct Case {
    const char* name;
    Value arguments;
    std::string code;  // "" : the job starts
  };
  // A start past 0 needs a version, since it continues an earlier window of the same file. At 0 a
  // version that is not a text counts as missing, but a malformed text is refused. Doubles pass
  // when they have a whole value in range, so 48000.0 is accepted and 1.5 and 1e30 are not.
  const std::vector<Case> cases = {
      {"start 0 without version", window({}), ""},
      {"start 48000 without version", window({{"startSample", 48000}}), "bad_args"},
      {"start 48000 with version", window({{"startSample", 48000}, {"sourceVersion", version}}),
       ""},
      {"start as integral double", window({{"startSample", 48000.0}, {"sourceVersion", version}}),
       ""},
      {"start negative", window({{"startSample", -1}}), "bad_args"},
      {"start fractional", window({{"startSample", 1.5}}), "bad_args"},
      {"start NaN", window({{"startSample", std::numeric_limits<double>::quiet_NaN()}}),
       "bad_args"},
      {"start huge", window({{"startSample", 1e30}}), "bad_args"},
      {"start a text", window({{"startSample", "0"}}), "bad_args"},
      {"start missing", window({{"startSample", Value()}}), "bad_args"},
      {"path missing", window({{"path", Value()}}), "bad_args"},
      {"id not a text", window({{"recordingId", 4}}), "bad_args"},
      {"language auto", window({{"language", "auto"}}), ""},
      {"language of three", window({{"language", "yue"}}), ""},
      {"language upper", window({{"language", "EN"}}), "bad_args"},
      {"language with region", window({{"language", "en-US"}}), "bad_args"},
      {"language single", window({{"language", "e"}}), "bad_args"},
      {"language missing", window({{"language", Value()}}), "bad_args"},
      {"version upper", window({{"sourceVersion", upper}}), "bad_args"},
      {"version not a text at 0", window({{"sourceVersion", 5}}), ""},
      {"version short", window({{"sourceVersion", "sha256:abc"}}), "bad_args"},
      {"id with underscore goes to the job", window({{"recordingId", "rec_abc"}}), ""},
      {"not a map", Value::list({}), "bad_args"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The list of requests grows over the cases. The difference tells a job that started from one
    // refused before it reached the transcriber.
    const std::size_t before = transcriber->requests().size();
    auto reply = send("transcribeRecordingWindow", c.arguments);
    main.runUntilIdle();
    if (c.code.empty()) {
      EXPECT_FALSE(reply->has_value()) << "a started window answers when it ends";
    } else {
      ASSERT_TRUE(reply->has_value());
      EXPECT_EQ(code(**reply), c.code);
    }
    EXPECT_EQ(transcriber->requests().size(), before + (c.code.empty() ? 1 : 0));
    // The fake stays active after a start. Clearing it stands for the job's end; otherwise the
    // next case would be answered as busy, whatever its arguments.
    transcriber->setActive(std::nullopt);
  }
  // What a started job was asked.
  send("transcribeRecordingWindow",
       window({{"startSample", 48000.0}, {"sourceVersion", version}, {"language", "auto"}}));
  main.runUntilIdle();
  const auto& request = transcriber->requests().back();
  EXPECT_EQ(request.path, "/r/rec-abc/recording.m4a");
  EXPECT_EQ(request.recordingID, "rec-abc");
  // The start was sent as the double 48000.0 and reaches the job as a whole number of samples.
  EXPECT_EQ(request.startSample, 48000);
  EXPECT_EQ(request.sourceVersion, version);
  EXPECT_EQ(request.language, "auto");
}

TEST_F(RecordingMethods, TranscriptionWaitsForIdleRecordingWorkAndAModel) {
  struct Case {
    const char* name;
    std::function<void()> arrange;
    std::string code;
  };
  // The order matters. The first case needs the model file to be missing, and the second creates
  // it for the rest, so they get past that check. The last one begins a preparation that is not
  // ended, so a case placed after it would be busy for that reason.
  const std::vector<Case> cases = {
      {"no model", [] {}, "model_missing"},
      {"capture records",
       [this] {
         createModelFile();
         bridge->setCapture(meetingCapture);
         meetingCapture->setRecording(true);
       },
       "recording_busy"},
      {"quick note", [this] { shortcuts->setQuicknoteLive(true); }, "recording_busy"},
      {"transcription runs", [this] { transcriber->setActive("rec-x"); }, "recording_busy"},
      {"diarization runs", [this] { diarizer->setBusy(true); }, "recording_busy"},
      {"model preparing",
       [this] { bridge->engine().modelPreparation->begin("whisper", [](bool) {}); },
       "recording_busy"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Returns the doubles to idle, so the busy state of one case cannot answer for the next.
    meetingCapture->setRecording(false);
    shortcuts->setQuicknoteLive(false);
    transcriber->setActive(std::nullopt);
    diarizer->setBusy(false);
    c.arrange();
    EXPECT_EQ(code(call("transcribeRecordingWindow", window({}))), c.code);
  }
  EXPECT_TRUE(transcriber->requests().empty());
}

TEST_F(RecordingMethods, ALastWindowEndsTheModelBorrow) {
  createModelFile();
  // With Qwen dictating, the Whisper model is loaded for the recording only and borrowed.
  bridge->updateSettings([](BridgeSettings& settings) {
    settings.localAsrEngine = LocalAsrEngine::qwen;
  });
  const ModelKey whisper = ModelKey::whisper(modelFile.string());
  struct Case {
    const char* name;
    RecordingJobResult result;
    bool borrowed;
  };
  // The borrow ends when the result says done with a real Bool true, or when the job failed. A
  // missing entry, or the number 1, counts as not done: more windows may follow, and the model is
  // kept for them.
  const std::vector<Case> cases = {
      {"done true", Value::map({{"done", true}}), false},
      {"done false", Value::map({{"done", false}}), true},
      {"done missing", Value::map({}), true},
      {"done not a Bool", Value::map({{"done", 1}}), true},
      {"failure", RecordingJobFailure{"transcription_failed"}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto reply = send("transcribeRecordingWindow", window({}));
    main.runUntilIdle();
    ASSERT_TRUE(transcriber->prepareRecognizer);
    // The provider prepares the model through the engine store; the fakes lend no Whisper
    // model, so the job would fail, but the borrow is what matters here.
    std::optional<bool> lent;
    // Plays the part of the job asking for its recogniser. Whether one is lent does not matter
    // here, only that the answer came, which is why the optional is tested for having a value.
    transcriber->prepareRecognizer([&](auto recognizer) { lent = recognizer != nullptr; });
    ASSERT_TRUE(main.runUntil([&] { return lent.has_value(); }));
    EXPECT_TRUE(bridge->recordingModelLease().hasBorrow());
    // Counted before the window ends, since earlier rounds have already retired the model. An
    // ended borrow must add exactly one, and a kept one nothing.
    const int disposed = engines->disposesOf(whisper);
    bool continued = false;
    // Ends the window in two steps, as the port does: the finalizing step settles the borrow and
    // then calls on, and the completion further down sends the reply. The borrow is checked
    // between the two, so it is known to be settled before the interface hears of the result.
    transcriber->finalize(c.result, [&] { continued = true; });
    EXPECT_TRUE(main.runUntil([&] { return continued; }));
    EXPECT_EQ(bridge->recordingModelLease().hasBorrow(), c.borrowed);
    EXPECT_EQ(engines->disposesOf(whisper), disposed + (c.borrowed ? 0 : 1))
        << "an ended borrow retires the model";
    transcriber->setActive(std::nullopt);
    transcriber->completion(c.result);
    main.runUntilIdle();
    ASSERT_TRUE(reply->has_value());
    if (const auto* failure = std::get_if<RecordingJobFailure>(&c.result)) {
      EXPECT_EQ(code(**reply), failure->code);
    } else {
      EXPECT_EQ((*reply)->value(), std::get<Value>(c.result));
    }
    // Gives back a borrow that a "not done" result has left, so that the next round starts without
    // one.
    bridge->recordingModelLease().cancel(std::nullopt, false);
  }
}

TEST_F(RecordingMethods, CancellingATranscriptionTakesTheModelBack) {
  createModelFile();
  bridge->updateSettings([](BridgeSettings& settings) {
    settings.localAsrEngine = LocalAsrEngine::qwen;
  });
  send("transcribeRecordingWindow", window({}));
  main.runUntilIdle();
  bool lent = false;
  transcriber->prepareRecognizer([&](auto) { lent = true; });
  ASSERT_TRUE(main.runUntil([&] { return lent; }));
  ASSERT_TRUE(bridge->recordingModelLease().hasBorrow());
  // Another recording's id changes nothing: the answer is null as for a real cancel, but the
  // running job's token stays untouched.
  EXPECT_EQ(callValue("cancelRecordingTranscription", args({{"recordingId", "rec-other"}})),
            Value());
  EXPECT_FALSE(transcriber->cancellation()->isCancelled());
  EXPECT_EQ(callValue("cancelRecordingTranscription", args({{"recordingId", "rec-abc"}})),
            Value());
  EXPECT_TRUE(transcriber->cancellation()->isCancelled());
  // The job may still be using the model at this moment, so cancelling signals the token and
  // leaves the borrow for the job's own end.
  EXPECT_TRUE(bridge->recordingModelLease().hasBorrow()) << "the running window ends it";
  transcriber->setActive(std::nullopt);
  EXPECT_EQ(callValue("cancelRecordingTranscription", args({{"recordingId", "rec-abc"}})),
            Value());
  // No window runs any more, so this time the cancel itself takes the model back. This is the case
  // of a cancel between two windows.
  EXPECT_FALSE(bridge->recordingModelLease().hasBorrow());
  EXPECT_EQ(callValue("cancelRecordingTranscription"), Value()) << "bad arguments answer null";
}

TEST_F(RecordingMethods, StatusAnswers) {
  EXPECT_EQ(callValue("recordingTranscriptionStatus"),
            Value::map({{"ready", false}, {"reason", "model_missing"}}));
  createModelFile();
  // The reason is left out once the model file exists, and an interface can rely on the flag
  // alone.
  EXPECT_EQ(callValue("recordingTranscriptionStatus"), Value::map({{"ready", true}}));
  EXPECT_EQ(callValue("recordingDiarizationStatus"), Value::map({{"available", false}}));
  diarizer->setAvailable(true);
  EXPECT_EQ(callValue("recordingDiarizationStatus"), Value::map({{"available", true}}));
  EXPECT_EQ(callValue("recordingSupported"), Value(true));
}

// --- diarizeRecording ---

TEST_F(RecordingMethods, DiarizationChecksAndAnswers) {
  const std::string version = "sha256:" + std::string(64, '0');
  const Value good = args({{"path", "/r/rec-abc/recording.m4a"},
                           {"recordingId", "rec-abc"},
                           {"sourceVersion", version}});
  struct Case {
    const char* name;
    Value arguments;
    std::function<void()> arrange;
    std::string code;
  };
  // Copies the valid arguments and changes one entry. Unlike the helper for transcription windows,
  // a null value stays in the map as null, so the version case tests a null and not an absent key.
  auto with = [&](const std::string& key, Value value) {
    Value out = good;
    out.asMap()[key] = std::move(value);
    return out;
  };
  // The diarization checks the recording's id itself: an underscore or 129 bytes is refused here,
  // whereas a transcription passes the underscore on to its job.
  const std::vector<Case> cases = {
      {"underscore id", with("recordingId", "rec_abc"), [] {}, "bad_args"},
      {"id of 129 bytes", with("recordingId", "rec-" + std::string(125, 'a')), [] {}, "bad_args"},
      {"version missing", with("sourceVersion", Value()), [] {}, "bad_args"},
      {"path not a text", with("path", 1), [] {}, "bad_args"},
      {"capture records", good,
       [this] {
         bridge->setCapture(meetingCapture);
         meetingCapture->setRecording(true);
       },
       "recording_busy"},
      {"transcription runs", good, [this] { transcriber->setActive("rec-x"); }, "recording_busy"},
      {"diarization runs", good, [this] { diarizer->setBusy(true); }, "recording_busy"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    meetingCapture->setRecording(false);
    transcriber->setActive(std::nullopt);
    diarizer->setBusy(false);
    c.arrange();
    EXPECT_EQ(code(call("diarizeRecording", c.arguments)), c.code);
  }
  // None of the refusals, whether for arguments or for other work, reached the diarizer.
  EXPECT_TRUE(diarizer->requests().empty());
  diarizer->setBusy(false);
  transcriber->setActive(std::nullopt);
  meetingCapture->setRecording(false);

  auto reply = send("diarizeRecording", good);
  main.runUntilIdle();
  ASSERT_EQ(diarizer->requests().size(), 1u);
  EXPECT_EQ(diarizer->requests()[0].recordingID, "rec-abc");
  EXPECT_EQ(diarizer->requests()[0].sourceVersion, version);
  EXPECT_FALSE(reply->has_value()) << "answered when the job ends";
  // Ends the job by hand. The map it delivers is passed on to the interface as it is.
  diarizer->takeCompletion()(Value::map({{"turns", Value::List{}}}));
  main.runUntilIdle();
  ASSERT_TRUE(reply->has_value());
  EXPECT_EQ((*reply)->value(), Value::map({{"turns", Value::List{}}}));

  // The first job's busy mark has to be cleared, or the second request would be refused instead of
  // started.
  diarizer->setBusy(false);
  auto failed = send("diarizeRecording", good);
  main.runUntilIdle();
  diarizer->takeCompletion()(RecordingJobFailure{"diarization_timeout"});
  main.runUntilIdle();
  ASSERT_TRUE(failed->has_value());
  // A failed job turns into a channel error with the job's code, unlike a failed merge, which
  // answers with a map.
  EXPECT_EQ(code(**failed), "diarization_timeout");
}

// --- revealRecording ---

TEST_F(RecordingMethods, RevealRefusesPathsOutsideTheRootAndShowsTheFilesInside) {
  std::ofstream(recording / "recording.m4a") << "audio";
  fs::create_directory_symlink(outside, root / "rec-out");
  // The root itself is refused as well, since showing it would not point to any recording.
  for (const Value& arguments :
       {Value(), args({{"path", (outside / "recording.m4a").string()}}),
        args({{"path", (root / "rec-out/recording.m4a").string()}}),
        args({{"path", root.string()}})}) {
    EXPECT_EQ(code(call("revealRecording", arguments)), "bad_path") << channel::describe(arguments);
  }
  EXPECT_TRUE(shownFiles.empty());
  EXPECT_TRUE(urls->opened.empty());

  EXPECT_EQ(callValue("revealRecording",
                      args({{"path", (recording / "segments/../recording.m4a").string()}})),
            Value());
  // The path was sent with a detour through the segments folder, and the file manager receives the
  // resolved one.
  EXPECT_EQ(shownFiles, std::vector<fs::path>{recording / "recording.m4a"});
  EXPECT_TRUE(urls->opened.empty());

  // Neither the file manager nor the folder's default handler showed anything.
  fileShown = false;
  // With the file manager reporting failure, the reveal ends in an error of its own, apart from
  // "bad_path", so the interface can tell a refused path from a desktop that could not show it.
  EXPECT_EQ(code(call("revealRecording", args({{"path", (recording / "recording.m4a").string()}}))),
            "reveal_failed");
}

// --- Playback ---

TEST_F(RecordingMethods, PlayRefusalsAnswerFalse) {
  std::ofstream(recording / "recording.m4a") << "audio";
  std::ofstream(outside / "recording.m4a") << "audio";
  fs::create_directory_symlink(outside / "recording.m4a", recording / "link.m4a");
  const std::string file = (recording / "recording.m4a").string();
  struct Case {
    const char* name;
    Value arguments;
  };
  // Playback answers false for every refusal and gives no code. The id and token must be
  // non-empty, because the event for the playback's end is identified by them.
  const std::vector<Case> cases = {
      {"no arguments", Value()},
      {"empty id", args({{"id", ""}, {"token", "t"}, {"path", file}})},
      {"empty token", args({{"id", "p"}, {"token", ""}, {"path", file}})},
      {"path missing", args({{"id", "p"}, {"token", "t"}})},
      {"outside", args({{"id", "p"}, {"token", "t"}, {"path", (outside / "recording.m4a").string()}})},
      {"a link out", args({{"id", "p"}, {"token", "t"}, {"path", (recording / "link.m4a").string()}})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(callValue("playRecording", c.arguments), Value(false));
  }
  EXPECT_TRUE(playedFiles.empty()) << "nothing was opened";
  // Both paths lie inside the root and pass the confinement. They fail at the open, one because it
  // does not exist and the other because it is a folder.
  for (const fs::path& path : {recording / "missing.m4a", recording / "segments"}) {
    EXPECT_EQ(callValue("playRecording", args({{"id", "p"}, {"token", "t"}, {"path", path.string()}})),
              Value(false))
        << path;
  }
  EXPECT_TRUE(playedFiles.empty()) << "only regular files reach the player";
  // Two different failures follow: here no player can be made, and below one is made but does not
  // begin to play. Neither may leave a current player or send an event.
  playerRefuses = true;
  EXPECT_EQ(callValue("playRecording", args({{"id", "p"}, {"token", "t"}, {"path", file}})),
            Value(false));
  playerRefuses = false;
  playerPlays = false;
  EXPECT_EQ(callValue("playRecording", args({{"id", "p"}, {"token", "t"}, {"path", file}})),
            Value(false));
  EXPECT_EQ(bridge->recordingPlayer(), nullptr);
  EXPECT_TRUE(recordingEvents().empty());

  // While a capture records, playback is refused and a running one is left alone.
  playerPlays = true;
  ASSERT_EQ(callValue("playRecording", args({{"id", "p"}, {"token", "t"}, {"path", file}})),
            Value(true));
  bridge->setCapture(meetingCapture);
  meetingCapture->setRecording(true);
  EXPECT_EQ(callValue("playRecording", args({{"id", "q"}, {"token", "u"}, {"path", file}})),
            Value(false));
  // The refusal comes before the old player is touched. If the order were turned round, a request
  // that fails would still have ended the playback in progress.
  EXPECT_EQ(players.back()->stops(), 0);
  EXPECT_EQ(bridge->recordingPlayer(), players.back());
}

TEST_F(RecordingMethods, PlaybackEndsAreReportedOnceForTheCurrentPlayer) {
  std::ofstream(recording / "recording.m4a") << "audio";
  // Sent with a detour so that the first check can tell the resolved path from the one that was
  // given.
  const std::string file = (recording / "segments/../recording.m4a").string();
  auto play = [&](const char* id, const char* token) {
    return callValue("playRecording", args({{"id", id}, {"token", token}, {"path", file}}));
  };
  auto ended = [](const char* id, const char* token, const char* reason) {
    return Value::map({{"kind", "playbackEnded"},
                       {"playbackId", id},
                       {"playbackToken", token},
                       {"reason", reason}});
  };
  ASSERT_EQ(play("p1", "t1"), Value(true));
  EXPECT_EQ(playedFiles.back(), recording / "recording.m4a") << "the resolved file is played";
  // A second play replaces the first without an event for it.
  ASSERT_EQ(play("p2", "t2"), Value(true));
  // The interface asked for the second playback itself, so the first player is stopped without an
  // event; an end reported for it could be taken for the end of the new one.
  EXPECT_EQ(players[0]->stops(), 1);
  EXPECT_TRUE(recordingEvents().empty());
  // Stop: exactly one "stopped"; a second stop answers null and sends nothing.
  EXPECT_EQ(callValue("stopRecordingPlayback"), Value());
  EXPECT_EQ(callValue("stopRecordingPlayback"), Value());
  // The event carries the id and token of the second playback, the one that was current, and two
  // stop calls produce one event.
  EXPECT_EQ(recordingEvents(), std::vector<Value>{ended("p2", "t2", "stopped")});
  EXPECT_EQ(bridge->recordingPlayer(), nullptr);
  // A playback that reaches its end.
  events.clear();
  ASSERT_EQ(play("p3", "t3"), Value(true));
  // Here the player itself reports its end. The bridge passes on its reason and lets go of the
  // player without being asked to stop.
  players.back()->end("finished");
  EXPECT_EQ(recordingEvents(), std::vector<Value>{ended("p3", "t3", "finished")});
  EXPECT_EQ(bridge->recordingPlayer(), nullptr);
  // Shutdown sends nothing.
  events.clear();
  ASSERT_EQ(play("p4", "t4"), Value(true));
  // Shutdown stops the sound but sends no event, in contrast to a stop the interface asked for.
  bridge->shutdown();
  EXPECT_EQ(players.back()->stops(), 1);
  EXPECT_TRUE(recordingEvents().empty());
}

}  // namespace
}  // namespace quendrile::app
