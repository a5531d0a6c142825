/*
 * Reads JSON lists of third-party notices and lays them out as licence entries. Decoding is all or
 * nothing: one malformed notice rejects its component, and one rejected component rejects the
 * file, so a damaged list is not shown in part. The sources handed to the registry are closures
 * that open, decode and lay out their file when called. A file that cannot be read or decoded
 * gives a warning in the log and an empty list.
 */
#include "interface/native/model_notices.h"

#include <QDebug>
#include <QFile>
#include <nlohmann/json.hpp>
#include <utility>

namespace quendrile::native {

namespace {

using nlohmann::json;

// A missing key and a value of another type both come back as no text, so callers cannot tell them
// apart.
std::optional<std::string> textAt(const json& object, const char* key) {
  const auto found = object.find(key);
  if (found == object.end() || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

// A notice needs path and text, while source may be missing; a source that is not a string also
// counts as missing and does not reject the notice.
std::optional<ModelNotice> decodeNotice(const json& value) {
  if (!value.is_object()) return std::nullopt;
  auto path = textAt(value, "path");
  auto text = textAt(value, "text");
  if (!path || !text) return std::nullopt;
  return ModelNotice{std::move(*path), textAt(value, "source"), std::move(*text)};
}

std::optional<NoticeComponent> decodeComponent(const json& value) {
  if (!value.is_object()) return std::nullopt;
  auto name = textAt(value, "name");
  auto source = textAt(value, "source");
  auto revision = textAt(value, "revision");
  const auto notices = value.find("notices");
  if (!name || !source || !revision || notices == value.end() || !notices->is_array()) {
    return std::nullopt;
  }
  NoticeComponent component{std::move(*name), std::move(*source), std::move(*revision), {}};
  for (const json& each : *notices) {
    auto notice = decodeNotice(each);
    if (!notice) return std::nullopt;
    component.notices.push_back(std::move(*notice));
  }
  return component;
}

QString qt(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

std::optional<std::vector<NoticeComponent>> decodeNoticeFile(const QByteArray& text) {
  // The final false turns parse exceptions off, so bad syntax yields a discarded value that the
  // next line tests.
  const json document = json::parse(text.constBegin(), text.constEnd(), nullptr, false);
  if (document.is_discarded() || !document.is_object()) return std::nullopt;
  const auto components = document.find("components");
  // An empty components array passes and decodes to an empty vector, which is a valid list and
  // causes no warning.
  if (components == document.end() || !components->is_array()) return std::nullopt;
  std::vector<NoticeComponent> decoded;
  for (const json& each : *components) {
    auto component = decodeComponent(each);
    if (!component) return std::nullopt;
    decoded.push_back(std::move(*component));
  }
  return decoded;
}

std::vector<LicenceEntry> noticeEntries(const QString& label,
                                        const std::vector<NoticeComponent>& components) {
  std::vector<LicenceEntry> entries;
  for (const NoticeComponent& component : components) {
    LicenceEntry entry;
    entry.package = label + QStringLiteral(" · ") + qt(component.name);
    entry.paragraphs << qt(component.source) + QStringLiteral("\nRevision: ") +
                            qt(component.revision);
    for (const ModelNotice& notice : component.notices) {
      // One paragraph per notice, its parts parted by blank lines: path, source if there is one,
      // then text. Without a source it is just path and text.
      QStringList parts{qt(notice.path)};
      if (notice.source) parts << qt(*notice.source);
      parts << qt(notice.text);
      entry.paragraphs << parts.join(QStringLiteral("\n\n"));
    }
    entries.push_back(std::move(entry));
  }
  return entries;
}

LicenceSource noticeFileSource(QString path, QString label) {
  // The closure owns its strings, since it can run long after this function has returned.
  return [path = std::move(path), label = std::move(label)]() -> std::vector<LicenceEntry> {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
      qWarning().noquote() << "[quendrile] notice file" << path << "cannot be read";
      return {};
    }
    const auto components = decodeNoticeFile(file.readAll());
    if (!components) {
      qWarning().noquote() << "[quendrile] notice file" << path << "is not a notice list";
      return {};
    }
    return noticeEntries(label, *components);
  };
}

void registerModelNotices(LicenceRegistry& registry) {
  registry.add("qwen-notices", noticeFileSource(QString::fromLatin1(kQwenNoticesPath),
                                                QString::fromUtf8(kQwenNoticesLabel)));
  registry.add("diarization-notices",
               noticeFileSource(QString::fromLatin1(kDiarizationNoticesPath),
                                QString::fromUtf8(kDiarizationNoticesLabel)));
}

}  // namespace quendrile::native
