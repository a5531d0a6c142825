// Writer bytes: escaping, float forms, key order, pretty layout.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "core/json/json.h"

namespace quendrile::json {
namespace {

// Fixes the exact bytes that the writers produce, from string escapes and number forms up to whole
// trees and streamed calls. Where exact text is not the point, output is parsed again and
// compared, so writing and reading have to agree. The last test runs the same calls against Writer
// and TreeWriter and requires equal trees from both.
TEST(Writer, StringEscaping) {
  std::string all_controls;
  for (int c = 0; c < 0x20; ++c) all_controls += static_cast<char>(c);
  std::string out;
  append_string(out, all_controls);
  EXPECT_EQ(out,
            "\"\\u0000\\u0001\\u0002\\u0003\\u0004\\u0005\\u0006\\u0007\\b\\t\\n\\u000b\\f\\r"
            "\\u000e\\u000f\\u0010\\u0011\\u0012\\u0013\\u0014\\u0015\\u0016\\u0017\\u0018\\u0019"
            "\\u001a\\u001b\\u001c\\u001d\\u001e\\u001f\"");
  out.clear();
  // Only the quotes and the backslash are escaped here; the slash, 0x7f and the UTF-8 sequences
  // pass through unchanged.
  append_string(out, "say \"hi\"\\ / \x7f \xED\x95\x9C\xEA\xB8\x80 \xF0\x9F\x98\x80");
  EXPECT_EQ(out, "\"say \\\"hi\\\"\\\\ / \x7f \xED\x95\x9C\xEA\xB8\x80 \xF0\x9F\x98\x80\"");
  EXPECT_EQ(Writer().string("").take(), "\"\"");
}

TEST(Writer, ShortestRoundTripFloats) {
  // The cases sit on both sides of the switch to exponent form: 1e15 is written out but 1e16 is
  // not, and 1e-5 is written out but 1.25e-6 is not. Whole values keep ".0" so that they read back
  // as floating, and NaN and infinity become null because JSON has no form for them.
  const std::vector<std::pair<double, const char*>> f64 = {
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {1.0, "1.0"},
      {0.1, "0.1"},
      {0.3, "0.3"},
      {1.0 / 3.0, "0.3333333333333333"},
      {100.0, "100.0"},
      {1e15, "1000000000000000.0"},
      {1e16, "1e16"},
      {1.5e16, "1.5e16"},
      {123456789012345.67, "123456789012345.67"},
      {1e-5, "0.00001"},
      {1.25e-6, "1.25e-6"},
      {1e300, "1e300"},
      {-2.5e-300, "-2.5e-300"},
      {5e-324, "5e-324"},
      {1.7976931348623157e308, "1.7976931348623157e308"},
      {std::numeric_limits<double>::quiet_NaN(), "null"},
      {std::numeric_limits<double>::infinity(), "null"},
  };
  for (const auto& [value, text] : f64) EXPECT_EQ(format_f64(value), text) << text;
  // Digits are the shortest for a float, not for the double it widens to, so 0.1f gives "0.1". The
  // exponent form also starts at other sizes than above: 1e13f uses it, while 1e-6f does not.
  const std::vector<std::pair<float, const char*>> f32 = {
      {0.1f, "0.1"},
      {1.0f, "1.0"},
      {16777216.0f, "16777216.0"},
      {1e13f, "1e13"},
      {1.5e12f, "1500000000000.0"},
      {3.4028235e38f, "3.4028235e38"},
      {1e-6f, "0.000001"},
      {1e-7f, "1e-7"},
      {-0.0f, "-0.0"},
  };
  for (const auto& [value, text] : f32) EXPECT_EQ(format_f32(value), text) << text;
  // Every written float reads back as the same value.
  for (const double v : {0.1, 2.0 / 3.0, 1e-310, 123.456e78, 9007199254740993.0}) {
    // The values include 1e-310, which is subnormal, and 2^53+1, which the literal itself already
    // rounds to 9007199254740992.
    const Held h = parse_held(format_f64(v));
    EXPECT_EQ(h.floating, v);
  }
}

TEST(Writer, KeyOrders) {
  OrderedTree o = OrderedTree::object();
  o["zeta"] = 1;
  o["alpha"] = OrderedTree::array({true, nullptr, "x"});
  o["Beta"] = {{"b", 2.5}, {"a", -3}};
  EXPECT_EQ(write_compact(o), R"({"zeta":1,"alpha":[true,null,"x"],"Beta":{"b":2.5,"a":-3}})");
  // Sorting reaches nested objects too, and "Beta" comes first because uppercase letters have
  // lower byte values.
  EXPECT_EQ(write_sorted(o), R"({"Beta":{"a":-3,"b":2.5},"alpha":[true,null,"x"],"zeta":1})");
  Tree t = Tree::object();
  // Keys must compare as unsigned bytes: 0xC3 sorts after "z" (0x7A), but would sort before "A" if
  // char were compared as signed.
  t["\xC3\xA9"] = 1;
  t["z"] = 2;
  t["_"] = 3;
  t["A"] = 4;
  EXPECT_EQ(write_compact(t), "{\"A\":4,\"_\":3,\"z\":2,\"\xC3\xA9\":1}");
}

TEST(Writer, PrettyTwoSpaces) {
  OrderedTree o = OrderedTree::object();
  o["format"] = "quendrile.backup";
  o["version"] = 2;
  o["settings"] = OrderedTree::object();
  o["terms"] = OrderedTree::array();
  o["snippets"] = OrderedTree::array({{{"trigger", "\xED\x95\x9C"}, {"n", 1.0}}, 7});
  EXPECT_EQ(write_pretty(o),
            "{\n"
            "  \"format\": \"quendrile.backup\",\n"
            "  \"version\": 2,\n"
            "  \"settings\": {},\n"
            "  \"terms\": [],\n"
            "  \"snippets\": [\n"
            "    {\n"
            "      \"trigger\": \"\xED\x95\x9C\",\n"
            "      \"n\": 1.0\n"
            "    },\n"
            "    7\n"
            "  ]\n"
            "}");
  // Empty containers stay on one line at the root as well as when nested.
  EXPECT_EQ(write_pretty(Tree::array()), "[]");
  EXPECT_EQ(write_pretty(Tree(5)), "5");
}

TEST(Writer, StreamingCompact) {
  Writer w;
  // The calls supply no commas or colons; the writer places them from the order of calls. The raw
  // value goes in as given, so its "b" stays ahead of "a".
  w.begin_object()
      .key("id")
      .string("n-1")
      .key("n")
      .integer(-3)
      .key("u")
      .integer(std::uint64_t{18446744073709551615u})
      .key("f")
      .f32(0.1f)
      .key("d")
      .f64(0.1)
      .key("l")
      .begin_array()
      .boolean(false)
      .null()
      .begin_object()
      .end_object()
      .end_array()
      .key("r")
      .raw_value(R"({"b":1,"a":2})")
      .end_object();
  EXPECT_EQ(w.text(),
            R"({"id":"n-1","n":-3,"u":18446744073709551615,"f":0.1,"d":0.1,"l":[false,null,{}],)"
            R"("r":{"b":1,"a":2}})");
}

TEST(Writer, ReadWriteRoundTripIsStable) {
  const std::string text =
      R"({"a":[1,-2,3.5,-0.0,1e-7,true,false,null,"\u0001\"\\/"],"b":{"c":{}},"d":[]})";
  const std::string once = write_compact(parse_ordered_tree(text));
  EXPECT_EQ(once,
            R"({"a":[1,-2,3.5,-0.0,1e-7,true,false,null,"\u0001\"\\/"],"b":{"c":{}},"d":[]})");
  // Writing must be a fixed point: a second pass over its own output changes nothing.
  EXPECT_EQ(write_compact(parse_ordered_tree(once)), once);
}

