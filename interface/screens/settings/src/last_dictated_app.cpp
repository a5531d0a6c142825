/*
 * Shows a hint when there is no app, or a choice of category for the app it was given. Each setter
 * stores its value and calls rebuild(), which switches between the two widgets or updates the
 * present one. On its first show the widget asks for the app through a callback; an answer reaches
 * it through setApp().
 */
#include "interface/screens/settings/last_dictated_app.h"

#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include "interface/screens/settings/hint_row.h"

namespace quendrile::screens {

using settings_rows::Choice;
using settings_rows::Hint;

LastDictatedApp::LastDictatedApp(
    LastDictatedAppTexts texts, settings_rows::ChoiceOptions categories,
    std::optional<DictatedApp> app,
    std::function<void(const QString& bundleId, const QString& category)> onPick,
    std::function<void()> askForLastApp, QWidget* parent)
    : QWidget(parent),
      texts_(std::move(texts)),
      categories_(std::move(categories)),
      app_(std::move(app)),
      onPick_(std::move(onPick)),
      askForLastApp_(std::move(askForLastApp)) {
  setObjectName(QStringLiteral("settings-last-app"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  rebuild();
}

void LastDictatedApp::setApp(std::optional<DictatedApp> app) {
  app_ = std::move(app);
  rebuild();
}

void LastDictatedApp::setTexts(LastDictatedAppTexts texts) {
  texts_ = std::move(texts);
  rebuild();
}

void LastDictatedApp::setCategories(settings_rows::ChoiceOptions categories) {
  categories_ = std::move(categories);
  rebuild();
}

// On return exactly one of hint_ and choice_ is set.
void LastDictatedApp::rebuild() {
  // The pick may answer at once, from inside the choice's own signal: retire widgets later.
  const auto retire = [](auto*& widget) {
    if (widget == nullptr) return;
    widget->hide();
    widget->deleteLater();
    widget = nullptr;
  };
  if (!app_) {
    retire(choice_);
    if (hint_ == nullptr) {
      hint_ = new Hint(texts_.none, this);
      layout()->addWidget(hint_);
      hint_->show();
    }
    hint_->setText(texts_.none);
    return;
  }
  retire(hint_);
  // Copied into the callback so that a pick names the app its row was built for, even if app_ is
  // replaced or emptied while the pick is handled.
  const QString bundleId = app_->bundleId;
  auto pick = [this, bundleId](const QString& category) {
    if (onPick_) onPick_(bundleId, category);
  };
  if (choice_ == nullptr) {
    choice_ = new Choice(app_->label, shownCategory, categories_, pick, texts_.info);
    layout()->addWidget(choice_);
    choice_->show();
  } else {
    choice_->setLabel(app_->label);
    choice_->setOptions(categories_);
    choice_->setValue(shownCategory);
    // The old callback holds the previous app's bundleId, so a reused choice needs a new one.
    choice_->setOnChanged(pick);
    choice_->setInfo(texts_.info);
  }
}

void LastDictatedApp::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Later shows, such as after switching back to this screen, do not ask again.
  if (asked_) return;
  asked_ = true;
  // After the first frame: the question goes out once the row has been drawn.
  QPointer<LastDictatedApp> alive(this);
  QTimer::singleShot(0, this, [alive] {
    if (alive && alive->askForLastApp_) alive->askForLastApp_();
  });
}

}  // namespace quendrile::screens
