/*
 * Looks installed applications up by identifier or window class in a snapshot of the application
 * folders held in memory. Both lookups go through current(), which compares the recorded folder
 * times under the mutex and rebuilds the snapshot when one differs. A rebuild walks the folders
 * from most to least important, so the first usable entry for an id wins, and fills the class map
 * in a second pass, once the entries' noDisplay flags are known. A published snapshot is const and
 * shared, so a lookup searches its own reference after the lock is released.
 */
#include "platform/services/linux/desktop_entry_index.h"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <map>
#include <set>
#include <utility>

namespace quendrile::platform::xdg {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kSuffix = ".desktop";

// An absent folder gives nothing, which differs from any time, so a root that appears or vanishes
// later makes the snapshot stale.
std::optional<fs::file_time_type> modified(const fs::path& folder) {
  std::error_code error;
  if (!fs::is_directory(folder, error)) return std::nullopt;
  const auto time = fs::last_write_time(folder, error);
  if (error) return std::nullopt;
  return time;
}

std::optional<std::string> readSmallFile(const fs::path& path) {
  std::error_code error;
  if (!fs::is_regular_file(path, error)) return std::nullopt;
  const std::uintmax_t size = fs::file_size(path, error);
  // Checked before the buffer is allocated, so an oversized file costs no memory.
  if (error || size > DesktopEntryIndex::kMaxFileBytes) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string text(static_cast<std::size_t>(size), '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  // The file may have shrunk since its size was taken; cutting to the count read keeps the zero
  // padding away from the parser.
  text.resize(static_cast<std::size_t>(in.gcount()));
  return text;
}

}  // namespace

struct DesktopEntryIndex::Snapshot {
  // Every folder read (the roots, present or not, and their subfolders) with its time then.
  std::vector<std::pair<fs::path, std::optional<fs::file_time_type>>> stamps;
  std::map<std::string, ApplicationEntry, std::less<>> byAppId;
  std::map<std::string, std::string, std::less<>> byWmClass;  // StartupWMClass -> appId
  std::map<std::string, std::string, std::less<>> byLowerId;  // lower-case appId -> appId
  // A folder changed so shortly before it was read that a later change could leave its time
  // as it is (file times move in coarse steps): the next look reads the folders again.
  bool racy = false;

