// quendrile-qwen-helper-scripted: the Qwen speech helper over the scripted runner, for tests
// of the helper, its transport and the engine; never installed.
#include <unistd.h>

#include "helpers/qwen/helper_loop.h"
#include "helpers/qwen/scripted_runner.h"

int main(int argc, char** argv) {
  using namespace quendrile::qwen;
  const int frames = prepareFrameOutput();
  if (frames < 0) return 0;
  if (argc == 2) {
    try {
      const RunnerScript script = RunnerScript::read(argv[1]);
      if (script.raw) return runRawScript(*script.raw, STDIN_FILENO, frames);
    } catch (...) {
      // An unreadable script fails the runner's load below, as a bad model folder would.
    }
  }
  ScriptedRunner runner;
  return serveHelper(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc), STDIN_FILENO,
                     frames, runner);
}
