/*
 * Checks the relay address and token that the cloud clients are given, and derives their
 * endpoints. An address is parsed and its transport checked once, then extended by path, scheme or
 * query.
 */
#include "Quendrile/dictation/cloud/relay_address.h"

#include <QByteArray>
#include <QString>

namespace quendrile::dictation::cloud {

std::optional<QUrl> safeRelayAddress(std::string_view text) {
  if (text.empty()) return std::nullopt;
  const QUrl url(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())),
                 QUrl::StrictMode);
  if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty()) return std::nullopt;
  if (!isSafeTransport(url)) return std::nullopt;
  return url;
}

bool isUsableToken(std::string_view token) {
  if (token.empty()) return false;
  for (char c : token) {
    const auto byte = static_cast<unsigned char>(c);
    // A line break in the token would end the header it is sent in. Bytes from 0x80 up pass; the
    // cast keeps them from comparing as negative.
    if (byte < 0x20 || byte == 0x7f) return false;
  }
  return true;
}

QUrl appendingPath(QUrl url, std::string_view component) {
  QString path = url.path();
  // Both /relay and /relay/ give /relay/v1/stt, without a doubled slash.
  if (!path.endsWith(u'/')) path += u'/';
  path += QString::fromUtf8(component.data(), static_cast<qsizetype>(component.size()));
  url.setPath(path);
  return url;
}

QUrl webSocketBase(QUrl base) {
  base.setScheme(base.scheme().toLower() == QLatin1String("https") ? QStringLiteral("wss")
                                                                   : QStringLiteral("ws"));
  return base;
}

namespace {

QByteArray encoded(const std::string& value, const QByteArray& keep = {}) {
  return QByteArray::fromStdString(value).toPercentEncoding(keep);
}

}  // namespace

QUrl streamUrl(const QUrl& webSocketBase, const std::string& language,
               const std::vector<std::string>& terms) {
  QUrl url = appendingPath(webSocketBase, "v1/stt");
  QByteArray query = "lang=" + encoded(language);
  if (!terms.empty()) {
    QByteArray joined;
    for (const auto& term : terms) {
      if (!joined.isEmpty()) joined += ',';
      // Each term is encoded before joining, so a bare comma is only ever a separator: "a,b" and
      // "c" give a%2Cb,c.
      joined += encoded(term);
    }
    query += "&terms=" + joined;
  }
  url.setQuery(QString::fromLatin1(query), QUrl::StrictMode);
  return url;
}

}  // namespace quendrile::dictation::cloud
