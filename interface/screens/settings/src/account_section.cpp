/*
 * Shows one of three views, signed out, waiting for e-mail confirmation or signed in, below up to
 * three deletion notices, and turns button presses into account coroutines. The widgets are built
 * once without labels; refresh() then sets texts, visibility and enabled state from the account,
 * the plan and a few flags, and runs again when something the section follows changes. Presses
 * that start a request go through run(), which refreshes before and after the action and drops the
 * result if the section is gone. A flag such as resending_ must be set before run(), because its
 * first refresh already reads it.
 */
#include "interface/screens/settings/account_section.h"

#include <QAccessible>
#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "interface/design/qd_button.h"
#include "interface/design/qd_focus_ring.h"
#include "interface/design/qd_scale.h"
#include "interface/design/qd_segment.h"
#include "interface/design/qd_shapes.h"
#include "interface/design/qd_text.h"
#include "interface/design/qd_theme_access.h"
#include "interface/screens/settings/block_controls.h"
#include "interface/screens/settings/modal_question.h"
#include "interface/screens/settings/settings_accessibility.h"
#include "interface/screens/settings/settings_screen.h"
#include "interface/screens/settings/toggle_row.h"
#include "interface/screens/settings/transient_line.h"
#include "interface/state/account/account_flows.h"
#include "interface/state/account/summary_consent.h"
#include "interface/state/app_state.h"
#include "interface/state/detached_task.h"

namespace quendrile::screens {

using design::QdButton;
using design::QdButtonKind;
using design::QdColors;
using design::QdScale;
using design::QdText;

namespace {

QString qt(const std::string& text) { return QString::fromStdString(text); }

// `text` with its first "{name}" replaced by `value`.
QString fillFirst(QString text, const QString& name, const QString& value) {
  const QString marker = QLatin1Char('{') + name + QLatin1Char('}');
  const qsizetype at = text.indexOf(marker);
  // A text without the marker stays unchanged. With the text "a {n} b", the name "n" and the value
  // "X", the marker "{n}" is found at 2 and its 3 characters are replaced, which gives "a X b"; a
  // second "{n}" would stay.
  if (at >= 0) text.replace(at, marker.size(), value);
  return text;
}

// The label starts empty and no action is set: the refresh functions supply both, so a change of
// copy needs no new button. The key becomes the object name.
QdButton* button(const char* key, QdButtonKind kind, QWidget* parent) {
  auto* made = new QdButton(QString(), {}, kind, parent);
  made->setObjectName(QLatin1String(key));
  return made;
}

QdText* text(const char* key, const design::QdTextStyle& style, design::QdColorRole colour,
             QWidget* parent) {
  auto* made = new QdText(QString(), style, colour, parent);
  made->setObjectName(QLatin1String(key));
  return made;
}

// A field of the form in the kit's text-field look.
QLineEdit* field(const char* key, Qt::InputMethodHints hints, QWidget* parent) {
  auto* made = new QLineEdit(parent);
  made->setObjectName(QLatin1String(key));
  made->setInputMethodHints(hints);
  made->setMinimumHeight(36);
  return made;
}

// A hairline on each side of a short word.
class OrLine : public QWidget {
 public:
  OrLine(QdText* word, QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 4, 0, 4);
    row->setSpacing(10);
    row->addStretch(1);
    row->addWidget(word);
    row->addStretch(1);
    word_ = word;
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    const design::QdBorderSide side = design::QdHairline::qdHairline(this);
    painter.setPen(QPen(QdColors::c(side.color), side.width));
    const double y = height() / 2.0;
    const QRect word = word_->geometry();
    // In line with the buttons' edges, inside their focus ring's margin.
    const double inset = design::QdFocusRing::margin;
    // The lines end 10 pixels from the word, wherever the layout put it. In a row 300 wide with a
    // word 40 wide at x 130, QRect::right() is 169, so the lines run from the inset to 120 and
    // from 179 to 300 minus the inset.
    painter.drawLine(QPointF(inset, y), QPointF(word.left() - 10, y));
    painter.drawLine(QPointF(word.right() + 10, y), QPointF(width() - inset, y));
  }

