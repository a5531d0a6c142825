// Which addresses a client may talk to: https to any host, plain http only to this machine.
// The one copy of the rule, shared by the shell's cloud clients and the interface's.
#pragma once

#include <QUrl>

namespace quendrile::platform {

// True for https to any host and for http to "127.0.0.1", "localhost" or "::1"
// (an IPv6 literal compares without its brackets); false for every other scheme.
bool isSafeTransport(const QUrl& url);

// A valid address with a host whose transport is safe.
bool isSafeAddress(const QUrl& url);

}  // namespace quendrile::platform
