/*
 * Checks how an application identifier becomes a category, how a category becomes a tone, and how
 * both live in the shared context. A category comes from the override map, then the built-in
 * table, then other; a tone comes from the override map if the category takes one, else from the
 * category's default. The texts behind the two maps are matched exactly, and entries that do not
 * fit are dropped. The later tests publish changes through update and read them through snapshot,
 * also from concurrent threads, and finally send the front application's identifier through the
 * same category lookup.
 */
#include "Quendrile/dictation/values/app_context.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "Quendrile/dictation/values/dictation_context.h"
#include "platform/services/fake/fake_services.h"

namespace quendrile::dictation {
namespace {

// GoogleTest builds a new fixture for each test, so an update made in one test does not show in
// another.
class AppContextTest : public ::testing::Test {
 protected:
  // The owner's context the maps and the front application live in.
  SharedDictationContext shared;
};

TEST_F(AppContextTest, CategoryAndToneTablesMatchTheCore) {
  struct Case {
    AppCategory category;
    const char* raw;
    bool acceptsRegister;
    PolishTone defaultTone;
  };
  // The rows follow the declaration order of the enumeration, because the loop below compares
  // names::values by index. Only chat and writing take a tone, and only writing has a default
  // other than as_spoken.
  const std::vector<Case> cases = {
      {AppCategory::code, "code", false, PolishTone::as_spoken},
      {AppCategory::terminal, "terminal", false, PolishTone::as_spoken},
      {AppCategory::chat, "chat", true, PolishTone::as_spoken},
      {AppCategory::writing, "writing", true, PolishTone::neutral},
      {AppCategory::other, "other", false, PolishTone::as_spoken},
  };
  // A category added without a row here fails at this point, and the fatal check keeps the
  // indexing below within bounds.
  ASSERT_EQ(names::values<AppCategory>().size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    EXPECT_EQ(names::values<AppCategory>()[i], c.category);
    EXPECT_EQ(names::of(c.category), c.raw);
    EXPECT_EQ(names::find<AppCategory>(c.raw), c.category);
    EXPECT_EQ(takes_tone(c.category), c.acceptsRegister) << c.raw;
    EXPECT_EQ(default_tone(c.category), c.defaultTone) << c.raw;
  }
  // Names are case-sensitive: "code" is found, "Code" is not.
  EXPECT_EQ(names::find<AppCategory>("Code"), std::nullopt);

  const std::vector<std::pair<PolishTone, const char*>> tones = {
      {PolishTone::as_spoken, "as_spoken"},
      {PolishTone::casual, "casual"},
      {PolishTone::neutral, "neutral"},
      {PolishTone::formal, "formal"}};
  ASSERT_EQ(names::values<PolishTone>().size(), tones.size());
  for (std::size_t i = 0; i < tones.size(); ++i) {
    EXPECT_EQ(names::values<PolishTone>()[i], tones[i].first);
    EXPECT_EQ(names::of(tones[i].first), tones[i].second);
    EXPECT_EQ(names::find<PolishTone>(tones[i].second), tones[i].first);
  }
  // The enumerator must be spelled as_spoken; a camel-case form is not taken as an alias.
  EXPECT_EQ(names::find<PolishTone>("asSpoken"), std::nullopt);
}

TEST_F(AppContextTest, CategoryOverridesFirstThenTableThenOther) {
  const std::vector<std::pair<const char*, AppCategory>> table = {
      {"com.microsoft.VSCode", AppCategory::code},
      {"com.todesktop.230313mzl4w4u92", AppCategory::code},
      {"com.apple.dt.Xcode", AppCategory::code},
      {"dev.zed.Zed", AppCategory::code},
      {"com.jetbrains.intellij", AppCategory::code},
      {"com.apple.Terminal", AppCategory::terminal},
      {"com.googlecode.iterm2", AppCategory::terminal},
      {"dev.warp.Warp-Stable", AppCategory::terminal},
      {"com.tinyspeck.slackmacgap", AppCategory::chat},
      {"com.hnc.Discord", AppCategory::chat},
      {"com.apple.MobileSMS", AppCategory::chat},
      {"ru.keepcoder.Telegram", AppCategory::chat},
      {"com.apple.mail", AppCategory::writing},
      {"com.apple.Notes", AppCategory::writing},
      {"md.obsidian", AppCategory::writing},
      {"notion.id", AppCategory::writing},
  };
  // With both maps empty, the answers below can come only from the built-in table or its fallback.
  const AppContext none;
  for (const auto& [id, category] : table) EXPECT_EQ(none.category(id), category) << id;

  struct Case {
    const char* id;
    AppCategory expected;
  };
  // Near misses of a table entry: different case, a trailing blank, an empty identifier and one
  // the table lacks. com.apple.Notes is writing, but com.apple.notes falls through to other.
  for (const Case& c :
       {Case{"com.apple.notes", AppCategory::other}, Case{"COM.APPLE.NOTES", AppCategory::other},
        Case{"com.apple.Notes ", AppCategory::other}, Case{"", AppCategory::other},
        Case{"org.gnome.gedit", AppCategory::other}}) {
    EXPECT_EQ(none.category(c.id), c.expected) << "'" << c.id << "'";
  }

  // The three overrides cover the distinct cases: replacing a table entry, setting one to other,
  // and adding an identifier the table lacks. An override to other is a real answer, so Terminal
  // must not fall back to its table category.
  const AppContext overridden{{{"com.apple.Notes", AppCategory::chat},
                               {"com.apple.Terminal", AppCategory::other},
                               {"org.gnome.gedit", AppCategory::writing}},
                              {}};
  // md.obsidian has no override and still gets writing from the table. com.apple.notes shows that
  // override keys are matched by case too, since the override for com.apple.Notes does not reach
  // it.
  for (const Case& c :
       {Case{"com.apple.Notes", AppCategory::chat}, Case{"com.apple.Terminal", AppCategory::other},
        Case{"org.gnome.gedit", AppCategory::writing}, Case{"md.obsidian", AppCategory::writing},
        Case{"com.apple.notes", AppCategory::other}}) {
    EXPECT_EQ(overridden.category(c.id), c.expected) << c.id;
  }
}

TEST_F(AppContextTest, TonePerCategory) {
  struct Case {
    ToneOverrides tones;
    AppCategory category;
    PolishTone expected;
  };
  const ToneOverrides all = {{"chat", PolishTone::casual}, {"writing", PolishTone::formal}};
  // The rows go from no overrides to both, then to single ones. With only chat set to formal,
  // writing keeps its own default, neutral. With writing set to as_spoken, the override wins
  // although it equals the default of the other categories, so it must not be mistaken for an
  // unset value.
  const std::vector<Case> cases = {
      {{}, AppCategory::writing, PolishTone::neutral},
      {{}, AppCategory::chat, PolishTone::as_spoken},
      {{}, AppCategory::code, PolishTone::as_spoken},
      {{}, AppCategory::terminal, PolishTone::as_spoken},
      {{}, AppCategory::other, PolishTone::as_spoken},
      {all, AppCategory::writing, PolishTone::formal},
      {all, AppCategory::chat, PolishTone::casual},
      {all, AppCategory::code, PolishTone::as_spoken},
      {all, AppCategory::other, PolishTone::as_spoken},
      {{{"chat", PolishTone::formal}}, AppCategory::writing, PolishTone::neutral},
      {{{"writing", PolishTone::as_spoken}}, AppCategory::writing, PolishTone::as_spoken},
      // A key the readers never produce is not consulted for a category without register.
      {{{"code", PolishTone::formal}}, AppCategory::code, PolishTone::as_spoken},
  };
  for (const Case& c : cases) {
    const AppContext context{{}, c.tones};
    EXPECT_EQ(context.tone(c.category), c.expected)
        << names::of(c.category) << " with " << c.tones.size() << " tones";
  }
}

TEST_F(AppContextTest, OverrideTextsAreReadWithoutTrimming) {
  struct Case {
    const char* text;
    AppOverrides expected;
  };
  // An entry counts only if it has an identifier, one equals sign and an exact category name; a
  // bad entry is skipped and the rest is still read. In "a=code ;b=chat" the first category is
  // "code " with a blank, so only b survives. For a repeated identifier the last entry wins:
  // "a=code;a=writing" gives writing.
  const std::vector<Case> cases = {
      {"", {}},
      {";;;", {}},
      {"a=code;b=chat", {{"a", AppCategory::code}, {"b", AppCategory::chat}}},
      {"com.apple.Notes", {}},
      {"=code", {}},
      {"a=", {}},
      {"a=code=chat", {}},
      {"a=Code", {}},
      {"a=code;a=writing", {{"a", AppCategory::writing}}},
      {"x=other", {{"x", AppCategory::other}}},
      // Nothing is trimmed: a blank belongs to the identifier or spoils the category.
      {"a =code", {{"a ", AppCategory::code}}},
      {"a= code", {}},
      {" a=code", {{" a", AppCategory::code}}},
      {"a=code ;b=chat", {{"b", AppCategory::chat}}},
      {" ;a=chat", {{"a", AppCategory::chat}}},
  };
  for (const Case& c : cases) EXPECT_EQ(AppContext::parseOverrides(c.text), c.expected) << c.text;

  struct ToneCase {
    const char* text;
    ToneOverrides expected;
  };
  // Only chat and writing are accepted as keys, so well-formed entries for code, terminal and
  // other vanish. In "writing=formal; chat=casual" the second key is " chat" with a blank and is
  // dropped, while the first entry stays.
  const std::vector<ToneCase> toneCases = {
      {"", {}},
      {"code=formal;terminal=casual;other=neutral", {}},
      {"writing=loud", {}},
      {"Writing=formal", {}},
      {"writing=formal;chat=casual",
       {{"writing", PolishTone::formal}, {"chat", PolishTone::casual}}},
      {"chat=casual;chat=as_spoken", {{"chat", PolishTone::as_spoken}}},
      {"chat = casual", {}},
      {"writing=formal; chat=casual", {{"writing", PolishTone::formal}}},
  };
  for (const ToneCase& c : toneCases)
    EXPECT_EQ(AppContext::parseTones(c.text), c.expected) << c.text;
}

TEST_F(AppContextTest, TheTextsMakeBothMapsAndAbsentMeansEmpty) {
  // Each text must land in its own map; the sizes below show that nothing spilled over or was
  // added.
  const AppContext read =
      AppContext::fromTexts("com.apple.Notes=code", "writing=formal;chat=casual");
  EXPECT_EQ(read.category("com.apple.Notes"), AppCategory::code);
  EXPECT_EQ(read.tone(AppCategory::writing), PolishTone::formal);
  EXPECT_EQ(read.overrides.size(), 1u);
  EXPECT_EQ(read.tones.size(), 2u);

  const AppContext absent = AppContext::fromTexts(std::nullopt, std::nullopt);
  EXPECT_TRUE(absent.overrides.empty());
  EXPECT_TRUE(absent.tones.empty());
  // Empty maps do not mean no answer: the table still gives writing, and writing still gives
  // neutral.
  EXPECT_EQ(absent.category("com.apple.Notes"), AppCategory::writing);
  EXPECT_EQ(absent.tone(AppCategory::writing), PolishTone::neutral);
}

// An update copies the whole context before the change runs, so assigning one map carries the
// other along. Both directions are tried, and the second ends with the tones emptied and the
// override for b intact.
TEST_F(AppContextTest, ChangingOneMapKeepsTheOther) {
  shared.update([](DictationContext& c) {
    c.appContext = {{{"a", AppCategory::chat}}, {{"chat", PolishTone::formal}}};
  });
  shared.update([](DictationContext& c) { c.appContext.overrides = {{"b", AppCategory::code}}; });
  EXPECT_EQ(shared.snapshot()->appContext.tones, (ToneOverrides{{"chat", PolishTone::formal}}));
  shared.update([](DictationContext& c) { c.appContext.tones = {}; });
  EXPECT_EQ(shared.snapshot()->appContext.overrides, (AppOverrides{{"b", AppCategory::code}}));
}

// Readers on other threads see the old pair of maps or the new one, never half of each.
TEST_F(AppContextTest, ReadersNeverSeeAHalfReplacedPair) {
  // Atomic because the readers and the updating thread use these at the same time.
  std::atomic<bool> stop{false};
  std::atomic<int> torn{0};
  std::atomic<int> reads{0};
  std::vector<std::thread> readers;
  for (int r = 0; r < 3; ++r) {
    readers.emplace_back([&] {
      while (!stop) {
        // Both maps must be looked up in this one snapshot. Two snapshots could fall on either
        // side of an update and count a mismatch that is no torn pair.
        const auto context = shared.snapshot();
        const bool overridden = context->appContext.overrides.count("com.apple.Notes") > 0;
        const bool toned = context->appContext.tones.count("writing") > 0;
        // The updates below set both keys or neither, so finding just one of them means a mixed
        // pair.
        if (overridden != toned) ++torn;
        ++reads;
      }
    });
  }
  // Runs at least 2000 updates and goes on until 1000 reads are counted, so slow-starting readers
  // cannot let the test pass without having read anything.
  for (int i = 0; i < 2000 || reads < 1000; ++i) {
    // Even rounds publish both maps filled and odd rounds both empty, so neighbouring states
    // differ in both keys.
    const bool full = i % 2 == 0;
    shared.update([full](DictationContext& c) {
      c.appContext = full ? AppContext::fromTexts("com.apple.Notes=chat;x=code", "writing=formal")
                          : AppContext::fromTexts("", "");
    });
  }
  // Must come before the joins, since the readers loop until they see it. The joins must finish
  // before the locals captured by reference go out of scope.
  stop = true;
  for (auto& reader : readers) reader.join();
  EXPECT_EQ(torn, 0);
}

TEST_F(AppContextTest, FrontAppProviders) {
  // Without a desktop provider nothing is in front and names are the identifiers.
  for (const FrontApp& unknown : {FrontApp{}, FrontApp::of(nullptr)}) {
    EXPECT_EQ(unknown.current(), "");
    EXPECT_EQ(unknown.displayName("com.apple.Notes"), "com.apple.Notes");
    EXPECT_EQ(unknown.displayName(""), "");
  }
  // The front identifier is empty here, and an empty identifier has the category other.
  EXPECT_EQ(shared.snapshot()->frontCategory(), AppCategory::other);

  auto desktop = std::make_shared<platform::fake::FakeFrontApp>();
  desktop->setFrontmost("com.apple.Notes");
  desktop->setName("com.apple.Notes", "Notes");
  // The provider goes in by an update like the maps do, so snapshots taken from here on use it.
  shared.update([&](DictationContext& c) { c.frontApp = FrontApp::of(desktop); });
  EXPECT_EQ(shared.snapshot()->frontApp.current(), "com.apple.Notes");
  EXPECT_EQ(shared.snapshot()->frontApp.displayName("com.apple.Notes"), "Notes");
  EXPECT_EQ(shared.snapshot()->frontApp.displayName(""), "");
  EXPECT_EQ(shared.snapshot()->frontCategory(), AppCategory::writing);

  // Replaces both functions directly, so the fake desktop's answers no longer show. Notes gives
  // way to dev.zed.Zed, which the table calls code.
  shared.update([](DictationContext& c) {
    c.frontApp.provider = [] { return std::string("dev.zed.Zed"); };
    c.frontApp.nameProvider = [](const std::string& id) { return "name of " + id; };
  });
  EXPECT_EQ(shared.snapshot()->frontApp.current(), "dev.zed.Zed");
  EXPECT_EQ(shared.snapshot()->frontCategory(), AppCategory::code);
  EXPECT_EQ(shared.snapshot()->frontApp.displayName("x"), "name of x");

  // The maps and the front application of one context are read together.
  shared.update([](DictationContext& c) {
    // The providers set above are carried over by the copy, so dev.zed.Zed is still in front and
    // the override turns its category from code into chat.
    c.appContext.overrides = {{"dev.zed.Zed", AppCategory::chat}};
  });
  EXPECT_EQ(shared.snapshot()->frontCategory(), AppCategory::chat);
}

}  // namespace
}  // namespace quendrile::dictation
