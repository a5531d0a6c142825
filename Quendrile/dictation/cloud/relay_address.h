// The relay's addresses as the cloud clients use them: which base addresses are safe to talk
// to (https anywhere, plain http only on this machine) and the stream and endpoint URLs.
#pragma once

#include <QUrl>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/network/safe_transport.h"

namespace quendrile::dictation::cloud {

// The name of the network thread on which the clients keep their sockets.
inline constexpr const char* networkThreadName = "com.zembo.quendrile.cloud";

// The platform's one transport rule: https anywhere, plain http only to this machine.
using platform::isSafeTransport;

// The address parsed strictly when it is not empty, has a scheme and a host, and is safe.
std::optional<QUrl> safeRelayAddress(std::string_view text);

// True for a bearer token that can travel in a header: not empty, no control characters.
bool isUsableToken(std::string_view token);

// The address with one more path component: "/api" + "v1/stt" gives "/api/v1/stt".
QUrl appendingPath(QUrl url, std::string_view component);

// The WebSocket base of a safe relay address: https becomes wss, anything else ws.
QUrl webSocketBase(QUrl base);

// The stream address of one dictation: "v1/stt" appended to the WebSocket base, with the
// query items lang (always) and terms (joined by ",", only when there are terms), each value
// percent-encoded.
QUrl streamUrl(const QUrl& webSocketBase, const std::string& language,
               const std::vector<std::string>& terms);

}  // namespace quendrile::dictation::cloud
