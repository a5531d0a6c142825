// Expensive resources (loaded speech models) that must never be created and freed at the same
// time: kept, created on demand and disposed on one serial queue, results delivered back.
#pragma once

#include <cassert>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "platform/dispatch/main_queue.h"
#include "platform/dispatch/serial_queue.h"

namespace quendrile::app {

// The store was shut down before or while a request ran.
class StoreStopped : public std::runtime_error {
 public:
  StoreStopped() : std::runtime_error("The resource store has been shut down") {}
};

// What a request of the store answers: the resource, or the error that prevented it.
template <class Resource>
class StoreResult {
 public:
  static StoreResult success(Resource resource) { return StoreResult(std::move(resource), {}); }
  static StoreResult failure(std::exception_ptr error) { return StoreResult({}, std::move(error)); }
  static StoreResult stopped() { return failure(std::make_exception_ptr(StoreStopped())); }

  bool ok() const { return resource_.has_value(); }
  const Resource& resource() const { return *resource_; }
  const std::exception_ptr& error() const { return error_; }
  bool isStopped() const {
    if (!error_) return false;
    try {
      std::rethrow_exception(error_);
    } catch (const StoreStopped&) {
      return true;
    } catch (...) {
      return false;
    }
  }
  // The error's description, empty on success.
  std::string errorDescription() const {
    if (!error_) return {};
    try {
      std::rethrow_exception(error_);
    } catch (const std::exception& e) {
      return e.what();
    } catch (...) {
      return "Unknown error";
    }
  }

 private:
  StoreResult(std::optional<Resource> resource, std::exception_ptr error)
      : resource_(std::move(resource)), error_(std::move(error)) {}
  std::optional<Resource> resource_;
  std::exception_ptr error_;
};

template <class Key, class Resource, class Hash = std::hash<Key>>
class SerialResourceStore {
 public:
  // Builds the resource of a key; throws on failure. Runs on the store's queue.
  using Create = std::function<Resource(const Key&)>;
  // Frees a resource; called exactly once for every resource that leaves the store.
  using Dispose = std::function<void(Resource&)>;
  // Hands a piece of work to the caller's context.
  using Deliver = std::function<void(dispatch::Task)>;
  using Result = StoreResult<Resource>;
  using Completion = std::function<void(Result)>;
  using KeySet = std::unordered_set<Key, Hash>;

  // Delivery by asynchronous scheduling on the main queue.
  static Deliver mainQueueDelivery() {
    return [](dispatch::Task work) { dispatch::mainQueue().async(std::move(work)); };
  }

  SerialResourceStore(std::string label, Create create, Dispose dispose,
                      Deliver deliver = mainQueueDelivery())
      : state_(std::make_shared<State>(std::move(create), std::move(dispose), std::move(deliver))),
        queue_(std::make_unique<dispatch::SerialQueue>(
            std::move(label), dispatch::QualityOfService::userInitiated)) {}
  // Disposes nothing: only shutdown() does. Work already queued still runs and delivers.
  ~SerialResourceStore() = default;
  SerialResourceStore(const SerialResourceStore&) = delete;
  SerialResourceStore& operator=(const SerialResourceStore&) = delete;

  const std::string& label() const { return queue_->label(); }

  // Answers the resource of `key` (kept or newly created) and disposes every other resource
  // that is not in `retaining`, before the completion is delivered. Returns at once.
  void prepare(Key key, KeySet retaining, Completion completion) {
    queue_->async([state = state_, key = std::move(key), retaining = std::move(retaining),
                   completion = std::move(completion)]() mutable {
      Result result = state->prepare(key, retaining);
      state->deliver(
          [state, result = std::move(result), completion = std::move(completion)]() mutable {
            completion(state->isStopped() ? Result::stopped() : std::move(result));
          });
    });
  }

  // Disposes the resource of `key` if the store holds one, then delivers the completion.
  void retire(Key key, std::function<void()> completion) {
    queue_->async([state = state_, key = std::move(key), completion = std::move(completion)] {
      state->retire(key);
      state->deliver(completion ? completion : [] {});
    });
  }

  // Stops the store for good and disposes everything it holds; returns when the queue has
  // drained. Never call it from the store's own queue.
  void shutdown() {
    assert(!queue_->isCurrent());
    {
      std::lock_guard lock(state_->lock);
      state_->stopped = true;
    }
    queue_->sync([state = state_] { state->disposeAll(); });
  }

  bool isStopped() const { return state_->isStopped(); }

 private:
  struct State {
    State(Create c, Dispose d, Deliver v)
        : create(std::move(c)), dispose(std::move(d)), deliver(std::move(v)) {}

    bool isStopped() {
      std::lock_guard guard(lock);
      return stopped;
    }

    Result prepare(const Key& key, const KeySet& retaining) {
      if (isStopped()) return Result::stopped();
      auto found = resources.find(key);
      if (found == resources.end()) {
        try {
          found = resources.emplace(key, create(key)).first;
        } catch (...) {
          return Result::failure(std::current_exception());
        }
      }
      Result result = Result::success(found->second);
      std::vector<Key> keys;
      for (const auto& entry : resources) keys.push_back(entry.first);
      for (const Key& other : keys) {
        if (other == key || retaining.count(other) != 0) continue;
        auto node = resources.extract(other);
        dispose(node.mapped());
      }
      return result;
    }

    void retire(const Key& key) {
      auto node = resources.extract(key);
      if (!node.empty()) dispose(node.mapped());
    }

    void disposeAll() {
      auto held = std::move(resources);
      resources.clear();
      for (auto& entry : held) dispose(entry.second);
    }

    const Create create;
    const Dispose dispose;
    const Deliver deliver;
    std::unordered_map<Key, Resource, Hash> resources;  // only on the queue
    std::mutex lock;                                    // guards `stopped`
    bool stopped = false;
  };

  std::shared_ptr<State> state_;
  // Declared last: destroyed first, finishing queued work while the state still lives.
  std::unique_ptr<dispatch::SerialQueue> queue_;
};

}  // namespace quendrile::app
