// The boot texts and interface locale chosen from a language tag, the database path rule and
// the routing decision, as tables.
#include "interface/app/boot_copy.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "interface/app/root_route.h"

namespace quendrile::app {
namespace {

// Drives the start-up decisions with rows of input and expected answer, so a new case is a new
// row. Texts and routes are looked up from the row alone, while the path rule also depends on HOME
// and USERPROFILE. Each path row therefore sets its own values through a guard object, which puts
// the previous ones back before the next row runs.
struct TagCase {
  const char* tag;
  const char* locale;
  const char* title;
  const char* retry;
};

// Letter case, region and the choice of - or _ make no difference, but the language part must
// match whole: "kor" is not taken for "ko", and "-ko" has an empty language part. Both end at
// English, like the unsupported "pt-BR".
TEST(BootCopyTest, TheTagsLanguageChoosesTextsAndLocale) {
  const TagCase cases[] = {
      {"ko_KR", "ko", "Quendrile 를 시작하지 못했습니다", "다시 시도"},
      {"KO-kr", "ko", "Quendrile 를 시작하지 못했습니다", "다시 시도"},
      {"pt-BR", "en", "Quendrile could not start", "Try again"},
      {"en-US", "en", "Quendrile could not start", "Try again"},
      {"ja_JP", "ja", "Quendrile を起動できませんでした", "もう一度"},
      {"zh-Hans-CN", "zh", "无法启动 Quendrile", "重试"},
      {"ES", "es", "Quendrile no ha podido arrancar", "Reintentar"},
      {"", "en", "Quendrile could not start", "Try again"},
      {"kor", "en", "Quendrile could not start", "Try again"},
      {"-ko", "en", "Quendrile could not start", "Try again"},
  };
  for (const TagCase& row : cases) {
    SCOPED_TRACE(row.tag);
    EXPECT_EQ(appLocaleFor(row.tag), row.locale);
    EXPECT_EQ(BootCopy::forTag(row.tag).title, row.title);
    EXPECT_EQ(BootCopy::forTag(row.tag).retry, row.retry);
  }
}

TEST(BootCopyTest, EveryLanguageHasFourTexts) {
  for (std::string_view locale : kSupportedLocales) {
    const BootCopy& copy = BootCopy::forTag(locale);
    EXPECT_EQ(appLocaleFor(locale), locale);
    EXPECT_FALSE(copy.title.empty() || copy.heading.empty() || copy.body.empty() ||
                 copy.retry.empty())
        << locale;
  }
  EXPECT_EQ(BootCopy::forTag("es_MX").body,
            "La app no ha podido leer sus datos en este ordenador.");
  EXPECT_EQ(BootCopy::forTag("ko").heading, "불러오지 못한 것이 있습니다");
}

TEST(BootCopyTest, ALoadFailureWithoutMessageShowsTheBody) {
  const std::string_view body = BootCopy::forTag("en").body;
  EXPECT_EQ(loadFailureMessage(std::nullopt, body), "The app could not read its local data.");
  // A message that is present but empty counts as none, so the fallback text replaces it too.
  EXPECT_EQ(loadFailureMessage(std::string(), body), "The app could not read its local data.");
  EXPECT_EQ(loadFailureMessage(std::string("disk on fire"), body), "disk on fire");
}

// Sets or unsets one environment variable for the life of the object.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, const char* value) : name_(name) {
    // Copied into a string before the change, because setenv may invalidate the pointer getenv
    // returned.
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~ScopedVariable() {
    // An empty old_ means the variable did not exist, so it is removed again instead of being left
    // set to an empty string.
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

struct PathCase {
  std::optional<std::string> folder;
  const char* home;
  const char* userProfile;
  const char* path;
};

// A non-empty folder is used as it is; otherwise .quendrile goes under HOME, then USERPROFILE,
// then the current directory. Empty counts as absent: folder "" with HOME "/h" gives
// /h/.quendrile/quendrile.db.
TEST(DatabasePathTest, TheDataFolderElseTheHomeFolders) {
  const PathCase cases[] = {
      {"/data/q", "/h", "/u", "/data/q/quendrile.db"},
      {"", "/h", "/u", "/h/.quendrile/quendrile.db"},
      {std::nullopt, "/h", "/u", "/h/.quendrile/quendrile.db"},
      {std::nullopt, nullptr, "/u", "/u/.quendrile/quendrile.db"},
      {std::nullopt, "", "/u", "/u/.quendrile/quendrile.db"},
      {std::nullopt, nullptr, nullptr, "./.quendrile/quendrile.db"},
      {"/데이터", nullptr, nullptr, "/데이터/quendrile.db"},
  };
  for (const PathCase& row : cases) {
    SCOPED_TRACE(row.path);
    // Both guards need names: an unnamed temporary would restore its variable at the semicolon,
    // before databasePath runs.
    ScopedVariable home("HOME", row.home);
    ScopedVariable profile("USERPROFILE", row.userProfile);
    EXPECT_EQ(databasePath(row.folder), row.path);
  }
}

struct RouteCase {
  RouteFacts facts;
  RootRoute route;
};

// A boot failure beats a ready plan; a missing state counts as loading even when loading is false;
// an unready plan leads to onboarding even when showsFirstSentence is set.
TEST(RootRouteTest, TheFirstMatchingRowWins) {
  const RouteCase cases[] = {
      {{.bootFailed = true, .hasState = true, .loading = false, .planReady = true},
       RootRoute::bootError},
      {{.hasState = false, .loading = false}, RootRoute::loading},
      {{.hasState = true, .loading = true, .planReady = true}, RootRoute::loading},
      {{.hasState = true, .loading = false, .loadFailed = true, .planReady = true},
       RootRoute::loadFailed},
      {{.hasState = true, .loading = false, .planReady = false, .showsFirstSentence = true},
       RootRoute::onboarding},
      {{.hasState = true, .loading = false, .planReady = true, .showsFirstSentence = true},
       RootRoute::firstSentence},
      {{.hasState = true, .loading = false, .planReady = true}, RootRoute::shell},
  };
  for (const RouteCase& row : cases) {
    EXPECT_EQ(names::of(routeFor(row.facts)), names::of(row.route));
  }
}

}  // namespace
}  // namespace quendrile::app
