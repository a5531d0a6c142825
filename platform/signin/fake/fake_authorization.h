// A scriptable Apple ID authorisation: records each request and lets the test complete any of
// them later, in any order.
#pragma once

#include <vector>

#include "platform/signin/apple_id_authorization.h"

namespace quendrile::platform {

class FakeAuthorization : public AppleIdAuthorization {
 public:
  struct Pending {
    Request request;
    std::function<void(Outcome)> done;
  };
  bool entitled = false;
  std::vector<Pending> requests;

  bool available() override { return entitled; }
  void perform(Request request, std::function<void(Outcome)> done) override {
    requests.push_back({std::move(request), std::move(done)});
  }
  // Completes the request made `index`-th.
  void complete(std::size_t index, Outcome outcome) { requests.at(index).done(std::move(outcome)); }
};

}  // namespace quendrile::platform
