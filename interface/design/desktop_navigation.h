// Which desktop pane is shown and which view each pane last showed; older single-screen
// destinations are translated into a pane and a view. Listeners run after every change.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <map>
#include <optional>

namespace quendrile::design {

class DesktopNavigationController : public QObject {
  Q_OBJECT
 public:
  explicit DesktopNavigationController(const QString& initialPaneId = QStringLiteral("overview"),
                                       QObject* parent = nullptr);

  const QString& paneId() const { return paneId_; }
  // Shows the destination's pane, on `view` when given, else on the alias's view if any.
  void open(const QString& destination, const std::optional<QString>& view = std::nullopt);
  std::optional<QString> viewOf(const QString& paneId) const;
  const std::map<QString, QString>& views() const { return views_; }

 signals:
  void changed();

 private:
  QString paneId_;
  std::map<QString, QString> views_;
};

// Hands one controller down to the widgets below it.
class DesktopNavigationScope : public QWidget {
  Q_OBJECT
 public:
  explicit DesktopNavigationScope(DesktopNavigationController* controller,
                                  QWidget* parent = nullptr);

  DesktopNavigationController* controller() const { return controller_; }
  // Emits controllerReplaced when the instance differs.
  void setController(DesktopNavigationController* controller);
  // The controller of the nearest scope above the widget, or null.
  static DesktopNavigationController* maybeOf(const QWidget* context);

 signals:
  void controllerReplaced();

 private:
  QPointer<DesktopNavigationController> controller_;
};

}  // namespace quendrile::design
