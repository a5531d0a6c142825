// The JSON requests and answers of the text-tool exports: strict reading of the three
// request records and compact writing of their answers.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/cleanup/cleanup.h"
#include "core/commands/voice_command.h"
#include "core/snippets/snippets.h"

namespace quendrile::ffi {

struct ClassifyRequest {
  std::string text;
  std::string lang = "en";
  bool verbatim = false;
  std::string app_category;
  bool has_undoable_insertion = false;
};

struct ExpandRequest {
  std::string text;
  std::vector<snippets::SnippetRule> rules;
};

// Each returns nullopt when the text is not a valid request record (malformed JSON, wrong
// type, missing required member, null, member given twice, trailing characters; for the
// clean-up also a `mode` other than "exact_clean" or "verbatim").
std::optional<cleanup::CleanupRequest> read_clean_request(std::string_view json);
std::optional<ClassifyRequest> read_classify_request(std::string_view json);
std::optional<ExpandRequest> read_expand_request(std::string_view json);

// Compact answers, members in their fixed order.
std::string write_clean_answer(const cleanup::CleanupResult& result);
std::string write_classify_answer(commands::Route route);
std::string write_expand_answer(const snippets::ExpansionResult& result);

}  // namespace quendrile::ffi
