// The account block of the general pane: sign-in and account creation with e-mail and
// password (or Apple and Google), the password-reset link, the pending e-mail confirmation,
// and once signed in the account with sign-out, deletion and the remembered meeting-summary
// consent; above them the outcome of the last account deletion. It holds only the typed texts,
// the mode and whether the password shows; everything else is the account side of the state
// (AppState::account()), which it follows through the state's changed().
#pragma once

#include <qcoro/qcorotask.h>

#include <QLineEdit>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>
#include <string>

#include "interface/native/copy_records.h"
#include "interface/native/onboarding_plan.h"
#include "interface/screens/settings/modal_question.h"
#include "interface/state/listening.h"

namespace quendrile::ui::state {
class AppState;
}

namespace quendrile::design {
class QdButton;
class QdSegment;
class QdText;
}  // namespace quendrile::design

namespace quendrile::screens {

namespace settings_rows {
class Toggle;
}

// The texts of the account deletion's outcomes, empty for one not shown: the acceptance (while
// nobody is signed in), the ownership transfer and the fresh sign-in the server asks for. Each
// is the plan's "recording" text, else (no plan, or a plan without it) the copy's fallback.
struct DeletionNotices {
  QString accepted;
  QString ownerTransfer;
  QString reauthentication;
};
DeletionNotices deletionNotices(bool accepted, bool ownerTransfer, bool reauthentication,
                                const std::optional<native::OnboardingPlan>& plan,
                                const native::SettingsCopy& copy);

// The two-segment switch between signing in and creating an account; the segments are a
// group of radio buttons to assistive technology. Not enabled, its segments do not react.
class AuthModeToggle : public QWidget {
 public:
  explicit AuthModeToggle(std::function<void(bool creating)> onChanged, QWidget* parent = nullptr);

  void setState(bool creating, bool enabled, const QString& signInLabel,
                const QString& createLabel);
  bool creating() const { return creating_; }
  design::QdSegment* segment() const { return segment_; }

 private:
  void rebuild(const QString& signInLabel, const QString& createLabel);

  std::function<void(bool)> onChanged_;
  bool creating_ = false;
  design::QdSegment* segment_ = nullptr;
};

class AccountSection : public QWidget {
 public:
  static constexpr int formWidth = 360;

  AccountSection(ui::state::AppState& state, native::SettingsCopy copy, QWidget* parent = nullptr);
  ~AccountSection() override;

  void setCopy(native::SettingsCopy copy);
  // Shows what the state holds now.
  void refresh();

  // --- What the tests read ---
  bool creating() const { return creating_; }
  bool passwordHidden() const { return passwordHidden_; }
  QWidget* signedOutView() const { return signedOut_; }
  QWidget* pendingView() const { return pending_; }
  QWidget* signedInView() const { return signedIn_; }
  // The delete question while it is open.
  ModalQuestion* deleteDialog() const { return dialog_; }

 protected:
  void changeEvent(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QString t(const char* key) const;
  QString failureText() const;
  void buildSignedOut();
  void buildPending();
  void buildSignedIn();
  void refreshNotices();
  void refreshSignedOut(bool busy);
  void refreshPending(bool busy);
  void refreshSignedIn(bool busy);
  void paintDeleteInErrorColour();
  void fitPasswordMargins();

  // The settings page the section is on (its window when it is on none), where the transient
  // line shows.
  QWidget* page();
  void submit();
  void forgotPassword();
  void deleteAccount();
  // Runs an action of the account side; an error it raises (not a failure the state keeps)
  // shows the "unavailable" text and never escapes. `then` gets the action's answer while this
  // section lives.
  void run(std::function<QCoro::Task<bool>()> action, std::function<void(bool)> then = {});

  ui::state::AppState& state_;
  native::SettingsCopy copy_;
  ui::state::Listening listening_;
  bool creating_ = false;
  bool passwordHidden_ = true;
  // An action raised an error: the "unavailable" text shows until the next action starts.
  bool actionError_ = false;
  // Requests that do not make the account busy, kept to one at a time.
  bool resetting_ = false;
  bool resending_ = false;
  std::string shownState_;
  QPointer<ModalQuestion> dialog_;

  design::QdText* accepted_;
  design::QdText* owner_;
  design::QdText* reauth_;

  QWidget* signedOut_;
  AuthModeToggle* mode_;
  QLineEdit* email_;
  QLineEdit* password_;
  design::QdButton* showPassword_;
  design::QdText* passwordHint_;
  design::QdText* signedOutFailure_;
  design::QdButton* submit_;
  design::QdButton* forgot_;
  QWidget* orLine_;
  design::QdText* orText_;
  design::QdButton* apple_;
  design::QdButton* google_;

  QWidget* pending_;
  design::QdText* verifyTitle_;
  design::QdText* verifyBody_;
  design::QdText* pendingFailure_;
  design::QdButton* resend_;
  design::QdButton* useOther_;

  QWidget* signedIn_;
  design::QdText* accountEmail_;
  settings_rows::Toggle* consent_;
  design::QdText* signedInFailure_;
  design::QdButton* signOut_;
  design::QdButton* delete_;
};

}  // namespace quendrile::screens
