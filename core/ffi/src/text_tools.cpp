// The exported text-tool functions. Each runs inside the fault barrier of boundary.h.
#include "core/cleanup/cleanup.h"
#include "core/commands/voice_command.h"
#include "core/ffi/boundary.h"
#include "core/ffi/quendrile.h"
#include "core/ffi/src/fault_hook.h"
#include "core/ffi/text_requests.h"
#include "core/snippets/snippets.h"

namespace quendrile::ffi {
namespace {

// The readers return no cause, so each fixed text has to cover all failures of its request. For a
// clean request that includes a mode that is unknown or not accepted.
constexpr const char* kCleanMessage = "invalid request JSON (missing 'raw' or malformed)";
constexpr const char* kClassifyMessage = "invalid request JSON (missing 'text' or malformed)";
constexpr const char* kExpandMessage = "invalid request JSON (missing 'text'/'rules' or malformed)";

}  // namespace
}  // namespace quendrile::ffi

using namespace quendrile;

extern "C" {

// Unlike the exports that go through run_app_export, the text tools parse the JSON before the hook
// runs, so a malformed request never reaches it. The other two tools keep the same order.
char* quendrile_clean(const char* request_json) {
  constexpr const char* kName = "quendrile_clean";
  return ffi::run_json_export(kName, [&] {
    auto request = ffi::read_clean_request(ffi::request_text(request_json));
    if (!request) throw ffi::Refusal{ffi::kCleanMessage};
    ffi::before_work(kName);
    return ffi::write_clean_answer(cleanup::clean(*request));
  });
}

char* quendrile_classify_command(const char* request_json) {
  constexpr const char* kName = "quendrile_classify_command";
  return ffi::run_json_export(kName, [&] {
    auto request = ffi::read_classify_request(ffi::request_text(request_json));
    if (!request) throw ffi::Refusal{ffi::kClassifyMessage};
    ffi::before_work(kName);
    // An unrecognized category counts as other and does not refuse the request.
    const commands::Route route = commands::classify(
        request->text, request->lang, request->verbatim,
        names::find<AppCategory>(request->app_category).value_or(AppCategory::other),
        request->has_undoable_insertion);
    return ffi::write_classify_answer(route);
  });
}

char* quendrile_expand_snippet(const char* request_json) {
  constexpr const char* kName = "quendrile_expand_snippet";
  return ffi::run_json_export(kName, [&] {
    auto request = ffi::read_expand_request(ffi::request_text(request_json));
    if (!request) throw ffi::Refusal{ffi::kExpandMessage};
    ffi::before_work(kName);
    // The request is a local of this call, so the text and rules stay alive until the answer is
    // written.
    return ffi::write_expand_answer(snippets::expand(request->text, request->rules));
  });
}

// A string literal, which must not be passed to quendrile_string_free.
const char* quendrile_version(void) { return "0.0.1"; }

// Null when this thread has no message. The text is borrowed, so the caller must copy it to keep
// it and must not free it.
const char* quendrile_last_error(void) { return ffi::last_error(); }

// Takes only text that the JSON exports returned, once per pointer.
void quendrile_string_free(char* text) { ffi::release_returned_text(text); }

}  // extern "C"
