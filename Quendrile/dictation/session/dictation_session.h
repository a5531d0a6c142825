// One dictation at a time, from the start of capture to the text landing in the focused
// application: states, start checks, stream pump, cap timer, pipeline, retry and undo.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Quendrile/dictation/engines/recognizer.h"
#include "Quendrile/dictation/session/session_engines.h"
#include "Quendrile/dictation/session/session_state.h"
#include "Quendrile/dictation/values/commands.h"
#include "Quendrile/dictation/values/dictation_context.h"
#include "Quendrile/dictation/values/processing.h"
#include "Quendrile/dictation/values/records.h"
#include "platform/dispatch/guarded.h"
#include "platform/dispatch/timer.h"
#include "platform/services/permissions.h"
#include "platform/services/secure_field.h"
#include "platform/services/text_insertion.h"

namespace quendrile::dispatch {
class SerialQueue;
}

namespace quendrile::dictation {

// Every public operation runs on the main thread (dispatch::mainQueue()); the pipeline runs
// on the user-initiated global queue and publishes its result on the main queue in one step.
//
// A new dictation may begin once the previous one's speech has been recognised: the earlier
// run goes on beside it (clean-up, polish, insertion) and hands its result to
// onEarlierResult, while the state follows the new dictation. Texts are inserted in the order
// their dictations began. A begin while the speech is still being recognised starts nothing:
// the state stays `processing` and onBusy tells the owner.
class DictationSession : public std::enable_shared_from_this<DictationSession> {
 public:
  using State = SessionState;
  using Completion = std::function<void()>;
  // Inserts a text behind a gate that says whether the place it is meant for is still in front.
  using InsertFunction =
      std::function<InsertionOutcome(const std::string&, const platform::InsertionGate&)>;
  using ReplaceFunction = std::function<bool(const UndoPlan&)>;
  using FrontAppFunction = std::function<std::string()>;
  using PolishFunction = std::function<std::optional<std::string>(const std::string& text,
                                                                  const std::string& language)>;
  struct SnippetExpansion {
    std::string text;
    std::vector<std::int64_t> fired;
  };
  using ExpandFunction = std::function<std::optional<SnippetExpansion>(
      const std::string& text, const std::string& language)>;
  using ClassifyFunction = std::function<CommandRoute(const CommandRequest&)>;

  // The front application at the start of a dictation and its display name.
  struct Target {
    std::string id;
    std::string name;
    friend bool operator==(const Target&, const Target&) = default;
  };

  // The desktop services the session asks; all required.
  struct Services {
    std::shared_ptr<platform::SecureFieldTest> secureField;
    std::shared_ptr<platform::Permissions> permissions;
    // Used by the default insertion, the default spoken-undo replacement and the default
    // replacement of the undo operations.
    std::shared_ptr<platform::TextInserter> inserter;
  };

  static constexpr const char* pumpQueueLabel = "com.zembo.quendrile.stt-pump";

  // `insert` defaults to the inserter's ordinary insertion behind the gate; `context` is the
  // owner's (the session keeps an empty one of its own without it). Throws std::invalid_argument
  // when an engine or service is missing.
  static std::shared_ptr<DictationSession> make(
      std::shared_ptr<SessionCapture> capture, std::shared_ptr<Recognizer> recognizer,
      std::shared_ptr<Cleaner> cleaner, Services services, InsertFunction insert = {},
      std::shared_ptr<const SharedDictationContext> context = {});
  ~DictationSession();
  DictationSession(const DictationSession&) = delete;
  DictationSession& operator=(const DictationSession&) = delete;

  // --- Operations ---
  void begin();
  void end(Completion completion = {});
  // Cancels the dictation the state belongs to; an earlier one that is still inserting its
  // text beside it goes on.
  void cancel();
  // Cancels every dictation still under way, for good: nothing is inserted or published any
  // more. For the end of the application.
  void close();
  void acknowledge();
  bool retryLast(Completion completion = {});
  SessionLimits::Verdict checkLimit(Instant now);

  // --- Undo of the last insertion; `now` defaults to the main queue's clock, `replace` to
  // the inserter's backwards replacement. ---
  bool canUndoPolish(std::optional<Instant> now = std::nullopt);
  bool undoPolish(std::optional<Instant> now = std::nullopt, ReplaceFunction replace = {});
  bool canUndoCleanup(std::optional<Instant> now = std::nullopt);
  bool undoCleanup(std::optional<Instant> now = std::nullopt, ReplaceFunction replace = {});
  bool replaceLastInsertion(const std::string& corrected, std::optional<Instant> now = std::nullopt,
                            ReplaceFunction replace = {});

