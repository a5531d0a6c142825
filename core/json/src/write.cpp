/*
 * Writes JSON through one Writer interface that can produce text or a tree. Writer calls forward
 * to sink_: TextSink appends text with separators and indentation, and TreeSink fills a Tree
 * instead. Whole values are written by tree_value() and held_value(), which recurse and issue the
 * same calls a user would. Calls must nest: each begin needs its end, and each value within an
 * object needs a key() just before it.
 */
#include "core/json/write.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "core/json/read.h"

namespace quendrile::json {
namespace {

// Lays out the shortest round-trip digits of `value` the way the core writes floats:
// plain decimal while the decimal exponent stays within `max_plain` integer digits and
// above `min_exponent`, otherwise d.ddde[-]x.
template <class F>
void append_float(std::string& out, F value, int max_plain, int min_exponent) {
  if (!std::isfinite(value)) {
    out += "null";
    return;
  }
  // signbit also sees the sign of -0.0, which a test against zero would miss.
  if (std::signbit(value)) out += '-';
  value = std::fabs(value);
  if (value == 0) {
    out += "0.0";
    return;
  }
  char buf[64];
  const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  // buf holds d[.ddd]e(+|-)xx
  std::string digits;
  const char* p = buf;
  for (; p < res.ptr && *p != 'e'; ++p)
    if (*p != '.') digits += *p;
  int exponent = 0;
  // from_chars takes a minus but no plus, so a plus is stepped over.
  std::from_chars(p + 1 + (p[1] == '+' ? 1 : 0), res.ptr, exponent);
  const int length = static_cast<int>(digits.size());
  const int kk = exponent + 1;  // value = 0.digits * 10^kk
  const int k = kk - length;    // value = digits * 10^k
  // 1200 has digits 12, kk = 4 and k = 2, giving 1200.0. The .0 makes the text read back as a
  // floating value and not as an integer.
  if (k >= 0 && kk <= max_plain) {
    out += digits;
    out.append(static_cast<std::size_t>(k), '0');
    out += ".0";
  } else if (kk > 0 && kk <= max_plain) {
    // 1.5 has digits 15 and kk = 1, so the point goes after the first digit.
    out.append(digits, 0, static_cast<std::size_t>(kk));
    out += '.';
    out.append(digits, static_cast<std::size_t>(kk));
  } else if (kk > min_exponent && kk <= 0) {
    // 0.00012 has digits 12 and kk = -3, so three zeros follow the point.
    out += "0.";
    out.append(static_cast<std::size_t>(-kk), '0');
    out += digits;
  } else {
    out += digits[0];
    if (length > 1) {
      out += '.';
      out.append(digits, 1);
    }
    out += 'e';
    out += std::to_string(kk - 1);
  }
}

const char kHex[] = "0123456789abcdef";

}  // namespace

// 1e15 is still plain here while 1e16 is not, and 0.00001 is plain while 1e-6 is not. The float
// version switches at 1e13 and 1e-7.
void append_f64(std::string& out, double value) { append_float(out, value, 16, -5); }
void append_f32(std::string& out, float value) { append_float(out, value, 13, -6); }

std::string format_f64(double value) {
  std::string out;
  append_f64(out, value);
  return out;
}

std::string format_f32(float value) {
  std::string out;
  append_f32(out, value);
  return out;
}

// Bytes from 0x80 up pass unchanged, so UTF-8 text is copied and not checked. Unescaped runs are
// appended in one piece when a byte to escape, or the end, is reached.
void append_string(std::string& out, std::string_view text) {
  out += '"';
  std::size_t run = 0;  // start of the pending unescaped run
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out.append(text, run, i - run);
    run = i + 1;
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        out += "\\u00";
        out += kHex[c >> 4];
        out += kHex[c & 0xf];
    }
  }
  out.append(text, run, text.size() - run);
  out += '"';
}

// Writes what separates a value from the one before: a comma except for the first in a container,
// and a line break with two spaces per open level in pretty style. After a key it only clears the
// flag, as key() has already called it for the whole member.
void Writer::TextSink::before_value() {
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (frames_.empty()) return;
  Frame& f = frames_.back();
  if (!f.empty) out += ',';
  f.empty = false;
  if (style_ == Style::Pretty) {
    out += '\n';
    out.append(frames_.size() * 2, ' ');
  }
}

void Writer::TextSink::begin(bool object) {
  // Must run before the push, since the separator belongs to the enclosing container.
  before_value();
  out += object ? '{' : '[';
  frames_.push_back(Frame{object, true});
}

