/*
 * Reads, writes and removes secrets through one QtKeychain job per call, until an error shows that
 * the secret service cannot be used. From then on the inMemory flag sends calls straight to a map
 * and no new job is started; nothing here clears the flag again. The flag, the map and the log
 * sink live in a shared state that each job's handler holds too, so an answer can still arrive
 * after the store is destroyed.
 */
#include "platform/credentials/linux/keychain_credential_store.h"

#include <qt6keychain/keychain.h>

#include <utility>

namespace quendrile::platform {

namespace {

// Errors that say the secret service cannot keep secrets for this run, as opposed to an entry
// that does not exist.
bool serviceMissing(QKeychain::Error error) {
  // Works by exclusion: AccessDenied or NoBackendAvailable count as a missing service just as an
  // unknown error does.
  return error != QKeychain::NoError && error != QKeychain::EntryNotFound;
}

template <class Job>
Job* makeJob(const QString& service, const std::string& key) {
  auto* job = new Job(service);
  // The job deletes itself once it has finished, so callers start it and never delete it.
  job->setAutoDelete(true);
  job->setInsecureFallback(false);
  job->setKey(QString::fromStdString(key));
  return job;
}

}  // namespace

void KeychainCredentialStore::Shared::fallBack(const QString& reason) {
  // Several jobs can be under way when the service fails, and each may end up here; only the first
  // logs.
  if (inMemory) return;
  inMemory = true;
  if (log) {
    log("[quendrile] no secret service (" + reason.toStdString() +
        "): the account's tokens stay in memory for this run");
  }
}

KeychainCredentialStore::KeychainCredentialStore(QString service, LogSink log)
    : shared_(std::make_shared<Shared>()) {
  shared_->service = std::move(service);
  shared_->log = std::move(log);
}

bool KeychainCredentialStore::inMemory() const { return shared_->inMemory; }

void KeychainCredentialStore::read(const std::string& key, ReadDone done) {
  // Captures the shared state and a copy of the key, because the job's handler runs it after read
  // has returned.
  const auto fromMemory = [shared = shared_, key]() -> std::optional<std::string> {
    const auto found = shared->memory.find(key);
    if (found == shared->memory.end()) return std::nullopt;
    return found->second;
  };
  if (shared_->inMemory) {
    done(fromMemory());
    return;
  }
  auto* job = makeJob<QKeychain::ReadPasswordJob>(shared_->service, key);
  // The job is its own context object, so the connection lasts as long as the job and does not
  // depend on the store.
  QObject::connect(job, &QKeychain::Job::finished, job,
                   [shared = shared_, job, fromMemory, done = std::move(done)](QKeychain::Job*) {
                     const QKeychain::Error error = job->error();
                     if (error == QKeychain::NoError) {
                       done(job->textData().toStdString());
                       return;
                     }
                     if (serviceMissing(error)) shared->fallBack(job->errorString());
                     // Memory can hold the key even though this read began with a job: a write
                     // that failed in the meantime has put its secret there.
                     done(fromMemory());
                   });
  job->start();
}

void KeychainCredentialStore::write(const std::string& key, const std::string& secret,
                                    WriteDone done) {
  if (shared_->inMemory) {
    shared_->memory[key] = secret;
    done(true);
    return;
  }
  auto* job = makeJob<QKeychain::WritePasswordJob>(shared_->service, key);
  job->setTextData(QString::fromStdString(secret));
  QObject::connect(job, &QKeychain::Job::finished, job,
                   [shared = shared_, job, key, secret, done = std::move(done)](QKeychain::Job*) {
                     if (job->error() == QKeychain::NoError) {
                       shared->memory.erase(key);
                     } else {
                       // Unlike a read, a write falls back on any error, since the secret must be
                       // kept somewhere. That is why the answer below is true on both branches.
                       shared->fallBack(job->errorString());
                       shared->memory[key] = secret;
                     }
                     done(true);
                   });
  job->start();
}

void KeychainCredentialStore::remove(const std::string& key, RemoveDone done) {
  shared_->memory.erase(key);
  if (shared_->inMemory) {
    done();
    return;
  }
  auto* job = makeJob<QKeychain::DeletePasswordJob>(shared_->service, key);
  QObject::connect(
      job, &QKeychain::Job::finished, job,
      [shared = shared_, job, done = std::move(done)](QKeychain::Job*) {
        // An entry that is not found or could not be deleted leaves the store on the secret
        // service; other errors switch it to memory. The caller is answered in either case.
        if (serviceMissing(job->error()) && job->error() != QKeychain::CouldNotDeleteEntry) {
          shared->fallBack(job->errorString());
        }
        done();
      });
  job->start();
}

}  // namespace quendrile::platform
