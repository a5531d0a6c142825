// An in-memory credential store for tests: entries in a map, every call recorded, writes that
// can be made to fail, and answers given at once or held until the test releases them.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/credentials/credential_store.h"

namespace quendrile::platform::fake {

class FakeCredentialStore final : public CredentialStore {
 public:
  std::map<std::string, std::string> entries;
  std::vector<std::string> calls;  // "read key", "write key", "remove key"
  bool writesFail = false;
  // Held answers wait for release().
  bool holdAnswers = false;

  void read(const std::string& key, ReadDone done) override {
    calls.push_back("read " + key);
    const auto found = entries.find(key);
    std::optional<std::string> secret;
    if (found != entries.end()) secret = found->second;
    answer([done = std::move(done), secret] { done(secret); });
  }
  void write(const std::string& key, const std::string& secret, WriteDone done) override {
    calls.push_back("write " + key);
    if (!writesFail) entries[key] = secret;
    answer([done = std::move(done), ok = !writesFail] { done(ok); });
  }
  void remove(const std::string& key, RemoveDone done) override {
    calls.push_back("remove " + key);
    entries.erase(key);
    answer(std::move(done));
  }

  // Gives every held answer, oldest first.
  void release() {
    while (!held_.empty()) {
      auto next = std::move(held_.front());
      held_.pop_front();
      next();
    }
  }

 private:
  void answer(std::function<void()> reply) {
    if (holdAnswers) {
      held_.push_back(std::move(reply));
    } else {
      reply();
    }
  }
  std::deque<std::function<void()>> held_;
};

}  // namespace quendrile::platform::fake
