/*
 * Decodes channel values into typed knowledge records and gives filters and classifications read
 * access to their raw maps. The knowledgeMap and knowledgeMaps helpers check the outer shape,
 * treating null as empty, and each fromJson then pulls its members through a MemberReader labelled
 * with the record's name for error messages. KnowledgeItem and KnowledgeView build on those
 * helpers for their nested parts, so a wrong shape deep inside makes the whole record throw
 * instead of yielding a half-filled one.
 */
#include "interface/state/knowledge/knowledge_records.h"

#include "interface/native/decode_errors.h"
#include "interface/native/value_reading.h"

namespace quendrile::ui::state {

using channel::Value;
using native::MemberReader;
using native::TypeError;

namespace {

// True only for the value true itself.
bool exactlyTrue(const MemberReader& read, std::string_view key) {
  // A missing member, the number 1 or the text "true" all give false here instead of an error, so
  // an odd flag does not fail the record.
  const Value* value = read.present(key);
  return value && value->isBool() && value->asBool();
}

}  // namespace

Value::Map knowledgeMap(const Value& value) {
  if (value.isNull()) return {};
  if (!value.isMap()) {
    throw TypeError("knowledge value should be a map, found " +
                    std::string(channel::kindName(value.kind())));
  }
  return value.asMap();
}

std::vector<Value::Map> knowledgeMaps(const Value& value) {
  // Null stands for "nothing stored" and becomes an empty map; any other kind that is not a map
  // throws.
  if (value.isNull()) return {};
  if (!value.isList()) {
    throw TypeError("knowledge value should be a list, found " +
                    std::string(channel::kindName(value.kind())));
  }
  std::vector<Value::Map> maps;
  maps.reserve(value.asList().size());
  // One bad element throws and loses the whole list, while a null element becomes an empty map and
  // keeps its place.
  for (const Value& item : value.asList()) maps.push_back(knowledgeMap(item));
  return maps;
}

std::string KnowledgeFilter::query() const {
  const Value whole(values_);
  return MemberReader(whole, "knowledge filter").text("query");
}

bool KnowledgeFilter::isEmpty() const {
  for (const auto& [key, value] : values_) {
    // Null, empty text and an empty list count as blank, so {"query": ""} is still empty. Anything
    // else, even false or 0, makes the filter non-empty.
    const bool blank = value.isNull() || (value.isText() && value.asText().empty()) ||
                       (value.isList() && value.asList().empty());
    if (!blank) return false;
  }
  return true;
}

KnowledgeFilter KnowledgeFilter::withQuery(std::string query) const {
  // Works on a copy, so this filter stays as it was and the other entries carry over.
  Value::Map values = values_;
  values.insert_or_assign("query", Value(std::move(query)));
  return KnowledgeFilter(std::move(values));
}

std::vector<std::string> KnowledgeClassification::tags() const {
  const Value whole(values);
  return MemberReader(whole, "knowledge classification").textItems("tags");
}

KnowledgeClassification KnowledgeClassification::fromJson(const Value::Map& map) {
  const Value whole(map);
  const MemberReader read(whole, "knowledge classification");
  // Called only for its check: the id is not kept, but a classification without one must fail.
  read.requiredText("note_id");
  KnowledgeClassification classification;
  classification.revision = read.requiredTruncated("revision");
  classification.localDate = read.optionalText("local_date");
  // Everything except the three erased members stays in values, including ones this code does not
  // know; tags() reads from there.
  classification.values = map;
  for (const char* kept : {"note_id", "revision", "local_date"}) classification.values.erase(kept);
  return classification;
}

KnowledgeItem KnowledgeItem::fromJson(const Value::Map& map) {
  const Value whole(map);
  const MemberReader read(whole, "knowledge item");
  KnowledgeItem item;
  // Read first, so a missing time is reported by the reader before map.at below could throw.
  item.eventAtMs = read.requiredTruncated("event_at_ms");
  Value::Map summary = map;
  // The summary is decoded with the event time as its created_at, replacing whatever the map held
  // under that name.
  summary.insert_or_assign("created_at", map.at("event_at_ms"));
  item.summary = native::NoteSummary::fromMap(summary);
  const auto classification = map.find("classification");
  // A missing classification is decoded as an empty map, which then fails on note_id, so the
  // member is required in effect.
  item.classification = KnowledgeClassification::fromJson(
      knowledgeMap(classification == map.end() ? Value() : classification->second));
  return item;
}

KnowledgeEntity KnowledgeEntity::fromJson(const Value::Map& map) {
  const Value whole(map);
  const MemberReader read(whole, "knowledge entity");
  // Braces evaluate left to right, so members are checked in this order and the first bad one
  // decides the error.
  return KnowledgeEntity{read.requiredText("id"), read.requiredText("kind"),
                         read.requiredText("name"), read.requiredTruncated("revision"),
                         exactlyTrue(read, "archived")};
}

KnowledgeField KnowledgeField::fromJson(const Value::Map& map) {
  const Value whole(map);
  const MemberReader read(whole, "knowledge field");
  KnowledgeField field{read.requiredText("id"),       read.requiredText("name"),
                       read.requiredText("kind"),     read.requiredTruncated("revision"),
                       exactlyTrue(read, "archived"), {}};
  const auto options = map.find("options");
  // Absent and null options both leave the list empty; a value of another kind that is not a list
  // throws.
  if (options != map.end()) field.options = knowledgeMaps(options->second);
  return field;
}

KnowledgeView KnowledgeView::fromJson(const Value::Map& map) {
  const Value whole(map);
  const MemberReader read(whole, "knowledge view");
  KnowledgeView view{
      read.requiredText("id"), read.requiredText("name"), read.requiredTruncated("revision"), {}};
  const auto filter = map.find("filter");
  if (filter != map.end()) view.filter = KnowledgeFilter(knowledgeMap(filter->second));
  return view;
}

}  // namespace quendrile::ui::state
