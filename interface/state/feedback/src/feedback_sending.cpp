/*
 * Connects the state's feedback companion to the backend through the account side. Each call of
 * the companion starts sendThroughAccount, which renews the session, collects the user's id and
 * token if there are any, and hands the trimmed message to deliverFeedback.
 */
#include "interface/state/feedback/feedback_sending.h"

#include <QPointer>
#include <QString>
#include <utility>

namespace quendrile::feedback {

namespace {

QCoro::Task<bool> sendThroughAccount(QPointer<account::AccountFlows> account, FeedbackConfig config,
                                     cloud::CloudLimits limits, FeedbackKind kind,
                                     std::string message, std::string localeTag) {
  if (!account) co_return false;
  co_await account->refreshSessionIfStale();
  // The account object may have been deleted while the renewal was awaited; QPointer is null then.
  // It is not touched after the next block, so the delivery needs no further check.
  if (!account) co_return false;
  std::optional<std::string> subjectId;
  std::optional<std::string> accessToken;
  if (std::optional<std::string> user = account::signedInUserId(account.data())) {
    subjectId = std::move(user);
    accessToken = account->authSession()->accessToken;
  }
  // Trimmed before the delivery checks the length, so spaces around 4,000 letters do not make the
  // message too long.
  const std::string trimmed = QString::fromStdString(message).trimmed().toStdString();
  // Lives in the coroutine's frame across the await below, as deliverFeedback only refers to it.
  const FeedbackClient client(std::move(config), limits);
  const bool accepted =
      co_await deliverFeedback(client, std::move(accessToken), FeedbackEnvironment::current(), kind,
                               std::move(localeTag), trimmed, std::move(subjectId));
  co_return accepted;
}

}  // namespace

void fillFeedbackCompanion(ui::state::AppStateCompanions& companions,
                           account::AccountFlows& account, FeedbackConfig config,
                           cloud::CloudLimits limits) {
  QPointer<account::AccountFlows> held(&account);
  // The companion can be called repeatedly, so config is copied into each task and not moved out
  // of the closure.
  companions.sendFeedback = [held, config = std::move(config), limits](
                                FeedbackKind kind, std::string message, std::string localeTag) {
    return sendThroughAccount(held, config, limits, kind, std::move(message), std::move(localeTag));
  };
}

}  // namespace quendrile::feedback
