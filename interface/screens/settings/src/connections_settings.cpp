/*
 * Shows a note, up to two buttons that open connection pages, and a failure line. A press goes
 * through open() into the coroutine opening(), which awaits the callback given at construction and
 * records the outcome in busy_ and failed_. refresh() turns those flags, the texts and the list of
 * shown destinations into widget state, so each change to them must be followed by a call to it.
 */
#include "interface/screens/settings/connections_settings.h"

#include <QPointer>
#include <QVBoxLayout>
#include <algorithm>

#include "interface/design/qd_button.h"
#include "interface/design/qd_scale.h"
#include "interface/design/qd_text.h"
#include "interface/design/qd_wrap_layout.h"
#include "interface/screens/settings/settings_accessibility.h"
#include "interface/state/detached_task.h"

namespace quendrile::screens {

using design::QdButton;
using design::QdButtonKind;
using design::QdColors;
using design::QdScale;
using design::QdText;
using ui::state::ConnectionDestination;

ConnectionsSettings::ConnectionsSettings(ConnectionsTexts texts,
                                         std::vector<ConnectionDestination> shown, Open open,
                                         QWidget* parent)
    : QWidget(parent), texts_(std::move(texts)), shown_(std::move(shown)), open_(std::move(open)) {
  setObjectName(QStringLiteral("settings-connections"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 10, 0, 10);
  column->setSpacing(10);
  note_ = new QdText(texts_.note, QdScale::body(), &QdColors::textSecondary, this);
  column->addWidget(note_);
  auto* buttons = new design::QdWrapLayout(8, 8, Qt::AlignLeft);
  manage_ = new QdButton(texts_.manage, {}, QdButtonKind::secondary, this);
  guide_ = new QdButton(texts_.guide, {}, QdButtonKind::quiet, this);
  manage_->setObjectName(QStringLiteral("connections-manage"));
  guide_->setObjectName(QStringLiteral("connections-guide"));
  buttons->addWidget(manage_);
  buttons->addWidget(guide_);
  column->addLayout(buttons);
  failure_ = new QdText(QString(), QdScale::caption(), &QdColors::negativeText, this);
  failure_->setObjectName(QStringLiteral("connections-failed"));
  column->addWidget(failure_);
  // Needs every widget above to exist; it also gives the buttons their actions, which were left
  // empty at construction.
  refresh();
}

void ConnectionsSettings::setTexts(ConnectionsTexts texts) {
  texts_ = std::move(texts);
  note_->setText(texts_.note);
  manage_->setLabel(texts_.manage);
  guide_->setLabel(texts_.guide);
  refresh();
}

void ConnectionsSettings::setShown(std::vector<ConnectionDestination> shown) {
  shown_ = std::move(shown);
  refresh();
}

void ConnectionsSettings::open(ConnectionDestination destination) {
  // One open at a time. A QCoro task runs at once up to its first suspension, so busy_ is set
  // before this method returns and a second call stops here.
  if (busy_ || !open_) return;
  ui::state::runDetached(opening(destination), "opening a connections page");
}

QCoro::Task<> ConnectionsSettings::opening(ConnectionDestination destination) {
  QPointer<ConnectionsSettings> self(this);
  busy_ = true;
  failed_ = false;
  // Clears the old failure text as well, so that a second failure in a row counts as a change and
  // is announced again.
  refresh();
  bool opened = false;
  try {
    opened = co_await open_(destination);
  } catch (...) {
    // A failed open, or a state gone meanwhile: either way the page did not open.
    opened = false;
  }
  // The widget may have been destroyed during the await; no member may be touched before this
  // check.
  if (!self) co_return;
  busy_ = false;
  failed_ = !opened;
  refresh();
}

void ConnectionsSettings::refresh() {
  const auto shows = [this](ConnectionDestination destination) {
    // A destination missing from shown_ hides its button but does not remove it, so a later
    // setShown() can bring it back.
    return std::find(shown_.begin(), shown_.end(), destination) != shown_.end();
  };
  const auto wire = [this](QdButton* button, ConnectionDestination destination, bool shown) {
    button->setVisible(shown);
    // Without a callback the kit's button is disabled: both are while an open runs.
    if (busy_) {
      button->setOnPressed({});
    } else {
      button->setOnPressed([this, destination] { open(destination); });
    }
  };
  wire(manage_, ConnectionDestination::console, shows(ConnectionDestination::console));
  wire(guide_, ConnectionDestination::mcpGuide, shows(ConnectionDestination::mcpGuide));
  const QString failure = failed_ ? texts_.openFailed : QString();
  // Announces only when the text changes: a refresh from setShown() does not repeat a failure
  // already on screen, while new wording from setTexts() is announced.
  if (failure_->text() != failure) {
    failure_->setText(failure);
    if (failed_) announceText(failure_, failure);
  }
  failure_->setVisible(failed_);
}

}  // namespace quendrile::screens