 private:
  QdText* word_;
};

// Sign-out as an action with an answer.
QCoro::Task<bool> signedOut(account::AccountFlows* account) {
  // run() takes a Task<bool>, so this wrapper answers true once the sign-out has finished. An
  // exception passes through to run(), which shows it as a failed action.
  co_await account->authSignOut();
  co_return true;
}

// A deletion outcome: announced to assistive technology each time it appears.
void showNotice(QdText* notice, const QString& text) {
  // Must be worked out before showText changes the label. Refreshes that bring the same text again
  // raise no second alert. isHidden() tells whether the label itself was hidden, so a notice that
  // is merely on a tab out of view does not count as new when it is refreshed.
  const bool appearing = !text.isEmpty() && (notice->isHidden() || notice->text() != text);
  showText(notice, text);
  notice->setAccessibleName(text);
  if (appearing) {
    QAccessibleEvent alert(notice, QAccessible::Alert);
    QAccessible::updateAccessibility(&alert);
  }
}

}  // namespace

// Gives one text per notice, empty for a condition that does not hold. The three are independent,
// so more than one can be filled at once.
DeletionNotices deletionNotices(bool accepted, bool ownerTransfer, bool reauthentication,
                                const std::optional<native::OnboardingPlan>& plan,
                                const native::SettingsCopy& copy) {
  // The plan's own wording wins, and a missing or empty entry falls back to the settings copy.
  // With accepted true and a plan without "deletion_requested", the first notice reads the copy's
  // "account_delete_body"; with accepted false it is empty and no lookup is made.
  const auto say = [&](bool shown, const char* planKey, const char* fallbackKey) {
    if (!shown) return QString();
    if (plan) {
      const auto found = plan->recording.find(planKey);
      if (found != plan->recording.end() && !found->second.empty()) return qt(found->second);
    }
    return qt(copy.text(fallbackKey));
  };
  return {say(accepted, "deletion_requested", "account_delete_body"),
          say(ownerTransfer, "deletion_owner", "auth_err_unavailable"),
          say(reauthentication, "deletion_reauth", "auth_err_invalid")};
}

// --- The mode switch ---

