// The readiness plan as the core answers it: the setup steps with their state, and every text
// the interface shows (home, live status, menu, notices, recording, shell, keyboard, settings).
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "interface/native/copy_records.h"
#include "platform/channel/value.h"

namespace quendrile::native {

// One setup step of the plan.
struct OnboardingStep {
  std::string id;
  std::string status;  // "done", "in_progress", "locked", ...
  std::string action;
  std::string title;
  std::string why;
  std::string actionLabel;
  std::optional<std::int64_t> progress;  // percent while the model downloads
  std::optional<std::string> settingsTarget;
  std::string settingsPath;

  // Fails with a TypeError on a missing required member or a member of the wrong type.
  static OnboardingStep fromJson(const channel::Value& value);

  bool isDone() const { return status == "done"; }
  bool isDownloading() const { return status == "in_progress"; }
  bool isLocked() const { return status == "locked"; }
  // The button reads the system again: nothing in the app changes what the step waits for.
  bool rechecks() const { return action == "recheck"; }

  friend bool operator==(const OnboardingStep&, const OnboardingStep&) = default;
};

class OnboardingPlan {
 public:
  // Fails with a TypeError; there is no partial plan.
  static OnboardingPlan fromJson(const channel::Value& value);
  // The same from the core's JSON text; text that is not JSON fails with a TypeError.
  static OnboardingPlan fromJsonText(std::string_view json);

  std::string platform;
  bool ready = false;
  std::vector<std::string> hotkeyPresets;
  LiveStatusCopy live;
  MenuCopy menu;
  NoticeCopy notices;
  std::map<std::string, std::string> recording;
  std::map<std::string, std::string> shell;
  std::map<std::string, std::string> keyboard;  // keys beginning "qd." and "qdk."
  SettingsCopy settings;
  std::int64_t completed = 0;
  std::int64_t total = 0;
  std::optional<std::string> blocking;
  std::vector<OnboardingStep> steps;

  // An introduction or home text ("intro_title", "home_press_prefix", ...), with its English
  // fallback; std::out_of_range for any other key.
  const std::string& text(std::string_view key) const { return home_.text(key); }
  const CopyTexts& homeTexts() const { return home_; }

  // The first step whose id is the blocking id, or nothing.
  const OnboardingStep* blockingStep() const;
  // The first step with `id`, or nothing.
  const OnboardingStep* step(std::string_view id) const;
  // Whether dictation starts from a global shortcut here (the desktop platforms): the plan has
  // a shortcut step.
  bool hasShortcut() const { return step("hotkey") != nullptr; }
  // Whether the system has settings panes that the steps and notices can open; where it has
  // none (Linux) the user changes the system itself and the app checks again.
  bool opensSystemSettings() const { return platform != "linux"; }

  // A value that `say` puts in for a "{name}" placeholder: a text or a number.
  using SayValue = channel::Value;
  // The shell text of the key (empty when the shell has none) with every "{name}" of the
  // given values replaced, in the order given; placeholders without a value stay.
  std::string say(std::string_view key,
                  const std::vector<std::pair<std::string, SayValue>>& values = {}) const;

  friend bool operator==(const OnboardingPlan&, const OnboardingPlan&) = default;

 private:
  OnboardingPlan() : home_(homeFallbacks()) {}
  CopyTexts home_;
};

}  // namespace quendrile::native
