// ggml's compute backend for whisper.cpp: the CPU backend built for this processor, loaded
// once per process from the folder that holds the ggml library, whose graph computations ask
// the recognition running on the calling thread whether to stop between two graph nodes.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace quendrile::dictation::speech_backend {

struct CpuBackend {
  std::string module;                 // the file the CPU backend was loaded from
  std::vector<std::string> features;  // instruction sets it was built for ("AVX2", "AVX512", …)
};

// Loads the backends the first time (later calls answer the same); nothing when no CPU
// backend could be loaded, in which case no model loads either.
const std::optional<CpuBackend>& load();

// The folder the backend modules are looked for in: the one holding the ggml library.
std::string moduleFolder();

// While one lives, a graph computation whisper runs on this thread stops once `stop` answers
// true; `stop` is asked between graph nodes and must be cheap. Scopes nest.
class StopScope {
 public:
  using Test = bool (*)(void* data);
  StopScope(Test stop, void* data);
  ~StopScope();
  StopScope(const StopScope&) = delete;
  StopScope& operator=(const StopScope&) = delete;

 private:
  Test previousTest_;
  void* previousData_;
};

}  // namespace quendrile::dictation::speech_backend
