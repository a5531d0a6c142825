// Feedback and the connection pages: what the settings offer and the report's road to the
// account backend.
#include <exception>
#include <utility>

#include "interface/state/readiness_state.h"

namespace quendrile::ui::state {

// Any destination other than mcpGuide is judged by the console address, so with just a website
// address the guide is offered and the rest is not.
bool ReadinessState::hasConnectionDestination(ConnectionDestination destination) const {
  return destination == ConnectionDestination::mcpGuide
             ? !context_.companions.websiteBaseUrl.empty()
             : !context_.companions.consoleBaseUrl.empty();
}

// False until a plan is loaded, because isDesktop reads the shortcut from the plan.
bool ReadinessState::showsFeedbackSurface() const {
  return isDesktop() && context_.companions.accountPath &&
         context_.companions.sendFeedback != nullptr;
}

QCoro::Task<bool> ReadinessState::sendFeedback(feedback::FeedbackKind kind, std::string message) {
  // Checked again here so that an absent callback is never called; the desktop condition is not
  // repeated.
  if (!context_.companions.accountPath || !context_.companions.sendFeedback) co_return false;
  std::string localeTag = context_.localeTag;
  bool accepted = false;
  // A refusal and a thrown standard exception both come back as false, so the caller has one
  // failure case to handle.
  try {
    accepted =
        co_await alive(context_.companions.sendFeedback(kind, std::move(message), localeTag));
  } catch (const std::exception&) {
    accepted = false;
  }
  co_return accepted;
}

}  // namespace quendrile::ui::state
