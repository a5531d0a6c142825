/*
 * Turns the application state into plain values that say what the home screen shows. homeFacts
 * gathers the inputs, partly as pointers into the state, and homeModel combines them with the
 * plan's texts, asking the smaller functions for the status row, the failure detail, the fn-key
 * notice and the after-dictation choice. Nothing here changes the state. The model holds its own
 * texts, so it stays usable after the state has moved on, while the facts should be used up at
 * once.
 */
#include "interface/screens/home/home_model.h"

#include <QStringList>

#include "interface/design/shortcut_label.h"
#include "interface/state/app_state.h"

namespace quendrile::screens::home {

using design::QdColors;
using design::QdNoticeKind;

namespace {

QString qs(const std::string& text) { return QString::fromStdString(text); }

// A text of the plan's recording map; the map has no English fallbacks of its own.
QString recordingText(const native::OnboardingPlan& plan, const std::string& key,
                      const QString& missing) {
  // `missing` stands in for an absent key only; a key with an empty text yields that empty text.
  const auto found = plan.recording.find(key);
  return found != plan.recording.end() ? qs(found->second) : missing;
}

// A claim not listed here gets the general wording, so the notice still appears for it.
std::string_view claimKey(const std::string& claim) {
  if (claim == "input_source") return "home_fn_claim_input_source";
  if (claim == "emoji") return "home_fn_claim_emoji";
  if (claim == "dictation") return "home_fn_claim_dictation";
  return "home_fn_claim_other";
}

}  // namespace

// The state picks the group, then the outcome or reason picks the row, with a catch-all closing
// each group. For example, "finished" with "pasted" gives the positive "inserted" row, while
// "finished" with an unlisted outcome gives the "finished_unknown" warning and so never claims
// success.
LiveStatusRow liveStatusRow(const native::DictationState& dictation) {
  const std::string& state = dictation.state;
  // An absent value becomes an empty string, which matches no case below and so ends in the
  // catch-all of its state.
  const std::string outcome = dictation.outcome.value_or(std::string());
  const std::string reason = dictation.reason.value_or(std::string());
  if (state == "listening") return {"listening", &QdColors::liveText};
  if (state == "processing") return {"working", &QdColors::accentText};
  if (state == "finished") {
    if (outcome == "inserted" || outcome == "pasted") return {"inserted", &QdColors::positiveText};
    if (outcome == "copied") return {"copied", &QdColors::warningText};
    if (outcome == "app_changed") return {"app_changed", &QdColors::warningText};
    if (outcome == "failed") return {"insert_failed", &QdColors::negativeText};
    return {"finished_unknown", &QdColors::warningText};
  }
  if (state == "commandRan") return {"ready", &QdColors::liveText};
  if (state == "commandRefused") {
    if (reason == "nothing_to_undo") return {"command_nothing_to_undo", &QdColors::warningText};
    return {"finished_unknown", &QdColors::warningText};
  }
  if (state == "refused") {
    if (reason == "secure_field") return {"secure_field", &QdColors::warningText};
    if (reason == "microphone_not_authorized") return {"mic_denied", &QdColors::warningText};
    return {"cannot_type", &QdColors::warningText};
  }
  if (state == "failed") {
    if (reason == "unfinished") return {"unfinished", &QdColors::negativeText};
    return {"failed", &QdColors::negativeText};
  }
  // Any state not handled above, idle included, reads as ready.
  return {"ready", &QdColors::liveText};
}

// The first match wins, so the order is the priority. A finished dictation that is both
// sttDegraded and undoable shows the "stt_degraded" line and offers no undo button.
std::optional<AfterChoice> afterDictation(const native::DictationState& dictation, bool capWarning,
                                          bool polishUndone) {
  // The flag counts only while listening; if it is still set afterwards, the later cases decide.
  if (capWarning && dictation.isListening())
    return AfterChoice{"cap_warning", AfterKind::warning, HomeAction::none};
  // Tested before the state and before `undoable`, so after an undo the confirmation takes the
  // place of the undo button.
  if (polishUndone) return AfterChoice{"polish_undone", AfterKind::info, HomeAction::none};
  if (dictation.state == "failed" && dictation.canRetry) {
    return AfterChoice{"retry_last", AfterKind::warning, HomeAction::retryLast};
  }
  // A failed dictation that cannot be retried also ends here, with nothing to show.
  if (dictation.state != "finished") return std::nullopt;
  if (dictation.sttDegraded())
    return AfterChoice{"stt_degraded", AfterKind::warning, HomeAction::none};
  if (dictation.polishDegraded())
    return AfterChoice{"polish_degraded", AfterKind::warning, HomeAction::none};
  if (dictation.capped) return AfterChoice{"cap_reached", AfterKind::warning, HomeAction::none};
  if (dictation.undoable)
    return AfterChoice{"polish_undo", AfterKind::info, HomeAction::undoPolish};
  return std::nullopt;
}

// For example, " Press " with "Fn" and a blank suffix gives "Press Fn", without a trailing space.
// The shortcut itself is not trimmed.
QString bannerSentence(const QString& prefix, const QString& shortcut, const QString& suffix) {
  QStringList parts;
  for (const QString& part : {prefix.trimmed(), shortcut, suffix.trimmed()}) {
    if (!part.isEmpty()) parts << part;
  }
  return parts.join(QLatin1Char(' '));
}

std::optional<HomeNotice> fnKeyNotice(const native::OnboardingPlan* plan, const std::string& hotkey,
                                      const std::optional<native::NativeStatus>& status) {
  // The search is case-sensitive and finds "Fn" anywhere in the stored shortcut, so "Fn+Space"
  // qualifies.
  if (plan == nullptr || hotkey.find("Fn") == std::string::npos) return std::nullopt;
  const auto text = [plan](std::string_view key) { return qs(plan->text(key)); };
  // A keyboard reported as not seeing Fn goes before any claim on the key, and its notice carries
  // no action.
  if (status && status->keyboardSeesFn == false) {
    return HomeNotice{text("home_fn_absent_title"), text("home_fn_absent_body"),
                      QdNoticeKind::warning, QString(), HomeAction::none};
  }
  if (!status || !status->fnKeyClaim || status->fnKeyClaim->empty()) return std::nullopt;
  QString body = text("home_fn_notice_body");
  // If the translated body lacks the "{what}" placeholder, it is shown unchanged.
  body.replace(QStringLiteral("{what}"), text(claimKey(*status->fnKeyClaim)));
  return HomeNotice{text("home_fn_notice_title"), body, QdNoticeKind::info,
                    text("home_fn_notice_action"), HomeAction::openKeyboard};
}

QString failureDetail(const native::DictationState& dictation,
                      const std::optional<std::string>& secureFieldDetail) {
  // A recognition that did not finish says all there is in its own status text.
  if (dictation.state == "failed" && dictation.reason == "unfinished") return {};
  if (dictation.state == "failed") return qs(dictation.message.value_or(std::string()));
  // Diagnostics kept from an earlier refusal stay hidden unless the current state is itself a
  // secure-field refusal.
  if (dictation.state == "refused" && dictation.reason == "secure_field") {
    return qs(secureFieldDetail.value_or(std::string()));
  }
  return {};
}

// Plan, settings and dictation are pointers into the state and hold only until it changes them;
// the other facts are copies. A null plan later means loading, and null settings mean that the
// shortcut is not known yet.
HomeFacts homeFacts(const ui::state::AppState& state, bool capturing) {
  HomeFacts facts;
  facts.plan = state.readinessPart().plan() ? &*state.readinessPart().plan() : nullptr;
  facts.settings = state.settingsPart().settings() ? &*state.settingsPart().settings() : nullptr;
  facts.dictation = &state.dictationPart().dictation();
  facts.polishUndone = state.dictationPart().polishUndone();
  facts.capWarning = state.dictationPart().capWarning();
  facts.hotkeyProblem = state.readinessPart().hotkeyProblem();
  facts.secureFieldDetail = state.dictationPart().secureFieldDetail();
  facts.nativeStatus = state.readinessPart().nativeStatus();
  facts.error = state.settingsPart().error();
  facts.desktop = state.readinessPart().isDesktop();
  facts.capturing = capturing;
  return facts;
}

HomeModel homeModel(const HomeFacts& facts) {
  HomeModel model;
  // A default model has `loading` set, so the screen shows its spinner and nothing else is worked
  // out.
  if (facts.plan == nullptr) return model;
  const native::OnboardingPlan& plan = *facts.plan;
  // A named local, so that the reference below stays valid for the whole function when no
  // dictation is given.
  const native::DictationState idle;
  const native::DictationState& dictation = facts.dictation ? *facts.dictation : idle;
  const auto home = [&plan](std::string_view key) { return qs(plan.text(key)); };
  const auto live = [&plan](std::string_view key) { return qs(plan.live.text(key)); };

  model.loading = false;
  // True only when the branches below produce both a banner and a live status line: a capture
  // removes both, a shortcut problem replaces the status with a notice, and missing settings leave
  // no banner. Keep these conditions in step with those branches.
  model.statusInBanner =
      facts.desktop && facts.settings != nullptr && !facts.capturing && !facts.hotkeyProblem;

  // Exactly one of recording, hotkeyNotice and status gets set, and a running capture outranks a
  // shortcut problem.
  if (facts.capturing) {
    model.recording = HomeNotice{recordingText(plan, "recording", QStringLiteral("Recording")),
                                 recordingText(plan, "active_hint", QString()), QdNoticeKind::info,
                                 QString(), HomeAction::none};
  } else if (facts.hotkeyProblem) {
    // The button label is the same either way; where no system settings can be opened, the action
    // becomes a recheck.
    model.hotkeyNotice = HomeNotice{
        live("hotkey_title"),
        live(*facts.hotkeyProblem == "grantedButNotWorking" ? "hotkey_wrong_copy"
                                                            : "hotkey_needs_permission"),
        QdNoticeKind::warning, live("open_settings"),
        plan.opensSystemSettings() ? HomeAction::openAccessibility : HomeAction::recheck};
  } else {
    const LiveStatusRow row = liveStatusRow(dictation);
    model.status = HomeStatusLine{live(row.key), row.color};
  }
  model.failureDetail = failureDetail(dictation, facts.secureFieldDetail);

  if (facts.capturing) {
    model.lead = HomeModel::Lead::none;
  } else if (facts.settings == nullptr) {
    model.lead = HomeModel::Lead::switchTo;
    model.switchTo = home("home_switch_to");
  } else {
    model.lead = HomeModel::Lead::banner;
    model.shortcut = design::shortcutLabel(qs(facts.settings->hotkey));
    model.sentence =
        bannerSentence(home("home_press_prefix"), model.shortcut, home("home_press_suffix"));
  }

  // Uses the stored shortcut, not the spelled label, because fnKeyNotice looks for the literal
  // "Fn". It also applies during a capture.
  if (facts.settings != nullptr) {
    model.fnNotice = fnKeyNotice(&plan, facts.settings->hotkey, facts.nativeStatus);
  }

  if (const auto choice = afterDictation(dictation, facts.capWarning, facts.polishUndone)) {
    HomeAfterLine line;
    line.kind = choice->kind;
    // A choice becomes either a text or a button: "cap_reached" fills `text`, while "retry_last"
    // fills `actionLabel` and leaves `text` empty.
    if (choice->action == HomeAction::none) {
      line.text = live(choice->key);
    } else {
      line.actionLabel = live(choice->key);
      line.action = choice->action;
    }
    model.after = line;
  }

  // Independent of everything above, so an error also shows during a capture.
  if (facts.error) {
    model.attention = HomeNotice{home("home_attention"), qs(*facts.error), QdNoticeKind::negative,
                                 home("home_dismiss"), HomeAction::dismissFailure};
  }
  return model;
}

}  // namespace quendrile::screens::home
