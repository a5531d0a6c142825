// Exact failure texts of the strict reader: a store-request envelope tagged by "op", the
// plain request records read straight from text, and the syntax failures with positions.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/json/json.h"

namespace quendrile::json {
namespace {

// The 70 operation names of the store request, in declaration order.
const std::vector<std::string_view> kOps = {"recording_local_status",
                                            "recording_local_resume",
                                            "recording_local_cancel",
                                            "recording_local_checkpoint",
                                            "recording_local_transcript_get",
                                            "recording_local_speaker_status",
                                            "recording_local_diarization_apply",
                                            "recording_local_summary_apply",
                                            "knowledge_get",
                                            "knowledge_patch",
                                            "knowledge_exists",
                                            "knowledge_query",
                                            "knowledge_entity_list",
                                            "knowledge_entity_upsert",
                                            "knowledge_entity_archive",
                                            "knowledge_field_list",
                                            "knowledge_field_upsert",
                                            "knowledge_field_archive",
                                            "knowledge_view_list",
                                            "knowledge_view_selection_get",
                                            "knowledge_view_selection_set",
                                            "knowledge_view_upsert",
                                            "knowledge_view_delete",
                                            "schema_version",
                                            "settings_get_all",
                                            "settings_set",
                                            "first_run_hotkey",
                                            "dict_add",
                                            "correction_learn",
                                            "dict_candidates",
                                            "dict_list",
                                            "backup_export",
                                            "backup_import",
                                            "dict_remove",
                                            "snippet_add",
                                            "snippet_list",
                                            "snippet_remove",
                                            "snippet_record_fire",
                                            "lexicon_export",
                                            "lexicon_merge",
                                            "history_add",
                                            "history_list",
                                            "dictation_owner_set",
                                            "dictation_owner_get",
                                            "account_purge",
                                            "history_clear",
                                            "history_prune_older_than",
                                            "note_save",
                                            "recording_checkpoint",
                                            "note_get",
                                            "note_list",
                                            "note_search",
                                            "note_delete",
                                            "note_pending",
                                            "note_mark_synced",
                                            "note_mark_local_only",
                                            "note_audio_pending",
                                            "note_audio_uploaded",
                                            "note_merge",
                                            "note_resolve_conflict",
                                            "note_conflicts",
                                            "note_conflict_copy",
                                            "note_cursor",
                                            "note_set_cursor",
                                            "vault_consent_get",
                                            "vault_consent_set",
                                            "lexicon_consent_get",
                                            "lexicon_consent_set",
                                            "lexicon_claim",
                                            "model_list"};

// A linear search by exact, case-sensitive name. A name that is not in the table gives
// kOps.size(), one past the last valid index, so a caller must compare the result with the size
// before indexing with it.
std::size_t op_index(std::string_view name) {
  for (std::size_t i = 0; i < kOps.size(); ++i)
    if (kOps[i] == name) return i;
  return kOps.size();
}

// A few operation records, enough to exercise every member rule.
struct NoteGet {
  std::string id;
  // The record is a function-local static, so it is built on the first call and the returned
  // reference stays valid for later reads. The text given to the builder is the JSON key; the
  // member pointer says where the value goes.
  static const Record<NoteGet>& json_record() {
    static const auto r = Record<NoteGet>("NoteGet").required("id", &NoteGet::id);
    return r;
  }
};
// One signed 64-bit member, which makes this the record for the integer edge cases.
// 9223372036854775808 is one above the i64 range but still an integer, so it fails as an invalid
// value. 18446744073709551616 is above the u64 range too, is held as a floating number, and so
// fails as an invalid type.
struct HistoryList {
  std::int64_t limit = 0;
  static const Record<HistoryList>& json_record() {
    static const auto r = Record<HistoryList>("HistoryList").required("limit", &HistoryList::limit);
    return r;
  }
};
// Carries three presence rules side by side. An absent or null account reads as no value; an
// absent fade_days takes its default but a null one is refused; now has to be there.
struct NoteList {
  std::optional<std::string> account;
  // The 14 is stated twice: here for a NoteList built directly in code, and in json_record for a
  // read that lacks the member. Change both together, since MemberPlacementAndUnknownMembers
  // expects 14 from a read.
  std::uint32_t fade_days = 14;
  std::uint64_t now = 0;
  static const Record<NoteList>& json_record() {
    static const auto r = Record<NoteList>("NoteList")
                              .optional("account", &NoteList::account)
                              .defaulted("fade_days", &NoteList::fade_days, 14u)
                              .required("now", &NoteList::now);
    return r;
  }
};
// The result for each operation name that store_op_from_json does not map to a record of its own.
// It has no members and no json_record, so the rest of the request is dropped unread.
struct SchemaVersion {};

using StoreOp = std::variant<NoteGet, HistoryList, NoteList, SchemaVersion>;

// What the dispatcher does with a request text: the envelope, then the operation's record
// from the held members.
StoreOp store_op_from_json(std::string_view text) {
  // The first entry is the key that holds the tag, the second the accepted names, and the third
  // the phrase that follows "expected" when the request is not an object, as in "invalid type:
  // null, expected internally tagged enum StoreOp".
  static const TaggedOptions options{"op", kOps, "internally tagged enum StoreOp"};
  TextReader r(text);
  // Reads the envelope from the text, so what fails here carries a line and column. The result
  // splits the request into the tag's index in kOps and the remaining members in held form.
  Tagged tagged = read_tagged(r, options);
  // Must run before any record is built, so that text after the closing brace is reported first. A
  // request with both a missing id and a stray character at the end then fails with the positioned
  // "trailing characters" and not with the missing field.
  r.finish();
  // The index was matched against kOps by read_tagged, which throws on an unknown name, so this
  // lookup stays in range. It depends on options and this line using the same table.
  const std::string_view name = kOps[tagged.variant];
  // The record is read from the held members, which no longer know their place in the text.
  // Failures from these three reads therefore have no "at line ... column ..." part, as in
  // "missing field `id`".
  if (name == "note_get") return from_held<NoteGet>(tagged.rest);
  if (name == "history_list") return from_held<HistoryList>(tagged.rest);
  if (name == "note_list") return from_held<NoteList>(tagged.rest);
  // Reached by schema_version and also by the other names without a branch above. Their members
  // are not checked against any record, so a request such as settings_set with no members at all
  // gives a SchemaVersion too.
  return SchemaVersion{};
}

// Turns a request into one comparable string: the fixed prefix plus the whole failure text, or
// "parsed" when it reads. The operation itself is thrown away. Exceptions of other types are not
// caught here and would fail the running test.
std::string store_failure(std::string_view text) {
  try {
    store_op_from_json(text);
  } catch (const Error& e) {
    return std::string("invalid store request: ") + e.what();
  }
  return "parsed";
}

// Builds the tail of the unknown-variant failure, "one of `recording_local_status`,
// `recording_local_resume`, ..." through to the last name. It is derived from kOps, so the
// expected texts follow the table when an operation is added; the order has to be the table's
// order.
std::string all_ops_listed() {
  std::string out = "one of ";
  for (std::size_t i = 0; i < kOps.size(); ++i) {
    // The separator goes before each name but the first, which leaves no comma at the end.
    if (i > 0) out += ", ";
    out += "`" + std::string(kOps[i]) + "`";
  }
  return out;
}

// Both members own their text because some expected values are joined at run time from
// all_ops_listed(); a plain pointer would be left dangling once the joined temporary is gone.
struct Case {
  std::string text;
  std::string expected;
};

// Compares whole texts, so wording, quoting, position and the lack of a position are all part of
// what is fixed. A change to a message in the JSON layer has to be matched here.
TEST(StoreEnvelope, FailureTextsByteForByte) {
  const std::string list = all_ops_listed();
  // A column counts the bytes taken so far on the line. In {"op":1} the 1 is the seventh byte,
  // hence column 7; a string value is reported at its closing quote, so the tag "NOTE_GET" in
  // bytes 7 to 16 gives column 16. A wrongly placed array is refused before its bracket is
  // counted, which is why ["note_get"] gives column 0. Failures found inside the operation's
  // record have no position. Members are read in order: with "id":5,"id":6 the wrong type of the
  // first wins over the duplicate.
  const std::vector<Case> cases = {
      {"{}", "invalid store request: missing field `op` at line 1 column 2"},
      {R"({"op":1})",
       "invalid store request: invalid type: integer `1`, expected variant identifier at line 1 "
       "column 7"},
      {R"({"op":"note_get"})", "invalid store request: missing field `id`"},
      {"5",
       "invalid store request: invalid type: integer `5`, expected internally tagged enum StoreOp "
       "at line 1 column 1"},
      {R"("note_get")",
       "invalid store request: invalid type: string \"note_get\", expected internally tagged enum "
       "StoreOp at line 1 column 10"},
      {"null",
       "invalid store request: invalid type: null, expected internally tagged enum StoreOp at "
       "line 1 column 4"},
      {"[\"note_get\"]",
       "invalid store request: invalid type: sequence, expected internally tagged enum StoreOp "
       "at line 1 column 0"},
      {R"({"op":"note_get","id":"a","id":"b"})", "invalid store request: duplicate field `id`"},
      {R"({"op":"note_get","op":"note_get","id":"a"})",
       "invalid store request: duplicate field `op` at line 1 column 21"},
      {R"({"op":"NOTE_GET","id":"a"})",
       "invalid store request: unknown variant `NOTE_GET`, expected " + list +
           " at line 1 column 16"},
      {R"({"op":""})",
       "invalid store request: unknown variant ``, expected " + list + " at line 1 column 8"},
      // The tag is matched the moment it is read: broken JSON after it is never reached.
      {R"({"op":"nope","x":[1,,]})",
       "invalid store request: unknown variant `nope`, expected " + list + " at line 1 column 12"},
      {R"({"x":[1,,],"op":"nope"})", "invalid store request: expected value at line 1 column 9"},
      {R"({"op":"note_get","id":"a"} x)",
       "invalid store request: trailing characters at line 1 column 28"},
      {"", "invalid store request: EOF while parsing a value at line 1 column 0"},
      {"   \n  ", "invalid store request: EOF while parsing a value at line 2 column 2"},
      {R"({"op":"history_list","limit":1.0})",
       "invalid store request: invalid type: floating point `1.0`, expected i64"},
      {R"({"op":"history_list","limit":1e3})",
       "invalid store request: invalid type: floating point `1000.0`, expected i64"},
      {R"({"op":"history_list","limit":-0})",
       "invalid store request: invalid type: floating point `-0.0`, expected i64"},
      {R"({"op":"history_list","limit":"5"})",
       "invalid store request: invalid type: string \"5\", expected i64"},
      {R"({"op":"history_list","limit":9223372036854775808})",
       "invalid store request: invalid value: integer `9223372036854775808`, expected i64"},
      {R"({"op":"history_list","limit":18446744073709551616})",
       "invalid store request: invalid type: floating point `1.8446744073709552e19`, expected "
       "i64"},
      {R"({"op":"history_list","limit":null})",
       "invalid store request: invalid type: null, expected i64"},
      {R"({"op":"note_list","now":-1})",
       "invalid store request: invalid value: integer `-1`, expected u64"},
      {R"({"op":"note_list","now":1,"fade_days":4294967296})",
       "invalid store request: invalid value: integer `4294967296`, expected u32"},
      {R"({"op":"note_list","now":1,"fade_days":null})",
       "invalid store request: invalid type: null, expected u32"},
      {R"({"op":"note_list","now":1,"account":true})",
       "invalid store request: invalid type: boolean `true`, expected a string"},
      {R"({"op":"note_get","id":"a\"b\\c\nd"})", "parsed"},
      {R"({"op":"note_get","id":["a"]})",
       "invalid store request: invalid type: sequence, expected a string"},
      {R"({"op":"note_get","id":{"a":1}})",
       "invalid store request: invalid type: map, expected a string"},
      {R"({"op":"note_get","id":5,"id":6})",
       "invalid store request: invalid type: integer `5`, expected a string"},
      {R"({"op":"note_get","id":"\ud800"})",
       "invalid store request: unexpected end of hex escape at line 1 column 30"},
      {R"({"op":"note_get","id":"\udc00"})",
       "invalid store request: lone leading surrogate in hex escape at line 1 column 29"},
      {R"({"op":"note_get","id":"\ud800\u0041"})",
       "invalid store request: lone leading surrogate in hex escape at line 1 column 35"},
      {"{\"op\":\"note_get\",\"id\":\"a\tb\"}",
       "invalid store request: control character (\\u0000-\\u001F) found while parsing a string "
       "at line 1 column 25"},
      {"\xEF\xBB\xBF{\"op\":\"schema_version\"}",
       "invalid store request: expected value at line 1 column 1"},
  };
  // The request text is added to the output, since a mismatch in the expected text alone may not
  // tell which case failed.
  for (const auto& c : cases) EXPECT_EQ(store_failure(c.text), c.expected) << c.text;
}

// Covers requests that must read: the tag in any place among the members, members that the chosen
// record does not know, and whitespace around the object.
TEST(StoreEnvelope, MemberPlacementAndUnknownMembers) {
  // The id comes before the tag, so it has to be kept aside until the operation is known. That is
  // the reason for the held members in Tagged.
  EXPECT_EQ(std::get<NoteGet>(store_op_from_json(R"({"id":"n-1","op":"note_get"})")).id, "n-1");
  // Neither limit nor x belongs to this operation. They still have to be well-formed JSON, because
  // the envelope is read in full before the record is chosen.
  EXPECT_TRUE(std::holds_alternative<SchemaVersion>(
      store_op_from_json(R"({"op":"schema_version","limit":5,"x":[1,{"y":null}]})")));
  // NoteGet's record is declared without UnknownMembers::Refuse, so extra is skipped.
  EXPECT_EQ(std::get<NoteGet>(store_op_from_json(R"({"op":"note_get","id":"a","extra":true})")).id,
            "a");
  // Space, tab, carriage return and line feed are the four whitespace characters of JSON. The
  // trailing ones also have to pass r.finish().
  EXPECT_EQ(
      std::get<NoteGet>(store_op_from_json(" \t\r\n{\"op\":\"note_get\",\"id\":\"a\"} \n")).id,
      "a");
  // An explicit null for an optional member reads like an absent one, while the absent fade_days
  // falls back to 14.
  const auto list =
      std::get<NoteList>(store_op_from_json(R"({"op":"note_list","now":7,"account":null})"));
  EXPECT_FALSE(list.account.has_value());
  EXPECT_EQ(list.fade_days, 14u);
  EXPECT_EQ(list.now, 7u);
  // The smallest i64 has no positive counterpart in that type. A reader that parsed the digits as
  // i64 and negated them afterwards would fail on this value.
  EXPECT_EQ(std::get<HistoryList>(
                store_op_from_json(R"({"op":"history_list","limit":-9223372036854775808})"))
                .limit,
            INT64_MIN);
  // Ties the table to its count: the last of 70 names has index 69. Adding an operation ahead of
  // it changes this number.
  EXPECT_EQ(op_index("model_list"), 69u);
}

// Uses schema_version because its members are dropped, so only the depth of x decides whether the
// request reads.
TEST(StoreEnvelope, NestingLimit) {
  // The request object is level 1; 127 levels pass, a 128th is refused at its bracket.
  auto nested = [](std::size_t levels) {
    // One level is the object itself, so levels - 1 arrays are opened and closed; the innermost is
    // empty, which keeps the text valid JSON. levels must be at least 1, because the unsigned
    // subtraction would wrap at 0.
    std::string inner(levels - 1, '[');
    inner += std::string(levels - 1, ']');
    return R"({"op":"schema_version","x":)" + inner + "}";
  };
  EXPECT_EQ(store_failure(nested(127)), "parsed");
  const std::string deep = nested(128);
  // The 128th level is the 127th array bracket. The text before the first bracket is 27 bytes
  // long, so the failure stands at column 27 + 127 = 154. Taking the size from the literal keeps
  // the sum right, provided it matches the one in the lambda.
  EXPECT_EQ(store_failure(deep),
            "invalid store request: recursion limit exceeded at line 1 column " +
                std::to_string(std::string(R"({"op":"schema_version","x":)").size() + 127));
}

// Plain request records: every failure carries a position, members are read from the text.
struct ErrorRequest {
  std::string code;
  std::string platform;
  std::string locale = "en";
  // Missing members are looked for in declaration order once the closing brace is read. An empty
  // object therefore names code and not platform, although both are required.
  static const Record<ErrorRequest>& json_record() {
    static const auto r = Record<ErrorRequest>("ErrorRequest")
                              .required("code", &ErrorRequest::code)
                              .required("platform", &ErrorRequest::platform)
                              .defaulted("locale", &ErrorRequest::locale, std::string("en"));
    return r;
  }
};
// Only platform is required here. The others show defaults of three types, and each of them still
// refuses a value of the wrong type or range when the member is present.
struct PlanRequest {
  std::string platform;
  std::string model = "absent";
  // Eight bits wide, so 0 to 255 can be read; 300 and -1 are refused as out of range and not
  // wrapped.
  std::uint8_t model_progress = 0;
  bool signed_in = false;
  static const Record<PlanRequest>& json_record() {
    static const auto r = Record<PlanRequest>("PlanRequest")
                              .required("platform", &PlanRequest::platform)
                              .defaulted("model", &PlanRequest::model, std::string("absent"))
                              .defaulted("model_progress", &PlanRequest::model_progress)
                              .defaulted("signed_in", &PlanRequest::signed_in);
    return r;
  }
};
// Puts a map inside a record, where two rules on repeated keys meet: a repeated key inside kv
// keeps the later value, while a repeated member of the record itself is a failure.
struct SettingsLoadRequest {
  std::map<std::string, std::string> kv;
  std::string platform;
  static const Record<SettingsLoadRequest>& json_record() {
    static const auto r = Record<SettingsLoadRequest>("SettingsLoadRequest")
                              .defaulted("kv", &SettingsLoadRequest::kv)
                              .required("platform", &SettingsLoadRequest::platform);
    return r;
  }
};

// Reads the record straight from the text in one step, with no held form in between, so even a
// member failure has its line and column. T needs a json_record.
template <class T>
std::string request_failure(std::string_view text) {
  try {
    from_text<T>(text);
  } catch (const Error& e) {
    return std::string("invalid request JSON: ") + e.what();
  }
  return "parsed";
}

// Shows where each kind of failure is placed: a missing member at the closing brace, a wrong value
// at its last byte, a duplicate at the closing quote of the second key.
TEST(RequestRecords, PositionedMemberFailures) {
  EXPECT_EQ(request_failure<ErrorRequest>(R"({"code":"AUD-001"})"),
            "invalid request JSON: missing field `platform` at line 1 column 18");
  EXPECT_EQ(request_failure<ErrorRequest>("{}"),
            "invalid request JSON: missing field `code` at line 1 column 2");
  // The digits of 300 are bytes 38 to 40, and the range is checked after the whole number is read,
  // hence column 40.
  EXPECT_EQ(request_failure<PlanRequest>(R"({"platform":"macos","model_progress":300})"),
            "invalid request JSON: invalid value: integer `300`, expected u8 at line 1 column 40");
  EXPECT_EQ(request_failure<PlanRequest>(R"({"platform":"macos","model":null})"),
            "invalid request JSON: invalid type: null, expected a string at line 1 column 32");
  EXPECT_EQ(request_failure<SettingsLoadRequest>(R"({"kv":{"language":true},"platform":"macos"})"),
            "invalid request JSON: invalid type: boolean `true`, expected a string at line 1 "
            "column 22");
  // The second key ends at byte 30. It is refused there, before its value is looked at, so an
  // equal value makes no difference.
  EXPECT_EQ(request_failure<PlanRequest>(R"({"platform":"macos","platform":"macos"})"),
            "invalid request JSON: duplicate field `platform` at line 1 column 30");
  EXPECT_EQ(request_failure<PlanRequest>("5"),
            "invalid request JSON: invalid type: integer `5`, expected struct PlanRequest at line "
            "1 column 1");
  // later is not a member of the record and would be skipped, but skipping still parses it. The
  // brace at byte 32 stands where a list element is due.
  EXPECT_EQ(request_failure<PlanRequest>(R"({"platform":"macos","later":[1,}})"),
            "invalid request JSON: expected value at line 1 column 32");
  EXPECT_EQ(request_failure<PlanRequest>(R"({"platform":"macos","signed_in":"true"})"),
            "invalid request JSON: invalid type: string \"true\", expected a boolean at line 1 "
            "column 38");
  EXPECT_EQ(request_failure<PlanRequest>("{\"platform\":\n\"macos\",\n\"model_progress\":-1}"),
            "invalid request JSON: invalid value: integer `-1`, expected u8 at line 3 column 19");
}

// The record and the map treat repeats differently, so both are read here: absent members take
// their defaults, and language ends up as "ko" in a map of one entry.
TEST(RequestRecords, DefaultsAndLaterDuplicateInsideMap) {
  const auto plan = from_text<PlanRequest>(R"({"platform":"macos"})");
  EXPECT_EQ(plan.model, "absent");
  EXPECT_EQ(plan.model_progress, 0);
  EXPECT_FALSE(plan.signed_in);
  const auto load = from_text<SettingsLoadRequest>(
      R"({"kv":{"language":"en","language":"ko"},"platform":"macos"})");
  ASSERT_EQ(load.kv.size(), 1u);
  EXPECT_EQ(load.kv.at("language"), "ko");
  EXPECT_TRUE(from_text<SettingsLoadRequest>(R"({"platform":"macos"})").kv.empty());
}

// Reads bare JSON with no record, so each failure comes from the parser. Reaching the end of the
// text has its own wording, which names the value, list, object or string left open; a lone "-" is
// instead an invalid number.
TEST(SyntaxFailures, Positions) {
  const std::vector<Case> cases = {
      {"{", "EOF while parsing an object at line 1 column 1"},
      {"[", "EOF while parsing a list at line 1 column 1"},
      {"[1", "EOF while parsing a list at line 1 column 2"},
      {"[1 2]", "expected `,` or `]` at line 1 column 4"},
      {"[1,]", "trailing comma at line 1 column 4"},
      {"{\"a\":1,}", "trailing comma at line 1 column 8"},
      {"{\"a\" 1}", "expected `:` at line 1 column 6"},
      {"{\"a\":1 \"b\":2}", "expected `,` or `}` at line 1 column 8"},
      {"{1:2}", "key must be a string at line 1 column 2"},
      {"\"abc", "EOF while parsing a string at line 1 column 4"},
      {"\"a\\x\"", "invalid escape at line 1 column 4"},
      {"\"\\u12G4\"", "invalid escape at line 1 column 7"},
      {"\"a\nb\"",
       "control character (\\u0000-\\u001F) found while parsing a string at line 2 "
       "column 0"},
      {"tru", "EOF while parsing a value at line 1 column 3"},
      {"trux", "expected ident at line 1 column 4"},
      {"nul", "EOF while parsing a value at line 1 column 3"},
      {"01", "invalid number at line 1 column 2"},
      {"-", "invalid number at line 1 column 1"},
      {"-a", "invalid number at line 1 column 2"},
      {"1.", "EOF while parsing a value at line 1 column 2"},
      {"1.e5", "invalid number at line 1 column 3"},
      {"1e", "EOF while parsing a value at line 1 column 2"},
      {"1e+x", "invalid number at line 1 column 4"},
      {"1e400", "number out of range at line 1 column 5"},
      {"+1", "expected value at line 1 column 1"},
      {"1 2", "trailing characters at line 1 column 3"},
      {"{}\n\n  }", "trailing characters at line 3 column 3"},
      {"\"\xff\"", "invalid unicode code point at line 1 column 2"},
      {"\"\xed\xa0\x80\"", "invalid unicode code point at line 1 column 2"},
      {"\"\\ud83d\"", "unexpected end of hex escape at line 1 column 8"},
      {"\"\\ud83d\\n\"", "unexpected end of hex escape at line 1 column 9"},
      {"[1]\x0c", "trailing characters at line 1 column 4"},
      {"\"\xc0\x80\"", "invalid unicode code point at line 1 column 2"},
      {"\"\xf4\x90\x80\x80\"", "invalid unicode code point at line 1 column 2"},
      {"\"ab\xe2\x82\"", "invalid unicode code point at line 1 column 4"},
      {"{\"a\\n\":1,\"\xff\":2}", "invalid unicode code point at line 1 column 11"},
  };
  for (const auto& c : cases) {
    try {
      // Has to throw. If it returns, the next line records a failure without ending the test, so
      // the remaining cases still run.
      parse_held(c.text);
      ADD_FAILURE() << "parsed: " << c.text;
    } catch (const Error& e) {
      EXPECT_EQ(std::string(e.what()), c.expected) << c.text;
      // Syntax failures must know their position even though the result would be a held value; it
      // is the later reading of a record from that value that has none.
      ASSERT_TRUE(e.position().has_value());
    }
  }
}

// The counterpart of the cases above: escapes that must read, compared as UTF-8 bytes.
TEST(SyntaxFailures, EscapesThatRead) {
  // The two escapes form one surrogate pair: 0x10000 + (0x3D << 10) + 0x200 = U+1F600, which is
  // four bytes in UTF-8. Encoding each half by itself would give six ill-formed bytes.
  EXPECT_EQ(parse_held(R"("\ud83d\ude00")").string, "\xF0\x9F\x98\x80");
  EXPECT_EQ(parse_held(R"("\u00e9\/\b\f\n\r\t\"\\")").string, "\xC3\xA9/\b\f\n\r\t\"\\");
  // Built with a length, because a "\0" literal compared as a C string would count as empty and
  // hide a lost character.
  EXPECT_EQ(parse_held(R"("\u0000")").string, std::string(1, '\0'));
  EXPECT_EQ(parse_held("\"\xED\x95\x9C\"").string, "\xED\x95\x9C");
}

}  // namespace
}  // namespace quendrile::json