void Writer::TextSink::end(bool object) {
  const bool empty = frames_.back().empty;
  // Popped before indenting, so the closing bracket lines up with the line that opened it. An
  // empty container stays on one line.
  frames_.pop_back();
  if (style_ == Style::Pretty && !empty) {
    out += '\n';
    out.append(frames_.size() * 2, ' ');
  }
  out += object ? '}' : ']';
}

void Writer::TextSink::key(std::string_view key) {
  before_value();
  append_string(out, key);
  out += style_ == Style::Pretty ? ": " : ":";
  after_key_ = true;
}

void Writer::TextSink::null() {
  before_value();
  out += "null";
}

void Writer::TextSink::boolean(bool value) {
  before_value();
  out += value ? "true" : "false";
}

void Writer::TextSink::unsigned_integer(std::uint64_t value) {
  before_value();
  // The longest values take 20 characters, and to_chars adds no terminator.
  char buf[24];
  const auto res = std::to_chars(buf, buf + sizeof buf, value);
  out.append(buf, res.ptr);
}

void Writer::TextSink::signed_integer(std::int64_t value) {
  before_value();
  char buf[24];
  const auto res = std::to_chars(buf, buf + sizeof buf, value);
  out.append(buf, res.ptr);
}

void Writer::TextSink::f64(double value) {
  before_value();
  append_f64(out, value);
}

void Writer::TextSink::f32(float value) {
  before_value();
  // 0.1f widened prints as 0.10000000149011612, otherwise as 0.1.
  if (f32_form_ == F32Form::Widened)
    append_f64(out, static_cast<double>(value));
  else
    append_f32(out, value);
}

void Writer::TextSink::string(std::string_view value) {
  before_value();
  append_string(out, value);
}

// Copied as given, without parsing; the tree sink parses it instead.
void Writer::TextSink::raw_value(std::string_view json_text) {
  before_value();
  out.append(json_text);
}

// Builds the value tree in place of the text.
class TreeWriter::TreeSink final : public Writer::Sink {
 public:
  // open_ keeps pointers into the tree. They stay valid because only the innermost open container
  // grows, and its earlier children are already closed and off the stack when it does.
  void begin(bool object) override {
    Tree& slot = next_slot();
    slot = object ? Tree::object() : Tree::array();
    open_.push_back(&slot);
  }
  void end(bool) override { open_.pop_back(); }
  // One key is enough: the slot for a value is taken before a nested key overwrites it.
  void key(std::string_view key) override { key_.assign(key); }
  void null() override { next_slot() = nullptr; }
  void boolean(bool value) override { next_slot() = value; }
  void unsigned_integer(std::uint64_t value) override { next_slot() = value; }
  void signed_integer(std::int64_t value) override {
    // As read back from text: a non-negative integer is unsigned.
    if (value >= 0)
      next_slot() = static_cast<std::uint64_t>(value);
    else
      next_slot() = value;
  }
  void f64(double value) override {
    if (std::isfinite(value))
      next_slot() = value;
    else
      next_slot() = nullptr;
  }
  void f32(float value) override { f64(static_cast<double>(value)); }
  void string(std::string_view value) override { next_slot() = std::string(value); }
  void raw_value(std::string_view json_text) override { next_slot() = parse_tree(json_text); }

  Tree root;

 private:
  // Where the next value goes.
  Tree& next_slot() {
    if (open_.empty()) return root;
    Tree& container = *open_.back();
    if (container.is_array()) {
      // A null placeholder makes the slot, which the caller then assigns.
      container.push_back(nullptr);
      return container.back();
    }
    // A repeated key returns the existing slot, so the later value replaces the earlier one.
    return container[key_];
  }

  std::vector<Tree*> open_;  // the containers being filled, innermost last
  std::string key_;          // the key of the next member
};

TreeWriter::TreeWriter() : tree_(std::make_unique<TreeSink>()) { redirect(*tree_); }
// Defined where TreeSink is complete, as the owning pointer needs to delete it.
TreeWriter::~TreeWriter() = default;
// Moves the root out, so call it once, after the last end.
Tree TreeWriter::take_tree() { return std::move(tree_->root); }

Writer& Writer::begin_object() {
  sink_->begin(true);
  return *this;
}

Writer& Writer::begin_array() {
  sink_->begin(false);
  return *this;
}

Writer& Writer::end_object() {
  sink_->end(true);
  return *this;
}

Writer& Writer::end_array() {
  sink_->end(false);
  return *this;
}

Writer& Writer::key(std::string_view key) {
  sink_->key(key);
  return *this;
}

