/*
 * Shows a modal dialog that shares a reviewed note summary with a workspace and its chosen
 * destinations, then follows, resumes or withdraws that share. summaryShareInputs() wraps the
 * application state in closures, and the sheet reaches its data through these. Coroutines run the
 * closures, store answers in the members, and call sync(), which derives the widgets from those
 * members. busy_ admits one operation at a time and blocks closing, while two generation counters
 * let late answers be dropped. When the signed-in account changes, the sheet turns stale for good
 * and empties itself.
 */
#include "interface/screens/notes/summary_share_sheet.h"

#include <QAccessible>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QResizeEvent>
#include <QScreen>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>

#include "interface/design/qd_accessibility.h"
#include "interface/design/qd_blocks.h"
#include "interface/design/qd_button.h"
#include "interface/design/qd_colors.h"
#include "interface/design/qd_icons.h"
#include "interface/design/qd_scale.h"
#include "interface/design/qd_text.h"
#include "interface/design/qd_theme_access.h"
#include "interface/design/qd_wrap_layout.h"
#include "interface/screens/knowledge/dialog_closed.h"
#include "interface/screens/knowledge/knowledge_inputs.h"
#include "interface/screens/notes/note_icons.h"
#include "interface/screens/settings/modal_question.h"
#include "interface/screens/settings/settings_icon_button.h"
#include "interface/state/account/account_flows.h"
#include "interface/state/app_state.h"
#include "interface/state/detached_task.h"
#include "interface/state/publication/summary_publications.h"

