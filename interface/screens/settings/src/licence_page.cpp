/*
 * Shows licence texts grouped by package, with the package list beside the chosen texts or in
 * place of them. licencePackages() groups the entries once, in the constructor, and the index of a
 * list row is also the index into that grouping. open() and back() record what to show,
 * fillDetail() rebuilds the paragraphs, and arrange() decides from the width whether the panes
 * share the page or take turns. showQwenLicenses() puts the page in a dialog filled from the
 * registry.
 */
#include "interface/screens/settings/licence_page.h"

#include <QHBoxLayout>
#include <QKeySequence>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>

#include "interface/design/qd_scale.h"
#include "interface/design/qd_text.h"
#include "interface/design/qd_theme_access.h"
#include "interface/native/model_notices.h"
#include "interface/screens/settings/local_engine_settings.h"
#include "interface/screens/settings/nav_row.h"
#include "interface/screens/settings/settings_icon_button.h"
#include "interface/screens/settings/settings_icons.h"

namespace quendrile::screens {

using design::QdColors;
using design::QdScale;
using design::QdText;

// Groups by name, keeping the order of first appearance and, within a package, the order of the
// entries: names A, B, A give A with two entries and then B with one.
std::vector<LicencePackage> licencePackages(const std::vector<native::LicenceEntry>& entries) {
  std::vector<LicencePackage> packages;
  for (const native::LicenceEntry& entry : entries) {
    auto found = std::find_if(packages.begin(), packages.end(),
                              [&](const LicencePackage& p) { return p.name == entry.package; });
    if (found == packages.end()) {
      packages.push_back({entry.package, {}});
      // push_back() may move the storage and invalidate found, so the iterator is taken anew.
      found = std::prev(packages.end());
    }
    found->entries.push_back(entry.paragraphs);
  }
  return packages;
}

namespace {

// Wraps content in a frameless, vertically scrolling area that takes ownership of it; backgrounds
// stay unfilled so that the canvas painted by the page shows through.
QScrollArea* scrollOf(QWidget* content, QWidget* parent) {
  auto* scroll = new QScrollArea(parent);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->viewport()->setAutoFillBackground(false);
  scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
  content->setAutoFillBackground(false);
  scroll->setWidget(content);
  return scroll;
}

}  // namespace

LicencePage::LicencePage(const QString& applicationName, std::vector<native::LicenceEntry> entries,
                         QWidget* parent)
    : QWidget(parent), packages_(licencePackages(entries)) {
  setObjectName(QStringLiteral("licence-page"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);

  listPane_ = new QWidget(this);
  auto* listColumn = new QVBoxLayout(listPane_);
  listColumn->setContentsMargins(16, 18, 16, 12);
  listColumn->setSpacing(4);
  application_ = new QdText(applicationName, QdScale::title(), &QdColors::text, listPane_);
  listColumn->addWidget(application_);
  listColumn->addSpacing(10);
  auto* rowsBox = new QWidget;
  auto* rowsColumn = new QVBoxLayout(rowsBox);
  rowsColumn->setContentsMargins(0, 0, 0, 0);
  rowsColumn->setSpacing(2);
  for (int i = 0; i < static_cast<int>(packages_.size()); ++i) {
    auto* packageRow = new settings_rows::NavRow(
        SettingsIcons::article(), packages_[i].name, [this, i] { open(i); }, rowsBox);
    packageRow->setObjectName(QStringLiteral("licence-package"));
    // Package names are long ("<label> · <component>"): they wrap rather than lose their end.
    packageRow->labelText()->setOverflow(QdText::Overflow::wrap);
    rowsColumn->addWidget(packageRow);
    rows_.push_back(packageRow);
  }
  rowsColumn->addStretch(1);
  listColumn->addWidget(scrollOf(rowsBox, listPane_), 1);
  row->addWidget(listPane_);

  detailPane_ = new QWidget(this);
  auto* detailColumn = new QVBoxLayout(detailPane_);
  detailColumn->setContentsMargins(20, 18, 20, 12);
  detailColumn->setSpacing(10);
  auto* header = new QHBoxLayout;
  header->setSpacing(8);
  back_ = new SettingsIconButton(
      SettingsIcons::chevronLeft(), QKeySequence(Qt::Key_Back).toString(QKeySequence::NativeText),
      [this] { back(); }, detailPane_);
  detailTitle_ = new QdText(QString(), QdScale::heading(), &QdColors::text, detailPane_);
  header->addWidget(back_, 0, Qt::AlignVCenter);
  header->addWidget(detailTitle_, 1, Qt::AlignVCenter);
  detailColumn->addLayout(header);
  auto* paragraphsBox = new QWidget;
  paragraphs_ = new QVBoxLayout(paragraphsBox);
  paragraphs_->setContentsMargins(0, 0, 8, 0);
  paragraphs_->setSpacing(12);
  detailScroll_ = scrollOf(paragraphsBox, detailPane_);
  detailColumn->addWidget(detailScroll_, 1);
  row->addWidget(detailPane_, 1);

  fillDetail();
  arrange();
}

void LicencePage::open(int index) {
  // An index outside the list is ignored and leaves the shown package as it is.
  if (index < 0 || index >= static_cast<int>(packages_.size())) return;
  shown_ = index;
  // Set in the wide form too, so narrowing the window later shows the opened package and not the
  // list.
  narrowDetail_ = true;
  fillDetail();
  arrange();
}

void LicencePage::back() {
  // shown_ and the filled paragraphs stay, so widening the window again shows the same package
  // beside the list.
  narrowDetail_ = false;
  arrange();
}

// isHidden() reads the pane's own flag, so the answer holds even before the page is on screen,
// when isVisible() would be false.
bool LicencePage::showsList() const { return !listPane_->isHidden(); }
bool LicencePage::showsDetail() const { return !detailPane_->isHidden(); }

QStringList LicencePage::shownParagraphs() const {
  QStringList texts;
  for (const QdText* text : paragraphTexts_) texts << text->text();
  return texts;
}

QWidget* LicencePage::listRow(int index) const {
  return index >= 0 && index < static_cast<int>(rows_.size()) ? rows_[index] : nullptr;
}

void LicencePage::fillDetail() {
  // Deleting a layout item does not delete its widget, so the texts are deleted here and the loop
  // below clears what is left, such as the stretch. Emptying the list keeps shownParagraphs() off
  // deleted texts.
  for (QdText* text : paragraphTexts_) delete text;
  paragraphTexts_.clear();
  while (QLayoutItem* item = paragraphs_->takeAt(0)) delete item;
  if (packages_.empty()) {
    detailTitle_->setText(QString());
    return;
  }
  // open() checks an index before storing it, and packages_ does not change after construction, so
  // a stored index stays in range.
  const LicencePackage& package = packages_[shown_];
  detailTitle_->setText(package.name);
  QWidget* box = paragraphs_->parentWidget();
  for (const QStringList& entry : package.entries) {
    for (const QString& paragraph : entry) {
      auto* text = new QdText(paragraph, QdScale::body(), &QdColors::textSecondary, box);
      text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
      paragraphs_->addWidget(text);
      paragraphTexts_.push_back(text);
    }
  }
  // Takes up the spare height, so that a short text stays at the top.
  paragraphs_->addStretch(1);
  detailScroll_->verticalScrollBar()->setValue(0);
}

void LicencePage::arrange() {
  const bool wide = isWide();
  if (wide) {
    listPane_->setFixedWidth(listWidth);
    listPane_->setVisible(true);
    detailPane_->setVisible(!packages_.empty());
    back_->setVisible(false);
  } else {
    // setFixedWidth() sets both the minimum and the maximum, so both have to be released for the
    // list to fill the narrow page.
    listPane_->setMinimumWidth(0);
    listPane_->setMaximumWidth(QWIDGETSIZE_MAX);
    listPane_->setVisible(!narrowDetail_);
    detailPane_->setVisible(narrowDetail_);
    back_->setVisible(true);
  }
}

void LicencePage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  arrange();
}

void LicencePage::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QdColors& colors = design::QdThemeAccess::qd(this);
  painter.fillRect(rect(), QdColors::c(colors.canvas));
  // The divider takes the first pixel column after the list pane and is left out when there is no
  // detail pane to separate.
  if (isWide() && showsDetail()) {
    painter.fillRect(QRect(listWidth, 0, 1, height()), QdColors::c(colors.line));
  }
}

LicenceWindow::LicenceWindow(const QString& applicationName,
                             std::vector<native::LicenceEntry> entries, const QString& title,
                             QWidget* parent)
    : QDialog(parent) {
  setWindowTitle(title);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  page_ = new LicencePage(applicationName, std::move(entries), this);
  column->addWidget(page_);
  resize(760, 540);
}

LicenceWindow* showQwenLicenses(QWidget* context, native::LicenceRegistry& registry,
                                const QString& title) {
  // Has to come before collect() for the notices to be among this window's entries.
  native::registerModelNotices(registry);
  auto* window = new LicenceWindow(QStringLiteral("Quendrile"), registry.collect(), title,
                                   context ? context->window() : nullptr);
  // open() returns at once and closing deletes the window, so a caller must not use the returned
  // pointer after that.
  window->setAttribute(Qt::WA_DeleteOnClose);
  window->open();
  return window;
}

}  // namespace quendrile::screens
