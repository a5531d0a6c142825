// The exported settings-load, hotkey-check, readiness-plan and error-text functions. Each runs
// inside the fault barrier of boundary.h.
#include "core/ffi/app_functions.h"
#include "core/ffi/boundary.h"
#include "core/ffi/quendrile.h"
#include "core/ffi/src/fault_hook.h"
#include "core/onboarding/plan_answer.h"

namespace quendrile::ffi {
namespace {

using Body = Expected<std::string, std::string> (*)(std::string_view);

// The request text is checked before the hook and the body run, so a null, oversized or non-UTF-8
// request is refused first; JSON parsing comes later, inside the body. A body reports failure as
// an Expected value, which becomes a thrown Refusal here and so leaves by the same route as one
// thrown by request_text.
char* run_app_export(const char* name, const char* request_json, Body body) noexcept {
  return run_json_export(name, [&] {
    // This view points into the caller's buffer, which must stay unchanged until the body returns.
    const std::string_view request = request_text(request_json);
    before_work(name);
    auto answer = body(request);
    if (!answer) throw Refusal{answer.error()};
    return *answer;
  });
}

}  // namespace
}  // namespace quendrile::ffi

using namespace quendrile;

extern "C" {

char* quendrile_settings_load(const char* request_json) {
  return ffi::run_app_export("quendrile_settings_load", request_json, &ffi::settings_load_json);
}

char* quendrile_hotkey_check(const char* request_json) {
  return ffi::run_app_export("quendrile_hotkey_check", request_json, &ffi::hotkey_check_json);
}

char* quendrile_onboarding_plan(const char* request_json) {
  return ffi::run_app_export("quendrile_onboarding_plan", request_json,
                             &onboarding::onboarding_plan_json);
}

char* quendrile_error_info(const char* request_json) {
  return ffi::run_app_export("quendrile_error_info", request_json, &ffi::error_info_json);
}

}  // extern "C"
