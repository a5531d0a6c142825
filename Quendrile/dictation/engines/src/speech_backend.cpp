#include "Quendrile/dictation/engines/speech_backend.h"

#include <dlfcn.h>
#include <ggml-backend.h>
// The device's interface: the CPU device's constructor of backends is wrapped below. whisper.cpp
// makes its CPU backend itself and never hands it out, so this is the one place where a
// recognition can ask the backend to stop inside a graph (whisper's own abort callback is asked
// only between two encoder or decoder passes, which on a CPU are seconds apart).
#include <ggml-backend-impl.h>

#include <cstring>
#include <filesystem>

namespace quendrile::dictation::speech_backend {
namespace {

thread_local StopScope::Test currentTest = nullptr;
thread_local void* currentData = nullptr;

// Asked by the CPU backend on the thread that runs the graph, which is the caller's.
bool askCurrentRecognition(void*) { return currentTest != nullptr && currentTest(currentData); }

using InitBackend = ggml_backend_t (*)(ggml_backend_dev_t, const char*);
InitBackend makeBackend = nullptr;
ggml_backend_set_abort_callback_t setAbortCallback = nullptr;

ggml_backend_t makeStoppableBackend(ggml_backend_dev_t device, const char* params) {
  ggml_backend_t backend = makeBackend(device, params);
  if (backend != nullptr) setAbortCallback(backend, askCurrentRecognition, nullptr);
  return backend;
}

std::string fileHolding(const void* address) {
  Dl_info info{};
  if (address == nullptr || dladdr(address, &info) == 0 || info.dli_fname == nullptr) return {};
  return info.dli_fname;
}

std::optional<CpuBackend> loadOnce() {
  if (ggml_backend_dev_by_type(GGML_BACKEND_DEVICE_TYPE_CPU) == nullptr) {
    const std::string folder = moduleFolder();
    if (!folder.empty()) ggml_backend_load_all_from_path(folder.c_str());
  }
  ggml_backend_dev_t device = ggml_backend_dev_by_type(GGML_BACKEND_DEVICE_TYPE_CPU);
  if (device == nullptr) return std::nullopt;
  ggml_backend_reg_t reg = ggml_backend_dev_backend_reg(device);

  setAbortCallback = reinterpret_cast<ggml_backend_set_abort_callback_t>(
      ggml_backend_reg_get_proc_address(reg, "ggml_backend_set_abort_callback"));
  if (setAbortCallback != nullptr && device->iface.init_backend != nullptr) {
    makeBackend = device->iface.init_backend;
    device->iface.init_backend = makeStoppableBackend;
  }

  CpuBackend cpu;
  cpu.module = fileHolding(reg);
  auto features = reinterpret_cast<ggml_backend_get_features_t>(
      ggml_backend_reg_get_proc_address(reg, "ggml_backend_get_features"));
  for (auto* f = features ? features(reg) : nullptr; f != nullptr && f->name != nullptr; ++f) {
    if (f->value != nullptr && std::strcmp(f->value, "1") == 0) cpu.features.emplace_back(f->name);
  }
  return cpu;
}

}  // namespace

std::string moduleFolder() {
  // Looked up by name: the address of an imported function taken in a program can be the
  // program's own call stub, which lies in the program and not in the library.
  const std::string library = fileHolding(dlsym(RTLD_DEFAULT, "ggml_backend_load_all_from_path"));
  if (library.empty()) return {};
  return std::filesystem::path(library).parent_path().string();
}

const std::optional<CpuBackend>& load() {
  static const std::optional<CpuBackend> loaded = loadOnce();
  return loaded;
}

StopScope::StopScope(Test stop, void* data)
    : previousTest_(currentTest), previousData_(currentData) {
  currentTest = stop;
  currentData = data;
}

StopScope::~StopScope() {
  currentTest = previousTest_;
  currentData = previousData_;
}

}  // namespace quendrile::dictation::speech_backend
