// The listeners of a change of the signed-in account: each is called once, in registration
// order, whenever the account's user id changes (sign-in, sign-out, a session dropped, a deleted
// account), never when a session of the same account is renewed.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quendrile::ui::state {

class AccountChangeListeners {
 public:
  // The new user id; nothing when no one is signed in.
  using Listener = std::function<void(const std::optional<std::string>& userId)>;

  // Registers `listener`; the answer removes it again.
  std::uint64_t add(Listener listener) {
    const std::uint64_t id = ++last_;
    listeners_.emplace_back(id, std::move(listener));
    return id;
  }
  void remove(std::uint64_t id) {
    std::erase_if(listeners_, [id](const auto& entry) { return entry.first == id; });
  }
  // Calls every listener registered now with the new user id.
  void call(const std::optional<std::string>& userId) const {
    const auto current = listeners_;
    for (const auto& [id, listener] : current) listener(userId);
  }

 private:
  std::uint64_t last_ = 0;
  std::vector<std::pair<std::uint64_t, Listener>> listeners_;
};

}  // namespace quendrile::ui::state
