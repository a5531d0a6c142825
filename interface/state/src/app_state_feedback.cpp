// Feedback and the connection pages: what the settings offer and the report's road to the
// account backend.
#include <exception>
#include <utility>

#include "interface/state/app_state.h"

namespace quendrile::core {

// The guide is looked up on the website and every other destination on the console, the same split
// openConnectionDestination makes. An empty base makes openPage answer false, so such a
// destination is not offered.
bool AppState::hasConnectionDestination(ConnectionDestination destination) const {
  return destination == ConnectionDestination::mcpGuide ? !companions_.websiteBaseUrl.empty()
                                                        : !companions_.consoleBaseUrl.empty();
}

bool AppState::showsFeedbackSurface() const {
  return isDesktop() && companions_.accountPath && companions_.sendFeedback != nullptr;
}

// A false answer covers both a report that was never sent and one whose sending threw.
QCoro::Task<bool> AppState::sendFeedback(feedback::FeedbackKind kind, std::string message) {
  if (!companions_.accountPath || !companions_.sendFeedback) co_return false;
  std::string localeTag = localeTag_;
  bool accepted = false;
  try {
    accepted = co_await alive(companions_.sendFeedback(kind, std::move(message), localeTag));
  } catch (const std::exception&) {
    accepted = false;
  }
  co_return accepted;
}

}  // namespace quendrile::core
