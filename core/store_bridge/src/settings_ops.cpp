// The settings family: the schema number, the stored settings (read all, set one), the
// shortcut of the first run, the backup document (export and import) and the installed models.
#include <string>
#include <vector>

#include "core/json/json.h"
#include "core/settings/backup.h"
#include "core/settings/hotkey.h"
#include "core/settings/settings.h"
#include "core/settings/validate.h"
#include "core/store_bridge/operations.h"
#include "core/store_bridge/src/members.h"
#include "core/wire/answers.h"
#include "core/wire/history_requests.h"

namespace quendrile::store_bridge {
namespace {

using wire::Op;

// The stored rows of the known setting keys.
StoredSettings stored_settings(storage::Store& store) {
  StoredSettings stored;
  for (std::string_view key : kSettingKeys) {
    if (auto value = store.get_setting(key)) stored.emplace(std::string(key), std::move(*value));
  }
  return stored;
}

json::Tree settings_set(storage::Store& store, const wire::SettingsSet& request) {
  if (!is_setting_key(request.key)) {
    throw Refusal{"unknown setting " + json::describe::quoted(request.key)};
  }
  const Platform platform = request_platform(request.platform);
  if (auto refusal =
          validate_setting(stored_settings(store), request.key, request.value, platform)) {
    throw Refusal{*refusal};
  }
  store.set_setting(request.key, request.value);
  return wire::answer::settings_set();
}

json::Tree first_run_hotkey(storage::Store& store, const wire::FirstRunHotkey& request) {
  const Platform platform = request_platform(request.platform);
  const bool pending = store.get_setting("first_run_pending") == "true";
  const std::optional<std::string> stored = store.get_setting("hotkey");
  if (!pending || stored) return wire::answer::first_run_hotkey(false, stored);
  const std::string hotkey =
      fresh_install_hotkey(platform, request.input_sources, request.globe_switches_input_source,
                           request.fn_reaches_apps)
          .canonical_text();
  store.set_setting("hotkey", hotkey);
  return wire::answer::first_run_hotkey(true, hotkey);
}

json::Tree model_list(storage::Store& store) {
  std::vector<wire::ModelOut> rows;
  for (const storage::ModelInfo& model : store.list_models()) {
    rows.push_back(wire::ModelOut::from(model));
  }
  return wire::answer::models(rows);
}

}  // namespace

Answer run_settings_op(storage::Store& store, const wire::StoreOp& op) {
  switch (op.op) {
    case Op::schema_version:
      return wire::answer::schema_version(store.schema_version());
    case Op::settings_get_all:
      return wire::answer::settings_kv(stored_settings(store));
    case Op::settings_set:
      return settings_set(store, members<wire::SettingsSet>(op));
    case Op::first_run_hotkey:
      return first_run_hotkey(store, members<wire::FirstRunHotkey>(op));
    case Op::model_list:
      return model_list(store);
    default:
      refuse_unavailable(op.op);
  }
}

}  // namespace quendrile::store_bridge
