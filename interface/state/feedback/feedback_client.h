// The client of the hosted backend's feedback table: the row with its shape checks, the verdict
// on the backend's answer and the delivery with one more attempt after an id conflict. Nothing
// here fails outwards: every failure ends as a verdict or false.
#pragma once

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/names/names.h"
#include "interface/state/cloud/cloud_http.h"
#include "interface/state/feedback/feedback_kind.h"

namespace quendrile::feedback {

// The judgement of one insert.
enum class FeedbackVerdict : std::uint8_t { ok, conflict, retry, drop };

constexpr auto name_table(names::Of<FeedbackVerdict>) {
  return names::table<FeedbackVerdict>({{FeedbackVerdict::ok, "ok"},
                                        {FeedbackVerdict::conflict, "conflict"},
                                        {FeedbackVerdict::retry, "retry"},
                                        {FeedbackVerdict::drop, "drop"}});
}

// The most UTF-16 code units a message may have.
inline constexpr std::int64_t kFeedbackMessageLimit = 4000;

// The installation's facts a report carries, taken when it is sent.
struct FeedbackEnvironment {
  std::optional<std::string> appVersion;
  std::optional<std::string> osVersion;

  // This build's version (when it has the version shape) and the system's version.
  static FeedbackEnvironment current();
  // The first run of up to three dot-separated numbers in a system version text.
  static std::optional<std::string> osVersionFrom(std::string_view text);
};

// Not blank and at most 4,000 UTF-16 code units, applied to the text as given.
bool feedbackIsSendable(std::string_view message);
// The two-letter language of a locale tag, or nothing ("ko-KR" gives "ko", "e1" nothing).
std::optional<std::string> feedbackLanguage(std::string_view localeTag);
// A version-4 UUID in lower-case hexadecimal, 8-4-4-4-12, from 16 bytes of `random` (each call
// answers one byte, 0 to 255); the system's secure generator when empty.
std::string newFeedbackId(const std::function<std::uint8_t()>& random = {});
// The row inserted into the feedback table, as compact JSON with its keys in the table's order.
// A fact without its shape is left out (null in the row, absent from "diagnostics").
std::string buildFeedbackRow(const std::optional<std::string>& appVersion, const std::string& id,
                             FeedbackKind kind, const std::optional<std::string>& language,
                             const std::string& message,
                             const std::optional<std::string>& osVersion,
                             const std::optional<std::string>& subjectId);
// The verdict on one answer of the backend: its status and (the first bytes of) its body.
FeedbackVerdict judgeFeedbackInsert(int status, const QByteArray& body);

struct FeedbackConfig {
  std::string baseUrl;  // the backend's base address, without a trailing "/"
  std::string apiKey;   // the backend's public key
};

class FeedbackClient {
 public:
  // Connected within 10 s, done within 20 s, the answer read up to 16,384 bytes.
  static cloud::CloudLimits defaultLimits() {
    cloud::CloudLimits limits{std::chrono::seconds(10), std::chrono::seconds(20), 16'384};
    limits.keepFirstBytes = true;
    return limits;
  }

  explicit FeedbackClient(FeedbackConfig config, cloud::CloudLimits limits = defaultLimits())
      : config_(std::move(config)), http_(limits) {}

  // Inserts one row (JSON text) with the access token, or the public key when there is none.
  // A request without an answer (time-out, no connection) is `retry`.
  QCoro::Task<FeedbackVerdict> insert(std::string row,
                                      std::optional<std::string> accessToken) const;

 private:
  FeedbackConfig config_;
  cloud::CloudHttp http_;
};

// Sends a sendable message in up to two attempts, each with a new id: true once the backend
// accepted it; a conflict on the first attempt tries once more, anything else answers false.
// `random` draws the ids (see newFeedbackId).
QCoro::Task<bool> deliverFeedback(const FeedbackClient& client,
                                  std::optional<std::string> accessToken,
                                  FeedbackEnvironment environment, FeedbackKind kind,
                                  std::string localeTag, std::string message,
                                  std::optional<std::string> subjectId,
                                  std::function<std::uint8_t()> random = {});

}  // namespace quendrile::feedback
