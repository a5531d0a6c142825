/*
 * Builds the speaker row of a recording and the sheet behind it, where speakers are identified, an
 * identification is cancelled, or the found labels go into a summary. The opener packs app state,
 * controller and recording into a set of callbacks, and the sheet reads the world through those.
 * Any reported change, and the start and end of an action, leads to a complete rebuild of the
 * widgets from a fresh snapshot. Flags for acting, cancelling, failed and expired live in the
 * sheet and so survive these rebuilds. The awaitable entry point opens the same dialog and
 * finishes when it closes.
 */
#include "interface/screens/recordings/speaker_sheet.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "interface/design/qd_badge.h"
#include "interface/design/qd_blocks.h"
#include "interface/design/qd_button.h"
#include "interface/design/qd_kinds.h"
#include "interface/design/qd_scale.h"
#include "interface/design/qd_text.h"
#include "interface/design/qd_theme_access.h"
#include "interface/design/qd_wrap_layout.h"
#include "interface/screens/knowledge/dialog_closed.h"
#include "interface/screens/recordings/recording_widgets.h"
#include "interface/state/account/account_flows.h"
#include "interface/state/app_state.h"
#include "interface/state/detached_task.h"
#include "interface/state/knowledge/knowledge_controller.h"
#include "interface/state/owner_guard.h"
#include "interface/state/settings_copy.h"

