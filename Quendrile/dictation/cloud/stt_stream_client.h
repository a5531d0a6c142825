// The live cloud recogniser: streams a dictation's audio to the relay over one WebSocket
// while the user speaks and collects the final text the relay sends back.
#pragma once

#include <QUrl>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Quendrile/dictation/session/session_engines.h"
#include "platform/log/log_sink.h"

namespace quendrile::dispatch {
class QtWorkThread;
}  // namespace quendrile::dispatch

namespace quendrile::dictation::cloud {

// The samples as signed 16-bit little-endian PCM: each clamped to -1 ... 1, times 32767,
// truncated toward zero; a value that is not a number gives 32767.
std::vector<std::uint8_t> pcm16(std::span<const float> samples);

struct SttStreamLimits {
  // How long the opening handshake may take before the stream counts as failed.
  std::chrono::milliseconds connect{30'000};
  // How long one stream may live before it counts as failed.
  std::chrono::milliseconds stream{360'000};
};

class SttStreamClient final : public SttStreaming {
 public:
  using Limits = SttStreamLimits;

  // Nothing when the address or the token is empty (or the token holds control characters), the
  // address does not parse, or its transport is not safe (https anywhere, http only on this
  // machine). `thread` may be shared with other clients; without one the client starts its own.
  // The client's log lines never carry the credential; the default sink writes to stderr.
  static std::shared_ptr<SttStreamClient> make(
      std::string_view url, std::string token, Limits limits = {},
      std::shared_ptr<dispatch::QtWorkThread> thread = {},
      platform::LogSink log = platform::standardErrorLog());
  ~SttStreamClient() override;
  SttStreamClient(const SttStreamClient&) = delete;
  SttStreamClient& operator=(const SttStreamClient&) = delete;

  // The relay base with its WebSocket scheme.
  const QUrl& base() const { return base_; }
  const Limits& limits() const { return limits_; }
  // The relay has said ready on the present dictation's stream.
  bool opened() const;

  void begin(const std::string& language, const std::vector<std::string>& terms) override;
  void feed(std::span<const float> samples) override;
  std::optional<std::string> finish(double timeoutSeconds) override;
  void cancel() override;
  DictationRoute lastRoute() const override;

 private:
  struct Connection;
  struct Shared;

  SttStreamClient(QUrl base, std::string token, Limits limits,
                  std::shared_ptr<dispatch::QtWorkThread> thread, platform::LogSink log);

  // Network-thread side.
  void open(std::int64_t id, const QUrl& url);
  void send(std::int64_t id, std::vector<std::uint8_t> frame);
  void sendEnd(std::int64_t id);
  void close(std::int64_t id);
  void received(std::int64_t id, const QString& message);
  std::shared_ptr<Connection> find(std::int64_t id) const;
  void forget(std::int64_t id);

  const QUrl base_;
  const std::string token_;
  const Limits limits_;
  const std::shared_ptr<dispatch::QtWorkThread> thread_;
  const platform::LogSink log_;
  const std::shared_ptr<Shared> shared_;
  // Open connections by id; touched on the network thread only.
  std::vector<std::shared_ptr<Connection>> live_;
};

}  // namespace quendrile::dictation::cloud
