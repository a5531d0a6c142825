// Shows a file to the user: selected in the desktop's file manager through the freedesktop
// FileManager1 service on the session bus, else its folder opened with the default handler.
#pragma once

#include <QDBusConnection>
#include <filesystem>
#include <functional>

namespace quendrile::app {

// Asks for `file` (its file:// address) to be shown and returns at once; `done` runs on the
// calling thread's event loop with whether a file manager answered within `timeoutMs`.
void showInFileManager(const std::filesystem::path& file, std::function<void(bool answered)> done,
                       const QDBusConnection& bus = QDBusConnection::sessionBus(),
                       int timeoutMs = 5000);

// The desktop's default opener ("xdg-open" found on PATH); empty when there is none.
std::filesystem::path defaultFolderOpener();

// Opens `folder` with `opener` and returns at once; `done` runs on the calling thread's event
// loop: false when the opener cannot start or exits with a failure (no handler for folders),
// true when it exits cleanly or still runs after `settleMs` (the handler it started runs on).
void openFolder(const std::filesystem::path& folder, std::function<void(bool opened)> done,
                const std::filesystem::path& opener = defaultFolderOpener(), int settleMs = 3000);

// `showInFileManager`, else `openFolder` of the file's folder with the default opener; `done`
// tells whether either worked.
void revealFile(const std::filesystem::path& file, std::function<void(bool shown)> done,
                const QDBusConnection& bus = QDBusConnection::sessionBus());

}  // namespace quendrile::app
