// A titled group of rows on a rounded surface panel, optionally with dividers between rows
// and a minimum row height; 16 pixels of space follow it.
#pragma once

#include <QMargins>
#include <QWidget>
#include <optional>
#include <vector>

namespace quendrile::design {

class QdText;

class QdSectionGroup : public QWidget {
 public:
  static constexpr double radius = 10;
  static constexpr int spaceBelow = 16;

  struct Options {
    std::optional<QString> title = std::nullopt;
    bool dividers = false;
    std::optional<QMargins> padding = std::nullopt;
    std::optional<int> rowMinHeight = std::nullopt;
  };

  QdSectionGroup(const Options& options, const std::vector<QWidget*>& rows,
                 QWidget* parent = nullptr);

  QWidget* panel() const { return panel_; }
  QdText* titleText() const { return title_; }
  // The panel's inner padding as built.
  QMargins panelPadding() const;

 private:
  QWidget* panel_ = nullptr;
  QdText* title_ = nullptr;
};

}  // namespace quendrile::design