AuthModeToggle::AuthModeToggle(std::function<void(bool)> onChanged, QWidget* parent)
    : QWidget(parent), onChanged_(std::move(onChanged)) {
  // Only the empty row is set up here. The segment needs its labels, so it is created by the first
  // setState().
  setObjectName(QStringLiteral("account-mode"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// A change of labels replaces the whole segment. creating_ must already hold the wanted mode,
// because the new segment takes its selected value from it.
void AuthModeToggle::rebuild(const QString& signInLabel, const QString& createLabel) {
  delete segment_;
  design::QdSegmentSpec spec{
      {{QStringLiteral("signIn"), signInLabel}, {QStringLiteral("create"), createLabel}},
      creating_ ? QStringLiteral("create") : QStringLiteral("signIn"),
      [this](const QString& value) {
        // Only reports the choice. The toggle's own creating_ changes when the owner answers with
        // setState(), which keeps the section's flag the one that decides.
        if (onChanged_) onChanged_(value == QLatin1String("create"));
      }};
  segment_ = new design::QdSegment(spec, this);
  for (const QString& value : {QStringLiteral("signIn"), QStringLiteral("create")}) {
    setSettingsAccessibleRole(segment_->option(value), QAccessible::RadioButton);
  }
  layout()->addWidget(segment_);
}

void AuthModeToggle::setState(bool creating, bool enabled, const QString& signInLabel,
                              const QString& createLabel) {
  // The segment is built again only when it does not exist yet or a label differs, for instance
  // after a change of language. Otherwise the selection is moved in place, so an ordinary refresh,
  // also one started by the segment's own callback, does not delete the segment.
  const bool relabel = segment_ == nullptr ||
                       segment_->spec().options.front().second != signInLabel ||
                       segment_->spec().options.back().second != createLabel;
  creating_ = creating;
  if (relabel) {
    rebuild(signInLabel, createLabel);
  } else {
    segment_->setSelected(creating ? QStringLiteral("create") : QStringLiteral("signIn"));
  }
  setEnabled(enabled);
}

// --- The section ---

AccountSection::AccountSection(ui::state::AppState& state, native::SettingsCopy copy,
                               QWidget* parent)
    : QWidget(parent), state_(state), copy_(std::move(copy)) {
  // The notices go first in the column and the three views below them. refresh() touches widgets
  // of all three views, so it may run only after the build functions have finished; the call at
  // the end gives the section its first texts and picks the view.
  setObjectName(QStringLiteral("account-section"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 10, 0, 12);
  column->setSpacing(10);

  accepted_ = text("account-deletion-accepted", QdScale::body(), &QdColors::textSecondary, this);
  owner_ = text("account-deletion-owner", QdScale::body(), &QdColors::warningText, this);
  reauth_ = text("account-deletion-reauth", QdScale::body(), &QdColors::warningText, this);
  for (QdText* notice : {accepted_, owner_, reauth_}) {
    notice->hide();
    column->addWidget(notice);
  }

  buildSignedOut();
  buildPending();
  buildSignedIn();
  for (QWidget* view : {signedOut_, pending_, signedIn_}) column->addWidget(view);

  // The account, its consent marks and the texts of the plan.
  listening_.follow(state_.account(), this, [this] { refresh(); });
  listening_.follow(&state_, &ui::state::AppState::marksChanged, this, [this] { refresh(); });
  listening_.follow(&state_.readinessPart(), this, [this] { refresh(); });
  refresh();
}

// Stops listening before the members are destroyed. The QObject base would cut the connections
// only later, and a change arriving in between would refresh a section that is partly gone.
AccountSection::~AccountSection() { listening_.clear(); }

QString AccountSection::t(const char* key) const { return qt(copy_.text(key)); }

// The settings list calls this with each new list of rows, mostly as a matter of routine, so equal
// copy returns early and saves a full refresh.
void AccountSection::setCopy(native::SettingsCopy copy) {
  if (copy == copy_) return;
  copy_ = std::move(copy);
  refresh();
}

void AccountSection::buildSignedOut() {
  signedOut_ = new QWidget(this);
  signedOut_->setObjectName(QStringLiteral("account-signed-out"));
  auto* column = new QVBoxLayout(signedOut_);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(10);

  mode_ = new AuthModeToggle(
      [this](bool creating) {
        // The mode lives in the section, since it also decides the password hint, the submit
        // label, the forgot button and which request submit() sends. refresh() passes it back to
        // the toggle.
        creating_ = creating;
        refresh();
      },
      signedOut_);
  column->addWidget(mode_, 0, Qt::AlignLeft);

  auto* form = new QWidget(signedOut_);
  form->setMaximumWidth(formWidth);
  auto* fields = new QVBoxLayout(form);
  fields->setContentsMargins(0, 0, 0, 0);
  // Fields line up with the buttons, whose focus ring keeps a margin inside their bounds.
  auto* inset = new QVBoxLayout;
  inset->setContentsMargins(design::QdFocusRing::margin, 0, design::QdFocusRing::margin, 0);
  inset->setSpacing(8);
  fields->setSpacing(8);
  email_ =
      field("account-email",
            Qt::ImhEmailCharactersOnly | Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase, form);
  password_ = field(
      "account-password",
      Qt::ImhSensitiveData | Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase | Qt::ImhHiddenText,
      form);
  // The show/hide button sits at the end of the password field.
  showPassword_ = button("account-password-show", QdButtonKind::quiet, password_);
  // A layout set on the line edit itself puts the button inside the field at its end. The stretch
  // pushes it there, and fitPasswordMargins() keeps the typed text from running under it.
  auto* inside = new QHBoxLayout(password_);
  inside->setContentsMargins(0, 0, 2, 0);
  inside->addStretch(1);
  inside->addWidget(showPassword_, 0, Qt::AlignVCenter);
  password_->installEventFilter(this);
  // Return leads through the form: from the address to the password, and from there to submit().
  // With the tab focus reason the line edit selects what it already holds, as it does when reached
  // with the Tab key.
  connect(email_, &QLineEdit::returnPressed, this,
          [this] { password_->setFocus(Qt::TabFocusReason); });
  connect(password_, &QLineEdit::returnPressed, this, [this] { submit(); });
  inset->addWidget(email_);
  inset->addWidget(password_);
  passwordHint_ = text("account-password-hint", QdScale::caption(), &QdColors::textMuted, form);
  signedOutFailure_ = text("account-failure", QdScale::caption(), &QdColors::negativeText, form);
  inset->addWidget(passwordHint_);
  inset->addWidget(signedOutFailure_);
  fields->addLayout(inset);

  submit_ = button("account-submit", QdButtonKind::primary, form);
  submit_->setExpand(true);
  fields->addWidget(submit_);
  forgot_ = button("account-forgot", QdButtonKind::quiet, form);
  fields->addWidget(forgot_, 0, Qt::AlignLeft);

  orText_ = text("account-or-word", QdScale::caption(), &QdColors::textMuted, form);
  orLine_ = new OrLine(orText_, form);
  orLine_->setObjectName(QStringLiteral("account-or"));
  fields->addWidget(orLine_);
  apple_ = button("account-apple", QdButtonKind::secondary, form);
  google_ = button("account-google", QdButtonKind::secondary, form);
  apple_->setExpand(true);
  google_->setExpand(true);
  fields->addWidget(apple_);
  fields->addWidget(google_);
  column->addWidget(form);
}

void AccountSection::buildPending() {
  pending_ = new QWidget(this);
  pending_->setObjectName(QStringLiteral("account-pending"));
  auto* column = new QVBoxLayout(pending_);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  verifyTitle_ = text("account-verify-title", QdScale::bodyStrong(), &QdColors::text, pending_);
  verifyBody_ = text("account-verify-body", QdScale::caption(), &QdColors::textMuted, pending_);
  pendingFailure_ =
      text("account-pending-failure", QdScale::caption(), &QdColors::negativeText, pending_);
  column->addWidget(verifyTitle_);
  column->addWidget(verifyBody_);
  column->addWidget(pendingFailure_);
  auto* row = new QHBoxLayout;
  row->setSpacing(8);
  resend_ = button("account-resend", QdButtonKind::secondary, pending_);
  useOther_ = button("account-use-other", QdButtonKind::quiet, pending_);
  row->addWidget(resend_);
  row->addWidget(useOther_);
  row->addStretch(1);
  column->addLayout(row);
}

void AccountSection::buildSignedIn() {
  signedIn_ = new QWidget(this);
  signedIn_->setObjectName(QStringLiteral("account-signed-in"));
  auto* column = new QVBoxLayout(signedIn_);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  accountEmail_ =
      text("account-signed-in-email", QdScale::bodyStrong(), &QdColors::text, signedIn_);
  column->addWidget(accountEmail_);
  // Starts on and without a handler; refreshSignedIn() gives it the label and the handler and
  // decides whether it is shown.
  consent_ = new settings_rows::Toggle(QString(), true, {}, std::nullopt, signedIn_);
  consent_->setObjectName(QStringLiteral("account-summary-consent"));
  column->addWidget(consent_);
  signedInFailure_ =
      text("account-signed-in-failure", QdScale::caption(), &QdColors::negativeText, signedIn_);
  column->addWidget(signedInFailure_);
  auto* row = new QHBoxLayout;
  row->setSpacing(8);
  signOut_ = button("account-sign-out", QdButtonKind::quiet, signedIn_);
  delete_ = button("account-delete", QdButtonKind::quiet, signedIn_);
  row->addWidget(signOut_);
  row->addStretch(1);
  row->addWidget(delete_);
  column->addLayout(row);
  paintDeleteInErrorColour();
}

void AccountSection::paintDeleteInErrorColour() {
  // A quiet button draws its label in the accent text colour: in its own scope that colour is
  // the error colour of the theme around it.
  design::QdColors colours = design::QdThemeAccess::qd(this);
  // Only the copy of the colours changes, and only delete_ receives it, so other quiet buttons
  // such as signOut_ keep the accent colour.
  colours.accentText = colours.negativeText;
  design::QdThemeAccess::setColors(delete_, colours);
}

void AccountSection::fitPasswordMargins() {
  // The style gives fields their padding when it polishes them; the end keeps clear of the
  // show/hide button.
  const QMargins margins = password_->textMargins();
  // The right margin becomes the button's full width and the other three stay. If the button asks
  // for 52 pixels, the text ends 52 pixels before the edge. Setting the margin rather than adding
  // to it lets this run repeatedly without the gap growing.
  password_->setTextMargins(margins.left(), margins.top(), showPassword_->sizeHint().width(),
                            margins.bottom());
}

bool AccountSection::eventFilter(QObject* watched, QEvent* event) {
  if (watched == password_ && event->type() == QEvent::Polish) fitPasswordMargins();
  return QWidget::eventFilter(watched, event);
}

void AccountSection::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // The delete button holds a copy of the theme's colours, which does not follow a switch between
  // themes by itself, so the copy is made again here.
  if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) {
    paintDeleteInErrorColour();
  }
}

// The one failure text that all three views show. An action that threw comes first and gets the
// general "unavailable" text; otherwise the account's own failure is mapped to its copy key. It is
// empty when there is neither, or no account.
QString AccountSection::failureText() const {
  if (actionError_) return t("auth_err_unavailable");
  const account::AccountFlows* account = state_.account();
  if (account == nullptr || !account->authFailure()) return {};
  return qt(copy_.text(account::failureCopy(*account->authFailure()).key));
}

// Brings the whole section in line with the account. A missing account counts as "none". All views
// are refreshed, also the hidden ones, so a view is already up to date when it appears.
void AccountSection::refresh() {
  const account::AccountFlows* account = state_.account();
  const std::string authState = account ? account->authState() : std::string("none");
  const bool busy = account != nullptr && account->authBusy();
  // A finished sign-in leaves no password behind for a later Show to reveal.
  if (authState == "signedIn" && shownState_ != "signedIn") password_->clear();
  shownState_ = authState;

  refreshNotices();
  signedIn_->setVisible(authState == "signedIn");
  pending_->setVisible(authState == "pendingVerification");
  // The signed-out view takes every state the other two do not claim, so exactly one view is
  // visible even for a state name this code does not know.
  signedOut_->setVisible(authState != "signedIn" && authState != "pendingVerification");
  refreshSignedOut(busy);
  refreshPending(busy);
  refreshSignedIn(busy);
}

void AccountSection::refreshNotices() {
  const account::AccountFlows* account = state_.account();
  // An accepted deletion is announced only once the session has ended: while someone is signed in,
  // a pending cleanup gives no notice. The other two conditions are taken from the account as they
  // are.
  const DeletionNotices notices =
      account == nullptr
          ? DeletionNotices{}
          : deletionNotices(
                account->deletionCleanupPending().has_value() && !account->authSession(),
                account->deletionTransferRequired(), account->deletionReauthRequired(),
                state_.readinessPart().plan(), copy_);
  showNotice(accepted_, notices.accepted);
  showNotice(owner_, notices.ownerTransfer);
  showNotice(reauth_, notices.reauthentication);
}

void AccountSection::refreshSignedOut(bool busy) {
  const account::AccountFlows* account = state_.account();
  mode_->setState(creating_, !busy, t("account_sign_in"), t("account_create"));
  email_->setPlaceholderText(t("account_email_label"));
  email_->setAccessibleName(t("account_email_label"));
  password_->setPlaceholderText(t("account_password_label"));
  password_->setAccessibleName(t("account_password_label"));
  email_->setEnabled(!busy);
  password_->setEnabled(!busy);
  password_->setEchoMode(passwordHidden_ ? QLineEdit::Password : QLineEdit::Normal);
  // The hints are put together afresh because the hidden-text hint has to go when the password is
  // shown and return when it is hidden, in step with the echo mode set above.
  Qt::InputMethodHints hints =
      Qt::ImhSensitiveData | Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase;
  if (passwordHidden_) hints |= Qt::ImhHiddenText;
  password_->setInputMethodHints(hints);

  showPassword_->setLabel(passwordHidden_ ? t("account_password_show")
                                          : t("account_password_hide"));
  // Flips the flag and refreshes, so that echo mode, input hints, label and margin change
  // together.
  setAction(showPassword_, !busy, [this] {
    passwordHidden_ = !passwordHidden_;
    refresh();
  });
  // Has to follow setLabel(): "show" and "hide" can differ in width, and the margin is taken from
  // the button's size for the current label.
  fitPasswordMargins();

  showText(passwordHint_, creating_ ? t("account_password_hint") : QString());
  showText(signedOutFailure_, failureText());
  submit_->setLabel(creating_ ? t("account_create") : t("account_sign_in"));
  setAction(submit_, !busy, [this] { submit(); });
  forgot_->setLabel(t("account_forgot"));
  forgot_->setVisible(!creating_);
  // Besides the busy account, resetting_ blocks the button from the press until the answer to the
  // reset request has been handled.
  setAction(forgot_, !busy && !resetting_, [this] { forgotPassword(); });

  // Google is always offered here, so the divider always shows.
  orText_->setText(t("auth_or"));
  apple_->setLabel(t("auth_continue_apple"));
  apple_->setVisible(account != nullptr && account->appleSignInAvailable());
  ui::state::AppState* state = &state_;
  // The inner function holds only the state's address and looks up the account when run() calls
  // it, after run() has checked that there is one. The Google button works the same way.
  setAction(apple_, !busy,
            [this, state] { run([state] { return state->account()->authSignInWithApple(); }); });
  google_->setLabel(t("auth_continue_google"));
  setAction(google_, !busy,
            [this, state] { run([state] { return state->account()->authSignInWithGoogle(); }); });
}

void AccountSection::refreshPending(bool busy) {
  const account::AccountFlows* account = state_.account();
  // Without a pending address the placeholder is filled with nothing, so the text never shows a
  // raw "{email}".
  const QString address =
      account ? qt(account->pendingVerificationEmail().value_or(std::string())) : QString();
  verifyTitle_->setText(t("account_verify_title"));
  verifyBody_->setText(fillFirst(t("account_verify_body"), QStringLiteral("email"), address));
  showText(pendingFailure_, failureText());
  resend_->setLabel(t("account_resend"));
  ui::state::AppState* state = &state_;
  // The flag goes up before run(), whose first refresh then disables the button. The callback
  // takes it down before run()'s last refresh, which enables the button again unless the account
  // is busy.
  setAction(resend_, !busy && !resending_, [this, state] {
    resending_ = true;
    run([state] { return state->account()->authResendConfirmation(); },
        [this](bool) { resending_ = false; });
  });
  useOther_->setLabel(t("account_use_other"));
  // Stays enabled while a request is running, so the user can leave this view at any time. It
  // calls the account directly, as there is no answer to wait for.
  setAction(useOther_, true, [state] {
    if (account::AccountFlows* flows = state->account()) flows->forgetPendingVerification();
  });
}

void AccountSection::refreshSignedIn(bool busy) {
  const account::AccountFlows* account = state_.account();
  const QString address =
      account && account->authSession() ? qt(account->authSession()->email) : QString();
  const auto& plan = state_.readinessPart().plan();
  // On the desktop the address stands alone and the consent switch can appear. Elsewhere the
  // address is set into a "signed in as" sentence and the switch stays hidden.
  if (state_.readinessPart().isDesktop()) {
    showText(accountEmail_, address);
    const bool remembered = account::summaryConsentRemembered(state_);
    consent_->setVisible(remembered);
    consent_->setLabel(plan ? qt(plan->say("summary_consent_setting")) : QString());
    // The switch is visible only while a consent is remembered, so its value is always on. Turning
    // it off revokes the consent; turning it on does nothing, because consent is not given here.
    consent_->setValue(true);
    ui::state::AppState* state = &state_;
    consent_->setOnChanged([state](bool on) {
      if (!on) account::revokeSummaryConsent(*state);
    });
  } else {
    showText(accountEmail_, fillFirst(t("account_signed_in_as"), QStringLiteral("email"), address));
    consent_->hide();
  }
  showText(signedInFailure_, failureText());
  signOut_->setLabel(t("account_sign_out"));
  ui::state::AppState* state = &state_;
  setAction(signOut_, !busy,
            [this, state] { run([state] { return signedOut(state->account()); }); });
  delete_->setLabel(t("account_delete"));
  // An open question also disables the button, so dialog_ has to be up to date before each refresh
  // that should change it.
  setAction(delete_, !busy && !dialog_, [this] { deleteAccount(); });
}

// Finds the general settings page above this section, so that the short message appears over that
// pane. When the section is used elsewhere, the window takes its place.
QWidget* AccountSection::page() {
  for (QWidget* up = parentWidget(); up != nullptr; up = up->parentWidget()) {
    if (dynamic_cast<GeneralSettingsPage*>(up) != nullptr) return up;
  }
  return window();
}

void AccountSection::submit() {
  const account::AccountFlows* account = state_.account();
  // The busy check is repeated here because Return in the password field calls submit() without
  // going through the button.
  if (account == nullptr || account->authBusy()) return;
  ui::state::AppState* state = &state_;
  // Address and password are copied as typed at this moment, so what is edited afterwards does not
  // reach the request.
  std::string email = email_->text().toStdString();
  std::string password = password_->text().toStdString();
  if (creating_) {
    run([state, email, password] { return state->account()->authSignUp(email, password); });
  } else {
    run([state, email, password] { return state->account()->authSignIn(email, password); });
  }
}

void AccountSection::forgotPassword() {
  resetting_ = true;
  ui::state::AppState* state = &state_;
  std::string email = email_->text().toStdString();
  run([state, email] { return state->account()->authResetPassword(email); },
      [this](bool sent) {
        // The flag is cleared whether or not the mail was sent. The message needs a success and a
        // section that is still on screen; after a tab change the user would see it out of place.
        resetting_ = false;
        if (sent && isVisible()) TransientLine::show(page(), t("account_reset_sent"));
        refresh();
      });
}

void AccountSection::deleteAccount() {
  const account::AccountFlows* account = state_.account();
  // A deletion needs a session, and only one question may be open at a time.
  if (account == nullptr || !account->authSession() || dialog_) return;
  // A session without a provider counts as "email" and therefore leads to the password question.
  // "google" and "apple" lead to the question that announces a new sign-in with that provider.
  const std::string provider =
      account->authSession()->provider.empty() ? "email" : account->authSession()->provider;
  const ModalQuestionTexts texts{t("account_delete_title"), t("account_delete_body"),
                                 t("account_cancel"), t("account_delete_confirm")};
  const ModalQuestionKeys keys{QStringLiteral("account-delete-dialog"),
                               QStringLiteral("account-delete-cancel"),
                               QStringLiteral("account-delete-confirm")};
  QPointer<AccountSection> self(this);
  ui::state::AppState* state = &state_;

  if (provider == "google" || provider == "apple") {
    const QString label = provider == "google" ? QStringLiteral("Google") : QStringLiteral("Apple");
    // Created without a parent, because the dialog takes the extra widget as its child and deletes
    // it with itself.
    auto* reauth =
        new QdText(t("account_delete_reauth").replace(QLatin1String("{provider}"), label),
                   QdScale::body(), &QdColors::textSecondary);
    reauth->setObjectName(QStringLiteral("account-delete-reauth"));
    dialog_ = ModalQuestion::ask(
        this, texts, keys, reauth, QdButtonKind::destructive, [self, state](bool yes) {
          if (!self) return;
          // Cleared by hand, since the dialog object may still exist while it answers. It must
          // happen before run() and refresh(), or both would still find a question open and keep
          // the delete button disabled.
          self->dialog_ = nullptr;  // closing
          if (yes) {
            self->run([state] { return state->account()->authDeleteAccountViaProvider(); });
          }
          self->refresh();
        });
  } else {
    auto* password = new QLineEdit;
    password->setObjectName(QStringLiteral("account-delete-password"));
    password->setEchoMode(QLineEdit::Password);
    password->setPlaceholderText(t("account_password_label"));
    password->setAccessibleName(t("account_password_label"));
    password->setInputMethodHints(Qt::ImhSensitiveData | Qt::ImhNoPredictiveText |
                                  Qt::ImhNoAutoUppercase | Qt::ImhHiddenText);
    password->setMinimumHeight(36);
    // The field belongs to the dialog, so the callback watches it through a guarded pointer and
    // reads an empty password if it is already gone.
    QPointer<QLineEdit> typed(password);
    dialog_ = ModalQuestion::ask(
        this, texts, keys, password, QdButtonKind::destructive, [self, state, typed](bool yes) {
          // The dialog and its field go away once this answer is read.
          const std::string secret = typed ? typed->text().toStdString() : std::string();
          if (!self) return;
          self->dialog_ = nullptr;  // closing
          if (yes) {
            self->run([state, secret] { return state->account()->authDeleteAccount(secret); });
          }
          self->refresh();
        });
  }
  // dialog_ is set by now, so this refresh disables the delete button while the question is open.
  refresh();
}

// Starts an action and returns without waiting for it. The old error is cleared and the view
// refreshed first, so a message from the last attempt is gone while the new one runs.
void AccountSection::run(std::function<QCoro::Task<bool>()> action,
                         std::function<void(bool)> then) {
  if (state_.account() == nullptr) return;
  actionError_ = false;
  refresh();
  QPointer<AccountSection> self(this);
  // The section, the task and the callback are passed as parameters, not captured: a coroutine
  // keeps its parameters in its own frame, while the captures would vanish with this temporary
  // lambda at the end of the statement.
  ui::state::runDetached(
      [](QPointer<AccountSection> section, QCoro::Task<bool> running,
         std::function<void(bool)> after) -> QCoro::Task<> {
        bool answer = false;
        bool raised = false;
        try {
          answer = co_await std::move(running);
        } catch (const ui::state::Abandoned&) {
          // An abandoned task is no failure to show: it leaves here at once, and neither the
          // callback nor the section is touched.
          throw;
        } catch (...) {
          raised = true;
        }
        // The section may have been deleted during the wait. Stopping here also protects the
        // callbacks, which hold a plain pointer to the section.
        if (!section) co_return;
        if (raised) section->actionError_ = true;
        // Called before the refresh so that flags it resets are already seen there. After an
        // exception the answer is still false, so the forgotten-password callback shows no success
        // message.
        if (after) after(answer);
        section->refresh();
      }(self, action(), std::move(then)),
      "an account action");
}

}  // namespace quendrile::screens
