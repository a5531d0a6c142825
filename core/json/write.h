// JSON writers: compact text (declaration order or sorted keys), pretty text with two
// spaces per level, shortest round-trip floats and lower-case \u00xx control escapes.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "core/json/value.h"

namespace quendrile::json {

// Shortest text that reads back as the same value: "1.0", "0.1", "1e300", "1.5e-7",
// "-0.0", plain digits while the decimal exponent allows (up to 16 integer digits for f64,
// 13 for f32), else "d.ddde[-]x". Not-a-number and infinities are written as "null".
std::string format_f64(double value);
std::string format_f32(float value);
void append_f64(std::string& out, double value);
void append_f32(std::string& out, float value);

// Appends `text` as a JSON string: quotes and backslashes escaped, \b \t \n \f \r for
// those controls, every other character below U+0020 as \u00xx (lower-case hexadecimal);
// everything else, "/" and non-ASCII included, unchanged.
void append_string(std::string& out, std::string_view text);

enum class Style {
  Compact,  // no white space at all
  Pretty    // one member or element per line, two spaces per level, ": " after keys,
            // "{}" and "[]" for empty containers, no final line break
};

// How the writer renders f32 values: their own shortest form (0.1f as 0.1), or the double
// they convert to (0.1f as 0.10000000149011612), which is the value a tree holds for them.
enum class F32Form { Shortest, Widened };

// Streaming writer. Keys and values are written in call order.
//   Writer w; w.begin_object().key("id").string("n-1").key("n").integer(3).end_object();
//   w.text() == R"({"id":"n-1","n":3})"
// Every call goes to one sink: the JSON text by default, a value tree for TreeWriter.
class Writer {
 public:
  explicit Writer(Style style = Style::Compact, F32Form f32_form = F32Form::Shortest)
      : text_(style, f32_form) {}
  // The sink is found through a pointer into the writer itself.
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;
  virtual ~Writer() = default;

  Writer& begin_object();
  Writer& end_object();
  Writer& begin_array();
  Writer& end_array();
  Writer& key(std::string_view key);

  Writer& null();
  Writer& boolean(bool value);
  Writer& unsigned_integer(std::uint64_t value);
  Writer& signed_integer(std::int64_t value);
  template <class I>
  requires(std::is_integral_v<I> && !std::is_same_v<I, bool>) Writer& integer(I value) {
    if constexpr (std::is_signed_v<I>)
      return signed_integer(static_cast<std::int64_t>(value));
    else
      return unsigned_integer(static_cast<std::uint64_t>(value));
  }
  Writer& f64(double value);
  Writer& f32(float value);
  Writer& string(std::string_view value);
  // A value that is already JSON text (e.g. a stored compact record), written unchanged.
  Writer& raw_value(std::string_view json_text);
  // A whole value tree: Tree objects come out with sorted keys, OrderedTree objects in
  // their insertion order, held objects in document order.
  Writer& value(const Tree& value);
  Writer& value(const OrderedTree& value);
  Writer& value(const Held& value);
  // Same as value(), with the keys of every object in ascending byte order.
  Writer& sorted_value(const OrderedTree& value);
  Writer& sorted_value(const Held& value);

  // The text written so far; empty while the calls go to another sink.
  const std::string& text() const { return text_.out; }
  std::string take() { return std::move(text_.out); }

 protected:
  // Receives one call per token.
  class Sink {
   public:
    virtual ~Sink() = default;
    virtual void begin(bool object) = 0;
    virtual void end(bool object) = 0;
    virtual void key(std::string_view key) = 0;
    virtual void null() = 0;
    virtual void boolean(bool value) = 0;
    virtual void unsigned_integer(std::uint64_t value) = 0;
    virtual void signed_integer(std::int64_t value) = 0;
    virtual void f64(double value) = 0;
    virtual void f32(float value) = 0;
    virtual void string(std::string_view value) = 0;
    virtual void raw_value(std::string_view json_text) = 0;
  };
  // Sends every later call to `sink`, which the derived writer owns.
  void redirect(Sink& sink) { sink_ = &sink; }

