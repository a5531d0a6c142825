/*
 * Transcribes one window of a recorded audio file at a time and reports either the window or a
 * failure code. start claims the active slot and waits for a recogniser, decode moves the job to a
 * serial queue, and run does the file and recognition work there. The result returns to the main
 * thread, where finish passes it to the finalize step and then to completion. The active slot has
 * no lock and belongs to the main thread; only the job's token is shared with the queue. Callbacks
 * hold a weak copy of alive_ and give up when the transcriber is gone.
 */
#include "Quendrile/recording/recording_transcriber.h"

#include <cassert>

#include "Quendrile/dictation/engines/whisper_recognizer.h"
#include "Quendrile/recording/recording_window.h"
#include "platform/dispatch/main_queue.h"
#include "platform/dispatch/serial_queue.h"

namespace quendrile::recording {

namespace local = note::local_recording;
using dictation::RecordingCancellation;
using dictation::WhisperRecognizer;

// Shared by the slot and the pending callbacks. Its address serves as its identity, so it must not
// be copied on the way.
struct RecordingTranscriber::Job {
  Request request;
  Finalize finalize;
  Completion completion;
  std::shared_ptr<RecordingCancellation> token = std::make_shared<RecordingCancellation>();
};

namespace {

const char* const kCancelled = "transcription_cancelled";

[[noreturn]] void fail(RecordingSourceError error) { throw RecordingSourceFailure(error); }

void throwIfCancelled(const RecordingCancellation& token) {
  if (token.isCancelled()) fail(RecordingSourceError::cancelled);
}

std::string codeOf(RecordingSourceError error) {
  switch (error) {
    case RecordingSourceError::badPath:
      return "bad_path";
    case RecordingSourceError::sourceChanged:
      return "source_changed";
    case RecordingSourceError::cancelled:
      return kCancelled;
  }
  // Reached only by a value outside the enumerators; with no default case, compilers can warn when
  // a new one is left out.
  return "transcription_failed";
}

}  // namespace

// A null media or an empty open falls back to the platform's media files and to openRecordingFile.
RecordingTranscriber::RecordingTranscriber(const std::filesystem::path& recordingsRoot,
                                           std::shared_ptr<platform::media::MediaFiles> media,
                                           OpenRecording open)
    : queue_(std::make_unique<dispatch::SerialQueue>("com.zembo.quendrile.recording-transcription",
                                                     dispatch::QualityOfService::userInitiated)),
      validator_(recordingsRoot),
      media_(media ? std::move(media) : platform::media::makeMediaFiles()),
      open_(open ? std::move(open) : OpenRecording(openRecordingFile)) {}

RecordingTranscriber::~RecordingTranscriber() {
  // Work still on the queue finishes against live members; its results find no transcriber.
  alive_.reset();
  // Dropped here, ahead of the other members, because queued blocks reach validator_, media_ and
  // open_ through this.
  queue_.reset();
}

// Hands out the job's own token, so a cancel through it reaches the running work.
std::optional<std::pair<std::string, std::shared_ptr<RecordingCancellation>>>
RecordingTranscriber::active() const {
  if (!active_) return std::nullopt;
  return std::make_pair(active_->first, active_->second->token);
}

bool RecordingTranscriber::isActive(const Job& job) const {
  // Compares addresses rather than recording ids, so a late callback of an old job is not taken
  // for a newer job on the same recording.
  return active_ && active_->second.get() == &job;
}

void RecordingTranscriber::cancel(const std::string& recordingId) {
  assert(dispatch::isMainThread());
  // Only raises the flag. The slot stays taken until the job passes through finish, so a start
  // right after a cancel still gets recording_busy.
  if (active_ && active_->first == recordingId) active_->second->token->cancel();
}

void RecordingTranscriber::start(Request request, PrepareRecognizer prepareRecognizer,
                                 Finalize finalize, Completion completion) {
  assert(dispatch::isMainThread());
  // A refused request is answered before start returns, and its finalize is not run.
  if (active_) return completion(Failure{"recording_busy"});
  auto job = std::make_shared<Job>();
  job->request = std::move(request);
  job->finalize = std::move(finalize);
  job->completion = std::move(completion);
  // The slot is filled before prepareRecognizer runs, so a callback made during that call already
  // finds the job active.
  active_.emplace(job->request.recordingId, job);
  std::weak_ptr<bool> alive = alive_;
  prepareRecognizer([this, alive, job](std::shared_ptr<WhisperRecognizer> recognizer) {
    assert(dispatch::isMainThread());
    if (alive.expired()) return;
    if (!job->token->isCancelled() && recognizer) return decode(job, std::move(recognizer));
    if (!isActive(*job)) return;
    // A cancel takes precedence over a missing recogniser when both apply.
    finish(job, Failure{job->token->isCancelled() ? kCancelled : "model_missing"});
  });
}

void RecordingTranscriber::decode(std::shared_ptr<Job> job,
                                  std::shared_ptr<WhisperRecognizer> recognizer) {
  std::weak_ptr<bool> alive = alive_;
  // The block owns a share of the recogniser, which therefore lives until the work is done.
  queue_->async([this, alive, job, recognizer = std::move(recognizer)] {
    Result result = run(job->request, *recognizer, *job->token);
    dispatch::mainQueue().async([this, alive, job, result = std::move(result)]() mutable {
      if (alive.expired() || !isActive(*job)) return;
      // A cancel that came after run's last check replaces even a finished window.
      if (job->token->isCancelled()) result = Failure{kCancelled};
      finish(job, std::move(result));
    });
  });
}

// Runs on the serial queue and turns the exceptions of its steps into failure codes, so that they
// do not leave the block. The token is checked between the slow steps, and the file is compared
// with the lease both before and after recognition.
RecordingTranscriber::Result RecordingTranscriber::run(const Request& request,
                                                       WhisperRecognizer& recognizer,
                                                       RecordingCancellation& token) {
  try {
    // 1-2. The source and its version.
    const auto lease =
        validator_.inspect(request.path, request.recordingId, request.sourceVersion, token);
    throwIfCancelled(token);

    // 3. The span, read through a descriptor of our own (no link followed). A file that
    // cannot be opened is a failure of the audio reader, like one it cannot decode.
    platform::media::UniqueFd fd(open_(lease.url));
    if (!fd) return Failure{"transcription_failed"};
    // fd is declared before the reader and so is closed after the reader is destroyed.
    auto reader = media_->openReader(fd.get());
    auto decoded = RecordingWindow::decodeSpan(*reader, request.startSample);
    if (std::holds_alternative<RecordingWindow::Unusable>(decoded)) {
      fail(RecordingSourceError::badPath);
    }
    if (std::holds_alternative<RecordingWindow::Changed>(decoded)) {
      fail(RecordingSourceError::sourceChanged);
    }
    if (std::holds_alternative<RecordingWindow::ReaderFailure>(decoded)) {
      return Failure{"transcription_failed"};
    }
    // The three failure alternatives have been dealt with above. One added to the variant later
    // would make this throw and end as transcription_failed unless it gets its own test.
    auto& span = std::get<RecordingWindow::Span>(decoded);
    throwIfCancelled(token);

    // 4-6. Still the same file; where the window ends.
    validator_.validate(lease, request.path, request.recordingId);
    throwIfCancelled(token);
    const auto plan = RecordingWindow::plan(span.samples, request.startSample, span.totalSamples);
    // No plan means that the samples do not fit the start and total they came with.
    if (!plan) fail(RecordingSourceError::sourceChanged);

    // 7. The recogniser, for a window with sound in it.
    std::vector<RecordingWindow::RawSegment> raw;
    std::string language = request.language;
    // For a window without sound the recogniser is not called: raw stays empty and the language
    // stays the requested one, yet the answer still carries next_sample, so the recording can be
    // stepped through.
    if (plan->decodeCount() > 0 && plan->rms >= RecordingWindow::silenceRMS) {
      if (token.isCancelled()) throw WhisperRecognizer::RecognizerError::recordingCancelled();
      // A view into span.samples, not a copy. It ends at decodeCount, as samples past the cut
      // belong to the next window.
      const std::span<const float> samples(span.samples.data(),
                                           static_cast<std::size_t>(plan->decodeCount()));
      auto recognised = recognizer.transcribeRecordingWindow(samples, request.language, token);
      for (auto& segment : recognised.segments) {
        raw.push_back({segment.start, segment.end, std::move(segment.text)});
      }
      language = std::move(recognised.language);
    }

    // 8-9. The file kept its identity through recognition.
    try {
      validator_.validate(lease, request.path, request.recordingId);
    } catch (const RecordingSourceFailure&) {
      // The path was good when the work began, so even a bad path now counts as a change.
      fail(RecordingSourceError::sourceChanged);
    }
    throwIfCancelled(token);

    // 10-11. The answer.
    local::Window window;
    window.recording_id = request.recordingId;
    window.source_version = lease.sourceVersion;
    window.audio_sha256 = lease.audioSha256;
    window.algorithm_version = RecordingWindow::algorithmVersion;
    window.model_version = kModelVersion;
    // plan refuses a negative start and a total below it, so these conversions to unsigned keep
    // their values.
    window.start_sample = static_cast<std::uint64_t>(plan->startSample);
    window.next_sample = static_cast<std::uint64_t>(plan->nextSample);
    window.total_samples = static_cast<std::uint64_t>(plan->totalSamples);
    window.done = plan->done();
    window.language = std::move(language);
    window.boundary = std::string(names::of(plan->boundary));
    for (auto& segment : RecordingWindow::segments(raw, lease.sourceVersion, *plan)) {
      window.segments.push_back({std::move(segment.id), static_cast<std::uint64_t>(segment.startMs),
                                 static_cast<std::uint64_t>(segment.endMs), std::move(segment.text),
                                 std::nullopt, std::nullopt});
    }
    return window;
  } catch (const RecordingSourceFailure& failure) {
    return Failure{codeOf(failure.error())};
  } catch (const WhisperRecognizer::RecognizerError& error) {
    // This one kind is a cancel noticed around recognition; other recogniser errors share the
    // general code.
    if (error.kind() == WhisperRecognizer::RecognizerError::Kind::recordingCancelled) {
      return Failure{kCancelled};
    }
    return Failure{"transcription_failed"};
  } catch (const std::exception&) {
    return Failure{"transcription_failed"};
  }
}

// The job keeps its slot while finalize works, so a new start is refused until then. finalize must
// call back, on the main thread, or the slot stays taken.
void RecordingTranscriber::finish(std::shared_ptr<Job> job, Result result) {
  std::weak_ptr<bool> alive = alive_;
  job->finalize(result, [this, alive, job, result] {
    assert(dispatch::isMainThread());
    if (alive.expired() || !isActive(*job)) return;
    // Freed before completion runs, so that completion may start the next job.
    active_.reset();
    // A cancel during finalize changes what completion gets, although finalize was given the
    // earlier result.
    job->completion(job->token->isCancelled() ? Result{Failure{kCancelled}} : result);
  });
}

}  // namespace quendrile::recording
