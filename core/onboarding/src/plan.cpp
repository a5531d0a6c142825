/*
 * Turns the observed device states into an ordered list of setup steps and sums that list up.
 * Small helpers each map one state to a step holding its status, its action and, where the action
 * opens the settings, a target. `plan` picks the steps that belong to the platform and appends
 * them in a fixed order. One pass over the finished list then derives the counts, the blocking
 * step and readiness, so the order of appending also decides which unfinished step is reported
 * first.
 */
#include "core/onboarding/plan.h"

#include <algorithm>

#include "core/json/error.h"

namespace quendrile::onboarding {
namespace {

using copy::SettingsTarget;

constexpr StepStatus todo() { return {StepStatusKind::todo, 0}; }
constexpr StepStatus done() { return {StepStatusKind::done, 0}; }
constexpr StepStatus locked() { return {StepStatusKind::locked, 0}; }

constexpr Action action(StepAction kind) { return {kind, std::nullopt}; }
constexpr Action opens(SettingsTarget target) { return {StepAction::open_settings, target}; }

// Microphone and input monitoring are asked for from inside the app; accessibility and
// keyboard full access can only be switched on in the system's settings.
enum class FirstAsk { in_app, in_settings };

Step permission_step(StepId id, PermissionState state, SettingsTarget target, FirstAsk first) {
  switch (state) {
    case PermissionState::not_determined:
      return {true, todo(), id,
              first == FirstAsk::in_app ? action(StepAction::request_in_app) : opens(target)};
    case PermissionState::granted:
      return {true, done(), id, action(StepAction::none)};
    case PermissionState::denied:
      return {true, todo(), id, opens(target)};
    case PermissionState::restricted:
      return {true, locked(), id, action(StepAction::contact_admin)};
    case PermissionState::granted_but_not_working:
      return {true, todo(), id, {StepAction::re_add_in_settings, target}};
    // Leaving the switch gives a done step, so a stray call cannot block the plan. With no default
    // label, the compiler can warn when a new state has no case.
    case PermissionState::not_applicable:  // the plan makes no step for it
      break;
  }
  return {true, done(), id, action(StepAction::none)};
}

Step switch_step(StepId id, bool on, SettingsTarget target) {
  return on ? Step{true, done(), id, action(StepAction::none)}
            : Step{true, todo(), id, opens(target)};
}

// The percentage is carried by the downloading state alone and is capped, so a reported 130
// becomes 100. The explicit template argument is needed because the literal is an int and
// deduction would fail on two different types.
Step model_step(ModelState state, std::uint8_t progress) {
  switch (state) {
    case ModelState::absent:
      return {true, todo(), StepId::model, action(StepAction::download_model)};
    case ModelState::downloading:
      return {true,
              {StepStatusKind::in_progress, std::min<std::uint8_t>(progress, 100)},
              StepId::model,
              action(StepAction::wait)};
    case ModelState::corrupt:
      return {true, todo(), StepId::model, action(StepAction::redownload_model)};
    case ModelState::corrupt_bundled:
      return {true, todo(), StepId::model, action(StepAction::reinstall_app)};
    case ModelState::ready:
      break;
  }
  return {true, done(), StepId::model, action(StepAction::none)};
}

Step hotkey_step(HotkeyState state) {
  if (state == HotkeyState::ok) return {true, done(), StepId::hotkey, action(StepAction::none)};
  return {true, todo(), StepId::hotkey, action(StepAction::choose_hotkey)};
}

// Linux: what the system offers now; the user changes it outside the app and checks again.
Step system_step(StepId id, bool present, StepStatus missing, bool required = true) {
  if (present) return {required, done(), id, action(StepAction::none)};
  // The caller chooses how a missing item looks, but the action is the same for each: recheck,
  // with no settings target.
  return {required, missing, id, action(StepAction::recheck)};
}

Step sign_in_step(bool signed_in) {
  if (signed_in) return {true, done(), StepId::sign_in, action(StepAction::none)};
  return {true, todo(), StepId::sign_in, action(StepAction::sign_in)};
}

}  // namespace

// The pointer refers into `steps`, so it is valid only while this plan lives and that vector is
// not changed. It is null when the plan has no such step.
const Step* Plan::step(StepId id) const {
  const auto it =
      std::find_if(steps.begin(), steps.end(), [id](const Step& s) { return s.id == id; });
  return it == steps.end() ? nullptr : &*it;
}

// States that a platform has no use for are ignored rather than rejected; a denied
// input_monitoring on Linux adds no step.
Plan plan(const ReadinessInput& in) {
  const Platform p = in.platform;
  const bool desktop = p == Platform::macos || p == Platform::windows || p == Platform::linux;
  const bool mobile = p == Platform::ios || p == Platform::android;
  constexpr auto applies = [](PermissionState s) { return s != PermissionState::not_applicable; };

  Plan out;
  out.platform = p;
  if (p == Platform::linux) {
    if (applies(in.microphone)) {
      out.steps.push_back(
          system_step(StepId::microphone, in.microphone == PermissionState::granted, todo()));
    }
    if (applies(in.accessibility)) {
      out.steps.push_back(system_step(StepId::accessibility,
                                      in.accessibility == PermissionState::granted, locked()));
    }
    // Added whatever the bus state, but not required, so a missing bus leaves the totals,
    // `blocking` and `ready` untouched.
    out.steps.push_back(
        system_step(StepId::password_fields, in.accessibility_bus, todo(), /*required=*/false));
  } else if (applies(in.microphone)) {
    out.steps.push_back(permission_step(StepId::microphone, in.microphone,
                                        SettingsTarget::microphone, FirstAsk::in_app));
  }
  if (p == Platform::macos && applies(in.accessibility)) {
    out.steps.push_back(permission_step(StepId::accessibility, in.accessibility,
                                        SettingsTarget::accessibility, FirstAsk::in_settings));
  }
  if (p == Platform::macos && applies(in.input_monitoring)) {
    out.steps.push_back(permission_step(StepId::input_monitoring, in.input_monitoring,
                                        SettingsTarget::input_monitoring, FirstAsk::in_app));
  }
  if (p == Platform::ios && applies(in.full_access)) {
    out.steps.push_back(permission_step(StepId::full_access, in.full_access,
                                        SettingsTarget::keyboard_full_access,
                                        FirstAsk::in_settings));
  }
  if (p == Platform::android) {
    // Enabling is placed ahead of selecting, so with both switched off enable_ime becomes the
    // blocking step.
    out.steps.push_back(switch_step(StepId::enable_ime, in.ime_enabled, SettingsTarget::keyboards));
    out.steps.push_back(
        switch_step(StepId::select_ime, in.ime_selected, SettingsTarget::select_keyboard));
  }
  out.steps.push_back(model_step(in.model, in.model_progress));
  if (desktop) out.steps.push_back(hotkey_step(in.hotkey));
  if (mobile && in.account_path) out.steps.push_back(sign_in_step(in.signed_in));

  for (const Step& s : out.steps) {
    if (!s.required) continue;
    ++out.total;
    if (s.status.kind == StepStatusKind::done) {
      ++out.completed;
    } else if (!out.blocking) {
      out.blocking = s.id;
    }
  }
  // Locked and in-progress steps count as unfinished, so a required one keeps the plan from being
  // ready.
  out.ready = !out.blocking.has_value();
  return out;
}

// A word that names no state is an error, not a silent fallback to a default.
Expected<PermissionState, std::string> parse_permission(std::string_view word) {
  if (auto state = names::find<PermissionState>(word)) return *state;
  return Unexpected{std::string("unknown permission ") + json::describe::quoted(word)};
}

}  // namespace quendrile::onboarding
