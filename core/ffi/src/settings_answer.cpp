/*
 * Builds the settings-load answer from a load report and declares how it is written as JSON.
 * settings_load_out flattens the typed settings into strings, flags and lists, gathers the issues
 * to show, and saves the same settings again to get the normalized rows. The record tables are
 * each built once on first use, and the settings table refers to the app-context and tone tables
 * for its list elements.
 */
#include "core/ffi/settings_answer.h"

#include <algorithm>

#include "core/settings/settings.h"

namespace quendrile::ffi {
namespace {

const json::Record<app_context::AppContextOut>& app_context_out_record() {
  using R = app_context::AppContextOut;
  static const auto record = json::Record<R>("AppContextOut")
                                 .required("bundle_id", &R::bundle_id)
                                 .required("label", &R::label)
                                 .required("category", &R::category)
                                 .required("overridden", &R::overridden);
  return record;
}

const json::Record<tone::ToneOut>& tone_out_record() {
  using R = tone::ToneOut;
  static const auto record = json::Record<R>("ToneOut")
                                 .required("category", &R::category)
                                 .required("tone", &R::tone)
                                 .required("overridden", &R::overridden);
  return record;
}

// A new SettingsOut field reaches the JSON only once it is named here as well. Scalar members are
// all required, which is why an unset shortcut needs a text of its own. The table is returned by
// value and kept by the static in SettingsOut::json_record().
json::Record<SettingsOut> build_settings_record() {
  using S = SettingsOut;
  json::Record<S> record("SettingsOut");
  record.required("hotkey", &S::hotkey)
      .required("trigger", &S::trigger)
      .required("language", &S::language)
      .required("insertion", &S::insertion)
      .required("processing", &S::processing)
      .list("app_context", &S::app_context, app_context_out_record())
      .list("tone", &S::tone, tone_out_record())
      .required("input_device", &S::input_device)
      .required("history", &S::history)
      .required("launch_at_login", &S::launch_at_login)
      .required("launch_at_login_synced", &S::launch_at_login_synced)
      .required("sound_feedback", &S::sound_feedback)
      .required("voice_bar", &S::voice_bar)
      .required("input_device_recent", &S::input_device_recent)
      .required("cloud_dictation", &S::cloud_dictation)
      .required("local_asr_engine", &S::local_asr_engine)
      .required("cancel_key", &S::cancel_key)
      .required("appearance", &S::appearance)
      .required("quicknote_hotkey", &S::quicknote_hotkey)
      .required("sticky_board_hotkey", &S::sticky_board_hotkey)
      .required("sticky_fade_days", &S::sticky_fade_days)
      .required("first_run_pending", &S::first_run_pending);
  return record;
}

// The word "none" stands for an unset shortcut, because the member itself cannot be left out.
std::string shortcut_or_none(const std::optional<Hotkey>& hotkey) {
  return hotkey ? hotkey->canonical_text() : "none";
}

// Built-in applications first, then every other overridden application, its id as label.
std::vector<app_context::AppContextOut> app_rows(const AppOverrides& overrides) {
  std::vector<app_context::AppContextOut> rows = app_context::app_list(overrides);
  // The list from app_list already holds the built-in applications, so an override of one of them
  // must be skipped here or it would appear twice. With overrides for one built-in and one other
  // application, only the other adds a row.
  for (const auto& entry : overrides) {
    const std::string& id = entry.first;
    const bool builtin = std::any_of(builtin_apps().begin(), builtin_apps().end(),
                                     [&](const BuiltinApp& app) { return app.bundle_id == id; });
    // The values are positional: id, label, category, overridden. The flag is true because the row
    // exists only through an override.
    if (!builtin) rows.push_back({id, id, std::string(names::of(entry.second)), true});
  }
  return rows;
}

}  // namespace

// Both found and reason may be missing from an issue, so they are optional here.
const json::Record<IssueOut>& IssueOut::json_record() {
  static const auto record = json::Record<IssueOut>("IssueOut")
                                 .required("key", &IssueOut::key)
                                 .required("kind", &IssueOut::kind)
                                 .optional("found", &IssueOut::found)
                                 .optional("reason", &IssueOut::reason);
  return record;
}

const json::Record<SettingsOut>& SettingsOut::json_record() {
  static const auto record = build_settings_record();
  return record;
}

const json::Record<SettingsLoadOut>& SettingsLoadOut::json_record() {
  static const auto record = json::Record<SettingsLoadOut>("SettingsLoadOut")
                                 .required("settings", &SettingsLoadOut::settings)
                                 .required("reverted", &SettingsLoadOut::reverted)
                                 .required("normalized_kv", &SettingsLoadOut::normalized_kv);
  return record;
}

// The settings and the normalized rows both come from report.settings, so they describe the same
// state, also when a stored value was refused. The refused values themselves appear only in
// reverted.
SettingsLoadOut settings_load_out(const LoadReport& report) {
  const Settings& s = report.settings;
  SettingsLoadOut out;
  SettingsOut& o = out.settings;
  o.hotkey = s.hotkey.canonical_text();
  o.trigger = names::of(s.trigger_mode);
  o.language = s.language;
  o.insertion = names::of(s.insertion_mode);
  o.processing = names::of(s.processing_mode);
  o.app_context = app_rows(s.app_context);
  o.tone = tone::tone_list(s.tone);
  o.input_device = s.input_device;
  o.history = s.history_retention.text();
  o.launch_at_login = s.launch_at_login;
  o.launch_at_login_synced = s.launch_at_login_synced;
  o.sound_feedback = s.sound_feedback;
  o.voice_bar = s.voice_bar;
  o.input_device_recent = s.input_device_recent;
  o.cloud_dictation = s.cloud_dictation;
  o.local_asr_engine = names::of(s.local_asr_engine);
  // The cancel key is turned into text by names::of and not by canonical_text, so shortcut_or_none
  // cannot serve here.
  o.cancel_key = s.cancel_key ? std::string(names::of(*s.cancel_key)) : "none";
  o.appearance = names::of(s.appearance);
  o.quicknote_hotkey = shortcut_or_none(s.quicknote_hotkey);
  o.sticky_board_hotkey = shortcut_or_none(s.sticky_board_hotkey);
  o.sticky_fade_days = s.sticky_fade_days;
  o.first_run_pending = s.first_run_pending;
  // Only the issues that user_visible() selects are reported. The initializer is positional, and
  // found and reason have the same type, so reordering those members of IssueOut would swap them
  // without a compile error.
  for (const Issue& issue : report.user_visible())
    out.reverted.push_back({std::string(issue.key), "invalid", issue.found, issue.reason});
  // The map sorts the rows by key, whatever order save gives them in.
  const StoredSettings rows = save(s);
  out.normalized_kv.insert(rows.begin(), rows.end());
  return out;
}

}  // namespace quendrile::ffi