// The tree writer builds what the text writer's output reads back as (widened f32 form).
TEST(TreeWriter, BuildsTheTreeTheTextReadsBackAs) {
  struct Case {
    const char* name;
    std::function<void(Writer&)> write;
  };
  const Case cases[] = {
      {"scalars",
       [](Writer& w) {
         w.begin_array().null().boolean(true).boolean(false).unsigned_integer(7);
         w.signed_integer(5).signed_integer(-5).signed_integer(0);
         w.integer(std::numeric_limits<std::int64_t>::min());
         w.unsigned_integer(std::numeric_limits<std::uint64_t>::max()).end_array();
       }},
      {"floats",
       [](Writer& w) {
         w.begin_array().f64(1.0).f64(-0.0).f64(0.1).f64(1e300).f32(0.1f).f32(-2.5f);
         // The text holds null for each of these, so the tree must hold null rather than a
         // floating NaN or infinity.
         w.f64(std::nan("")).f64(std::numeric_limits<double>::infinity()).f32(-INFINITY);
         w.end_array();
       }},
      {"nesting",
       [](Writer& w) {
         w.begin_object().key("b").begin_array().begin_object().end_object().begin_array();
         w.end_array().end_array().key("a").begin_object().key("x").string("\u00e9\n\"");
         w.end_object().key("").string("").end_object();
       }},
      {"later duplicate wins",
       [](Writer& w) { w.begin_object().key("k").integer(1).key("k").string("two").end_object(); }},
      {"raw and tree values",
       [](Writer& w) {
         w.begin_array().raw_value(R"({"z":[1,2.0],"a":null})");
         w.value(parse_tree(R"({"q":-1})")).value(parse_held(R"([true,{"m":0}])")).end_array();
       }},
      {"scalar root", [](Writer& w) { w.string("only"); }},
  };
  for (const Case& c : cases) {
    // Widened form is needed for the f32 cases: the tree holds 0.1f as a double, about
    // 0.100000001, which the short text "0.1" would not read back as.
    Writer text(Style::Compact, F32Form::Widened);
    c.write(text);
    TreeWriter tree;
    c.write(tree);
    const Tree expected = parse_tree(text.text());
    const Tree built = tree.take_tree();
    // With nlohmann's own ==, a 1 built in place of 1.0 would pass unnoticed.
    EXPECT_TRUE(equal(built, expected))
        << c.name << ": " << write_compact(built) << " vs " << text.text();
  }
}

}  // namespace
}  // namespace quendrile::json
