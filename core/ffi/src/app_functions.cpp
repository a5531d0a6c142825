/*
 * Turns request text into answer text for settings loading, hotkey checking and error
 * descriptions. Each function first reads its record and platform through one shared template, so
 * malformed JSON or an unknown platform comes back as failure text before any work starts. A
 * settings load then goes to the wire layer, while the other two fill an output record here and
 * serialize it.
 */
#include "core/ffi/app_functions.h"

#include "core/copy/error_catalogue.h"
#include "core/ffi/app_requests.h"
#include "core/json/error.h"
#include "core/settings/hotkey.h"
#include "core/settings/load.h"
#include "core/settings/platform.h"
#include "core/wire/answers.h"

namespace quendrile::ffi {
namespace {

// The request record with its platform, or the failure text.
template <class R>
Expected<std::pair<R, Platform>, std::string> read_request(std::string_view text) {
  R request;
  try {
    request = R::json_record().from_text(text);
  } catch (const json::Error& e) {
    return Unexpected{std::string("invalid request JSON: ") + e.what()};
  }
  // The platform is a plain string in the JSON, so its own error text is passed on without the
  // "invalid request JSON" prefix.
  const auto platform = parse_platform(request.platform);
  if (!platform) return Unexpected{platform.error()};
  return std::pair<R, Platform>(std::move(request), *platform);
}

}  // namespace

Expected<std::string, std::string> settings_load_json(std::string_view text) {
  const auto request = read_request<SettingsLoadRequest>(text);
  if (!request) return Unexpected{request.error()};
  const auto& [fields, platform] = *request;
  return wire::answer_text(
      wire::settings_load_answer(StoredSettings(fields.kv.begin(), fields.kv.end()), platform));
}

Expected<std::string, std::string> hotkey_check_json(std::string_view text) {
  const auto request = read_request<HotkeyCheckRequest>(text);
  if (!request) return Unexpected{request.error()};
  const auto& [fields, platform] = *request;
  HotkeyCheckOut out;
  // A hotkey that does not parse is still a successful answer: valid is false and the reason
  // fields are filled, so the caller gets JSON and not a refusal.
  const auto hotkey = Hotkey::parse(fields.hotkey, platform);
  out.valid = hotkey.has_value();
  if (hotkey) {
    out.normalized = hotkey->canonical_text();
  } else {
    out.reason = message(hotkey.error(), platform);
    out.reason_code = names::of(hotkey.error());
  }
  return HotkeyCheckOut::json_record().to_text(out);
}

Expected<std::string, std::string> error_info_json(std::string_view text) {
  const auto request = read_request<ErrorRequest>(text);
  if (!request) return Unexpected{request.error()};
  const auto& [fields, platform] = *request;
  const copy::ErrorInfo info = copy::error_info(copy::error_code_from_text(fields.code), platform,
                                                copy::Locale::from_tag(fields.locale));
  ErrorInfoOut out;
  // Echoes the caller's text, not the code it was mapped to.
  out.code = fields.code;
  out.severity = names::of(info.severity);
  out.recovery = names::of(info.recovery);
  // A target is passed on only with the open_settings recovery, even if info carries one
  // otherwise.
  if (info.recovery == copy::Recovery::open_settings && info.settings_target)
    out.settings_target = names::of(*info.settings_target);
  out.title = info.title;
  out.body = info.body;
  if (!info.action_label.empty()) out.action_label = info.action_label;
  out.result_preserved = info.result_preserved;
  return ErrorInfoOut::json_record().to_text(out);
}

}  // namespace quendrile::ffi
