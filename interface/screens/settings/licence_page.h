// The licence page: the application's name over the packages of the licence registry, and the
// paragraphs of the package chosen. Wide, the list and the text sit side by side; narrow, the
// list shows first and a package's text replaces it until the back button is pressed.
// `showQwenLicenses` registers the model notices (once per registry) and opens the page.
#pragma once

#include <QDialog>
#include <QString>
#include <QWidget>
#include <vector>

#include "interface/native/licence_registry.h"

class QScrollArea;
class QVBoxLayout;

namespace quendrile::design {
class QdText;
}

namespace quendrile::screens {

class SettingsIconButton;

// One package of the page with the paragraphs of every entry under its name, in order.
struct LicencePackage {
  QString name;
  std::vector<QStringList> entries;
};

// The entries grouped by package name, packages in the order they first appear.
std::vector<LicencePackage> licencePackages(const std::vector<native::LicenceEntry>& entries);

class LicencePage : public QWidget {
 public:
  static constexpr int wideFrom = 640;
  static constexpr int listWidth = 260;

  LicencePage(const QString& applicationName, std::vector<native::LicenceEntry> entries,
              QWidget* parent = nullptr);

  const std::vector<LicencePackage>& packages() const { return packages_; }
  // Shows the package at `index` (narrow: over the list).
  void open(int index);
  // Narrow: back to the list.
  void back();
  int shownPackage() const { return shown_; }
  bool isWide() const { return width() >= wideFrom; }
  bool showsList() const;
  bool showsDetail() const;
  design::QdText* applicationText() const { return application_; }
  design::QdText* detailTitle() const { return detailTitle_; }
  // The paragraphs of the package shown, as their texts.
  QStringList shownParagraphs() const;
  QWidget* listRow(int index) const;
  SettingsIconButton* backButton() const { return back_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void arrange();
  void fillDetail();

  std::vector<LicencePackage> packages_;
  int shown_ = 0;
  bool narrowDetail_ = false;
  design::QdText* application_;
  QWidget* listPane_;
  std::vector<QWidget*> rows_;
  QWidget* detailPane_;
  SettingsIconButton* back_;
  design::QdText* detailTitle_;
  QScrollArea* detailScroll_;
  QVBoxLayout* paragraphs_;
  std::vector<design::QdText*> paragraphTexts_;
};

// The window the page opens in, titled with the page's standard title.
class LicenceWindow : public QDialog {
 public:
  // `title` is the window's title (the settings copy's "Licenses").
  LicenceWindow(const QString& applicationName, std::vector<native::LicenceEntry> entries,
                const QString& title, QWidget* parent = nullptr);
  LicencePage* page() const { return page_; }

 private:
  LicencePage* page_;
};

// Registers the model notices with `registry` (the first call only) and opens the licence
// page of "Quendrile" over `context`'s window, modal to it and titled `title`; the window
// deletes itself when closed.
LicenceWindow* showQwenLicenses(QWidget* context, native::LicenceRegistry& registry,
                                const QString& title);

}  // namespace quendrile::screens