namespace quendrile::screens::recordings {

using design::QdButton;
using design::QdButtonKind;
using design::QdColors;
using design::QdScale;
using design::QdText;
using ui::state::SpeakerSnapshot;

namespace {

QString qs(const std::string& text) { return QString::fromStdString(text); }

// Borrows the wording Qt gives its own standard Close button, so no key in the recording copy is
// needed. The box is a temporary; the text is copied out before it is destroyed. Being a widget,
// it needs a running QApplication.
QString closeLabel() {
  QDialogButtonBox buttons(QDialogButtonBox::Close);
  return buttons.button(QDialogButtonBox::Close)->text();
}

design::QdTextStyle sized(design::QdTextStyle style, double size, int weight) {
  return style.withSize(size).withWeight(weight);
}

}  // namespace

// Lays out icon, title, status and, if there is something to open, one button. The status text
// comes from the snapshot bounded by the recording's length, while the button is chosen from the
// snapshot as passed in.
LocalSpeakerRow::LocalSpeakerRow(const SpeakerSnapshot& snapshot, const RecordingCopy& copy,
                                 std::function<void()> onOpen, std::optional<double> seconds,
                                 QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("recording-speakers"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 10, 0, 10);
  row->setSpacing(10);
  auto* icon = new design::QdIconView(RecordingIcons::people(), &QdColors::textSecondary,
                                      QSize(18, 18), QRectF(0, 0, 18, 18), this);
  icon->setFixedSize(18, 18);
  row->addWidget(icon, 0, Qt::AlignTop);
  auto* texts = new QWidget(this);
  auto* column = new QVBoxLayout(texts);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(2);
  column->addWidget(new QdText(qs(sheetWord(copy, "speakers_title")),
                               sized(QdScale::bodyStrong(), 13, 600), &QdColors::text, texts));
  status_ = new QdText(qs(speakerStatusLabel(boundedSpeakerSnapshot(snapshot, seconds), copy)),
                       sized(QdScale::caption(), 12, 400), &QdColors::textSecondary, texts);
  status_->setObjectName(QStringLiteral("recording-speakers-status"));
  column->addWidget(status_);
  row->addWidget(texts, 1);
  // Without the speaker helper in this build the status says so and nothing is offered.
  if (onOpen && (snapshot.identified || snapshot.status != "unavailable")) {
    // Results or a run in progress are there to be looked at, so the button says view; otherwise
    // it offers to identify. For example, a snapshot that is not identified gets the view wording
    // with status "processing" and the identify wording with "failed".
    const bool view = snapshot.identified || snapshot.status == "processing";
    open_ = new QdButton(qs(sheetWord(copy, view ? "speakers_view" : "speakers_identify")),
                         std::move(onOpen), QdButtonKind::quiet, this);
    open_->setObjectName(QStringLiteral("recording-speakers-open"));
    row->addWidget(open_, 0, Qt::AlignVCenter);
  }
}

// Takes over the inputs, subscribes to the change sources and draws the first content. The sources
// get the sheet itself as context along with the callback.
LocalSpeakerSheet::LocalSpeakerSheet(SpeakerSheetInputs inputs, QWidget* parent)
    : QWidget(parent), inputs_(std::move(inputs)) {
  setObjectName(QStringLiteral("speakers-sheet"));
  column_ = new QVBoxLayout(this);
  column_->setContentsMargins(0, 0, 0, 0);
  column_->setSpacing(0);
  for (const ChangeSource& source : inputs_.changes) {
    // Empty sources are allowed and skipped. Several sources may report the same event, which just
    // costs another rebuild.
    if (source) source(this, [this] { changed(); });
  }
  rebuild();
}

// Reads the texts out of the body made by the latest rebuild(), leaving out hidden ones. Header
// and footer are not children of body_, so their texts do not appear here.
QStringList LocalSpeakerSheet::bodyTexts() const {
  QStringList texts;
  if (!body_) return texts;
  for (QWidget* child : body_->findChildren<QWidget*>()) {
    auto* text = dynamic_cast<QdText*>(child);
    if (text && !text->isHidden()) texts << text->text();
  }
  return texts;
}

// Expiry is one-way: nothing here clears expired_, so a sheet that has once seen another account
// or a missing recording stays expired even if the old state returns. The check comes before
// rebuild() so that the new content already shows it.
void LocalSpeakerSheet::changed() {
  if (inputs_.isCurrent && !inputs_.isCurrent()) expired_ = true;
  rebuild();
}

// Runs identify or summarise, one at a time. The action is taken by value so that the callable and
// its captures live in the coroutine frame for as long as the await lasts, independent of inputs_
// and the button that started it.
QCoro::Task<> LocalSpeakerSheet::act(SheetAction action) {
  if (!action || expired_ || acting_ || !inputs_.isCurrent()) co_return;
  // The sheet can be closed and deleted while the action is pending. This pointer is in the
  // coroutine frame and is tested before any member is touched again.
  QPointer<LocalSpeakerSheet> self(this);
  acting_ = true;
  failed_ = false;
  // Redraws before the await, so that acting_ takes the handlers off the buttons and an earlier
  // failure message disappears while the new attempt runs.
  rebuild();
  bool ok = true;
  try {
    co_await action();
  } catch (const ui::state::Abandoned&) {
    // Abandonment is passed on to the caller and not counted as a failed action; the catch-all
    // below would otherwise swallow it and carry on with the sheet.
    throw;
  } catch (...) {
    ok = false;
  }
  if (!self) co_return;
  // A failure is recorded just while the sheet is still current; otherwise the expired text
  // replaces the body and the error would have no place in it.
  if (!ok && inputs_.isCurrent()) failed_ = true;
  acting_ = false;
  if (!inputs_.isCurrent()) expired_ = true;
  rebuild();
}

// Has its own cancelling_ flag and does not look at acting_, because the identify action being
// cancelled may itself still be awaited in act(). Refusing while acting_ is set would make such a
// run impossible to cancel from here.
QCoro::Task<> LocalSpeakerSheet::cancel() {
  if (expired_ || !inputs_.isCurrent() || cancelling_ || !inputs_.onCancel) co_return;
  QPointer<LocalSpeakerSheet> self(this);
  cancelling_ = true;
  rebuild();
  bool ok = true;
  try {
    co_await inputs_.onCancel();
  } catch (const ui::state::Abandoned&) {
    throw;
  } catch (...) {
    ok = false;
  }
  if (!self) co_return;
  if (!ok && inputs_.isCurrent()) failed_ = true;
  cancelling_ = false;
  rebuild();
}

// Replaces the whole content instead of updating widgets. The order is: drop the old content,
// build header and scrolling body, then add a footer if an action applies.
void LocalSpeakerSheet::rebuild() {
  // The old content is deleted later, not at once: a click on a footer button runs act() or
  // cancel() up to its first suspension, and that reaches this point while the button's handler is
  // still on the stack. Hiding it keeps old and new content from showing together in the meantime.
  if (content_) {
    content_->hide();
    content_->deleteLater();
  }
  // Cleared first because the buttons are not made on all paths: an expired sheet has no status
  // and no footer, and these must not go on pointing into the old content.
  identify_ = cancel_ = summary_ = nullptr;
  status_ = nullptr;
  content_ = new QWidget(this);
  column_->addWidget(content_);
  auto* outer = new QVBoxLayout(content_);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  const RecordingCopy& copy = inputs_.copy;
  auto word = [&copy](const char* key) { return qs(sheetWord(copy, key)); };

  // Header.
  auto* header = new QWidget(content_);
  auto* headerRow = new QHBoxLayout(header);
  headerRow->setContentsMargins(24, 16, 16, 12);
  headerRow->addWidget(new QdText(word("speakers_title"), sized(QdScale::heading(), 17, 600),
                                  &QdColors::text, header),
                       1);
  auto* close = new IconButton(
      design::QdIcons::close(), &QdColors::textSecondary, closeLabel(),
      [this] { window()->close(); }, header);
  close->setObjectName(QStringLiteral("speakers-close"));
  headerRow->addWidget(close);
  outer->addWidget(header);
  outer->addWidget(new Divider(content_));

  const SpeakerSnapshot snapshot = inputs_.snapshot ? inputs_.snapshot() : SpeakerSnapshot{};
  const bool processing = snapshot.status == "processing";
  const bool hasSpeakers = snapshot.identified && !snapshot.labels.empty();
  // Once speakers are identified, identifying is no longer offered. In a read-only sheet
  // onIdentify is empty, which leads to the same result.
  const bool canIdentify = !snapshot.identified && static_cast<bool>(inputs_.onIdentify);
  const std::string problem = snapshot.problem.value_or("");
  // These states keep the identify button in place but without a handler. A "failed" status or a
  // "cancelled" problem is not among them, so those can be retried.
  const bool blocked = snapshot.status == "unavailable" || snapshot.status == "waiting" ||
                       problem == "too_long" || problem == "source_changed" ||
                       problem == "account_changed";
  // A missing isCurrent counts as not live. As the footer buttons need a live sheet, act() and
  // cancel() can call isCurrent without testing it when they are started from those buttons.
  const bool live = !expired_ && inputs_.isCurrent && inputs_.isCurrent();
  const bool summaryRunning = inputs_.summaryRunning && inputs_.summaryRunning();
  const bool summaryAllowed = inputs_.summaryAllowed && inputs_.summaryAllowed();

  // Made without a parent; the scroll area takes ownership in setWidget() below.
  auto* body = new QWidget;
  body_ = body;
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(24, 24, 24, 24);
  column->setSpacing(10);
  auto text = [&](const QString& shown, design::QdTextStyle style, design::QdColorRole color) {
    auto* made = new QdText(shown, style, color, body);
    column->addWidget(made);
    return made;
  };
  if (live) {
    text(word("speakers_boundary"), QdScale::body(), &QdColors::textMuted);
    if (inputs_.onIdentify) text(word("speakers_limit"), QdScale::bodySm(), &QdColors::textMuted);
    auto* status = new LiveText(qs(speakerStatusLabel(snapshot, copy)),
                                sized(QdScale::bodyStrong(), 13, 600), &QdColors::text, body);
    status->setObjectName(QStringLiteral("speakers-status"));
    column->addWidget(status);
    status_ = status;
    if (processing) {
      auto* progress = new design::QdProgress(std::nullopt, QString(), body);
      // The bar has no visible label, so the accessible name is what tells a screen reader what is
      // running.
      progress->labelText()->hide();
      progress->setAccessibleName(word("speakers_processing"));
      column->addWidget(progress);
      text(word("speakers_background"), QdScale::bodySm(), &QdColors::textMuted);
    }
    if (failed_) text(word("speakers_failed"), QdScale::body(), &QdColors::negativeText);
    if (snapshot.identified) {
      auto* badges = new QWidget(body);
      auto* wrap = new design::QdWrapLayout(6, 6, Qt::AlignLeft, badges);
      // Counts labels from one, so the second label is passed to speakerNumber() with position 2.
      // The resulting number replaces the {number} placeholder in the localized text.
      std::int64_t position = 0;
      for (const std::string& label : snapshot.labels) {
        ++position;
        QString shown = word("speakers_label");
        shown.replace(QStringLiteral("{number}"), QString::number(speakerNumber(label, position)));
        wrap->addWidget(new design::QdStatusBadge(shown, RecordingIcons::person(),
                                                  design::QdStatusTone::neutral, badges));
      }
      column->addWidget(badges);
      if (snapshot.unknownCount > 0)
        text(qs(sheetCount(copy, "speakers_unknown", snapshot.unknownCount)), QdScale::bodySm(),
             &QdColors::textSecondary);
      if (snapshot.mixedCount > 0)
        text(qs(sheetCount(copy, "speakers_mixed", snapshot.mixedCount)), QdScale::bodySm(),
             &QdColors::textSecondary);
      // Tells the user that the labels above are kept although a newer run is under way, has
      // failed or reported a problem.
      if (snapshot.status == "failed" || processing || snapshot.problem)
        text(word("speakers_retained"), QdScale::bodySm(), &QdColors::textMuted);
      if (snapshot.summaryStale)
        text(word("speakers_summary_stale"), QdScale::bodySm(), &QdColors::textMuted);
    }
  } else {
    text(word("share_account_changed"), QdScale::body(), &QdColors::text)
        ->setObjectName(QStringLiteral("speakers-expired"));
  }
  column->addStretch(1);
  auto* scroll = new QScrollArea(content_);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  scroll->setWidget(body);
  // Must come after setWidget(), which switches the body's background filling on. With both fills
  // off, the surface painted by the dialog shows through.
  scroll->viewport()->setAutoFillBackground(false);
  body->setAutoFillBackground(false);
  outer->addWidget(scroll, 1);

  // No footer, and no divider above it, without something to do. A finished snapshot with an empty
  // label list, for example, has hasSpeakers and canIdentify both false, so the function returns
  // here.
  const bool footer = live && ((processing && inputs_.onCancel) || canIdentify ||
                               (hasSpeakers && inputs_.onUseInSummary));
  if (!footer) return;
  outer->addWidget(new Divider(content_));
  auto* foot = new QWidget(content_);
  auto* footColumn = new QVBoxLayout(foot);
  footColumn->setContentsMargins(24, 12, 24, 16);
  footColumn->setSpacing(8);
  if (hasSpeakers && inputs_.onUseInSummary && !processing) {
    footColumn->addWidget(new QdText(word("speakers_summary_boundary"), QdScale::bodySm(),
                                     &QdColors::textMuted, foot));
    if (!summaryAllowed && inputs_.summaryUnavailableText) {
      footColumn->addWidget(new QdText(inputs_.summaryUnavailableText(), QdScale::bodySm(),
                                       &QdColors::textSecondary, foot));
    }
    if (summaryRunning) {
      footColumn->addWidget(
          new QdText(word("summary_running"), QdScale::bodySm(), &QdColors::textSecondary, foot));
      auto* progress = new design::QdProgress(std::nullopt, QString(), foot);
      progress->labelText()->hide();
      progress->setAccessibleName(word("summary_running"));
      footColumn->addWidget(progress);
    }
    if (inputs_.summaryError) {
      if (const std::optional<QString> error = inputs_.summaryError()) {
        footColumn->addWidget(new QdText(*error, QdScale::bodySm(), &QdColors::negativeText, foot));
      }
    }
  }
  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(8);
  buttons->addStretch(1);
  QPointer<LocalSpeakerSheet> self(this);
  // Ties a started action to the life of the sheet and lets it run on without the click handler
  // waiting for it. QCoro tasks start at once, so the guards and first rebuild in act() and
  // cancel() have already run when the task arrives here.
  auto run = [self](QCoro::Task<> task) {
    ui::state::runDetached(ui::state::whileAlive(self.data(), std::move(task)),
                           "speaker sheet action");
  };
  if (processing && inputs_.onCancel) {
    // While a cancel is pending the button stays visible with an empty handler, so a second click
    // has nothing to start.
    cancel_ = new QdButton(word("speakers_cancel"),
                           cancelling_ ? std::function<void()>()
                                       : std::function<void()>([this, run] { run(cancel()); }),
                           QdButtonKind::secondary, foot);
    cancel_->setObjectName(QStringLiteral("speakers-cancel"));
    buttons->addWidget(cancel_);
  } else if (canIdentify) {
    const bool retry = snapshot.status == "failed" || problem == "cancelled";
    // A missing identifyAllowed means allowed, unlike summaryAllowed, where a missing callback
    // means not allowed.
    const bool allowed = !acting_ && !summaryRunning && !blocked &&
                         (!inputs_.identifyAllowed || inputs_.identifyAllowed());
    identify_ =
        new QdButton(word(retry ? "speakers_retry" : "speakers_identify"),
                     allowed ? std::function<void()>([this, run] { run(act(inputs_.onIdentify)); })
                             : std::function<void()>(),
                     QdButtonKind::secondary, foot);
    identify_->setObjectName(QStringLiteral("speakers-identify"));
    buttons->addWidget(identify_);
  }
  if (hasSpeakers && inputs_.onUseInSummary && !processing) {
    // Leaves blocked out on purpose of its data: labels that are already there stay usable. With
    // an identified snapshot, two labels and status "failed", the identify button is gone and this
    // one still works if a summary is allowed.
    const bool allowed = !acting_ && !summaryRunning && summaryAllowed;
    summary_ = new QdButton(
        word("speakers_summary"),
        allowed ? std::function<void()>([this, run] { run(act(inputs_.onUseInSummary)); })
                : std::function<void()>(),
        QdButtonKind::primary, foot);
    summary_->setObjectName(QStringLiteral("speakers-summary"));
    buttons->addWidget(summary_);
  }
  footColumn->addLayout(buttons);
  outer->addWidget(foot);
}

namespace {

// Fills the dialog with the surface colour, since the sheet's scroll area and body paint no
// background. The colour is looked up at paint time, so a repaint picks up the current theme.
class SheetDialog : public QDialog {
 public:
  using QDialog::QDialog;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), QdColors::c(design::QdThemeAccess::qd(this).surface));
  }
};

