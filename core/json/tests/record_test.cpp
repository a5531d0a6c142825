// Declarative records: presence rules, unknown members, array forms, nesting, enumerations
// and the three sources (text, held value, tree).
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/json/json.h"

namespace quendrile::json {
namespace {

// The record is named DiarizationTurn, and that name, not the C++ one, appears in failures such as
// "expected struct DiarizationTurn". The JSON keys are in camel case and are matched exactly, so
// StartMs is an unknown member.
struct Turn {
  std::uint64_t start_ms = 0;
  std::uint64_t end_ms = 0;
  std::string speaker;
  static const Record<Turn>& json_record() {
    // Unknown members are refused, and the array form needs a value for every position: three
    // here, in the order of the calls below. Reordering those calls changes what [1,2,"spk-1"]
    // means.
    static const auto r = Record<Turn>("DiarizationTurn", UnknownMembers::Refuse,
                                       ArrayForm::EveryPosition, AbsentMembers::Null)
                              .required("startMs", &Turn::start_ms)
                              .required("endMs", &Turn::end_ms)
                              .required("speaker", &Turn::speaker);
    return r;
  }
};

// An optional member under the strict options. In the object form speaker may be absent, but the
// array form still needs its place: ["a"] is refused and ["a",null] reads. An empty speaker is
// written as null and not left out.
struct Segment {
  std::string id;
  std::optional<std::string> speaker;
  static const Record<Segment>& json_record() {
    static const auto r = Record<Segment>("WindowSegment", UnknownMembers::Refuse,
                                          ArrayForm::EveryPosition, AbsentMembers::Null)
                              .required("id", &Segment::id)
                              .optional("speaker", &Segment::speaker);
    return r;
  }
};

// Nests a list of records. Each turn is read through Turn's own record, so a fault inside it is
// reported in that record's words, for example "missing field `endMs`".
struct Result {
  std::string recording_id;
  std::vector<Turn> turns;
  static const Record<Result>& json_record() {
    static const auto r = Record<Result>("DiarizationResult", UnknownMembers::Refuse,
                                         ArrayForm::EveryPosition, AbsentMembers::Null)
                              .required("recordingId", &Result::recording_id)
                              .required("turns", &Result::turns);
    return r;
  }
};

// Order counts here and in the name table: read_identifier takes the number 1 as Quicknote, and
// the unknown-variant failure lists the names in this order.
enum class Origin { Dictation, Quicknote, Call };
// Ties each enumerator to its JSON name. The same table serves names::of and names::find, and
// matching is case-sensitive, so "Call" finds nothing.
constexpr auto name_table(names::Of<Origin>) {
  return names::table<Origin>(
      {{Origin::Dictation, "dictation"}, {Origin::Quicknote, "quicknote"}, {Origin::Call, "call"}});
}
// Gives one shared object by const reference. A test that wants other options has to copy it
// first, as EnumerationForms does.
const Enumeration<Origin>& json_enumeration(Tag<Origin>) {
  static const Enumeration<Origin> e("Origin");
  return e;
}

// Mixes required, optional and defaulted members under the default options: unknown members are
// skipped and empty optionals are left out when writing. The three required members come first,
// which is what allows the short array form ["n",1,"call"].
struct Note {
  std::string id;
  std::uint32_t schema = 0;
  Origin origin = Origin::Dictation;
  std::optional<std::int64_t> deleted_at;
  std::optional<std::string> title;
  std::string text;
  std::vector<std::string> tags;
  // Tree accepts any JSON value, so the values need no type of their own. The map sorts its keys,
  // and a repeated key keeps the later value.
  std::map<std::string, Tree> fields;
  static const Record<Note>& json_record() {
    static const auto r = Record<Note>("Note")
                              .required("id", &Note::id)
                              .required("schema", &Note::schema)
                              .required("origin", &Note::origin)
                              .optional("deleted_at", &Note::deleted_at)
                              .optional("title", &Note::title)
                              .defaulted("text", &Note::text)
                              .defaulted("tags", &Note::tags)
                              .defaulted("fields", &Note::fields);
    return r;
  }
};

// Both members use the rule that an empty container is not written. Reading turns an absent member
// back into an empty one, so a written value comes back the same.
struct Labels {
  std::vector<std::string> tags;
  std::map<std::string, Tree> extra;
  static const Record<Labels>& json_record() {
    static const auto r = Record<Labels>("Labels")
                              .unless_empty("tags", &Labels::tags)
                              .unless_empty("extra", &Labels::extra);
    return r;
  }
};

// The pair to held_failure below: the same record read from the text itself, where the failure
// text ends with a position.
template <class T>
std::string text_failure(std::string_view text) {
  try {
    from_text<T>(text);
  } catch (const Error& e) {
    return e.what();
  }
  return "read";
}
// Reads by way of the held form, so a record failure has no position. The text passed in must be
// well-formed for that to hold, since parse_held reports its own errors with one.
template <class T>
std::string held_failure(std::string_view text) {
  try {
    from_held<T>(parse_held(text));
  } catch (const Error& e) {
    return e.what();
  }
  return "read";
}

// One record under all the presence rules: the shortest object that reads, one with its members
// shuffled, and the ways each rule can fail.
TEST(Records, PresenceRules) {
  const Note n = from_text<Note>(R"({"id":"n","schema":1,"origin":"call"})");
  EXPECT_EQ(n.origin, Origin::Call);
  EXPECT_FALSE(n.title.has_value());
  EXPECT_EQ(n.text, "");
  EXPECT_TRUE(n.tags.empty());
  // Null is fine for the optional title, the order of members does not matter, and the unknown x
  // is skipped together with its nested value.
  const Note m = from_text<Note>(
      R"({"title":null,"deleted_at":5,"origin":"dictation","id":"n","schema":0,"x":{"y":[]}})");
  EXPECT_FALSE(m.title.has_value());
  EXPECT_EQ(m.deleted_at, 5);

  // A defaulted member may be absent but not null, as text, and fields show. A null still counts
  // as given: the second title is a duplicate at byte 57 although the first held no value. With
  // several required members absent, the first declared is named, so {"origin":"call"} reports id
  // and not schema.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {R"({"schema":1,"origin":"call"})", "missing field `id` at line 1 column 28"},
      {R"({"origin":"call"})", "missing field `id` at line 1 column 17"},
      {R"({"id":"n","schema":1,"origin":"call","text":null})",
       "invalid type: null, expected a string at line 1 column 48"},
      {R"({"id":"n","schema":1,"origin":"call","tags":[1]})",
       "invalid type: integer `1`, expected a string at line 1 column 46"},
      {R"({"id":"n","schema":1,"origin":"call","tags":{}})",
       "invalid type: map, expected a sequence at line 1 column 44"},
      {R"({"id":"n","schema":1,"origin":"call","title":null,"title":"t"})",
       "duplicate field `title` at line 1 column 57"},
      {R"({"id":"n","schema":-1,"origin":"call"})",
       "invalid value: integer `-1`, expected u32 at line 1 column 21"},
      {R"({"id":"n","schema":1,"origin":"Meeting"})",
       "unknown variant `Meeting`, expected one of `dictation`, `quicknote`, `call` at line 1 "
       "column 39"},
      {R"({"id":"n","schema":1,"origin":2})",
       "invalid type: integer `2`, expected string or map at line 1 column 31"},
      {R"({"id":"n","schema":1,"origin":"call"} x)", "trailing characters at line 1 column 39"},
      {"null", "invalid type: null, expected struct Note at line 1 column 4"},
      {R"({"id":"n","schema":1,"origin":"call","fields":null})",
       "invalid type: null, expected a map at line 1 column 50"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(text_failure<Note>(text), expected) << text;
}

TEST(Records, UnlessEmptyMembersReadAbsentAsEmptyAndAreLeftOutWhileEmpty) {
  const Labels absent = from_text<Labels>(R"({})");
  EXPECT_TRUE(absent.tags.empty() && absent.extra.empty());
  // Empty and null are kept apart: only an absent member stands for an empty container.
  EXPECT_EQ(held_failure<Labels>(R"({"tags":null})"), "invalid type: null, expected a sequence");
  EXPECT_EQ(held_failure<Labels>(R"({"extra":null})"), "invalid type: null, expected a map");
  EXPECT_EQ(Labels::json_record().to_text(Labels{}), "{}");
  EXPECT_EQ(Labels::json_record().to_text(Labels{{"a"}, {}}), R"({"tags":["a"]})");
  const Labels both = from_text<Labels>(R"({"extra":{"k":1.0},"tags":["x","y"]})");
  // The text was read with extra first, yet it is written in declaration order. The 1.0 also keeps
  // its fraction, because the tree remembers that it was not an integer.
  EXPECT_EQ(Labels::json_record().to_text(both), R"({"tags":["x","y"],"extra":{"k":1.0}})");
  EXPECT_TRUE(equal(Labels::json_record().to_tree(both),
                    parse_tree(R"({"extra":{"k":1.0},"tags":["x","y"]})")));
}

TEST(Records, FieldsHoldAnyValueSortedWithLaterDuplicate) {
  const Note n = from_text<Note>(
      R"({"id":"n","schema":1,"origin":"call","fields":{"b":1,"a":[1.0,{"d":1,"c":2}],"b":2}})");
  // Sorting reaches into nested objects, so {"d":1,"c":2} comes out with c first, while the list
  // keeps its order. The repeated b is written once, with its later value 2.
  Writer w;
  write_value(w, n.fields);
  EXPECT_EQ(w.text(), R"({"a":[1.0,{"c":2,"d":1}],"b":2})");
}

// An enumeration reads from a plain string or from an object with exactly one key, whose value
// must be null or an empty object. No key, two keys, or any other value is refused.
TEST(Records, EnumerationForms) {
  auto origin = [](const char* text) { return from_text<Note>(text).origin; };
  EXPECT_EQ(origin(R"({"id":"n","schema":1,"origin":{"call":null}})"), Origin::Call);
  EXPECT_EQ(origin(R"({"id":"n","schema":1,"origin":{"quicknote":{}}})"), Origin::Quicknote);
  EXPECT_EQ(held_failure<Note>(R"({"id":"n","schema":1,"origin":{}})"),
            "invalid value: map, expected map with a single key");
  EXPECT_EQ(held_failure<Note>(R"({"id":"n","schema":1,"origin":{"call":null,"dictation":null}})"),
            "invalid value: map, expected map with a single key");
  EXPECT_EQ(held_failure<Note>(R"({"id":"n","schema":1,"origin":{"call":1}})"),
            "invalid type: integer `1`, expected unit");
  EXPECT_EQ(held_failure<Note>(R"({"id":"n","schema":1,"origin":{"call":{"a":1}}})"),
            "invalid type: map, expected unit");
  EXPECT_EQ(held_failure<Note>(R"({"id":"n","schema":1,"origin":{"note":null}})"),
            "unknown variant `note`, expected one of `dictation`, `quicknote`, `call`");
  EXPECT_EQ(held_failure<Note>(R"({"id":"n","schema":1,"origin":["call"]})"),
            "invalid type: sequence, expected string or map");
  // auto makes a copy, so turning the option off leaves the shared enumeration as it was for other
  // reads. With it off, {"call":{}} is refused and only null would do as the value.
  auto null_only = json_enumeration(Tag<Origin>{});
  null_only.empty_object_as_unit(false);
  const Held empty_value = parse_held(R"({"call":{}})");
  HeldReader empty_reader(empty_value);
  try {
    null_only.read(empty_reader, empty_reader.value());
    ADD_FAILURE();
  } catch (const Error& err) {
    EXPECT_STREQ(err.what(), "invalid type: map, expected unit");
  }
  const auto& e = json_enumeration(Tag<Origin>{});
  EXPECT_EQ(names::of(Origin::Quicknote), "quicknote");
  EXPECT_EQ(names::find<Origin>("call"), Origin::Call);
  EXPECT_FALSE(names::find<Origin>("Call").has_value());
  // read_identifier also takes a number as an index into the variants: 1 is Quicknote, and 3 is
  // just past the end. An ordinary read of origin refuses numbers, as PresenceRules shows.
  const Held one = parse_held("1");
  HeldReader index(one);
  EXPECT_EQ(e.read_identifier(index, index.value()), Origin::Quicknote);
  const Held three = parse_held("3");
  HeldReader bad_index(three);
  try {
    e.read_identifier(bad_index, bad_index.value());
    ADD_FAILURE();
  } catch (const Error& err) {
    EXPECT_STREQ(err.what(), "invalid value: integer `3`, expected variant index 0 <= i < 3");
  }
}

// Strict records name the members they would have taken: two are joined with "or", three are
// listed after "one of". The check happens at the key, so sampleRate fails at its closing quote,
// byte 53, before its value is read.
TEST(Records, UnknownMembersRefusedOrSkipped) {
  EXPECT_EQ(text_failure<Turn>(R"({"startMs":1,"endMs":2,"speaker":"spk-1","sampleRate":16000})"),
            "unknown field `sampleRate`, expected one of `startMs`, `endMs`, `speaker` at line 1 "
            "column 53");
  EXPECT_EQ(held_failure<Turn>(R"({"StartMs":1})"),
            "unknown field `StartMs`, expected one of `startMs`, `endMs`, `speaker`");
  EXPECT_EQ(held_failure<Segment>(R"({"id":"a","x":1})"),
            "unknown field `x`, expected `id` or `speaker`");
  EXPECT_EQ(held_failure<Turn>(R"({"startMs":1,"endMs":2,"speaker":null})"),
            "invalid type: null, expected a string");
  // The duplicate is found while members are still being read, ahead of the check for missing
  // ones, so the absent endMs is not mentioned.
  EXPECT_EQ(held_failure<Turn>(R"({"startMs":1,"startMs":1})"), "duplicate field `startMs`");
  EXPECT_EQ(held_failure<Result>(R"({"recordingId":"r","turns":[{"startMs":1}]})"),
            "missing field `endMs`");
  EXPECT_EQ(held_failure<Result>(R"({"recordingId":"r","turns":[5]})"),
            "invalid type: integer `5`, expected struct DiarizationTurn");
}

// In array form a value's position selects its member, following declaration order. Each style of
// record is tried with too few, too many and just enough elements.
TEST(Records, ArrayForms) {
  const Turn t = from_text<Turn>(R"([1,2,"spk-1"])");
  EXPECT_EQ(t.end_ms, 2u);
  EXPECT_EQ(held_failure<Turn>(R"([1,2])"),
            "invalid length 2, expected struct DiarizationTurn with 3 elements");
  // The held array already knows its length, so four elements are reported as such. The text
  // reader stops after the third and finds the 4 at byte 10 where the closing bracket is due,
  // which gives a different text for the same input.
  EXPECT_EQ(held_failure<Turn>(R"([1,2,"s",4])"),
            "invalid length 4, expected 3 elements in sequence");
  EXPECT_EQ(text_failure<Turn>(R"([1,2,"s",4])"), "trailing characters at line 1 column 10");
  EXPECT_EQ(held_failure<Segment>(R"(["a"])"),
            "invalid length 1, expected struct WindowSegment with 2 elements");
  EXPECT_EQ(from_text<Segment>(R"(["a",null])").speaker, std::nullopt);

  // Trailing optional and defaulted members may be left out of a note's array form.
  const Note n = from_text<Note>(R"(["n",1,"call"])");
  EXPECT_EQ(n.id, "n");
  EXPECT_TRUE(n.tags.empty());
  const Note m = from_text<Note>(R"(["n",1,"call",null,"t","body",["x"]])");
  EXPECT_EQ(m.title, "t");
  EXPECT_EQ(m.tags, std::vector<std::string>{"x"});
  // Only members after the third may be left out, because origin in third place is required. The
  // failure gives the full count of 8 and not the smallest number that would read.
  EXPECT_EQ(held_failure<Note>(R"(["n",1])"),
            "invalid length 2, expected struct Note with 8 elements");
  EXPECT_EQ(held_failure<Note>(R"(["n",1,"call",null,null,"",[],{},9])"),
            "invalid length 9, expected 8 elements in sequence");

  // A local type with no json_record. Its record is used by calling read on it directly, and
  // ArrayForm::Refused makes an array fail even though its one element would fit.
  struct NoArray {
    std::string a;
  };
  static const auto no_array = Record<NoArray>("NoArray", UnknownMembers::Skip, ArrayForm::Refused)
                                   .required("a", &NoArray::a);
  const Held array = parse_held(R"(["x"])");
  HeldReader r(array);
  EXPECT_THROW(no_array.read(r), Error);
}

TEST(Records, ConsumingHeldReaderMovesStrings) {
  Held held = parse_held(R"({"recordingId":"rec-1","turns":[[0,10,"spk-1"]]})");
  const Result copied = from_held<Result>(held);  // const: copies
  // Has to stay ahead of the move below: it proves that the const read left the source whole, and
  // afterwards held may have been emptied.
  EXPECT_EQ(held.find("recordingId")->string, "rec-1");
  const Result moved = from_held<Result>(std::move(held));
  EXPECT_EQ(moved.recording_id, copied.recording_id);
  ASSERT_EQ(moved.turns.size(), 1u);
  EXPECT_EQ(moved.turns[0].speaker, "spk-1");
  // Duplicates are still refused when the source is consumed; otherwise a member could be read and
  // moved from twice.
  Held twice = parse_held(R"({"recordingId":"a","recordingId":"b","turns":[]})");
  EXPECT_THROW(from_held<Result>(std::move(twice)), Error);
}

// A tree keeps one value per key, so the earlier title is gone before the record is read. The same
// text fails as a duplicate through from_text.
TEST(Records, TreeReaderSeesTheLaterDuplicate) {
  const Tree tree = parse_tree(R"({"id":"n","schema":1,"origin":"call","title":null,"title":"t"})");
  const Note n = from_tree<Note>(tree);
  EXPECT_EQ(n.title, "t");
  try {
    from_tree<Turn>(parse_tree(R"([1,2,"s",4])"));
    ADD_FAILURE();
  } catch (const Error& e) {
    // The third wording for a too long array, after those of the held and text readers in
    // ArrayForms. Like the held reader, the tree reader has no position to give.
    EXPECT_STREQ(e.what(), "invalid length 4, expected fewer elements in array");
    EXPECT_FALSE(e.position().has_value());
  }
  try {
    from_tree<Note>(parse_tree(R"({"id":"n","schema":1.0,"origin":"call"})"));
    ADD_FAILURE();
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "invalid type: floating point `1.0`, expected u32");
  }
}

TEST(Records, OptionalNotNullAndCustomFields) {
  struct Entity {
    std::optional<std::string> id;
    std::int64_t revision = 0;
    bool upper = false;
  };
  // optional_not_null lets id be absent but refuses a null, unlike optional. name is bound to no
  // member: its function receives the reader, the current token and the entity, and stores
  // whatever it derives.
  static const auto record =
      Record<Entity>("Entity")
          .optional_not_null("id", &Entity::id)
          .defaulted("revision", &Entity::revision)
          .field("name", Presence::Required, [](Reader& r, const Token& t, Entity& e) {
            // The text is read into a local and only the derived flag is kept. The empty check
            // comes first so that name[0] is looked at only when there is a first character.
            std::string name;
            read_value(r, t, name);
            e.upper = !name.empty() && name[0] >= 'A' && name[0] <= 'Z';
          });
  const Held ann = parse_held(R"({"name":"Ann"})");
  HeldReader ok(ann);
  const Entity e = record.read(ok);
  EXPECT_FALSE(e.id.has_value());
  EXPECT_TRUE(e.upper);
  const Held with_null = parse_held(R"({"id":null,"name":"a"})");
  HeldReader null_id(with_null);
  try {
    record.read(null_id);
    ADD_FAILURE();
  } catch (const Error& err) {
    EXPECT_STREQ(err.what(), "invalid type: null, expected a string");
  }
  // A custom field takes part in the presence check too, so a missing name is a failure although
  // no member would stay unset.
  const Held without_name = parse_held(R"({"id":"x"})");
  HeldReader missing(without_name);
  EXPECT_THROW(record.read(missing), Error);
}

// Pair has no json_record, so nothing can be found from the type alone; the record is handed to
// read_list and write_list instead. The last case shows that a fault in a later element fails the
// whole read.
TEST(Records, ListsOfARecordDeclaredElsewhere) {
  struct Pair {
    std::string a;
  };
  static const auto pair = Record<Pair>("Pair").required("a", &Pair::a);
  const Held held = parse_held(R"([{"a":"x"},{"a":"y"}])");
  HeldReader r(held);
  std::vector<Pair> pairs;
  read_list(r, r.value(), pairs, pair);
  ASSERT_EQ(pairs.size(), 2u);
  EXPECT_EQ(pairs[1].a, "y");
  Writer w;
  write_list(w, pairs, pair);
  EXPECT_EQ(w.text(), R"([{"a":"x"},{"a":"y"}])");
  const Held bad = parse_held(R"([{"a":"x"},{}])");
  HeldReader rb(bad);
  EXPECT_THROW(read_list(rb, rb.value(), pairs, pair), Error);
}

TEST(Records, ListMemberOfARecordDeclaredElsewhere) {
  struct Pair {
    std::string a;
  };
  struct Pairs {
    std::vector<Pair> items;
  };
  // Declared before pairs, because the list member of that record is built from it.
  static const auto pair = Record<Pair>("Pair").required("a", &Pair::a);
  static const auto pairs = Record<Pairs>("Pairs").list("items", &Pairs::items, pair);
  const Pairs read = pairs.from_text(R"({"items":[{"a":"x"},{"a":"y"}]})");
  ASSERT_EQ(read.items.size(), 2u);
  EXPECT_EQ(read.items[1].a, "y");
  EXPECT_EQ(pairs.to_text(read), R"({"items":[{"a":"x"},{"a":"y"}]})");
  // The empty object shows that a member added with list is required. The last case places the
  // fault inside the element: the 1 is byte 16 of the whole text, not of the inner object.
  const struct {
    const char* text;
    const char* failure;
  } refused[] = {
      {R"({})", "missing field `items` at line 1 column 2"},
      {R"({"items":{}})", "invalid type: map, expected a sequence at line 1 column 9"},
      {R"({"items":[{"a":1}]})",
       "invalid type: integer `1`, expected a string at line 1 column 16"},
  };
  for (const auto& c : refused) {
    try {
      pairs.from_text(c.text);
      ADD_FAILURE() << c.text;
    } catch (const Error& e) {
      EXPECT_STREQ(e.what(), c.failure) << c.text;
    }
  }
}

// Text follows declaration order and a tree sorts its keys, so the same note comes out in two
// orders.
TEST(Records, WritersInDeclarationOrder) {
  Result r{"rec-1", {{0, 1500, "spk-1"}, {1500, 3000, "spk-2"}}};
  EXPECT_EQ(Result::json_record().to_text(r),
            R"({"recordingId":"rec-1","turns":[{"startMs":0,"endMs":1500,"speaker":"spk-1"},)"
            R"({"startMs":1500,"endMs":3000,"speaker":"spk-2"}]})");
  EXPECT_EQ(Segment::json_record().to_text(Segment{"s", std::nullopt}),
            R"({"id":"s","speaker":null})");
  // title and deleted_at are empty optionals and are left out, while the defaulted text, tags and
  // fields are written even though they are empty.
  Note n;
  n.id = "n";
  n.schema = 1;
  n.origin = Origin::Quicknote;
  EXPECT_EQ(Note::json_record().to_text(n),
            R"({"id":"n","schema":1,"origin":"quicknote","text":"","tags":[],"fields":{}})");
  EXPECT_EQ(write_compact(Note::json_record().to_tree(n)),
            R"({"fields":{},"id":"n","origin":"quicknote","schema":1,"tags":[],"text":""})");
}

TEST(Records, TreeHoldsTheF32ValueItself) {
  // Text keeps the short 32-bit form; a tree holds doubles, so an f32 member arrives there as
  // the double it converts to, as nlohmann's own conversion of a float gives it.
  struct Gain {
    float level = 0;
    std::vector<float> steps;
    static const Record<Gain>& json_record() {
      static const auto r =
          Record<Gain>("Gain").required("level", &Gain::level).required("steps", &Gain::steps);
      return r;
    }
  };
  // 16777216 is 2 to the 24th and exact in both widths, so it looks the same in either output.
  // 0.9f and 0.1f are not exact, so the tree prints them with the longer digits of the converted
  // double.
  const Gain g{0.9f, {0.1f, 16777216.0f}};
  EXPECT_EQ(Gain::json_record().to_text(g), R"({"level":0.9,"steps":[0.1,16777216.0]})");
  const Tree t = Gain::json_record().to_tree(g);
  // Compared with the converted float and not with 0.9, which is a different double and would not
  // be equal.
  EXPECT_EQ(t["level"].get<double>(), static_cast<double>(0.9f));
  EXPECT_EQ(t["steps"][0].get<double>(), static_cast<double>(0.1f));
  EXPECT_TRUE(equal(t, Tree{{"level", 0.9f}, {"steps", {0.1f, 16777216.0f}}}));
  EXPECT_EQ(write_compact(t),
            R"({"level":0.8999999761581421,"steps":[0.10000000149011612,16777216.0]})");
}

}  // namespace
}  // namespace quendrile::json
