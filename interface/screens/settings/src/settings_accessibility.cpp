#include "interface/screens/settings/settings_accessibility.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleWidget>

#include "interface/design/qd_accessibility.h"

namespace quendrile::screens {
namespace {

// The object property naming the role a row plays; set by the row classes.
constexpr char kRoleProperty[] = "qdSettingsRole";

// One element for the whole row: its texts are read as the row's name and description.
class RowAccessible final : public QAccessibleWidget {
 public:
  RowAccessible(QAbstractButton* button, QAccessible::Role role)
      : QAccessibleWidget(button, role), button_(button) {
    addControllingSignal(QStringLiteral("clicked(bool)"));
  }

  int childCount() const override { return 0; }
  QAccessibleInterface* child(int) const override { return nullptr; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }

  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Name && button_->accessibleName().isEmpty()) return button_->text();
    return QAccessibleWidget::text(t);
  }

  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    if (button_->isCheckable()) {
      s.checkable = true;
      s.checked = button_->isChecked();
      if (role() != QAccessible::CheckBox) {
        s.selectable = true;
        s.selected = button_->isChecked();
      }
    }
    return s;
  }

  QStringList actionNames() const override { return {pressAction()}; }
  void doAction(const QString& name) override {
    if (name == pressAction() && button_->isEnabled()) button_->click();
  }

 private:
  QAbstractButton* button_;
};

QAccessibleInterface* accessibleFor(const QString&, QObject* object) {
  auto* button = qobject_cast<QAbstractButton*>(object);
  if (button == nullptr) return nullptr;
  const QVariant role = button->property(kRoleProperty);
  if (!role.isValid()) return nullptr;
  return new RowAccessible(button, static_cast<QAccessible::Role>(role.toInt()));
}

}  // namespace

void installSettingsAccessibility() {
  static const bool installed = [] {
    design::qdInstallAccessibility();
    QAccessible::installFactory(&accessibleFor);
    return true;
  }();
  (void)installed;
}

void setSettingsAccessibleRole(QAbstractButton* button, QAccessible::Role role) {
  installSettingsAccessibility();
  button->setProperty(kRoleProperty, static_cast<int>(role));
  // A button built by other code may already have announced a change, and Qt keeps the
  // interface it made then: drop one of another role so that the next query makes this one.
  QAccessibleInterface* made = QAccessible::queryAccessibleInterface(button);
  if (made != nullptr && made->role() != role) {
    QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
  }
}

void announceText(QWidget* label, const QString& text) {
  label->setAccessibleName(text);
  QAccessibleEvent event(label, QAccessible::NameChanged);
  QAccessible::updateAccessibility(&event);
}

}  // namespace quendrile::screens
