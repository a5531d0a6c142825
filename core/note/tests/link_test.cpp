// JSON form of note links, and the lenient reading of stored link rows.
#include "core/note/link.h"

#include <gtest/gtest.h>

#include <deque>
#include <stdexcept>
#include <string>

#include "core/note/link_rows.h"
#include "core/note/tests/json_test_support.h"

namespace quendrile::note {
namespace {

using testing::failure_of;
using testing::kNoError;

// The complete failure text for the one unknown kind in the table below. Kind names are
// case-sensitive, so `Project` is refused although `project` exists.
constexpr const char* kKinds =
    "unknown variant `Project`, expected one of `derived_from`, `merged_from`, `same_person`, "
    "`project`";

TEST(LinkJson, ReadsEveryKindAndForm) {
  struct Case {
    const char* input;
    Link link;
  };
  // Objects may list members in any order, and members the kind does not use are dropped:
  // `merged_from` with a template equals one without. Empty strings are accepted. In the array
  // form the kind comes first and its members follow by position, so ["derived_from","a","weekly"]
  // sets the note id, then the template.
  const Case cases[] = {
      {R"({"kind":"same_person","person":"p"})", Link{Link::SamePerson{"p"}}},
      {R"({"person":"p","kind":"same_person"})", Link{Link::SamePerson{"p"}}},
      {R"({"note_id":"a","kind":"derived_from","template":"weekly"})",
       Link{Link::DerivedFrom{"a", "weekly"}}},
      {R"({"kind":"merged_from","note_id":"a","template":"t"})", Link{Link::MergedFrom{"a"}}},
      {R"({"kind":"project","project":""})", Link{Link::Project{""}}},
      {R"({"kind":"project","person":"x","project":"x","x":[{"y":null}]})",
       Link{Link::Project{"x"}}},
      {R"(["derived_from","a","weekly"])", Link{Link::DerivedFrom{"a", "weekly"}}},
      {R"(["project","b"])", Link{Link::Project{"b"}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Link::from_json(c.input), c.link) << c.input;
    // The same text read by way of a tree has to give the same link, which keeps the two readers
    // from drifting apart.
    EXPECT_EQ(json::from_tree<Link>(json::parse_tree(c.input)), c.link) << c.input;
  }
}

TEST(LinkJson, RefusesBrokenLinks) {
  // When several members are absent, the first in member order is named: `derived_from` alone
  // reports `note_id`, not `template`. An empty array lacks its first element, the kind, and so
  // fails like an object without `kind`. A repeated key is refused even when both values are
  // equal.
  const std::pair<const char*, const char*> cases[] = {
      {R"({"kind":"derived_from","note_id":"a"})", "missing field `template`"},
      {R"({"kind":"derived_from"})", "missing field `note_id`"},
      {R"({"note_id":"a","template":"t"})", "missing field `kind`"},
      {R"({"kind":"Project","project":"x"})", kKinds},
      {R"({"kind":7,"project":"x"})", "invalid type: integer `7`, expected variant identifier"},
      {R"({"kind":"project","project":null})", "invalid type: null, expected a string"},
      {R"({"kind":"project","project":7})", "invalid type: integer `7`, expected a string"},
      {R"({"kind":"project","kind":"project","project":"x"})", "duplicate field `kind`"},
      {R"({"kind":"project","project":"x","project":"y"})", "duplicate field `project`"},
      {R"([])", "missing field `kind`"},
      {R"(null)", "invalid type: null, expected internally tagged enum Link"},
      {R"("derived_from")",
       "invalid type: string \"derived_from\", expected internally tagged enum Link"},
      {R"(5)", "invalid type: integer `5`, expected internally tagged enum Link"},
  };
  for (const auto& [text, failure] : cases) {
    const char* input = text;  // a lambda cannot capture a structured binding under clang 14
    EXPECT_EQ(failure_of([&] { Link::from_json(input); }), failure) << input;
  }
  // Array forms of the wrong length.
  for (const char* input :
       {R"(["project"])", R"(["project","a","b"])", R"(["derived_from","a"])"}) {
    // Only the shared part of the message is compared here. The check against kNoError comes first
    // so that a link read without failure shows up as just that.
    const std::string failure = failure_of([&] { Link::from_json(input); });
    EXPECT_NE(failure, kNoError) << input;
    EXPECT_NE(failure.find("invalid length"), std::string::npos) << input << ": " << failure;
  }
}

TEST(LinkJson, TreeReaderTakesTheLaterDuplicate) {
  // The text reader refuses this input with a duplicate field failure. Parsing to a tree first
  // leaves one value per key, so the link reader has no duplicate to find.
  const char* text = R"({"kind":"project","kind":"project","project":"x"})";
  EXPECT_EQ(json::from_tree<Link>(json::parse_tree(text)), Link{Link::Project{"x"}});
}

TEST(LinkJson, FromJsonTakesOneWholeLink) {
  EXPECT_EQ(failure_of([] { Link::from_json(" {\"kind\":\"project\",\"project\":\"x\"}\n\r\t "); }),
            kNoError);
  EXPECT_EQ(failure_of([] { Link::from_json(R"({"kind":"project","project":"x"}x)"); }),
            "trailing characters");
  EXPECT_EQ(
      failure_of([] {
        Link::from_json(R"({"kind":"project","project":"x"}{"kind":"project","project":"x"})");
      }),
      "trailing characters");
  // A failure inside the gathered members is positioned at the end of the link.
  try {
    Link::from_json("{\"kind\":\"derived_from\",\n\"note_id\":\"a\"}");
    // Without this, a read that wrongly succeeds would skip the handler and the test would pass
    // with nothing checked.
    FAIL();
  } catch (const json::Error& e) {
    ASSERT_TRUE(e.position().has_value());
    EXPECT_EQ(e.position()->line, 2u);
    EXPECT_EQ(e.detail(), "missing field `template`");
  }
}

TEST(LinkJson, WritersPutKindFirst) {
  const std::pair<Link, const char*> cases[] = {
      {Link{Link::DerivedFrom{"a", "weekly"}},
       R"({"kind":"derived_from","note_id":"a","template":"weekly"})"},
      {Link{Link::MergedFrom{"b"}}, R"({"kind":"merged_from","note_id":"b"})"},
      {Link{Link::SamePerson{"p"}}, R"({"kind":"same_person","person":"p"})"},
      {Link{Link::Project{""}}, R"({"kind":"project","project":""})"},
  };
  for (const auto& [link, text] : cases) {
    EXPECT_EQ(to_json(link), text);
    // Trees are written with sorted keys, yet the same text is expected, because `kind` sorts
    // before `note_id`, `person`, `project` and `template`. A new member that sorts before `kind`
    // would make the two writers differ.
    EXPECT_EQ(json::write_compact(to_tree(link)), text);
    EXPECT_EQ(Link::from_json(text), link);
  }
}

TEST(LinkJson, Equality) {
  const Link t1{Link::DerivedFrom{"a", "t1"}};
  const Link t2{Link::DerivedFrom{"a", "t2"}};
  // Same note id, different kind: the kind alone must make two links unequal, even with an empty
  // template on the other side.
  const Link merged{Link::MergedFrom{"a"}};
  const Link derived{Link::DerivedFrom{"a", ""}};
  EXPECT_NE(t1, t2);
  EXPECT_NE(merged, derived);
  const Link a{Link::Project{"a"}};
  const Link b{Link::SamePerson{"b"}};
  // Lists of links compare in order, so swapping two links makes a different list.
  EXPECT_NE((std::vector<Link>{a, b}), (std::vector<Link>{b, a}));
  EXPECT_EQ((std::vector<Link>{a, b}), (std::vector<Link>{a, b}));
}

// One bad element fails the whole list, unlike stored rows, which are skipped one by one in the
// tests below. Object and array forms may be mixed within a list.
TEST(LinkJson, ListFailsAsAWhole) {
  EXPECT_EQ(json::from_text<std::vector<Link>>(
                R"([{"kind":"project","project":"x"},["merged_from","y"]])")
                .size(),
            2u);
  EXPECT_EQ(failure_of([] {
              json::from_text<std::vector<Link>>(R"([{"kind":"project","project":"x"},null])");
            }),
            "invalid type: null, expected internally tagged enum Link");
}

// Rows of the link table as the store gives them.
class FakeRows : public RowSource {
 public:
  // One answer of next(): a value to hand out or, with `error` set, an exception, in which case
  // `value` is ignored.
  struct Step {
    bool error = false;
    RowValue value;
  };
  explicit FakeRows(std::deque<Step> steps) : steps_(std::move(steps)) {}
  // The call is counted before anything else, so the failing call and the one that reports the end
  // are included in `calls`. The step is moved out before pop_front, which destroys the front
  // element.
  std::optional<RowValue> next() override {
    ++calls;
    if (steps_.empty()) return std::nullopt;
    Step step = std::move(steps_.front());
    steps_.pop_front();
    if (step.error) throw std::runtime_error("disk I/O error");
    return step.value;
  }
  int calls = 0;

 private:
  std::deque<Step> steps_;
};

FakeRows::Step text_row(std::string text) {
  return {false, {RowValue::Type::Text, std::move(text)}};
}
// Builds rows of the other column types. The bytes stay empty unless given; the blob row below
// fills them with a valid link to show that the type alone rules it out.
FakeRows::Step typed_row(RowValue::Type type, std::string bytes = "") {
  return {false, {type, std::move(bytes)}};
}

TEST(LinkRows, SkipsUnreadableRows) {
  // Ten rows, of which only the first and the last give a link. The row with the \xFF byte is an
  // ordinary literal because a raw string would keep the escape as four plain characters; that
  // byte is never valid UTF-8.
  FakeRows rows({
      text_row(R"({"kind":"project","project":"p1"})"),
      typed_row(RowValue::Type::Null),
      text_row("not json"),
      typed_row(RowValue::Type::Integer),
      typed_row(RowValue::Type::Real),
      typed_row(RowValue::Type::Blob, R"({"kind":"project","project":"blob"})"),
      text_row("{\"kind\":\"project\",\"project\":\"\xFF\"}"),
      text_row(R"({"kind":"project"})"),
      text_row(R"({"kind":"project","project":"x"} trailing)"),
      text_row(R"(["same_person","p2"])"),
  });
  const std::vector<Link> links = links_from_rows(rows);
  EXPECT_EQ(links, (std::vector<Link>{Link{Link::Project{"p1"}}, Link{Link::SamePerson{"p2"}}}));
  EXPECT_EQ(rows.calls, 11);  // every row, then the end
}

TEST(LinkRows, NoRowsGiveNoLinks) {
  FakeRows rows({});
  EXPECT_TRUE(links_from_rows(rows).empty());
}

TEST(LinkRows, PassesADatabaseFailureOn) {
  // The second step throws. The link already read from the first row is not returned, and the
  // third step stays in the queue, so a database failure is never mistaken for a short list.
  FakeRows rows({text_row(R"({"kind":"project","project":"p1"})"),
                 {true, {}},
                 text_row(R"({"kind":"project","project":"p2"})")});
  EXPECT_THROW(links_from_rows(rows), std::runtime_error);
  EXPECT_EQ(rows.calls, 2);  // nothing is read after the failure
}

}  // namespace
}  // namespace quendrile::note
