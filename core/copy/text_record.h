// A JSON record whose members are the texts of one copy table, in table order: the table's
// rows are the one declaration of the record's keys.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "core/copy/table.h"
#include "core/json/record.h"

namespace quendrile::copy {

// Member i of the record is row i's key; `Out::texts` holds one text per row.
template <class Out>
json::Record<Out> text_record(std::string name, std::span<const Row> rows) {
  json::Record<Out> record(std::move(name), json::UnknownMembers::Skip, json::ArrayForm::Refused);
  const std::size_t count = rows.size();
  for (std::size_t i = 0; i < count; ++i) {
    record.field(
        std::string(rows[i].key), json::Presence::Required,
        [i, count](json::Reader& r, const json::Token& t, Out& out) {
          out.texts.resize(count);
          json::read_value(r, t, out.texts[i]);
        },
        nullptr, [i](json::Writer& w, const Out& in) { w.string(in.texts.at(i)); });
  }
  return record;
}

// The texts of `rows` in `locale`, owned.
std::vector<std::string> texts_of(std::span<const Row> rows, Locale locale);

}  // namespace quendrile::copy
