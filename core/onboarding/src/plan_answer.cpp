/*
 * Answers a plan request given as JSON text with a plan as JSON text. The request is read into
 * strings and flags, its words are checked and converted to enums, the plan is computed, and the
 * result is joined with the interface texts for the chosen language and platform before being
 * written out. Failures in reading or in a word stop the chain and come back as an error string.
 * The two JSON records describe the shape of the answer and are built once, on first use.
 */
#include "core/onboarding/plan_answer.h"

#include <array>

#include "core/copy/home.h"
#include "core/copy/recording.h"
#include "core/copy/shell.h"
#include "core/copy/step_copy.h"
#include "core/copy/text_record.h"
#include "core/json/error.h"

namespace quendrile::onboarding {
namespace {

using copy::Locale;

constexpr std::array<std::string_view, 4> kDesktopPresets = {"Fn", "RightAlt", "Control+Fn",
                                                             "Meta+Shift+Space"};
// Windows, the devices and Linux: no Fn reaches applications there.
constexpr std::array<std::string_view, 3> kOtherPresets = {"RightAlt", "Control+Alt+Space",
                                                           "Meta+Shift+Space"};

// A state word of the plan request: the case of `word`, else "<what> " and the word quoted.
template <class E>
Expected<E, std::string> state_word(std::string_view word, std::string_view what) {
  if (auto value = names::find<E>(word)) return *value;
  return Unexpected{std::string(what) + " " + json::describe::quoted(word)};
}

// Keys come out in map order whatever the order of the table. If a key occurred twice, emplace
// would keep the first text.
std::map<std::string, std::string> sorted(const copy::CopyTable& table) {
  std::map<std::string, std::string> out;
  for (const copy::Entry& e : table) out.emplace(e.key, e.text);
  return out;
}

std::vector<std::string> strings(std::span<const std::string_view> views) {
  return {views.begin(), views.end()};
}

StepOut step_out(const Step& step, Platform platform, Locale locale) {
  // Kept apart from `target` below, which is filled with a fallback: only a real target of these
  // two actions may reach the answer.
  const bool opens = step.action.kind == StepAction::open_settings ||
                     step.action.kind == StepAction::re_add_in_settings;
  // The target only matters to the copy of the two actions that open the settings.
  const copy::SettingsTarget target =
      step.action.target.value_or(copy::SettingsTarget::app_settings);
  const copy::StepCopy texts = copy::step_copy(step.id, step.action.kind, target, platform, locale);
  StepOut out;
  out.id = names::of(step.id);
  out.status = names::of(step.status.kind);
  // Left unset for other statuses, so a download at 0 percent can be told from a step that has no
  // progress.
  if (step.status.kind == StepStatusKind::in_progress) out.progress = step.status.progress;
  out.required = step.required;
  out.action = names::of(step.action.kind);
  if (opens && step.action.target) out.settings_target = names::of(*step.action.target);
  out.title = texts.title;
  out.why = texts.why;
  out.action_label = texts.action_label;
  // An empty path is left unset, which keeps the optional member out of the answer instead of
  // writing an empty string.
  if (!texts.settings_path.empty()) out.settings_path = texts.settings_path;
  return out;
}

json::Record<PlanOut> build_plan_record() {
  json::Record<PlanOut> record("PlanOut", json::UnknownMembers::Skip, json::ArrayForm::Refused);
  record.required("platform", &PlanOut::platform).required("ready", &PlanOut::ready);
  // The home texts become members of the plan object itself, placed after `ready`. Each is
  // registered by its index in home_rows, and plan_out fills `texts` from that same table, so both
  // must keep using the same rows in the same order.
  const std::span<const copy::Row> home = copy::home_rows();
  for (std::size_t i = 0; i < home.size(); ++i)
    copy::add_text_member(record, home[i].key, i, home.size());
  record.required("hotkey_presets", &PlanOut::hotkey_presets)
      .required("live", &PlanOut::live)
      .required("menu", &PlanOut::menu)
      .required("notices", &PlanOut::notices)
      .required("recording", &PlanOut::recording)
      .required("keyboard", &PlanOut::keyboard)
      .required("shell", &PlanOut::shell)
      .required("settings", &PlanOut::settings)
      .optional("blocking", &PlanOut::blocking)
      .required("completed", &PlanOut::completed)
      .required("total", &PlanOut::total)
      .required("steps", &PlanOut::steps);
  return record;
}

}  // namespace

const json::Record<StepOut>& StepOut::json_record() {
  // A function-local static is initialised once, even with concurrent first calls, and the
  // returned reference stays valid until program exit.
  static const auto record =
      json::Record<StepOut>("StepOut", json::UnknownMembers::Skip, json::ArrayForm::Refused)
          .required("id", &StepOut::id)
          .required("status", &StepOut::status)
          .optional("progress", &StepOut::progress)
          .required("required", &StepOut::required)
          .required("action", &StepOut::action)
          .optional("settings_target", &StepOut::settings_target)
          .required("title", &StepOut::title)
          .required("why", &StepOut::why)
          .required("action_label", &StepOut::action_label)
          .optional("settings_path", &StepOut::settings_path);
  return record;
}

const json::Record<PlanOut>& PlanOut::json_record() {
  static const auto record = build_plan_record();
  return record;
}

std::span<const std::string_view> hotkey_presets(Platform platform) {
  // The longer list with the Fn presets goes to macOS alone; Windows and Linux get the other one
  // although they are desktops too.
  if (platform == Platform::macos) return kDesktopPresets;
  return kOtherPresets;
}

// Checks run in a fixed order (platform, model, hotkey, then the permissions) and the first bad
// word is the one reported. A request with both a bad model and a bad microphone word yields the
// model error.
Expected<ReadinessInput, std::string> readiness_input(const PlanRequest& request) {
  ReadinessInput in;
  const auto platform = parse_platform(request.platform);
  if (!platform) return Unexpected{platform.error()};
  in.platform = *platform;

  const auto model = state_word<ModelState>(request.model, "unknown model state");
  if (!model) return Unexpected{model.error()};
  in.model = *model;

  const auto hotkey = state_word<HotkeyState>(request.hotkey, "unknown hotkey state");
  if (!hotkey) return Unexpected{hotkey.error()};
  in.hotkey = *hotkey;

  // Pairs each request word with the field it fills, so one loop handles the four permissions. The
  // pointers refer to `request` and `in`, which both outlive the loop.
  const std::pair<const std::string*, PermissionState*> permissions[] = {
      {&request.microphone, &in.microphone},
      {&request.accessibility, &in.accessibility},
      {&request.input_monitoring, &in.input_monitoring},
      {&request.full_access, &in.full_access},
  };
  // The words are checked whatever the platform: an unknown full_access word fails a Linux request
  // although no Linux step uses it.
  for (const auto& [word, state] : permissions) {
    const auto parsed = parse_permission(*word);
    if (!parsed) return Unexpected{parsed.error()};
    *state = *parsed;
  }

  in.ime_enabled = request.ime_enabled;
  in.ime_selected = request.ime_selected;
  in.cloud_polish = request.cloud_polish;
  in.account_path = request.account_path;
  in.signed_in = request.signed_in;
  // Passed on as received; the cap at 100 is applied when the model step is built.
  in.model_progress = request.model_progress;
  in.accessibility_bus = request.accessibility_bus;
  return in;
}

// `cloud_polish` affects the settings texts alone; it has no part in the steps or in readiness.
PlanOut plan_out(const Plan& plan, Locale locale, bool cloud_polish) {
  PlanOut out;
  out.platform = names::of(plan.platform);
  out.ready = plan.ready;
  const Platform platform = plan.platform;
  out.texts = copy::texts_of(copy::home_rows(), locale, platform);
  out.hotkey_presets = strings(hotkey_presets(platform));
  out.live = copy::LiveStatusOut::of(locale, platform);
  out.menu = copy::MenuOut::of(locale, platform);
  out.notices = copy::NoticeOut::of(locale, platform);
  out.recording = sorted(copy::recording_copy(locale, platform));
  out.keyboard = sorted(copy::keyboard_copy(locale, platform));
  out.shell = sorted(copy::shell_copy(locale, platform));
  out.settings = copy::SettingsCopyOut::of(locale, cloud_polish, platform);
  // Stays unset when no required step is left, which is the same condition that makes `ready`
  // true.
  if (plan.blocking) out.blocking = names::of(*plan.blocking);
  out.completed = plan.completed;
  out.total = plan.total;
  out.steps.reserve(plan.steps.size());
  for (const Step& step : plan.steps) out.steps.push_back(step_out(step, plan.platform, locale));
  return out;
}

// Reading errors of type json::Error are turned into the returned error with a prefix, while word
// errors are returned as they are. Other exceptions are not caught here and reach the caller.
Expected<std::string, std::string> onboarding_plan_json(std::string_view text) {
  PlanRequest request;
  try {
    request = PlanRequest::json_record().from_text(text);
  } catch (const json::Error& e) {
    return Unexpected{std::string("invalid request JSON: ") + e.what()};
  }
  const auto input = readiness_input(request);
  if (!input) return Unexpected{input.error()};
  // The language tag has no error branch, unlike the state words: whatever the tag, a locale
  // results and the answer is produced.
  const Locale locale = Locale::from_tag(request.locale);
  return PlanOut::json_record().to_text(plan_out(plan(*input), locale, input->cloud_polish));
}

}  // namespace quendrile::onboarding
