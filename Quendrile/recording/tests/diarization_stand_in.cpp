// A stand-in for the diarization helper: what it does is the first word of the file
// "behaviour" in the models folder it is given. It writes its pid to "pid" in that folder.
//   valid        checks its standard input (a nameless 0600 regular file of 4 × N bytes of
//                samples within -1 ... 1) and answers one turn, else exits 1
//   answer       writes the file "answer" to standard output, exits 0
//   exit K       exits with status K
//   sleep        sleeps until killed
//   stubborn     writes "term" to the file "terminated" on SIGTERM, and sleeps on
//   memory M     touches M MiB, then sleeps
//   replace      renames the file named in "replacement" over the one named in "target",
//                then behaves as valid
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

int terminated = -1;

void onTerm(int) {
  if (terminated >= 0) (void)!::write(terminated, "term", 4);
}

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

[[noreturn]] void sleepForever() {
  for (;;) ::pause();
}

int answerValid(long long count) {
  struct stat status {};
  if (::fstat(0, &status) != 0 || !S_ISREG(status.st_mode) || (status.st_mode & 0777) != 0600 ||
      status.st_nlink != 0 || status.st_size != 4 * count) {
    return 1;
  }
  std::vector<float> samples(static_cast<std::size_t>(count));
  if (::pread(0, samples.data(), samples.size() * 4, 0) != static_cast<ssize_t>(4 * count)) {
    return 1;
  }
  for (float s : samples) {
    if (!std::isfinite(s) || s < -1 || s > 1) return 1;
  }
  const long long totalMs = (count + 15) / 16;
  std::printf(
      "{\"schema\":1,\"sampleRate\":16000,\"totalSamples\":%lld,\"turns\":[{\"startMs\":0,"
      "\"endMs\":%lld,\"speaker\":\"spk-1\"}]}",
      count, totalMs < 1000 ? totalMs : 1000);
  return std::fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4 || std::strcmp(argv[1], "--models") != 0) return 1;
  const std::string models = argv[2];
  const long long count = std::atoll(argv[3]);
  std::ofstream(models + "/pid") << ::getpid();
  std::istringstream behaviour(slurp(models + "/behaviour"));
  std::string word;
  behaviour >> word;
  if (word == "valid") return answerValid(count);
  if (word == "answer") {
    const std::string text = slurp(models + "/answer");
    std::fwrite(text.data(), 1, text.size(), stdout);
    return 0;
  }
  if (word == "exit") {
    int status = 1;
    behaviour >> status;
    return status;
  }
  if (word == "sleep") sleepForever();
  if (word == "stubborn") {
    terminated = ::open((models + "/terminated").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::signal(SIGTERM, onTerm);
    sleepForever();
  }
  if (word == "memory") {
    long long mebibytes = 0;
    behaviour >> mebibytes;
    std::vector<char> block(static_cast<std::size_t>(mebibytes) << 20, 1);
    for (std::size_t i = 0; i < block.size(); i += 4096) block[i] = static_cast<char>(i);
    sleepForever();
  }
  if (word == "replace") {
    if (std::rename(slurp(models + "/replacement").c_str(), slurp(models + "/target").c_str()) !=
        0) {
      return 1;
    }
    return answerValid(count);
  }
  return 1;
}
