/*
 * Decodes the onboarding plan from a decoded value or JSON text and answers lookups on it. Groups
 * of copy that are absent are read as empty maps, while required members and wrongly typed entries
 * in the text maps raise an error that fails the whole plan. Once built, the plan finds its steps
 * by id and fills placeholders in its shell texts.
 */
#include "interface/native/onboarding_plan.h"

#include "interface/native/json_values.h"

namespace quendrile::native {

using channel::Value;

namespace {

const Value& emptyMap() {
  // Static because group returns a reference to it, which must outlive the call.
  static const Value empty{Value::Map{}};
  return empty;
}

// A member that must be a map when present; an empty map when absent or null.
const Value& group(const MemberReader& members, std::string_view key) {
  const Value* value = members.map(key);
  return value ? *value : emptyMap();
}

// A map whose every value is a text.
std::map<std::string, std::string> textMap(const MemberReader& members, std::string_view key) {
  std::map<std::string, std::string> out;
  const Value& value = group(members, key);
  const MemberReader texts(value, key);
  for (const auto& [name, text] : texts.members()) {
    if (!text.isText()) {
      throw TypeError(std::string(key) + "." + name + " should be a text, found " +
                      std::string(channel::kindName(text.kind())));
    }
    out.emplace(name, text.asText());
  }
  return out;
}

}  // namespace

OnboardingStep OnboardingStep::fromJson(const Value& value) {
  const MemberReader members(value, "OnboardingStep");
  OnboardingStep step;
  step.id = members.requiredText("id");
  step.status = members.requiredText("status");
  step.action = members.requiredText("action");
  step.title = members.requiredText("title");
  step.why = members.requiredText("why");
  step.actionLabel = members.text("action_label");
  // Unset when the member is not present, which keeps a missing progress apart from a progress of
  // 0.
  step.progress =
      members.present("progress") ? std::optional(members.integer("progress")) : std::nullopt;
  step.settingsTarget = members.optionalText("settings_target");
  step.settingsPath = members.text("settings_path");
  // Checks the type only; the value is not kept in the step.
  members.expectBoolOrNull("required");
  return step;
}

OnboardingPlan OnboardingPlan::fromJson(const Value& value) {
  const MemberReader members(value, "OnboardingPlan");
  OnboardingPlan plan;
  plan.platform = members.requiredText("platform");
  plan.ready = members.requiredBool("ready");
  // Home texts are read from the plan's own members, with homeFallbacks as the base, and not from
  // a nested group like the copy below.
  plan.home_ = CopyTexts(homeFallbacks(), members);
  plan.hotkeyPresets = members.textItems("hotkey_presets");
  plan.live = LiveStatusCopy::fromJson(group(members, "live"));
  plan.menu = MenuCopy::fromJson(group(members, "menu"));
  plan.notices = NoticeCopy::fromJson(group(members, "notices"));
  plan.recording = textMap(members, "recording");
  plan.shell = textMap(members, "shell");
  plan.keyboard = textMap(members, "keyboard");
  plan.settings = SettingsCopy::fromJson(group(members, "settings"));
  plan.completed = members.requiredInt("completed");
  plan.total = members.requiredInt("total");
  plan.blocking = members.optionalText("blocking");
  for (const Value& step : members.requiredList("steps")) {
    plan.steps.push_back(OnboardingStep::fromJson(step));
  }
  return plan;
}

OnboardingPlan OnboardingPlan::fromJsonText(std::string_view json) {
  return fromJson(valueFromJsonText(json));
}

// Null has two meanings here: nothing is blocking, or the blocking id matches no step in the list.
const OnboardingStep* OnboardingPlan::blockingStep() const {
  return blocking ? step(*blocking) : nullptr;
}

// The pointer refers into steps, so it is valid only while the plan lives and that list is
// unchanged. With duplicate ids the first step wins.
const OnboardingStep* OnboardingPlan::step(std::string_view id) const {
  for (const OnboardingStep& candidate : steps) {
    if (candidate.id == id) return &candidate;
  }
  return nullptr;
}

// An unknown key gives an empty text, not an error. Pairs are applied in order over the whole
// text, so a later name also fills placeholders that an earlier replacement brought in: if a
// stands for "{b}" and b for "x", "{a}" ends as "x".
std::string OnboardingPlan::say(std::string_view key,
                                const std::vector<std::pair<std::string, SayValue>>& values) const {
  const auto found = shell.find(std::string(key));
  std::string text = found == shell.end() ? std::string() : found->second;
  for (const auto& [name, value] : values) {
    const std::string placeholder = "{" + name + "}";
    const std::string replacement = placeholderText(value);
    // The search goes on behind the inserted text, so a replacement that contains its own
    // placeholder cannot loop forever.
    for (std::size_t at = text.find(placeholder); at != std::string::npos;
         at = text.find(placeholder, at + replacement.size())) {
      text.replace(at, placeholder.size(), replacement);
    }
  }
  return text;
}

}  // namespace quendrile::native
