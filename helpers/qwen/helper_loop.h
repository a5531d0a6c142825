// The Qwen speech helper's whole behaviour as a function of its arguments, its input and
// output descriptors and a model runner, so tests drive it without a process of its own.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "helpers/qwen/model_runner.h"

namespace quendrile::qwen {

// Serves requests until the input ends or a frame is unreadable or refused (see README).
// `arguments` excludes the program name. Answers the exit status, always 0.
int serveHelper(const std::vector<std::string>& arguments, int input, int output,
                ModelRunner& runner);

// Whether a transcription of `sampleCount` samples covers the audio: the last segment's end
// plus 0.1 s reaches the audio's length and the token limit was not reached.
bool isComplete(const Generation& generation, std::size_t sampleCount);

// The process set-up of a helper program: SIGPIPE ignored, standard output copied to a
// private close-on-exec descriptor for the frames (answered; -1 when that fails) and standard
// output and error pointed at the null device, so nothing a runner or library prints reaches
// the frames.
int prepareFrameOutput();

// A helper program's main: prepareFrameOutput, then serveHelper on standard input.
int runHelperProgram(int argc, char** argv, ModelRunner& runner);

}  // namespace quendrile::qwen
