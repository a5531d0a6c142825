/*
 * Reads an in-memory tree through the same calls as TextReader. value() turns the node at next_
 * into a token and remembers it in current_; enter() opens a frame on current_, and next_element()
 * or next_key() point next_ at the following child. enter() and hold() therefore act on the node
 * last read. String and key views point into the tree, which must outlive them.
 */
#include "core/json/reader.h"

namespace quendrile::json {

template <class TreeType>
BasicTreeReader<TreeType>::BasicTreeReader(const TreeType& root) : next_(&root) {}

template <class TreeType>
Token BasicTreeReader<TreeType>::value() {
  const TreeType* v = next_;
  current_ = v;
  Token t;
  t.kind = kind_of(*v);
  switch (t.kind) {
    case Kind::Boolean:
      t.boolean = v->template get<bool>();
      break;
    case Kind::Unsigned:
      // kind_of() also reports a non-negative signed integer as Unsigned, so the stored type
      // decides how it is fetched.
      t.unsigned_value = v->is_number_unsigned()
                             ? v->template get<std::uint64_t>()
                             : static_cast<std::uint64_t>(v->template get<std::int64_t>());
      break;
    case Kind::Negative:
      t.negative_value = v->template get<std::int64_t>();
      break;
    case Kind::Floating:
      t.floating = v->template get<double>();
      break;
    case Kind::String:
      t.string = v->template get_ref<const std::string&>();
      break;
    default:
      break;
  }
  return t;
}

template <class TreeType>
void BasicTreeReader<TreeType>::enter(const Token& /*container*/) {
  frames_.push_back(Frame{current_, current_->cbegin()});
}

template <class TreeType>
bool BasicTreeReader<TreeType>::next_element() {
  Frame& f = frames_.back();
  if (f.next != f.container->cend()) {
    next_ = &*f.next;
    ++f.next;
    return true;
  }
  frames_.pop_back();
  return false;
}

template <class TreeType>
bool BasicTreeReader<TreeType>::next_key(std::string_view& key) {
  Frame& f = frames_.back();
  if (f.next != f.container->cend()) {
    key = f.next.key();
    next_ = &f.next.value();
    ++f.next;
    return true;
  }
  frames_.pop_back();
  return false;
}

// Size of the innermost open container, 0 before the first enter().
template <class TreeType>
std::size_t BasicTreeReader<TreeType>::size_hint() const {
  return frames_.empty() ? 0 : frames_.back().container->size();
}

// Nothing to do: the parent frame already points past the skipped node.
template <class TreeType>
void BasicTreeReader<TreeType>::skip(const Token& /*token*/) {}

template <class TreeType>
Held BasicTreeReader<TreeType>::hold(const Token& /*token*/) {
  return to_held(*current_);
}

template <class TreeType>
void BasicTreeReader<TreeType>::raise(std::string detail) {
  throw Error(std::move(detail));
}

template <class TreeType>
void BasicTreeReader<TreeType>::raise_extra_elements(std::size_t /*expected*/) {
  raise(message::invalid_length(frames_.back().container->size(), "fewer elements in array"));
}

// The member templates are defined only here, so each tree type in use needs its instantiation.
template class BasicTreeReader<Tree>;
template class BasicTreeReader<OrderedTree>;

}  // namespace quendrile::json
