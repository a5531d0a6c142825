// Validation and derived values of a note.
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "core/note/note.h"
#include "core/note/validate.h"

namespace quendrile::note {
namespace {

// Builds a note that breaks none of the rules as long as its text is not blank: a Quicknote needs
// no consent record, and it carries no audio whose hash could be missing. Cases start from it and
// change one thing.
Note text_note(std::string text) {
  Note note;
  note.id = "n1";
  note.origin = Origin::Quicknote;
  note.text = std::move(text);
  return note;
}

// The parameter order differs from the record's: duration comes before t0 here, while AudioChunk
// takes t0 first. chunk("a", "h", 1000, 5000) therefore lasts 1000 and starts at 5000.
AudioChunk chunk(std::string key, std::string sha256, std::uint64_t duration = 0,
                 std::uint64_t t0 = 0) {
  return AudioChunk{std::move(key), std::move(sha256), 10, t0, duration, "audio/mp4"};
}

// Pins which rule wins when a note breaks several: an unknown schema is reported before missing
// consent, and missing consent before emptiness. Schema 0 passes, as does the default one; 2 and
// above are refused.
TEST(Validate, AcceptsAndRefusesInRuleOrder) {
  struct Case {
    const char* name;
    Note note;
    std::optional<NoteError> error;
  };
  // Takes the note by value, so the change lands on a copy and `plain` stays the same for the rows
  // that follow.
  auto with = [](Note n, auto change) {
    change(n);
    return n;
  };
  const Note plain = text_note("hello");
  const Case cases[] = {
      {"text", plain, std::nullopt},
      {"single full stop", text_note("."), std::nullopt},
      {"schema 0", with(plain, [](Note& n) { n.schema = 0; }), std::nullopt},
      {"schema 2", with(plain, [](Note& n) { n.schema = 2; }),
       NoteError{NoteError::UnknownSchema{2, 1}}},
      {"schema max", with(plain, [](Note& n) { n.schema = 4294967295u; }),
       NoteError{NoteError::UnknownSchema{4294967295u, 1}}},
      {"meeting schema 2 without consent",
       with(plain,
            [](Note& n) {
              // Breaks the schema rule and the consent rule at once; only the schema may be
              // reported.
              n.schema = 2;
              n.origin = Origin::Meeting;
            }),
       NoteError{NoteError::UnknownSchema{2, 1}}},
      {"call without consent", with(plain, [](Note& n) { n.origin = Origin::Call; }),
       NoteError{NoteError::ConsentRequired{Origin::Call}}},
      {"meeting without consent", with(plain, [](Note& n) { n.origin = Origin::Meeting; }),
       NoteError{NoteError::ConsentRequired{Origin::Meeting}}},
      {"ambient without consent", with(plain, [](Note& n) { n.origin = Origin::Ambient; }),
       NoteError{NoteError::ConsentRequired{Origin::Ambient}}},
      {"call with an empty consent record",
       with(plain,
            [](Note& n) {
              n.origin = Origin::Call;
              // A record with all members at their defaults is enough: the rule asks whether a
              // consent record exists, not what it says.
              n.meta.consent.push_back(Consent{});
            }),
       std::nullopt},
      {"consent before emptiness", with(text_note(""), [](Note& n) { n.origin = Origin::Ambient; }),
       NoteError{NoteError::ConsentRequired{Origin::Ambient}}},
      {"every other origin without consent",
       with(plain, [](Note& n) { n.origin = Origin::MobileCapture; }), std::nullopt},
      {"audio with hash, nothing else",
       with(text_note(""), [](Note& n) { n.audio = {chunk("k1", "abc")}; }), std::nullopt},
      {"second chunk hash blank",
       with(text_note(""),
            [](Note& n) {
              // The first chunk is in order, so the check has to walk the whole list. A hash made
              // of spaces counts as missing, and the error names the chunk by its key.
              n.audio = {chunk("k1", "abc"), chunk("k2", "   ")};
            }),
       NoteError{NoteError::AudioChunkWithoutHash{"k2"}}},
      {"second chunk hash no-break space",
       with(text_note(""),
            [](Note& n) {
              // The no-break space lies outside ASCII, so a blank test that knows only ASCII
              // spaces would let this hash through.
              n.audio = {chunk("k1", "abc"), chunk("k2", "\u00A0")};
            }),
       NoteError{NoteError::AudioChunkWithoutHash{"k2"}}},
      {"first blank hash is named",
       with(text_note("body"),
            [](Note& n) {
              // Both hashes are blank and the first in list order is named. The body text does not
              // make up for a missing hash.
              n.audio = {chunk("k1", ""), chunk("k2", " ")};
            }),
       NoteError{NoteError::AudioChunkWithoutHash{"k1"}}},
      {"transcript with an empty segment",
       with(text_note(""), [](Note& n) { n.transcript = {Segment{}}; }), std::nullopt},
      {"blank text", with(text_note(" \n\u3000 "), [](Note& n) { n.title = "a title"; }),
       NoteError{NoteError::Empty{}}},
      {"empty text", text_note(""), NoteError{NoteError::Empty{}}},
  };
  // Equality covers the payload too, so a row fails when the right rule reports the wrong key,
  // origin or schema number.
  for (const Case& c : cases) EXPECT_EQ(validate(c.note), c.error) << c.name;
}

TEST(Validate, MessagesAreExact) {
  using Unknown = NoteError::UnknownSchema;
  // The extra parentheses are needed: the preprocessor does not treat braces as grouping, so the
  // comma inside them would split the macro argument. The number is the largest 32-bit value and
  // has to print unsigned.
  EXPECT_EQ((NoteError{Unknown{4294967295u, 1}}.message()),
            "노트 스키마 v4294967295 를 이 빌드(v1)는 모른다");
  // The origin appears as its name text, the same one OriginTexts checks.
  EXPECT_EQ(NoteError{NoteError::ConsentRequired{Origin::Call}}.message(),
            "call 노트는 동의 기록 없이 만들 수 없다");
  EXPECT_EQ(NoteError{NoteError::ConsentRequired{Origin::Ambient}}.message(),
            "ambient 노트는 동의 기록 없이 만들 수 없다");
  EXPECT_EQ(NoteError{NoteError::AudioChunkWithoutHash{"recordings/rec-1/recording.m4a"}}.message(),
            "오디오 청크 recordings/rec-1/recording.m4a 에 해시가 없다");
  EXPECT_EQ(
      NoteError{NoteError::Empty{}}.message(),
      "\xEB\xB9\x88 \xEB\x85\xB8\xED\x8A\xB8 \xE2\x80\x94 "
      "\xEC\x98\xA4\xEB\x94\x94\xEC\x98\xA4\xC2\xB7\xEC\xA0\x84\xEC\x82\xAC\xC2\xB7"
      "\xEB\xB3\xB8\xEB\xAC\xB8\xEC\x9D\xB4 \xEB\xAA\xA8\xEB\x91\x90 \xEC\x97\x86\xEB\x8B\xA4");
}

TEST(NoteValues, DurationIsAPlainSumThatSaturates) {
  Note note = text_note("x");
  EXPECT_EQ(duration_ms(note), 0u);
  // The chunks overlap or leave gaps according to t0, which plays no part: 1000 + 2500 gives 3500.
  note.audio = {chunk("a", "h", 1000, 5000), chunk("b", "h", 2500, 0)};
  EXPECT_EQ(duration_ms(note), 3500u);
  constexpr auto kMax = std::numeric_limits<std::uint64_t>::max();
  // Reaches the maximum exactly, without overflow: (max - 1) + 1.
  note.audio = {chunk("a", "h", kMax - 1), chunk("b", "h", 1)};
  EXPECT_EQ(duration_ms(note), kMax);
  // Five more would wrap an unchecked sum round to 4; the result has to stay at the maximum.
  note.audio.push_back(chunk("c", "h", 5));
  EXPECT_EQ(duration_ms(note), kMax);
}

// Segment texts are trimmed, blank ones dropped and the rest joined with one space. Without a
// transcript the result is empty; the note's own text is not used instead.
TEST(NoteValues, TextFromTranscript) {
  Note note = text_note("body");
  EXPECT_EQ(text_from_transcript(note), "");
  auto seg = [](std::string text) {
    Segment s;
    s.text = std::move(text);
    // Set on every segment, so a speaker name leaking into the joined text would fail each
    // comparison below.
    s.speaker = "ignored";
    return s;
  };
  // The blank middle segment must not leave a second space between the two words.
  note.transcript = {seg(" Hello "), seg("   "), seg("world")};
  EXPECT_EQ(text_from_transcript(note), "Hello world");
  // Trimming includes the ideographic space and the line break at the ends, but the double space
  // inside the first text is kept.
  note.transcript = {seg("\u3000a  b\n"), seg(""), seg("\tc")};
  EXPECT_EQ(text_from_transcript(note), "a  b c");
  note.transcript = {seg(" "), seg("\u00A0")};
  EXPECT_EQ(text_from_transcript(note), "");
}

TEST(NoteValues, IsDerived) {
  Note note = text_note("x");
  EXPECT_FALSE(is_derived(note));
  note.links = {Link{Link::MergedFrom{"a"}}};
  EXPECT_FALSE(is_derived(note));
  // The deciding link is second, so the whole list has to be searched. A MergedFrom link alone
  // does not count as derived.
  note.links = {Link{Link::SamePerson{"p"}}, Link{Link::DerivedFrom{"a", "weekly"}}};
  EXPECT_TRUE(is_derived(note));
}

TEST(NoteValues, OriginTexts) {
  // Listed in the order of the enumerators, since the loop below turns an index into an Origin. A
  // new or moved origin has to be entered here at the same position.
  const char* texts[] = {"dictation", "quicknote",   "mobile_capture", "call",   "meeting",
                         "ambient",   "translation", "import",         "derived"};
  // Stops the test on a length mismatch, before the loop could cast an index that has no
  // enumerator.
  ASSERT_EQ(names::count<Origin>, std::size(texts));
  for (std::size_t i = 0; i < std::size(texts); ++i) {
    EXPECT_EQ(names::of(static_cast<Origin>(i)), texts[i]);
    EXPECT_EQ(names::find<Origin>(texts[i]), static_cast<Origin>(i));
  }
  // Lookup is exact, including case, and an unknown word gives nothing instead of a default
  // origin.
  EXPECT_EQ(names::find<Origin>("Meeting"), std::nullopt);
  EXPECT_EQ(names::find<Origin>("note"), std::nullopt);
}

}  // namespace
}  // namespace quendrile::note
