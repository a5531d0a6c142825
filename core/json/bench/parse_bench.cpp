// Parsing a 1 MiB store request with the strict reader, side by side with
// nlohmann::json::parse on the same text; and turning the read note back into a value tree
// through its record, side by side with a tree built by hand member by member.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/json/json.h"

namespace json = quendrile::json;

namespace {

struct Segment {
  std::string id;
  std::uint64_t start_ms = 0;
  std::uint64_t end_ms = 0;
  std::string text;
  std::optional<std::string> speaker;
  double confidence = 0;
  static const json::Record<Segment>& json_record() {
    static const auto r = json::Record<Segment>("Segment")
                              .required("id", &Segment::id)
                              .required("start_ms", &Segment::start_ms)
                              .required("end_ms", &Segment::end_ms)
                              .required("text", &Segment::text)
                              .optional("speaker", &Segment::speaker)
                              .defaulted("confidence", &Segment::confidence);
    return r;
  }
};

struct Note {
  std::string id;
  std::int64_t created_at = 0;
  std::string text;
  std::vector<Segment> transcript;
  std::vector<std::string> tags;
  static const json::Record<Note>& json_record() {
    static const auto r = json::Record<Note>("Note")
                              .required("id", &Note::id)
                              .required("created_at", &Note::created_at)
                              .defaulted("text", &Note::text)
                              .defaulted("transcript", &Note::transcript)
                              .defaulted("tags", &Note::tags);
    return r;
  }
};

struct NoteSave {
  Note note;
  std::optional<std::string> account;
  static const json::Record<NoteSave>& json_record() {
    static const auto r = json::Record<NoteSave>("NoteSave")
                              .required("note", &NoteSave::note)
                              .optional("account", &NoteSave::account);
    return r;
  }
};

// A note_save request of about 1 MiB: a meeting note with a long transcript whose segments
// read `before` N `after` (N from 1 to 4).
std::string make_request(std::string_view before, std::string_view after) {
  std::string s = R"({"op":"note_save","account":null,"note":{"id":"note-1","created_at":)"
                  R"(1700000000,"text":"Meeting notes \u00e9\n","tags":["a","b"],"transcript":[)";
  for (int i = 0; s.size() < (1u << 20) - 400; ++i) {
    if (i > 0) s += ',';
    s += R"({"id":"seg-)" + std::to_string(i) + R"(","start_ms":)" + std::to_string(i * 1000) +
         R"(,"end_ms":)" + std::to_string(i * 1000 + 900) + R"(,"text":")";
    s.append(before).append(std::to_string(i % 4 + 1)).append(after);
    s += R"(","speaker":"spk-)" + std::to_string(i % 3 + 1) + R"(","confidence":0.)" +
         std::to_string(50 + i % 50) + "}";
  }
  s += "]}}";
  return s;
}

const std::string& request() {
  static const std::string text =
      make_request(R"(we talked about the \"plan\" for quarter )", " and agreed on next steps");
  return text;
}

// The same request with Korean segment texts: most string bytes are not ASCII.
const std::string& korean_request() {
  static const std::string text = make_request(
      "\xED\x9A\x8C\xEC\x9D\x98\xEC\x97\x90\xEC\x84\x9C \\\"\xEA\xB3\x84\xED\x9A\x8D\\\" "
      "\xEB\xB6\x84\xEA\xB8\xB0 ",
      " \xEB\x8B\xA4\xEC\x9D\x8C \xEB\x8B\xA8\xEA\xB3\x84\xEC\x97\x90 "
      "\xED\x95\xA9\xEC\x9D\x98\xED\x96\x88\xEC\x8A\xB5\xEB\x8B\x88\xEB\x8B\xA4");
  return text;
}

const std::vector<std::string_view> kOps = {"note_get", "note_save", "note_list"};

// The segment texts of `korean` are mostly multi-byte UTF-8, which the strict reader checks
// sequence by sequence.
using TextOf = const std::string& (*)();