Writer& Writer::null() {
  sink_->null();
  return *this;
}

Writer& Writer::boolean(bool value) {
  sink_->boolean(value);
  return *this;
}

Writer& Writer::unsigned_integer(std::uint64_t value) {
  sink_->unsigned_integer(value);
  return *this;
}

Writer& Writer::signed_integer(std::int64_t value) {
  sink_->signed_integer(value);
  return *this;
}

Writer& Writer::f64(double value) {
  sink_->f64(value);
  return *this;
}

Writer& Writer::f32(float value) {
  sink_->f32(value);
  return *this;
}

Writer& Writer::string(std::string_view value) {
  sink_->string(value);
  return *this;
}

Writer& Writer::raw_value(std::string_view json_text) {
  sink_->raw_value(json_text);
  return *this;
}

template <class T>
void Writer::tree_value(const T& v) {
  switch (v.type()) {
    case nlohmann::detail::value_t::null:
      null();
      break;
    case nlohmann::detail::value_t::boolean:
      boolean(v.template get<bool>());
      break;
    case nlohmann::detail::value_t::number_unsigned:
      unsigned_integer(v.template get<std::uint64_t>());
      break;
    // A non-negative integer stored as signed also goes this way: the digits in text are the same,
    // and the tree sink turns it into an unsigned one.
    case nlohmann::detail::value_t::number_integer:
      signed_integer(v.template get<std::int64_t>());
      break;
    case nlohmann::detail::value_t::number_float:
      f64(v.template get<double>());
      break;
    case nlohmann::detail::value_t::string:
      string(v.template get_ref<const std::string&>());
      break;
    case nlohmann::detail::value_t::array:
      begin_array();
      for (const auto& e : v) tree_value(e);
      end_array();
      break;
    case nlohmann::detail::value_t::object:
      begin_object();
      for (auto it = v.cbegin(); it != v.cend(); ++it) {
        key(it.key());
        tree_value(it.value());
      }
      end_object();
      break;
    // Binary and discarded values have no JSON form and are written as null.
    default:
      null();
      break;
  }
}

Writer& Writer::value(const Tree& v) {
  tree_value(v);
  return *this;
}

Writer& Writer::value(const OrderedTree& v) {
  tree_value(v);
  return *this;
}

Writer& Writer::value(const Held& v) {
  held_value(v, false);
  return *this;
}

// Copies the whole tree into a Held and sorts while writing that, leaving the source order alone.
Writer& Writer::sorted_value(const OrderedTree& v) {
  // Through the sorted tree: same values, keys ascending at every level.
  return sorted_value(to_held(v));
}

Writer& Writer::sorted_value(const Held& v) {
  held_value(v, true);
  return *this;
}

void Writer::held_value(const Held& v, bool sorted) {
  switch (v.kind) {
    case Kind::Null:
      null();
      break;
    case Kind::Boolean:
      boolean(v.boolean);
      break;
    case Kind::Unsigned:
      unsigned_integer(v.unsigned_value);
      break;
    case Kind::Negative:
      signed_integer(v.negative_value);
      break;
    case Kind::Floating:
      f64(v.floating);
      break;
    case Kind::String:
      string(v.string);
      break;
    case Kind::Array:
      begin_array();
      for (const auto& e : v.elements) held_value(e, sorted);
      end_array();
      break;
    case Kind::Object: {
      // Sorting pointers leaves the const value untouched and copies no members. The stable sort
      // keeps repeated keys in their original order, and each of them is written.
      std::vector<const HeldMember*> members;
      members.reserve(v.members.size());
      for (const auto& m : v.members) members.push_back(&m);
      if (sorted)
        std::stable_sort(members.begin(), members.end(),
                         [](const HeldMember* a, const HeldMember* b) { return a->key < b->key; });
      begin_object();
      for (const HeldMember* m : members) {
        key(m->key);
        held_value(m->value, sorted);
      }
      end_object();
      break;
    }
  }
}

// The temporary Writer lives until the end of the full expression, so the reference returned by
// value() is still valid in take().
std::string write_compact(const Tree& value) { return Writer().value(value).take(); }
std::string write_compact(const OrderedTree& value) { return Writer().value(value).take(); }
std::string write_sorted(const OrderedTree& value) { return Writer().sorted_value(value).take(); }
std::string write_pretty(const Tree& value) { return Writer(Style::Pretty).value(value).take(); }
std::string write_pretty(const OrderedTree& value) {
  return Writer(Style::Pretty).value(value).take();
}

}  // namespace quendrile::json
