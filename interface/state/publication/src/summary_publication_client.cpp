/*
 * Builds publication requests, sends them over HTTP and stores the outcome through
 * PublicationRecords. publish saves the request before sending it, so a repeat sends the same
 * content under the same id. action and status work on a record the caller has loaded. All three
 * take a record epoch before the request and hand the answer to takeReceipt, which checks it
 * against the record and saves it. context only reads and stores nothing. Failures are thrown as
 * SummaryPublicationFailure with a short code.
 */
#include "interface/state/publication/summary_publication_client.h"

#include <QString>
#include <QUrl>
#include <chrono>
#include <set>

#include "core/json/read.h"
#include "core/json/write.h"
#include "core/unicode/utf32.h"
#include "core/unicode/utf8.h"
#include "core/unicode/white_space.h"
#include "interface/state/cloud/cloud_ids.h"

namespace quendrile::publication {

namespace {

constexpr const char* kPublications = "/console/summary-publications";
constexpr const char* kContext = "/console/summary-publication-context";

[[noreturn]] void fail(const char* code) { throw SummaryPublicationFailure(code); }

// The code of a refused answer: "error", or "code" when "error" is absent or null, when it is
// a server code; "publication_failed" otherwise.
std::string failureCode(const Json& answer) {
  const Json* named = nullptr;
  const auto error = answer.find("error");
  if (error != answer.end() && !error->is_null()) {
    named = &*error;
  } else if (const auto code = answer.find("code"); code != answer.end()) {
    named = &*code;
  }
  if (named && named->is_string() && cloud::isServerCode(named->get_ref<const std::string&>())) {
    return named->get_ref<const std::string&>();
  }
  return "publication_failed";
}

// The length of a well-formed UTF-8 text in UTF-16 code units.
std::size_t utf16Length(std::string_view text) {
  std::size_t units = 0;
  // Characters above U+FFFF take two units, so "a" followed by an emoji such as U+1F600 counts as
  // 3.
  for (const char32_t c : unicode::to_utf32(text)) units += c > 0xFFFF ? 2 : 1;
  return units;
}

const Json* member(const Json& object, const char* key) {
  if (!object.is_object()) return nullptr;
  const auto found = object.find(key);
  return found == object.end() ? nullptr : &*found;
}

bool isText(const Json* value) { return value && value->is_string(); }
// Call only after isText has accepted the same pointer, since a null pointer is dereferenced here.
const std::string& textOf(const Json* value) { return value->get_ref<const std::string&>(); }

// A member missing on either side, or on both, makes this false. Two absent ids therefore never
// count as a match.
bool textEquals(const Json& object, const char* key, const Json* expected) {
  const Json* value = member(object, key);
  return isText(value) && isText(expected) && textOf(value) == textOf(expected);
}

bool integerOne(const Json* value) {
  return value && value->is_number_integer() && value->get<std::int64_t>() == 1;
}

bool oneOf(const Json* value, std::initializer_list<std::string_view> allowed) {
  if (!isText(value)) return false;
  for (const std::string_view each : allowed) {
    if (textOf(value) == each) return true;
  }
  return false;
}

// Used both for the destinations offered by context and for the deliveries in a receipt, so a new
// kind is refused in both places until it is added here.
bool deliveryKind(const Json* value) { return oneOf(value, {"slack_webhook", "notion"}); }

bool lowerHex64(const Json* value) {
  if (!isText(value) || textOf(value).size() != 64) return false;
  for (const char c : textOf(value)) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

// A text that is well-formed UTF-8 and holds something besides white space.
bool filled(const std::string& text) {
  return unicode::is_valid_utf8(text) && !unicode::is_blank(text);
}

// Checks the shape only, four, two and two digits with hyphens between them. It does not ask
// whether the calendar has such a day.
bool validDate(const std::string& text) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (i == 4 || i == 7) continue;
    if (text[i] < '0' || text[i] > '9') return false;
  }
  return true;
}

// Each limit has its own unit: the note id is counted in UTF-16 units, the title in code points
// and the summary in bytes. An "é" in UTF-8 thus counts 1 in the title and 2 in the summary.
void validate(const PublicationDraft& draft) {
  const auto ok = [&] {
    // Comes before the length, because utf16Length expects well-formed text.
    if (!unicode::is_valid_utf8(draft.noteId)) return false;
    const std::size_t noteUnits = utf16Length(draft.noteId);
    if (noteUnits < 1 || noteUnits > kNoteIdLimit) return false;
    if (!validUuid(draft.workspaceId)) return false;
    if (draft.departmentId && !validUuid(*draft.departmentId)) return false;
    if (!filled(draft.title) || unicode::to_utf32(draft.title).size() > kTitleLimit) return false;
    if (!validDate(draft.occurredOn)) return false;
    if (!filled(draft.summary) || draft.summary.size() > kSummaryLimit) return false;
    if (draft.destinationIds.size() > kDestinationLimit) return false;
    std::set<std::string> seen;
    for (const std::string& id : draft.destinationIds) {
      // insert reports false for an id already in the set, so a destination named twice makes the
      // draft invalid. An empty list is accepted.
      if (!validUuid(id) || !seen.insert(id).second) return false;
    }
    return unicode::is_valid_utf8(draft.accountId);
  };
  if (!ok()) fail("invalid_publication");
}

// The base address when it is https (plain http only to this machine) with an empty path or
// "/" and no user information, query or fragment.
std::optional<QUrl> endpoint(const std::string& baseUrl) {
  const QUrl url(QString::fromStdString(baseUrl), QUrl::StrictMode);
  if (baseUrl.empty() || !url.isValid() || url.isRelative() || url.host().isEmpty()) {
    return std::nullopt;
  }
  // The second test reads the authority itself, so an "@" in it is refused even where the user
  // information reads as empty.
  if (!url.userInfo().isEmpty() || url.authority().contains(QLatin1Char('@')) || url.hasQuery() ||
      url.hasFragment()) {
    return std::nullopt;
  }
  if (!url.path().isEmpty() && url.path() != QLatin1String("/")) return std::nullopt;
  const QString scheme = url.scheme().toLower();
  const QString host = url.host().toLower();
  const bool loopback = host == QLatin1String("localhost") || host == QLatin1String("127.0.0.1") ||
                        host == QLatin1String("::1");
  if (scheme != QLatin1String("https") && !(scheme == QLatin1String("http") && loopback)) {
    return std::nullopt;
  }
  return url;
}

// Encodes separators as well, so "a&b" becomes "a%26b" and cannot start another query parameter.
std::string queryValue(const std::string& text) {
  return QUrl::toPercentEncoding(QString::fromStdString(text)).toStdString();
}

// The record's account and note ids; "publication_conflict" when it names none.
std::pair<std::string, std::string> owners(const Json& record) {
  const Json* account = member(record, "account_id");
  const Json* note = member(record, "note_id");
  if (!isText(account) || !isText(note)) fail("publication_conflict");
  return {textOf(account), textOf(note)};
}

// Takes the answer into the record once it is a receipt of it and no removal came between:
// the receipt whole, its revision and status copied; then saves the record.
void takeReceipt(PublicationRecords& records, const std::string& account, const std::string& note,
                 const RecordEpoch& taken, Json& record, const Json& answer) {
  // Checked before the receipt, so that a removal during the request is reported as
  // "publication_cancelled" whatever the answer holds. save checks once more while it writes.
  records.checkEpoch(account, note, taken);
  SummaryPublicationClient::checkReceipt(answer, record);
  record["receipt"] = answer;
  // The copied revision is what a later deliver or revoke sends as expected_revision, and the
  // copied status decides whether those actions are allowed.
  record["revision"] = answer.at("revision");
  record["status"] = answer.at("status");
  records.save(account, note, record, taken);
}

}  // namespace

