// JSON form of the note record: readers, writers and their differences.
#include <gtest/gtest.h>

#include <string>

#include "core/note/note.h"
#include "core/note/tests/json_test_support.h"
#include "core/note/validate.h"

namespace quendrile::note {
namespace {

using testing::failure_of;
using testing::kNoError;

// The five members a note cannot be read without, with no braces around them so that note_with can
// add more.
constexpr const char* kRequired =
    R"("id":"n1","schema":1,"origin":"quicknote","created_at":10,"updated_at":20)";

// Wraps the required members and any extra ones into one object. The comma is added only when
// there are extras, since a trailing comma would be malformed JSON. Extras come last, so passing
// `"id":"again"` gives a second `id` after the first.
std::string note_with(const std::string& members) {
  return std::string("{") + kRequired + (members.empty() ? "" : "," + members) + "}";
}

// The tail shared by every unknown origin failure. The table below holds just the part up to the
// comma and space, and the loop appends this.
constexpr const char* kOrigins =
    "expected one of `dictation`, `quicknote`, `mobile_capture`, `call`, `meeting`, `ambient`, "
    "`translation`, `import`, `derived`";

TEST(NoteJson, ReadsTheMinimalNoteAndWritesItBack) {
  const Note note = Note::from_json(note_with(R"("text":"hello")"));
  EXPECT_EQ(note.id, "n1");
  EXPECT_EQ(note.schema, 1u);
  EXPECT_EQ(note.origin, Origin::Quicknote);
  EXPECT_EQ(note.created_at, 10);
  EXPECT_EQ(note.updated_at, 20);
  EXPECT_EQ(note.deleted_at, std::nullopt);
  EXPECT_EQ(note.title, std::nullopt);
  EXPECT_TRUE(note.audio.empty() && note.transcript.empty() && note.fields.empty() &&
              note.links.empty() && note.tags.empty() && note.meta.empty());
  // Absent optionals and empty lists or maps are left out, but `text` and `meta` are written even
  // when empty.
  EXPECT_EQ(to_json(note),
            R"({"id":"n1","schema":1,"origin":"quicknote","created_at":10,"updated_at":20,)"
            R"("text":"hello","meta":{}})");
  // The tree form holds the same members with its keys in alphabetical order, so the two outputs
  // must not be compared as text.
  EXPECT_EQ(
      json::write_compact(to_tree(note)),
      R"({"created_at":10,"id":"n1","meta":{},"origin":"quicknote","schema":1,"text":"hello",)"
      R"("updated_at":20})");
  // An absent text reads as the empty text and is still written.
  EXPECT_EQ(to_json(Note::from_json(note_with(""))),
            R"({"id":"n1","schema":1,"origin":"quicknote","created_at":10,"updated_at":20,)"
            R"("text":"","meta":{}})");
}

TEST(NoteJson, MemberRules) {
  // An input and the exact failure text expected from it, or kNoError when it must be read.
  struct Case {
    std::string input;
    const char* failure;
  };
  // The number cases depend on how the literal is parsed first. 9223372036854775808 still fits an
  // unsigned 64-bit integer, so it is an integer out of range for i64: "invalid value".
  // -9223372036854775809 fits no 64-bit integer, becomes a floating point number and fails as
  // "invalid type". For the same reason 1e0 is refused for `schema` although its value is whole.
  // An origin may be a plain string or an object with exactly one key whose value is null.
  const Case cases[] = {
      // Required members, the first missing one in member order.
      {R"({"origin":"call","created_at":1,"updated_at":2})", "missing field `id`"},
      {R"({"id":"a","schema":1,"origin":"call","created_at":1})", "missing field `updated_at`"},
      {R"({"updated_at":1,"created_at":1,"origin":"call","id":"a"})", "missing field `schema`"},
      // schema: u32, integers only.
      {R"({"id":"a","schema":-1,"origin":"call","created_at":1,"updated_at":2})",
       "invalid value: integer `-1`, expected u32"},
      {R"({"id":"a","schema":1.0,"origin":"call","created_at":1,"updated_at":2})",
       "invalid type: floating point `1.0`, expected u32"},
      {R"({"id":"a","schema":1e0,"origin":"call","created_at":1,"updated_at":2})",
       "invalid type: floating point `1.0`, expected u32"},
      {R"({"id":"a","schema":4294967296,"origin":"call","created_at":1,"updated_at":2})",
       "invalid value: integer `4294967296`, expected u32"},
      {R"({"id":"a","schema":4294967295,"origin":"call","created_at":1,"updated_at":2})", kNoError},
      // Times: i64.
      {R"({"id":"a","schema":1,"origin":"call","created_at":-9223372036854775808,"updated_at":9223372036854775807})",
       kNoError},
      {R"({"id":"a","schema":1,"origin":"call","created_at":9223372036854775808,"updated_at":2})",
       "invalid value: integer `9223372036854775808`, expected i64"},
      {R"({"id":"a","schema":1,"origin":"call","created_at":-9223372036854775809,"updated_at":2})",
       "invalid type: floating point `-9.223372036854776e18`, expected i64"},
      {R"({"id":"a","schema":1,"origin":"call","created_at":1,"updated_at":2.5})",
       "invalid type: floating point `2.5`, expected i64"},
      {note_with(R"("deleted_at":1e3)"), "invalid type: floating point `1000.0`, expected i64"},
      // Origin.
      {R"({"id":"a","schema":1,"origin":"Meeting","created_at":1,"updated_at":2})",
       "unknown variant `Meeting`, "},
      {R"({"id":"a","schema":1,"origin":"note","created_at":1,"updated_at":2})",
       "unknown variant `note`, "},
      {R"({"id":"a","schema":1,"origin":{"call":null},"created_at":1,"updated_at":2})", kNoError},
      {R"({"id":"a","schema":1,"origin":{"call":{}},"created_at":1,"updated_at":2})",
       "invalid type: map, expected unit"},
      {R"({"id":"a","schema":1,"origin":{"call":null,"meeting":null},"created_at":1,"updated_at":2})",
       "invalid value: map, expected map with a single key"},
      {R"({"id":"a","schema":1,"origin":{},"created_at":1,"updated_at":2})",
       "invalid value: map, expected map with a single key"},
      {R"({"id":"a","schema":1,"origin":3,"created_at":1,"updated_at":2})",
       "invalid type: integer `3`, expected string or map"},
      {R"({"id":"a","schema":1,"origin":null,"created_at":1,"updated_at":2})",
       "invalid type: null, expected string or map"},
      // Null per member.
      {note_with(R"("text":null)"), "invalid type: null, expected a string"},
      {note_with(R"("title":null,"deleted_at":null)"), kNoError},
      {note_with(R"("audio":null)"), "invalid type: null, expected a sequence"},
      {note_with(R"("transcript":null)"), "invalid type: null, expected a sequence"},
      {note_with(R"("fields":null)"), "invalid type: null, expected a map"},
      {note_with(R"("meta":null)"), "invalid type: null, expected struct Meta"},
      {note_with(R"("links":null)"), "invalid type: null, expected a sequence"},
      {note_with(R"("tags":null)"), "invalid type: null, expected a sequence"},
      {note_with(R"("tags":["a",null])"), "invalid type: null, expected a string"},
      {R"({"id":null,"schema":1,"origin":"call","created_at":1,"updated_at":2})",
       "invalid type: null, expected a string"},
      // Duplicates, even after null.
      {note_with(R"("title":null,"title":"t")"), "duplicate field `title`"},
      {note_with(R"("id":"again")"), "duplicate field `id`"},
      // Records inside.
      {note_with(R"("audio":[{"key":"k","sha256":"h","bytes":1,"t0_ms":0,"duration_ms":1}])"),
       "missing field `codec`"},
      {note_with(
           R"("audio":[{"key":"k","sha256":"h","bytes":-1,"t0_ms":0,"duration_ms":1,"codec":"c"}])"),
       "invalid value: integer `-1`, expected u64"},
      {note_with(
           R"("audio":[{"idx":0,"key":"k","sha256":"h","bytes":1,"t0_ms":0,"duration_ms":1,"codec":"c"}])"),
       kNoError},
      {note_with(R"("audio":[["k","h",1,0,1,"c"]])"), kNoError},
      {note_with(R"("audio":[["k","h",1,0,1]])"),
       "invalid length 5, expected struct AudioChunk with 6 elements"},
      {note_with(R"("transcript":[{"t0_ms":0,"t1_ms":1,"text":""}])"), "missing field `lang`"},
      {note_with(R"("links":[{"kind":"project","project":"p"},5])"),
       "invalid type: integer `5`, expected internally tagged enum Link"},
      {note_with(R"("meta":{"consent":[{"subject":"s"}]})"), "missing field `at`"},
      {note_with(R"("meta":[{},"app"])"), kNoError},
      // Unknown members are skipped, but must be well-formed.
      {note_with(R"("colour":{"nested":[1,2,{"x":null}]})"), kNoError},
      // Neither object nor array.
      {"null", "invalid type: null, expected struct Note"},
      {"\"note\"", "invalid type: string \"note\", expected struct Note"},
  };
  for (const Case& c : cases) {
    const std::string failure = failure_of([&] { Note::from_json(c.input); });
    // These entries end in a comma and a space and are completed with the list of origins; all
    // others are compared as they stand.
    if (std::string(c.failure).starts_with("unknown variant")) {
      EXPECT_EQ(failure, std::string(c.failure) + kOrigins) << c.input;
    } else {
      EXPECT_EQ(failure, c.failure) << c.input;
    }
    // The tree reader applies the same rules, but never meets a duplicate key.
    const bool duplicate = failure.starts_with("duplicate field");
    // Apart from duplicates, both readers must fail with the same text. This works because each
    // duplicate case in the table is a valid note otherwise: with a second fault in it, the tree
    // reader would report that fault instead of kNoError.
    EXPECT_EQ(failure_of([&] { Note::from_tree(json::parse_tree(c.input)); }),
              duplicate ? kNoError : failure)
        << c.input;
  }
}

TEST(NoteJson, DuplicatesInTheTextReaderVersusTheTreeReader) {
  const std::string text = note_with(R"("title":null,"title":"later")");
  EXPECT_EQ(failure_of([&] { Note::from_json(text); }), "duplicate field `title`");
  // The tree has already kept the later value when the note reader sees it, so the null before it
  // leaves no trace.
  EXPECT_EQ(Note::from_tree(json::parse_tree(text)).title, "later");
  // A duplicate inside fields keeps the later value in both readers.
  const std::string fields = note_with(R"("fields":{"k":1,"k":2})");
  // `fields` is a free map and not a record with known members, so the text reader has no
  // duplicate check to apply here.
  EXPECT_EQ(Note::from_json(fields).fields.at("k"), json::Tree(2));
  EXPECT_EQ(Note::from_tree(json::parse_tree(fields)).fields.at("k"), json::Tree(2));
}

TEST(NoteJson, FromJsonTakesOneWholeNote) {
  // White space may stand on both sides of the note, but after it nothing else may follow.
  EXPECT_EQ(failure_of([&] { Note::from_json(" \n\t" + note_with("") + "\r\n "); }), kNoError);
  EXPECT_EQ(failure_of([&] { Note::from_json(note_with("") + " x"); }), "trailing characters");
  // Empty text must fail; the wording is left open.
  EXPECT_NE(failure_of([] { Note::from_json(""); }), kNoError);
  EXPECT_EQ(failure_of([] { Note::from_json("null"); }),
            "invalid type: null, expected struct Note");
  // Text failures carry line and column; tree failures none.
  try {
    Note::from_json("{\"id\":\"a\",\n\"schema\":-1}");
    FAIL();
  } catch (const json::Error& e) {
    // Stops the test here when there is no position, since the next line dereferences it.
    ASSERT_TRUE(e.position().has_value());
    EXPECT_EQ(e.position()->line, 2u);
  }
  try {
    // The same fault as above by way of a tree, which no longer knows where in the text a value
    // stood.
    Note::from_tree(json::parse_tree(R"({"id":"a","schema":-1})"));
    FAIL();
  } catch (const json::Error& e) {
    EXPECT_FALSE(e.position().has_value());
  }
  // Nesting: the note's own object is level 1; 127 levels read, 128 do not.
  auto nested = [](int levels) {
    std::string value;
    for (int i = 1; i < levels; ++i) value += "[";
    for (int i = 1; i < levels; ++i) value += "]";
    // The loops write levels - 1 brackets of each sort and substr cuts one off at each end, which
    // leaves levels - 2 nested arrays. For 127 that is 125 arrays inside two objects. `levels`
    // must be at least 3: with 2 nothing is left as the value of `deep`, and the text is
    // malformed.
    return note_with(R"("fields":{"deep":)" + value.substr(1, value.size() - 2) + "}");
  };
  // nested(n): note object, fields object, then n - 2 arrays.
  EXPECT_EQ(failure_of([&] { Note::from_json(nested(127)); }), kNoError);
  // One array more than the case above: 126 arrays and two objects make 128 levels, the first
  // depth that is refused.
  EXPECT_NE(failure_of([&] { Note::from_json(nested(128)); }), kNoError);
}

TEST(NoteJson, ArrayForm) {
  // In the array form members go by position, in the order in which to_json writes them. The first
  // five are required; when the array ends after them, the rest take their empty values.
  const Note five = Note::from_json(R"(["a",1,"dictation",5,6])");
  EXPECT_EQ(five.id, "a");
  EXPECT_EQ(five.origin, Origin::Dictation);
  EXPECT_EQ(five.updated_at, 6);
  EXPECT_EQ(five.title, std::nullopt);
  EXPECT_TRUE(five.meta.empty());
  // Positions cannot be skipped, so null stands in for `deleted_at` and `title` to reach `text`,
  // the eighth element.
  EXPECT_EQ(Note::from_json(R"(["a",1,"dictation",5,6,null,null,"t"])").text, "t");
  // All 14 positions filled, with `tags` last.
  EXPECT_EQ(Note::from_json(R"(["a",1,"dictation",5,6,7,"T","t",[],[],{},{},[],["x"]])").tags,
            std::vector<std::string>{"x"});
  // Four elements stop before `updated_at`. The message names the full length of 14, although five
  // elements would be enough.
  EXPECT_EQ(failure_of([] { Note::from_json(R"(["a",1,"dictation",5])"); }),
            "invalid length 4, expected struct Note with 14 elements");
  // A fifteenth element is refused and not skipped, in contrast to unknown members of an object.
  // The tree reader below has to agree.
  EXPECT_NE(failure_of([] {
              Note::from_json(R"(["a",1,"dictation",5,6,7,"T","t",[],[],{},{},[],[],0])");
            }),
            kNoError);
  EXPECT_NE(failure_of([] {
              Note::from_tree(
                  json::parse_tree(R"(["a",1,"dictation",5,6,7,"T","t",[],[],{},{},[],[],0])"));
            }),
            kNoError);
}

// A note with every optional member and list filled, used for the writers and for copying.
// `schema` is not set here and comes out as 1. Some values are chosen to be awkward: a negative
// time, quotes and a line break in the text, and map keys added in reverse order.
Note full_note() {
  Note note;
  note.id = "rec-note";
  note.origin = Origin::Meeting;
  note.created_at = -1;
  note.updated_at = 1700000000;
  note.deleted_at = 1700000001;
  // Present but empty, which differs from absent: it is written as `"title":""`, while an absent
  // title is left out.
  note.title = "";
  note.text = "body \"quoted\"\n";
  note.audio = {AudioChunk{"recordings/rec-1/recording.m4a", "ab12", 1024, 0, 60000, "audio/mp4"}};
  // 0.9 has no exact float value, which makes the two writers print it differently in the test
  // below.
  note.transcript = {Segment{0, 1000, "S1", "hi", 0.9f, "ko"}};
  note.fields["b"] = 1.5;
  // `z` is given before `y` and `b` before `a`, so sorted output shows that insertion order is not
  // kept in fields.
  note.fields["a"] = json::Tree{{"z", 1}, {"y", {true, nullptr}}};
  note.meta.consent = {Consent{"all_participants", 1, "local_recording_v1", "in_app"}};
  note.meta.extra["recording_account"] = "acc";
  note.links = {Link{Link::DerivedFrom{"n0", "weekly"}}};
  // Tags keep both their order and their repeats; sorting or removing duplicates would change the
  // note.
  note.tags = {"b", "a", "b"};
  return note;
}

TEST(NoteJson, WritersKeepTheirKeyOrders) {
  const Note note = full_note();
  const std::string text = to_json(note);
  // Records are written in a fixed member order, here and in the nested audio, transcript and
  // consent records. Only the free map `fields` is sorted by key.
  EXPECT_EQ(
      text,
      R"({"id":"rec-note","schema":1,"origin":"meeting","created_at":-1,"updated_at":1700000000,)"
      R"("deleted_at":1700000001,"title":"","text":"body \"quoted\"\n",)"
      R"("audio":[{"key":"recordings/rec-1/recording.m4a","sha256":"ab12","bytes":1024,"t0_ms":0,"duration_ms":60000,"codec":"audio/mp4"}],)"
      R"("transcript":[{"t0_ms":0,"t1_ms":1000,"speaker":"S1","text":"hi","conf":0.9,"lang":"ko"}],)"
      R"("fields":{"a":{"y":[true,null],"z":1},"b":1.5},)"
      R"("meta":{"consent":[{"subject":"all_participants","at":1,"notice_version":"local_recording_v1","method":"in_app"}],"extra":{"recording_account":"acc"}},)"
      R"("links":[{"kind":"derived_from","note_id":"n0","template":"weekly"}],"tags":["b","a","b"]})");
  // Every object is sorted by key here, nested ones included. `conf` is printed as
  // 0.8999999761581421 because the tree holds the float widened to a double, whereas the direct
  // writer prints the short form 0.9.
  EXPECT_EQ(
      json::write_compact(to_tree(note)),
      R"({"audio":[{"bytes":1024,"codec":"audio/mp4","duration_ms":60000,"key":"recordings/rec-1/recording.m4a","sha256":"ab12","t0_ms":0}],)"
      R"("created_at":-1,"deleted_at":1700000001,"fields":{"a":{"y":[true,null],"z":1},"b":1.5},"id":"rec-note",)"
      R"("links":[{"kind":"derived_from","note_id":"n0","template":"weekly"}],)"
      R"("meta":{"consent":[{"at":1,"method":"in_app","notice_version":"local_recording_v1","subject":"all_participants"}],"extra":{"recording_account":"acc"}},)"
      R"("origin":"meeting","schema":1,"tags":["b","a","b"],"text":"body \"quoted\"\n","title":"",)"
      R"("transcript":[{"conf":0.8999999761581421,"lang":"ko","speaker":"S1","t0_ms":0,"t1_ms":1000,"text":"hi"}],)"
      R"("updated_at":1700000000})");
  // Both forms read back to the same note.
  EXPECT_EQ(Note::from_json(text), note);
  // Widening a float to a double is exact, so narrowing it again returns the very same float
  // despite the longer digits in the text.
  EXPECT_EQ(Note::from_tree(to_tree(note)).transcript[0].conf, 0.9f);
  EXPECT_EQ(Note::from_tree(to_tree(note)), note);
}