namespace quendrile::screens::notes {

namespace {

using channel::Value;
using design::QdButton;
using design::QdButtonKind;
using design::QdColors;
using design::QdScale;
using design::QdText;

QString qs(const std::string& text) { return QString::fromStdString(text); }

// The failure codes that say the summary changed since it was reviewed.
bool summaryChanged(const std::string& code) {
  // runOperation() turns each of these four codes into the "share_stale" message, and sync()
  // leaves Retry unpressable under that message. Another code gives "share_failed", where the same
  // snapshot may be sent again.
  return code == "summary_changed" || code == "summary_snapshot_changed" ||
         code == "stale_summary" || code == "summary_conflict";
}

// A text member of a server object, the empty text when it is missing or not a text.
std::string textOf(const Json& object, const char* key) {
  if (!object.is_object()) return {};
  const auto found = object.find(key);
  return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

// Keeps "absent" apart from "empty", which textOf() folds together. status() needs the difference
// to fall through from the receipt to the record, and applyRecord() needs it to leave the
// workspace or department unset instead of set to an empty id.
std::optional<std::string> optionalTextOf(const Json& object, const char* key) {
  if (!object.is_object()) return std::nullopt;
  const auto found = object.find(key);
  if (found == object.end() || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

std::string textOf(const Value::Map& map, const char* key) {
  const auto found = map.find(key);
  return found != map.end() && found->second.isText() ? found->second.asText() : std::string();
}

// Runs an operation and keeps its failure instead of throwing it; a closure that was not given
// fails like an operation without an account.
template <class T>
struct Outcome {
  // After attempt() ends, exactly one of the two members is set, so callers test error before they
  // read value. For a T that is itself optional, as with the stored record, the outer level says
  // that the call succeeded and the inner one whether a record exists.
  std::optional<T> value;
  std::exception_ptr error;
};

// The closure and its arguments are taken by value so that they live in this coroutine's frame
// until the awaited task ends, even if the sheet that supplied them is deleted meanwhile. The
// await stands inside the try, so a failure before the first suspension and one after it both land
// in error.
template <class T, class... Args>
QCoro::Task<Outcome<T>> attempt(std::function<QCoro::Task<T>(Args...)> operation, Args... args) {
  Outcome<T> outcome;
  try {
    if (!operation) throw publication::SummaryPublicationFailure("no_account");
    outcome.value = co_await operation(std::move(args)...);
  } catch (...) {
    outcome.error = std::current_exception();
  }
  co_return outcome;
}

// A closure that was not given fails like a publication operation without an account.
template <class T>
QCoro::Task<T> missing() {
  // The co_return below is never reached, but it makes this function a coroutine. The exception is
  // therefore stored in the returned task and surfaces when that task is awaited; without it the
  // throw would hit the caller at the call itself.
  throw publication::SummaryPublicationFailure("no_account");
  co_return T{};
}

// A check box with the box leading, a wrapping title and an optional caption under it.
QCheckBox* checkRow(const QString& title, const QString& subtitle, const QString& name,
                    QWidget* parent, QVBoxLayout* column) {
  // The title and subtitle are separate text widgets beside the box, so that they can wrap. The
  // box itself has no text, which is why its accessible name and description are set by hand.
  auto* row = new QWidget(parent);
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(0, 4, 0, 4);
  line->setSpacing(10);
  auto* box = new QCheckBox(row);
  box->setObjectName(name);
  box->setAccessibleName(title);
  if (!subtitle.isEmpty()) box->setAccessibleDescription(subtitle);
  line->addWidget(box, 0, Qt::AlignTop);
  auto* texts = new QVBoxLayout;
  texts->setContentsMargins(0, 0, 0, 0);
  texts->setSpacing(2);
  texts->addWidget(new QdText(title, QdScale::body(), &QdColors::text, row));
  if (!subtitle.isEmpty()) {
    texts->addWidget(new QdText(subtitle, QdScale::caption(), &QdColors::textSecondary, row));
  }
  line->addLayout(texts, 1);
  column->addWidget(row);
  return box;
}

QdText* heading(const QString& text, QWidget* parent) {
  return new QdText(text, QdScale::bodyStrong(), &QdColors::text, parent);
}

// A small icon in a colour of the theme.
QWidget* iconView(design::QdIcon icon, design::QdColorRole color, int side, QWidget* parent) {
  auto* view = new design::QdIconView(std::move(icon), color, QSize(side, side),
                                      QRectF(0, 0, side, side), parent);
  view->setFixedSize(side, side);
  return view;
}

// Marks a text as a live region and announces it when it is shown.
void announce(QWidget* widget) {
  // The event is raised only for a visible widget, so callers must show the widget first. sync()
  // does so by calling showSpaced() before announce().
  design::qdInstallAccessibility();
  widget->setProperty("qdLive", true);
  if (!widget->isVisible()) return;
  QAccessibleEvent alert(widget, QAccessible::Alert);
  QAccessible::updateAccessibility(&alert);
}

// Takes a widget out of use: hidden, its names (and its children's) cleared so that lookups by
// name find only the live widgets, deleted once control returns to the event loop (it may be
// the sender of the signal being handled).
void retire(QWidget* widget) {
  // The widget stays alive until the event loop runs again, so a rebuilt widget can exist next to
  // the retired one under the same object name. Clearing the names keeps the findChild() lookup in
  // sync() from returning the old check box.
  widget->hide();
  widget->setObjectName(QString());
  for (QObject* child : widget->findChildren<QObject*>()) child->setObjectName(QString());
  widget->deleteLater();
}

// The summary box: as high as its text at its width, at most the sheet's preview height; the
// rest scrolls.
class PreviewBox : public QScrollArea {
 public:
  explicit PreviewBox(QWidget* parent) : QScrollArea(parent) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  }
  // The height follows from the width the text wraps at. With a frame of 1 on each side, a text 90
  // high gives 92, a text 10 high gives 12 and is raised to 40, and a text far above
  // SummaryShareSheet::previewHeight is cut to that height and scrolls. The width is kept at 1 or
  // more because the viewport may still have none before the first layout.
  QSize sizeHint() const override {
    const int frame = 2 * frameWidth();
    int content = 40;
    if (widget() != nullptr) {
      const int width = std::max(1, viewport()->width());
      content = widget()->hasHeightForWidth() ? widget()->heightForWidth(width)
                                              : widget()->sizeHint().height();
    }
    return {QScrollArea::sizeHint().width(),
            std::clamp(content + frame, 40, SummaryShareSheet::previewHeight)};
  }
  // The minimum height equals the preferred one, so a tight layout scrolls the sheet's body
  // instead of squeezing this box.
  QSize minimumSizeHint() const override { return {80, sizeHint().height()}; }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QScrollArea::resizeEvent(event);
    // A new width can wrap the text onto more or fewer lines, so the layout must ask for the
    // height again. The comparison ends the cycle: once the height matches the hint, no further
    // layout pass is requested.
    if (height() != sizeHint().height()) updateGeometry();
  }
};

// `inner` in a holder that keeps the space above and below it; shown and hidden with it.
QWidget* spaced(QWidget* inner, int above, int below, QWidget* parent) {
  auto* holder = new QWidget(parent);
  auto* column = new QVBoxLayout(holder);
  column->setContentsMargins(0, above, 0, below);
  inner->setParent(holder);
  column->addWidget(inner);
  return holder;
}

// Shows or hides a widget with its spaced() holder.
void showSpaced(QWidget* inner, bool shown) {
  // Works only on a widget wrapped by spaced(), because it also switches the parent. On another
  // widget it would hide the whole container that the widget sits in. Hiding the holder as well
  // removes its margins, so a hidden text leaves no gap.
  inner->setVisible(shown);
  inner->parentWidget()->setVisible(shown);
}

// Sets whether a kit button may be pressed (a kit button is enabled exactly with a callback).
void arm(QdButton* button, bool enabled, std::function<void()> action) {
  button->setOnPressed(enabled ? std::move(action) : std::function<void()>());
}

}  // namespace

// --- Binding to the state ---

SummaryShareInputs summaryShareInputs(ui::state::AppState& state, std::string noteId,
                                      std::string summary, std::string title) {
  SummaryShareInputs inputs;
  // Without a plan the copy map stays empty, and word() then gives empty texts instead of failing.
  if (state.readinessPart().plan()) inputs.copy = state.readinessPart().plan()->recording;
  inputs.title = std::move(title);
  inputs.summary = std::move(summary);
  QPointer<ui::state::AppState> shared(&state);
  // Gives no user both when nobody is signed in and when the application state is gone, so the
  // closures built on it may outlive the state.
  const auto signedInUser = [shared]() -> std::optional<std::string> {
    if (!shared) return std::nullopt;
    return account::signedInUserId(shared->account());
  };
  const std::optional<std::string> owner = signedInUser();
  inputs.signedIn = owner.has_value();
  inputs.state = shared;
  // The owner is fixed when the sheet opens and compared with the present user on each call.
  // Opened for user A, it turns false on sign-out and on a switch to user B. Opened while signed
  // out, it holds as long as nobody signs in, since two empty values compare equal.
  inputs.isCurrent = [signedInUser, owner] { return signedInUser() == owner; };
  // The operations of the state while it and its publications live.
  const auto publications = [shared]() -> publication::SummaryPublications* {
    return shared ? shared->publications() : nullptr;
  };
  inputs.loadWorkspaces = [publications]() {
    if (auto* part = publications()) return part->loadSummaryPublicationWorkspaces();
    return missing<std::vector<Value::Map>>();
  };
  inputs.loadRecord = [publications, noteId]() {
    if (auto* part = publications()) return part->summaryPublicationFor(noteId);
    return missing<std::optional<Json>>();
  };
  inputs.loadDestinations = [publications](std::string orgId, std::optional<std::string> deptId) {
    if (auto* part = publications()) {
      return part->loadSummaryPublicationDestinations(std::move(orgId), std::move(deptId));
    }
    return missing<std::vector<Json>>();
  };
  inputs.publish = [publications, noteId](ShareRequest request) {
    if (auto* part = publications()) {
      return part->publishReviewedSummary(
          noteId, std::move(request.orgId), std::move(request.deptId), std::move(request.title),
          std::move(request.summary), std::move(request.destinationIds));
    }
    return missing<Json>();
  };
  inputs.refresh = [publications, noteId]() {
    if (auto* part = publications()) return part->refreshSummaryPublication(noteId);
    return missing<Json>();
  };
  inputs.resume = [publications, noteId]() {
    if (auto* part = publications()) return part->resumeSummaryPublicationDelivery(noteId);
    return missing<Json>();
  };
  inputs.revoke = [publications, noteId]() {
    if (auto* part = publications()) return part->revokeSummaryPublication(noteId);
    return missing<Json>();
  };
  // The exception caught by attempt() is not inspected by the sheet. The reason for a failure is
  // read here instead, from the failures that the publications record per note, and runOperation()
  // asks for it after an operation has failed.
  inputs.failureCode = [publications, noteId]() -> std::optional<std::string> {
    auto* part = publications();
    if (part == nullptr) return std::nullopt;
    const auto found = part->publicationFailures().find(noteId);
    if (found == part->publicationFailures().end()) return std::nullopt;
    return found->second;
  };
  inputs.open = [publications, noteId]() {
    if (auto* part = publications()) return part->openSummaryPublication(noteId);
    return missing<bool>();
  };
  return inputs;
}

// --- The sheet ---

SummaryShareSheet::SummaryShareSheet(SummaryShareInputs inputs, QWidget* parent)
    : QDialog(parent), inputs_(std::move(inputs)), summary_(inputs_.summary) {
  setObjectName(QStringLiteral("summary-share-sheet"));
  setModal(true);
  setWindowTitle(word("share_action"));
  setMaximumSize(maxWidth, maxHeight);

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  // Header: the title and the close button.
  auto* header = new QHBoxLayout;
  header->setContentsMargins(20, 14, 14, 10);
  header->setSpacing(6);
  auto* title = new QdText(word("share_action"), QdScale::heading(), &QdColors::text, this);
  title->setObjectName(QStringLiteral("share-heading"));
  header->addWidget(title, 1);
  // Calls QDialog::reject() directly, which ends in the virtual done(), so the bookkeeping there
  // still runs. The same holds for the dismiss button.
  close_ = new SettingsIconButton(design::QdIcons::close(), tr("Close"), [this] {
    if (!busy_) QDialog::reject();
  });
  close_->setObjectName(QStringLiteral("share-close"));
  header->addWidget(close_);
  column->addLayout(header);

  // The scrolling body.
  scroll_ = new QScrollArea(this);
  scroll_->setObjectName(QStringLiteral("share-body"));
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setWidgetResizable(true);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // The dialog's surface shows through the scrolling body.
  scroll_->setStyleSheet(QStringLiteral(
      "QScrollArea#share-body, QWidget#qt_scrollarea_viewport, QWidget#share-body-content "
      "{ background: transparent; }"));
  auto* body = new QWidget;
  body->setObjectName(QStringLiteral("share-body-content"));
  auto* bodyColumn = new QVBoxLayout(body);
  bodyColumn->setContentsMargins(20, 4, 20, 12);
  bodyColumn->setSpacing(0);

  status_ = new QdText(QString(), QdScale::body(), &QdColors::textSecondary, body);
  status_->setObjectName(QStringLiteral("share-status"));
  bodyColumn->addWidget(status_);
  // The spinner, centred in the body while the first load runs.
  loadingBox_ = new QWidget(body);
  loadingBox_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
  auto* loadingColumn = new QVBoxLayout(loadingBox_);
  loadingColumn->setContentsMargins(0, 0, 0, 0);
  loadingColumn->addStretch(1);
  loadingProgress_ = new design::QdProgress(std::nullopt, word("share_loading"), loadingBox_);
  loadingProgress_->setObjectName(QStringLiteral("share-loading"));
  loadingProgress_->setAccessibleName(word("share_loading"));
  loadingProgress_->setFixedWidth(260);
  loadingColumn->addWidget(loadingProgress_, 0, Qt::AlignHCenter);
  loadingColumn->addStretch(1);
  bodyColumn->addWidget(loadingBox_, 1);

  form_ = new QWidget(body);
  auto* form = new QVBoxLayout(form_);
  form->setContentsMargins(0, 0, 0, 0);
  form->setSpacing(0);
  bodyColumn->addWidget(form_, 1);

  // 1. What the share holds.
  auto* boundary =
      new QdText(word("share_boundary"), QdScale::caption(), &QdColors::textSecondary, form_);
  boundary->setObjectName(QStringLiteral("share-boundary"));
  form->addWidget(boundary);
  form->addSpacing(14);

  // 2. The title.
  form->addWidget(
      new QdText(word("share_title_field"), QdScale::label(), &QdColors::textSecondary, form_));
  form->addSpacing(4);
  title_ = new QLineEdit(form_);
  title_->setObjectName(QStringLiteral("share-title"));
  title_->setAccessibleName(word("share_title_field"));
  title_->setFont(QdScale::body().font());
  settingTitle_ = true;
  title_->setText(qs(inputs_.title));
  settingTitle_ = false;
  // The change signal is connected only on the next line, so titleEdited() has not seen this text.
  // Without this assignment the first edit would be measured against an empty previous title, and
  // an already overlong title could not be shortened.
  lastTitle_ = title_->text();
  connect(title_, &QLineEdit::textChanged, this, [this] { titleEdited(); });
  form->addWidget(title_);
  form->addSpacing(14);

  // 3. The summary to share, in a framed box of at most 160 points.
  form->addWidget(heading(word("share_preview"), form_));
  form->addSpacing(6);
  auto* previewBox = new PreviewBox(form_);
  previewBox->setObjectName(QStringLiteral("share-summary-box"));
  previewBox->setFrameShape(QFrame::StyledPanel);
  previewBox->setWidgetResizable(true);
  previewBox->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  preview_ = new QLabel(previewBox);
  preview_->setObjectName(QStringLiteral("share-summary-preview"));
  preview_->setTextFormat(Qt::PlainText);
  preview_->setWordWrap(true);
  preview_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  preview_->setFont(QdScale::body().font());
  preview_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  preview_->setContentsMargins(10, 8, 10, 8);
  previewBox->setWidget(preview_);
  form->addWidget(previewBox);
  form->addSpacing(14);

  // 4. The workspace and department.
  choosers_ = new QWidget(form_);
  choosersRow_ = new QHBoxLayout(choosers_);
  choosersRow_->setContentsMargins(0, 0, 0, 14);
  choosersRow_->setSpacing(12);
  form->addWidget(choosers_);

  // 5. Workspace Knowledge.
  auto* knowledge = new QWidget(form_);
  knowledgeRow_ = new QHBoxLayout(knowledge);
  knowledgeRow_->setContentsMargins(0, 0, 0, 14);
  knowledgeRow_->setSpacing(10);
  knowledgeIcon_ = iconView(NoteIcons::library(), &QdColors::textSecondary, 18, knowledge);
  knowledgeRow_->addWidget(knowledgeIcon_, 0, Qt::AlignTop);
  auto* knowledgeTexts = new QVBoxLayout;
  knowledgeTexts->setSpacing(2);
  knowledgeTexts->addWidget(heading(word("share_knowledge"), knowledge));
  knowledgeState_ = new QdText(QString(), QdScale::caption(), &QdColors::textSecondary, knowledge);
  knowledgeState_->setObjectName(QStringLiteral("share-knowledge-state"));
  knowledgeTexts->addWidget(knowledgeState_);
  knowledgeRow_->addLayout(knowledgeTexts, 1);
  form->addWidget(knowledge);

  // 6. Destinations.
  destinationsBox_ = new QWidget(form_);
  auto* destinations = new QVBoxLayout(destinationsBox_);
  destinations->setContentsMargins(0, 0, 0, 10);
  destinations->setSpacing(6);
  destinations->addWidget(heading(word("share_destinations"), destinationsBox_));
  destinationsProgress_ = new design::QdProgress(std::nullopt, QString(), destinationsBox_);
  destinationsProgress_->setObjectName(QStringLiteral("share-destinations-loading"));
  destinationsProgress_->labelText()->hide();
  destinations->addWidget(destinationsProgress_);
  destinationsFailedBox_ = new QWidget(destinationsBox_);
  auto* failedRow = new QHBoxLayout(destinationsFailedBox_);
  failedRow->setContentsMargins(0, 0, 0, 0);
  failedRow->setSpacing(10);
  auto* failedText = new QdText(word("share_context_failed"), QdScale::bodySm(),
                                &QdColors::negativeText, destinationsFailedBox_);
  failedText->setObjectName(QStringLiteral("share-destinations-failed"));
  failedRow->addWidget(failedText, 1);
  // Keeps one fixed callback, unlike the action buttons that sync() arms anew. It needs no
  // switching because its box is shown only after a failed load, and loadDestinations() itself
  // checks that a workspace is chosen and the account still matches.
  auto* destinationsRetry = new QdButton(
      word("share_retry"), [this] { loadDestinations(); }, QdButtonKind::secondary,
      destinationsFailedBox_);
  destinationsRetry->setObjectName(QStringLiteral("share-destinations-retry"));
  failedRow->addWidget(destinationsRetry);
  destinations->addWidget(destinationsFailedBox_);
  noDestinations_ =
      new QdText(word("share_none"), QdScale::bodySm(), &QdColors::textSecondary, destinationsBox_);
  noDestinations_->setObjectName(QStringLiteral("share-none"));
  destinations->addWidget(noDestinations_);
  destinationRows_ = new QVBoxLayout;
  destinationRows_->setSpacing(2);
  destinations->addLayout(destinationRows_);
  form->addWidget(destinationsBox_);

  // 7. The chosen scope of a locked sheet.
  scope_ = new QdText(QString(), QdScale::body(), &QdColors::text, form_);
  scope_->setObjectName(QStringLiteral("share-scope"));
  form->addWidget(spaced(scope_, 0, 8, form_));

  // 8. Deliveries, 9. the uncertainty hint, 10. the message, 11. the console hint, 12. progress.
  deliveryRows_ = new QVBoxLayout;
  deliveryRows_->setSpacing(4);
  form->addLayout(deliveryRows_);
  uncertainHint_ =
      new QdText(word("share_uncertain_hint"), QdScale::caption(), &QdColors::textSecondary, form_);
  uncertainHint_->setObjectName(QStringLiteral("share-uncertain-hint"));
  form->addWidget(spaced(uncertainHint_, 8, 0, form_));
  message_text_ = new QdText(QString(), QdScale::bodySm(), &QdColors::negativeText, form_);
  message_text_->setObjectName(QStringLiteral("share-message"));
  message_text_->setProperty("qdLive", true);
  form->addWidget(spaced(message_text_, 10, 0, form_));
  openHint_ =
      new QdText(word("share_open_hint"), QdScale::caption(), &QdColors::textSecondary, form_);
  openHint_->setObjectName(QStringLiteral("share-open-hint"));
  form->addWidget(spaced(openHint_, 10, 0, form_));
  saving_ = new design::QdProgress(std::nullopt, QString(), form_);
  saving_->setObjectName(QStringLiteral("share-saving"));
  saving_->labelText()->hide();
  saving_->setAccessibleName(word("share_saving"));
  form->addWidget(spaced(saving_, 12, 0, form_));
  form->addStretch(1);

  scroll_->setWidget(body);
  column->addWidget(scroll_, 1);

  // The review confirmation between the body and the actions.
  reviewBox_ = new QWidget(this);
  auto* reviewColumn = new QVBoxLayout(reviewBox_);
  reviewColumn->setContentsMargins(20, 8, 20, 0);
  review_ = checkRow(word("share_review"), QString(), QStringLiteral("share-review"), reviewBox_,
                     reviewColumn);
  // Uses clicked and not toggled, since sync() calls setChecked() on this box. That call emits
  // toggled but not clicked, so refreshing the widgets does not come back as a user's
  // confirmation.
  connect(review_, &QCheckBox::clicked, this, [this](bool on) { setReviewed(on); });
  column->addWidget(reviewBox_);

  // The actions, right-aligned, wrapping onto a second row when they do not fit. Of the
  // buttons shown together this order is the order of every state: Remove, Open, Check status,
  // Resume for a published summary; Check status, Retry for an unconfirmed one.
  auto* actionsBox = new QWidget(this);
  actionsBox->setContentsMargins(20, 12, 20, 16);
  auto* actions = new design::QdWrapLayout(8, 8, Qt::AlignRight, actionsBox);
  // The buttons start with an empty callback and so cannot be pressed. sync() gives each one its
  // action and visibility according to the state of the share.
  const auto button = [this, actions, actionsBox](const char* name, const std::string& key,
                                                  QdButtonKind kind) {
    auto* made = new QdButton(word(key), {}, kind, actionsBox);
    made->setObjectName(QString::fromLatin1(name));
    actions->addWidget(made);
    return made;
  };
  contextRetry_ = button("share-context-retry", "share_retry", QdButtonKind::secondary);
  remove_ = button("share-remove", "share_remove", QdButtonKind::secondary);
  open_ = button("share-open", "share_open", QdButtonKind::secondary);
  open_->setLeadingIcon(NoteIcons::openInNew());
  refresh_ = button("share-refresh", "share_refresh", QdButtonKind::secondary);
  retry_ = button("share-retry", "share_retry", QdButtonKind::primary);
  resume_ = button("share-resume", "share_resume", QdButtonKind::primary);
  confirm_ = button("share-confirm", "share_action", QdButtonKind::primary);
  dismiss_ = button("share-dismiss", "cancel", QdButtonKind::secondary);
  column->addWidget(actionsBox);

  // Its own window over the note's: as large as allowed, within the screen it opens on.
  QSize room(maxWidth, maxHeight);
  if (const QScreen* screen = parent != nullptr ? parent->screen() : this->screen()) {
    room = screen->availableSize() - QSize(48, 48);
  }
  resize(QSize(maxWidth, maxHeight).boundedTo(room.expandedTo(QSize(360, 320))));

  if (ui::state::AppState* state = inputs_.state.data()) {
    // The account it is shared for and the publication runs.
    listening_.follow(state->account(), this, [this] { onStateChanged(); });
    listening_.follow(state->publications(), this, [this] { onStateChanged(); });
    listening_.follow(&state->readinessPart(), this, [this] { onStateChanged(); });
    accountListener_ = state->accountChanges().add(
        [self = QPointer<SummaryShareSheet>(this)](const std::optional<std::string>&) {
          if (self) self->onStateChanged();
        });
  }
  title_->setFocus(Qt::OtherFocusReason);
  sync();
  load();
}

SummaryShareSheet::~SummaryShareSheet() {
  // closed_ is set first so that a notification arriving during teardown finds onStateChanged()
  // and sync() doing nothing.
  closed_ = true;
  stopListening();
}

void SummaryShareSheet::stopListening() {
  listening_.clear();
  // The listener is registered with the application state, so it can be taken back only while that
  // state lives. Resetting the id makes a second call harmless, which matters because done() and
  // the destructor both come here.
  if (accountListener_ && inputs_.state) inputs_.state->accountChanges().remove(*accountListener_);
  accountListener_.reset();
}

QString SummaryShareSheet::word(const std::string& key) const {
  const auto found = inputs_.copy.find(key);
  return found != inputs_.copy.end() ? qs(found->second) : QString();
}

std::string SummaryShareSheet::deliveryStatusKey(const std::string& status) {
  // A status not listed here, including an empty one, is shown as uncertain, so an unknown answer
  // is not presented as a success.
  if (status == "sent") return "share_sent";
  if (status == "sending") return "share_delivering";
  if (status == "cancelled") return "share_cancelled";
  if (status == "queued") return "share_queued";
  return "share_uncertain";
}

std::string SummaryShareSheet::kindLabel(const std::string& kind) const {
  // Kinds other than "notion" get the "share_slack" label; buildDestinations() picks its hint by
  // the same rule.
  return word(kind == "notion" ? "share_notion" : "share_slack").toStdString();
}

bool SummaryShareSheet::current() const {
  // The test each coroutine makes after its await before it touches the sheet. It fails once the
  // sheet is closed or stale, and also when no isCurrent closure was given.
  return !closed_ && !stale_ && inputs_.isCurrent && inputs_.isCurrent();
}

std::optional<std::string> SummaryShareSheet::status() const {
  // Three answers are possible: none without a record, the empty text for a record that names no
  // status, and otherwise the status itself. The receipt comes first, so a record marked "sending"
  // whose receipt says "published" counts as published.
  if (!record_) return std::nullopt;
  const Json* receipt = nullptr;
  if (const auto found = record_->find("receipt"); found != record_->end() && found->is_object()) {
    receipt = &*found;
  }
  if (receipt != nullptr) {
    if (auto value = optionalTextOf(*receipt, "status")) return value;
  }
  if (auto value = optionalTextOf(*record_, "status")) return value;
  return std::string();
}

std::vector<ShareDelivery> SummaryShareSheet::deliveries() const {
  std::vector<ShareDelivery> out;
  if (!record_) return out;
  const auto receipt = record_->find("receipt");
  if (receipt == record_->end() || !receipt->is_object()) return out;
  const auto list = receipt->find("deliveries");
  if (list == receipt->end() || !list->is_array()) return out;
  // Entries that are not objects are skipped, and missing members become empty texts. A record
  // without a receipt or without a list simply has no deliveries.
  for (const Json& entry : *list) {
    if (!entry.is_object()) continue;
    out.push_back(
        {textOf(entry, "destination_id"), textOf(entry, "kind"), textOf(entry, "status")});
  }
  return out;
}

bool SummaryShareSheet::finished() const {
  // Both end states count, published and revoked. No record or an empty status is not finished, so
  // such a sheet still offers composing or, when locked, checking and retrying.
  const auto value = status();
  return value && (*value == "published" || *value == "revoked");
}

bool SummaryShareSheet::canPublish() const {
  const QString title = title_->text();
  // The chosen destinations are not part of the test, so a summary can go to the workspace alone.
  // The length is counted in code points, so an emoji that takes two UTF-16 units in the QString
  // counts once.
  return inputs_.signedIn && !loading_ && !busy_ && !stale_ && orgId_ && !destinationsLoading_ &&
         !destinationsFailed_ && reviewed_ && !title.trimmed().isEmpty() &&
         title.toUcs4().size() <= titleLimit;
}

const SummaryShareSheet::Workspace* SummaryShareSheet::workspace() const {
  // Also gives null when the chosen id is not among the loaded workspaces, which can happen with a
  // stored record. sync() then shows the bare id as the scope.
  if (!orgId_) return nullptr;
  for (const Workspace& each : workspaces_) {
    if (each.id == *orgId_) return &each;
  }
  return nullptr;
}

// --- Loading ---

void SummaryShareSheet::load() {
  if (closed_) return;
  // A signed-out sheet has nothing to fetch: it only leaves the loading state, and sync() shows
  // the sign-in text. signedIn is fixed at opening, so a later sign-in turns the sheet stale and
  // does not start a load.
  if (!inputs_.signedIn) {
    loading_ = false;
    sync();
    return;
  }
  if (busy_ || stale_) return;
  ui::state::runDetached(runLoad(this), "share sheet load");
}

QCoro::Task<> SummaryShareSheet::runLoad(QPointer<SummaryShareSheet> self) {
  // The number taken here is compared after the awaits. Whoever raises generation_ meanwhile, such
  // as turnStale(), thereby disowns this run, and its answers are dropped.
  const std::uint64_t generation = ++self->generation_;
  self->loading_ = true;
  self->message_.reset();
  self->sync();
  // Both at once, then both awaited.
  QCoro::Task<Outcome<std::vector<Value::Map>>> workspaces = attempt(self->inputs_.loadWorkspaces);
  QCoro::Task<Outcome<std::optional<Json>>> record = attempt(self->inputs_.loadRecord);
  Outcome<std::vector<Value::Map>> listed = co_await std::move(workspaces);
  Outcome<std::optional<Json>> stored = co_await std::move(record);
  // self is tested first because the sheet may have been deleted during the awaits, and the other
  // two tests read its members.
  if (!self || !self->current() || self->generation_ != generation) co_return;
  // One failure is enough to give up both answers. Without the record the sheet could not tell
  // whether the summary is already shared, so it offers a retry instead of a partly filled form.
  if (listed.error || stored.error) {
    self->loading_ = false;
    self->message_ = "share_context_failed";
    self->sync();
    co_return;
  }
  self->workspaces_.clear();
  for (const Value::Map& each : *listed.value) {
    Workspace workspace{textOf(each, "id"), textOf(each, "name"), {}};
    if (const auto found = each.find("departments");
        found != each.end() && found->second.isList()) {
      for (const Value& department : found->second.asList()) {
        if (!department.isMap()) continue;
        workspace.departments.emplace_back(textOf(department.asMap(), "id"),
                                           textOf(department.asMap(), "name"));
      }
    }
    self->workspaces_.push_back(std::move(workspace));
  }
  self->record_ = std::move(*stored.value);
  if (!self->record_) {
    // With exactly one workspace there is nothing to choose. With several, orgId_ is left alone
    // and canPublish() stays false until chooseWorkspace() has set one.
    if (self->workspaces_.size() == 1) self->orgId_ = self->workspaces_.front().id;
  } else {
    self->applyRecord(*self->record_);
  }
  self->loading_ = false;
  self->sync();
  // A stored record is shown at once and then refreshed from the server, so its status may change
  // shortly after. The destinations are loaded only when there is no record, since a recorded
  // share has already fixed them.
  if (self->record_) {
    co_await runOperation(self, self->inputs_.refresh);
  } else if (self->orgId_) {
    self->loadDestinations();
  }
}

void SummaryShareSheet::applyRecord(const Json& record) {
  // Marks the change as the sheet's own. titleEdited() then only remembers the new text: it
  // neither cuts a title over the limit nor withdraws the review.
  settingTitle_ = true;
  title_->setText(qs(textOf(record, "title")));
  settingTitle_ = false;
  summary_ = textOf(record, "summary");
  orgId_ = optionalTextOf(record, "org_id");
  deptId_ = optionalTextOf(record, "dept_id");
  // Rebuilds the request from the record, so that Retry in a reopened sheet sends the recorded
  // title, summary, workspace and destinations and not the values the sheet was opened with.
  ShareRequest request;
  request.title = title_->text().toStdString();
  request.summary = summary_;
  request.orgId = orgId_.value_or("");
  request.deptId = deptId_;
  if (const auto ids = record.find("destination_ids"); ids != record.end() && ids->is_array()) {
    for (const Json& id : *ids) {
      if (id.is_string()) request.destinationIds.push_back(id.get<std::string>());
    }
  }
  request_ = std::move(request);
}

void SummaryShareSheet::loadDestinations() {
  if (!orgId_ || !current()) return;
  ui::state::runDetached(runDestinations(this), "share sheet destinations");
}

QCoro::Task<> SummaryShareSheet::runDestinations(QPointer<SummaryShareSheet> self) {
  // Workspaces can be switched faster than answers arrive. If A's request took number 1 and B's
  // then took number 2, A's late answer finds 1 different from 2 and ends, so A's destinations do
  // not appear under B.
  const std::uint64_t generation = ++self->destinationsGeneration_;
  self->destinationsLoading_ = true;
  self->destinationsFailed_ = false;
  // The old choice belongs to another workspace or department, so it is cleared together with the
  // list. The review goes too, because what was confirmed is no longer what would be sent.
  self->selected_.clear();
  self->destinations_.clear();
  self->reviewed_ = false;
  self->sync();
  QCoro::Task<Outcome<std::vector<Json>>> loading =
      attempt(self->inputs_.loadDestinations, std::string(*self->orgId_),
              std::optional<std::string>(self->deptId_));
  Outcome<std::vector<Json>> answer = co_await std::move(loading);
  if (!self || !self->current() || self->destinationsGeneration_ != generation) co_return;
  self->destinationsLoading_ = false;
  if (answer.error) {
    self->destinationsFailed_ = true;
  } else {
    for (const Json& each : *answer.value) {
      if (!each.is_object()) continue;
      self->destinations_.push_back(
          {textOf(each, "id"), textOf(each, "kind"), textOf(each, "name")});
    }
  }
  self->sync();
}

// --- Operations ---

void SummaryShareSheet::publish() {
  // The first press builds request_ and calls this method again, which lands in this branch. Later
  // presses resend the stored snapshot without asking canPublish(), so a retry after an unclear
  // result carries exactly the content that was reviewed. The closure holds copies because it runs
  // independently of the sheet's members.
  if (request_) {
    const ShareRequest snapshot = *request_;
    auto publish = inputs_.publish;
    ui::state::runDetached(runOperation(this,
                                        [publish, snapshot]() -> QCoro::Task<Json> {
                                          if (!publish) return missing<Json>();
                                          return publish(snapshot);
                                        }),
                           "share sheet publish");
    return;
  }
  if (!canPublish()) return;
  ShareRequest request;
  request.title = title_->text().trimmed().toStdString();
  request.summary = summary_;
  request.orgId = *orgId_;
  request.deptId = deptId_;
  // The detour through QString is for the order alone, as UTF-8 bytes sort differently. An id
  // starting with U+FFFD comes before one starting with U+10000 by bytes (EF before F0), but after
  // it by UTF-16 units (FFFD after D800).
  std::vector<QString> ids;
  for (const std::string& id : selected_) ids.push_back(qs(id));
  // By UTF-16 code units, as QString compares.
  std::sort(ids.begin(), ids.end());
  for (const QString& id : ids) request.destinationIds.push_back(id.toStdString());
  request_ = std::move(request);
  publish();
}

void SummaryShareSheet::checkStatus() {
  ui::state::runDetached(runOperation(this, inputs_.refresh), "share sheet status");
}

void SummaryShareSheet::resumeDeliveries() {
  ui::state::runDetached(runOperation(this, inputs_.resume), "share sheet resume");
}

QCoro::Task<> SummaryShareSheet::runOperation(QPointer<SummaryShareSheet> self,
                                              std::function<QCoro::Task<Json>()> operation) {
  // The shared gate for publish, refresh, resume and revoke. A second operation started while one
  // runs ends here silently, so callers need not check busy_ themselves.
  if (!self || self->busy_ || !self->current()) co_return;
  const std::uint64_t generation = self->generation_;
  self->busy_ = true;
  self->message_.reset();
  self->sync();
  QCoro::Task<Outcome<Json>> running = attempt(std::move(operation));
  Outcome<Json> answer = co_await std::move(running);
  // Leaves without clearing busy_. That is sound because done() refuses to close a busy sheet, and
  // turnStale(), which makes current() false, has already cleared the flag itself.
  if (!self || !self->current() || self->generation_ != generation) co_return;
  if (answer.error) {
    const std::optional<std::string> code =
        self->inputs_.failureCode ? self->inputs_.failureCode() : std::nullopt;
    // On failure record_ keeps its earlier value, so the last known status stays visible next to
    // the message.
    self->message_ = code && summaryChanged(*code) ? "share_stale" : "share_failed";
  } else {
    // The answer replaces the whole record. status(), deliveries() and finished() read from it, so
    // the next sync() moves the sheet to its new state without further steps.
    self->record_ = std::move(*answer.value);
  }
  self->busy_ = false;
  self->sync();
}

void SummaryShareSheet::openPublished() {
  if (busy_ || !current()) return;
  ui::state::runDetached(runOpen(this), "share sheet open");
}

QCoro::Task<> SummaryShareSheet::runOpen(QPointer<SummaryShareSheet> self) {
  // Has no guard of its own, because openPublished() has checked busy_ and the account just
  // before, and the task runs up to its first await without a break.
  self->busy_ = true;
  self->message_.reset();
  self->sync();
  QCoro::Task<Outcome<bool>> opening = attempt(self->inputs_.open);
  Outcome<bool> answer = co_await std::move(opening);
  if (!self || !self->current()) co_return;
  self->busy_ = false;
  // The closure can fail in two ways, by an exception or by answering false, and both give the
  // same message. value is read only when there is no error.
  if (answer.error || !*answer.value) self->message_ = "share_open_failed";
  self->sync();
}

void SummaryShareSheet::remove() {
  if (busy_ || !current()) return;
  QPointer<SummaryShareSheet> self(this);
  ModalQuestion::ask(
      this, {word("share_remove"), word("share_remove_body"), word("cancel"), word("share_remove")},
      {QStringLiteral("share-remove-question"), QStringLiteral("share-remove-cancel"),
       QStringLiteral("share-remove-confirm")},
      nullptr, QdButtonKind::primary, [self](bool yes) {
        // The question is answered later, so the sheet may be gone or stale by then and is checked
        // again. runOperation() covers the case that another operation has started meanwhile.
        if (!yes || !self || !self->current()) return;
        ui::state::runDetached(runOperation(self, self->inputs_.revoke), "share sheet remove");
      });
}

// --- Changes of the form ---

void SummaryShareSheet::chooseWorkspace(const std::optional<std::string>& id) {
  // Choosing the same workspace again does nothing; otherwise it would throw away the ticked
  // destinations and the review.
  if (busy_ || locked() || !id || id == orgId_) return;
  orgId_ = id;
  // Departments belong to a workspace, so the old one must not be sent along with the new one.
  deptId_.reset();
  sync();
  loadDestinations();
}

void SummaryShareSheet::chooseDepartment(const std::optional<std::string>& id) {
  if (busy_ || locked() || id == deptId_) return;
  // An empty id is a real choice here, the default entry that stands for no department, so unlike
  // in chooseWorkspace() it is accepted.
  deptId_ = id;
  sync();
  loadDestinations();
}

void SummaryShareSheet::titleEdited() {
  const QString text = title_->text();
  // Typing stops at the limit; a longer title set from outside (a long note title) can still
  // be shortened.
  if (!settingTitle_ && text.toUcs4().size() > titleLimit &&
      text.toUcs4().size() > lastTitle_.toUcs4().size()) {
    // Puts the caret back where it was before the refused edit. Typing one character at position 5
    // leaves the caret at 6; the text grew by 1, so it returns to 5. A paste of ten units moves it
    // back by ten.
    const int cursor = title_->cursorPosition() - static_cast<int>(text.size() - lastTitle_.size());
    settingTitle_ = true;
    title_->setText(lastTitle_);
    title_->setCursorPosition(std::clamp(cursor, 0, static_cast<int>(lastTitle_.size())));
    settingTitle_ = false;
    return;
  }
  lastTitle_ = text;
  if (settingTitle_) return;
  // An edited title is no longer the one that was confirmed, so the review must be given again
  // before canPublish() allows sharing.
  reviewed_ = false;
  sync();
}

void SummaryShareSheet::setReviewed(bool reviewed) {
  if (busy_ || locked() || stale_) {
    // The click has already toggled the box. sync() sets it back to reviewed_, so a refused click
    // leaves no tick that the sheet does not count.
    sync();
    return;
  }
  reviewed_ = reviewed;
  sync();
}

void SummaryShareSheet::onStateChanged() {
  if (closed_ || stale_) return;
  if (inputs_.isCurrent && inputs_.isCurrent()) return;
  turnStale();
}

void SummaryShareSheet::turnStale() {
  // A one-way step: no code here sets stale_ back, so a changed account calls for a new sheet.
  // Title, summary, record and lists are emptied so that the next user does not see the previous
  // one's content.
  stale_ = true;
  ++generation_;
  ++destinationsGeneration_;
  settingTitle_ = true;
  title_->clear();
  settingTitle_ = false;
  summary_.clear();
  record_.reset();
  request_.reset();
  destinations_.clear();
  workspaces_.clear();
  selected_.clear();
  // The running coroutines see current() fail and end without resetting these flags, so it has to
  // happen here. If busy_ stayed set, done() would refuse to close the sheet.
  busy_ = false;
  loading_ = false;
  destinationsLoading_ = false;
  sync();
}

// --- Building ---

void SummaryShareSheet::buildChoosers() {
  // takeAt() hands over the layout item but not its widget, so both need cleaning up. The widget
  // is retired and not deleted at once, because the rebuild can be started by a signal from the
  // very select being replaced.
  while (QLayoutItem* item = choosersRow_->takeAt(0)) {
    if (QWidget* widget = item->widget()) retire(widget);
    delete item;
  }
  const auto labelled = [this](const QString& label, QWidget* input) {
    auto* box = new QWidget(choosers_);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(new QdText(label, QdScale::label(), &QdColors::textSecondary, box));
    input->setParent(box);
    column->addWidget(input);
    choosersRow_->addWidget(box, 1);
  };
  knowledge::KnowledgeSelect::Choices workspaces;
  for (const Workspace& each : workspaces_) workspaces.emplace_back(each.id, qs(each.name));
  workspaceSelect_ = new knowledge::KnowledgeSelect(
      workspaces, orgId_, [this](std::optional<std::string> id) { chooseWorkspace(id); },
      word("summary_workspace"));
  workspaceSelect_->setObjectName(QStringLiteral("share-workspace"));
  for (int at = 0; at < static_cast<int>(workspaces_.size()); ++at) {
    workspaceSelect_->selector()->setItemData(
        at, QStringLiteral("share-workspace-") + qs(workspaces_[at].id), Qt::UserRole);
  }
  labelled(word("summary_workspace"), workspaceSelect_);
  const Workspace* chosen = workspace();
  if (chosen != nullptr && !chosen->departments.empty()) {
    // The first entry carries no id and stands for the workspace without a department. It shifts
    // the others, so department 0 sits at item 1, hence the at + 1 when the item data is set
    // below.
    knowledge::KnowledgeSelect::Choices departments{{std::nullopt, word("summary_org_default")}};
    for (const auto& [id, name] : chosen->departments) departments.emplace_back(id, qs(name));
    departmentSelect_ = new knowledge::KnowledgeSelect(
        departments, deptId_, [this](std::optional<std::string> id) { chooseDepartment(id); },
        word("summary_department"));
    departmentSelect_->setObjectName(QStringLiteral("share-department"));
    for (int at = 0; at < static_cast<int>(chosen->departments.size()); ++at) {
      departmentSelect_->selector()->setItemData(at + 1,
                                                 QStringLiteral("share-department-") +
                                                     qs(chosen->id) + QStringLiteral("-") +
                                                     qs(chosen->departments[at].first),
                                                 Qt::UserRole);
    }
    labelled(word("summary_department"), departmentSelect_);
  }
}

void SummaryShareSheet::buildDestinations() {
  while (QLayoutItem* item = destinationRows_->takeAt(0)) {
    if (QWidget* widget = item->widget()) retire(widget);
    delete item;
  }
  // All rows go into one holder, the single item of destinationRows_. sync() relies on that when
  // it shows or hides the list through itemAt(0).
  auto* holder = new QWidget(destinationsBox_);
  auto* column = new QVBoxLayout(holder);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(2);
  for (const Destination& each : destinations_) {
    const std::string hint = each.kind == "notion" ? "share_notion_hint" : "share_slack_hint";
    QCheckBox* box =
        checkRow(qs(each.name), qs(kindLabel(each.kind)) + QStringLiteral(" · ") + word(hint),
                 QStringLiteral("share-destination-") + qs(each.id), holder, column);
    box->setChecked(selected_.contains(each.id));
    box->setEnabled(!busy_);
    connect(box, &QCheckBox::clicked, this, [this, id = each.id](bool on) {
      // As with the review box, the click has already changed the tick, so a refused one is undone
      // by sync() from selected_.
      if (busy_ || locked()) {
        sync();
        return;
      }
      if (on) {
        selected_.insert(id);
      } else {
        selected_.erase(id);
      }
      reviewed_ = false;
      sync();
    });
  }
  destinationRows_->addWidget(holder);
}

void SummaryShareSheet::buildDeliveries() {
  while (QLayoutItem* item = deliveryRows_->takeAt(0)) {
    if (QWidget* widget = item->widget()) retire(widget);
    delete item;
  }
  for (const ShareDelivery& delivery : deliveries()) {
    auto* row = new QWidget(form_);
    row->setObjectName(QStringLiteral("share-delivery-") + qs(delivery.destinationId));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 2, 0, 2);
    line->setSpacing(10);
    const bool sent = delivery.status == "sent";
    line->addWidget(iconView(sent ? design::QdIcons::check() : NoteIcons::clock(),
                             sent ? &QdColors::positiveText : &QdColors::textSecondary, 16, row),
                    0, Qt::AlignVCenter);
    // Prefers the name from the loaded destinations. A sheet opened on a stored record does not
    // load them, so its rows fall back to the label of the delivery's kind.
    std::string name;
    for (const Destination& each : destinations_) {
      if (each.id == delivery.destinationId) name = each.name;
    }
    if (name.empty()) name = kindLabel(delivery.kind);
    auto* nameText = new QdText(qs(name), QdScale::body(), &QdColors::text, row);
    nameText->setObjectName(QStringLiteral("share-delivery-name"));
    nameText->setOverflow(QdText::Overflow::elide);
    // Lets the name shrink below its natural width and be elided, so a long one does not push the
    // status text out of the row.
    nameText->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    line->addWidget(nameText, 1);
    auto* statusText = new QdText(word(deliveryStatusKey(delivery.status)), QdScale::bodySm(),
                                  &QdColors::textSecondary, row);
    statusText->setObjectName(QStringLiteral("share-delivery-status"));
    line->addWidget(statusText);
    deliveryRows_->addWidget(row);
  }
}

void SummaryShareSheet::sync() {
  // Safe to call after any change, since it derives everything afresh from the members. The costly
  // parts, choosers, destinations and deliveries, are rebuilt only when their key differs from the
  // one last built, so widgets keep their focus while nothing relevant changes.
  if (closed_) return;
  // An operation disables the actions and Qt moves the focus off the disabled one; it comes
  // back to the actions when the operation ends.
  if (QWidget* before = focusWidget();
      busy_ && before != nullptr && before->parentWidget() == dismiss_->parentWidget()) {
    actionFocusPending_ = true;
    focusedAction_ = before;
  }
  const bool form = !stale_ && inputs_.signedIn && !loading_;
  const bool isLocked = locked();
  const bool isFinished = finished();
  const std::optional<std::string> state = status();
  const bool published = state == std::optional<std::string>("published");
  const bool revoked = state == std::optional<std::string>("revoked");

  status_->setVisible(stale_ || !inputs_.signedIn);
  status_->setText(word(stale_ ? "share_account_changed" : "share_signin"));
  loadingBox_->setVisible(!stale_ && inputs_.signedIn && loading_);
  form_->setVisible(form);

  // The form.
  title_->setReadOnly(isLocked || busy_);
  preview_->setText(qs(summary_));
  choosers_->setVisible(!isLocked);
  // The key lists what the choosers show. One workspace w1 named Ops without a choice gives
  // "1|-|-|w1=Ops"; after it is chosen the key is "1|w1|-|w1=Ops", which differs, so the row is
  // rebuilt and the department select can appear.
  std::string choosersKey =
      std::to_string(workspaces_.size()) + "|" + orgId_.value_or("-") + "|" + deptId_.value_or("-");
  for (const Workspace& each : workspaces_) choosersKey += "|" + each.id + "=" + each.name;
  if (!isLocked && (choosersKey != choosersBuilt_ || !workspaceSelect_)) {
    choosersBuilt_ = choosersKey;
    buildChoosers();
  }
  if (workspaceSelect_) workspaceSelect_->setEnabled(!busy_);
  if (departmentSelect_) departmentSelect_->setEnabled(!busy_);

  if (knowledgeIconPublished_ != published) {
    knowledgeIconPublished_ = published;
    auto* icon = iconView(published ? design::QdIcons::checkCircle() : NoteIcons::library(),
                          published ? &QdColors::positiveText : &QdColors::textSecondary, 18,
                          knowledgeIcon_->parentWidget());
    // replaceWidget() returns the layout item of the old widget, which now belongs to the caller,
    // hence the delete. The old icon itself is still a child of the row and is retired separately.
    delete knowledgeRow_->replaceWidget(knowledgeIcon_, icon);
    retire(knowledgeIcon_);
    knowledgeIcon_ = icon;
  }
  knowledgeState_->setText(word(revoked     ? "share_revoked"
                                : published ? "share_published"
                                            : "share_knowledge_hint"));

  destinationsBox_->setVisible(!isLocked);
  destinationsProgress_->setVisible(destinationsLoading_);
  destinationsFailedBox_->setVisible(!destinationsLoading_ && destinationsFailed_);
  noDestinations_->setVisible(!destinationsLoading_ && !destinationsFailed_ &&
                              destinations_.empty());
  std::string destinationsKey;
  for (const Destination& each : destinations_) {
    destinationsKey += each.id + "\x1f" + each.kind + "\x1f" + each.name + "\x1e";
  }
  const bool listShown = !destinationsLoading_ && !destinationsFailed_ && !destinations_.empty();
  if (destinationsKey != destinationsBuilt_) {
    destinationsBuilt_ = destinationsKey;
    buildDestinations();
  }
  // Ticking a box does not change the key above, so existing boxes are updated in place. They are
  // found by object name, which works because retire() clears the names of replaced ones.
  for (const Destination& each : destinations_) {
    if (auto* box = findChild<QCheckBox*>(QStringLiteral("share-destination-") + qs(each.id))) {
      box->setChecked(selected_.contains(each.id));
      box->setEnabled(!busy_);
    }
  }
  if (QLayoutItem* rows = destinationRows_->itemAt(0); rows && rows->widget()) {
    rows->widget()->setVisible(listShown);
  }

  if (isLocked && orgId_) {
    std::string line;
    const Workspace* chosen = workspace();
    line = chosen != nullptr ? chosen->name : *orgId_;
    if (deptId_) {
      std::string department = *deptId_;
      if (chosen != nullptr) {
        for (const auto& [id, name] : chosen->departments) {
          if (id == *deptId_) department = name;
        }
      }
      line += " · " + department;
    }
    scope_->setText(qs(line));
    showSpaced(scope_, true);
  } else {
    showSpaced(scope_, false);
  }

  const std::vector<ShareDelivery> rows = deliveries();
  std::string deliveriesKey;
  for (const ShareDelivery& each : rows) {
    deliveriesKey += each.destinationId + "\x1f" + each.kind + "\x1f" + each.status + "\x1e";
  }
  // The destination names are part of the key because the rows show them: a row built under its
  // kind label is rebuilt once the real name is known.
  for (const Destination& each : destinations_) deliveriesKey += each.id + "=" + each.name;
  if (deliveriesKey != deliveriesBuilt_) {
    deliveriesBuilt_ = deliveriesKey;
    buildDeliveries();
  }
  showSpaced(uncertainHint_, std::any_of(rows.begin(), rows.end(), [](const ShareDelivery& d) {
               return d.status == "uncertain";
             }));
  const QString message = message_ ? word(*message_) : QString();
  // Compared before the text is set, so that a message is announced when it changes and not again
  // on each later sync().
  const bool messageChanged = message_text_->text() != message;
  message_text_->setText(message);
  message_text_->setAccessibleName(message);
  showSpaced(message_text_, message_.has_value());
  if (messageChanged && message_) announce(message_text_);
  showSpaced(openHint_, published);
  showSpaced(saving_, busy_);

  // The review confirmation.
  reviewBox_->setVisible(!isLocked && !loading_ && !stale_ && inputs_.signedIn);
  review_->setChecked(reviewed_);
  review_->setEnabled(!busy_);

  // The actions.
  contextRetry_->setVisible(message_ == std::optional<std::string>("share_context_failed") &&
                            !isLocked && !stale_);
  arm(contextRetry_, !busy_, [this] { load(); });
  // Together with isLocked this picks the set of buttons. An open form shows confirm_; a locked,
  // unfinished one shows refresh_ and retry_; a published one shows remove_, open_ and refresh_,
  // plus resume_ while a delivery is queued; a revoked one keeps refresh_. dismiss_ is there in
  // each case.
  const bool composing = !isFinished || stale_;
  confirm_->setVisible(composing && (!isLocked || stale_) && !stale_ && inputs_.signedIn);
  arm(confirm_, canPublish(), [this] { publish(); });
  const bool unconfirmed = composing && isLocked && !stale_;
  refresh_->setVisible(unconfirmed || (isFinished && !stale_));
  arm(refresh_, !busy_, [this] { checkStatus(); });
  retry_->setVisible(unconfirmed);
  arm(retry_, !busy_ && message_ != std::optional<std::string>("share_stale"),
      [this] { publish(); });
  remove_->setVisible(isFinished && !stale_ && published);
  arm(remove_, !busy_, [this] { remove(); });
  open_->setVisible(isFinished && !stale_ && published);
  arm(open_, !busy_, [this] { openPublished(); });
  const bool queued = std::any_of(rows.begin(), rows.end(),
                                  [](const ShareDelivery& d) { return d.status == "queued"; });
  resume_->setVisible(isFinished && !stale_ && published && queued);
  arm(resume_, !busy_, [this] { resumeDeliveries(); });
  dismiss_->setLabel(word(isFinished ? "share_done" : "cancel"));
  arm(dismiss_, !busy_, [this] {
    if (!busy_) QDialog::reject();
  });
  close_->setEnabled(!busy_);

  // A locked sheet has nothing to type: the keyboard starts on its first harmless action.
  if (isLocked != wasLocked_) actionFocusPending_ = isLocked;
  wasLocked_ = isLocked;
  // Waits until the operation has ended, since the actions are unpressable before that. The
  // pending flag survives the sync() calls in between.
  if (actionFocusPending_ && !busy_) focusFirstAction();
}

void SummaryShareSheet::focusFirstAction() {
  QWidget* current = focusWidget();
  // True only when the focus already rests on a usable action, which is then left alone. A focus
  // in the form, for instance in the title, does not count and is moved.
  const bool onAnotherControl = current != nullptr && current != title_ && current->isEnabled() &&
                                current->isVisibleTo(this) &&
                                current->focusPolicy() != Qt::NoFocus &&
                                current->parentWidget() == dismiss_->parentWidget();
  const auto usable = [this](QWidget* action) {
    return action != nullptr && action->isVisibleTo(this) && action->isEnabled();
  };
  QWidget* target = nullptr;
  if (!onAnotherControl) {  // else the keyboard already moved to another action
    // The button used before the operation comes first, so the keyboard stays where it was. If
    // that button is now hidden, as confirm_ is once the sheet is locked, the first usable one in
    // the order below takes over.
    target = usable(focusedAction_) ? focusedAction_.data() : nullptr;
    // Remove is never the first stop: a stray Enter should not start a removal.
    for (QWidget* action : {contextRetry_, open_, refresh_, retry_, resume_, confirm_, dismiss_}) {
      if (target == nullptr && usable(action)) target = action;
    }
    if (target == nullptr) return;  // nothing to press yet: wait for the next change
    target->setFocus(Qt::OtherFocusReason);
  }
  actionFocusPending_ = false;
  focusedAction_ = nullptr;
}

// --- Closing ---

void SummaryShareSheet::reject() {
  // Escape and the window's close control arrive here through QDialog. While an operation runs the
  // sheet must stay open, so that its result can still be shown.
  if (busy_) return;
  QDialog::reject();
}

void SummaryShareSheet::done(int result) {
  if (busy_) return;
  // Set before QDialog::done(), so that late answers and notifications find the sheet closed:
  // current() is false from here on, and sync() does nothing.
  closed_ = true;
  stopListening();
  QDialog::done(result);
}

void SummaryShareSheet::closeEvent(QCloseEvent* event) {
  if (busy_) {
    // Without ignoring the event, the window system's request would close the window despite the
    // running operation.
    event->ignore();
    return;
  }
  QDialog::closeEvent(event);
}

void SummaryShareSheet::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Focus given when the window shows selects the whole title; start with the caret instead.
  QTimer::singleShot(0, title_, [title = QPointer<QLineEdit>(title_)] {
    if (title) title->deselect();
  });
}

void SummaryShareSheet::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), QdColors::c(design::QdThemeAccess::qd(this).surface));
}

QCoro::Task<> showSummaryShareSheet(QWidget* parent, ui::state::AppState& state, std::string noteId,
                                    std::string summary, std::string title) {
  QPointer<SummaryShareSheet> sheet = new SummaryShareSheet(
      summaryShareInputs(state, std::move(noteId), std::move(summary), std::move(title)), parent);
  // The sheet deletes itself when it closes, so it is held by a QPointer. open() returns at once,
  // and the coroutine then waits for the close, so a caller can await the whole visit.
  sheet->setAttribute(Qt::WA_DeleteOnClose);
  sheet->open();
  co_await knowledge::DialogClosed(sheet);
}

}  // namespace quendrile::screens::notes
