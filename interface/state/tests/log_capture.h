// Collects the Qt log lines written while it lives.
#pragma once

#include <QString>
#include <QtGlobal>
#include <string>
#include <vector>

namespace quendrile::ui::state::testing {

// Swaps in its own Qt message handler and restores the previous one when destroyed. The lines are
// static because Qt takes a plain function; they outlast the object until the next one clears
// them.
class LogCapture {
 public:
  LogCapture() {
    lines().clear();
    previous_ = qInstallMessageHandler(&LogCapture::collect);
  }
  ~LogCapture() { qInstallMessageHandler(previous_); }
  // A copy would put the previous handler back a second time.
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  static std::vector<std::string>& lines() {
    static std::vector<std::string> collected;
    return collected;
  }

 private:
  static void collect(QtMsgType, const QMessageLogContext&, const QString& message) {
    lines().push_back(message.toStdString());
  }
  QtMessageHandler previous_ = nullptr;
};

}  // namespace quendrile::ui::state::testing
