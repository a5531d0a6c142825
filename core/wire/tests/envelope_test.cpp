// The request envelope: the operation table, where "op" may stand, failure texts of requests
// that do not parse, and writing a parsed request back.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/wire/store_op.h"
#include "core/wire/tests/support.h"

namespace quendrile::wire {
namespace {

using testing::failure_of;
using testing::kParsed;
using testing::parse_as;

// Builds the list of accepted names from the live table, so the expected failure texts follow when
// an operation is added or renamed.
std::string every_op() { return json::message::one_of(op_names()); }

// Pins the operation table by position. Adding, removing or moving an operation shifts the indexes
// below, so the counts and the pinned names have to be updated together with the enum.
TEST(OpTable, SeventyThreeDistinctNamesInDeclarationOrder) {
  const auto& names = op_names();
  // Stops the test on a wrong size, because the fixed indexes up to 72 would otherwise read past
  // the end.
  ASSERT_EQ(names.size(), 73u);
  // A set drops repeats, so its size equals 73 only if no name occurs twice.
  EXPECT_EQ(std::set<std::string_view>(names.begin(), names.end()).size(), 73u);
  EXPECT_EQ(names.front(), "recording_local_status");
  EXPECT_EQ(names[23], "schema_version");
  EXPECT_EQ(names[47], "note_save");
  EXPECT_EQ(names[52], "note_delete");
  EXPECT_EQ(names[53], "recording_delete");
  EXPECT_EQ(names[70], "model_list");
  EXPECT_EQ(names[71], "device_id_claim");
  EXPECT_EQ(names[72], "history_count");
  // The cast works only while the Op values run from 0 without gaps in the same order as the
  // names. Both directions are checked, since of() and find() must agree.
  for (std::size_t i = 0; i < names.size(); ++i) {
    const auto op = static_cast<Op>(i);
    EXPECT_EQ(names::of(op), names[i]);
    EXPECT_EQ(names::find<Op>(names[i]), op);
  }
  // Lookup is exact: neither letter case nor a trailing space is forgiven.
  EXPECT_EQ(names::find<Op>("NOTE_GET"), std::nullopt);
  EXPECT_EQ(names::find<Op>("note_get "), std::nullopt);
}

TEST(Envelope, FailureTexts) {
  const std::string ops = every_op();
  struct Case {
    std::string text;
    std::string failure;
  };
  // Whether a position is given depends on when the failure arises. Problems met while reading the
  // envelope have one: in {"op":1} the 1 is the seventh character, hence column 7. An unknown name
  // is reported at its closing quote, column 16 for NOTE_GET. Once the operation is known,
  // failures of its members carry no position. Numbers are echoed as parsed, so 1e3 appears as
  // 1000.0, and -0 counts as floating point and is refused for an i64.
  const std::vector<Case> cases = {
      {"{}", "invalid store request: missing field `op` at line 1 column 2"},
      {R"({"op":1})",
       "invalid store request: invalid type: integer `1`, expected variant identifier at line 1 "
       "column 7"},
      {R"({"op":"note_get"})", "invalid store request: missing field `id`"},
      {"5",
       "invalid store request: invalid type: integer `5`, expected internally tagged enum StoreOp "
       "at line 1 column 1"},
      {R"({"op":"NOTE_GET","id":"a"})",
       "invalid store request: unknown variant `NOTE_GET`, expected " + ops +
           " at line 1 column 16"},
      {R"({"op":"","id":"a"})",
       "invalid store request: unknown variant ``, expected " + ops + " at line 1 column 8"},
      // "op" is matched as soon as it is read: the broken JSON after it is never reached.
      {R"({"op":"nope","x":[1,,]})",
       "invalid store request: unknown variant `nope`, expected " + ops + " at line 1 column 12"},
      {R"({"op":"note_get","op":"note_get","id":"a"})",
       "invalid store request: duplicate field `op` at line 1 column 21"},
      {R"({"op":"note_get","id":"a","id":"b"})", "invalid store request: duplicate field `id`"},
      {R"({"op":"note_get","id":null})",
       "invalid store request: invalid type: null, expected a string"},
      {R"({"op":"note_delete","id":"a","now":1.0})",
       "invalid store request: invalid type: floating point `1.0`, expected i64"},
      {R"({"op":"note_delete","id":"a","now":1e3})",
       "invalid store request: invalid type: floating point `1000.0`, expected i64"},
      {R"({"op":"note_delete","id":"a","now":-0})",
       "invalid store request: invalid type: floating point `-0.0`, expected i64"},
      {R"({"op":"note_delete","id":"a","now":"5"})",
       "invalid store request: invalid type: string \"5\", expected i64"},
      {R"({"op":"note_delete","id":"a","now":9223372036854775808})",
       "invalid store request: invalid value: integer `9223372036854775808`, expected i64"},
      {R"({"op":"note_list","limit":1,"fade_days":4294967296})",
       "invalid store request: invalid value: integer `4294967296`, expected u32"},
      {"null",
       "invalid store request: invalid type: null, expected internally tagged enum StoreOp at "
       "line 1 column 4"},
      {R"(["note_get","a"])",
       "invalid store request: invalid type: sequence, expected internally tagged enum StoreOp "
       "at line 1 column 0"},
      // Members are read before what follows the object.
      {R"({"op":"note_get"} x)", "invalid store request: missing field `id`"},
  };
  // A request that parses by mistake also fails here, since failure_of then returns kParsed, which
  // equals none of the expected texts.
  for (const auto& c : cases) EXPECT_EQ(failure_of(c.text), c.failure) << c.text;
}

// The wording of syntax failures is the reader's; their place is checked here.
TEST(Envelope, SyntaxFailuresArePositioned) {
  struct Case {
    std::string text;
    json::Position at;
  };
  const std::vector<Case> cases = {
      {"", {1, 0}},
      {"  \n ", {2, 1}},
      {R"({"op":"note_get","id":"a"} x)", {1, 28}},
      {R"({"x":[1,,],"op":"nope"})", {1, 9}},
      {"{\"op\":\"note_get\",\n\"id\":\"a}", {2, 8}},
      {R"({"op":"note_get","id":"a",})", {1, 27}},
      {"{\"op\":\"note_get\",\"id\":\"a\tb\"}", {1, 25}},
  };
  for (const auto& c : cases) {
    // Success is the failure here: if from_json returns, the next line records it and the loop
    // goes on to the next row.
    try {
      StoreOp::from_json(c.text);
      ADD_FAILURE() << "parsed: " << c.text;
    } catch (const json::Error& e) {
      // Guards the dereference below. ASSERT leaves the whole test, so later rows are not tried
      // after an error without a position.
      ASSERT_TRUE(e.position().has_value()) << c.text;
      EXPECT_EQ(*e.position(), c.at) << c.text << ": " << e.what();
      // Rebuilds the full message from its parts, so the detail must not contain the position
      // itself, or it would appear twice.
      EXPECT_EQ(invalid_store_request(e), "invalid store request: " + e.detail() + " at line " +
                                              std::to_string(c.at.line) + " column " +
                                              std::to_string(c.at.column));
    }
  }
}

TEST(Envelope, OpAnywhereAndUnknownMembersIgnored) {
  // Here id comes before "op", so it has to be kept until the operation, and with it the member
  // type, is known.
  EXPECT_EQ(parse_as<NoteGet>(R"({"id":"n-1","op":"note_get"})").id, "n-1");
  EXPECT_EQ(parse_as<NoteGet>(R"({"op":"note_get","id":"a","extra":true})").id, "a");
  EXPECT_EQ(parse_as<NoteGet>(" \t\r\n{\"op\":\"note_get\",\"id\":\"a\"} \n").id, "a");
  // Unknown members are skipped whatever their shape, including nested ones. "limit" is a member
  // of other operations but means nothing to schema_version.
  EXPECT_EQ(failure_of(R"({"op":"schema_version","limit":5,"x":[1,{"y":null}]})"), kParsed);
  // Member names are compared whole, so "op2" is just another unknown member and not a second
  // "op".
  const StoreOp op = StoreOp::from_json(R"({"op":"model_list","op2":1})");
  EXPECT_EQ(op.op, Op::model_list);
  EXPECT_TRUE(op.memberless());
}

TEST(Envelope, MemberlessOperations) {
  // Each request carries a stray "x", and memberless() must still be true: it depends on the
  // operation and not on what the text contained.
  for (const char* name :
       {"schema_version", "settings_get_all", "lexicon_export", "dictation_owner_get",
        "history_clear", "note_conflicts", "model_list", "history_count"}) {
    const StoreOp op = StoreOp::from_json(std::string(R"({"op":")") + name + R"(","x":null})");
    EXPECT_EQ(names::of(op.op), name);
    EXPECT_TRUE(op.memberless()) << name;
  }
}

// Every family reads its own members: a member given twice is refused and the request is
// written back in declaration order.
TEST(Envelope, FamiliesReadTheirMembers) {
  // Duplicates are refused only for members the operation knows. Here lang also precedes "op", so
  // members kept from before it and those read after it must end up together.
  EXPECT_EQ(failure_of(R"({"lang":"ko","op":"dict_add","term":"x","term":"y","now":1})"),
            "invalid store request: duplicate field `term`");
  const StoreOp op = StoreOp::from_json(R"({"lang":"ko","op":"dict_add","term":"x","now":1})");
  EXPECT_EQ(op.op, Op::dict_add);
  // get_if gives null if the request holds another type, and the ASSERT below stops the test
  // before that pointer is used.
  const auto* members = std::get_if<DictAdd>(&op.request);
  ASSERT_NE(members, nullptr);
  EXPECT_EQ(members->lang, "ko");
  EXPECT_EQ(op.to_json(), R"({"op":"dict_add","lang":"ko","term":"x","now":1})");
}

TEST(Envelope, WritesARequestBack) {
  // Pairs an accepted spelling with the form it is written back in. Unknown members vanish and the
  // rest follow declaration order. An absent or null optional such as account is left out, while
  // defaulted numbers are written as 0; inside a filter, though, null is written out. A scope may
  // arrive as a list or with a numeric kind but leaves as an object with a named kind. The note
  // body is kept as given, with its order and its repeated "b", except that -0 becomes -0.0.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {R"({"id":"n-1","op":"note_get","x":1})", R"({"op":"note_get","id":"n-1"})"},
      {R"({"op":"history_clear","x":1})", R"({"op":"history_clear"})"},
      {R"({"op":"note_list","limit":5,"account":null})",
       R"({"op":"note_list","limit":5,"now":0,"fade_days":0})"},
      {R"({"op":"note_save","note":{"b":1,"a":-0,"b":[1.5]}})",
       R"({"op":"note_save","note":{"b":1,"a":-0.0,"b":[1.5]},"local_only":false,"owned":false})"},
      {R"({"op":"device_id_claim","candidate":"d\n1"})",
       R"({"op":"device_id_claim","candidate":"d\n1"})"},
      {R"({"op":"knowledge_query","scope":["account","a"],"limit":2})",
       R"({"op":"knowledge_query","scope":{"kind":"account","account":"a"},"filter":{"query":null,)"
       R"("from_ms":null,"to_ms":null,"person_ids":[],"company_ids":[],"company_roles":[],)"
       R"("department_ids":[],"tags":[],"custom":[]},"limit":2})"},
      {R"({"op":"knowledge_view_selection_set","scope":{"kind":0,"account":"x"},"view_id":null})",
       R"({"op":"knowledge_view_selection_set","scope":{"kind":"device"}})"},
      {R"({"op":"lexicon_merge","remote":{"snippets":[{"trigger":"t","lang":"","updated_at":1}],"schema":0}})",
       R"({"op":"lexicon_merge","remote":{"schema":0,"terms":[],"snippets":[{"lang":"","trigger":"t",)"
       R"("updated_at":1,"deleted":false}]}})"},
      {R"({"op":"history_add","raw":null,"now":1,"mode":"m","lang":"en","text":"t"})",
       R"({"op":"history_add","text":"t","lang":"en","mode":"m","now":1})"},
  };
  for (const auto& [text, written] : cases) {
    const StoreOp op = StoreOp::from_json(text);
    EXPECT_EQ(op.to_json(), written) << text;
    // The written form must be stable: parsing it and writing it again changes nothing.
    EXPECT_EQ(StoreOp::from_json(written).to_json(), written) << text;
  }
}

// Every operation has a seed request; each seed that parses writes back to a text that parses
// to the same request (written again, the same text).
TEST(Envelope, SeedsOfEveryOperationWriteBack) {
  // Collects the operations for which at least one seed parsed; the loop at the end looks for
  // gaps.
  std::set<Op> seeded;
  // The directory is a macro that the build must define. Iteration order is unspecified, so
  // nothing here may depend on it.
  for (const auto& entry : std::filesystem::directory_iterator(QUENDRILE_WIRE_SEEDS)) {
    // Binary mode keeps the bytes as they are, with no line-ending conversion that could alter the
    // request.
    std::ifstream file(entry.path(), std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    SCOPED_TRACE(entry.path().filename().string());
    // Seeds that do not parse are skipped without an error. An operation whose seeds all fail is
    // still caught, because it never enters the set.
    if (failure_of(text.str()) != kParsed) continue;
    const StoreOp op = StoreOp::from_json(text.str());
    seeded.insert(op.op);
    const std::string written = op.to_json();
    const StoreOp again = StoreOp::from_json(written);
    // The requests are compared indirectly: same operation, same variant alternative, and same
    // text when written again.
    EXPECT_EQ(again.op, op.op);
    EXPECT_EQ(again.request.index(), op.request.index());
    EXPECT_EQ(again.to_json(), written);
  }
  // Walks the whole table, so a new operation fails here by name until a seed that parses is added
  // for it.
  for (std::size_t i = 0; i < kOpCount; ++i)
    EXPECT_TRUE(seeded.contains(static_cast<Op>(i))) << "no seed: " << op_names()[i];
}

}  // namespace
}  // namespace quendrile::wire
