// The credential store over QtKeychain (the desktop's secret service through libsecret or
// KWallet), with its insecure plain-file fallback switched off. When the desktop offers no
// secret service, secrets stay in this object's memory for the rest of the run: one log
// line says so, and nothing is written in the clear.
#pragma once

#include <QString>
#include <map>
#include <memory>
#include <string>

#include "platform/credentials/credential_store.h"
#include "platform/log/log_sink.h"

namespace quendrile::platform {

class KeychainCredentialStore final : public CredentialStore {
 public:
  // `service` names the application's entries in the secret service. Needs a Qt event loop on
  // the calling thread.
  explicit KeychainCredentialStore(QString service, LogSink log = standardErrorLog());

  void read(const std::string& key, ReadDone done) override;
  void write(const std::string& key, const std::string& secret, WriteDone done) override;
  void remove(const std::string& key, RemoveDone done) override;

  // The secret service failed once: this run keeps its secrets in memory.
  bool inMemory() const;

  // What the answers of running jobs still reach after the store is gone.
  struct Shared {
    QString service;
    LogSink log;
    bool inMemory = false;
    std::map<std::string, std::string> memory;
    // Keeps secrets in memory from now on; the first time leaves one log line.
    void fallBack(const QString& reason);
  };

 private:
  std::shared_ptr<Shared> shared_;
};

}  // namespace quendrile::platform
