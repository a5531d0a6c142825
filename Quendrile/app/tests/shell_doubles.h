// What the shell's offscreen tests share: one QApplication for the program, a status icon
// and an announcer that record what they are given.
#pragma once

#include <QApplication>
#include <QImage>
#include <QMenu>
#include <functional>
#include <string>
#include <vector>

#include "Quendrile/desktop/status/status_item.h"

namespace quendrile::app::testing {

inline void ensureApplication() {
  static int argc = 1;
  static char name[] = "app_shell_tests";
  static char* argv[] = {name, nullptr};
  if (!QApplication::instance()) new QApplication(argc, argv);
}

struct RecordingIcon : desktop::StatusIcon {
  QImage image;
  QString toolTip;
  QMenu* menu = nullptr;
  void setImage(const QImage& i) override { image = i; }
  void setToolTip(const QString& text) override { toolTip = text; }
  void setMenu(QMenu* m) override { menu = m; }
  void setOnActivate(std::function<void()> f) override { onActivate = std::move(f); }
  bool darkPanel() const override { return false; }
  std::function<void()> onActivate;
};

struct RecordingAnnouncer : desktop::Announcer {
  std::vector<std::string> texts;
  void announce(const std::string& text) override { texts.push_back(text); }
};

}  // namespace quendrile::app::testing
