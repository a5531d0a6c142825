// Strict JSON layer of the core: every JSON text the core reads or writes goes through it.
// Include this header for the whole layer (readers, records, enumerations, writers).
//
// Reading a record straight from text (positioned failures, duplicates refused):
//
//   struct PlanRequest {
//     std::string platform;
//     std::uint8_t model_progress = 0;
//     std::optional<std::string> title;
//     static const json::Record<PlanRequest>& json_record() {
//       static const auto record = json::Record<PlanRequest>("PlanRequest")
//           .required("platform", &PlanRequest::platform)             // "missing field `platform`"
//           .defaulted("model_progress", &PlanRequest::model_progress)   // absent: 0, null refused
//           .optional("title", &PlanRequest::title);                   // absent or null: none
//       return record;
//     }
//   };
//   PlanRequest p = json::from_text<PlanRequest>(text);   // throws json::Error
//   // e.what() == "invalid value: integer `300`, expected u8 at line 1 column 40"
//
// (with `namespace json = quendrile::json;`). Records nest (a member of a record type,
// std::vector<Record>, std::optional<Record>), and
// enumerations read through json_enumeration(json::Tag<E>), whose names are the
// enumeration's name table (core/names; see record.h). The same record
// reads from a held value (json::from_held, unpositioned failures, duplicates refused) and
// from a value tree (json::from_tree, duplicates already resolved to the later value).
// Unknown members are skipped unless the record is declared with UnknownMembers::Refuse;
// the array form follows ArrayForm.
//
// A tagged request ("op" anywhere among the members) is read with read_tagged(), which
// holds the other members; the variant's record then reads them with
// from_held(std::move(tagged.rest)), which moves the held strings into the record.
//
// Writing: Record::to_text (compact, declaration order), Record::to_tree and json::to_tree
// (a value tree built by TreeWriter, no text in between), Writer (streaming, compact or
// pretty), write_compact / write_sorted / write_pretty for trees; floats in the shortest
// form that reads back exactly. A record is declared once and that declaration both reads
// and writes it. Compare trees with json::equal (1 and 1.0 differ).
#pragma once

#include "core/json/error.h"
#include "core/json/read.h"
#include "core/json/reader.h"
#include "core/json/record.h"
#include "core/json/value.h"
#include "core/json/write.h"
