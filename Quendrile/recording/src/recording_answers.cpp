/*
 * Converts recording answers to and from channel values, with a JSON tree as the middle form.
 * Outgoing records become a tree and then a value through fromTree; incoming values go back
 * through toTree and are parsed from JSON text. Both tree walks recurse through lists and maps.
 */
#include "Quendrile/recording/recording_answers.h"

#include <stdexcept>

#include "core/json/json.h"

namespace quendrile::recording {
namespace {

namespace local = note::local_recording;

channel::Value fromTree(const json::Tree& tree) {
  switch (tree.type()) {
    case json::Tree::value_t::null:
      return nullptr;
    case json::Tree::value_t::boolean:
      return tree.get<bool>();
    case json::Tree::value_t::number_integer:
      return tree.get<std::int64_t>();
    case json::Tree::value_t::number_unsigned: {
      const auto value = tree.get<std::uint64_t>();
      // The channel's integers are signed, so 9223372036854775807 passes and 9223372036854775808
      // throws; without this check the cast below would turn it negative.
      if (value > static_cast<std::uint64_t>(INT64_MAX)) {
        throw std::out_of_range("integer beyond the channel's 64-bit range");
      }
      return static_cast<std::int64_t>(value);
    }
    case json::Tree::value_t::number_float:
      return tree.get<double>();
    case json::Tree::value_t::string:
      return tree.get<std::string>();
    case json::Tree::value_t::array: {
      channel::Value::List list;
      for (const auto& element : tree) list.push_back(fromTree(element));
      return list;
    }
    case json::Tree::value_t::object: {
      channel::Value::Map map;
      for (const auto& [key, element] : tree.items()) map.emplace(key, fromTree(element));
      return map;
    }
    default:
      // Kinds without a case above fail loudly instead of reaching the receiver as null.
      throw std::invalid_argument("a JSON value the channel cannot carry");
  }
}

json::Tree toTree(const channel::Value& value) {
  switch (value.kind()) {
    case channel::Value::Kind::null:
      return nullptr;
    case channel::Value::Kind::boolean:
      return value.asBool();
    case channel::Value::Kind::integer:
      return value.asInt();
    case channel::Value::Kind::floating:
      return value.asDouble();
    case channel::Value::Kind::text:
      return value.asText();
    case channel::Value::Kind::list: {
      // Starting from an explicit array keeps an empty list a list, since the loop then adds
      // nothing to give the tree its type.
      json::Tree list = json::Tree::array();
      for (const auto& element : value.asList()) list.push_back(toTree(element));
      return list;
    }
    case channel::Value::Kind::map: {
      json::Tree map = json::Tree::object();
      for (const auto& [key, element] : value.asMap()) map[key] = toTree(element);
      return map;
    }
  }
  // Reached only if kind() returns something outside the cases above; with no default in the
  // switch, the compiler can warn when a new kind lacks a case.
  return nullptr;
}

template <class R>
channel::Value recordValue(const R& record) {
  return fromTree(R::json_record().to_tree(record));
}

}  // namespace

// A window's segments carry their absent speaker and channel as nulls.
channel::Value answerValue(const local::Window& window) {
  // The generic record conversion supplies the window's other fields; its segments are then built
  // one by one with their own to_tree.
  channel::Value value = recordValue(window);
  channel::Value::List segments;
  for (const auto& segment : window.segments) segments.push_back(fromTree(local::to_tree(segment)));
  // insert_or_assign replaces a list the record conversion already stored, where emplace would
  // keep the old one.
  value.asMap().insert_or_assign("segments", channel::Value(std::move(segments)));
  return value;
}

channel::Value answerValue(const local::DiarizationResult& result) { return recordValue(result); }

local::Window windowFromValue(const channel::Value& value) {
  // Going through text lets the record's own JSON parser do the decoding, so no field is picked
  // out by hand here.
  return json::from_text<local::Window>(json::write_compact(toTree(value)));
}

local::DiarizationResult diarizationFromValue(const channel::Value& value) {
  return json::from_text<local::DiarizationResult>(json::write_compact(toTree(value)));
}

}  // namespace quendrile::recording