void BM_NlohmannParse(benchmark::State& state, TextOf text_of) {
  const std::string& text = text_of();
  for (auto _ : state) {
    nlohmann::json j = nlohmann::json::parse(text);
    benchmark::DoNotOptimize(j);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK_CAPTURE(BM_NlohmannParse, english, request)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_NlohmannParse, korean, korean_request)->Unit(benchmark::kMillisecond);

// Same output as nlohmann::json::parse: a sorted value tree.
void BM_StrictParseTree(benchmark::State& state, TextOf text_of) {
  const std::string& text = text_of();
  for (auto _ : state) {
    json::Tree j = json::parse_tree(text);
    benchmark::DoNotOptimize(j);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK_CAPTURE(BM_StrictParseTree, english, request)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_StrictParseTree, korean, korean_request)->Unit(benchmark::kMillisecond);

// Reading without keeping anything: the reader's own scanning and checking of the text.
void BM_StrictSkip(benchmark::State& state, TextOf text_of) {
  const std::string& text = text_of();
  for (auto _ : state) {
    json::TextReader r(text);
    r.skip_value();
    r.finish();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK_CAPTURE(BM_StrictSkip, english, request)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_StrictSkip, korean, korean_request)->Unit(benchmark::kMillisecond);

// The store-request path: envelope with held members, then the operation's record.
void BM_StrictStoreRequest(benchmark::State& state) {
  const std::string& text = request();
  const json::TaggedOptions options{"op", kOps, "internally tagged enum StoreOp"};
  for (auto _ : state) {
    json::TextReader r(text);
    json::Tagged tagged = json::read_tagged(r, options);
    r.finish();
    NoteSave op = json::from_held<NoteSave>(std::move(tagged.rest));
    benchmark::DoNotOptimize(op);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_StrictStoreRequest)->Unit(benchmark::kMillisecond);

// A record read straight from the text (the request functions' path).
void BM_StrictRecordFromText(benchmark::State& state) {
  const std::string& text = request();
  for (auto _ : state) {
    json::TextReader r(text);
    const json::Token t = r.value();
    r.enter(t);
    std::string_view key;
    std::optional<NoteSave> op;
    while (r.next_key(key)) {
      if (key == "note") {
        op = NoteSave{};
        json::read_value(r, r.value(), op->note);
      } else {
        r.skip_value();
      }
    }
    r.finish();
    benchmark::DoNotOptimize(op);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_StrictRecordFromText)->Unit(benchmark::kMillisecond);

// The note of the request, read once for the tree benchmarks.
const Note& parsed_note() {
  static const Note note = [] {
    json::TextReader r(request());
    json::Tagged tagged = json::read_tagged(r, {"op", kOps, "internally tagged enum StoreOp"});
    return json::from_held<NoteSave>(std::move(tagged.rest)).note;
  }();
  return note;
}

// Baseline: the tree assigned member by member, as a hand-written to_tree does.
json::Tree hand_tree(const Note& note) {
  json::Tree tree = json::Tree::object();
  tree["id"] = note.id;
  tree["created_at"] = note.created_at;
  tree["text"] = note.text;
  json::Tree& transcript = tree["transcript"] = json::Tree::array();
  for (const Segment& segment : note.transcript) {
    json::Tree item = json::Tree::object();
    item["id"] = segment.id;
    item["start_ms"] = segment.start_ms;
    item["end_ms"] = segment.end_ms;
    item["text"] = segment.text;
    if (segment.speaker) item["speaker"] = *segment.speaker;
    item["confidence"] = segment.confidence;
    transcript.push_back(std::move(item));
  }
  tree["tags"] = note.tags;
  return tree;
}

void BM_HandBuiltTree(benchmark::State& state) {
  const Note& note = parsed_note();
  for (auto _ : state) {
    json::Tree tree = hand_tree(note);
    benchmark::DoNotOptimize(tree);
  }
}
BENCHMARK(BM_HandBuiltTree)->Unit(benchmark::kMillisecond);

// The record's tree through compact text and the strict parser.
void BM_RecordTreeThroughText(benchmark::State& state) {
  const Note& note = parsed_note();
  for (auto _ : state) {
    json::Writer w(json::Style::Compact, json::F32Form::Widened);
    Note::json_record().write(w, note);
    json::Tree tree = json::parse_tree(w.text());
    benchmark::DoNotOptimize(tree);
  }
}
BENCHMARK(BM_RecordTreeThroughText)->Unit(benchmark::kMillisecond);

// Record::to_tree: the record's writer builds the tree directly.
void BM_RecordToTree(benchmark::State& state) {
  const Note& note = parsed_note();
  if (!json::equal(Note::json_record().to_tree(note), hand_tree(note))) {
    state.SkipWithError("the record's tree differs from the hand-built one");
    return;
  }
  for (auto _ : state) {
    json::Tree tree = Note::json_record().to_tree(note);
    benchmark::DoNotOptimize(tree);
  }
}
BENCHMARK(BM_RecordToTree)->Unit(benchmark::kMillisecond);

}  // namespace