cloud::CloudLimits publicationLimits() {
  cloud::CloudLimits limits;
  // Connecting may use up to 15 seconds of the 30 allowed by the deadline.
  limits.connect = std::chrono::seconds(15);
  limits.deadline = std::chrono::seconds(30);
  limits.bodyCap = kPublicationAnswerLimit;
  return limits;
}

// The records are held by shared pointer so that a running coroutine can keep them after this
// client is destroyed.
SummaryPublicationClient::SummaryPublicationClient(std::string recordingsRoot, std::string baseUrl,
                                                   cloud::CloudLimits limits)
    : records_(std::make_shared<PublicationRecords>(std::move(recordingsRoot))),
      baseUrl_(std::move(baseUrl)),
      limits_(limits) {}

std::string SummaryPublicationClient::newId() { return cloud::randomUuid(); }

// publish compares the written text of this object with the stored request. A member added,
// renamed or given another value here makes drafts published earlier end in
// "publication_snapshot_conflict".
Json SummaryPublicationClient::requestOf(const PublicationDraft& draft,
                                         const std::string& publicationId) {
  Json request = Json::object();
  request["schema"] = 1;
  request["publication_id"] = publicationId;
  request["local_note_id"] = draft.noteId;
  request["org_id"] = draft.workspaceId;
  // The department is sent as null rather than left out. Its presence also decides the visibility
  // below: "dept" with one, "org" without.
  request["dept_id"] = draft.departmentId ? Json(*draft.departmentId) : Json(nullptr);
  // Matches the revision 0 that publish writes into a new record. Later revisions come from
  // receipts.
  request["expected_revision"] = 0;
  request["title"] = draft.title;
  request["occurred_on"] = draft.occurredOn;
  request["visibility"] = draft.departmentId ? "dept" : "org";
  request["reviewed"] = true;
  Json consent = Json::object();
  consent["accepted"] = true;
  consent["version"] = kPublicationConsentVersion;
  request["consent"] = std::move(consent);
  Json summary = Json::object();
  summary["summary_md"] = draft.summary;
  request["summary"] = std::move(summary);
  Json destinations = Json::array();
  for (const std::string& id : draft.destinationIds) destinations.push_back(id);
  request["destination_ids"] = std::move(destinations);
  return request;
}

