// A JSON record whose members are the texts of one copy table, in table order: the table's
// rows are the one declaration of the record's keys.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/copy/table.h"
#include "core/json/record.h"

namespace quendrile::copy {

// Adds member `key` whose value is `Out::texts[index]`, one of `count` texts.
template <class Out>
void add_text_member(json::Record<Out>& record, std::string_view key, std::size_t index,
                     std::size_t count) {
  record.field(
      std::string(key), json::Presence::Required,
      [index, count](json::Reader& r, const json::Token& t, Out& out) {
        out.texts.resize(count);
        json::read_value(r, t, out.texts[index]);
      },
      nullptr, [index](json::Writer& w, const Out& in) { w.string(in.texts.at(index)); });
}

// Member i of the record is row i's key; `Out::texts` holds one text per row.
template <class Out>
json::Record<Out> text_record(std::string name, std::span<const Row> rows) {
  json::Record<Out> record(std::move(name), json::UnknownMembers::Skip, json::ArrayForm::Refused);
  for (std::size_t i = 0; i < rows.size(); ++i)
    add_text_member(record, rows[i].key, i, rows.size());
  return record;
}

// The texts of `rows` in `locale`, owned.
std::vector<std::string> texts_of(std::span<const Row> rows, Locale locale,
                                  Platform platform = Platform::macos);

}  // namespace quendrile::copy
