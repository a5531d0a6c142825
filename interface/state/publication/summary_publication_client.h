// The summary API's publication client: publishes a reviewed meeting summary to a workspace
// (or one department of it), follows and resumes its delivery, revokes it, and lists the
// destinations a scope offers. Before anything is sent the request is written to the note's
// local record (publication_records.h), so a publication whose answer was lost goes out again
// with the same id and the same bytes, and a note is never published twice with different
// content. Every failure is one SummaryPublicationFailure with a snake_case code.
#pragma once

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "interface/state/cloud/cloud_http.h"
#include "interface/state/publication/publication_records.h"

namespace quendrile::publication {

// The largest answer read, in bytes.
inline constexpr std::int64_t kPublicationAnswerLimit = 131'072;
// The consent version every publication request carries.
inline constexpr const char* kPublicationConsentVersion = "summary-publication-v1";
// The longest title, in code points; the largest summary, in UTF-8 bytes; the most
// destinations of one publication or scope; the longest note id and destination name, in
// UTF-16 code units; the longest access token, in UTF-16 code units.
inline constexpr std::size_t kTitleLimit = 200;
inline constexpr std::size_t kSummaryLimit = 65'536;
inline constexpr std::size_t kDestinationLimit = 100;
inline constexpr std::size_t kNoteIdLimit = 160;
inline constexpr std::size_t kDestinationNameLimit = 200;
inline constexpr std::size_t kTokenLimit = 8'192;

// What one publication sends: whose note, where to, and the reviewed content.
struct PublicationDraft {
  std::string accountId;
  std::string noteId;
  std::string workspaceId;
  std::optional<std::string> departmentId;
  std::string title;
  std::string occurredOn;  // YYYY-MM-DD
  std::string summary;
  std::vector<std::string> destinationIds;  // in the caller's order
};

// 15 s to connect, 30 s for the whole exchange, answers of at most 131,072 bytes.
cloud::CloudLimits publicationLimits();

class SummaryPublicationClient {
 public:
  // `recordingsRoot`: the recordings folder that holds the records. `baseUrl`: https with an
  // empty path or "/" (plain http only to this machine); an empty one fails every request
  // with "invalid_endpoint" before any connection.
  SummaryPublicationClient(std::string recordingsRoot, std::string baseUrl,
                           cloud::CloudLimits limits = publicationLimits());

  const std::string& baseUrl() const { return baseUrl_; }
  PublicationRecords& records() { return *records_; }
  const PublicationRecords& records() const { return *records_; }

  // The record after publishing. A record that is already published or revoked is answered
  // as it is, without a request; one whose request differs is "publication_snapshot_conflict".
  // `stillCurrent` is asked right before the request goes out ("account_changed" when false).
  QCoro::Task<Json> publish(PublicationDraft draft, std::string accessToken,
                            std::function<bool()> stillCurrent);
  // "deliver" or "revoke" on a published record; the updated record.
  QCoro::Task<Json> action(Json record, std::string action, std::string accessToken);
  // The server's view of a record's publication; the updated record.
  QCoro::Task<Json> status(Json record, std::string accessToken);
  // The destinations the scope offers, each the server's object, in the server's order.
  QCoro::Task<std::vector<Json>> context(std::string accountId, std::string workspaceId,
                                         std::optional<std::string> departmentId,
                                         std::string accessToken);

  std::optional<Json> load(const std::string& accountId, const std::string& noteId) const {
    return records_->load(accountId, noteId);
  }
  void remove(const std::string& accountId, const std::string& noteId) {
    records_->remove(accountId, noteId);
  }
  void removeNoteAllAccounts(const std::string& noteId) { records_->removeNoteAllAccounts(noteId); }
  void removeAccount(const std::string& accountId) { records_->removeAccount(accountId); }

  // A fresh version 4 UUID text.
  static std::string newId();
  static bool validUuid(std::string_view text) { return publication::validUuid(text); }

  // The publication request of a draft, members in the order the API reads them.
  static Json requestOf(const PublicationDraft& draft, const std::string& publicationId);
  // The answer when it is a receipt of the record's publication; "bad_response" otherwise.
  static void checkReceipt(const Json& answer, const Json& record);

 private:
  // GET without a body, POST with one; the decoded object of a 200 or 201 answer. Needs only
  // its arguments once started, so the client may go while a request is in flight.
  static QCoro::Task<Json> request(std::string baseUrl, cloud::CloudLimits limits,
                                   std::string pathAndQuery, std::string accessToken,
                                   std::optional<std::string> body);

  std::shared_ptr<PublicationRecords> records_;
  std::string baseUrl_;
  cloud::CloudLimits limits_;
};

}  // namespace quendrile::publication
