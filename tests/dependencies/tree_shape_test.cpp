// The shape of the tree that no single module can check: what the application executable
// links, and which process-wide mutable state the shell's and the platform's sources keep.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string environment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

std::vector<std::string> lines(const fs::path& path) {
  std::ifstream in(path);
  std::vector<std::string> out;
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// The application links no test double and no test framework: every `fake` library and every
// testing library stays with the tests.
TEST(TreeShape, TheApplicationLinksNoTestDouble) {
  const std::string listed = environment("QUENDRILE_APPLICATION_LINKS");
  ASSERT_FALSE(listed.empty());
  const std::vector<std::string> links = lines(listed);
  const std::set<std::string> linked(links.begin(), links.end());
  // The list is the real closure: the executable, its shell and the core's C interface.
  for (const char* expected : {"quendrile", "quendrile_app_shell", "quendrile_app", "quendrile_ffi",
                               "quendrile_desktop_cues"}) {
    EXPECT_TRUE(linked.count(expected)) << expected << " missing from " << listed;
  }
  for (const std::string& name : links) {
    EXPECT_EQ(name.find("fake"), std::string::npos) << "the application links " << name;
    EXPECT_EQ(name.find("testing"), std::string::npos) << "the application links " << name;
    EXPECT_EQ(name.find("GTest"), std::string::npos) << "the application links " << name;
  }
}

// A `static` variable that is not constant, in a source file of the shell or the platform
// outside tests, test doubles and test support. Function definitions and declarations do not
// match: a name followed by parentheses counts only on a line that ends the statement there.
const std::regex& staticVariable() {
  static const std::regex pattern(
      R"(^\s*static\s+(?!const\b|constexpr\b|inline\b|thread_local\b)[^;{=]*?\b([A-Za-z_]\w*)\s*(;|=|\{|\(.*\)\s*;\s*$))");
  return pattern;
}

std::set<std::string> staticStateOf(const fs::path& root) {
  std::set<std::string> found;
  for (const char* top : {"Quendrile", "platform"}) {
    for (const auto& entry : fs::recursive_directory_iterator(root / top)) {
      if (!entry.is_regular_file() || entry.path().extension() != ".cpp") continue;
      const fs::path relative = fs::relative(entry.path(), root);
      bool support = false;
      for (const auto& part : relative) {
        for (const char* folder : {"tests", "testing", "fake", "bench", "fuzz"}) {
          support = support || part == folder;
        }
      }
      if (support) continue;
      for (const std::string& line : lines(entry.path())) {
        std::smatch match;
        if (std::regex_search(line, match, staticVariable())) {
          found.insert(relative.generic_string() + ":" + match[1].str());
        }
      }
    }
  }
  return found;
}

TEST(TreeShape, TheStaticPatternFindsVariablesAndNotFunctions) {
  const std::pair<const char*, bool> cases[] = {
      {"  static dispatch::Guarded<Providers> shared;", true},
      {"  static Guarded<SharedMaps> slot(std::make_shared<const Maps>());", true},
      {"  static std::function<Options()> installed;", true},
      {"static int counter = 0;", true},
      {"  static std::once_flag once;", true},
      {"  static const auto record = make();", false},
      {"  static constexpr int kLimit = 3;", false},
      {"static void helper(int value) {", false},
      {"static std::optional<Combo> parse(std::string_view text,", false},
      {"  static thread_local int slot;", false},
      {"  // static mutable words in a comment", false},
  };
  for (const auto& [line, variable] : cases) {
    EXPECT_EQ(std::regex_search(std::string(line), staticVariable()), variable) << line;
  }
}

// What stays process-wide, each with its reason. Anything new fails here: state belongs to the
// object that owns it (docs/patterns.md).
const std::set<std::string> kAllowedStaticState = {
    // The queues: the global queues, the wait machinery of sync and the system clock.
    "platform/dispatch/src/main_queue.cpp:queues",
    "platform/dispatch/src/queue.cpp:mutex",
    "platform/dispatch/src/queue.cpp:condition",
    "platform/dispatch/src/clock.cpp:clock",
    // Xlib's error handler is process-wide by Xlib's own design.
    "platform/desktop/linux/x11_connection.cpp:map",
    "platform/desktop/linux/x11_connection.cpp:once",
    // whisper.cpp's log callback is process-wide by whisper.cpp's own design; it is set once.
    "Quendrile/dictation/engines/src/whisper_recognizer.cpp:routed",
    // Main-thread render cache of the tray glyphs and the voice bar's display options source.
    "Quendrile/desktop/status/src/status_glyph.cpp:caches",
    "Quendrile/desktop/hud/src/hud.cpp:installed",
};

TEST(TreeShape, StaticMutableStateIsOnlyTheListedOnes) {
  const std::string source = environment("QUENDRILE_SOURCE_DIR");
  ASSERT_FALSE(source.empty());
  const std::set<std::string> found = staticStateOf(source);
  ASSERT_FALSE(found.empty()) << "nothing found under " << source << ": the scan is broken";
  for (const std::string& name : found) {
    EXPECT_TRUE(kAllowedStaticState.count(name)) << name << " is process-wide mutable state";
  }
  // A listed entry that went away leaves the list too.
  for (const std::string& name : kAllowedStaticState) {
    EXPECT_TRUE(found.count(name)) << name << " is gone";
  }
}

}  // namespace
