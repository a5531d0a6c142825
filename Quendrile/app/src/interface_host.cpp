/*
 * Finds the interface's shared library, loads it and wraps its entry function as a factory for the
 * root widget. An environment variable takes precedence over the path under the install prefix. On
 * failure the factory is empty and `why` holds the reason.
 */
#include "Quendrile/app/interface_host.h"

#include <dlfcn.h>

#include <cstdlib>
#include <system_error>

#include "platform/process/running_program.h"

namespace quendrile::app {

std::filesystem::path interfaceLibraryPath() {
  // A variable that is set but empty counts as unset.
  if (const char* chosen = std::getenv("QUENDRILE_INTERFACE_LIBRARY"); chosen && *chosen) {
    return chosen;
  }
  const auto prefix = platform::process::installPrefix();
  if (prefix.empty()) return {};
  return prefix / "lib" / "quendrile" / "libApp.so";
}

RootWidgetFactory loadRootWidgetFactory(const std::filesystem::path& path, std::string& why) {
  if (path.empty() || !std::filesystem::exists(path)) {
    why = "no interface library at " + path.string();
    return {};
  }
  // RTLD_GLOBAL is not needed: the library finds the core's functions in this executable.
  void* library = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  // The dlerror text must be read before another dl call replaces it.
  if (!library) {
    const char* error = ::dlerror();
    why = error ? error : "the interface library could not be loaded";
    return {};
  }
  using Entry = QWidget* (*)(void*, QWidget*);
  auto entry = reinterpret_cast<Entry>(::dlsym(library, rootWidgetSymbol));
  if (!entry) {
    why = path.string() + " has no " + rootWidgetSymbol;
    ::dlclose(library);
    return {};
  }
  // The library stays open from here on, because the returned function calls code inside it.
  return [entry](channel::MessengerEnd& end, QWidget* parent) { return entry(&end, parent); };
}

}  // namespace quendrile::app
