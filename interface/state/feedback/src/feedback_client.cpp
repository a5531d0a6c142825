/*
 * Builds a feedback row as JSON, posts it to the backend and reduces the answer to a verdict.
 * deliverFeedback checks the message, derives the language and builds a row with a new id for each
 * attempt; FeedbackClient::insert sends it and passes the status and body to judgeFeedbackInsert.
 * Only a conflict leads to a second attempt. The shape patterns decide which facts enter the row,
 * so an odd version or locale costs that fact and not the report.
 */
#include "interface/state/feedback/feedback_client.h"

#include <QRegularExpression>
#include <QString>
#include <QSysInfo>
#include <array>
#include <exception>
#include <nlohmann/json.hpp>
#include <utility>

#include "interface/state/cloud/cloud_ids.h"

#ifndef QUENDRILE_APP_VERSION
#error "QUENDRILE_APP_VERSION (the build's version) must be defined"
#endif

namespace quendrile::feedback {

namespace {

QString qText(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// hasMatch is satisfied by a match anywhere in the text, so the patterns passed here bring their
// own ^ and $.
bool wholeMatch(const QRegularExpression& pattern, const std::string& text) {
  return pattern.match(QString::fromStdString(text)).hasMatch();
}

// 1 to 64 digits, ASCII letters, spaces and . _ , ( ) + : / -
const QRegularExpression& valueShape() {
  static const QRegularExpression shape(QStringLiteral("^[0-9A-Za-z ._,()+:/-]{1,64}$"));
  return shape;
}
// Two lower-case letters, optionally "-" and four letters.
const QRegularExpression& languageShape() {
  static const QRegularExpression shape(QStringLiteral("^[a-z]{2}(-[A-Za-z]{4})?$"));
  return shape;
}
// Three dot-separated decimal numbers.
const QRegularExpression& versionShape() {
  static const QRegularExpression shape(QStringLiteral("^[0-9]+\\.[0-9]+\\.[0-9]+$"));
  return shape;
}

std::optional<std::string> shaped(const std::optional<std::string>& value,
                                  const QRegularExpression& shape) {
  if (!value || !wholeMatch(shape, *value)) return std::nullopt;
  return value;
}

// The column "os" and its diagnostics copy: the system this build runs on.
constexpr const char* kOsWord = "linux";
constexpr const char* kSource = "settings";

}  // namespace

FeedbackEnvironment FeedbackEnvironment::current() {
  FeedbackEnvironment environment;
  // A build version without three numbers, such as "1.2", leaves the field empty; the report is
  // still sent.
  const std::string version = QUENDRILE_APP_VERSION;
  if (wholeMatch(versionShape(), version)) environment.appVersion = version;
  environment.osVersion = osVersionFrom(QSysInfo::productVersion().toStdString());
  return environment;
}

std::optional<std::string> FeedbackEnvironment::osVersionFrom(std::string_view text) {
  // Unanchored on purpose, to find the number inside other text: "Version 14.4.1 (Build 23E224)"
  // gives "14.4.1", and "6.1.0.7.9" stops at "6.1.0" after two further groups.
  static const QRegularExpression number(QStringLiteral("[0-9]+(\\.[0-9]+){0,2}"));
  const QRegularExpressionMatch match = number.match(qText(text));
  if (!match.hasMatch()) return std::nullopt;
  return match.captured(0).toStdString();
}

// Trimming serves only the blank check; the length counts surrounding spaces too. QString measures
// UTF-16 units, so an emoji outside the basic plane counts as two and 2,000 of them just fit.
bool feedbackIsSendable(std::string_view message) {
  const QString text = qText(message);
  return !text.trimmed().isEmpty() && text.size() <= kFeedbackMessageLimit;
}

std::optional<std::string> feedbackLanguage(std::string_view localeTag) {
  const QString tag = qText(localeTag).trimmed();
  // Has to come before the two letters are read by index below.
  if (tag.size() < 2) return std::nullopt;
  const auto asciiLetter = [](QChar c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
  };
  // Tested before lower-casing, because some characters outside ASCII, such as the Kelvin sign,
  // turn into an ASCII letter when lowered.
  if (!asciiLetter(tag[0]) || !asciiLetter(tag[1])) return std::nullopt;
  // Whatever follows the two letters is ignored, so "de_CH" and "deu" both give "de".
  const std::string language = tag.left(2).toLower().toStdString();
  if (!wholeMatch(languageShape(), language)) return std::nullopt;
  return language;
}

std::string newFeedbackId(const std::function<std::uint8_t()>& random) {
  return cloud::randomUuid(random);
}

std::string buildFeedbackRow(const std::optional<std::string>& appVersion, const std::string& id,
                             FeedbackKind kind, const std::optional<std::string>& language,
                             const std::string& message,
                             const std::optional<std::string>& osVersion,
                             const std::optional<std::string>& subjectId) {
  using Row = nlohmann::ordered_json;
  // The facts are checked again here, as callers may pass them straight in. The language pattern
  // also lets a script through, such as "zh-Hans", which feedbackLanguage itself does not produce.
  const std::optional<std::string> version = shaped(appVersion, versionShape());
  const std::optional<std::string> lang = shaped(language, languageShape());
  const std::optional<std::string> system = shaped(osVersion, valueShape());
  const auto textOrNull = [](const std::optional<std::string>& value) {
    return value ? Row(*value) : Row(nullptr);
  };

  // ordered_json keeps the order of insertion, so the order of these statements is the order of
  // the keys in the text. Here a missing fact has no key, while the row below writes null for it.
  Row diagnostics = Row::object();
  if (version) diagnostics["app_version"] = *version;
  diagnostics["os"] = kOsWord;
  if (system) diagnostics["os_version"] = *system;
  if (lang) diagnostics["language"] = *lang;
  diagnostics["source"] = kSource;

  Row row = Row::object();
  row["id"] = id;
  row["type"] = std::string(names::of(kind));
  row["source"] = kSource;
  row["message"] = message;
  row["reply_email"] = nullptr;
  row["diagnostics"] = std::move(diagnostics);
  row["app_version"] = textOrNull(version);
  row["os"] = kOsWord;
  row["language"] = textOrNull(lang);
  row["env"] = "production";
  // An empty id counts as none and becomes null.
  row["subject_id"] = subjectId && !subjectId->empty() ? Row(*subjectId) : Row(nullptr);
  // A message that is not UTF-8 is written with replacement characters, never refused.
  return row.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

FeedbackVerdict judgeFeedbackInsert(int status, const QByteArray& body) {
  // A 2xx status settles it before the body is looked at, so an error code in a 204 changes
  // nothing.
  if (status >= 200 && status <= 299) return FeedbackVerdict::ok;
  std::optional<std::string> code;
  std::string message;
  // The bytes read, as UTF-8 with malformed sequences replaced.
  const std::string text = QString::fromUtf8(body).toStdString();
  // With exceptions off, text that is not JSON gives a discarded value. It is not an object, so
  // code and message stay empty and the last line answers retry.
  const nlohmann::json answer = nlohmann::json::parse(text, nullptr, false);
  if (answer.is_object()) {
    const auto codeField = answer.find("code");
    if (codeField != answer.end() && codeField->is_string()) code = codeField->get<std::string>();
    const auto messageField = answer.find("message");
    if (messageField != answer.end() && messageField->is_string()) {
      message = messageField->get<std::string>();
    }
  }
  // Looks for the word anywhere in the message, so "x app_feedback_id_conflict" counts as well.
  const auto says = [&](std::string_view word) { return message.find(word) != std::string::npos; };
  if (code == "P0001" && says("app_feedback_duplicate")) return FeedbackVerdict::ok;
  if (code == "P0001" && says("app_feedback_id_conflict")) return FeedbackVerdict::conflict;
  if (code == "P0001" && says("app_feedback_rate_limited")) return FeedbackVerdict::retry;
  // Has to stand before the prefix test below, which would turn 23505 into a drop.
  if (code == "23505") return FeedbackVerdict::retry;
  if (code && (code->starts_with("22") || code->starts_with("23"))) return FeedbackVerdict::drop;
  if (code == "42501") return FeedbackVerdict::drop;
  return FeedbackVerdict::retry;
}

// Reads config_ and http_ through the client, which therefore has to live until the task ends. The
// configured base address is joined to the path as it is, so it must not end in "/".
QCoro::Task<FeedbackVerdict> FeedbackClient::insert(std::string row,
                                                    std::optional<std::string> accessToken) const {
  cloud::CloudRequest request;
  request.url = QUrl(QString::fromStdString(config_.baseUrl + "/rest/v1/app_feedback"));
  const QByteArray key = QByteArray::fromStdString(config_.apiKey);
  const QByteArray bearer =
      accessToken && !accessToken->empty() ? QByteArray::fromStdString(*accessToken) : key;
  request.headers = {{"content-type", "application/json"},
                     {"apikey", key},
                     {"authorization", "Bearer " + bearer},
                     {"prefer", "return=minimal"}};
  request.body = QByteArray::fromStdString(row);
  cloud::CloudReply reply;
  try {
    reply = co_await http_.send(std::move(request));
  } catch (const std::exception&) {
    co_return FeedbackVerdict::retry;
  }
  // Covers all failures of the exchange alike, including an address that send refused.
  if (!reply.answered()) co_return FeedbackVerdict::retry;
  co_return judgeFeedbackInsert(reply.status, reply.body);
}

// The client is held by reference and must outlive the task. The retry verdict is not acted on
// here: it ends the delivery with false, just like drop.
QCoro::Task<bool> deliverFeedback(const FeedbackClient& client,
                                  std::optional<std::string> accessToken,
                                  FeedbackEnvironment environment, FeedbackKind kind,
                                  std::string localeTag, std::string message,
                                  std::optional<std::string> subjectId,
                                  std::function<std::uint8_t()> random) {
  if (!feedbackIsSendable(message)) co_return false;
  const std::optional<std::string> language = feedbackLanguage(localeTag);
  for (int attempt = 0; attempt < 2; ++attempt) {
    // Rebuilt in each round because the id is part of the text; a resent row would meet the same
    // conflict. The token is copied for the same reason: a second round may need it.
    std::string row = buildFeedbackRow(environment.appVersion, newFeedbackId(random), kind,
                                       language, message, environment.osVersion, subjectId);
    const FeedbackVerdict verdict = co_await client.insert(std::move(row), accessToken);
    if (verdict == FeedbackVerdict::ok) co_return true;
    if (verdict != FeedbackVerdict::conflict) co_return false;
  }
  co_return false;
}

}  // namespace quendrile::feedback
