// The JSON requests and answers of the text-tool exports: the three request records (read
// strictly here, written by the callers in the shell) and compact writing of their answers.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/cleanup/cleanup.h"
#include "core/commands/voice_command.h"
#include "core/json/json.h"
#include "core/settings/settings.h"
#include "core/snippets/snippets.h"

namespace quendrile::ffi {

// Request records: unknown members skipped, objects only (no array form), null refused for
// every member.

// {"from", "to"}, both required.
const json::Record<cleanup::Replacement>& replacement_record();
// {"id", "trigger", "body"}, all required; the id is a signed 64-bit integer.
const json::Record<snippets::SnippetRule>& snippet_rule_record();

struct CleanRequest {
  std::string raw;
  std::string mode{names::of(ProcessingMode::exact_clean)};  // or the name of verbatim
  std::string lang = "en";
  std::vector<cleanup::Replacement> replacements;  // written only when not empty
  static const json::Record<CleanRequest>& json_record();
};

struct ClassifyRequest {
  std::string text;
  std::string lang = "en";
  bool verbatim = false;
  std::string app_category;  // a category name; any other word counts as `other`
  bool has_undoable_insertion = false;
  static const json::Record<ClassifyRequest>& json_record();
};

struct ExpandRequest {
  std::string text;
  std::vector<snippets::SnippetRule> rules;
  static const json::Record<ExpandRequest>& json_record();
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
