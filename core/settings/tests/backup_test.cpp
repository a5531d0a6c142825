/*
 * Pins down the backup format: the exact text written, which documents are read or refused and
 * with what message, and which settings travel between devices. Documents for the parsing tests
 * are assembled from raw JSON fragments, so a test can spoil one member and leave the rest valid.
 * Built backups are checked against literal text and by a round trip through the parser. The last
 * tests separate two questions, whether a key may leave the device and whether its value is
 * acceptable.
 */
#include "core/settings/backup.h"

#include <gtest/gtest.h>

#include <string>

namespace quendrile {
namespace {

// The refusal shared by malformed and foreign documents. The cases below expect a different
// message only for a genuine backup of a higher version.
const std::string kNot = "이 파일은 Quendrile 백업이 아닙니다.";

// The version is passed as text and must appear in the message with the same digits as in the
// document, as "4000000000" does below.
std::string newer(const std::string& version) {
  return "더 새로운 Quendrile 에서 만든 백업입니다(판 " + version +
         "). 앱을 업데이트한 뒤 다시 시도해 주세요.";
}

// A valid document whose members can be replaced one at a time.
std::string document(const std::string& format = R"("quendrile.backup")",
                     const std::string& version = "2", const std::string& exported_at = "100",
                     const std::string& settings = R"({"language": "ko"})",
                     const std::string& terms = R"([{"lang": "en", "term": "Quendrile"}])",
                     const std::string& rest = "") {
  // Arguments are pasted in as raw JSON, so a text value must bring its own quotes. `rest` follows
  // the terms directly and must therefore begin with a comma when it is not empty.
  return R"({"format": )" + format + R"(, "version": )" + version + R"(, "exported_at": )" +
         exported_at + R"(, "settings": )" + settings + R"(, "terms": )" + terms + rest + "}";
}

TEST(BackupWrite, IndentedWithFixedMemberOrder) {
  // The input mixes what should be kept with what should vanish: `input_device` stays on its
  // device and `junk` is not a setting, so neither may show up in the output. The second term
  // carries a quote, a backslash, a newline and a control character to exercise escaping.
  const Backup backup = Backup::build(
      {{"tone", "chat=formal"}, {"hotkey", "Fn"}, {"input_device", "usb"}, {"junk", "x"}},
      {{"ko", "가나", "가나", std::nullopt}, {"en", "a\"b\\c\n\x01", std::nullopt, "x"}},
      {{"en", "/sig", "Best,\tMe"}}, -5);
  EXPECT_EQ(backup.write(),
            "{\n"
            "  \"format\": \"quendrile.backup\",\n"
            "  \"version\": 2,\n"
            "  \"exported_at\": -5,\n"
            "  \"settings\": {\n"
            "    \"hotkey\": \"Fn\",\n"
            "    \"tone\": \"chat=formal\"\n"
            "  },\n"
            "  \"terms\": [\n"
            "    {\n"
            "      \"lang\": \"ko\",\n"
            "      \"term\": \"가나\",\n"
            "      \"reading\": \"가나\"\n"
            "    },\n"
            "    {\n"
            "      \"lang\": \"en\",\n"
            "      \"term\": \"a\\\"b\\\\c\\n\\u0001\",\n"
            "      \"replaces\": \"x\"\n"
            "    }\n"
            "  ],\n"
            "  \"snippets\": [\n"
            "    {\n"
            "      \"lang\": \"en\",\n"
            "      \"trigger\": \"/sig\",\n"
            "      \"body\": \"Best,\\tMe\"\n"
            "    }\n"
            "  ]\n"
            "}");
}

TEST(BackupWrite, EmptyListsAndSettings) {
  // Empty containers must stay on one line as {} or [], and they are still written: leaving out
  // `settings` or `terms` would make the document one that the parser refuses.
  EXPECT_EQ(Backup::build({}, {}, {}, 7).write(),
            "{\n  \"format\": \"quendrile.backup\",\n  \"version\": 2,\n  \"exported_at\": 7,\n"
            "  \"settings\": {},\n  \"terms\": [],\n  \"snippets\": []\n}");
}

TEST(BackupBuild, CopiesExactlyThePortableKeys) {
  StoredSettings all = save(Settings::defaults(Platform::macos));
  // `save` does not write this older key, which the loader still understands. It is added by hand
  // to show that a stored key outside the current settings is not copied.
  all["cleanup_level"] = "off";
  const Backup backup = Backup::build(all, {}, {}, 0);
  // `save` writes 22 keys and four of them are not portable, which leaves 18. A new setting
  // changes this number. The check is fatal so that the first and last entries are not read from
  // an empty map.
  ASSERT_EQ(backup.settings.size(), 18u);
  for (const char* key : {"input_device", "input_device_recent", "launch_at_login_synced",
                          "first_run_pending", "cleanup_level"}) {
    EXPECT_FALSE(backup.settings.contains(key)) << key;
  }
  // The first and last keys in sorted order are spot checks that both ends of the range were
  // copied.
  EXPECT_EQ(backup.settings.begin()->first, "app_context");
  EXPECT_EQ(backup.settings.rbegin()->first, "voice_bar");
  EXPECT_EQ(backup.format, "quendrile.backup");
  EXPECT_EQ(backup.version, 2u);
}

TEST(BackupParse, WrittenBackupReadsBackEqual) {
  // The values are chosen to strain the round trip: U+2028, DEL and a control character in a term,
  // a trailing newline in a snippet, an empty trigger and body, and the lowest 64-bit time. The
  // two terms each leave out a different optional member.
  const Backup backup = Backup::build(
      save(Settings::defaults(Platform::windows)),
      {{"ko", "퀀드릴", std::nullopt, "quendrile"}, {"en", "\u2028\x7f\x1f", "r", std::nullopt}},
      {{"ja", "ありがとう", "ありがとうございます\n"}, {"en", "", ""}}, INT64_MIN);
  const auto parsed = Backup::parse(backup.write());
  // Fatal, because the lines below dereference the result. The streamed error is evaluated only
  // when the check fails, so it is not read from a successful parse.
  ASSERT_TRUE(parsed) << parsed.error();
  EXPECT_EQ(*parsed, backup);
  // Writing again also compares the text itself, so parsing must not disturb anything that affects
  // the output.
  EXPECT_EQ(parsed->write(), backup.write());
}

struct RefusalCase {
  // Becomes the suffix of the generated test name, so it must be unique in the suite and made of
  // letters, digits or underscores.
  const char* name;
  std::string text;
  std::string refusal;  // empty when the text is accepted
};

class BackupRefusal : public testing::TestWithParam<RefusalCase> {};

TEST_P(BackupRefusal, RefusesWithExactText) {
  const auto& c = GetParam();
  const auto parsed = Backup::parse(c.text);
  if (c.refusal.empty()) {
    EXPECT_TRUE(parsed) << parsed.error();
  } else {
    // Must be fatal: the error on the next line exists only when parsing failed.
    ASSERT_FALSE(parsed);
    EXPECT_EQ(parsed.error(), c.refusal);
  }
}

// Some outcomes are easy to break. Versions 0 and 1 are accepted and 3 is refused as newer, but
// 4294967296 exceeds 32 bits and counts as no backup at all. A foreign format with version 3 gets
// the general refusal, so the format outranks the version. Numbers such as 2.0 and 2e0 are refused
// although they equal 2. A repeated key inside `settings` is accepted, while repeated members of
// the document or of a term are refused, even unknown ones. A null `reading` passes, but null
// `snippets` does not.
INSTANTIATE_TEST_SUITE_P(
    Cases, BackupRefusal,
    testing::Values(
        RefusalCase{"Valid", document(), ""},
        RefusalCase{"LeadingWhiteSpace", " \n\t\r" + document() + "\n ", ""},
        RefusalCase{"ByteOrderMark", "\xef\xbb\xbf" + document(), kNot},
        RefusalCase{"TrailingText", document() + " x", kNot},
        RefusalCase{"SecondDocument", document() + document(), kNot},
        RefusalCase{"Empty", "", kNot}, RefusalCase{"NotAnObject", "[]", kNot},
        RefusalCase{"Version0", document(R"("quendrile.backup")", "0"), ""},
        RefusalCase{"Version1", document(R"("quendrile.backup")", "1"), ""},
        RefusalCase{"Version3", document(R"("quendrile.backup")", "3"), newer("3")},
        RefusalCase{"Version4e9", document(R"("quendrile.backup")", "4000000000"),
                    newer("4000000000")},
        RefusalCase{"VersionAboveU32", document(R"("quendrile.backup")", "4294967296"), kNot},
        RefusalCase{"VersionNegative", document(R"("quendrile.backup")", "-1"), kNot},
        RefusalCase{"VersionFraction", document(R"("quendrile.backup")", "2.0"), kNot},
        RefusalCase{"VersionExponent", document(R"("quendrile.backup")", "2e0"), kNot},
        RefusalCase{"VersionNull", document(R"("quendrile.backup")", "null"), kNot},
        RefusalCase{"VersionText", document(R"("quendrile.backup")", R"("2")"), kNot},
        RefusalCase{"FormatCapital", document(R"("Quendrile.backup")"), kNot},
        RefusalCase{"FormatTrailingSpace", document(R"("quendrile.backup ")"), kNot},
        RefusalCase{"OtherFormat", document(R"("other.backup")"), kNot},
        RefusalCase{"OtherFormatNewerVersion", document(R"("other.backup")", "3"), kNot},
        RefusalCase{"ExportedNegative", document(R"("quendrile.backup")", "2", "-5"), ""},
        RefusalCase{"ExportedFraction", document(R"("quendrile.backup")", "2", "1.5"), kNot},
        RefusalCase{"ExportedExponent", document(R"("quendrile.backup")", "2", "1e3"), kNot},
        RefusalCase{"ExportedAboveI64",
                    document(R"("quendrile.backup")", "2", "9223372036854775808"), kNot},
        RefusalCase{"ExportedBelowI64",
                    document(R"("quendrile.backup")", "2", "-9223372036854775809"), kNot},
        RefusalCase{"ExportedHuge", document(R"("quendrile.backup")", "2", std::string(400, '9')),
                    kNot},
        RefusalCase{"SettingsNumber",
                    document(R"("quendrile.backup")", "2", "1", R"({"sticky_fade_days": 14})"),
                    kNot},
        RefusalCase{"SettingsNull", document(R"("quendrile.backup")", "2", "1", "null"), kNot},
        RefusalCase{
            "SettingsDuplicateKeyKeepsLast",
            document(R"("quendrile.backup")", "2", "1", R"({"language": "ko", "language": "ja"})"),
            ""},
        RefusalCase{"TermWithoutLang",
                    document(R"("quendrile.backup")", "2", "1", "{}", R"([{"term": "x"}])"), kNot},
        RefusalCase{"TermReadingNull",
                    document(R"("quendrile.backup")", "2", "1", "{}",
                             R"([{"lang": "en", "term": "x", "reading": null}])"),
                    ""},
        RefusalCase{"TermDuplicateMember",
                    document(R"("quendrile.backup")", "2", "1", "{}",
                             R"([{"lang": "en", "lang": "ko", "term": "x"}])"),
                    kNot},
        RefusalCase{"TermsNull", document(R"("quendrile.backup")", "2", "1", "{}", "null"), kNot},
        RefusalCase{"TermsObject", document(R"("quendrile.backup")", "2", "1", "{}", "{}"), kNot},
        RefusalCase{"TermAsArray",
                    document(R"("quendrile.backup")", "2", "1", "{}", R"([["en", "x"]])"), kNot},
        RefusalCase{"SnippetAsArray",
                    document(R"("quendrile.backup")", "2", "1", "{}", "[]",
                             R"(, "snippets": [["en", "t", "b"]])"),
                    kNot},
        RefusalCase{"SettingsArray", document(R"("quendrile.backup")", "2", "1", "[]"), kNot},
        RefusalCase{"FormatNull", document("null"), kNot},
        RefusalCase{"RepeatedSnippets",
                    document(R"("quendrile.backup")", "2", "1", "{}", "[]",
                             R"(, "snippets": [], "snippets": [])"),
                    kNot},
        RefusalCase{"SnippetWithoutBody",
                    document(R"("quendrile.backup")", "2", "1", "{}", "[]",
                             R"(, "snippets": [{"lang": "en", "trigger": "t"}])"),
                    kNot},
        RefusalCase{
            "SnippetsNull",
            document(R"("quendrile.backup")", "2", "1", "{}", "[]", R"(, "snippets": null)"), kNot},
        RefusalCase{"ExtraMember",
                    document(R"("quendrile.backup")", "2", "1", "{}", "[]",
                             R"(, "app": {"x": [1, 2.5, null]})"),
                    ""},
        RefusalCase{
            "RepeatedUnknownMember",
            document(R"("quendrile.backup")", "2", "1", "{}", "[]", R"(, "app": 1, "app": 2)"),
            kNot},
        RefusalCase{"TermRepeatedUnknownMember",
                    document(R"("quendrile.backup")", "2", "1", "{}",
                             R"([{"lang": "en", "term": "x", "note": 1, "note": 1}])"),
                    kNot},
        RefusalCase{"RepeatedVersion",
                    document(R"("quendrile.backup")", "2", "1", "{}", "[]", R"(, "version": 2)"),
                    kNot},
        RefusalCase{"MissingTerms",
                    R"({"format": "quendrile.backup", "version": 2, "exported_at": 1,
                        "settings": {}})",
                    kNot},
        RefusalCase{"MissingSettings",
                    R"({"format": "quendrile.backup", "version": 2, "exported_at": 1,
                        "terms": []})",
                    kNot},
        RefusalCase{"MissingExportedAt",
                    R"({"format": "quendrile.backup", "version": 2, "settings": {},
                        "terms": []})",
                    kNot},
        RefusalCase{"LoneSurrogate",
                    document(R"("quendrile.backup")", "2", "1", R"({"language": "\ud800"})"),
                    kNot}),
    [](const auto& info) { return std::string(info.param.name); });

