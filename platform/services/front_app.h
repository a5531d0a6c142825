// The front application: which application will receive dictated text (its identifier) and
// its display name. Backends read the desktop; the choice rules are shared here.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quendrile::platform {

class FrontAppProvider {
 public:
  virtual ~FrontAppProvider() = default;
  // The identifier of the application in front, other than this one; empty when none. Any thread.
  virtual std::string frontmost() = 0;
  // A display name for an identifier; the identifier itself when nothing better is known.
  virtual std::string displayName(const std::string& appId) = 0;
};

// One running application as the desktop lists it.
struct RunningApp {
  std::optional<std::string> appId;
  std::optional<std::string> name;  // in the user's language
  bool regular = true;              // an ordinary application with a window in the task switcher
};

// A name of an installed application: absent, a text, or something else.
struct NameEntry {
  bool present = false;
  std::optional<std::string> text;  // set when the entry is a text
};

// What the front-application rules read of the desktop.
class Workspace {
 public:
  virtual ~Workspace() = default;
  virtual std::optional<std::string> ownAppId() = 0;
  // Running applications in the desktop's own order.
  virtual std::vector<RunningApp> runningApps() = 0;
  virtual std::optional<RunningApp> frontmostApp() = 0;
  // Whether an application with this identifier is installed.
  virtual bool isInstalled(const std::string& appId) = 0;
  // The installed application's display name (what launchers show).
  virtual NameEntry displayName(const std::string& appId) = 0;
  // Its plain name, asked when the display name is absent or not a text.
  virtual NameEntry plainName(const std::string& appId) = 0;
};

// The front-application rules over a workspace: the frontmost application unless it is this
// one (or has no identifier), else the first other regular running application; names from the
// running application, then the installed application's display name or plain name, then the
// identifier.
class WorkspaceFrontApp final : public FrontAppProvider {
 public:
  explicit WorkspaceFrontApp(std::shared_ptr<Workspace> workspace);
  std::string frontmost() override;
  std::string displayName(const std::string& appId) override;

 private:
  std::shared_ptr<Workspace> workspace_;
};

}  // namespace quendrile::platform
