/*
 * Builds desktop pages, with and without a scope around them, and checks where the header's parts
 * and the body end up. PageTest puts the fonts and the light theme in place once for the suite.
 * Each test then makes a page and hands it to Window, which shows it and runs the pending events;
 * positions and pixels are read only after that, because the layout has not run before. Expected
 * places are worked out from neighbouring widgets and fixed gaps, so no text width is written into
 * the tests.
 */
#include <gtest/gtest.h>

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "interface/design/qd_button.h"
#include "interface/design/qd_desktop_page.h"
#include "interface/design/qd_font_faces.h"
#include "interface/design/qd_text.h"
#include "interface/design/qd_theme.h"
#include "interface/design/qd_theme_access.h"
#include "interface/design/tests/test_app.h"

namespace quendrile::design {
namespace {

class PageTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    testing::ensureApp();
    QdFontFaces::registerAll();
    applyQdTheme(testing::ensureApp(), buildQdTheme(QdBrightness::light));
  }
};

// The buttons are made without a parent, and each call gives fresh ones, so a list serves one page
// only.
std::vector<QWidget*> buttons(int count) {
  std::vector<QWidget*> list;
  for (int i = 0; i < count; ++i) list.push_back(new QdButton("Action", [] {}));
  return list;
}

QWidget* fixedBody() {
  auto* body = new QWidget;
  // A fixed size is both the minimum and the maximum, so no layout can stretch this body and the
  // geometry check can name 200 by 80 outright.
  body->setFixedSize(200, 80);
  return body;
}

// A window of the given width holding `content`, shown and laid out.
struct Window {
  // Adding the content to the layout makes it a child of this widget, so it is destroyed together
  // with the Window.
  QWidget widget;
  Window(QWidget* content, int width, int height = 300) {
    auto* layout = new QVBoxLayout(&widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content);
    widget.resize(width, height);
    widget.show();
    // Runs the events that showing the window has posted, so geometry is final when the
    // constructor returns.
    QApplication::processEvents();
  }
};

const QdSegmentOptions kViews{{"meetings", "Meetings"}, {"notes", "Notes"}};

