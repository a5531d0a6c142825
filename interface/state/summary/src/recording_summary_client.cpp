/*
 * Drafts summaries of recording transcripts and lists an account's workspaces through one shared
 * HTTP step. That step, request(), adds the bearer token, turns transport, decoding and status
 * failures into RecordingSummaryFailure codes and hands back a JSON object. summarize() checks its
 * input, builds the body under a fresh request id and accepts the answer only when it repeats what
 * was sent; context() checks the account and the shape of each workspace. The client holds only
 * its base address and limits, so calls share no changing state.
 */
#include "interface/state/summary/recording_summary_client.h"

#include <QUrl>

#include "core/unicode/white_space.h"
#include "interface/native/json_values.h"
#include "interface/native/request_json.h"
#include "interface/native/store_request.h"
#include "interface/state/cloud/cloud_ids.h"

namespace quendrile::summary {

using channel::Value;

namespace {

// 1,048,576 bytes. summaryLimits() uses it, and request() sets it again, so limits passed to the
// constructor can change the times but not this cap.
constexpr std::int64_t kAnswerCap = 1024 * 1024;

// Being noreturn, it lets the code after a failed check rely on that check, such as using an
// iterator already compared with end().
[[noreturn]] void fail(const char* code) { throw RecordingSummaryFailure(code); }

// The code of a failed answer: "error", or "code" when "error" is absent or null, when it is a
// server code; "summary_failed" otherwise.
std::string failureCode(const Value::Map& answer) {
  const auto error = answer.find("error");
  const Value* named = nullptr;
  // An "error" that is present and not null decides alone. With "error" null, "code" is tried;
  // with "error" 42, "code" is ignored and the result is "summary_failed".
  if (error != answer.end() && !error->second.isNull()) {
    named = &error->second;
  } else if (const auto code = answer.find("code"); code != answer.end()) {
    named = &code->second;
  }
  if (named && named->isText() && cloud::isServerCode(named->asText())) return named->asText();
  return "summary_failed";
}

bool textEquals(const Value::Map& map, const char* key, const std::string& expected) {
  const auto found = map.find(key);
  return found != map.end() && found->second.isText() && found->second.asText() == expected;
}

bool isText(const Value::Map& map, const char* key) {
  const auto found = map.find(key);
  return found != map.end() && found->second.isText();
}

bool schemaOne(const Value::Map& map) {
  const auto found = map.find("schema");
  // The type is checked before the value, so a text "1" does not pass.
  return found != map.end() && found->second.isInt() && found->second.asInt() == 1;
}

}  // namespace

cloud::CloudLimits summaryLimits() {
  cloud::CloudLimits limits;
  limits.connect = std::chrono::seconds(15);
  limits.deadline = std::chrono::seconds(120);
  limits.bodyCap = kAnswerCap;
  return limits;
}

std::string RecordingSummaryClient::draftBody(const SummaryDraftRequest& request,
                                              const std::string& requestId) {
  // The digest covers the exact bytes of the text, and summarize() computes it in the same way to
  // compare with the answer, so the two must change together. Without a department, dept_id is set
  // to null instead of being left out.
  native::StoreRequest body{
      {"schema", 1},
      {"request_id", requestId},
      {"org_id", request.workspaceId},
      {"dept_id", request.departmentId ? Value(*request.departmentId) : Value()},
      {"local_recording_id", request.localRecordingId},
      {"source_version", request.sourceVersion},
      {"transcript_revision", request.transcriptRevision},
      {"transcript_digest", "sha256:" + cloud::sha256Hex(request.text)},
      {"complete", true},
      {"consent", Value::map({{"accepted", true}, {"version", kSummaryConsentVersion}})},
      {"text", request.text},
  };
  // These two members appear only when they differ from the defaults: unlabelled text with
  // language "auto" has neither.
  if (request.speakerAnnotations) body.set("speaker_annotations", true);
  if (request.summaryLanguage != "auto") body.set("summary_language", request.summaryLanguage);
  return native::toJsonText(body);
}

QCoro::Task<Value::Map> RecordingSummaryClient::summarize(SummaryDraftRequest request) const {
  // The limit counts UTF-8 bytes, not characters. Exactly 131,072 bytes pass; of Hangul syllables
  // at three bytes each, 43,690 fit and one more is refused. Revisions start at 1. All of these
  // cases share one code and end before any request.
  if (unicode::is_blank(request.text) || request.text.size() > kSummaryTextLimit ||
      request.transcriptRevision <= 0) {
    fail("text_too_large");
  }
  // New for each call and kept for the comparison below, so an answer that belongs to another
  // request is refused.
  const std::string requestId = cloud::randomUuid();
  const std::string digest = "sha256:" + cloud::sha256Hex(request.text);
  std::string body;
  try {
    body = draftBody(request, requestId);
  } catch (const native::JsonWriteError&) {
    // A text that is not UTF-8 cannot be sent.
    fail("text_too_large");
  }
  // Copied, not moved, out of the request, which stays whole because the checks after the wait
  // read its other members.
  std::string token = request.accessToken;
  std::optional<std::string> sent = std::move(body);
  std::string path = "/console/recording-summary-draft";
  // The parameter named request hides the member function, hence the explicit this.
  Value::Map answer = co_await this->request(std::move(path), std::move(token), std::move(sent));

  const auto echoed = [&](const char* key, const Value& expected) {
    const auto found = answer.find(key);
    return found != answer.end() && found->second == expected;
  };
  const auto dept = answer.find("dept_id");
  // A department that was sent must come back unchanged. When none was sent, an absent or null
  // dept_id passes and a named one is refused.
  const bool deptEchoed = request.departmentId ? echoed("dept_id", Value(*request.departmentId))
                                               : (dept == answer.end() || dept->second.isNull());
  const auto review = answer.find("needs_review");
  const auto summary = answer.find("summary");
  // The tests run left to right and stop at the first failure, so review and summary are read only
  // after they are known to exist. needs_review must be true itself; a missing or false one
  // rejects the draft.
  const bool accepted = schemaOne(answer) && textEquals(answer, "account_id", request.accountId) &&
                        textEquals(answer, "request_id", requestId) &&
                        textEquals(answer, "org_id", request.workspaceId) && deptEchoed &&
                        textEquals(answer, "local_recording_id", request.localRecordingId) &&
                        textEquals(answer, "source_version", request.sourceVersion) &&
                        echoed("transcript_revision", Value(request.transcriptRevision)) &&
                        textEquals(answer, "transcript_digest", digest) && review != answer.end() &&
                        review->second == Value(true) && summary != answer.end() &&
                        summary->second.isMap() && isText(summary->second.asMap(), "summary_md");
  if (!accepted) fail("bad_response");
  co_return answer;
}

QCoro::Task<std::vector<Value::Map>> RecordingSummaryClient::context(
    std::string accountId, std::string accessToken) const {
  std::string path = "/console/recording-summary-context";
  std::optional<std::string> noBody;
  Value::Map answer = co_await request(std::move(path), std::move(accessToken), std::move(noBody));
  const auto workspaces = answer.find("workspaces");
  // The account must match the one asked for, so a list made for another account is not returned.
  // An empty list of workspaces passes and gives an empty result.
  if (!schemaOne(answer) || !textEquals(answer, "account_id", accountId) ||
      workspaces == answer.end() || !workspaces->second.isList()) {
    fail("bad_response");
  }
  std::vector<Value::Map> result;
  for (const Value& entry : workspaces->second.asList()) {
    // One malformed entry rejects the whole answer; it is not skipped, so the caller does not get
    // a partial list.
    if (!entry.isMap()) fail("bad_response");
    const Value::Map& workspace = entry.asMap();
    const auto departments = workspace.find("departments");
    if (!isText(workspace, "id") || !isText(workspace, "name") || departments == workspace.end() ||
        !departments->second.isList()) {
      fail("bad_response");
    }
    // The whole object is copied, including members that were not checked here.
    result.push_back(workspace);
  }
  co_return result;
}

QCoro::Task<Value::Map> RecordingSummaryClient::request(std::string path, std::string accessToken,
                                                        std::optional<std::string> body) const {
  cloud::CloudRequest call;
  // The two texts are simply joined, and the path brings the slash, so the base address has to end
  // without one.
  call.url = QUrl(QString::fromStdString(baseUrl_ + path));
  call.headers.emplace_back("authorization", QByteArray::fromStdString("Bearer " + accessToken));
  if (body) {
    call.method = "POST";
    call.headers.emplace_back("content-type", "application/json; charset=utf-8");
    call.body = QByteArray::fromStdString(*body);
  } else {
    call.method = "GET";
  }
  cloud::CloudLimits limits = limits_;
  limits.bodyCap = kAnswerCap;
  const cloud::CloudHttp http(limits);
  const cloud::CloudReply reply = co_await http.send(std::move(call));
  // The failures with a code of their own are tested first; whatever else leaves the call
  // unanswered becomes "network".
  if (reply.failure == cloud::CloudFailure::insecureAddress) fail("invalid_endpoint");
  if (reply.failure == cloud::CloudFailure::tooLarge) fail("bad_response");
  if (!reply.answered()) fail("network");

  Value decoded;
  try {
    decoded = native::valueFromJsonText(std::string_view(reply.body.data(), reply.body.size()));
  } catch (...) {
    // A body that is not JSON counts as "network" whatever its status, while valid JSON that is
    // not an object is "bad_response" below.
    fail("network");
  }
  if (!decoded.isMap()) fail("bad_response");
  // The status is looked at only after decoding, because the server's code is in the body. A 403
  // with a valid "error" code throws that code; a 403 with an HTML page has already failed above
  // as "network".
  if (reply.status != 200) throw RecordingSummaryFailure(failureCode(decoded.asMap()));
  co_return std::move(decoded.asMap());
}

}  // namespace quendrile::summary
