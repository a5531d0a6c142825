// Where the main window gets its content: the interface library's root widget. The library
// is loaded at run time and exports one C function,
//
//   extern "C" QWidget* quendrile_interface_root(void* interfaceEnd, QWidget* parent);
//
// which builds the root widget over the interface's end of the messenger (a
// quendrile::channel::MessengerEnd*). Until the library exists the window stays an empty frame.
#pragma once

#include <QWidget>
#include <filesystem>
#include <functional>
#include <string>

#include "platform/channel/messenger.h"

namespace quendrile::app {

// Builds the interface's root widget as a child of `parent`; nullptr when it cannot.
using RootWidgetFactory =
    std::function<QWidget*(channel::MessengerEnd& interfaceEnd, QWidget* parent)>;

inline constexpr const char* rootWidgetSymbol = "quendrile_interface_root";

// $QUENDRILE_INTERFACE_LIBRARY when set, else libApp.so in <prefix>/lib/quendrile for an
// executable in <prefix>/bin.
std::filesystem::path interfaceLibraryPath();

// Opens the library at `path` (kept loaded for the life of the process) and answers its
// factory; an empty factory, with the reason in `why`, when the file or its function is
// missing.
RootWidgetFactory loadRootWidgetFactory(const std::filesystem::path& path, std::string& why);

}  // namespace quendrile::app
