// The links and file panels through Qt: the desktop's default handlers (xdg-open) and the
// platform's file dialogs, shown without blocking.
#pragma once

#include "platform/shell/shell_services.h"

namespace quendrile::platform {

class QtUrlOpener final : public UrlOpener {
 public:
  bool open(const std::string& address) override;
};

class QtFilePanels final : public FilePanels {
 public:
  void chooseSaveLocation(const std::string& name, Done done) override;
  void chooseFileToOpen(Done done) override;
};

}  // namespace quendrile::platform
