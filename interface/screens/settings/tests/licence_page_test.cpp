// The licence page: packages grouped in order, the application name, an entry's paragraphs,
// side by side when wide and one after the other when narrow; and the page over the model
// notices of the registry.
#include "interface/screens/settings/licence_page.h"

#include <gtest/gtest.h>

#include <QTest>

#include "interface/design/qd_text.h"
#include "interface/native/model_notices.h"
#include "interface/screens/settings/settings_icon_button.h"
#include "interface/screens/settings/tests/settings_test_app.h"

namespace quendrile::screens {
namespace {

using native::LicenceEntry;

// Alpha comes twice with Beta in between, so grouping has to merge entries that are not
// neighbours: three entries become two packages.
std::vector<LicenceEntry> sampleEntries() {
  return {{"Alpha", {"a1", "a2"}}, {"Beta", {"b1"}}, {"Alpha", {"a3"}}};
}

TEST(LicencePageTest, PackagesAreGroupedInTheOrderTheyFirstAppear) {
  const auto packages = licencePackages(sampleEntries());
  ASSERT_EQ(packages.size(), 2u);
  EXPECT_EQ(packages[0].name, "Alpha");
  // Inside a package each entry keeps its own list of paragraphs. They are joined only for
  // display, where shownParagraphs gives a1, a2, a3 in one run.
  EXPECT_EQ(packages[0].entries, (std::vector<QStringList>{{"a1", "a2"}, {"a3"}}));
  EXPECT_EQ(packages[1].name, "Beta");
  EXPECT_TRUE(licencePackages({}).empty());
}

TEST(LicencePageTest, WideShowsListAndTextSideBySide) {
  testing::ensureThemedApp();
  LicencePage page(QStringLiteral("Quendrile"), sampleEntries());
  testing::showSized(page, 800, 500);
  EXPECT_TRUE(page.isWide());
  EXPECT_EQ(page.applicationText()->text(), "Quendrile");
  EXPECT_TRUE(page.showsList());
  EXPECT_TRUE(page.showsDetail());
  // In the wide layout the list never gives way to the text, so there is nothing to go back to.
  EXPECT_FALSE(page.backButton()->isVisible());
  EXPECT_EQ(page.detailTitle()->text(), "Alpha") << "the first package is shown";
  EXPECT_EQ(page.shownParagraphs(), (QStringList{"a1", "a2", "a3"}));

  QTest::mouseClick(page.listRow(1), Qt::LeftButton);
  EXPECT_EQ(page.detailTitle()->text(), "Beta");
  EXPECT_EQ(page.shownParagraphs(), QStringList{"b1"});
  EXPECT_TRUE(page.showsList()) << "the list stays beside the text";
}

TEST(LicencePageTest, NarrowShowsTheTextInPlaceOfTheListUntilBack) {
  testing::ensureThemedApp();
  LicencePage page(QStringLiteral("Quendrile"), sampleEntries());
  testing::showSized(page, 400, 600);
  EXPECT_FALSE(page.isWide());
  EXPECT_TRUE(page.showsList());
  // Unlike the wide page, which opens with the first package's text, the narrow one starts on the
  // list alone and waits for a row to be clicked.
  EXPECT_FALSE(page.showsDetail());

  QTest::mouseClick(page.listRow(1), Qt::LeftButton);
  EXPECT_FALSE(page.showsList());
  EXPECT_TRUE(page.showsDetail());
  EXPECT_TRUE(page.backButton()->isVisible());
  EXPECT_EQ(page.shownParagraphs(), QStringList{"b1"});

  QTest::mouseClick(page.backButton(), Qt::LeftButton);
  EXPECT_TRUE(page.showsList());
  EXPECT_FALSE(page.showsDetail());

  // Widened while the text is shown: both panes.
  page.open(0);
  // Only the size changes here, so the resize itself has to bring the list back next to the open
  // text. The event loop runs before the checks so that the new layout is in place.
  page.resize(800, 600);
  QApplication::processEvents();
  EXPECT_TRUE(page.showsList());
  EXPECT_TRUE(page.showsDetail());
}

TEST(LicencePageTest, TheModelNoticesOpenOnceRegistered) {
  testing::ensureThemedApp();
  native::LicenceRegistry registry;
  LicenceWindow* first = showQwenLicenses(nullptr, registry, "Licenses");
  LicenceWindow* second = showQwenLicenses(nullptr, registry, "Licenses");
  ASSERT_NE(first, nullptr);
  // Both calls were handed the same registry and it still holds 2, so the second opening adds
  // nothing.
  EXPECT_EQ(registry.size(), 2u);
  EXPECT_EQ(first->windowTitle(), "Licenses");
  const auto& packages = second->page()->packages();
  // The registry's size and the number of packages are different counts: the 2 registered items
  // give 3 packages on the page.
  ASSERT_EQ(packages.size(), 3u);
  EXPECT_EQ(packages[0].name, QStringLiteral("Quendrile local ASR · Qwen3-ASR 0.6B (4-bit)"));
  EXPECT_EQ(packages[0].entries.size(), 1u);
  EXPECT_EQ(second->page()->applicationText()->text(), "Quendrile");
  EXPECT_TRUE(second->page()->shownParagraphs().front().startsWith(
      QStringLiteral("Model qwen3-asr-0.6b-4bit")));
  // With nullptr as parent the windows are not taken down along with another widget, so the test
  // closes them itself and lets the event loop run before the registry goes out of scope.
  first->close();
  second->close();
  QApplication::processEvents();
}

}  // namespace
}  // namespace quendrile::screens
