// Declarative readers (and writers) of records: per member required / optional / defaulted,
// unknown members skipped or refused, the array form; enumerations given as text, as a
// single-member object or as a position number; objects tagged by one member.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/json/error.h"
#include "core/json/read.h"
#include "core/json/reader.h"
#include "core/json/value.h"
#include "core/json/write.h"
#include "core/names/names.h"

namespace quendrile::json {

// How a member may be given.
enum class Presence {
  Required,  // absent: "missing field `k`"; null only where the value's type takes it
  Optional,  // absent or null: no value
  Defaulted  // absent: the default; null refused like a required member
};
// What happens to members the record does not know.
enum class UnknownMembers { Skip, Refuse };
// Whether and how the record is also read from an array of its members' values.
enum class ArrayForm {
  Refused,           // an array is refused as "invalid type: sequence, expected struct X"
  EveryPosition,     // exactly one element per member, optional members included
  TrailingOmittable  // optional and defaulted members may be left out at the end
};
// How the writer renders an absent optional member.
enum class AbsentMembers { Omit, Null };

namespace detail {
[[noreturn]] void fail_missing_position(Reader& r, std::size_t index, std::string_view expected);
std::string struct_with_elements(std::string_view name, std::size_t count);
}  // namespace detail

// A record's JSON form, declared once:
//
//   struct Turn { std::uint64_t start_ms; std::uint64_t end_ms; std::string speaker; };
//   const Record<Turn>& turn_record() {
//     static const auto record = Record<Turn>("DiarizationTurn", UnknownMembers::Refuse,
//                                             ArrayForm::EveryPosition)
//                                    .required("startMs", &Turn::start_ms)
//                                    .required("endMs", &Turn::end_ms)
//                                    .required("speaker", &Turn::speaker);
//     return record;
//   }
//
// Members are read in document order; a member given twice fails with "duplicate field
// `k`"; at the end the first absent required member in declaration order fails with
// "missing field `k`". A value that is neither object nor (when allowed) array fails with
// "invalid type: ..., expected struct Name". The first failure ends the read.
template <class R>
class Record {
 public:
  using ReadFn = std::function<void(Reader&, const Token&, R&)>;
  using AbsentFn = std::function<void(R&)>;
  using WriteFn = std::function<void(Writer&, const R&)>;  // writes the member's value
  using PresentFn = std::function<bool(const R&)>;         // false: member is absent

  explicit Record(std::string name, UnknownMembers unknown = UnknownMembers::Skip,
                  ArrayForm array = ArrayForm::TrailingOmittable,
                  AbsentMembers absent = AbsentMembers::Omit)
      : name_(std::move(name)), unknown_(unknown), array_(array), absent_(absent) {}

  // Required member of any readable type.
  template <class T>
  Record& required(std::string key, T R::*member) {
    return add(std::move(key), Presence::Required, member_reader(member), nullptr,
               member_writer(member), nullptr);
  }
  // Optional member: absent or null gives none; written only when present (or as null, per
  // AbsentMembers).
  template <class T>
  Record& optional(std::string key, std::optional<T> R::*member) {
    return optional_member(std::move(key), member, Presence::Optional);
  }
  // Defaulted member: absent gives `fallback`; null is refused (unless T itself reads null).
  template <class T, class V>
  Record& defaulted(std::string key, T R::*member, V fallback) {
    T value(std::move(fallback));
    return add(
        std::move(key), Presence::Defaulted, member_reader(member),
        [member, value](R& out) { out.*member = value; }, member_writer(member), nullptr);
  }
  // Defaulted member whose default is T{}.
  template <class T>
  Record& defaulted(std::string key, T R::*member) {
    return defaulted(std::move(key), member, T{});
  }
  // List or map member: absent reads as empty, null is refused, and the writer leaves it out
  // while it is empty.
  template <class T>
  Record& unless_empty(std::string key, T R::*member) {
    return add(
        std::move(key), Presence::Defaulted, member_reader(member),
        [member](R& out) { (out.*member).clear(); }, member_writer(member),
        [member](const R& in) { return !(in.*member).empty(); });
  }
  // Member that may be absent (none) but refuses null.
  template <class T>
  Record& optional_not_null(std::string key, std::optional<T> R::*member) {
    return optional_member(std::move(key), member, Presence::Defaulted);
  }
  // Required list member whose elements follow a record declared outside their type (a
  // type without its own json_record(), or one read another way elsewhere). `element` must
  // outlive this record.
  template <class T>
  Record& list(std::string key, std::vector<T> R::*member, const Record<T>& element) {
    return add(
        std::move(key), Presence::Required,
        [member, &element](Reader& r, const Token& t, R& out) {
          read_list(r, t, out.*member, element);
        },
        nullptr, [member, &element](Writer& w, const R& in) { write_list(w, in.*member, element); },
        nullptr);
  }
  // Member with its own reading (and optionally writing) functions. For Optional presence
  // null never reaches `read`. `present` decides whether the writer writes the member.
  Record& field(std::string key, Presence presence, ReadFn read, AbsentFn absent = nullptr,
                WriteFn write = nullptr, PresentFn present = nullptr) {
    return add(std::move(key), presence, std::move(read), std::move(absent), std::move(write),
               std::move(present));
  }

