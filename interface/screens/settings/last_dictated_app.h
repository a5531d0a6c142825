// The row that offers to set the kind of the application that received the last dictation,
// while that application has no kind yet; otherwise a hint says how it will appear. Once its
// first frame is drawn it asks, once, for the last dictation's application.
#pragma once

#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

#include "interface/screens/settings/choice_row.h"

namespace quendrile::screens {

namespace settings_rows {
class Hint;
}

struct DictatedApp {
  QString bundleId;
  QString label;
};

struct LastDictatedAppTexts {
  QString none;  // the hint shown while no uncategorised application is known
  QString info;  // the information text of the choice
};

class LastDictatedApp : public QWidget {
 public:
  // The kind the choice shows before one is picked.
  static inline const QString shownCategory = QStringLiteral("other");

  LastDictatedApp(LastDictatedAppTexts texts, settings_rows::ChoiceOptions categories,
                  std::optional<DictatedApp> app,
                  std::function<void(const QString& bundleId, const QString& category)> onPick,
                  std::function<void()> askForLastApp, QWidget* parent = nullptr);

  // The uncategorised last application, or none once it has a kind or is unknown.
  void setApp(std::optional<DictatedApp> app);
  void setTexts(LastDictatedAppTexts texts);
  void setCategories(settings_rows::ChoiceOptions categories);

  settings_rows::Hint* hint() const { return hint_; }
  settings_rows::Choice* choice() const { return choice_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void rebuild();

  LastDictatedAppTexts texts_;
  settings_rows::ChoiceOptions categories_;
  std::optional<DictatedApp> app_;
  std::function<void(const QString&, const QString&)> onPick_;
  std::function<void()> askForLastApp_;
  bool asked_ = false;
  settings_rows::Hint* hint_ = nullptr;
  settings_rows::Choice* choice_ = nullptr;
};

}  // namespace quendrile::screens
