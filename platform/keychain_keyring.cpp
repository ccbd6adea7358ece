/*
 * Stores, reads and deletes strings in the system keyring under one service name through
 * QtKeychain jobs. Each method puts its job on the heap under a unique_ptr, lets run start it and
 * wait for finished, then turns the job's error into the result: silence for keyringTimeout or any
 * other error throws CloudError with code "keyring".
 */
#include "platform/keychain_keyring.h"

#include <QCoroSignal>
#include <chrono>
#include <qt6keychain/keychain.h>

#include "platform/cloud_error.h"

namespace velorin::platform {

namespace {

// A keyring that never answers (a locked wallet with no prompt) must not hold start-up.
constexpr std::chrono::seconds keyringTimeout{30};

QCoro::Task<bool> run(QKeychain::Job* job) {
    // The caller's unique_ptr owns the job, so it must not delete itself on finishing; its error
    // and text are read after the signal.
    job->setAutoDelete(false);
    job->start();
    auto finished = co_await qCoro(job, &QKeychain::Job::finished, keyringTimeout);
    // False when finished did not arrive within keyringTimeout.
    co_return finished.has_value();
}

}  // namespace

KeychainKeyring::KeychainKeyring(QString service) : _service(std::move(service)) {}

QCoro::Task<std::optional<QString>> KeychainKeyring::read(QString key) {
    std::unique_ptr<QKeychain::ReadPasswordJob> job(new QKeychain::ReadPasswordJob(_service));
    job->setKey(key);
    if (!co_await run(job.get())) throw CloudError(QStringLiteral("keyring"), "keyring did not answer");
    // A missing entry is an ordinary answer, not a failure.
    if (job->error() == QKeychain::EntryNotFound) co_return std::nullopt;
    if (job->error() != QKeychain::NoError)
        throw CloudError(QStringLiteral("keyring"), job->errorString().toStdString());
    co_return std::optional<QString>(job->textData());
}

QCoro::Task<void> KeychainKeyring::write(QString key, QString value) {
    std::unique_ptr<QKeychain::WritePasswordJob> job(new QKeychain::WritePasswordJob(_service));
    job->setKey(key);
    job->setTextData(value);
    if (!co_await run(job.get())) throw CloudError(QStringLiteral("keyring"), "keyring did not answer");
    if (job->error() != QKeychain::NoError)
        throw CloudError(QStringLiteral("keyring"), job->errorString().toStdString());
}

QCoro::Task<void> KeychainKeyring::remove(QString key) {
    std::unique_ptr<QKeychain::DeletePasswordJob> job(new QKeychain::DeletePasswordJob(_service));
    job->setKey(key);
    if (!co_await run(job.get())) throw CloudError(QStringLiteral("keyring"), "keyring did not answer");
    // Removing a key that is not there counts as done, so a repeated remove does not throw.
    if (job->error() != QKeychain::NoError && job->error() != QKeychain::EntryNotFound)
        throw CloudError(QStringLiteral("keyring"), job->errorString().toStdString());
}

}  // namespace velorin::platform
