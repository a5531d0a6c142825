/*
 * Turns a note into one POST to the relay, and the answer into either a named field with an
 * updated copy of the note or a failure code. run takes its text from inputText and sends it; for
 * a status other than 200 it lets failureCode choose the code. Rejections go through failed, so
 * callers look at the outcome first. A run leaves nothing behind in the object: base_ and limits_
 * are only read.
 */
#include "interface/state/templates/template_runner.h"

#include <QUrl>

#include "core/unicode/utf8.h"
#include "core/unicode/white_space.h"
#include "interface/native/json_values.h"
#include "interface/native/request_json.h"

namespace quendrile::templates {

using channel::Value;

namespace {

// Leaves field and note unset, which is what callers test to recognise a failure.
TemplateResult failed(std::string code) {
  TemplateResult result;
  result.outcome.code = std::move(code);
  return result;
}

const Value* member(const Value::Map& map, const char* key) {
  const auto found = map.find(key);
  return found == map.end() ? nullptr : &found->second;
}

}  // namespace

cloud::CloudLimits templateLimits() {
  cloud::CloudLimits limits;
  limits.connect = std::chrono::seconds(15);
  limits.deadline = std::chrono::seconds(120);
  limits.bodyCap = 1024 * 1024;
  return limits;
}

std::string TemplateRunner::inputText(const Value::Map& note) {
  const Value* text = member(note, "text");
  // A blank text does not end the search; it falls through to the transcript.
  if (text && text->isText() && !unicode::is_blank(text->asText())) return text->asText();
  const Value* transcript = member(note, "transcript");
  if (transcript && transcript->isList()) {
    std::string joined;
    // A flag rather than a test for an empty string, because a first segment may itself be empty:
    // "" and "b" give a line feed followed by "b".
    bool first = true;
    for (const Value& segment : transcript->asList()) {
      // Unusable entries are skipped without leaving a gap: {"text": "a"}, 5, {"text": "b"} gives
      // "a" and "b" on two lines.
      if (!segment.isMap()) continue;
      const Value* segmentText = member(segment.asMap(), "text");
      if (!segmentText || !segmentText->isText()) continue;
      if (!first) joined += '\n';
      joined += segmentText->asText();
      first = false;
    }
    return joined;
  }
  if (transcript && transcript->isMap()) {
    const Value* whole = member(transcript->asMap(), "text");
    if (whole && whole->isText()) return whole->asText();
  }
  return "";
}

std::string TemplateRunner::failureCode(const QByteArray& body, int status) {
  try {
    const Value decoded = native::valueFromJsonText(std::string_view(body.data(), body.size()));
    if (decoded.isMap()) {
      const Value* code = member(decoded.asMap(), "code");
      // With status 429, {"code": "quota"} gives "quota", while {"code": 7} or a list gives
      // "http_429".
      if (code && code->isText()) return code->asText();
    }
  } catch (...) {
    // Not JSON: the status names the failure.
  }
  return "http_" + std::to_string(status);
}

QCoro::Task<TemplateResult> TemplateRunner::run(Value::Map note, std::string templateName,
                                                std::string accessToken,
                                                std::shared_ptr<cloud::CloudCancel> cancel) const {
  const std::string input = inputText(note);
  // Tested before the address, so a blank note reports "empty" even when no relay is set.
  if (unicode::is_blank(input)) co_return failed("empty");
  if (base_.empty()) co_return failed("network");

  // Stays "en" when the note has no "meta" or its "lang" is not a text, a JSON null included.
  std::string lang = "en";
  if (const Value* meta = member(note, "meta"); meta && meta->isMap()) {
    if (const Value* tag = member(meta->asMap(), "lang"); tag && tag->isText()) {
      lang = tag->asText();
    }
  }
  cloud::CloudRequest request;
  request.url = QUrl(QString::fromStdString(base_ + "/v1/template"));
  request.headers.emplace_back("content-type", "application/json; charset=utf-8");
  request.headers.emplace_back("authorization", QByteArray::fromStdString("Bearer " + accessToken));
  try {
    request.body = QByteArray::fromStdString(native::toJsonText(
        Value::map({{"text", input}, {"lang", lang}, {"template", templateName}})));
  } catch (const native::JsonWriteError&) {
    co_return failed("network");
  }
  request.cancel = std::move(cancel);
  const cloud::CloudHttp http(limits_);
  const cloud::CloudReply reply = co_await http.send(std::move(request));
  if (!reply.answered()) co_return failed("network");
  // Comes before the status test, so a body that is not valid UTF-8 is "network" whatever the
  // status.
  if (!unicode::is_valid_utf8(std::string_view(reply.body.data(), reply.body.size()))) {
    co_return failed("network");
  }
  // Any other status is a failure, 204 included.
  if (reply.status != 200) co_return failed(failureCode(reply.body, reply.status));

  Value decoded;
  try {
    decoded = native::valueFromJsonText(std::string_view(reply.body.data(), reply.body.size()));
  } catch (...) {
    co_return failed("network");
  }
  if (!decoded.isMap()) co_return failed("network");
  const Value::Map& answer = decoded.asMap();
  const Value* field = member(answer, "field");
  const Value* value = member(answer, "value");
  // The value only has to be present; its type is not checked, and a JSON null is accepted.
  if (!field || !field->isText() || field->asText().empty() || !value) {
    co_return failed("bad_response");
  }
  Value::Map copy = note;
  Value::Map fields;
  if (const Value* existing = member(note, "fields"); existing && existing->isMap()) {
    fields = existing->asMap();
  }
  // Adds the field or replaces the one of that name, and the note's other fields stay. field and
  // value point into decoded, which has to live until they are copied.
  fields[field->asText()] = *value;
  copy["fields"] = Value(std::move(fields));
  TemplateResult result;
  result.outcome.field = field->asText();
  result.note = std::move(copy);
  co_return result;
}

}  // namespace quendrile::templates