// The plan may be absent even when loading is done, so its presence is tested before its ready
// flag is read.
bool interfaceReady(const ui::state::AppState& state) {
  return state.loadState() == ui::state::LoadState::ready && state.readinessPart().plan() &&
         state.readinessPart().plan()->ready;
}

std::optional<std::string> signedIn(const ui::state::AppState& state) {
  return account::signedInUserId(state.account());
}

}  // namespace

// Translates app state into the sheet's callbacks and opens the dialog without waiting. The
// callbacks hold a plain pointer to state, which therefore has to outlive the dialog; the
// controller is held weakly and tested before use.
QDialog* openLocalSpeakerSheet(QWidget* context, ui::state::AppState& state, Recording recording,
                               SheetAction summarise, const SpeakerSnapshot& snapshot,
                               bool readOnly) {
  // The account at opening time is the reference for isCurrent. It may be empty: a sheet opened
  // while signed out stays current until somebody signs in.
  const std::optional<std::string> opened = signedIn(state);
  QPointer<ui::state::RecordingController> controller(state.recordings());
  ui::state::AppState* app = &state;
  const std::optional<double> seconds =
      recording ? std::optional<double>(recording->seconds) : std::nullopt;

  SpeakerSheetInputs inputs;
  inputs.copy =
      state.readinessPart().plan() ? state.readinessPart().plan()->recording : RecordingCopy{};
  inputs.changes = {changesOf(&state), changesOf(&state.knowledge())};
  if (controller) inputs.changes.push_back(changesOf(controller.data()));
  const SpeakerSnapshot passed = snapshot;
  // Picks the snapshot for each redraw. The controller's answer wins if it is identified or if the
  // opener had no identified result either. If the opener passed identified speakers and the
  // controller now reports "failed" without them, the passed snapshot is shown with the new status
  // and problem.
  inputs.snapshot = [controller, recording, passed, seconds]() {
    if (!recording || !controller) return boundedSpeakerSnapshot(passed, seconds);
    const SpeakerSnapshot now =
        boundedSpeakerSnapshot(controller->speakersFor(*recording), seconds);
    if (now.identified || !passed.identified) return now;
    // The controller lost the identified state the opener passed in.
    if (now.status == "processing" || now.status == "failed")
      return passed.withStatus(now.status, now.problem);
    return boundedSpeakerSnapshot(passed, seconds);
  };
  inputs.isCurrent = [app, opened, controller, recording]() {
    if (signedIn(*app) != opened) return false;
    if (!recording) return true;
    if (!controller) return false;
    for (const Recording& item : controller->items()) {
      // A recording without an owner account is valid for whoever is signed in. One that has left
      // the controller's list ends the loop and makes the sheet expire.
      if (item == recording) return !item->ownerAccount || item->ownerAccount == opened;
    }
    return false;
  };
  // For a read-only sheet these callbacks stay empty, and rebuild() leaves out a button whose
  // callback is empty.
  if (!readOnly && recording && controller) {
    inputs.onIdentify = [app, controller, recording]() -> QCoro::Task<> {
      // Checked again at the time of the run, as readiness or the controller may have changed
      // since the button was drawn. A recording of exactly the bound still passes; a longer one
      // returns quietly, which act() treats as success and not as a failure.
      if (!interfaceReady(*app) || recording->seconds > kSpeakerBoundSeconds || !controller)
        co_return;
      co_await ui::state::whileAlive(controller.data(), controller->identifySpeakers(recording));
    };
    inputs.onCancel = [controller, recording]() -> QCoro::Task<> {
      if (!controller) co_return;
      co_await ui::state::whileAlive(controller.data(),
                                     controller->cancelSpeakerIdentification(recording));
    };
  }
  // A build without recording summaries offers none.
  if (!readOnly && controller && controller->summariesBuiltIn())
    inputs.onUseInSummary = std::move(summarise);
  inputs.summaryAllowed = [app, controller]() {
    return interfaceReady(*app) && controller && controller->summaryAvailable();
  };
  // Holds its own copy of the wording because inputs is moved into the sheet further down. A
  // signed-in user reads that summaries are unavailable, a signed-out one gets the account text.
  inputs.summaryUnavailableText = [app, copy = inputs.copy]() {
    return qs(sheetWord(copy, signedIn(*app) ? "summary_unavailable" : "summary_account"));
  };
  inputs.summaryRunning = [app, recording]() {
    return recording && app->templateRuns().isRunning(recording->id, "summary");
  };
  inputs.identifyAllowed = [app]() { return interfaceReady(*app); };
  // Looks up the last failure by recording id on each call, so the message disappears from the
  // next rebuild once the entry is gone.
  inputs.summaryError = [app, recording]() -> std::optional<QString> {
    if (!recording) return std::nullopt;
    const auto failure = app->templateRuns().failures().find(recording->id);
    if (failure == app->templateRuns().failures().end()) return std::nullopt;
    return qs(
        templateFailureText(ui::state::settingsCopyOf(app->readinessPart()), failure->second));
  };

  auto* dialog = new SheetDialog(context ? context->window() : nullptr);
  dialog->setObjectName(QStringLiteral("speakers-dialog"));
  // The dialog deletes itself on closing, and with it the sheet and its callbacks, so the returned
  // pointer must not be used after that.
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  // Has to stay above the std::move of inputs, which empties the wording used here.
  dialog->setWindowTitle(qs(sheetWord(inputs.copy, "speakers_title")));
  dialog->setMaximumSize(520, 600);
  dialog->resize(520, 600);
  auto* column = new QVBoxLayout(dialog);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(new LocalSpeakerSheet(std::move(inputs), dialog));
  dialog->open();
  return dialog;
}

// Recording, action and snapshot are taken by value because this is a coroutine. The dialog is
// already open when the await begins, and the task completes once it has closed.
QCoro::Task<> showLocalSpeakerSheet(QWidget* context, ui::state::AppState& state,
                                    Recording recording, SheetAction summarise,
                                    SpeakerSnapshot snapshot, bool readOnly) {
  QDialog* dialog = openLocalSpeakerSheet(context, state, std::move(recording),
                                          std::move(summarise), snapshot, readOnly);
  co_await knowledge::DialogClosed(dialog);
}

}  // namespace quendrile::screens::recordings
