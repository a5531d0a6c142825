// Shows a file selected in the desktop's file manager through the freedesktop FileManager1
// service on the session bus.
#pragma once

#include <QDBusConnection>
#include <filesystem>
#include <functional>

namespace quendrile::app {

// Asks for `file` (its file:// address) to be shown and returns at once; `otherwise` runs
// on the calling thread's event loop when no file manager answered within `timeoutMs`.
void showInFileManager(const std::filesystem::path& file, std::function<void()> otherwise,
                       const QDBusConnection& bus = QDBusConnection::sessionBus(),
                       int timeoutMs = 5000);

}  // namespace quendrile::app
