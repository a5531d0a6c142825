// A parsed store request: the operation its "op" member names and that operation's members.
// StoreOp::from_json reads one request text by the envelope rules; the dispatcher runs it.
#pragma once

#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

#include "core/json/json.h"
#include "core/wire/catalogue_requests.h"
#include "core/wire/dictionary_requests.h"
#include "core/wire/history_requests.h"
#include "core/wire/knowledge_requests.h"
#include "core/wire/note_requests.h"
#include "core/wire/op.h"
#include "core/wire/recording_requests.h"
#include "core/wire/sync_requests.h"

namespace quendrile::wire {

// The base of the record of an operation that has no members (any members sent are ignored).
struct NoMembers {
  friend bool operator==(const NoMembers&, const NoMembers&) = default;
};

#define QUENDRILE_MEMBERLESS_OPERATION(Name)        \
  struct Name : NoMembers {                         \
    static const json::Record<Name>& json_record(); \
  }
QUENDRILE_MEMBERLESS_OPERATION(SchemaVersion);
QUENDRILE_MEMBERLESS_OPERATION(SettingsGetAll);
QUENDRILE_MEMBERLESS_OPERATION(LexiconExport);
QUENDRILE_MEMBERLESS_OPERATION(DictationOwnerGet);
QUENDRILE_MEMBERLESS_OPERATION(HistoryClear);
QUENDRILE_MEMBERLESS_OPERATION(NoteConflicts);
QUENDRILE_MEMBERLESS_OPERATION(ModelList);
QUENDRILE_MEMBERLESS_OPERATION(HistoryCount);
#undef QUENDRILE_MEMBERLESS_OPERATION

namespace detail {
template <class First, class... Records>
using RequestOf = std::variant<Records...>;
}  // namespace detail

// One alternative per operation, in the table's order: the index of the alternative is the
// operation's own.
using Request = detail::RequestOf<void
#define QUENDRILE_OP_RECORD(word, Record, family) , Record
                                      QUENDRILE_STORE_OPERATIONS(QUENDRILE_OP_RECORD)
#undef QUENDRILE_OP_RECORD
                                  >;
static_assert(std::variant_size_v<Request> == kOpCount);

// The operation and the family of a request record (no operation for any other type).
template <class Record>
struct OpOf;
#define QUENDRILE_OP_OF(word, Record, family) \
  template <>                                 \
  struct OpOf<Record> {                       \
    static constexpr Op value = Op::word;     \
  };
QUENDRILE_STORE_OPERATIONS(QUENDRILE_OP_OF)
#undef QUENDRILE_OP_OF

template <class Record>
inline constexpr Op op_of = OpOf<Record>::value;

template <class Record>
inline constexpr Family family_of_record = family_of(op_of<Record>);

// Whether the operation's record has no members.
template <class Record>
inline constexpr bool is_memberless = std::is_base_of_v<NoMembers, Record>;

struct StoreOp {
  Op op = Op::schema_version;
  Request request = SchemaVersion{};

  // Reads one request text. Throws json::Error: positioned for the envelope and for JSON
  // syntax, unpositioned for the operation's members.
  static StoreOp from_json(std::string_view text);

  // The request as compact text: "op" first, then the members in declaration order (absent
  // optional members left out).
  std::string to_json() const;

  // Whether the operation takes no members.
  bool memberless() const;
};

// The failure text of a request that does not parse: "invalid store request: {detail}".
std::string invalid_store_request(const json::Error& error);

}  // namespace quendrile::wire