// The table above shows only that such documents are accepted; this test checks what they are read
// as. The version stays 1 rather than being raised to 2, the later "ja" replaces "ko", a null
// `reading` becomes an absent one, the unknown `extra` is ignored, and leaving out `snippets`
// gives an empty list.
TEST(BackupParse, OptionalMembersReadAsAbsent) {
  const auto parsed = Backup::parse(
      document(R"("quendrile.backup")", "1", "-5", R"({"language": "ko", "language": "ja"})",
               R"([{"lang": "en", "term": "x", "reading": null, "extra": 1}])"));
  ASSERT_TRUE(parsed) << parsed.error();
  EXPECT_EQ(parsed->version, 1u);
  EXPECT_EQ(parsed->exported_at, -5);
  EXPECT_EQ(parsed->settings, (StoredSettings{{"language", "ja"}}));
  EXPECT_EQ(parsed->terms, (std::vector<BackupTerm>{{"en", "x", std::nullopt, std::nullopt}}));
  EXPECT_TRUE(parsed->snippets.empty());
}

TEST(BackupImport, OnlyPortableSettingKeysUnchecked) {
  // Three of the six keys must be dropped: two belong to the device and `not_a_key` is no setting.
  // The other three keep their values untouched, even "klingon", which the loader would reject as
  // a language, and the empty `tone`. Import therefore filters by key and leaves judging values to
  // a later step.
  const auto parsed = Backup::parse(
      document(R"("quendrile.backup")", "2", "1",
               R"({"input_device": "usb", "first_run_pending": "true", "not_a_key": "x",
          "language": "klingon", "tone": "", "hotkey": "Control+Shift+K"})"));
  ASSERT_TRUE(parsed) << parsed.error();
  EXPECT_EQ(Backup::importable_settings(*parsed),
            (StoredSettings{{"hotkey", "Control+Shift+K"}, {"language", "klingon"}, {"tone", ""}}));
}

TEST(Portable, FourKeysStayHome) {
  for (const char* key :
       {"input_device", "input_device_recent", "launch_at_login_synced", "first_run_pending"}) {
    EXPECT_FALSE(portable(key)) << key;
  }
  // Everything but the four exceptions counts as portable, including an unknown key and
  // "Input_device", whose capital letter makes it a different key. A true result thus does not
  // show that a key exists; that needs its own check, as the import test with `not_a_key`
  // demonstrates.
  for (const char* key : {"hotkey", "tone", "sticky_fade_days", "unknown", "Input_device"}) {
    EXPECT_TRUE(portable(key)) << key;
  }
}

}  // namespace
}  // namespace quendrile
