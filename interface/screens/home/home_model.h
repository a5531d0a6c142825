// What the home screen shows, worked out from the application state without any widget: the
// live status, the failure detail, the shortcut banner, the fn-key notice, the after-dictation
// line and the attention notice, each with its text and colour or kind.
#pragma once

#include <QString>
#include <optional>
#include <string>
#include <string_view>

#include "interface/design/qd_kinds.h"
#include "interface/design/qd_text.h"
#include "interface/native/dictation_records.h"
#include "interface/native/onboarding_plan.h"
#include "interface/native/store_records.h"

namespace quendrile::ui::state {
class AppState;
}

namespace quendrile::screens::home {

// What a control of the home screen asks of the application state.
enum class HomeAction {
  none,
  openAccessibility,
  recheck,  // read the system again (where no settings pane can be opened)
  openKeyboard,
  dismissFailure,
  retryLast,
  undoPolish
};

struct HomeNotice {
  QString title = {};
  QString body = {};
  design::QdNoticeKind kind = design::QdNoticeKind::info;
  QString actionLabel = {};  // empty: no action
  HomeAction action = HomeAction::none;
  bool operator==(const HomeNotice&) const = default;
};

// One row of the live-status table: the live copy key and the colour of dot and text.
struct LiveStatusRow {
  std::string_view key;
  design::QdColorRole color = nullptr;
  bool operator==(const LiveStatusRow&) const = default;
};
LiveStatusRow liveStatusRow(const native::DictationState& dictation);

// The after-dictation choice: a line of text (`key` of the live copy) of a kind, or a button.
enum class AfterKind { warning, info };
struct AfterChoice {
  std::string_view key;
  AfterKind kind = AfterKind::info;
  HomeAction action = HomeAction::none;  // a button (retry, undo) instead of a line
  bool operator==(const AfterChoice&) const = default;
};
std::optional<AfterChoice> afterDictation(const native::DictationState& dictation, bool capWarning,
                                          bool polishUndone);

// The banner sentence: the trimmed prefix, the shortcut and the trimmed suffix, empty parts
// left out, the rest joined with one space.
QString bannerSentence(const QString& prefix, const QString& shortcut, const QString& suffix);

// The fn-key notice for the shortcut, or nothing; `plan` may be null.
std::optional<HomeNotice> fnKeyNotice(const native::OnboardingPlan* plan, const std::string& hotkey,
                                      const std::optional<native::NativeStatus>& status);

// The selectable line under the live status: the failure message, or the password-field
// diagnostics after a secure-field refusal; empty otherwise.
QString failureDetail(const native::DictationState& dictation,
                      const std::optional<std::string>& secureFieldDetail);

// Everything the screen reads, gathered so that it can be worked out without a state object.
struct HomeFacts {
  const native::OnboardingPlan* plan = nullptr;
  const native::AppSettings* settings = nullptr;
  const native::DictationState* dictation = nullptr;
  bool polishUndone = false;
  bool capWarning = false;
  std::optional<std::string> hotkeyProblem = {};
  std::optional<std::string> secureFieldDetail = {};
  std::optional<native::NativeStatus> nativeStatus = {};
  std::optional<std::string> error = {};
  bool desktop = false;
  bool capturing = false;  // a meeting capture runs
};
HomeFacts homeFacts(const ui::state::AppState& state, bool capturing);

struct HomeStatusLine {
  QString text = {};
  design::QdColorRole color = nullptr;
  bool operator==(const HomeStatusLine&) const = default;
};

struct HomeAfterLine {
  QString text = {};  // empty: only the button
  AfterKind kind = AfterKind::info;
  QString actionLabel = {};
  HomeAction action = HomeAction::none;
  bool operator==(const HomeAfterLine&) const = default;
};

// The whole screen. Equal models draw the same screen.
struct HomeModel {
  enum class Lead { none, switchTo, banner };

  bool loading = true;  // no plan yet: only a spinner
  bool statusInBanner = false;
  std::optional<HomeNotice> recording = {};  // while a meeting capture runs
  std::optional<HomeNotice> hotkeyNotice =
      {};                                     // the live status when the shortcut is not registered
  std::optional<HomeStatusLine> status = {};  // the live status line otherwise
  QString failureDetail = {};
  Lead lead = Lead::none;
  QString switchTo = {};
  QString shortcut = {};  // spelled
  QString sentence = {};
  std::optional<HomeNotice> fnNotice = {};
  std::optional<HomeAfterLine> after = {};
  std::optional<HomeNotice> attention = {};

  bool operator==(const HomeModel&) const = default;
};
HomeModel homeModel(const HomeFacts& facts);

}  // namespace quendrile::screens::home
