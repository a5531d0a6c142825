// The connections block of the settings: a note and the buttons that open the web console's
// connections page and the connector setup guide in the browser, one at a time, with a failure
// line when the browser could not be opened. It opens pages only; nothing is configured here.
#pragma once

#include <qcoro/qcorotask.h>

#include <QString>
#include <QWidget>
#include <functional>
#include <vector>

#include "interface/state/app_state.h"

namespace quendrile::design {
class QdButton;
class QdText;
}  // namespace quendrile::design

namespace quendrile::screens {

struct ConnectionsTexts {
  QString note;
  QString manage;      // opens the console
  QString guide;       // opens the connector guide
  QString openFailed;  // under the buttons after a failed open
};

class ConnectionsSettings : public QWidget {
 public:
  // Answers whether the page was opened; a failure counts as false.
  using Open = std::function<QCoro::Task<bool>(ui::state::ConnectionDestination)>;

  // Only the destinations in `shown` get a button.
  ConnectionsSettings(ConnectionsTexts texts, std::vector<ui::state::ConnectionDestination> shown,
                      Open open, QWidget* parent = nullptr);

  void setTexts(ConnectionsTexts texts);
  void setShown(std::vector<ui::state::ConnectionDestination> shown);
  // Opens one page unless an open is under way; the answer of an open that outlives the block is
  // dropped.
  void open(ui::state::ConnectionDestination destination);

  bool busy() const { return busy_; }
  bool failed() const { return failed_; }
  design::QdText* noteText() const { return note_; }
  design::QdButton* manageButton() const { return manage_; }
  design::QdButton* guideButton() const { return guide_; }
  design::QdText* failureText() const { return failure_; }

 private:
  QCoro::Task<> opening(ui::state::ConnectionDestination destination);
  void refresh();

  ConnectionsTexts texts_;
  std::vector<ui::state::ConnectionDestination> shown_;
  Open open_;
  bool busy_ = false;
  bool failed_ = false;
  design::QdText* note_;
  design::QdButton* manage_;
  design::QdButton* guide_;
  design::QdText* failure_;
};

}  // namespace quendrile::screens
