// The model notice files shipped as resources, their decoding into licence entries and their
// registration with the licence registry.
#include "interface/native/model_notices.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "Quendrile/dictation/engines/qwen/qwen_model_catalog.h"

namespace quendrile::native {
namespace {

// A Qt message handler is a plain function pointer and cannot carry state, so the count is a
// global that a test resets before use. Messages that reach the handler are not printed.
int warningsSeen = 0;
void countWarnings(QtMsgType type, const QMessageLogContext&, const QString&) {
  if (type == QtWarningMsg) ++warningsSeen;
}

// noticeFileSource returns a callable source; the second pair of parentheses runs it and yields
// the entries.
std::vector<LicenceEntry> entriesOf(const char* path, const char* label) {
  return noticeFileSource(QString::fromLatin1(path), QString::fromUtf8(label))();
}

TEST(ModelNotices, TheShippedFilesDecode) {
  const auto qwen = entriesOf(kQwenNoticesPath, kQwenNoticesLabel);
  // Asserted rather than expected, because the lines below index into the list.
  ASSERT_EQ(qwen.size(), 1u);
  EXPECT_EQ(qwen[0].package, QStringLiteral("Quendrile local ASR · Qwen3-ASR 0.6B (4-bit)"));
  // The revision named is the one the application installs.
  const QString revision = QString::fromUtf8(dictation::QwenModelCatalog::pinnedRevision.data(),
                                             dictation::QwenModelCatalog::pinnedRevision.size());
  // The first paragraph ends with the revision. Comparing it with the catalog's pinned revision
  // makes this test fail when the pin moves and the notice file does not.
  EXPECT_TRUE(qwen[0].paragraphs.front().endsWith(QStringLiteral("\nRevision: ") + revision))
      << qwen[0].paragraphs.front().toStdString();
  EXPECT_TRUE(qwen[0].text().contains(QStringLiteral("Apache License, Version 2.0")));
  // Written for the user: no address this build does not hold, no note of what was not checked.
  EXPECT_FALSE(qwen[0].text().contains(QStringLiteral("configured with")));
  EXPECT_FALSE(qwen[0].text().contains(QStringLiteral("not been checked")));

  const auto diarization = entriesOf(kDiarizationNoticesPath, kDiarizationNoticesLabel);
  // One file can hold several components, and each becomes an entry of its own under the shared
  // label.
  ASSERT_EQ(diarization.size(), 2u);
  EXPECT_EQ(diarization[0].package, QStringLiteral("Quendrile local diarization · sherpa-onnx"));
  EXPECT_EQ(diarization[1].package, QStringLiteral("Quendrile local diarization · ONNX Runtime"));
  EXPECT_TRUE(diarization[0].text().contains(QStringLiteral("Apache License")));
  EXPECT_TRUE(diarization[1].text().contains(QStringLiteral("MIT License")));
}

TEST(ModelNotices, AnEntryIsTheComponentThenOneParagraphPerNotice) {
  // The second notice has a number as its source and the second component has no notices, which
  // covers both optional parts in one file.
  const QByteArray file = R"({"components": [
    {"name": "Model A", "source": "https://models.example/a", "revision": "abc",
     "notices": [{"path": "LICENSE", "source": "upstream", "text": "Permission granted."},
                 {"path": "NOTICE", "source": 7, "text": "Keep this line."}]},
    {"name": "Model B", "source": "local", "revision": "2", "notices": []}]})";
  const auto components = decodeNoticeFile(file);
  ASSERT_TRUE(components.has_value());
  const auto entries = noticeEntries(QStringLiteral("Label"), *components);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].package, QStringLiteral("Label · Model A"));
  // The first paragraph joins source and revision with a line break. Each notice then adds one
  // paragraph of path, source and text with blank lines between them.
  EXPECT_EQ(entries[0].paragraphs,
            (QStringList{QStringLiteral("https://models.example/a\nRevision: abc"),
                         QStringLiteral("LICENSE\n\nupstream\n\nPermission granted."),
                         QStringLiteral("NOTICE\n\nKeep this line.")}))
      << "a source that is not a text is left out";
  // The paragraphs are joined with the same blank line that separates the parts inside a notice.
  EXPECT_EQ(entries[0].text(),
            QStringLiteral("https://models.example/a\nRevision: abc\n\nLICENSE\n\nupstream\n\n"
                           "Permission granted.\n\nNOTICE\n\nKeep this line."));
  // Without notices the component's own paragraph remains, so the entry is not empty.
  EXPECT_EQ(entries[1].paragraphs, QStringList{QStringLiteral("local\nRevision: 2")});
}

TEST(ModelNotices, AMissingOrMalformedFileGivesNoEntriesAndOneLogLine) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  struct Case {
    const char* name;
    std::optional<QByteArray> content;
  };
  // The names double as file names in the temporary folder, and the first case writes no file at
  // all. A missing revision or a notice text of the wrong type rejects the whole file, unlike a
  // notice source of the wrong type, which is just left out.
  const Case cases[] = {
      {"missing", std::nullopt},
      {"not_json", "components: none"},
      {"a_list", "[]"},
      {"no_components", "{}"},
      {"components_not_a_list", R"({"components": {}})"},
      {"component_without_revision",
       R"({"components": [{"name": "A", "source": "s", "notices": []}]})"},
      {"notice_text_not_a_text",
       R"({"components": [{"name": "A", "source": "s", "revision": "1",
           "notices": [{"path": "p", "text": 3}]}]})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString path = folder.filePath(QString::fromLatin1(c.name));
    if (c.content) {
      // The file object ends with this block, which closes it and flushes the content before the
      // source reads it.
      QFile file(path);
      ASSERT_TRUE(file.open(QIODevice::WriteOnly));
      file.write(*c.content);
    }
    warningsSeen = 0;
    // The handler is swapped in for this one call and put back before the checks, so warnings from
    // elsewhere are not counted.
    const QtMessageHandler previous = qInstallMessageHandler(countWarnings);
    const auto entries = noticeFileSource(path, QStringLiteral("Label"))();
    qInstallMessageHandler(previous);
    EXPECT_TRUE(entries.empty());
    // Exactly one: a failure must show in the log, but not once for each step that gives up.
    EXPECT_EQ(warningsSeen, 1);
  }
}

TEST(ModelNotices, RegisteringTwiceRegistersOnce) {
  LicenceRegistry registry;
  registerModelNotices(registry);
  registerModelNotices(registry);
  // Two sources but three entries, since the diarization file holds two components.
  EXPECT_EQ(registry.size(), 2u);
  const auto entries = registry.collect();
  ASSERT_EQ(entries.size(), 3u) << "each component once";
  EXPECT_TRUE(entries[0].package.startsWith(QStringLiteral("Quendrile local ASR · ")));
  EXPECT_TRUE(entries[1].package.startsWith(QStringLiteral("Quendrile local diarization · ")));
  // The registry refuses a key it already holds, and that is what makes the second registration
  // above harmless.
  EXPECT_FALSE(registry.add("qwen-notices", [] { return std::vector<LicenceEntry>{}; }));
}

}  // namespace
}  // namespace quendrile::native