TEST(NoteJson, ReadingNormalises) {
  const Note note = Note::from_json(note_with(
      R"("title":null,"deleted_at":null,"audio":[],"fields":{"b":1,"a":1.0},"links":[],"tags":[],"unknown":1,"meta":{"app":null})"));
  // Reading and writing again does not keep the text: nulls, empty lists and unknown members
  // vanish, and the keys of `fields` are sorted. The number 1.0 stays 1.0 and does not turn into
  // 1.
  EXPECT_EQ(to_json(note),
            R"({"id":"n1","schema":1,"origin":"quicknote","created_at":10,"updated_at":20,)"
            R"("text":"","fields":{"a":1.0,"b":1},"meta":{}})");
  // Unknown members of an audio chunk (the interface sends "idx") are dropped too.
  const Note with_audio = Note::from_json(note_with(
      R"("audio":[{"idx":3,"codec":"c","duration_ms":1,"t0_ms":0,"bytes":1,"sha256":"h","key":"k"}])"));
  // The input has the audio members in reverse order, and the output puts them back into the fixed
  // one.
  EXPECT_EQ(
      to_json(with_audio),
      R"({"id":"n1","schema":1,"origin":"quicknote","created_at":10,"updated_at":20,"text":"",)"
      R"("audio":[{"key":"k","sha256":"h","bytes":1,"t0_ms":0,"duration_ms":1,"codec":"c"}],"meta":{}})");
}

