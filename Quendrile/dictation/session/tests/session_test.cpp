// Lifecycle of a dictation session: start checks, capture, cap timer, cancel, retry, stream
// pump and the one notification per state change.
#include <chrono>
#include <functional>
#include <thread>

#include "Quendrile/dictation/session/tests/session_fixture.h"

namespace quendrile::dictation::testing {
namespace {

using platform::MicrophoneAuthorization;
using platform::SecureFieldVerdict;

// Adds nothing to the fixture; it only names the suite. Recognition runs on the manual global
// queue, so nothing is recognised until a test calls pump() or dictate(). The tests lean on this
// to look at the processing state between end() and the result.
class SessionTest : public SessionFixture {};

// One row of the start check table. microphoneReads shows the order of the checks: 0 means begin()
// refused on the secure field before it asked about the microphone, 1 means it got as far as the
// permission.
struct StartCase {
  const char* name;
  SecureFieldVerdict verdict;
  MicrophoneAuthorization microphone;
  SessionState expected;
  int microphoneReads;
};

TEST_F(SessionTest, StartChecksRefuseInOrderSecureFieldFirst) {
  const std::vector<StartCase> cases = {
      {"secure field beats a missing microphone",
       SecureFieldVerdict::secureFor("ax-secure-text-field"), MicrophoneAuthorization::denied,
       SessionState::refused(Refusal::secureField("ax-secure-text-field")), 0},
      {"secure field alone", SecureFieldVerdict::secureFor("secure-event-input"),
       MicrophoneAuthorization::authorized,
       SessionState::refused(Refusal::secureField("secure-event-input")), 0},
      {"not determined", SecureFieldVerdict::open(), MicrophoneAuthorization::notDetermined,
       SessionState::refused(Refusal::microphoneNotAuthorized()), 1},
      {"denied", SecureFieldVerdict::open(), MicrophoneAuthorization::denied,
       SessionState::refused(Refusal::microphoneNotAuthorized()), 1},
      {"restricted", SecureFieldVerdict::open(), MicrophoneAuthorization::restricted,
       SessionState::refused(Refusal::microphoneNotAuthorized()), 1},
      {"authorised", SecureFieldVerdict::open(), MicrophoneAuthorization::authorized,
       SessionState::listening(), 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Fresh fakes for each row, because the read, prompt and start counts below are totals and
    // would otherwise carry over from the row before.
    auto secure = std::make_shared<platform::fake::FakeSecureField>();
    auto perms = std::make_shared<platform::fake::FakePermissions>();
    auto mic = std::make_shared<fake::FakeCapture>();
    secure->setVerdict(c.verdict);
    perms->setMicrophone(c.microphone);
    auto s = DictationSession::make(mic, recognizer, cleaner, {secure, perms, inserter});
    std::vector<SessionState> heard;
    s->setOnStateChange([&](const SessionState& state) { heard.push_back(state); });
    s->begin();
    // The whole list is compared, so a start must notify exactly once. A refusal also has to match
    // in its reason, not just in its kind.
    EXPECT_EQ(heard, std::vector<SessionState>{c.expected});
    EXPECT_EQ(perms->microphoneReads(), c.microphoneReads);
    // A refused start leaves the capture untouched and the generation at 0. Only a start that
    // passes the checks takes generation 1.
    EXPECT_EQ(mic->startCalls(), c.expected.is(Kind::listening) ? 1 : 0);
    EXPECT_EQ(perms->microphonePrompts(), 0) << "the session never prompts";
    EXPECT_EQ(s->generation(), c.expected.is(Kind::listening) ? 1 : 0);
    // Cancelling here ends the listening row while heard still exists. The callback holds heard by
    // reference, and heard is destroyed before s when the iteration ends.
    s->cancel();
  }
}

TEST_F(SessionTest, BeginRecordsTheTargetAndStartsTheCapTimer) {
  session->begin();
  EXPECT_EQ(states, std::vector<SessionState>{SessionState::listening()});
  ASSERT_TRUE(session->lastTarget().has_value());
  // The target pairs the front application's id with the name the context's nameProvider gives it,
  // here "Name of " put before the id.
  EXPECT_EQ(*session->lastTarget(),
            (DictationSession::Target{"com.example.editor", "Name of com.example.editor"}));
  EXPECT_TRUE(session->hasCapTimer());
  EXPECT_FALSE(session->isPumping()) << "no streamer, no pump";
  EXPECT_TRUE(capture->running());

  session->cancel();
  // An empty id means the front application is not known. The next begin() must then leave no
  // target at all, and must not keep the editor recorded by the first one.
  frontApp.clear();
  session->begin();
  EXPECT_FALSE(session->lastTarget().has_value());
  session->cancel();
}

TEST_F(SessionTest, ASecondBeginWhileListeningChangesNothing) {
  session->begin();  // listening
  // The generation is compared as well as the state, since a second begin() that took a new one
  // would make the dictation in progress look stale.
  const auto generation = session->generation();
  session->begin();
  EXPECT_EQ(states.size(), 1u);
  EXPECT_EQ(capture->startCalls(), 1);
  EXPECT_EQ(session->generation(), generation);
  session->cancel();
}

// A press while the speech is still being recognised starts nothing and is not kept for later:
// the state stays "processing" and the owner hears that the press found the session busy.
TEST_F(SessionTest, ABeginWhileTheSpeechIsRecognisedStartsNothingAndSaysSo) {
  int busy = 0;
  session->setOnBusy([&] { ++busy; });
  session->begin();
  capture->deliver({0.2f, 0.2f});
  // end() only queues the run on the global queue. With no pump() yet, the session stays in
  // processing for as long as the second begin() needs.
  session->end();  // processing; the recogniser has not answered yet
  ASSERT_TRUE(session->recognising());
  const auto generation = session->generation();
  session->begin();
  EXPECT_EQ(busy, 1);
  EXPECT_TRUE(session->state().is(Kind::processing));
  EXPECT_EQ(session->generation(), generation);
  EXPECT_EQ(capture->startCalls(), 1);
  // Running everything to the end shows that the press was not stored: one finished state follows
  // and no second listening, and busy stays at 1.
  pump();
  EXPECT_EQ(states, (std::vector<SessionState>{
                        SessionState::listening(), SessionState::processing(),
                        SessionState::finished("hello world", InsertionOutcome::inserted())}));
  EXPECT_EQ(busy, 1);
}

// A result on show (finished, refused, failed, a command) gives way to the next dictation at
// once: nobody has to acknowledge it first.
TEST_F(SessionTest, ABeginWhileAResultIsOnShowStartsTheNextDictation) {
  // Each row's end function drives the shared session into one kind of result, and shown is
  // checked first so that a row cannot pass from the wrong starting state.
  struct Case {
    const char* name;
    std::function<void()> end;
    Kind shown;
  };
  const Case cases[] = {
      {"finished", [&] { dictate(); }, Kind::finished},
      {"failed",
       [&] {
         session->begin();
         // With no samples delivered, end() fails at once, so this row needs no pump().
         session->end();  // nothing captured
       },
       Kind::failed},
      {"refused",
       [&] {
         permissions->setMicrophone(MicrophoneAuthorization::denied);
         session->begin();
         // The permission is given back straight away because the begin() under test reads it
         // again. The refused state stays on show, since changing the fake does not notify the
         // session.
         permissions->setMicrophone(MicrophoneAuthorization::authorized);
       },
       Kind::refused},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.end();
    ASSERT_TRUE(session->state().is(c.shown));
    session->begin();
    EXPECT_TRUE(session->state().is(Kind::listening));
    // Returns the session to idle so that the next row does not start from listening.
    session->cancel();
  }
}

TEST_F(SessionTest, CaptureStartFailureFailsAndKeepsTheNewGeneration) {
  capture->setStartError("engineFailed");
  session->begin();
  // Listening is never announced when the capture does not start; the owner hears only the
  // failure, with the capture's own message.
  EXPECT_EQ(states, std::vector<SessionState>{SessionState::failed("engineFailed")});
  // The start checks had passed, so the generation was already taken and stays at 1. This differs
  // from a refusal, which leaves it at 0. No audio was captured, so there is nothing to retry.
  EXPECT_EQ(session->generation(), 1);
  EXPECT_FALSE(session->hasCapTimer());
  EXPECT_FALSE(session->canRetry());
}

TEST_F(SessionTest, CapWarnsOnceAt840AndStopsAt900) {
  int warnings = 0;
  session->setOnCapWarning([&] { ++warnings; });
  recognizer->setAnswer("a long talk");
  session->begin();
  // Some audio has to be there before the cap is reached. Without it the stop at 900 s would end
  // in the "noInput" failure and not in a recognised text.
  capture->deliver(std::vector<float>(1600, 0.1f));

  // The steps add up to the two limits: 839 s is still fine, 840 s warns, 899 s still answers warn
  // without a second callback, and 900 s stops. Checking one second before each limit catches a
  // timer that fires early.
  main.advanceBy(std::chrono::seconds(839));
  EXPECT_EQ(warnings, 0);
  EXPECT_EQ(session->checkLimit(now()), SessionLimits::Verdict::fine);

  main.advanceBy(std::chrono::seconds(1));
  EXPECT_EQ(warnings, 1);
  EXPECT_TRUE(session->warnedAboutCap());
  EXPECT_EQ(session->checkLimit(now()), SessionLimits::Verdict::warn);
  main.advanceBy(std::chrono::seconds(59));
  EXPECT_EQ(warnings, 1) << "warn is answered again but the owner hears it once";
  EXPECT_TRUE(session->state().is(Kind::listening));

  // Advancing the main queue fires the cap timer, which ends the dictation as end() would. The run
  // it queues waits on the global queue, so the state is processing until pump().
  main.advanceBy(std::chrono::seconds(1));  // 900 s
  EXPECT_TRUE(session->lastWasCapped());
  EXPECT_TRUE(session->state().is(Kind::processing));
  EXPECT_FALSE(session->hasCapTimer());
  pump();
  EXPECT_EQ(session->state(), SessionState::finished("a long talk", InsertionOutcome::inserted()));
  // The capped flag outlives the run, so an owner can still read it when the result arrives. The
  // next begin() clears it together with the warning flag.
  EXPECT_TRUE(session->lastWasCapped());

  // Outside listening the check answers fine and changes nothing.
  EXPECT_EQ(session->checkLimit(now() + std::chrono::seconds(5000)), SessionLimits::Verdict::fine);
  session->acknowledge();
  session->begin();
  EXPECT_FALSE(session->lastWasCapped()) << "a new dictation starts uncapped";
  EXPECT_FALSE(session->warnedAboutCap());
  session->cancel();
}

TEST_F(SessionTest, CheckLimitAtTheCapEndsLikeEnd) {
  recognizer->setAnswer("hello");
  session->begin();
  const Instant started = now();
  capture->deliver({0.3f});
  // The time is passed in and the fake clock has not moved, so the cap timer has not fired. The
  // stop, and the change to processing, come from this call alone.
  EXPECT_EQ(session->checkLimit(started + std::chrono::seconds(900)), SessionLimits::Verdict::stop);
  EXPECT_TRUE(session->state().is(Kind::processing));
  pump();
  EXPECT_TRUE(session->state().is(Kind::finished));
}

TEST_F(SessionTest, EndOutsideListeningNeverCallsItsCompletion) {
  int completions = 0;
  // A completion handed to end() while idle is dropped, and so is the one handed over after a
  // finished dictation. Callers cannot wait on end() unless the session was listening.
  session->end([&] { ++completions; });
  dictate();  // finished
  session->end([&] { ++completions; });
  pump();
  EXPECT_EQ(completions, 0);
}

TEST_F(SessionTest, EndWithoutAudioFailsWithoutRetainingAnything) {
  int completions = 0;
  session->begin();
  session->end([&] { ++completions; });
  EXPECT_EQ(session->state(), SessionState::failed("noInput"));
  // The completion has already run although nothing was pumped: with no audio there is no run to
  // wait for, so end() calls it before returning.
  EXPECT_EQ(completions, 1);
  EXPECT_FALSE(session->canRetry());
  EXPECT_FALSE(session->hasCapTimer());
  EXPECT_TRUE(recognizer->calls().empty());
}

TEST_F(SessionTest, EndWithAudioPreparesTheInsertionBeforeRecognitionRuns) {
  session->begin();
  session->end();  // no audio: nothing will be inserted
  EXPECT_EQ(inserter->prepares(), 0);
  session->acknowledge();

  recognizer->setAnswer("hello");
  session->begin();
  capture->deliver({0.1f, 0.2f});
  session->end();
  // The count is 1 before the recogniser has been called, so the preparation belongs to end()
  // itself and not to the queued run. The run must not prepare again, which the last check
  // confirms.
  EXPECT_EQ(inserter->prepares(), 1);
  EXPECT_TRUE(recognizer->calls().empty());
  pump();
  EXPECT_TRUE(session->state().is(Kind::finished));
  EXPECT_EQ(inserter->prepares(), 1);
}

TEST_F(SessionTest, CancelDuringProcessingPublishesNothingAndCallsTheCompletion) {
  recognizer->setAnswer("never typed");
  int completions = 0;
  session->begin();
  capture->deliver({0.1f, 0.2f});
  session->end([&] { ++completions; });
  ASSERT_TRUE(session->state().is(Kind::processing));
  session->cancel();
  EXPECT_TRUE(session->state().is(Kind::idle));
  // The recogniser is told to stop even though the run is still queued. The check is a lower
  // bound, so more than one cancel call is allowed.
  EXPECT_GE(recognizer->cancelCalls(), 1);
  pump();
  // A cancelled run still calls its completion exactly once, so an owner waiting on it is not left
  // hanging, while no text is inserted and no state follows idle.
  EXPECT_EQ(completions, 1);
  EXPECT_TRUE(inserter->insertCalls().empty());
  EXPECT_EQ(states, (std::vector<SessionState>{SessionState::listening(),
                                               SessionState::processing(), SessionState::idle()}));
}

TEST_F(SessionTest, CancelDuringRecognitionStopsTheRecogniserThroughItsCurrencyTest) {
  recognizer->setAnswer("late text");
  int completions = 0;
  // The cancel lands while the recogniser is at work: its currency test answers false at
  // once, and the run neither inserts nor publishes.
  recognizer->setOnTranscribe([&] { session->cancel(); });
  session->begin();
  capture->deliver({0.1f});
  session->end([&] { ++completions; });
  // The run enters the recogniser here, and the cancel is made from inside that call on the same
  // thread. The session must therefore accept cancel() while its own run is further up the stack.
  pump();
  EXPECT_EQ(completions, 1);
  EXPECT_TRUE(inserter->insertCalls().empty());
  EXPECT_TRUE(session->state().is(Kind::idle));
}

TEST_F(SessionTest, AStaleRunStaysSilentWhileTheNextDictationListens) {
  recognizer->setAnswer("old words");
  int completions = 0;
  session->begin();
  capture->deliver({0.1f});
  session->end([&] { ++completions; });
  session->cancel();
  session->begin();
  ASSERT_TRUE(session->state().is(Kind::listening));
  // Counted after the second begin(), so one state published by the old run would raise it. The
  // old run may call its own completion but must not disturb the new dictation.
  const auto heard = states.size();
  pump();  // the first run now finds itself stale
  EXPECT_EQ(completions, 1);
  EXPECT_EQ(states.size(), heard);
  EXPECT_TRUE(session->state().is(Kind::listening));
  EXPECT_TRUE(inserter->insertCalls().empty());
  session->cancel();
}

TEST_F(SessionTest, CancelForgetsTheLastInsertionAndItsEdits) {
  // The cleaner is made to change the text so that there is a cleanup to undo. Otherwise the
  // refusals after cancel() could pass simply because nothing had been edited.
  cleaner->setTransform([](const std::string&) { return "Cleaned."; });
  recognizer->setAnswer("cleaned");
  dictate();
  ASSERT_TRUE(session->lastInsertion().has_value());
  ASSERT_TRUE(session->lastCleanup().has_value());
  ASSERT_TRUE(session->lastRaw().has_value());
  session->cancel();
  EXPECT_FALSE(session->lastInsertion().has_value());
  EXPECT_FALSE(session->lastCleanup().has_value());
  EXPECT_FALSE(session->lastRaw().has_value());
  EXPECT_FALSE(session->undoCleanup());
  // With the last insertion forgotten, both edits answer false before they reach the inserter, so
  // text typed earlier is not changed after a cancel.
  EXPECT_FALSE(session->replaceLastInsertion("other"));
  EXPECT_TRUE(inserter->replaceCalls().empty());
}

TEST_F(SessionTest, RetryLastKeepsTheFailedRunsLanguageAndMode) {
  recognizer->setError("model exploded");
  session->setLanguage("en");
  session->setProcessing(ProcessingMode::verbatim);
  // A constant level makes the input easy to recognise later: 480 samples of 0.25 have an rms of
  // 0.25. Finding the same count and rms in the second call shows that the retry used the retained
  // audio.
  dictate(std::vector<float>(480, 0.25f));
  EXPECT_EQ(session->state(), SessionState::failed("model exploded"));
  EXPECT_TRUE(session->canRetry());

  // The settings change between the failure and the retry. The retry must put back "en" and
  // verbatim, so that the same speech is not processed under choices made afterwards.
  session->setLanguage("ko");
  session->setProcessing(ProcessingMode::polish);
  recognizer->setError(std::nullopt);
  recognizer->setAnswer("second try");
  states.clear();
  int completions = 0;
  EXPECT_TRUE(session->retryLast([&] { ++completions; }));
  // The retained input is taken as soon as the retry starts, not when it ends, so two retries
  // cannot run on the same audio.
  EXPECT_FALSE(session->canRetry());
  EXPECT_EQ(session->language(), "en");
  EXPECT_EQ(session->processing(), ProcessingMode::verbatim);
  pump();
  EXPECT_EQ(completions, 1);
  EXPECT_EQ(states, (std::vector<SessionState>{
                        SessionState::processing(),
                        SessionState::finished("second try", InsertionOutcome::inserted())}))
      << "processing is heard once although retry and recognise both set it";
  const auto calls = recognizer->calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[1].language, "en");
  EXPECT_EQ(calls[1].sampleCount, 480u);
  EXPECT_FLOAT_EQ(calls[1].rms, 0.25f);
  EXPECT_TRUE(cleaner->calls().back().verbatim);
  EXPECT_FALSE(session->retryLast()) << "the retained input was consumed";
}

TEST_F(SessionTest, AFailedRunStaysRetryableAfterAcknowledgeUntilTheNextBegin) {
  // Here recognition succeeds and the cleanup fails, so a failure in a later stage keeps the input
  // for a retry too.
  cleaner->setError("Cleanup failed: broken");
  dictate();
  EXPECT_EQ(session->state(), SessionState::failed("Cleanup failed: broken"));
  session->acknowledge();
  EXPECT_TRUE(session->state().is(Kind::idle));
  EXPECT_TRUE(session->canRetry());

  session->begin();
  EXPECT_FALSE(session->canRetry()) << "a new dictation drops the failed one";
  EXPECT_FALSE(session->retryLast());
  session->cancel();
}

TEST_F(SessionTest, RetryIsRefusedWhileARunIsProcessing) {
  recognizer->setError("no model");
  dictate();
  recognizer->setError(std::nullopt);
  // The first run failed in the recogniser; the retry gets past it and fails in the cleaner. Its
  // input is retained anew, so canRetry() goes from false during the run back to true.
  cleaner->setError("still broken");
  ASSERT_TRUE(session->retryLast());
  EXPECT_TRUE(session->state().is(Kind::processing));
  EXPECT_FALSE(session->retryLast()) << "nothing retained while the retry runs";
  pump();
  EXPECT_EQ(session->state(), SessionState::failed("still broken"));
  EXPECT_TRUE(session->canRetry()) << "the retry's failure is retryable again";
}

TEST_F(SessionTest, AcknowledgeReturnsOnlyEndStatesToIdle) {
  session->acknowledge();
  EXPECT_TRUE(states.empty());
  session->begin();
  // While listening or processing, acknowledge() must do nothing, or a late acknowledgement of an
  // old result would break off the dictation in progress.
  session->acknowledge();
  EXPECT_TRUE(session->state().is(Kind::listening));
  capture->deliver({0.1f});
  session->end();
  session->acknowledge();
  EXPECT_TRUE(session->state().is(Kind::processing));
  pump();
  EXPECT_TRUE(session->state().is(Kind::finished));
  session->acknowledge();
  EXPECT_TRUE(session->state().is(Kind::idle));
}

TEST_F(SessionTest, DeviceChoicesReachTheCaptureAtOnce) {
  EXPECT_EQ(capture->inputDeviceUID(), "system");
  // No dictation is running, so the choice is passed on by the setter itself and does not wait for
  // the next begin().
  session->setInputDeviceUID("usb-mic");
  session->setInputDeviceFallbacks({"built-in", "headset"});
  EXPECT_EQ(capture->inputDeviceUID(), "usb-mic");
  EXPECT_EQ(capture->inputDeviceFallbacks(), (std::vector<std::string>{"built-in", "headset"}));
}

TEST_F(SessionTest, AudioLevelIsTheCapturesPeak) {
  capture->setLevel(0.625f);
  EXPECT_FLOAT_EQ(session->audioLevel(), 0.625f);
}

// The pump runs on its own queue in real time; the test waits for it without a fixed sleep.
TEST_F(SessionTest, PumpFeedsEverySampleOnceAndInOrderWithTheFinalFlush) {
  auto streamer = std::make_shared<fake::FakeStreamer>();
  streamer->setFinalText("cloud words");
  session->updateHooks([&](auto& hooks) { hooks.streamer = streamer; });
  session->setLanguage("es");
  session->begin();
  EXPECT_EQ(streamer->begins(), std::vector<std::string>{"es"});
  EXPECT_TRUE(session->isPumping());

  std::vector<float> sent;
  // All values differ, rising from 0 in steps of 1/8000 to just under 0.5. A lost, repeated or
  // swapped sample therefore breaks the comparison with fed().
  for (int i = 0; i < 4000; ++i) sent.push_back(static_cast<float>(i) / 8000.0f);
  capture->deliver({sent.begin(), sent.begin() + 2000});
  // The deadline bounds the wait on the real clock: if the pump never feeds, the size check below
  // fails after five seconds and the test does not hang.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (streamer->fed().size() < 2000 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(streamer->fed().size(), 2000u) << "a tick fed what was captured";
  // The second half is followed by end() at once, so whatever no tick has picked up must go out in
  // the final flush, after the first half and without repeating it.
  capture->deliver({sent.begin() + 2000, sent.end()});
  session->end();
  pump();
  EXPECT_FALSE(session->isPumping());
  EXPECT_EQ(streamer->fed(), sent);
  EXPECT_EQ(streamer->finishTimeouts(), std::vector<double>{1.2});
  EXPECT_TRUE(recognizer->calls().empty()) << "the cloud text needs no local recognition";
  EXPECT_EQ(session->lastRoute(), DictationRoute::cloud);
  EXPECT_EQ(session->state(), SessionState::finished("cloud words", InsertionOutcome::inserted()));
}

// The last buffer can arrive between the pump's final look and the capture's stop; the stream
// still receives it, so it hears the same audio the local recogniser would.
TEST_F(SessionTest, TheStreamGetsTheSamplesThatArriveWhileCaptureStops) {
  auto streamer = std::make_shared<fake::FakeStreamer>();
  session->updateHooks([&](auto& hooks) { hooks.streamer = streamer; });
  session->begin();
  capture->deliver({0.1f, 0.2f, 0.3f});
  capture->setDeliverOnStop({0.4f, 0.5f});
  session->end();
  pump();
  EXPECT_EQ(streamer->fed(), (std::vector<float>{0.1f, 0.2f, 0.3f, 0.4f, 0.5f}));
}

TEST_F(SessionTest, AStreamerTheOwnerRemovedHearsNothingOfLaterDictations) {
  auto streamer = std::make_shared<fake::FakeStreamer>();
  session->updateHooks([&](auto& hooks) { hooks.streamer = streamer; });
  dictate({0.1f, 0.2f});
  ASSERT_EQ(streamer->fed().size(), 2u);
  session->acknowledge();

  session->updateHooks([&](auto& hooks) { hooks.streamer = nullptr; });
  dictate({0.3f, 0.4f, 0.5f});
  EXPECT_EQ(session->state(), SessionState::finished("hello world", InsertionOutcome::inserted()));
  // The count stays at the two samples of the first dictation, and begins() stays at 1, so the
  // session did not hold on to the removed streamer.
  EXPECT_EQ(streamer->fed().size(), 2u);
  EXPECT_EQ(streamer->begins().size(), 1u);
}

// A stream begun for a dictation is always closed, even when the owner replaced or removed
// the streamer while the user was speaking.
TEST_F(SessionTest, AStreamReplacedWhileListeningIsClosed) {
  struct Case {
    const char* name;
    bool replace;  // else removed
    bool cancel;   // else end
  };
  for (const Case& c :
       {Case{"replaced, end", true, false}, Case{"removed, end", false, false},
        Case{"replaced, cancel", true, true}, Case{"removed, cancel", false, true}}) {
    SCOPED_TRACE(c.name);
    auto begun = std::make_shared<fake::FakeStreamer>();
    session->updateHooks([&](auto& hooks) { hooks.streamer = begun; });
    session->begin();
    capture->deliver({0.1f, 0.2f});
    // The hook changes after begin(), so the session has to close the stream it started with and
    // not the one the hook now names.
    session->updateHooks([&](auto& hooks) {
      hooks.streamer = c.replace ? std::make_shared<fake::FakeStreamer>() : nullptr;
    });
    if (c.cancel) {
      session->cancel();
    } else {
      session->end();
    }
    pump();
    // Finish and cancel are added because either one closes the stream. A sum of 0 would leave it
    // open, and 2 would close it twice.
    EXPECT_EQ(begun->cancelCalls() + static_cast<int>(begun->finishTimeouts().size()), 1);
    if (!c.cancel) {
      EXPECT_EQ(begun->fed().size(), 2u) << "it heard the whole dictation first";
    }
    session->cancel();
  }
}

TEST_F(SessionTest, CancelStopsThePumpAndCancelsTheStream) {
  auto streamer = std::make_shared<fake::FakeStreamer>();
  session->updateHooks([&](auto& hooks) { hooks.streamer = streamer; });
  session->begin();
  capture->deliver({0.5f, 0.5f});
  session->cancel();
  EXPECT_FALSE(session->isPumping());
  EXPECT_EQ(streamer->cancelCalls(), 1);
  // Cancelling discards the captured audio, which is why nothing of it is recognised afterwards.
  EXPECT_EQ(capture->discardCalls(), 1);
  EXPECT_FALSE(session->hasCapTimer());
}

TEST_F(SessionTest, EndWithoutAudioAlsoEndsTheLiveStream) {
  auto streamer = std::make_shared<fake::FakeStreamer>();
  session->updateHooks([&](auto& hooks) { hooks.streamer = streamer; });
  session->begin();
  session->end();
  EXPECT_TRUE(session->state().is(Kind::failed));
  EXPECT_FALSE(session->isPumping());
  // With no audio there is no text to wait for, so the stream is cancelled. Without this, a failed
  // end() would leave it open.
  EXPECT_EQ(streamer->cancelCalls(), 1);
}

TEST_F(SessionTest, AReleasedSessionsRunCallsNothing) {
  recognizer->setAnswer("orphan");
  int completions = 0;
  session->begin();
  capture->deliver({0.1f});
  session->end([&] { ++completions; });
  // The run is still queued when the session goes. Unlike after cancel(), even the completion
  // stays silent, because what it refers to may have gone with the owner.
  session.reset();
  pump();
  EXPECT_EQ(completions, 0);
  EXPECT_TRUE(recognizer->calls().empty());
  EXPECT_TRUE(inserter->insertCalls().empty());
}

TEST(SessionStateTest, WordsAndDetailWordsForTheOwner) {
  using S = SessionState;
  using O = InsertionOutcome;
  struct Case {
    S state;
    // The flag changes one row only: text that was copied reports "app_changed" when the
    // application was switched. Inserted and failed results keep their own word.
    bool appSwitched;
    std::string_view word;
    std::optional<std::string_view> detail;
  };
  const std::vector<Case> cases = {
      {S::idle(), false, "idle", std::nullopt},
      {S::listening(), false, "listening", std::nullopt},
      {S::processing(), true, "processing", std::nullopt},
      {S::finished("a", O::inserted()), true, "finished", "inserted"},
      {S::finished("a", O::pasted()), false, "finished", "pasted"},
      {S::finished("a", O::copied()), false, "finished", "copied"},
      {S::finished("a", O::copied()), true, "finished", "app_changed"},
      {S::finished("a", O::failed("clipboard-write-failed")), true, "finished", "failed"},
      {S::refused(Refusal::secureField("x")), false, "refused", "secure_field"},
      {S::refused(Refusal::microphoneNotAuthorized()), false, "refused",
       "microphone_not_authorized"},
      {S::refused(Refusal::accessibilityNotWorking()), false, "refused",
       "accessibility_not_working"},
      {S::commandRan(SpokenCommand::scratchThat), false, "commandRan", "scratch_that"},
      {S::commandRefused(CommandRefusal::nothingToUndo), false, "commandRefused",
       "nothing_to_undo"},
      {S::failed("boom"), false, "failed", std::nullopt},
      {S::failed("too long", "unfinished"), false, "failed", "unfinished"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.state.word(), c.word);
    EXPECT_EQ(c.state.detailWord(c.appSwitched), c.detail) << c.word;
  }
  // Equality looks at the payload as well as the kind, which the list comparisons in the session
  // tests depend on.
  EXPECT_NE(S::finished("a", O::failed("x")), S::finished("a", O::failed("y")));
  EXPECT_NE(S::refused(Refusal::secureField("x")), S::refused(Refusal::secureField("y")));
  EXPECT_EQ(S::failed("m"), S::failed("m"));
  EXPECT_NE(S::failed("m"), S::failed("m", "unfinished"));
}

}  // namespace
}  // namespace quendrile::dictation::testing