  const std::string& name() const { return name_; }
  // "struct Name"
  std::string expected() const { return "struct " + name_; }
  // Member keys in declaration order.
  std::vector<std::string_view> keys() const {
    std::vector<std::string_view> out;
    out.reserve(fields_.size());
    for (const auto& f : fields_) out.push_back(f.key);
    return out;
  }

  // Reads the record from the value that `token` starts.
  void read(Reader& r, const Token& token, R& out) const {
    if (token.kind == Kind::Object) {
      read_object(r, token, out);
    } else if (token.kind == Kind::Array && array_ != ArrayForm::Refused) {
      read_array(r, token, out);
    } else {
      r.fail_type(token, expected());
    }
  }
  R read(Reader& r) const {
    R out{};
    read(r, r.value(), out);
    return out;
  }
  // Whole text (only white space after the value; positioned failures).
  R from_text(std::string_view text) const {
    TextReader r(text);
    R out = read(r);
    r.finish();
    return out;
  }
  R from_held(const Held& held) const {
    HeldReader r(held);
    return read(r);
  }
  // Moves strings and held values out of `held` instead of copying them.
  R from_held(Held&& held) const {
    HeldReader r(held, true);
    return read(r);
  }
  R from_tree(const Tree& tree) const {
    TreeReader r(tree);
    return read(r);
  }

  // Writes the record as an object, members in declaration order. Members without a write
  // function are left out.
  void write(Writer& w, const R& in) const {
    w.begin_object();
    write_members(w, in);
    w.end_object();
  }
  // The members alone, into an object the caller has begun (after a tag of its own, say).
  void write_members(Writer& w, const R& in) const {
    for (const auto& f : fields_) {
      if (!f.write) continue;
      if (f.present && !f.present(in)) {
        if (absent_ == AbsentMembers::Null) w.key(f.key).null();
        continue;
      }
      w.key(f.key);
      f.write(w, in);
    }
  }
  // Compact text in declaration order.
  std::string to_text(const R& in) const {
    Writer w;
    write(w, in);
    return w.take();
  }
  // Value tree (keys sorted); f32 members hold the double they convert to.
  Tree to_tree(const R& in) const {
    TreeWriter w;
    write(w, in);
    return w.take_tree();
  }

 private:
  struct Field {
    std::string key;
    Presence presence;
    ReadFn read;
    AbsentFn absent;
    WriteFn write;
    PresentFn present;
  };

  template <class T>
  static ReadFn member_reader(T R::*member) {
    return [member](Reader& r, const Token& t, R& out) { read_value(r, t, out.*member); };
  }
  template <class T>
  static WriteFn member_writer(T R::*member) {
    return [member](Writer& w, const R& in) { write_value(w, in.*member); };
  }

  // An std::optional member: absent gives none, written only when it holds a value. Whether
  // null reads as absent or is refused is the presence's business.
  template <class T>
  Record& optional_member(std::string key, std::optional<T> R::*member, Presence presence) {
    return add(
        std::move(key), presence,
        [member](Reader& r, const Token& t, R& out) {
          T value{};
          read_value(r, t, value);
          out.*member = std::move(value);
        },
        [member](R& out) { (out.*member).reset(); },
        [member](Writer& w, const R& in) { write_value(w, *(in.*member)); },
        [member](const R& in) { return (in.*member).has_value(); });
  }

  Record& add(std::string key, Presence presence, ReadFn read, AbsentFn absent, WriteFn write,
              PresentFn present) {
    fields_.push_back(Field{std::move(key), presence, std::move(read), std::move(absent),
                            std::move(write), std::move(present)});
    return *this;
  }

  std::size_t find(std::string_view key) const {
    for (std::size_t i = 0; i < fields_.size(); ++i)
      if (fields_[i].key == key) return i;
    return fields_.size();
  }