// Throws "bad_response" unless the answer belongs to this record: same account, publication and
// workspace, and a delivery list naming only requested destinations. Nothing is changed, so a
// refused answer leaves the record as it was.
void SummaryPublicationClient::checkReceipt(const Json& answer, const Json& record) {
  const Json* request = member(record, "request");
  const Json* requested = request ? member(*request, "destination_ids") : nullptr;
  const Json* revision = member(answer, "revision");
  const Json* summaryId = member(answer, "summary_id");
  const Json* noteId = member(answer, "note_id");
  const Json* deliveries = member(answer, "deliveries");
  // The order of the terms matters. Each pointer is tested before it is dereferenced, and the
  // summary id is known to be a UUID before the note id is compared with it. For a summary id S
  // the note id must be "published:S", not the local note id.
  bool accepted = answer.is_object() && integerOne(member(answer, "schema")) &&
                  textEquals(answer, "account_id", member(record, "account_id")) &&
                  textEquals(answer, "publication_id", member(record, "publication_id")) &&
                  request && textEquals(answer, "org_id", member(*request, "org_id")) && revision &&
                  revision->is_number_integer() && revision->get<std::int64_t>() > 0 &&
                  oneOf(member(answer, "status"), {"published", "revoked"}) &&
                  validUuidValue(summaryId ? *summaryId : Json()) && isText(noteId) &&
                  textOf(noteId) == "published:" + textOf(summaryId) &&
                  lowerHex64(member(answer, "content_hash")) && deliveries &&
                  deliveries->is_array() && deliveries->size() <= kDestinationLimit && requested &&
                  requested->is_array();
  if (!accepted) fail("bad_response");
  std::set<std::string> allowed;
  for (const Json& id : *requested) {
    if (id.is_string()) allowed.insert(id.get<std::string>());
  }
  std::set<std::string> seen;
  for (const Json& delivery : *deliveries) {
    const Json* destination = member(delivery, "destination_id");
    // Deliveries may cover fewer destinations than were requested, even none. One that was not
    // requested, or that appears twice, refuses the whole answer.
    if (!isText(destination) || !allowed.contains(textOf(destination)) ||
        !seen.insert(textOf(destination)).second || !deliveryKind(member(delivery, "kind")) ||
        !oneOf(member(delivery, "status"),
               {"queued", "sending", "sent", "uncertain", "cancelled"})) {
      fail("bad_response");
    }
  }
}

