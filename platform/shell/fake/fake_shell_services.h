// Scriptable links, file panels, relaunch and launch-at-login for tests.
#pragma once

#include <deque>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/shell/shell_services.h"

namespace quendrile::platform::fake {

class FakeUrlOpener final : public UrlOpener {
 public:
  bool succeeds = true;
  std::vector<std::string> opened;  // every address asked for
  // Plays the browser: called with each address the desktop accepted.
  std::function<void(const std::string&)> onOpen;
  bool open(const std::string& address) override {
    opened.push_back(address);
    if (succeeds && onOpen) onOpen(address);
    return succeeds;
  }
};

// Panels stay open until the test closes them with `choose` or `cancel`.
class FakeFilePanels final : public FilePanels {
 public:
  struct Shown {
    bool save = false;
    std::string name;  // the proposed name of a save panel
  };
  std::vector<Shown> shown;

  void chooseSaveLocation(const std::string& name, Done done) override {
    shown.push_back({true, name});
    open_.push_back(std::move(done));
  }
  void chooseFileToOpen(Done done) override {
    shown.push_back({false, {}});
    open_.push_back(std::move(done));
  }
  bool isOpen() const { return !open_.empty(); }
  // Closes the oldest open panel with OK and this file.
  void choose(const std::filesystem::path& file) { close(file); }
  void cancel() { close(std::nullopt); }

 private:
  void close(std::optional<std::filesystem::path> file) {
    auto done = std::move(open_.front());
    open_.pop_front();
    done(std::move(file));
  }
  std::deque<Done> open_;
};

class FakeRelauncher final : public Relauncher {
 public:
  std::optional<std::string> failure;  // set: the start fails with this reason
  int starts = 0;
  bool startNewInstance(std::string& reason) override {
    ++starts;
    if (failure) reason = *failure;
    return !failure;
  }
};

class FakeLaunchAtLogin final : public LaunchAtLogin {
 public:
  std::optional<bool> state;
  bool answers = true;  // false: the state cannot be told
  std::vector<std::string> calls;
  std::optional<bool> set(bool enabled) override {
    calls.push_back(enabled ? "set true" : "set false");
    state = enabled;
    return answers ? state : std::nullopt;
  }
  std::optional<bool> isEnabled() override {
    calls.push_back("isEnabled");
    return answers ? state : std::nullopt;
  }
  void healIfStale() override { calls.push_back("heal"); }
  std::optional<std::string> refused;
  std::optional<std::string> refusal() override { return refused; }
};

}  // namespace quendrile::platform::fake