namespace quendrile::dictation::testing {
namespace {

// Two owners in one process, each with its own dictation context: each session hands its
// owner's vocabulary to the recogniser they share and to its stream, as it stands when the
// dictation begins and when it is recognised.
TEST_F(SessionTest, TwoContextsGiveTwoVocabulariesToTwoRecognitions) {
  auto first = std::make_shared<SharedDictationContext>();
  auto second = std::make_shared<SharedDictationContext>();
  first->update([](DictationContext& c) { c.vocabulary = {"Quendrile"}; });
  second->update([](DictationContext& c) { c.vocabulary = {"Zembo", "Tallowmere"}; });
  auto streamer = std::make_shared<fake::FakeStreamer>();  // no final text: local recognition
  // Each owner has its own capture, so audio delivered for one does not reach the other, while the
  // recogniser and the stream are shared and record the dictations in order.
  struct Owner {
    std::shared_ptr<fake::FakeCapture> capture = std::make_shared<fake::FakeCapture>();
    std::shared_ptr<DictationSession> session;
  };
  auto make = [&](std::shared_ptr<const SharedDictationContext> context) {
    Owner owner;
    owner.session =
        DictationSession::make(owner.capture, recognizer, cleaner,
                               {secureField, permissions, inserter}, {}, std::move(context));
    owner.session->updateHooks([&](auto& hooks) { hooks.streamer = streamer; });
    return owner;
  };
  const auto dictateWith = [&](Owner& owner) {
    // Does nothing on an owner's first dictation and clears the finished result before its second.
    owner.session->acknowledge();
    owner.session->begin();
    owner.capture->deliver(std::vector<float>(16000, 0.1f));
    owner.session->end();
    pump();
  };
  Owner one = make(first);
  Owner two = make(second);
  dictateWith(one);
  dictateWith(two);
  // A change reaches the next dictation of that owner only.
  first->update([](DictationContext& c) { c.vocabulary = {"Obsidian"}; });
  dictateWith(one);

  using Terms = std::vector<std::string>;
  // Three dictations in the order one, two, one give three entries. The last holds only
  // "Obsidian", so an update replaces the terms for that owner and the second owner's list does
  // not leak in.
  EXPECT_EQ(recognizer->vocabularies(),
            (std::vector<Terms>{{"Quendrile"}, {"Zembo", "Tallowmere"}, {"Obsidian"}}));
  EXPECT_EQ(streamer->beginTerms(),
            (std::vector<Terms>{{"Quendrile"}, {"Zembo", "Tallowmere"}, {"Obsidian"}}));
  // A session made without one keeps an empty context of its own.
  EXPECT_TRUE(session->context().snapshot()->vocabulary.empty());
}

}  // namespace
}  // namespace quendrile::dictation::testing