// Runs in three stages: find or create the stored record, mark it "uncertain", then send and take
// the receipt. Calling it again with the same draft after a failure continues with the stored
// record instead of starting a second publication.
QCoro::Task<Json> SummaryPublicationClient::publish(PublicationDraft draft, std::string accessToken,
                                                    std::function<bool()> stillCurrent) {
  // Only locals from here on: the client may go while the request is in flight.
  const std::shared_ptr<PublicationRecords> records = records_;
  std::string baseUrl = baseUrl_;
  const cloud::CloudLimits limits = limits_;
  const std::string account = draft.accountId;
  const std::string note = draft.noteId;

  // Taken before the record is loaded, so a removal from here on makes the later saves fail
  // instead of bringing the record back.
  const RecordEpoch taken = records->epoch(account, note);
  validate(draft);
  std::optional<Json> existing = records->load(account, note);
  // Keeping the stored id makes a repeat recognisable as the same publication, and it lets the
  // comparison below differ only where the draft itself differs.
  const std::string publicationId =
      existing ? existing->at("publication_id").get<std::string>() : newId();
  Json requestBody = requestOf(draft, publicationId);

  Json record;
  if (existing) {
    // A stored request is never overwritten. A changed title or destination list for the same note
    // ends here, before anything is sent.
    if (json::write_compact(existing->at("request")) != json::write_compact(requestBody)) {
      fail("publication_snapshot_conflict");
    }
    record = std::move(*existing);
  } else {
    record = Json::object();
    record["schema"] = 1;
    record["account_id"] = account;
    record["note_id"] = note;
    record["publication_id"] = publicationId;
    record["request"] = requestBody;
    record["status"] = "prepared";
    record["revision"] = 0;
    record["receipt"] = nullptr;
    // The new id must be on disk before the first sending. If the answer is lost, the next call
    // finds it and does not make up another.
    records->save(account, note, record, taken);
  }
  const Json* status = member(record, "status");
  // A receipt has already been taken. The stored record is returned without a request, and
  // stillCurrent is not asked.
  if (oneOf(status, {"published", "revoked"})) co_return record;

  // Saved before sending, because afterwards nobody can tell from a missing answer whether the
  // server acted. A record left like this passes the test above on the next call and is sent
  // again.
  record["status"] = "uncertain";
  records->save(account, note, record, taken);
  // Asked after the last save and right before the sending. A missing callback counts as not
  // current. The record stays "uncertain" on this way out, which a later call can pick up.
  if (!stillCurrent || !stillCurrent()) fail("account_changed");

  // The stored request, byte for byte, whether this is the first sending or a repeat.
  std::optional<std::string> body = json::write_compact(record.at("request"));
  std::string path = kPublications;
  Json answer = co_await request(std::move(baseUrl), limits, std::move(path),
                                 std::move(accessToken), std::move(body));
  takeReceipt(*records, account, note, taken, record, answer);
  co_return record;
}

