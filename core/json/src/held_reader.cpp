/*
 * Reads a value tree already in memory through the Reader interface, and turns tokens and failures
 * into messages for all readers. HeldReader keeps a pointer to the next value, a pointer to the
 * current one and a stack of open containers. next_element() or next_key() selects a value,
 * value() makes it current, and then enter(), take_string() or hold() acts on that current value.
 */
#include <cstdlib>

#include "core/json/reader.h"

namespace quendrile::json {

std::string describe_token(const Token& t) {
  switch (t.kind) {
    case Kind::Null:
      return describe::null();
    case Kind::Boolean:
      return describe::boolean(t.boolean);
    case Kind::Unsigned:
      return describe::integer(t.unsigned_value);
    case Kind::Negative:
      return describe::integer(t.negative_value);
    case Kind::Floating:
      return describe::floating(t.floating);
    case Kind::String:
      return describe::string(t.string);
    case Kind::Array:
      return describe::sequence();
    case Kind::Object:
      return describe::map();
  }
  return describe::null();
}

void Reader::fail(std::string detail) {
  raise(std::move(detail));
  // Callers such as identifier() in record.cpp have no return after a failure, so control must not
  // come back from here.
  std::abort();  // raise() always throws
}

void Reader::fail_extra_elements(std::size_t expected) {
  raise_extra_elements(expected);
  std::abort();
}

void Reader::fail_type(const Token& token, std::string_view expected) {
  fail(message::invalid_type(describe_token(token), expected));
}

HeldReader::HeldReader(const Held& root) : next_(&root) {}

// The tree is kept by pointer and must outlive the reader. With consume set, strings and held
// values are moved out of it, so each should be read once.
HeldReader::HeldReader(Held& root, bool consume) : next_(&root), consume_(consume) {}

bool HeldReader::take_string(std::string& out) {
  if (!consume_ || current_ == nullptr || current_->kind != Kind::String) return false;
  // Only the constructor taking a non-const Held receives the consume flag, so the cast undoes a
  // const added by this class.
  out = std::move(const_cast<Held*>(current_)->string);
  return true;
}

// Does not advance: a second call gives the same value again. Arrays, objects and null carry just
// their kind; contents are reached through enter().
Token HeldReader::value() {
  const Held* h = next_;
  current_ = h;
  Token t;
  t.kind = h->kind;
  switch (h->kind) {
    case Kind::Boolean:
      t.boolean = h->boolean;
      break;
    case Kind::Unsigned:
      t.unsigned_value = h->unsigned_value;
      break;
    case Kind::Negative:
      t.negative_value = h->negative_value;
      break;
    case Kind::Floating:
      t.floating = h->floating;
      break;
    case Kind::String:
      t.string = h->string;
      break;
    default:
      break;
  }
  return t;
}

// Opens current_, not the token passed in, so it must come before any further value() call.
void HeldReader::enter(const Token& /*container*/) { frames_.push_back(Frame{current_, 0}); }

bool HeldReader::next_element() {
  Frame& f = frames_.back();
  if (f.next < f.container->elements.size()) {
    next_ = &f.container->elements[f.next++];
    return true;
  }
  // Reporting the end also closes the container. Another call would then act on the enclosing one,
  // which is why Record::read_array() remembers that it ended.
  frames_.pop_back();
  return false;
}

bool HeldReader::next_key(std::string_view& key) {
  Frame& f = frames_.back();
  if (f.next < f.container->members.size()) {
    const HeldMember& m = f.container->members[f.next++];
    key = m.key;
    next_ = &m.value;
    return true;
  }
  frames_.pop_back();
  return false;
}

std::size_t HeldReader::size_hint() const {
  if (frames_.empty()) return 0;
  const Held* c = frames_.back().container;
  return c->kind == Kind::Array ? c->elements.size() : c->members.size();
}

// Nothing to do: the frame's index moved past this value when it was selected.
void HeldReader::skip(const Token& /*token*/) {}

Held HeldReader::hold(const Token& /*token*/) {
  if (consume_) return std::move(*const_cast<Held*>(current_));
  return *current_;
}

void HeldReader::raise(std::string detail) { throw Error(std::move(detail)); }

void HeldReader::raise_extra_elements(std::size_t expected) {
  // The overlong array is still open, because next_element() has just returned true. Its full size
  // is reported: five elements for three members give "invalid length 5, expected 3 elements in
  // sequence".
  const std::size_t length = frames_.back().container->elements.size();
  raise(message::invalid_length(length, expected == 1
                                            ? std::string("1 element in sequence")
                                            : std::to_string(expected) + " elements in sequence"));
}

}  // namespace quendrile::json
