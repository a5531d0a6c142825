// JSON form of transcript segments, consent records and note metadata.
#include "core/note/segment.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "core/note/meta.h"
#include "core/note/tests/json_test_support.h"

namespace quendrile::note {
namespace {

using testing::failure_of;
using testing::kNoError;

// One input text and the outcome expected of it, shared by the table tests for segments, consent
// records and metadata.
struct ReadCase {
  const char* input;
  const char* failure;  // detail of the failure, or kNoError
};

// A missing member is reported in declaration order, so an empty object names t0_ms. Unknown
// members are skipped whatever they hold. A number counts as an integer only if written as one:
// 1e3 is refused although it is whole. 18446744073709551615 is the largest u64 and reads; one more
// no longer fits an integer, becomes a float and fails as a wrong type, not as a value out of
// range.
TEST(SegmentJson, ReadsByTheMemberRules) {
  const ReadCase cases[] = {
      {R"({"t0_ms":0,"t1_ms":0,"text":"","lang":""})", kNoError},
      {R"({"t1_ms":0,"text":"","lang":""})", "missing field `t0_ms`"},
      {R"({})", "missing field `t0_ms`"},
      {R"({"t0_ms":0,"t1_ms":0,"text":""})", "missing field `lang`"},
      {R"({"t0_ms":-1,"t1_ms":0,"text":"","lang":""})",
       "invalid value: integer `-1`, expected u64"},
      {R"({"t0_ms":1.0,"t1_ms":0,"text":"","lang":""})",
       "invalid type: floating point `1.0`, expected u64"},
      {R"({"t0_ms":1e3,"t1_ms":0,"text":"","lang":""})",
       "invalid type: floating point `1000.0`, expected u64"},
      {R"({"t0_ms":18446744073709551616,"t1_ms":0,"text":"","lang":""})",
       "invalid type: floating point `1.8446744073709552e19`, expected u64"},
      {R"({"t0_ms":"5","t1_ms":0,"text":"","lang":""})",
       "invalid type: string \"5\", expected u64"},
      {R"({"t0_ms":18446744073709551615,"t1_ms":3,"text":"","lang":""})", kNoError},
      {R"({"t0_ms":0,"t1_ms":0,"text":null,"lang":""})", "invalid type: null, expected a string"},
      {R"({"t0_ms":0,"t1_ms":0,"text":"","lang":"","conf":"x"})",
       "invalid type: string \"x\", expected f32"},
      {R"({"t0_ms":0,"t1_ms":0,"text":"","lang":"","speaker":null,"speaker":"a"})",
       "duplicate field `speaker`"},
      {R"({"t0_ms":0,"t0_ms":0,"t1_ms":0,"text":"","lang":""})", "duplicate field `t0_ms`"},
      {R"({"t0_ms":0,"t1_ms":0,"text":"","lang":"","extra":{"deep":[1,{"x":null}]}})", kNoError},
      {R"([0,10,null,"a",null,"en"])", kNoError},
      {R"([0,10])", "invalid length 2, expected struct Segment with 6 elements"},
      {R"(null)", "invalid type: null, expected struct Segment"},
      {R"("segment")", "invalid type: string \"segment\", expected struct Segment"},
  };
  for (const ReadCase& c : cases) {
    EXPECT_EQ(failure_of([&] { json::from_text<Segment>(c.input); }), c.failure) << c.input;
  }
}

TEST(SegmentJson, AbsentOptionalMembersAndWriting) {
  // Members may come in any order. The two optional ones stay empty when absent and are left out
  // on writing, so the result equals a default segment.
  const Segment minimal = json::from_text<Segment>(R"({"lang":"","text":"","t1_ms":0,"t0_ms":0})");
  EXPECT_EQ(minimal, Segment{});
  EXPECT_EQ(to_json(minimal), R"({"t0_ms":0,"t1_ms":0,"text":"","lang":""})");

  const Segment reversed = json::from_text<Segment>(
      R"({"t0_ms":500,"t1_ms":100,"Speaker":"x","speaker":"A","text":"hi","conf":null,"lang":"ko"})");
  // A start later than the end is kept as it is: reading does not compare the two times.
  EXPECT_EQ(reversed.t0_ms, 500u);
  EXPECT_EQ(reversed.t1_ms, 100u);
  // "Speaker" with a capital is an unknown member, so it neither sets the speaker nor counts as a
  // duplicate of it.
  EXPECT_EQ(reversed.speaker, "A");
  EXPECT_EQ(reversed.conf, std::nullopt);
  EXPECT_EQ(to_json(reversed),
            R"({"t0_ms":500,"t1_ms":100,"speaker":"A","text":"hi","lang":"ko"})");

  const Segment unknown_case =
      json::from_text<Segment>(R"({"t0_ms":0,"t1_ms":0,"Speaker":"x","text":"","lang":""})");
  EXPECT_EQ(unknown_case.speaker, std::nullopt);

  // The array form is positional, in the order the text writer uses: t0_ms, t1_ms, speaker, text,
  // conf, lang. An optional member needs an explicit null to hold its place.
  const Segment array = json::from_text<Segment>(R"([0,10,null,"a",null,"en"])");
  EXPECT_EQ(array, (Segment{0, 10, std::nullopt, "a", std::nullopt, "en"}));
}

TEST(SegmentJson, ConfidenceIsA32BitFloat) {
  auto conf_of = [](const char* conf) {
    // Splices the number in as raw text, so the JSON reader sees exactly the digits given and no
    // C++ conversion rounds them first.
    return json::from_text<Segment>(
               std::string(R"({"t0_ms":0,"t1_ms":0,"text":"","lang":"","conf":)") + conf + "}")
        .conf;
  };
  // Integers are accepted for a float member, and there is no range check: -2 reads although it
  // makes no sense as a share of one.
  EXPECT_EQ(conf_of("1"), 1.0f);
  EXPECT_EQ(conf_of("-2"), -2.0f);
  EXPECT_EQ(conf_of("0.9"), 0.9f);
  // Too large for a 32-bit float but not for a double; it turns into infinity instead of failing.
  EXPECT_EQ(conf_of("1e39"), std::numeric_limits<float>::infinity());
  EXPECT_EQ(conf_of("-1e39"), -std::numeric_limits<float>::infinity());
  EXPECT_EQ(conf_of("3.4028235e38"), std::numeric_limits<float>::max());
  // Up to half a step above the largest float the nearest is still the largest float.
  EXPECT_EQ(conf_of("3.40282356e38"), std::numeric_limits<float>::max());
  // The largest float is about 3.40282347e38 and the next step would be about 2.03e31 higher.
  // Halfway lies near 3.40282357e38, so 3.40282356e38 still rounds down, while this value rounds
  // up to infinity.
  EXPECT_EQ(conf_of("3.4028236e38"), std::numeric_limits<float>::infinity());

  Segment s;
  // The text writer prints the shortest digits that identify the 32-bit value, 0.9. The tree holds
  // a double, so the float is widened and its rounding error becomes visible: 0.8999999761581421.
  s.conf = 0.9f;
  EXPECT_EQ(to_json(s), R"({"t0_ms":0,"t1_ms":0,"text":"","conf":0.9,"lang":""})");
  EXPECT_EQ(json::write_compact(to_tree(s)),
            R"({"conf":0.8999999761581421,"lang":"","t0_ms":0,"t1_ms":0,"text":""})");
  // 0.75 is exact in binary, so widening adds no digits and both forms agree.
  s.conf = 0.75f;
  EXPECT_EQ(json::write_compact(to_tree(s)),
            R"({"conf":0.75,"lang":"","t0_ms":0,"t1_ms":0,"text":""})");

  // Infinity is written as null by both writers, and so reads back as absent.
  s.conf = conf_of("1e39");
  // An infinite value is still present, so its key is written with null, whereas an absent one has
  // no key at all. A round trip loses that difference.
  const std::string text = to_json(s);
  EXPECT_EQ(text, R"({"t0_ms":0,"t1_ms":0,"text":"","conf":null,"lang":""})");
  EXPECT_EQ(json::from_text<Segment>(text).conf, std::nullopt);
  EXPECT_TRUE(to_tree(s)["conf"].is_null());
}

TEST(SegmentJson, ReadersDifferOnlyInDuplicates) {
  // The null counts as the first occurrence of speaker, so the second one is a duplicate even
  // though no value had been set yet.
  const char* text = R"({"t0_ms":1,"t1_ms":2,"speaker":null,"speaker":"B","text":"t","lang":"en"})";
  // The held (buffered) reader refuses a duplicate like the text reader.
  EXPECT_EQ(failure_of([&] { json::from_held<Segment>(json::parse_held(text)); }),
            "duplicate field `speaker`");
  // A value tree keeps the later member.
  const Segment from_tree = json::from_tree<Segment>(json::parse_tree(text));
  EXPECT_EQ(from_tree.speaker, "B");
  // A list read from held members, as a checkpoint request carries it.
  const auto list = json::from_held<std::vector<Segment>>(
      json::parse_held(R"([{"t0_ms":1,"t1_ms":2,"text":"a","lang":"en"},[3,4,"S","b",0.5,"ko"]])"));
  // Stops the test here if the list is too short, since the next check indexes its second element.
  ASSERT_EQ(list.size(), 2u);
  // Elements of one list may mix the object form and the array form; this one was given as an
  // array.
  EXPECT_EQ(list[1], (Segment{3, 4, "S", "b", 0.5f, "ko"}));
  // One bad element fails the whole list. Null stands for an absent optional member, not for a
  // whole segment.
  EXPECT_EQ(failure_of([&] {
              json::from_held<std::vector<Segment>>(
                  json::parse_held(R"([{"t0_ms":1,"t1_ms":2,"text":"a","lang":"en"},null])"));
            }),
            "invalid type: null, expected struct Segment");
}

// Both writers are given the same segment: the tree sorts its keys, the text writer keeps
// declaration order. Comparing the two outputs as strings would therefore fail even for equal
// records.
TEST(SegmentJson, TreeWriterSortsKeys) {
  const Segment s{1, 2, "A", "t", 0.5f, "en"};
  EXPECT_EQ(json::write_compact(to_tree(s)),
            R"({"conf":0.5,"lang":"en","speaker":"A","t0_ms":1,"t1_ms":2,"text":"t"})");
  EXPECT_EQ(to_json(s), R"({"t0_ms":1,"t1_ms":2,"speaker":"A","text":"t","conf":0.5,"lang":"en"})");
}

TEST(SegmentJson, EqualityIsMemberByMember) {
  const Segment a{1, 2, "A", "t", 0.5f, "en"};
  // Reset from `a` before each change, so every inequality rests on exactly one member.
  Segment b = a;
  EXPECT_EQ(a, b);
  b.conf.reset();
  EXPECT_NE(a, b);
  b = a;
  // An empty speaker is a value of its own, different from both a name and an absent speaker.
  b.speaker = "";
  EXPECT_NE(a, b);
  b = a;
  b.lang = "EN";
  EXPECT_NE(a, b);
}

// All four members are required, in the object and in the array form. The time is a signed 64-bit
// integer, so -5 reads. 9223372036854775808 is one above its maximum but still fits an unsigned
// integer, hence the invalid value error instead of the float type error a still larger number
// gets.
TEST(ConsentJson, ReadsAndWrites) {
  const ReadCase cases[] = {
      {R"({"subject":"all_participants","at":-5,"notice_version":"v","method":"in_app"})",
       kNoError},
      {R"({"subject":"s","at":1,"notice_version":"v"})", "missing field `method`"},
      {R"({"subject":"s","at":1.7e9,"notice_version":"v","method":"m"})",
       "invalid type: floating point `1700000000.0`, expected i64"},
      {R"({"subject":"s","at":9223372036854775808,"notice_version":"v","method":"m"})",
       "invalid value: integer `9223372036854775808`, expected i64"},
      {R"(["s",1,"v","m"])", kNoError},
      {R"(["s",1,"v"])", "invalid length 3, expected struct Consent with 4 elements"},
  };
  for (const ReadCase& c : cases) {
    EXPECT_EQ(failure_of([&] { json::from_text<Consent>(c.input); }), c.failure) << c.input;
  }
  const Consent consent{"all_participants", -5, "local_recording_v1", "in_app"};
  EXPECT_EQ(
      to_json(consent),
      R"({"subject":"all_participants","at":-5,"notice_version":"local_recording_v1","method":"in_app"})");
  EXPECT_EQ(
      json::write_compact(to_tree(consent)),
      R"({"at":-5,"method":"in_app","notice_version":"local_recording_v1","subject":"all_participants"})");
}

// No member is required, but null is accepted only where a single text may be absent: app takes
// it, consent and speakers do not. The array form may stop early, unlike a segment's, and its
// positions are speakers, app, device, consent, session, extra. A seventh element is refused as
// trailing characters.
TEST(MetaJson, ReadsByTheMemberRules) {
  const ReadCase cases[] = {
      {R"({})", kNoError},
      {R"([])", kNoError},
      {R"({"consent":[],"speakers":{},"app":null})", kNoError},
      {R"({"consent":null})", "invalid type: null, expected a sequence"},
      {R"({"consent":{"subject":"s","at":1,"notice_version":"v","method":"m"}})",
       "invalid type: map, expected a sequence"},
      {R"({"speakers":null})", "invalid type: null, expected a map"},
      {R"({"extra":{"n":1}})", "invalid type: integer `1`, expected a string"},
      {R"({"app":"a","app":"b"})", "duplicate field `app`"},
      {R"({"app":1})", "invalid type: integer `1`, expected a string"},
      {R"([{"a":"b"},"app",null,[],"s",{}])", kNoError},
      {R"([{},null,null,[],null,{},1])", "trailing characters"},
  };
  for (const ReadCase& c : cases) {
    EXPECT_EQ(failure_of([&] { Meta::from_json(c.input); }), c.failure) << c.input;
  }
}

// Empty lists and maps, null and absence all come to the same record and are all left out on
// writing. The unknown member lang is dropped on reading, so it neither makes the metadata
// non-empty nor reappears.
TEST(MetaJson, EmptyMetaAndOmissions) {
  for (const char* text : {"{}", "[]", R"({"consent":[],"speakers":{},"app":null,"lang":"ko"})"}) {
    const Meta meta = Meta::from_json(text);
    EXPECT_TRUE(meta.empty()) << text;
    EXPECT_EQ(to_json(meta), "{}") << text;
    EXPECT_EQ(json::write_compact(to_tree(meta)), "{}") << text;
  }
  // An empty string is present, not absent, so it survives the round trip and is written.
  const Meta empty_app = Meta::from_json(R"({"app":""})");
  EXPECT_EQ(empty_app.app, "");
  EXPECT_EQ(to_json(empty_app), R"({"app":""})");
}

// A repeated key inside a map is no error, unlike a repeated member of the record itself: extra
// gets z twice and keeps "3". An empty key is allowed and sorts first. The consent entry is given
// as an array and written back as an object.
TEST(MetaJson, MapsKeepTheLaterValueAndSortedKeys) {
  const Meta meta = Meta::from_json(
      R"( {"extra":{"z":"1","a":"2","z":"3"},"session":"s","speakers":{"S2":"Bo","":"anon"},
           "consent":[["all_participants",1,"local_recording_v1","in_app"]],"device":"d","app":"a"} )");
  EXPECT_EQ(meta.extra.at("z"), "3");
  // Members follow the record's order here and only the keys inside the maps are sorted; the tree
  // form below sorts at every level.
  EXPECT_EQ(
      to_json(meta),
      R"({"speakers":{"":"anon","S2":"Bo"},"app":"a","device":"d",)"
      R"("consent":[{"subject":"all_participants","at":1,"notice_version":"local_recording_v1","method":"in_app"}],)"
      R"("session":"s","extra":{"a":"2","z":"3"}})");
  EXPECT_EQ(
      json::write_compact(to_tree(meta)),
      R"({"app":"a","consent":[{"at":1,"method":"in_app","notice_version":"local_recording_v1","subject":"all_participants"}],)"
      R"("device":"d","extra":{"a":"2","z":"3"},"session":"s","speakers":{"":"anon","S2":"Bo"}})");
  // What the text writer wrote reads back to the same record.
  EXPECT_EQ(Meta::from_json(to_json(meta)), meta);
}

TEST(MetaJson, FromJsonTakesOneWholeValue) {
  // White space around the value is allowed, but nothing else may follow it, not even a second
  // complete value.
  EXPECT_EQ(failure_of([] { Meta::from_json(" \t\r\n{} \n"); }), kNoError);
  EXPECT_EQ(failure_of([] { Meta::from_json("{}{}"); }), "trailing characters");
  EXPECT_EQ(failure_of([] { Meta::from_json("{} x"); }), "trailing characters");
  // Only the fact of a failure is checked for empty input, not its wording.
  EXPECT_NE(failure_of([] { Meta::from_json(""); }), kNoError);
  EXPECT_EQ(failure_of([] { Meta::from_json("null"); }),
            "invalid type: null, expected struct Meta");
  // Failures of the text reader carry their position.
  try {
    Meta::from_json("{\n \"app\": 5}");
    // Reached only when nothing was thrown; without it a reader that accepts the number would pass
    // unnoticed.
    FAIL();
  } catch (const json::Error& e) {
    // The position is optional and is dereferenced next, so its absence has to end the test.
    ASSERT_TRUE(e.position().has_value());
    EXPECT_EQ(e.position()->line, 2u);
  }
  // 127 levels of nesting, the record's own object counted, read; a 128th is refused.
  auto nested = [](int levels) {
    // The enclosing object is level one, so both loops start at 1 and add one bracket pair fewer
    // than `levels`: nested(3) gives {"unknown":[[]]}. The member is unknown, which shows that
    // skipped values count towards the limit too.
    std::string inner;
    for (int i = 1; i < levels; ++i) inner += "[";
    for (int i = 1; i < levels; ++i) inner += "]";
    return R"({"unknown":)" + inner + "}";
  };
  EXPECT_EQ(failure_of([&] { Meta::from_json(nested(127)); }), kNoError);
  EXPECT_NE(failure_of([&] { Meta::from_json(nested(128)); }), kNoError);
}

TEST(MetaJson, CopiesShareNothing) {
  Meta meta;
  meta.extra["recording_account"] = "acc";
  meta.consent.push_back(Consent{"s", 1, "v", "m"});
  // The copy owns its map and its list, so adding a key or editing a consent record in it must
  // leave the original untouched.
  Meta copy = meta;
  copy.extra["checkpoint_seq"] = "3";
  copy.consent[0].subject = "other";
  EXPECT_EQ(meta.extra.size(), 1u);
  EXPECT_EQ(meta.consent[0].subject, "s");
  EXPECT_NE(copy, meta);
}

}  // namespace
}  // namespace quendrile::note