  // Which members a read has met; no allocation for records of up to 64 members.
  class Seen {
   public:
    explicit Seen(std::size_t n) {
      if (n > 64) more_.assign(n - 64, false);
    }
    bool test(std::size_t i) const { return i < 64 ? (bits_ >> i) & 1u : more_[i - 64]; }
    void set(std::size_t i) {
      if (i < 64)
        bits_ |= std::uint64_t{1} << i;
      else
        more_[i - 64] = true;
    }

   private:
    std::uint64_t bits_ = 0;
    std::vector<bool> more_;
  };

  void read_object(Reader& r, const Token& token, R& out) const {
    Seen seen(fields_.size());
    r.enter(token);
    std::string_view key;
    while (r.next_key(key)) {
      const std::size_t i = find(key);
      if (i == fields_.size()) {
        if (unknown_ == UnknownMembers::Refuse) r.fail(message::unknown_field(key, keys()));
        r.skip_value();
        continue;
      }
      const Field& f = fields_[i];
      if (seen.test(i)) r.fail(message::duplicate_field(f.key));
      seen.set(i);
      read_member(r, f, r.value(), out);
    }
    for (std::size_t i = 0; i < fields_.size(); ++i) {
      if (seen.test(i)) continue;
      const Field& f = fields_[i];
      if (f.presence == Presence::Required) r.fail(message::missing_field(f.key));
      if (f.absent) f.absent(out);
    }
  }

  void read_array(Reader& r, const Token& token, R& out) const {
    r.enter(token);
    std::size_t i = 0;
    bool ended = false;
    for (; i < fields_.size(); ++i) {
      const Field& f = fields_[i];
      if (!ended && !r.next_element()) ended = true;
      if (ended) {
        if (f.presence == Presence::Required || array_ == ArrayForm::EveryPosition)
          detail::fail_missing_position(r, i, detail::struct_with_elements(name_, fields_.size()));
        if (f.absent) f.absent(out);
        continue;
      }
      read_member(r, f, r.value(), out);
    }
    if (!ended && r.next_element()) r.fail_extra_elements(fields_.size());
  }

  static void read_member(Reader& r, const Field& f, const Token& t, R& out) {
    if (f.presence == Presence::Optional && t.kind == Kind::Null) {
      if (f.absent) f.absent(out);
      return;
    }
    f.read(r, t, out);
  }

  std::string name_;
  UnknownMembers unknown_;
  ArrayForm array_;
  AbsentMembers absent_;
  std::vector<Field> fields_;
};

// Lists of a record declared outside its type ("a sequence" of `record`).
template <class T>
void read_list(Reader& r, const Token& t, std::vector<T>& out, const Record<T>& record) {
  if (t.kind != Kind::Array) r.fail_type(t, "a sequence");
  out.clear();
  r.enter(t);
  out.reserve(r.size_hint());
  while (r.next_element()) record.read(r, r.value(), out.emplace_back());
}
template <class T>
void write_list(Writer& w, const std::vector<T>& in, const Record<T>& record) {
  w.begin_array();
  for (const auto& element : in) record.write(w, element);
  w.end_array();
}

// Records read as values: a type with `static const Record<T>& json_record();`.
template <class T>
concept HasRecord = requires {
  { T::json_record() } -> std::convertible_to<const Record<T>&>;
};
template <HasRecord T>
struct ValueRead<T> {
  static void read(Reader& r, const Token& t, T& out) { T::json_record().read(r, t, out); }
  static std::string expected() { return T::json_record().expected(); }
};
template <HasRecord T>
struct ValueWrite<T> {
  static void write(Writer& w, const T& in) { T::json_record().write(w, in); }
};

// Any writable value (a record, a list of records, ...) as a value tree, keys sorted.
template <class T>
Tree to_tree(const T& value) {
  TreeWriter w;
  write_value(w, value);
  return w.take_tree();
}

// An enumeration's JSON form: its names come from its name table (core/names), in table
// order (the order of failure texts and of position numbers).
//   enum class Origin { Dictation, Quicknote };
//   constexpr auto name_table(names::Of<Origin>) {
//     return names::table<Origin>({{Origin::Dictation, "dictation"},
//                                  {Origin::Quicknote, "quicknote"}});
//   }
//   const Enumeration<Origin>& json_enumeration(Tag<Origin>) {
//     static const Enumeration<Origin> e("Origin");
//     return e;
//   }
template <names::Named E>
class Enumeration {
 public:
  explicit Enumeration(std::string name) : name_(std::move(name)) {}

  // Whether the single-member object form also takes an empty object as the member's
  // value (default), or only null.
  Enumeration& empty_object_as_unit(bool accept) {
    empty_object_ = accept;
    return *this;
  }

  const std::string& name() const { return name_; }