  bool stale() const {
    return racy || std::any_of(stamps.begin(), stamps.end(), [](const auto& stamp) {
             return modified(stamp.first) != stamp.second;
           });
  }
};

std::string desktopFileId(const fs::path& relative) {
  std::string id;
  for (const fs::path& part : relative) {
    if (!id.empty()) id += '-';
    id += part.string();
  }
  return id;
}

std::vector<fs::path> applicationFolders(const Environment& environment) {
  std::vector<fs::path> folders;
  const auto add = [&](const fs::path& base) {
    if (!base.is_absolute()) return;
    const fs::path folder = (base / "applications").lexically_normal();
    // A folder listed twice keeps its first, more important place; normalising beforehand lets
    // /usr/./share and /usr/share count as one.
    if (std::find(folders.begin(), folders.end(), folder) == folders.end()) {
      folders.push_back(folder);
    }
  };
  const auto dataHome = environment("XDG_DATA_HOME");
  if (dataHome && !dataHome->empty()) {
    add(*dataHome);
  } else if (const auto home = environment("HOME"); home && !home->empty()) {
    add(fs::path(*home) / ".local" / "share");
  }
  std::string dirs = environment("XDG_DATA_DIRS").value_or("");
  if (dirs.empty()) dirs = "/usr/local/share:/usr/share";
  std::string_view rest = dirs;
  while (!rest.empty()) {
    // A missing colon means the rest is the last item. "/a::/b" adds /a, skips the empty item at
    // colon 0, then adds /b; both clamps keep the last step from running past the end.
    const std::size_t colon = std::min(rest.find(':'), rest.size());
    if (colon > 0) add(fs::path(rest.substr(0, colon)));
    rest.remove_prefix(std::min(colon + 1, rest.size()));
  }
  return folders;
}

DesktopEntryIndex::DesktopEntryIndex(std::vector<fs::path> folders,
                                     std::vector<std::string> locales)
    : folders_(std::move(folders)), locales_(std::move(locales)) {}

std::shared_ptr<DesktopEntryIndex> DesktopEntryIndex::standard() {
  return std::make_shared<DesktopEntryIndex>(applicationFolders(processEnvironment),
                                             localeVariants(processEnvironment));
}

std::shared_ptr<const DesktopEntryIndex::Snapshot> DesktopEntryIndex::current() {
  std::lock_guard lock(mutex_);
  if (snapshot_ && !snapshot_->stale()) return snapshot_;

  auto next = std::make_shared<Snapshot>();
  // Taken before the first folder time, so a folder modified during the walk is stamped later than
  // readAt and counts as racy.
  const fs::file_time_type readAt = fs::file_time_type::clock::now();
  std::set<std::string, std::less<>> taken;  // ids decided by a more important folder
  std::vector<std::string> readOrder;        // ids in folder order, then name order
  for (const fs::path& root : folders_) {
    // The time is taken before the folder is listed: a file added during the walk then leaves a
    // time newer than the stamp, and the next lookup reads again.
    next->stamps.emplace_back(root, modified(root));
    if (!next->stamps.back().second) continue;
    // The files of this folder, sorted so that a name read twice resolves the same way.
    std::vector<std::pair<std::string, fs::path>> files;
    std::error_code error;
    fs::recursive_directory_iterator walk(root, fs::directory_options::skip_permission_denied,
                                          error);
    for (; !error && walk != fs::recursive_directory_iterator(); walk.increment(error)) {
      const fs::directory_entry& item = *walk;
      std::error_code typeError;
      if (item.is_directory(typeError)) {
        // Entries directly in the root have depth 0, so with a limit of 8 a folder at depth 7 is
        // not entered (7 + 1 >= 8).
        if (item.is_symlink(typeError) || walk.depth() + 1 >= kMaxDepth) {
          walk.disable_recursion_pending();
        } else {
          next->stamps.emplace_back(item.path(), modified(item.path()));
        }
        continue;
      }
      const std::string name = item.path().filename().string();
      if (name.size() <= kSuffix.size() || !name.ends_with(kSuffix)) continue;
      if (files.size() >= kMaxEntries) break;
      files.emplace_back(desktopFileId(item.path().lexically_relative(root)), item.path());
    }
    std::sort(files.begin(), files.end());

    for (const auto& [fileId, path] : files) {
      // The cap on `files` holds for one folder; this one holds for the applications kept over the
      // whole list of folders.
      if (readOrder.size() >= kMaxEntries) break;
      if (taken.count(fileId)) continue;
      const auto text = readSmallFile(path);
      if (!text) continue;
      const DesktopEntry entry = DesktopEntry::parse(*text);
      // A file that is unreadable, too large or not an application leaves its id unclaimed, so a
      // less important folder can still supply it.
      if (!entry.valid() || entry.value("Type") != "Application") continue;
      // Must come before the Hidden test: a hidden entry claims its id and so suppresses the same
      // id in later folders.
      taken.insert(fileId);
      if (entry.flag("Hidden")) continue;  // deleted as far as the user is concerned
      ApplicationEntry app;
      app.appId = fileId.substr(0, fileId.size() - kSuffix.size());
      app.path = path;
      app.name = entry.value("Name");
      app.localisedName = entry.localised("Name", locales_);
      app.startupWmClass = entry.value("StartupWMClass");
      app.noDisplay = entry.flag("NoDisplay");
      // Identifiers that differ only in case share a key here, and try_emplace keeps the first one
      // read.
      next->byLowerId.try_emplace(asciiLower(app.appId), app.appId);
      readOrder.push_back(app.appId);
      // `app` is moved from here, so the uses of appId above have to come first.
      next->byAppId.emplace(app.appId, std::move(app));
    }
  }
  // A class claimed by several entries goes to the first one read, unless a later one is
  // shown in menus and the first is not.
  for (const std::string& appId : readOrder) {
    const ApplicationEntry& app = next->byAppId.at(appId);
    if (!app.startupWmClass || app.startupWmClass->empty()) continue;
    auto [it, inserted] = next->byWmClass.try_emplace(*app.startupWmClass, appId);
    // With A (NoDisplay), B and C claiming one class in that order, A is entered, B replaces it,
    // and C changes nothing because B is shown.
    if (!inserted && next->byAppId.find(it->second)->second.noDisplay && !app.noDisplay) {
      it->second = appId;
    }
  }
  next->racy = std::any_of(next->stamps.begin(), next->stamps.end(), [&](const auto& stamp) {
    // A folder changed 1.5 seconds before readAt is racy, one changed 3 seconds before is not.
    // While a stamp is that recent, further lookups rebuild.
    return stamp.second && *stamp.second + std::chrono::seconds(2) > readAt;
  });
  // Lookups still holding the previous snapshot keep it alive until they finish.
  snapshot_ = std::move(next);
  return snapshot_;
}

std::optional<ApplicationEntry> DesktopEntryIndex::find(std::string_view appId) {
  const auto snapshot = current();
  const auto it = snapshot->byAppId.find(appId);
  if (it == snapshot->byAppId.end()) return std::nullopt;
  return it->second;
}

std::optional<ApplicationEntry> DesktopEntryIndex::forWindowClass(std::string_view instanceName,
                                                                  std::string_view className) {
  const auto snapshot = current();
  // at() finds its id: both secondary maps hold only ids that were also put into byAppId.
  const auto entry = [&](const std::string& appId) { return snapshot->byAppId.at(appId); };
  for (const std::string_view name : {className, instanceName}) {
    if (name.empty()) continue;
    if (const auto it = snapshot->byWmClass.find(name); it != snapshot->byWmClass.end()) {
      return entry(it->second);
    }
  }
  // Runs only after neither name matched a StartupWMClass, so a declared class beats a similar
  // identifier. The class lookup above is case-sensitive, this one is not.
  for (const std::string_view name : {className, instanceName}) {
    if (name.empty()) continue;
    if (const auto it = snapshot->byLowerId.find(asciiLower(name));
        it != snapshot->byLowerId.end()) {
      return entry(it->second);
    }
  }
  return std::nullopt;
}

}  // namespace quendrile::platform::xdg
