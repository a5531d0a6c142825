// The cloud polish: asks the relay to rewrite a cleaned dictation in the tone of the
// application in front, waiting a bounded time for the answer.
#pragma once

#include <QUrl>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Quendrile/dictation/session/session_engines.h"
#include "Quendrile/dictation/values/dictation_context.h"
#include "core/app_context/app_context.h"

class QNetworkAccessManager;

namespace quendrile::dispatch {
class QtWorkThread;
}  // namespace quendrile::dispatch

namespace quendrile::dictation::cloud {

struct PolishLimits {
  // How long one request may take on the network before it is given up.
  std::chrono::milliseconds transfer{4'000};
  // How long `polish` waits for the answer, counted from the start of the request.
  std::chrono::milliseconds wait{4'500};
};

class PolishClient final : public dictation::PolishClient {
 public:
  using Limits = PolishLimits;
  // What the body says about the moment of the call.
  struct Context {
    AppCategory category = AppCategory::other;
    PolishTone tone = PolishTone::as_spoken;
    std::vector<std::string> vocabulary;  // the user's dictionary terms, in stored order
  };
  using ContextProvider = std::function<Context()>;

  // The application in front (its category and tone) and the vocabulary of `dictation`
  // (none without one), read at each call.
  static ContextProvider frontAppContext(
      std::shared_ptr<const dictation::SharedDictationContext> dictation = {});

  // Nothing when the address or the token is empty (or the token holds control characters), the
  // address does not parse, or the endpoint's transport is not safe. An empty preset becomes
  // "prompt". `thread` may be shared with other clients; without one the client starts its own.
  static std::shared_ptr<PolishClient> make(std::string_view url, std::string token,
                                            std::string preset, Limits limits = {},
                                            ContextProvider context = {},
                                            std::shared_ptr<dispatch::QtWorkThread> thread = {});
  ~PolishClient() override;
  PolishClient(const PolishClient&) = delete;
  PolishClient& operator=(const PolishClient&) = delete;

  // The full endpoint: the relay address with "v1/refine" appended.
  const QUrl& url() const { return url_; }
  const std::string& preset() const { return preset_; }
  const Limits& limits() const { return limits_; }

  // The request body: text, lang, preset, app_category, tone and, when there are terms,
  // vocabulary.
  std::string body(const std::string& text, const std::string& language,
                   const Context& context) const;
  // The polished text when the answer has status 200 and a JSON object with `ok` true and a
  // string `text` (which may be empty); nothing otherwise.
  static std::optional<std::string> answerText(int status, std::string_view body);

  // Blocks for at most the wait limit. Called from a background thread.
  std::optional<std::string> polish(const std::string& text, const std::string& language) override;

 private:
  PolishClient(QUrl url, std::string token, std::string preset, Limits limits,
               ContextProvider context, std::shared_ptr<dispatch::QtWorkThread> thread);

  const QUrl url_;
  const std::string token_;
  const std::string preset_;
  const Limits limits_;
  const ContextProvider context_;
  const std::shared_ptr<dispatch::QtWorkThread> thread_;
  QNetworkAccessManager* manager_ = nullptr;  // made and used on the network thread
};

}  // namespace quendrile::dictation::cloud
