// The relay's cloud templates: one note's text turned into one structured output ("summary",
// "todo", "decisions", "outline", ...) by POST /v1/template, answered as the field the relay
// filled with a copy of the note holding it, or a failure code. Never throws.
#pragma once

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <memory>
#include <optional>
#include <string>

#include "interface/state/cloud/cloud_http.h"
#include "platform/channel/value.h"

namespace quendrile::templates {

// Exactly one of the two is set.
struct TemplateOutcome {
  std::optional<std::string> field;
  // "empty", "network", "bad_response", "http_<status>" or the relay's own code.
  std::optional<std::string> code;
};

struct TemplateResult {
  TemplateOutcome outcome;
  // On success, a copy of the note whose "fields" holds the result.
  std::optional<channel::Value::Map> note;
};

// 15 s to connect, 120 s for the whole exchange, answers of at most 1,048,576 bytes; an
// overrun of either is "network".
cloud::CloudLimits templateLimits();

class TemplateRunner {
 public:
  // `relayBaseUrl`: the relay's base address without a trailing "/" (a build setting); an empty
  // one sends nothing ("network").
  explicit TemplateRunner(std::string relayBaseUrl, cloud::CloudLimits limits = templateLimits())
      : base_(std::move(relayBaseUrl)), limits_(limits) {}

  // Stands in for the time limits in tests.
  void setLimits(cloud::CloudLimits limits) { limits_ = limits; }

  // Runs `templateName` on the note with the bearer token; `cancel` aborts the request.
  QCoro::Task<TemplateResult> run(channel::Value::Map note, std::string templateName,
                                  std::string accessToken,
                                  std::shared_ptr<cloud::CloudCancel> cancel = nullptr) const;

  // The note's "text" when not blank; else the texts of the "transcript" list's objects joined
  // by line feeds; else an object transcript's "text"; else "".
  static std::string inputText(const channel::Value::Map& note);
  // The failure code of a non-200 answer: a JSON object's text "code", else "http_<status>".
  static std::string failureCode(const QByteArray& body, int status);

 private:
  std::string base_;
  cloud::CloudLimits limits_;
};

}  // namespace quendrile::templates