 private:
  // JSON text in the writer's style.
  class TextSink final : public Sink {
   public:
    TextSink(Style style, F32Form f32_form) : style_(style), f32_form_(f32_form) {}
    void begin(bool object) override;
    void end(bool object) override;
    void key(std::string_view key) override;
    void null() override;
    void boolean(bool value) override;
    void unsigned_integer(std::uint64_t value) override;
    void signed_integer(std::int64_t value) override;
    void f64(double value) override;
    void f32(float value) override;
    void string(std::string_view value) override;
    void raw_value(std::string_view json_text) override;

    std::string out;

   private:
    void before_value();
    struct Frame {
      bool object;
      bool empty;
    };
    Style style_;
    F32Form f32_form_;
    std::vector<Frame> frames_;
    bool after_key_ = false;
  };

  template <class T>
  void tree_value(const T& value);
  void held_value(const Held& value, bool sorted);

  TextSink text_;
  Sink* sink_ = &text_;
};

// The same calls build a value tree (keys sorted) instead of text, without the text in
// between: f32 values hold the double they convert to, numbers that are not finite are null.
class TreeWriter final : public Writer {
 public:
  TreeWriter();
  ~TreeWriter() override;
  Tree take_tree();

 private:
  class TreeSink;
  std::unique_ptr<TreeSink> tree_;
};

// One-call writers.
std::string write_compact(const Tree& value);         // keys ascending
std::string write_compact(const OrderedTree& value);  // insertion order
std::string write_sorted(const OrderedTree& value);   // keys ascending at every level
std::string write_pretty(const Tree& value);
std::string write_pretty(const OrderedTree& value);

// ValueWrite<T>::write(Writer&, const T&) writes one value of T; records and enumerations
// get theirs from record.h.
template <class T, class Enable = void>
struct ValueWrite;

template <class T>
void write_value(Writer& w, const T& value) {
  ValueWrite<T>::write(w, value);
}

template <>
struct ValueWrite<std::string> {
  static void write(Writer& w, const std::string& v) { w.string(v); }
};
template <>
struct ValueWrite<bool> {
  static void write(Writer& w, bool v) { w.boolean(v); }
};
template <class I>
struct ValueWrite<I, std::enable_if_t<std::is_integral_v<I> && !std::is_same_v<I, bool>>> {
  static void write(Writer& w, I v) { w.integer(v); }
};
template <>
struct ValueWrite<double> {
  static void write(Writer& w, double v) { w.f64(v); }
};
template <>
struct ValueWrite<float> {
  static void write(Writer& w, float v) { w.f32(v); }
};
template <class T>
struct ValueWrite<std::vector<T>> {
  static void write(Writer& w, const std::vector<T>& v) {
    w.begin_array();
    for (const auto& e : v) write_value(w, e);
    w.end_array();
  }
};
template <class T, class C>
struct ValueWrite<std::map<std::string, T, C>> {
  static void write(Writer& w, const std::map<std::string, T, C>& v) {
    w.begin_object();
    for (const auto& [k, e] : v) {
      w.key(k);
      write_value(w, e);
    }
    w.end_object();
  }
};
template <class T>
struct ValueWrite<std::optional<T>> {
  static void write(Writer& w, const std::optional<T>& v) {
    if (v)
      write_value(w, *v);
    else
      w.null();
  }
};
template <>
struct ValueWrite<Tree> {
  static void write(Writer& w, const Tree& v) { w.value(v); }
};
template <>
struct ValueWrite<OrderedTree> {
  static void write(Writer& w, const OrderedTree& v) { w.value(v); }
};
template <>
struct ValueWrite<Held> {
  static void write(Writer& w, const Held& v) { w.value(v); }
};

}  // namespace quendrile::json