  // What the owner plugs into the pipeline; each is optional. A run reads them once, when its
  // pipeline starts (the streamer also when a dictation begins and ends).
  struct Hooks {
    std::shared_ptr<SttStreaming> streamer;  // the live cloud stream; none: local only
    PolishFunction polish;
    ExpandFunction expandSnippet;
    ClassifyFunction classifyCommand;
    ReplaceFunction replaceBackwards;  // none: the inserter's backwards replacement
  };

  // --- Settings and hooks of the owner ---
  void setOnStateChange(std::function<void(const State&)> callback);
  void setOnCapWarning(std::function<void()> callback);
  // The result (finished, failed, idle, commandRan or commandRefused) of a dictation that ended
  // after a newer one began; the last-run records are set to it when it is called, the state
  // is the newer dictation's.
  void setOnEarlierResult(std::function<void(const State&)> callback);
  // A begin came while the previous dictation's speech was still being recognised: nothing
  // started, the state stays `processing`.
  void setOnBusy(std::function<void()> callback);
  void setProcessing(ProcessingMode mode) { processing_ = mode; }
  void setLanguage(std::string language) { language_ = std::move(language); }
  void setInputDeviceUID(std::string uid);
  void setInputDeviceFallbacks(std::vector<std::string> uids);
  // Publishes what `change` makes of a copy of the present hooks, in one step.
  void updateHooks(const std::function<void(Hooks&)>& change);
  Hooks hooks() const { return hooks_.get(); }

  // --- What the owner reads (main thread) ---
  const State& state() const { return state_; }
  ProcessingMode processing() const { return processing_; }
  const std::string& language() const { return language_; }
  const std::string& inputDeviceUID() const { return inputDeviceUID_; }
  const std::vector<std::string>& inputDeviceFallbacks() const { return inputDeviceFallbacks_; }
  const std::optional<Target>& lastTarget() const { return lastTarget_; }
  // The last dictation's text was kept out of the application because the application or
  // window in front was no longer the one in front when it began; it was copied instead.
  bool lastAppSwitched() const { return lastAppSwitched_; }
  PolishOutcome lastPolish() const { return lastPolish_; }
  bool lastWasCapped() const { return lastWasCapped_; }
  const std::optional<PolishEdit>& lastEdit() const { return lastEdit_; }
  const std::optional<std::string>& lastRaw() const { return lastRaw_; }
  const std::optional<PolishEdit>& lastCleanup() const { return lastCleanup_; }
  const std::optional<InsertionRecord>& lastInsertion() const { return lastInsertion_; }
  bool warnedAboutCap() const { return warnedAboutCap_; }
  std::int64_t generation() const;
  // The current dictation's speech is being recognised (a begin now is refused).
  bool recognising() const;
  std::shared_ptr<SttStreaming> streamer() const;
  // The owner's context: the vocabulary of a dictation is read when it begins (the stream) and
  // when it is recognised; the front application when it begins and before its text is
  // inserted.
  const SharedDictationContext& context() const { return *context_; }
  DictationRoute lastRoute() const { return lastRoute_; }
  const std::vector<std::int64_t>& lastSnippetFired() const { return lastSnippetFired_; }
  bool canRetry() const { return retained_.has_value(); }
  float audioLevel() const;
  bool isPumping() const;  // a stream pump timer is running
  bool hasCapTimer() const { return capTimer_ != nullptr; }

 private:
  struct Retained {
    std::vector<float> samples;
    float rms = 0;
    std::string language;
    ProcessingMode processing = ProcessingMode::exact_clean;
  };
  struct RunInput;
  struct RunHooks;
  struct Publication;
  struct Texts;
  struct PumpState;
  struct Standing;
  class InsertionTurns;
  enum class CommandStepKind { dictate, undo, refuse };
  struct CommandStep {
    CommandStepKind kind = CommandStepKind::dictate;
    std::optional<UndoPlan> plan;
  };

  DictationSession(std::shared_ptr<SessionCapture> capture, std::shared_ptr<Recognizer> recognizer,
                   std::shared_ptr<Cleaner> cleaner, Services services, InsertFunction insert,
                   std::shared_ptr<const SharedDictationContext> context);

  void setState(State state);
  Instant now() const;
  void startPump();
  void stopPump();
  void cancelPumpTimer();
  // Cancels the session's streamer and the one this dictation began, when the owner has
  // replaced or removed it since.
  void cancelStreams();
  void startCapTimer();
  void dropCapTimer();

