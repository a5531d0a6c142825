// The interface's readers of its own files, fed any bytes as the file's content: a recording's
// session file through the start-up scan's read (and a session read back after it is written
// again must be the same), the marks file, and the account's session file. None may crash,
// hang or leak, whatever the nesting, size or encoding.
#include <stdlib.h>
#include <unistd.h>

#include <QString>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>

#include "interface/native/json_values.h"
#include "interface/state/account/auth_session.h"
#include "interface/state/account/session_file.h"
#include "interface/state/local_marks.h"
#include "interface/state/recording/recording_scan.h"

namespace {

namespace fs = std::filesystem;

// A folder of this run's own, on a memory file system where there is one, removed at exit.
const std::string& folder() {
  static char made[256];
  static const std::string path = [] {
    const fs::path base =
        fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
    std::snprintf(made, sizeof made, "%s", (base / "quendrile-files-fuzz-XXXXXX").c_str());
    if (::mkdtemp(made) == nullptr) std::abort();
    fs::create_directories(std::string(made) + "/recordings/rec-fuzz");
    std::atexit([] { fs::remove_all(made); });
    return std::string(made);
  }();
  return path;
}

void put(const std::string& path, const std::uint8_t* data, std::size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  if (!out.flush()) std::abort();
}

void recordingSession(const std::uint8_t* data, std::size_t size) {
  using quendrile::ui::state::LocalRecording;
  put(folder() + "/recordings/rec-fuzz/session.json", data, size);
  quendrile::ui::state::RecordingFiles files;
  LocalRecording read;
  try {
    read = quendrile::ui::state::readSession(folder() + "/recordings", "rec-fuzz", files);
  } catch (const std::exception&) {
    return;
  }
  // What the scan accepts is written and read back unchanged.
  const LocalRecording again =
      LocalRecording::fromJson(quendrile::native::valueFromJsonText(read.toJsonText()));
  if (!(again == read)) std::abort();
}

void marks(const std::uint8_t* data, std::size_t size) {
  const std::string path = folder() + "/marks.json";
  put(path, data, size);
  const quendrile::ui::state::FileLocalMarks file(QString::fromStdString(path));
  (void)file.read();
}

void accountSession(const std::uint8_t* data, std::size_t size) {
  const std::string path = folder() + "/session.json";
  put(path, data, size);
  if (const auto object = quendrile::account::readSessionFileObject(path)) {
    (void)quendrile::account::AuthSession::fromJson(*object);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  recordingSession(data, size);
  marks(data, size);
  accountSession(data, size);
  return 0;
}