TEST(NoteJson, FieldsKeepNumberClasses) {
  const Note note = Note::from_json(note_with(
      R"("fields":{"u":18446744073709551615,"n":-9223372036854775808,"f":1.0,"e":1e3,"z":-0,"big":18446744073709551616})"));
  // 18446744073709551615 is the largest unsigned 64-bit value and stays an integer; `big` is one
  // more and becomes a floating point number.
  EXPECT_EQ(json::kind_of(note.fields.at("u")), json::Kind::Unsigned);
  // Read back as an integer to show that no digit was lost; a double could not hold this value
  // exactly.
  EXPECT_EQ(note.fields.at("u").get<std::uint64_t>(), 18446744073709551615u);
  EXPECT_EQ(json::kind_of(note.fields.at("n")), json::Kind::Negative);
  EXPECT_EQ(json::kind_of(note.fields.at("f")), json::Kind::Floating);
  // An exponent makes a number floating even when its value is whole, as with 1e3.
  EXPECT_EQ(json::kind_of(note.fields.at("e")), json::Kind::Floating);
  // An integer zero has no sign, so -0 is kept as a floating point number.
  EXPECT_EQ(json::kind_of(note.fields.at("z")), json::Kind::Floating);
  EXPECT_EQ(json::kind_of(note.fields.at("big")), json::Kind::Floating);
  // 1 and 1.0 make different notes.
  EXPECT_NE(Note::from_json(note_with(R"("fields":{"n":1})")),
            Note::from_json(note_with(R"("fields":{"n":1.0})")));
  // Both readers must put the same literal into the same number class, or one note read in two
  // ways would compare unequal.
  EXPECT_EQ(Note::from_json(note_with(R"("fields":{"n":1})")),
            Note::from_tree(json::parse_tree(note_with(R"("fields":{"n":1})"))));
}

