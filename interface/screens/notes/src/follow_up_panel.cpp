/*
 * Shows the draft of a follow-up mail for a note: a heading, the recipients, the subject, the
 * body, and two buttons that hand the body or a mailto address to callbacks. The content comes
 * from inputs_, whose shell function looks up the labels and patterns by key. The widgets are
 * filled once in the constructor and are not updated, so changed inputs need a new panel. The
 * shown texts and those passed by the buttons come from the same subject() and body(), which work
 * them out from inputs_ at each call.
 */
#include "interface/screens/notes/follow_up_panel.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "interface/design/qd_button.h"
#include "interface/design/qd_colors.h"
#include "interface/design/qd_scale.h"
#include "interface/design/qd_text.h"
#include "interface/design/qd_theme_access.h"
#include "interface/design/qd_wrap_layout.h"
#include "interface/state/notes/note_outputs.h"

namespace quendrile::screens::notes {

namespace {

using design::QdColors;
using design::QdScale;
using design::QdText;

QString qs(const std::string& text) { return QString::fromStdString(text); }

// Replaces each occurrence of the placeholder. The search goes on behind the inserted value, so a
// title that itself contains "{title}" is inserted once and not expanded again: "Re: {title}" with
// the title "{title} 2" gives "Re: {title} 2". The placeholder must not be empty, since an empty
// one is found at every position and the loop would not end.
std::string replaced(std::string text, const std::string& placeholder, const std::string& value) {
  for (std::size_t at = text.find(placeholder); at != std::string::npos;
       at = text.find(placeholder, at + value.size())) {
    text.replace(at, placeholder.size(), value);
  }
  return text;
}

// The body in a bordered box with rounded corners.
class BodyBox : public QWidget {
 public:
  explicit BodyBox(QWidget* parent) : QWidget(parent) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    const QdColors& colors = design::QdThemeAccess::qd(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QdColors::c(colors.line), 1));
    painter.setBrush(QdColors::c(colors.surface));
    // A pen of width 1 is centred on its path, so the path runs half a pixel inside the widget. In
    // a box 200 wide it goes from 0.5 to 199.5 and fills the outermost pixels; on the plain
    // rectangle half the line would be cut off.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
  }
};

// A row: a label in a 64-pixel column, then its value.
QWidget* labelledRow(const std::string& label, const std::string& value, const char* name,
                     QWidget* parent) {
  auto* row = new QWidget(parent);
  row->setObjectName(QString::fromLatin1(name));
  auto* cells = new QHBoxLayout(row);
  cells->setContentsMargins(0, 0, 0, 0);
  cells->setSpacing(8);
  auto* key = new QdText(qs(label), QdScale::caption(), &QdColors::textSecondary, row);
  // The fixed width lines up the values of the rows below each other.
  key->setFixedWidth(64);
  key->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  cells->addWidget(key, 0, Qt::AlignTop);
  auto* text = new QdText(qs(value), QdScale::bodySm(), &QdColors::text, row);
  text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  cells->addWidget(text, 1);
  return row;
}

}  // namespace

FollowUpPanel::FollowUpPanel(Inputs inputs, QWidget* parent)
    : QWidget(parent), inputs_(std::move(inputs)) {
  setObjectName(QStringLiteral("follow-up"));
  // Used only while the constructor runs. Without a lookup function the texts are empty and the
  // panel is still built.
  auto shell = [this](const char* key) {
    return inputs_.shell ? inputs_.shell(key) : std::string();
  };
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);

  auto* heading = new QWidget(this);
  auto* headingRow = new QHBoxLayout(heading);
  headingRow->setContentsMargins(0, 0, 0, 0);
  headingRow->addWidget(new QdText(qs(shell("followup_title")), QdScale::bodyStrong(),
                                   &QdColors::text, heading),
                        1);
  headingRow->addWidget(new QdText(qs(shell("followup_draft")), QdScale::caption(),
                                   &QdColors::textSecondary, heading));
  column->addWidget(heading);

  // The recipients' row is left out when there are no names; "Ana" and "Ben" are shown as "Ana,
  // Ben".
  if (!inputs_.attendees.empty()) {
    std::string names;
    for (const std::string& name : inputs_.attendees) {
      if (!names.empty()) names += ", ";
      names += name;
    }
    column->addWidget(labelledRow(shell("followup_to"), names, "follow-up-to", this));
  }
  column->addWidget(labelledRow(shell("followup_subject"), subject(), "follow-up-subject", this));

  auto* box = new BodyBox(this);
  auto* boxColumn = new QVBoxLayout(box);
  boxColumn->setContentsMargins(12, 10, 12, 10);
  auto* bodyText = new QLabel(qs(body()), box);
  bodyText->setObjectName(QStringLiteral("follow-up-body"));
  // Plain text keeps markup-like characters in a note as they were written.
  bodyText->setTextFormat(Qt::PlainText);
  bodyText->setWordWrap(true);
  bodyText->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  bodyText->setFont(QdScale::bodySm().font());
  boxColumn->addWidget(bodyText);
  column->addWidget(box);

  auto* actions = new QWidget(this);
  auto* actionRow = new QHBoxLayout(actions);
  actionRow->setContentsMargins(0, 4, 0, 0);
  actionRow->setSpacing(8);
  actionRow->addStretch(1);
  auto* copy = new design::QdButton(
      qs(inputs_.copyLabel),
      [this] {
        // The body is built at the click, not kept from the construction.
        if (inputs_.onCopy) inputs_.onCopy(body());
      },
      design::QdButtonKind::secondary, actions);
  copy->setObjectName(QStringLiteral("follow-up-copy"));
  actionRow->addWidget(copy);
  auto* open = new design::QdButton(
      qs(shell("followup_open_mail")),
      [this] {
        if (inputs_.onOpenMail) inputs_.onOpenMail(mailto());
      },
      design::QdButtonKind::primary, actions);
  open->setObjectName(QStringLiteral("follow-up-open-mail"));
  actionRow->addWidget(open);
  column->addWidget(actions);
}

// Puts the note's title into the looked-up pattern. Without a lookup function the pattern, and so
// the subject, is empty.
std::string FollowUpPanel::subject() const {
  const std::string pattern = inputs_.shell ? inputs_.shell("followup_subject_value") : "";
  return replaced(pattern, "{title}", inputs_.title);
}

std::string FollowUpPanel::body() const {
  const std::string greeting = inputs_.shell ? inputs_.shell("followup_greeting") : "";
  return quendrile::notes::followUpBody(inputs_.decisions, greeting, inputs_.todos);
}

// Built from the same body and subject that the panel shows, with the names of the recipients' row
// as attendees.
std::string FollowUpPanel::mailto() const {
  return quendrile::notes::followUpMailto(body(), subject(), inputs_.attendees);
}

}  // namespace quendrile::screens::notes