// Handles "deliver" and "revoke", which differ only in the last part of the path and in the extra
// check for deliveries. The record must be "published", so a revoked one cannot be revoked or
// delivered again.
QCoro::Task<Json> SummaryPublicationClient::action(Json record, std::string action,
                                                   std::string accessToken) {
  const std::shared_ptr<PublicationRecords> records = records_;
  std::string baseUrl = baseUrl_;
  const cloud::CloudLimits limits = limits_;
  const auto [account, note] = owners(record);
  const RecordEpoch taken = records->epoch(account, note);

  // These pointers lead into `record` and are used only before the request. takeReceipt replaces
  // members of the record afterwards.
  const Json* revision = member(record, "revision");
  const Json* sent = member(record, "request");
  const Json* publicationId = member(record, "publication_id");
  if ((action != "deliver" && action != "revoke") ||
      !oneOf(member(record, "status"), {"published"}) || !revision ||
      !revision->is_number_integer() || !sent ||
      !validUuidValue(publicationId ? *publicationId : Json())) {
    fail("publication_conflict");
  }
  // Delivery is asked for only while the last receipt shows at least one "queued" entry. With
  // "sent" and "uncertain" alone the call ends without a request.
  if (action == "deliver") {
    const Json* receipt = member(record, "receipt");
    const Json* deliveries = receipt ? member(*receipt, "deliveries") : nullptr;
    bool queued = false;
    if (deliveries && deliveries->is_array()) {
      for (const Json& delivery : *deliveries) {
        queued = queued || oneOf(member(delivery, "status"), {"queued"});
      }
    }
    if (!queued) fail("publication_delivery_unavailable");
  }

  Json payload = Json::object();
  const Json* orgId = member(*sent, "org_id");
  payload["org_id"] = orgId ? *orgId : Json(nullptr);
  // Sends the revision this device last saw, so the server can compare it with its own.
  payload["expected_revision"] = *revision;
  std::optional<std::string> body = json::write_compact(payload);
  // The action was checked against two fixed words and the id is a UUID, so neither needs encoding
  // in the path.
  std::string path = std::string(kPublications) + "/" + textOf(publicationId) + "/" + action;
  Json answer = co_await request(std::move(baseUrl), limits, std::move(path),
                                 std::move(accessToken), std::move(body));
  takeReceipt(*records, account, note, taken, record, answer);
  co_return record;
}

// Asks the server for the current receipt and stores it. Unlike action it sets no condition on the
// record's status, so an "uncertain" publication can be settled this way.
QCoro::Task<Json> SummaryPublicationClient::status(Json record, std::string accessToken) {
  const std::shared_ptr<PublicationRecords> records = records_;
  std::string baseUrl = baseUrl_;
  const cloud::CloudLimits limits = limits_;
  const auto [account, note] = owners(record);
  const RecordEpoch taken = records->epoch(account, note);

  const Json* sent = member(record, "request");
  const Json* publicationId = member(record, "publication_id");
  const Json* orgId = sent ? member(*sent, "org_id") : nullptr;
  if (!validUuidValue(publicationId ? *publicationId : Json()) || !isText(orgId)) {
    fail("publication_conflict");
  }
  // The workspace id is query-encoded, as the context request encodes it.
  std::string path = std::string(kPublications) + "/" + textOf(publicationId) +
                     "?org_id=" + queryValue(textOf(orgId));
  // Without a body, request sends a GET.
  std::optional<std::string> noBody;
  Json answer = co_await request(std::move(baseUrl), limits, std::move(path),
                                 std::move(accessToken), std::move(noBody));
  takeReceipt(*records, account, note, taken, record, answer);
  co_return record;
}

