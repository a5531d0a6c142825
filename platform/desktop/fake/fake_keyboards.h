// A scripted keyboard answer that counts the queries made of it.
#pragma once

#include <atomic>

#include "platform/desktop/keyboards.h"

namespace quendrile::platform {

class FakeKeyboards final : public Keyboards {
 public:
  explicit FakeKeyboards(std::optional<bool> answer = std::nullopt) : answer_(answer) {}

  std::optional<bool> hasAppleKeyboard() override {
    ++queries_;
    return answer_;
  }
  void setAnswer(std::optional<bool> answer) { answer_ = answer; }
  int queries() const { return queries_.load(); }

 private:
  std::optional<bool> answer_;
  std::atomic<int> queries_{0};
};

}  // namespace quendrile::platform
