/*
 * Turns one request text into a StoreOp and back. The operation table drives both the reader array
 * and the variant, so an operation's position picks its name, reader and record type. Reading
 * splits off "op" and hands the remaining members to the matching reader; writing joins them
 * again.
 */
#include "core/wire/store_op.h"

#include <array>
#include <type_traits>
#include <utility>

#include "core/wire/src/records.h"

namespace quendrile::wire {

// Must keep the order of names::entries, because from_json uses the matched position as an index
// into that table.
const std::vector<std::string_view>& op_names() {
  static const std::vector<std::string_view> names = [] {
    std::vector<std::string_view> out;
    out.reserve(kOpCount);
    for (const auto& [op, name] : names::entries<Op>) out.push_back(name);
    return out;
  }();
  return names;
}

// #Name turns the type's name into the record's name, so the two cannot differ.
#define QUENDRILE_MEMBERLESS_RECORD(Name)                    \
  const json::Record<Name>& Name::json_record() {            \
    static const auto record = detail::request<Name>(#Name); \
    return record;                                           \
  }
QUENDRILE_MEMBERLESS_RECORD(SchemaVersion)
QUENDRILE_MEMBERLESS_RECORD(SettingsGetAll)
QUENDRILE_MEMBERLESS_RECORD(LexiconExport)
QUENDRILE_MEMBERLESS_RECORD(DictationOwnerGet)
QUENDRILE_MEMBERLESS_RECORD(HistoryClear)
QUENDRILE_MEMBERLESS_RECORD(NoteConflicts)
QUENDRILE_MEMBERLESS_RECORD(ModelList)
QUENDRILE_MEMBERLESS_RECORD(HistoryCount)
#undef QUENDRILE_MEMBERLESS_RECORD

namespace {

template <class T>
Request read(json::Held&& members) {
  return json::from_held<T>(std::move(members));
}

// The reader of every operation's members, in the table's order.
using Reader = Request (*)(json::Held&&);
constexpr std::array<Reader, kOpCount> kReaders = {
#define QUENDRILE_OP_READER(word, Record, family) &read<Record>,
    QUENDRILE_STORE_OPERATIONS(QUENDRILE_OP_READER)
#undef QUENDRILE_OP_READER
};

// Indexes by the numeric value of `op`, which must therefore match its place in the table.
Request members_of(Op op, json::Held&& members) {
  return kReaders[static_cast<std::size_t>(op)](std::move(members));
}

}  // namespace

StoreOp StoreOp::from_json(std::string_view text) {
  static const json::TaggedOptions options{"op", op_names(), "internally tagged enum StoreOp"};
  json::TextReader reader(text);
  json::Tagged tagged = json::read_tagged(reader, options);
  const Op op = names::entries<Op>[tagged.variant].first;
  StoreOp parsed{op, members_of(op, std::move(tagged.rest))};
  // As in any reading of a whole text, the members are read before what follows the value.
  reader.finish();
  return parsed;
}

// Takes the name from `op` but the members from `request`, so both must describe the same
// operation.
std::string StoreOp::to_json() const {
  json::Writer w;
  w.begin_object().key("op").string(names::of(op));
  std::string members = std::visit(
      [&w](const auto& request) -> std::string {
        using T = std::decay_t<decltype(request)>;
        if constexpr (is_memberless<T>) {
          return {};
        } else {
          return T::json_record().to_text(request);
        }
      },
      request);
  w.end_object();
  std::string text = w.take();
  // A record's text is an object: its members go in after "op".
  if (members.size() > 2) text.insert(text.size() - 1, "," + members.substr(1, members.size() - 2));
  return text;
}

bool StoreOp::memberless() const {
  return std::visit([](const auto& r) { return is_memberless<std::decay_t<decltype(r)>>; },
                    request);
}

std::string invalid_store_request(const json::Error& error) {
  return std::string("invalid store request: ") + error.what();
}

}  // namespace quendrile::wire