  // Pipeline.
  void recognise(std::vector<float> samples, float rms, Completion completion);
  void run(const std::shared_ptr<RunInput>& input);
  RunHooks runHooks() const;
  // The live stream's final text when it has one (and the route either way).
  std::optional<std::string> streamedText(const RunHooks& hooks, Publication& publication);
  // The local recogniser's text; throws what the recogniser throws.
  std::string recognisedText(const RunInput& input);
  CommandStep commandStep(const RunHooks& hooks, const std::string& text,
                          const std::string& language, bool verbatim);
  // The spoken undo command: the keystrokes of its plan, or a refusal.
  void runCommand(const std::shared_ptr<RunInput>& input, const RunHooks& hooks,
                  const CommandStep& step, Publication publication);
  // The snippet's expansion when one fires, else the polished text when polish is asked for
  // and usable, else the cleaned text.
  std::string expandOrPolish(const RunInput& input, const RunHooks& hooks,
                             const std::string& cleaned, const std::string& language,
                             Publication& publication);
  void insertAndPublish(const std::shared_ptr<RunInput>& input, const RunHooks& hooks,
                        const Texts& texts, Publication publication);
  void publish(const std::shared_ptr<RunInput>& input, Publication publication);
  void publishFailure(const std::shared_ptr<RunInput>& input, std::optional<DictationRoute> route,
                      const std::exception& error);
  void apply(Publication& publication);
  // The records of a run that a newer dictation overtook; not its state nor its retained input.
  void applyRecords(Publication& publication);
  bool isStale(const Standing& standing) const;
  void finishStale(const Completion& completion);
  // A new standing for the dictation that begins now; the generation moves on.
  void advance();

  // Undo.
  ReplaceFunction replaceOrDefault(ReplaceFunction replace) const;
  std::string front() const;
  void noteReplaced(const std::string& text);
  void setLastInsertion(std::optional<InsertionRecord> record);

  // Constant parts.
  const std::shared_ptr<SessionCapture> capture_;
  const std::shared_ptr<Recognizer> recognizer_;
  const std::shared_ptr<Cleaner> cleaner_;
  const Services services_;
  const InsertFunction insert_;
  const std::shared_ptr<const SharedDictationContext> context_;
  std::unique_ptr<dispatch::SerialQueue> pumpQueue_;
  std::shared_ptr<PumpState> pumpState_;  // touched on pumpQueue_ only

  // Main-thread state.
  State state_ = State::idle();
  std::function<void(const State&)> onStateChange_;
  std::function<void()> onCapWarning_;
  std::function<void(const State&)> onEarlierResult_;
  std::function<void()> onBusy_;
  ProcessingMode processing_ = ProcessingMode::exact_clean;
  std::string language_ = "en";
  std::string inputDeviceUID_ = "system";
  std::vector<std::string> inputDeviceFallbacks_;
  std::optional<Target> lastTarget_;
  bool lastAppSwitched_ = false;
  PolishOutcome lastPolish_ = PolishOutcome::notRequested;
  bool lastWasCapped_ = false;
  std::optional<PolishEdit> lastEdit_;
  std::optional<std::string> lastRaw_;
  std::optional<PolishEdit> lastCleanup_;
  std::optional<Retained> retained_;
  std::optional<Instant> startedAt_;
  bool warnedAboutCap_ = false;
  std::unique_ptr<dispatch::RepeatingTimer> capTimer_;
  DictationRoute lastRoute_ = DictationRoute::local;
  std::vector<std::int64_t> lastSnippetFired_;

  // Written on the main thread, read by the pipeline: guarded by sharedMutex_.
  mutable std::mutex sharedMutex_;
  std::string startApp_;
  std::optional<std::uint64_t> startWindow_;  // the focused window when the dictation began
  std::optional<InsertionRecord> lastInsertion_;
  // The owner's hooks: written on the main thread, read by the pipeline.
  dispatch::Guarded<Hooks> hooks_;

  // The generation: moved on by the main thread (begin, cancel, retry), each time with a new
  // standing for the dictation that begins. A run carries its dictation's standing and asks it
  // between its steps, last right before the text is inserted (or a spoken undo's keystrokes
  // are sent): a cancel that marked it before that last check keeps the text out of the
  // application. A cancel that comes while the insertion runs cannot take the text back; the
  // run then publishes nothing, and the session keeps no record or undo of that insertion.
  mutable std::mutex generationMutex_;
  std::int64_t generation_ = 0;
  std::shared_ptr<Standing> standing_;  // the dictation the state belongs to; main thread
  std::atomic<bool> closed_ = false;
  // The order in which runs may insert: the order their dictations were handed to recognition.
  std::shared_ptr<InsertionTurns> turns_;

  // The stream pump's timer: started on the main thread, stopped from the pipeline too.
  mutable std::mutex pumpMutex_;
  std::unique_ptr<dispatch::RepeatingTimer> pump_;
};

}  // namespace quendrile::dictation
