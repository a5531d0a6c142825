// The frame of every desktop page: a header bar (title, the hosting pane's view switch when a
// page scope provides one, and right-aligned wrapping actions) above the page body.
#pragma once

#include <QWidget>
#include <optional>
#include <vector>

#include "interface/design/qd_segment.h"

namespace quendrile::design {

class QdText;

// Lets a pane that hosts several views put its title and view switch into the header of the
// page it shows.
class QdDesktopPageScope : public QWidget {
  Q_OBJECT
 public:
  QdDesktopPageScope(std::optional<QString> title, std::optional<QdSegmentSpec> segment,
                     QWidget* parent = nullptr);

  const std::optional<QString>& title() const { return title_; }
  const std::optional<QdSegmentSpec>& segment() const { return segment_; }
  // Emit changed only when the title or segment differs.
  void setTitle(std::optional<QString> title);
  void setSegment(std::optional<QdSegmentSpec> segment);
  // Places the scope's content.
  void setChild(QWidget* child);

  // The nearest scope above the widget, or null.
  static QdDesktopPageScope* maybeOf(const QWidget* context);

 signals:
  void changed();

 private:
  std::optional<QString> title_;
  std::optional<QdSegmentSpec> segment_;
};

class QdDesktopPage : public QWidget {
  Q_OBJECT
 public:
  static constexpr int headerMinHeight = 52;
  static constexpr int gap = 12;
  static constexpr int actionGap = 8;

  QdDesktopPage(const QString& title, std::vector<QWidget*> actions, QWidget* body,
                QWidget* parent = nullptr);

  QWidget* header() const { return header_; }
  QdText* titleText() const { return title_; }
  // The scope's segment shown in the header, if any.
  QdSegment* segment() const { return segment_; }
  QWidget* actionsArea() const { return actionsArea_; }
  QWidget* body() const { return body_; }
  // Where the header's flexible gap lies (empty without one).
  QRect flexibleGap() const;

 protected:
  bool event(QEvent* event) override;

 private:
  void rebuildHeader();
  void watchScope();

  QString ownTitle_;
  QWidget* header_;
  QdText* title_ = nullptr;
  QdSegment* segment_ = nullptr;
  QWidget* actionsArea_ = nullptr;
  QWidget* spacer_ = nullptr;
  QWidget* body_;
  std::vector<QWidget*> actions_;
  QMetaObject::Connection scopeConnection_;
  QdDesktopPageScope* watched_ = nullptr;
};

}  // namespace quendrile::design