TEST_F(PageTest, HeaderLayoutWithAndWithoutAScope) {
  struct Case {
    const char* name;
    bool scoped;
    std::optional<QString> scopeTitle;
    bool segment;
    int actions;
    const char* shownTitle;
    // Compared as a yes or no answer: false demands that the title is not at its size hint, which
    // is how a title stretched over the free room shows.
    bool titleAtNaturalWidth;
    bool flexibleGap;
  };
  // Without a scope the title itself takes the free room, so there is no gap. With any scope, even
  // a bare one, the title keeps its natural width and a flexible gap takes the rest.
  const Case cases[] = {
      {"no scope, actions", false, std::nullopt, false, 2, "Own", false, false},
      {"no scope, no actions", false, std::nullopt, false, 0, "Own", false, false},
      {"bare scope", true, std::nullopt, false, 0, "Own", true, true},
      {"scope title", true, QString("Library"), false, 1, "Library", true, true},
      {"scope title and segment", true, QString("Library"), true, 2, "Library", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto* page = new QdDesktopPage("Own", buttons(c.actions), fixedBody());
    QWidget* root = page;
    if (c.scoped) {
      std::optional<QdSegmentSpec> segment;
      if (c.segment) segment = QdSegmentSpec{kViews, "notes", {}};
      auto* scope = new QdDesktopPageScope(c.scopeTitle, segment);
      scope->setChild(page);
      root = scope;
    }
    Window window(root, 800);
    QWidget* header = page->header();
    const QdText* title = page->titleText();
    EXPECT_EQ(title->text(), c.shownTitle);
    EXPECT_GE(header->height(), 52);
    EXPECT_EQ(header->geometry().topLeft(), QPoint(0, 0));
    EXPECT_EQ(header->width(), 800);
    EXPECT_EQ(title->x(), 20);
    EXPECT_EQ(title->width() == title->sizeHint().width(), c.titleAtNaturalWidth);
    EXPECT_EQ(page->segment() != nullptr, c.segment);
    if (c.segment) {
      // QRect::right() is the last pixel inside, so adding 1 gives the first one outside. A title
      // at x 20 and 60 wide has its right at 79, and the segment must start at 79 + 1 + 12 = 92.
      EXPECT_EQ(page->segment()->x(), title->geometry().right() + 1 + 12);
      EXPECT_TRUE(page->segment()->option("notes")->isChecked());
    }
    EXPECT_EQ(!page->flexibleGap().isEmpty(), c.flexibleGap);
    EXPECT_EQ(page->actionsArea() != nullptr, c.actions > 0);
    if (c.actions > 0) {
      // The actions are right-aligned against the header's 20-pixel padding.
      const QRect area = page->actionsArea()->geometry();
      int right = 0;
      for (auto* action : page->actionsArea()->findChildren<QdButton*>()) {
        right = std::max(right, action->geometry().right());
      }
      // The buttons' positions count from the actions area, so its x is added to reach header
      // coordinates. The rightmost button must end at pixel 780.
      EXPECT_EQ(area.x() + right + 1, 800 - 20);
      // Whatever fills the free room stands left of the actions: the gap under a scope, otherwise
      // the stretched title. The same 12 pixels separate either from the area.
      const int leftNeighbour =
          c.flexibleGap ? page->flexibleGap().right() : title->geometry().right();
      EXPECT_EQ(area.x(), leftNeighbour + 1 + 12);
    } else if (c.flexibleGap) {
      EXPECT_EQ(page->flexibleGap().right() + 1, 800 - 20);
    } else {
      EXPECT_EQ(title->geometry().right() + 1, 800 - 20);
    }
    // The body sits at the top-left corner below the header, at its own size.
    EXPECT_EQ(page->body()->geometry(), QRect(0, header->height(), 200, 80));
    // The root is still a child of the window's widget. Deleting it takes it off that parent, so
    // the Window's own destructor does not delete it again.
    delete root;
  }
}

TEST_F(PageTest, ActionsWrapAndTheHeaderGrows) {
  auto* page = new QdDesktopPage("History", buttons(8), fixedBody());
  Window window(page, 520);
  const QList<QdButton*> actions = page->actionsArea()->findChildren<QdButton*>();
  int rows = 0;
  // No button has a negative y, so -1 stands for no row seen yet and the first row skips the
  // spacing check.
  int lastTop = -1;
  for (QdButton* action : actions) {
    // Counts a row whenever the y changes from one button to the next, which relies on the buttons
    // being listed row by row.
    if (action->y() != lastTop) {
      if (lastTop >= 0) {
        EXPECT_EQ(action->y(), lastTop + action->height() + 8);
      }
      lastTop = action->y();
      ++rows;
    }
  }
  EXPECT_GE(rows, 2);
  // There is one gap fewer than there are rows. Two rows of 36-pixel buttons, for instance, would
  // need 2 * 36 + 8 = 80 pixels, and the header then 96.
  EXPECT_EQ(page->actionsArea()->height(), rows * actions.front()->height() + (rows - 1) * 8);
  EXPECT_EQ(page->header()->height(), page->actionsArea()->height() + 16);
  // Side by side, the actions are 8 pixels apart.
  EXPECT_EQ(actions[1]->x(), actions[0]->geometry().right() + 1 + 8);
}

TEST_F(PageTest, HeaderFollowsChangesOfItsScope) {
  auto* scope = new QdDesktopPageScope(QString("Library"), std::nullopt);
  auto* page = new QdDesktopPage("Own", {}, fixedBody());
  scope->setChild(page);
  Window window(scope, 600);
  int changes = 0;
  QObject::connect(scope, &QdDesktopPageScope::changed, [&] { ++changes; });

  // Setting a title or segment equal to the one held must not signal, so the count stays at 0.
  scope->setTitle(QString("Library"));
  scope->setSegment(std::nullopt);
  EXPECT_EQ(changes, 0);

  QStringList picked;
  scope->setSegment(QdSegmentSpec{kViews, "meetings", [&](const QString& v) { picked << v; }});
  EXPECT_EQ(changes, 1);
  ASSERT_NE(page->segment(), nullptr);
  page->segment()->option("notes")->click();
  EXPECT_EQ(picked, QStringList{"notes"});

  // Equal specs (the callback aside) change nothing; another selection does.
  scope->setSegment(QdSegmentSpec{kViews, "meetings", {}});
  // The click on notes only reported the choice through the callback. The scope's spec still says
  // meetings, so setting meetings again is no change.
  EXPECT_EQ(changes, 1);
  scope->setSegment(QdSegmentSpec{kViews, "notes", {}});
  EXPECT_EQ(changes, 2);
  EXPECT_TRUE(page->segment()->option("notes")->isChecked());

  // With no title in the scope, the page falls back to the one it was built with.
  scope->setTitle(std::nullopt);
  EXPECT_EQ(changes, 3);
  EXPECT_EQ(page->titleText()->text(), "Own");
  EXPECT_EQ(QdDesktopPageScope::maybeOf(page), scope);
  // The search covers the widgets above the one given, so a scope does not find itself.
  EXPECT_EQ(QdDesktopPageScope::maybeOf(scope), nullptr);
}

TEST_F(PageTest, HeaderDrawsTheSurfaceWithAHairlineBelow) {
  auto* page = new QdDesktopPage("Own", {}, fixedBody());
  Window window(page, 300);
  const QImage image = page->header()->grab().toImage();
  const QdColors& c = QdColors::lightDesktop();
  EXPECT_EQ(image.pixel(5, 5), c.surface);
  const QColor rule = image.pixelColor(5, image.height() - 1);
  // The line colour may be translucent, so the drawn pixel is a blend. An alpha of 51 would give a
  // = 0.2: a fifth of the line colour and four fifths of the surface.
  const double a = qAlpha(c.line) / 255.0;
  EXPECT_NEAR(rule.red(), qRed(c.line) * a + qRed(c.surface) * (1 - a), 1);
  // A faint line could pass the tolerance of 1 even if nothing were drawn, so the pixel must also
  // differ from the plain surface.
  EXPECT_NE(rule.rgb(), QColor::fromRgba(c.surface).rgb());
}

TEST_F(PageTest, BodyKeepsItsSizeAtTheTopLeftUnlessItExpands) {
  struct Case {
    const char* name;
    QSizePolicy::Policy horizontal;
    QSizePolicy::Policy vertical;
    bool fillsWidth;
    bool fillsHeight;
  };
  const Case cases[] = {
      {"preferred", QSizePolicy::Preferred, QSizePolicy::Preferred, false, false},
      {"expanding", QSizePolicy::Expanding, QSizePolicy::Expanding, true, true},
      {"expanding across only", QSizePolicy::Expanding, QSizePolicy::Preferred, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto* body = new QWidget;
    // A bare QWidget has no size hint, so this minimum is the size a body that does not expand
    // ends up with.
    body->setMinimumSize(120, 60);
    body->setSizePolicy(c.horizontal, c.vertical);
    auto* page = new QdDesktopPage("Own", {}, body);
    Window window(page, 640, 400);
    EXPECT_EQ(body->x(), 0);
    EXPECT_EQ(body->y(), page->header()->height());
    EXPECT_EQ(body->width() == page->width(), c.fillsWidth);
    // The last row of the 400-pixel page is 399, and a filling body's bottom must be exactly that.
    EXPECT_EQ(body->geometry().bottom() == page->height() - 1, c.fillsHeight);
  }
}

}  // namespace
}  // namespace quendrile::design