// Reading checks only types and ranges. Any u32 passes as `schema`, and a call without consent is
// read too; validate is the step that refuses such notes, so a successful read does not mean a
// valid note.
TEST(NoteJson, ReadNotesValidate) {
  // A note read with schema 4294967295 is refused by validate, with both versions shown.
  const Note note = Note::from_json(
      R"({"id":"a","schema":4294967295,"origin":"quicknote","created_at":1,"updated_at":2,"text":"x"})");
  ASSERT_TRUE(validate(note).has_value());
  EXPECT_EQ(validate(note)->message(), "노트 스키마 v4294967295 를 이 빌드(v1)는 모른다");
  // The object form of the origin yields the same value as the plain string, and validate then
  // names it as `call`. There is no `meta` here, so no consent record either.
  const Note call = Note::from_json(
      R"({"id":"a","schema":1,"origin":{"call":null},"created_at":1,"updated_at":2,"text":"x"})");
  EXPECT_EQ(validate(call)->message(), "call 노트는 동의 기록 없이 만들 수 없다");
}

TEST(NoteJson, CopiesShareNothing) {
  const Note original = full_note();
  Note copy = original;
  // Changes a value two levels down, inside the nested tree, where a copy of the top level alone
  // would still share it.
  copy.fields["a"]["z"] = 2;
  copy.transcript[0].text = "changed";
  copy.meta.consent.clear();
  copy.links[0] = Link{Link::Project{"p"}};
  // Compared with a newly built note: had the copy shared any of the changed parts, the original
  // would differ from it.
  EXPECT_EQ(original, full_note());
  // Confirms that the edits took effect, without which the check above would prove nothing.
  EXPECT_NE(copy, original);
}

}  // namespace
}  // namespace quendrile::note
