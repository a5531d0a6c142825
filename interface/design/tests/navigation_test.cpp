/*
 * Checks the text shown for keyboard shortcuts and the state behind desktop navigation. The
 * controller turns a destination, possibly an alias, into a pane id plus a remembered view per
 * pane, and emits changed only when that state moves. A scope widget hands a controller to the
 * widgets below it, found by walking up from a descendant. Most tests are tables, and the steps
 * within one navigation case share a controller, so their order counts.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <vector>

#include "interface/design/desktop_navigation.h"
#include "interface/design/shortcut_label.h"
#include "interface/design/tests/test_app.h"

namespace quendrile::design {
namespace {

using Views = std::map<QString, QString>;

// Parts are split at "+", empty ones are dropped, and the rest are joined with no separator:
// "Meta++Shift+" gives "⌘⇧". Names match by exact case, so "meta+d" keeps its word and becomes
// "metad".
TEST(ShortcutLabel, ModifierNamesBecomeMacSymbolsInTheMacSpelling) {
  struct Case {
    const char* shortcut;
    const char* label;
  };
  const Case cases[] = {
      {"Meta+Shift+Space", "⌘⇧Space"},
      {"RightAlt", "Right ⌥"},
      {"Fn", "fn"},
      {"Control+Alt+D", "⌃⌥D"},
      {"Fn+Space", "fnSpace"},
      {"meta+d", "metad"},
      {"", ""},
      {"+", ""},
      {"Meta++Shift+", "⌘⇧"},
      {"Alt+RightAlt", "⌥Right ⌥"},
      {"F5", "F5"},
      {"SHIFT+Space", "SHIFTSpace"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shortcut);
    EXPECT_EQ(shortcutLabel(QString::fromUtf8(c.shortcut), KeySpelling::macos),
              QString::fromUtf8(c.label));
  }
}

// Here the parts keep "+" between them, and dropped empty parts leave no stray separator:
// "Meta++Shift+" gives "Super+Shift".
TEST(ShortcutLabel, LinuxSpellsKeysAsItsKeyboardsDo) {
  struct Case {
    const char* shortcut;
    const char* label;
  };
  const Case cases[] = {
      {"Meta+Shift+Space", "Super+Shift+Space"},
      {"RightAlt", "Right Alt"},
      {"Control+Alt+D", "Ctrl+Alt+D"},
      {"Control+Alt+Space", "Ctrl+Alt+Space"},
      {"Fn", "Fn"},
      {"meta+d", "meta+d"},
      {"", ""},
      {"+", ""},
      {"Meta++Shift+", "Super+Shift"},
      {"Alt+RightAlt", "Alt+Right Alt"},
      {"F5", "F5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shortcut);
    // No spelling is passed, so this also pins what callers get when they leave it out.
    const QString label = shortcutLabel(QString::fromUtf8(c.shortcut));
    EXPECT_EQ(label, QString::fromUtf8(c.label));
    for (const char16_t* glyph : {u"⌘", u"⌥", u"⌃", u"⇧"}) {
      EXPECT_FALSE(label.contains(QString::fromUtf16(glyph)));
    }
  }
}

// An alias may carry a view as well as a pane: "board" opens library with the view notes, while
// "history" leads to overview and records nothing. Names that are not aliases pass through
// unchanged as pane ids.
TEST(DesktopNavigation, InitialPaneResolvesAliases) {
  struct Case {
    std::optional<const char*> initial;
    const char* pane;
    Views views;
  };
  const Case cases[] = {
      {std::nullopt, "overview", {}},
      {"snippets", "words", {{"words", "snippets"}}},
      {"recordings", "library", {{"library", "meetings"}}},
      {"board", "library", {{"library", "notes"}}},
      {"dictionary", "words", {{"words", "dictionary"}}},
      {"history", "overview", {}},
      {"general", "general", {}},
      {"anything", "anything", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.initial.value_or("(none)"));
    // A missing initial value takes the default constructor, which must start on overview; it is
    // not the same as passing an empty string.
    auto controller = c.initial ? std::make_unique<DesktopNavigationController>(*c.initial)
                                : std::make_unique<DesktopNavigationController>();
    EXPECT_EQ(controller->paneId(), c.pane);
    EXPECT_EQ(controller->views(), c.views);
  }
}

// A step notifies when the pane or that pane's view differs from before. Leaving out the view
// keeps the remembered one, unless the destination is an alias that brings its own.
TEST(DesktopNavigation, OpenNotifiesOnlyOnChange) {
  struct Step {
    const char* destination;
    std::optional<const char*> view;
    bool notifies;
    const char* pane;
    Views views;
  };
  struct Case {
    const char* name;
    const char* initial;
    std::vector<Step> steps;
  };
  const Case cases[] = {
      {"same pane without a view", "overview", {{"overview", std::nullopt, false, "overview", {}}}},
      {"alias without a view onto the shown pane",
       "overview",
       {{"history", std::nullopt, false, "overview", {}}}},
      {"alias shows its pane and view",
       "overview",
       {{"recordings", std::nullopt, true, "library", {{"library", "meetings"}}}}},
      {"same pane with the view it has, then another view",
       "snippets",
       {{"words", "snippets", false, "words", {{"words", "snippets"}}},
        {"snippets", std::nullopt, false, "words", {{"words", "snippets"}}},
        {"words", "dictionary", true, "words", {{"words", "dictionary"}}}}},
      {"pane keeps its remembered view",
       "board",
       {{"general", std::nullopt, true, "general", {{"library", "notes"}}},
        {"library", std::nullopt, true, "library", {{"library", "notes"}}}}},
      {"explicit view wins over the alias's view",
       "overview",
       {{"board", "meetings", true, "library", {{"library", "meetings"}}}}},
      {"another pane without a view", "overview", {{"words", std::nullopt, true, "words", {}}}},
      {"unknown pane ids are accepted",
       "overview",
       {{"elsewhere", "inner", true, "elsewhere", {{"elsewhere", "inner"}}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a new controller, but its steps share it: "library" shows notes again only
    // because "board" set that view at the start.
    DesktopNavigationController controller(c.initial);
    int notified = 0;
    QObject::connect(&controller, &DesktopNavigationController::changed, [&] { ++notified; });
    for (const Step& step : c.steps) {
      SCOPED_TRACE(step.destination);
      // Reset for each step, so the count below belongs to a single open().
      notified = 0;
      // No view stays nullopt instead of turning into an empty string, since open() treats leaving
      // it out as keeping what is there.
      std::optional<QString> view;
      if (step.view) view = QString::fromUtf8(*step.view);
      controller.open(step.destination, view);
      // One signal even when both parts move, as with "recordings" from overview, which changes
      // the pane and records a view.
      EXPECT_EQ(notified, step.notifies ? 1 : 0);
      EXPECT_EQ(controller.paneId(), step.pane);
      // The whole map is compared, so a view wrongly added to or lost from another pane fails as
      // well.
      EXPECT_EQ(controller.views(), step.views);
    }
  }
}

TEST(DesktopNavigation, ViewOfAnswersTheRememberedView) {
  DesktopNavigationController controller;
  EXPECT_EQ(controller.viewOf("library"), std::nullopt);
  controller.open("library");
  // Opening a pane without a view records none, so the answer stays nullopt and not some default
  // view.
  EXPECT_EQ(controller.viewOf("library"), std::nullopt);
  controller.open("board");
  // The view is stored under the resolved pane, library, and not under the alias that opened it.
  EXPECT_EQ(controller.viewOf("library"), QString("notes"));
  EXPECT_EQ(controller.viewOf("words"), std::nullopt);
}

TEST(DesktopNavigation, ScopeHandsItsControllerDown) {
  testing::ensureApp();
  // Declared before root so that they outlive it: locals are destroyed in reverse order, and root
  // deletes the scopes and widgets parented below it.
  DesktopNavigationController first, second;
  QWidget root;
  auto* scope = new DesktopNavigationScope(&first, &root);
  auto* inner = new QWidget(scope);
  auto* leaf = new QWidget(inner);
  EXPECT_EQ(DesktopNavigationScope::maybeOf(leaf), &first);
  // A scope serves only what lies beneath it; its own parent finds none.
  EXPECT_EQ(DesktopNavigationScope::maybeOf(&root), nullptr);

  int replaced = 0;
  QObject::connect(scope, &DesktopNavigationScope::controllerReplaced, [&] { ++replaced; });
  // Setting the controller it already has must stay silent; only a different one emits
  // controllerReplaced.
  scope->setController(&first);
  EXPECT_EQ(replaced, 0);
  scope->setController(&second);
  EXPECT_EQ(replaced, 1);
  // The lookup yields the current controller, so a pointer fetched before the replacement still
  // names the old one.
  EXPECT_EQ(DesktopNavigationScope::maybeOf(leaf), &second);

  // The nearest scope wins.
  auto* nested = new DesktopNavigationScope(&first, inner);
  auto* nestedLeaf = new QWidget(nested);
  // The outer scope holds second by now, so first can only come from the nested scope.
  EXPECT_EQ(DesktopNavigationScope::maybeOf(nestedLeaf), &first);
}

}  // namespace
}  // namespace quendrile::design
