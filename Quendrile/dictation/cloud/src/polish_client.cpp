/*
 * Sends a text to the relay's refine endpoint and waits a bounded time for the rewritten one. make
 * checks the token and address and fixes the endpoint. polish builds the JSON body on the calling
 * thread, posts the request to the network thread and sleeps on a ResultBox until the reply fills
 * it or the wait limit passes. Both sides share the box, so a reply that comes after the caller
 * has left still has somewhere to write. A failed request comes back as nullopt, with no reason
 * given.
 */
#include "Quendrile/dictation/cloud/polish_client.h"

#include <QByteArray>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <condition_variable>
#include <mutex>

#include "Quendrile/dictation/cloud/relay_address.h"
#include "Quendrile/dictation/engines/whisper_recognizer.h"
#include "Quendrile/dictation/values/app_context.h"
#include "core/json/json.h"
#include "platform/dispatch/qt_work_thread.h"

namespace quendrile::dictation::cloud {

namespace {

// The request's own limit; the transfer and wait limits are shorter.
constexpr std::chrono::milliseconds requestTimeout{60'000};

struct PolishRequest {
  std::string text;
  std::string lang;
  std::string preset;
  std::string app_category;
  std::string tone;
  std::optional<std::vector<std::string>> vocabulary;

  static const json::Record<PolishRequest>& json_record() {
    static const auto record = json::Record<PolishRequest>("PolishRequest")
                                   .required("text", &PolishRequest::text)
                                   .required("lang", &PolishRequest::lang)
                                   .required("preset", &PolishRequest::preset)
                                   .required("app_category", &PolishRequest::app_category)
                                   .required("tone", &PolishRequest::tone)
                                   .optional("vocabulary", &PolishRequest::vocabulary);
    return record;
  }
};

struct PolishAnswer {
  bool ok = false;
  std::string text;

  static const json::Record<PolishAnswer>& json_record() {
    static const auto record =
        json::Record<PolishAnswer>("PolishAnswer", json::UnknownMembers::Skip,
                                   json::ArrayForm::Refused)
            .required("ok", &PolishAnswer::ok)
            .required("text", &PolishAnswer::text);
    return record;
  }
};

// The answer of one request, handed from the network thread to the waiting caller.
struct ResultBox {
  std::mutex mutex;
  std::condition_variable done;
  // Kept apart from text because a failed request ends with text still nullopt, and the waiter
  // must wake for that too.
  bool finished = false;
  std::optional<std::string> text;
};

}  // namespace

PolishClient::ContextProvider PolishClient::frontAppContext(
    std::shared_ptr<const dictation::SharedDictationContext> dictation) {
  // The returned function takes a new snapshot on each call, so a provider made once follows later
  // changes of the shared context.
  return [dictation = std::move(dictation)]() -> Context {
    // Without an owner's context nothing is known of the front application or the terms.
    const std::shared_ptr<const DictationContext> context =
        dictation ? dictation->snapshot() : std::make_shared<const DictationContext>();
    const AppCategory category = context->frontCategory();
    return {category, context->appContext.tone(category), context->vocabulary};
  };
}

std::shared_ptr<PolishClient> PolishClient::make(std::string_view url, std::string token,
                                                 std::string preset, Limits limits,
                                                 ContextProvider context,
                                                 std::shared_ptr<dispatch::QtWorkThread> thread) {
  if (!isUsableToken(token)) return nullptr;
  auto base = safeRelayAddress(url);
  if (!base) return nullptr;
  // The path is added to the base's own: a base path of /relay becomes /relay/v1/refine. The
  // result is checked again before it is used.
  QUrl endpoint = appendingPath(*base, "v1/refine");
  if (!endpoint.isValid() || !isSafeTransport(endpoint)) return nullptr;
  if (preset.empty()) preset = "prompt";
  if (!context) context = frontAppContext();
  if (!thread) thread = std::make_shared<dispatch::QtWorkThread>(networkThreadName);
  return std::shared_ptr<PolishClient>(new PolishClient(std::move(endpoint), std::move(token),
                                                        std::move(preset), limits,
                                                        std::move(context), std::move(thread)));
}

PolishClient::PolishClient(QUrl url, std::string token, std::string preset, Limits limits,
                           ContextProvider context, std::shared_ptr<dispatch::QtWorkThread> thread)
    : url_(std::move(url)),
      token_(std::move(token)),
      preset_(std::move(preset)),
      limits_(limits),
      context_(std::move(context)),
      thread_(std::move(thread)) {}

// The manager is made on the network thread and has to be deleted there as well. If polish never
// ran, manager_ is null and the delete does nothing.
PolishClient::~PolishClient() {
  // Replies are the manager's children: a request still running is aborted with it.
  thread_->run([this] { delete manager_; });
}

std::string PolishClient::body(const std::string& text, const std::string& language,
                               const Context& context) const {
  PolishRequest request{text,
                        language,
                        preset_,
                        std::string(names::of(context.category)),
                        std::string(names::of(context.tone)),
                        std::nullopt};
  // With no terms the member stays nullopt, so the body never carries an empty list.
  if (!context.vocabulary.empty()) request.vocabulary = context.vocabulary;
  return PolishRequest::json_record().to_text(request);
}

// Gives a text only for status 200 and a body with ok true. Status 204, a redirect, ok false and a
// body that does not parse all give nullopt. An empty text with ok true is passed on as an empty
// string, not as a failure.
std::optional<std::string> PolishClient::answerText(int status, std::string_view body) {
  if (status != 200) return std::nullopt;
  try {
    auto answer = PolishAnswer::json_record().from_text(body);
    if (!answer.ok) return std::nullopt;
    return std::move(answer.text);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::optional<std::string> PolishClient::polish(const std::string& text,
                                                const std::string& language) {
  QByteArray payload;
  // The context provider and the JSON writer both run here, on the caller's thread; if either
  // throws, nothing has been sent yet.
  try {
    payload = QByteArray::fromStdString(body(text, language, context_()));
  } catch (const std::exception&) {
    return std::nullopt;
  }

  auto box = std::make_shared<ResultBox>();
  thread_->post([this, box, payload] {
    // Created on first use inside the posted work, because a QNetworkAccessManager may only be
    // used on the thread it belongs to.
    if (!manager_) manager_ = new QNetworkAccessManager();
    QNetworkRequest request(url_);
    request.setRawHeader("content-type", "application/json");
    request.setRawHeader("authorization", QByteArray::fromStdString("Bearer " + token_));
    request.setTransferTimeout(static_cast<int>(requestTimeout.count()));
    // A redirect is an answer other than 200: the credential never travels to another place.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    QNetworkReply* reply = manager_->post(request, payload);
    // Counts from the start of the request even while bytes are moving, whereas the transfer
    // timeout above only fires when they stop. abort emits finished, so a request cut off here
    // still reaches the handler below and wakes the caller. With reply as its context, the timer
    // goes away with the reply.
    QTimer::singleShot(limits_.transfer, reply, [reply] { reply->abort(); });
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, box] {
      std::optional<std::string> answer;
      // Qt reports 4xx and 5xx as errors, so the status check in answerText is left with codes
      // such as 204 or 302.
      if (reply->error() == QNetworkReply::NoError) {
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        answer = answerText(status, reply->readAll().toStdString());
      }
      {
        std::lock_guard lock(box->mutex);
        box->text = std::move(answer);
        box->finished = true;
      }
      box->done.notify_all();
      // The reply is still emitting its own signal here, so it can't be deleted directly.
      reply->deleteLater();
    });
  });

  const auto deadline = std::chrono::steady_clock::now() + limits_.wait;
  std::unique_lock lock(box->mutex);
  // The predicate covers an answer that came before the wait began, as well as spurious wakeups.
  // Giving up here does not abort the request: it runs on until it ends or reaches the transfer
  // limit, and its answer goes unread.
  if (!box->done.wait_until(lock, deadline, [&] { return box->finished; })) return std::nullopt;
  return box->text;
}

}  // namespace quendrile::dictation::cloud
