// The summary API's client for on-device meeting transcripts: drafting one recording's summary
// and listing the workspaces the signed-in account may summarise into. Every answer is checked
// before it is returned; every failure is one RecordingSummaryFailure with a snake_case code.
#pragma once

#include <qcoro/qcorotask.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "interface/state/cloud/cloud_http.h"
#include "platform/channel/value.h"

namespace quendrile::summary {

// The largest transcript text sent, in UTF-8 bytes.
inline constexpr std::size_t kSummaryTextLimit = 131'072;
// The consent version every draft request carries.
inline constexpr const char* kSummaryConsentVersion = "recording-text-summary-v1";

// The client's only error. `code` is one of "text_too_large", "invalid_endpoint", "network",
// "bad_response", "summary_failed" or the server's own code (^[a-z0-9_]{1,80}$).
class RecordingSummaryFailure : public std::runtime_error {
 public:
  explicit RecordingSummaryFailure(std::string code)
      : std::runtime_error(code), code_(std::move(code)) {}
  const std::string& code() const { return code_; }

 private:
  std::string code_;
};

// One draft request: who asks, where the summary goes, which transcript.
struct SummaryDraftRequest {
  std::string accountId;  // the signed-in user id
  std::string workspaceId;
  std::optional<std::string> departmentId;
  std::string localRecordingId;  // the recording's note id
  std::string sourceVersion;
  std::int64_t transcriptRevision = 0;
  std::string text;
  bool speakerAnnotations = false;       // the text carries speaker labels
  std::string summaryLanguage = "auto";  // "en", "ko", "ja", "zh", "es" or "auto"
  std::string accessToken;
};

// The client's limits: 15 s to connect, 120 s for the whole exchange, answers of at most
// 1,048,576 bytes.
cloud::CloudLimits summaryLimits();

class RecordingSummaryClient {
 public:
  // `baseUrl`: https with no path (plain http only to this machine), the build setting.
  explicit RecordingSummaryClient(std::string baseUrl, cloud::CloudLimits limits = summaryLimits())
      : baseUrl_(std::move(baseUrl)), limits_(limits) {}

  const std::string& baseUrl() const { return baseUrl_; }

  // The checked draft answer, whole. Nothing is sent for a blank text, one over
  // kSummaryTextLimit bytes or a revision below 1 ("text_too_large").
  QCoro::Task<channel::Value::Map> summarize(SummaryDraftRequest request) const;
  // The workspaces (each a copy of the server's object), in the server's order.
  QCoro::Task<std::vector<channel::Value::Map>> context(std::string accountId,
                                                        std::string accessToken) const;

  // The draft request's JSON text with its request id; the members in the order the API reads.
  static std::string draftBody(const SummaryDraftRequest& request, const std::string& requestId);

 private:
  // GET without a body, POST with one; the decoded object of a 200 answer.
  QCoro::Task<channel::Value::Map> request(std::string path, std::string accessToken,
                                           std::optional<std::string> body) const;

  std::string baseUrl_;
  cloud::CloudLimits limits_;
};

}  // namespace quendrile::summary
