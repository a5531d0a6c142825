// quendrile-qwen-helper: the Qwen speech helper program the application starts with the model
// folder as its only argument.
#include <stdexcept>

#include "helpers/qwen/helper_loop.h"

#ifndef QUENDRILE_QWEN_RUNNER
#define QUENDRILE_QWEN_RUNNER "none"
#endif

namespace {

// The runner of a build without one: the pinned model files are 4-bit MLX weights that no
// runner available on Linux loads, so every load fails and the helper answers "model_invalid".
class NoModelRunner final : public quendrile::qwen::ModelRunner {
 public:
  void load(const std::string&) override {
    throw std::runtime_error("no Qwen model runner in this build");
  }
  quendrile::qwen::Generation generate(std::span<const float>) override { return {}; }
};

}  // namespace

int main(int argc, char** argv) {
  static_assert(std::string_view(QUENDRILE_QWEN_RUNNER) == "none",
                "only the runner-less helper can be built on this platform");
  NoModelRunner runner;
  return quendrile::qwen::runHelperProgram(argc, argv, runner);
}