  // Value form: the exact text of one value, or an object whose only key is that text and
  // whose value is null or an empty object. Unknown text: "unknown variant `x`, expected
  // ..."; an object with no or several keys: "invalid value: map, expected map with a single
  // key"; another value inside it: "invalid type: ..., expected unit"; any other JSON
  // value: "invalid type: ..., expected string or map". Numbers are never taken.
  E read(Reader& r, const Token& t) const {
    if (t.kind == Kind::String) return lookup(r, t.string);
    if (t.kind != Kind::Object) r.fail_type(t, "string or map");
    r.enter(t);
    std::string_view key;
    if (!r.next_key(key)) r.fail(message::invalid_value(describe::map(), "map with a single key"));
    const E value = lookup(r, key);
    const Token inner = r.value();
    if (inner.kind == Kind::Object && empty_object_) {
      r.enter(inner);
      std::string_view ignored;
      if (r.next_key(ignored)) r.fail_type(inner, "unit");
    } else if (inner.kind != Kind::Null) {
      r.fail_type(inner, "unit");
    }
    if (r.next_key(key)) r.fail(message::invalid_value(describe::map(), "map with a single key"));
    return value;
  }
  // Identifier form (the tag of a tagged object): the exact text of one value or its
  // position number; another integer fails with "invalid value: integer `N`, expected
  // variant index 0 <= i < N", any other value with "invalid type: ..., expected variant
  // identifier".
  E read_identifier(Reader& r, const Token& t, bool accept_index = true) const {
    if (t.kind == Kind::String) return lookup(r, t.string);
    if (accept_index && t.kind == Kind::Unsigned) {
      if (t.unsigned_value >= names::count<E>)
        r.fail(message::invalid_value(describe::integer(t.unsigned_value),
                                      "variant index 0 <= i < " + std::to_string(names::count<E>)));
      return names::entries<E>[t.unsigned_value].first;
    }
    r.fail_type(t, "variant identifier");
  }

 private:
  static E lookup(Reader& r, std::string_view text) {
    if (const std::optional<E> value = names::find<E>(text)) return *value;
    const auto list = names::list<E>();
    r.fail(message::unknown_variant(text, {list.begin(), list.end()}));
  }

  std::string name_;
  bool empty_object_ = true;
};

template <class E>
concept HasEnumeration = std::is_enum_v<E> && requires {
  { json_enumeration(Tag<E>{}) } -> std::convertible_to<const Enumeration<E>&>;
};
template <HasEnumeration E>
struct ValueRead<E> {
  static void read(Reader& r, const Token& t, E& out) {
    out = json_enumeration(Tag<E>{}).read(r, t);
  }
  static std::string expected() { return "enum " + json_enumeration(Tag<E>{}).name(); }
};
template <HasEnumeration E>
struct ValueWrite<E> {
  static void write(Writer& w, const E& in) { w.string(names::of(in)); }
};

// An object whose member `tag` names its variant (the tag may stand anywhere among the
// members), read by the envelope rules:
//  - a value that is not an object (nor an array when `accept_array`) fails with
//    "invalid type: ..., expected <expected>";
//  - the tag value is read as a variant identifier the moment it is met: not a string (or,
//    with `accept_index`, a position number) fails with "invalid type: ..., expected
//    variant identifier", an unknown name with "unknown variant `x`, expected one of ...";
//  - a second tag fails with "duplicate field `tag`", no tag with "missing field `tag`"
//    (positioned at the closing brace when reading text);
//  - every other member is held, whatever its name, with only its syntax tested.
// With `accept_array`, an array reads its first element as the tag (an empty array is a
// missing tag) and holds the remaining elements.
struct TaggedOptions {
  std::string_view tag;
  std::vector<std::string_view> variants;  // names in order: variant_names<E>() of a name table
  std::string expected;                    // e.g. "internally tagged enum StoreOp"
  bool accept_index = false;
  bool accept_array = false;
};
struct Tagged {
  std::size_t variant = 0;  // index into TaggedOptions::variants
  bool from_array = false;
  Held rest;  // Kind::Object: the other members in document order, duplicates kept;
              // Kind::Array: the elements after the tag
};
Tagged read_tagged(Reader& r, const Token& token, const TaggedOptions& options);
// The names of an enumeration's table, in order, for TaggedOptions::variants; Tagged::variant
// then indexes names::entries<E>.
template <names::Named E>
std::vector<std::string_view> variant_names() {
  const auto list = names::list<E>();
  return {list.begin(), list.end()};
}
Tagged read_tagged(Reader& r, const TaggedOptions& options);

}  // namespace quendrile::json
