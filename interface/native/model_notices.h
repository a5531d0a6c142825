// The notices of the on-device models shipped as resources of the interface
// (assets/legal/qwen-notices.json and diarization-notices.json): their decoding into licence
// entries and their registration with the application's licence registry.
#pragma once

#include <QByteArray>
#include <QString>
#include <optional>
#include <string>
#include <vector>

#include "interface/native/licence_registry.h"

namespace quendrile::native {

struct ModelNotice {
  std::string path;
  // Where the notice comes from, when the file says so as a text.
  std::optional<std::string> source;
  std::string text;
};

struct NoticeComponent {
  std::string name;
  std::string source;
  std::string revision;
  std::vector<ModelNotice> notices;
};

inline constexpr const char* kQwenNoticesPath = ":/assets/legal/qwen-notices.json";
inline constexpr const char* kDiarizationNoticesPath = ":/assets/legal/diarization-notices.json";
inline constexpr const char* kQwenNoticesLabel = "Quendrile local ASR";
inline constexpr const char* kDiarizationNoticesLabel = "Quendrile local diarization";

// The components of a notice file: one object whose "components" lists objects with the texts
// "name", "source", "revision" and a "notices" list of objects with the texts "path" and
// "text" (and "source", kept only when it is a text). Anything else: nothing.
std::optional<std::vector<NoticeComponent>> decodeNoticeFile(const QByteArray& json);

// One entry per component, in order: named "<label> · <component>", its first paragraph the
// component's source, a line break, "Revision: " and the revision, then one paragraph per
// notice (path, source, text, joined by blank lines).
std::vector<LicenceEntry> noticeEntries(const QString& label,
                                        const std::vector<NoticeComponent>& components);

// A source reading a notice file (a resource path or a file) when asked; a missing or
// malformed file yields no entries and one log line.
LicenceSource noticeFileSource(QString path, QString label);

// Registers the two model notice sources, the Qwen model's first; a second call adds nothing.
void registerModelNotices(LicenceRegistry& registry);

}  // namespace quendrile::native
