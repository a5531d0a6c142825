// Test doubles of the login registration and the user preferences: scripted status and
// failures, with a record of every call.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/login_item/login_item_service.h"

namespace quendrile::platform {

class FakeLoginItemService : public LoginItemService {
 public:
  Status state = Status::notRegistered;
  // When set, the next calls of that kind fail with this description and change nothing.
  std::optional<std::string> registerFailure;
  std::optional<std::string> unregisterFailure;
  // "register <path>" and "unregister", in order.
  std::vector<std::string> calls;

  Status status() override { return state; }
  std::optional<std::string> registerApp(const std::string& executablePath) override {
    calls.push_back("register " + executablePath);
    if (registerFailure) return registerFailure;
    state = Status::enabled;
    return std::nullopt;
  }
  std::optional<std::string> unregisterApp() override {
    calls.push_back("unregister");
    if (unregisterFailure) return unregisterFailure;
    state = Status::notRegistered;
    return std::nullopt;
  }
};

class MemoryDefaults : public UserDefaults {
 public:
  std::map<std::string, std::string> values;

  std::optional<std::string> text(const std::string& key) override {
    const auto found = values.find(key);
    if (found == values.end()) return std::nullopt;
    return found->second;
  }
  void setText(const std::string& key, const std::string& value) override { values[key] = value; }
  void remove(const std::string& key) override { values.erase(key); }
};

}  // namespace quendrile::platform
