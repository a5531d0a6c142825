/*
 * Judges an address by its scheme and whole host name, so port and path play no part.
 */
#include "platform/network/safe_transport.h"

#include <QString>

namespace quendrile::platform {

bool isSafeTransport(const QUrl& url) {
  const QString scheme = url.scheme().toLower();
  if (scheme == QLatin1String("https")) return true;
  if (scheme != QLatin1String("http")) return false;
  QString host = url.host();
  if (host.startsWith(u'[') && host.endsWith(u']')) host = host.mid(1, host.size() - 2);
  return host == QLatin1String("127.0.0.1") || host == QLatin1String("localhost") ||
         host == QLatin1String("::1");
}

bool isSafeAddress(const QUrl& url) {
  return url.isValid() && !url.host().isEmpty() && isSafeTransport(url);
}

}  // namespace quendrile::platform
