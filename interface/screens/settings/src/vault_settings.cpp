/*
 * Presents the note and dictionary synchronisation choices of the signed-in account. The
 * constructor creates the widgets empty, and refresh() fills them from the synchronisation, the
 * account and the plan, running again when one of those reports a change. User choices start
 * detached tasks on the synchronisation rather than being stored here. Turning dictionary sync on
 * may first go through a consent sheet. Both the account and the synchronisation can be absent, so
 * their state is read behind null checks.
 */
#include "interface/screens/settings/vault_settings.h"

#include <QAccessible>
#include <QHBoxLayout>
#include <QTimer>
#include <QVBoxLayout>
#include <array>

#include "interface/design/qd_badge.h"
#include "interface/design/qd_button.h"
#include "interface/design/qd_scale.h"
#include "interface/design/qd_text.h"
#include "interface/screens/settings/block_controls.h"
#include "interface/screens/settings/modal_question.h"
#include "interface/screens/settings/settings_icons.h"
#include "interface/screens/settings/toggle_row.h"
#include "interface/state/account/account_flows.h"
#include "interface/state/app_state.h"
#include "interface/state/detached_task.h"
#include "interface/state/sync/synchronisation.h"

namespace quendrile::screens {

using design::QdButton;
using design::QdButtonKind;
using design::QdColors;
using design::QdScale;
using design::QdStatusBadge;
using design::QdStatusTone;
using design::QdText;

namespace {

QString qt(const std::string& text) { return QString::fromStdString(text); }

// Without a plan the text is empty, so callers need no check of their own.
QString say(const ui::state::AppState& state, const char* key) {
  return state.readinessPart().plan() ? qt(state.readinessPart().plan()->say(key)) : QString();
}

}  // namespace

// Being signed out outranks the other two inputs. When signed in with the vault unavailable, sync
// already chosen gives paused, and sync not chosen gives unavailable.
VaultStatus vaultStatus(bool signedIn, bool available, bool noteSyncOn) {
  if (!signedIn) return VaultStatus::signIn;
  if (available) return noteSyncOn ? VaultStatus::on : VaultStatus::off;
  return noteSyncOn ? VaultStatus::paused : VaultStatus::unavailable;
}

const char* vaultStatusKey(VaultStatus status) {
  // In the order of the enumeration.
  static constexpr std::array<const char*, 5> keys{"vault_sign_in", "vault_on", "vault_off",
                                                   "vault_paused", "vault_unavailable"};
  // The value is used directly as an index, so a new status needs its key at the matching position
  // and a larger array.
  return keys[static_cast<std::size_t>(status)];
}

ModalQuestion* showLexiconConsentSheet(QWidget* parent, const ui::state::AppState& state,
                                       std::function<void(bool yes)> answered) {
  const native::SettingsCopy english;
  // Only the cancel label has this fallback; the texts fetched through say() are empty while there
  // is no plan.
  const native::SettingsCopy& copy =
      state.readinessPart().plan() ? state.readinessPart().plan()->settings : english;
  return ModalQuestion::ask(
      parent,
      {say(state, "lexicon_sync"), say(state, "lexicon_sync_body"), qt(copy.text("account_cancel")),
       say(state, "lexicon_sync_on")},
      {QStringLiteral("lexicon-consent-sheet"), QStringLiteral("lexicon-consent-cancel"),
       QStringLiteral("lexicon-consent-on")},
      nullptr, QdButtonKind::primary, std::move(answered));
}

VaultSettings::VaultSettings(ui::state::AppState& state, native::SettingsCopy copy, QWidget* parent)
    : QWidget(parent), state_(state), copy_(std::move(copy)) {
  setObjectName(QStringLiteral("vault-settings"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 10, 0, 10);
  column->setSpacing(6);

  title_ = new QdText(QString(), QdScale::bodyStrong(), &QdColors::text, this);
  title_->setObjectName(QStringLiteral("vault-title"));
  scope_ = new QdText(QString(), QdScale::caption(), &QdColors::textSecondary, this);
  scope_->setObjectName(QStringLiteral("vault-scope"));
  processing_ = new QdText(QString(), QdScale::caption(), &QdColors::textMuted, this);
  processing_->setObjectName(QStringLiteral("vault-processing"));
  stopNotice_ = new QdText(QString(), QdScale::caption(), &QdColors::textMuted, this);
  stopNotice_->setObjectName(QStringLiteral("vault-stop-notice"));
  for (QdText* line : {title_, scope_, processing_, stopNotice_}) column->addWidget(line);

  // Both rows start without a callback and are therefore disabled until refresh() supplies one.
  noteSwitch_ = new settings_rows::Toggle(QString(), false, {}, std::nullopt, this);
  noteSwitch_->setObjectName(QStringLiteral("vault-consent-switch"));
  dictionarySwitch_ = new settings_rows::Toggle(QString(), false, {}, std::nullopt, this);
  dictionarySwitch_->setObjectName(QStringLiteral("lexicon-sync-switch"));
  column->addWidget(noteSwitch_);
  column->addWidget(dictionarySwitch_);

  badgeRow_ = new QWidget(this);
  auto* badgeLine = new QHBoxLayout(badgeRow_);
  badgeLine->setContentsMargins(0, 4, 0, 0);
  // Keeps the badge at the left, because refreshBadge inserts it ahead of this stretch.
  badgeLine->addStretch(1);
  column->addWidget(badgeRow_);

  choiceFailed_ = new QdText(QString(), QdScale::caption(), &QdColors::negativeText, this);
  choiceFailed_->setObjectName(QStringLiteral("vault-choice-failed"));
  column->addWidget(choiceFailed_);
  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(8);
  retry_ = new QdButton(QString(), {}, QdButtonKind::quiet, this);
  retry_->setObjectName(QStringLiteral("vault-retry"));
  check_ = new QdButton(QString(), {}, QdButtonKind::quiet, this);
  check_->setObjectName(QStringLiteral("vault-check"));
  buttons->addWidget(retry_);
  buttons->addWidget(check_);
  buttons->addStretch(1);
  column->addLayout(buttons);

  // The synchronisation, the account it works for and the texts of the plan.
  listening_.follow(state_.synchronisation(), this, [this] { refresh(); });
  listening_.follow(state_.account(), this, [this] { refresh(); });
  listening_.follow(&state_.readinessPart(), this, [this] { refresh(); });
  // Comes last since refresh() touches all the widgets created above.
  refresh();
}

// Ends the subscriptions before the members are destroyed, so no late change can call refresh() on
// a half-destroyed block.
VaultSettings::~VaultSettings() { listening_.clear(); }

QString VaultSettings::t(const char* key) const { return qt(copy_.text(key)); }

void VaultSettings::setCopy(native::SettingsCopy copy) {
  if (copy == copy_) return;
  copy_ = std::move(copy);
  // With no status remembered, refreshBadge rebuilds the badge even if the status is the same, and
  // does so without a screen reader event.
  shownStatus_.reset();  // the badge's label is a text of the copy
  refresh();
}

void VaultSettings::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Showing the block again does not repeat the check; after the first time the check button is
  // the way to ask for one.
  if (checkScheduled_) return;
  checkScheduled_ = true;
  // One availability check right after the first frame; none when the block is gone by then.
  QTimer::singleShot(0, this, [this] {
    if (sync::Synchronisation* sync = state_.synchronisation()) {
      ui::state::runDetached(sync->refreshVaultStatus(), "checking the note vault");
    }
  });
}

void VaultSettings::refresh() {
  sync::Synchronisation* sync = state_.synchronisation();
  const account::AccountFlows* account = state_.account();
  const bool signedIn = account != nullptr && account->authSession().has_value();
  const bool available = sync != nullptr && sync->vaultAvailable();
  const bool checking = sync != nullptr && sync->vaultChecking();
  const bool consent = sync != nullptr && sync->vaultConsent();

  title_->setText(t("vault_title"));
  // True only with a synchronisation present, so conditions that test it first may dereference
  // sync after it.
  const bool actions = signedIn && sync != nullptr;
  const QString address = signedIn ? qt(account->authSession()->email) : QString();
  showText(scope_,
           signedIn ? t("vault_scope").replace(QLatin1String("{email}"), address) : QString());
  showText(processing_, signedIn ? t("vault_processing") : QString());
  showText(stopNotice_, signedIn ? t("vault_stop_notice") : QString());

  noteSwitch_->setVisible(signedIn);
  noteSwitch_->setLabel(t("vault_enable"));
  noteSwitch_->setValue(consent);
  // Off is always possible while no choice is being stored; on only when the vault is there
  // and no check runs.
  const bool noteEnabled =
      actions && !sync->vaultChoiceBusy() && (consent || (available && !checking));
  // The callbacks outlive this call, and the synchronisation may be destroyed before a click, so
  // they hold a guarded pointer and do nothing once it is null.
  const QPointer<sync::Synchronisation> part(sync);
  if (noteEnabled) {
    noteSwitch_->setOnChanged([part](bool on) {
      if (!part) return;
      // The pointer and flag are passed as parameters because a coroutine copies those into its
      // frame. Captures would live in the temporary lambda, which is gone when this statement
      // ends.
      ui::state::runDetached(
          [](sync::Synchronisation* synchronisation, bool wanted) -> QCoro::Task<> {
            co_await synchronisation->setVaultSync(wanted);
          }(part.data(), on),
          "choosing note sync");
    });
  } else {
    noteSwitch_->setOnChanged({});
  }

  const bool dictionaryShown = actions && sync->showsLexiconSync();
  dictionarySwitch_->setVisible(dictionaryShown);
  if (dictionaryShown) {
    const bool on = sync->lexiconSyncEnabled();
    dictionarySwitch_->setLabel(say(state_, "lexicon_sync"));
    dictionarySwitch_->setValue(on);
    // An open consent sheet also disables the row, so a second sheet cannot be started from it.
    const bool enabled = !sync->lexiconChoiceBusy() && !sheet_ && (on || (available && !checking));
    if (enabled) {
      dictionarySwitch_->setOnChanged([this](bool wanted) { changeDictionarySync(wanted); });
    } else {
      dictionarySwitch_->setOnChanged({});
    }
  }

  refreshBadge(vaultStatus(signedIn, available, consent));

  const bool failed = sync != nullptr && sync->vaultChoiceFailed();
  showText(choiceFailed_, failed ? t("vault_choice_failed") : QString());
  retry_->setVisible(failed);
  retry_->setLabel(t("vault_retry"));
  setAction(retry_, failed && !sync->vaultChoiceBusy(), [part] {
    if (part) ui::state::runDetached(part->retryVaultChoice(), "saving the note sync choice again");
  });

  check_->setVisible(actions);
  check_->setLabel(t("vault_check"));
  setAction(check_, actions && !checking, [part] {
    if (part) ui::state::runDetached(part->refreshVaultStatus(), "checking the note vault");
  });
}

// An unchanged status keeps the existing badge. The first badge is not announced, as there is no
// earlier status to differ from.
void VaultSettings::refreshBadge(VaultStatus status) {
  if (shownStatus_ == status) return;
  const bool changed = shownStatus_.has_value();
  shownStatus_ = status;
  // Deleting at once also takes the old badge out of the row's layout before the new one is
  // inserted.
  delete badge_;
  const bool positive = status == VaultStatus::on;
  const QString label = t(vaultStatusKey(status));
  badge_ = new QdStatusBadge(label, positive ? SettingsIcons::cloudCheck() : SettingsIcons::cloud(),
                             positive ? QdStatusTone::positive : QdStatusTone::neutral, badgeRow_);
  badge_->setObjectName(QStringLiteral("vault-status"));
  badge_->setAccessibleName(label);
  static_cast<QHBoxLayout*>(badgeRow_->layout())->insertWidget(0, badge_);
  if (changed) {
    // Qt 6.4 has no announcement event: a name change is what screen readers read out.
    QAccessibleEvent event(badge_, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&event);
  }
}

void VaultSettings::changeDictionarySync(bool on) {
  sync::Synchronisation* sync = state_.synchronisation();
  if (sync == nullptr) return;
  // Turning off never asks, and neither does turning on once the consent has been seen.
  if (!on || sync->lexiconConsentSeen()) {
    setDictionarySync(on);
    return;
  }
  // The answer can arrive after this block is destroyed, so the callback checks a guarded pointer
  // before touching any member.
  QPointer<VaultSettings> self(this);
  sheet_ = showLexiconConsentSheet(this, state_, [self](bool yes) {
    if (!self) return;
    self->sheet_ = nullptr;  // closing; it goes away right after this answer
    // A yes counts only while the block is still visible; otherwise the choice is left as it was.
    if (yes && self->isVisible()) self->setDictionarySync(true);
    self->refresh();
  });
  // With sheet_ now set, this disables the row and puts its checked flag back to the stored
  // choice, which the click had flipped.
  refresh();
}

void VaultSettings::setDictionarySync(bool on) {
  // Looked up afresh, because the synchronisation may have gone while the sheet was open.
  sync::Synchronisation* sync = state_.synchronisation();
  if (sync == nullptr) return;
  ui::state::runDetached(
      [](sync::Synchronisation* part, bool wanted) -> QCoro::Task<> {
        co_await part->setLexiconSync(wanted);
      }(sync, on),
      "choosing dictionary sync");
}

}  // namespace quendrile::screens
