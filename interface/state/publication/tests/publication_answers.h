// What the loopback summary API answers in the publication tests: fixed ids, receipts made
// from the request they answer, JSON routes, and the failure code of an operation's outcome.
#pragma once

#include <string>

#include "core/json/read.h"
#include "core/json/write.h"
#include "interface/native/tests/loopback_model_server.h"
#include "interface/native/tests/task_runner.h"
#include "interface/state/cloud/cloud_ids.h"
#include "interface/state/publication/publication_records.h"

namespace quendrile::publication::testing {

inline constexpr const char* kPublish = "/console/summary-publications";
inline constexpr const char* kContextPath = "/console/summary-publication-context";
inline constexpr const char* kUser = "user-1";
inline const std::string kOrg = "0b5f2a7e-1c3d-4e5f-8a9b-0c1d2e3f4a5b";
inline const std::string kDept = "1c6a3b8f-2d4e-4f60-9bac-1d2e3f4a5b6c";
inline const std::string kSlack = "2d7b4c9a-3e5f-4a71-8cbd-2e3f4a5b6c7d";
inline const std::string kNotion = "3e8c5dab-4f60-4b82-adce-3f4a5b6c7d8e";
inline const std::string kSummaryId = "4f9d6ebc-5a71-4c93-bedf-4a5b6c7d8e9f";

inline native::testing::ModelRoute jsonRoute(int status, const Json& body) {
  return native::testing::modelRoute(status, QByteArray::fromStdString(json::write_compact(body)));
}

inline Json bodyOf(const native::testing::ReceivedRequest& received) {
  return json::parse_ordered_tree(received.body.toStdString());
}

// The summary API's workspaces path, and the destinations path of kOrg.
inline constexpr const char* kWorkspaces = "/console/recording-summary-context";
inline const std::string kDestinations = std::string(kContextPath) + "?org_id=" + kOrg;

// The workspaces answer of kUser: kOrg ("Acme") without departments.
inline Json workspacesAnswer() {
  Json answer = Json::object();
  answer["schema"] = 1;
  answer["account_id"] = kUser;
  answer["workspaces"] =
      Json::parse(R"([{"id":")" + kOrg + R"(","name":"Acme","departments":[]}])");
  return answer;
}

// The destinations kOrg offers `account`: one Slack channel, "#team".
inline Json destinationsAnswer(const std::string& account = kUser) {
  Json answer = Json::object();
  answer["schema"] = 1;
  answer["account_id"] = account;
  answer["org_id"] = kOrg;
  answer["dept_id"] = nullptr;
  Json slack = Json::object();
  slack["id"] = kSlack;
  slack["kind"] = "slack_webhook";
  slack["name"] = "#team";
  answer["destinations"] = Json::array({slack});
  return answer;
}

// A receipt of kUser answering the request: every destination as one delivery in
// `deliveryStatus`, and one member of the server's own that the client keeps.
inline Json receiptFor(const Json& sent, const std::string& status = "published",
                       std::int64_t revision = 1, const std::string& deliveryStatus = "queued") {
  Json receipt = Json::object();
  receipt["schema"] = 1;
  receipt["account_id"] = kUser;
  receipt["publication_id"] = sent.at("publication_id");
  receipt["org_id"] = sent.at("org_id");
  receipt["revision"] = revision;
  receipt["status"] = status;
  receipt["summary_id"] = kSummaryId;
  receipt["note_id"] = "published:" + kSummaryId;
  receipt["content_hash"] = cloud::sha256Hex("content");
  receipt["server_extra"] = "kept";
  Json deliveries = Json::array();
  for (const Json& id : sent.at("destination_ids")) {
    Json delivery = Json::object();
    delivery["destination_id"] = id;
    delivery["kind"] = "slack_webhook";
    delivery["status"] = deliveryStatus;
    deliveries.push_back(delivery);
  }
  receipt["deliveries"] = deliveries;
  return receipt;
}

// The code of the operation's SummaryPublicationFailure, "" when it succeeded.
template <class T>
std::string codeOf(const native::testing::Outcome<T>& outcome) {
  if (!outcome.settled) return "did not settle";
  if (!outcome.error) return "";
  try {
    std::rethrow_exception(outcome.error);
  } catch (const SummaryPublicationFailure& failure) {
    return failure.code();
  } catch (...) {
    return "not a publication failure: " + outcome.failure();
  }
}

}  // namespace quendrile::publication::testing