// Returns the destinations offered for one workspace or department. The answer must repeat the
// account and scope that were asked for, so an answer for another account is not shown.
QCoro::Task<std::vector<Json>> SummaryPublicationClient::context(
    std::string accountId, std::string workspaceId, std::optional<std::string> departmentId,
    std::string accessToken) {
  std::string baseUrl = baseUrl_;
  const cloud::CloudLimits limits = limits_;
  if (!validUuid(workspaceId) || (departmentId && !validUuid(*departmentId))) {
    fail("invalid_scope");
  }
  std::string path = std::string(kContext) + "?org_id=" + queryValue(workspaceId);
  if (departmentId) path += "&dept_id=" + queryValue(*departmentId);
  std::optional<std::string> noBody;
  const Json answer = co_await request(std::move(baseUrl), limits, std::move(path),
                                       std::move(accessToken), std::move(noBody));
  const Json* dept = member(answer, "dept_id");
  // Without a department the answer must hold "dept_id" with the value null. Leaving the member
  // out is refused.
  const bool deptMatches =
      departmentId ? (isText(dept) && textOf(dept) == *departmentId) : (dept && dept->is_null());
  const Json* org = member(answer, "org_id");
  const Json* account = member(answer, "account_id");
  const Json* destinations = member(answer, "destinations");
  if (!integerOne(member(answer, "schema")) || !isText(account) || textOf(account) != accountId ||
      !isText(org) || textOf(org) != workspaceId || !deptMatches || !destinations ||
      !destinations->is_array() || destinations->size() > kDestinationLimit) {
    fail("bad_response");
  }
  std::vector<Json> result;
  for (const Json& destination : *destinations) {
    const Json* name = member(destination, "name");
    const Json* id = member(destination, "id");
    // A single unusable destination fails the whole answer, so the caller never gets a shortened
    // list.
    if (!validUuidValue(id ? *id : Json()) || !deliveryKind(member(destination, "kind")) ||
        !isText(name) || utf16Length(textOf(name)) > kDestinationNameLimit) {
      fail("bad_response");
    }
    result.push_back(destination);
  }
  co_return result;
}

// Sends one call and returns the decoded object of a 200 or 201 answer. It works on its parameters
// alone and uses no member of the client, so it can finish after the client is gone.
QCoro::Task<Json> SummaryPublicationClient::request(std::string baseUrl, cloud::CloudLimits limits,
                                                    std::string pathAndQuery,
                                                    std::string accessToken,
                                                    std::optional<std::string> body) {
  // A token that could break out of its header, or none, is no account.
  if (!unicode::is_valid_utf8(accessToken) || accessToken.empty() ||
      utf16Length(accessToken) > kTokenLimit ||
      accessToken.find_first_of("\r\n") != std::string::npos) {
    fail("no_account");
  }
  const std::optional<QUrl> base = endpoint(baseUrl);
  if (!base) fail("invalid_endpoint");

  cloud::CloudRequest call;
  call.url = QUrl(
      base->toString(QUrl::RemovePath | QUrl::FullyEncoded) + QString::fromStdString(pathAndQuery),
      QUrl::StrictMode);
  call.headers.emplace_back("authorization", QByteArray::fromStdString("Bearer " + accessToken));
  if (body) {
    call.method = "POST";
    call.headers.emplace_back("content-type", "application/json; charset=utf-8");
    call.body = QByteArray::fromStdString(*body);
  } else {
    call.method = "GET";
  }
  // Replaces whatever body limit the caller passed in, so the cap on answers is the same for all
  // calls.
  limits.bodyCap = kPublicationAnswerLimit;
  limits.keepFirstBytes = false;
  const cloud::CloudHttp http(limits);
  const cloud::CloudReply reply = co_await http.send(std::move(call));
  if (reply.failure == cloud::CloudFailure::insecureAddress) fail("invalid_endpoint");
  if (reply.failure == cloud::CloudFailure::tooLarge) fail("bad_response");
  // Comes after the two failures that have codes of their own. What remains without an answer is
  // reported as "network".
  if (!reply.answered()) fail("network");

  const std::string_view text(reply.body.data(), static_cast<std::size_t>(reply.body.size()));
  Json decoded;
  try {
    // This failure is thrown inside the try block and passes through the first handler unchanged.
    // Parser errors reach the second handler and get the same code.
    if (!unicode::is_valid_utf8(text)) fail("network");
    decoded = json::parse_ordered_tree(text);
  } catch (const SummaryPublicationFailure&) {
    throw;
  } catch (...) {
    fail("network");
  }
  if (!decoded.is_object()) fail("bad_response");
  // Tested only after decoding, since the code of a refusal is in the body. A 502 with an HTML
  // page therefore ends as "network" above, while a 409 with a JSON object yields its own code.
  if (reply.status != 200 && reply.status != 201)
    throw SummaryPublicationFailure(failureCode(decoded));
  co_return decoded;
}

}  // namespace quendrile::publication
