// The test program's handle on the fake core library: its path and its control object.
#pragma once

#include <dlfcn.h>

#include <QString>
#include <stdexcept>
#include <string>

#include "interface/native/tests/fake_core.h"

namespace quendrile::native::testing {

inline QString fakeCorePath() { return QStringLiteral(QUENDRILE_FAKE_CORE_PATH); }
inline std::string fakeCoreFile() { return QUENDRILE_FAKE_CORE_PATH; }

// The fake's control object, reset: no script, no calls, no counts.
inline FakeCore& freshFakeCore() {
  static FakeCore* core = [] {
    void* library = dlopen(QUENDRILE_FAKE_CORE_PATH, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) throw std::runtime_error(dlerror());
    auto control = reinterpret_cast<FakeCore* (*)()>(dlsym(library, "fake_core_control"));
    if (control == nullptr) throw std::runtime_error("fake_core_control is missing");
    return control();
  }();
  core->reset();
  return *core;
}

}  // namespace quendrile::native::testing
