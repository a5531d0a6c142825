// The readiness plan: which set-up steps stand between the user and a working dictation, in
// which order, in what state, what the user can do about each, and which one blocks.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/copy/settings_target.h"
#include "core/copy/step_copy.h"
#include "core/names/names.h"
#include "core/settings/expected.h"
#include "core/settings/platform.h"

namespace quendrile::onboarding {

using copy::SettingsTarget;
using copy::StepAction;
using copy::StepId;

// The state of one system permission, in declaration order.
enum class PermissionState : std::uint8_t {
  not_determined,
  granted,
  denied,
  restricted,               // a policy forbids it; the user cannot change it
  granted_but_not_working,  // granted, without effect: remove and add again in the settings
  not_applicable,           // no such permission here: no step
};

// The state of the local speech model.
enum class ModelState : std::uint8_t { absent, downloading, corrupt, corrupt_bundled, ready };

// The state of the dictation shortcut.
enum class HotkeyState : std::uint8_t { unset, conflict, ok, not_applicable };

// What the user interface observed; every field comes from the request member of its name.
struct ReadinessInput {
  Platform platform = Platform::macos;
  PermissionState microphone = PermissionState::not_determined;
  PermissionState accessibility = PermissionState::not_determined;
  PermissionState input_monitoring = PermissionState::not_determined;
  PermissionState full_access = PermissionState::not_determined;
  bool ime_enabled = false;
  bool ime_selected = false;
  bool cloud_polish = false;  // never changes the plan; the answer's copy reads it
  bool account_path = false;
  bool signed_in = false;
  ModelState model = ModelState::absent;
  std::uint8_t model_progress = 0;  // percent, read while downloading
  HotkeyState hotkey = HotkeyState::unset;
  bool accessibility_bus = true;  // linux: password fields can be told apart
};

enum class StepStatusKind : std::uint8_t { todo, in_progress, done, locked };

// A step's status; only in_progress carries a progress (0 to 100). Only done is finished.
struct StepStatus {
  StepStatusKind kind = StepStatusKind::todo;
  std::uint8_t progress = 0;
  friend bool operator==(const StepStatus&, const StepStatus&) = default;
};

// What a step's button does; open_settings and re_add_in_settings name the place to open.
struct Action {
  StepAction kind = StepAction::none;
  std::optional<SettingsTarget> target;
  friend bool operator==(const Action&, const Action&) = default;
};

struct Step {
  bool required = true;
  StepStatus status;
  StepId id = StepId::microphone;
  Action action;
  friend bool operator==(const Step&, const Step&) = default;
};

struct Plan {
  std::vector<Step> steps;  // plan order, at most five
  std::size_t completed = 0;
  std::size_t total = 0;
  bool ready = false;
  Platform platform = Platform::macos;
  std::optional<StepId> blocking;  // the first required step that is not done

  // The first step with `id`, or nothing when the plan has none.
  const Step* step(StepId id) const;
};

// Pure and total: the steps of the platform, their status and action, and the summary.
// On linux nothing is granted from inside the app: the microphone is a sound server with a
// source, typing and the shortcut an X11 session (locked elsewhere, as in a Wayland session),
// password fields the accessibility bus (a step that never blocks); each of them re-checks.
Plan plan(const ReadinessInput& input);

// The permission word of a request, exact and lower case; anything else fails with
// "unknown permission " and the word in double quotes with backslash escapes.
Expected<PermissionState, std::string> parse_permission(std::string_view word);

constexpr auto name_table(names::Of<PermissionState>) {
  using P = PermissionState;
  return names::table<PermissionState>({
      {P::not_determined, "not_determined"},
      {P::granted, "granted"},
      {P::denied, "denied"},
      {P::restricted, "restricted"},
      {P::granted_but_not_working, "granted_but_not_working"},
      {P::not_applicable, "not_applicable"},
  });
}

constexpr auto name_table(names::Of<ModelState>) {
  using M = ModelState;
  return names::table<ModelState>({
      {M::absent, "absent"},
      {M::downloading, "downloading"},
      {M::corrupt, "corrupt"},
      {M::corrupt_bundled, "corrupt_bundled"},
      {M::ready, "ready"},
  });
}

constexpr auto name_table(names::Of<HotkeyState>) {
  using H = HotkeyState;
  return names::table<HotkeyState>({
      {H::unset, "unset"},
      {H::conflict, "conflict"},
      {H::ok, "ok"},
      {H::not_applicable, "not_applicable"},
  });
}

constexpr auto name_table(names::Of<StepStatusKind>) {
  using S = StepStatusKind;
  return names::table<StepStatusKind>({
      {S::todo, "todo"},
      {S::in_progress, "in_progress"},
      {S::done, "done"},
      {S::locked, "locked"},
  });
}

}  // namespace quendrile::onboarding
