/*
 * Turns QtKeychain jobs into blocking calls: each read, write or delete starts a job, then runs a
 * local event loop until the job finishes or five seconds pass. Whether a platform store answers
 * is probed once and kept, and keychain calls do nothing without one. Built without keychain
 * support, every call reports that there is no store. The in-memory store keeps values in a hash
 * and refuses reads and writes when it was made unavailable.
 */
#include "client/core/SecretStore.h"

#include <QEventLoop>
#include <QTimer>

#ifdef VELMORA_HAVE_KEYCHAIN
#include <qt6keychain/keychain.h>
#endif

namespace {
constexpr int StoreWaitMs = 5000;

#ifdef VELMORA_HAVE_KEYCHAIN
// Runs a keychain job and waits for it; false when it did not finish in time.
bool runJob(QKeychain::Job& job) {
    QEventLoop loop;
    bool done = false;
    // A job that finishes inside start() sets done before the loop runs. Without the check, exec
    // would then wait out the whole timeout.
    QObject::connect(&job, &QKeychain::Job::finished, &loop, [&] {
        done = true;
        loop.quit();
    });
    QTimer::singleShot(StoreWaitMs, &loop, &QEventLoop::quit);
    job.start();
    if (!done) loop.exec();
    return done;
}
#endif
} // namespace

KeychainSecretStore::KeychainSecretStore(QString service) : m_service(std::move(service)) {}

bool KeychainSecretStore::available() {
#ifdef VELMORA_HAVE_KEYCHAIN
    // The probe's result is kept for the object's life, so a probe that timed out keeps the store
    // unavailable.
    if (!m_available) {
        // A read of a name nobody stores tells whether a store answers at all.
        QKeychain::ReadPasswordJob job(m_service);
        // The job is a local variable, so it must not delete itself after it finishes.
        job.setAutoDelete(false);
        job.setKey(QStringLiteral("velmora-probe"));
        const bool finished = runJob(job);
        m_available =
            finished && (job.error() == QKeychain::NoError || job.error() == QKeychain::EntryNotFound);
    }
    return *m_available;
#else
    return false;
#endif
}

std::optional<QString> KeychainSecretStore::read(const QString& account) {
#ifdef VELMORA_HAVE_KEYCHAIN
    if (!available()) return std::nullopt;
    QKeychain::ReadPasswordJob job(m_service);
    job.setAutoDelete(false);
    job.setKey(account);
    // A missing entry, an error or a timeout all give nullopt.
    if (!runJob(job) || job.error() != QKeychain::NoError) return std::nullopt;
    return job.textData();
#else
    Q_UNUSED(account);
    return std::nullopt;
#endif
}

bool KeychainSecretStore::write(const QString& account, const QString& secret) {
#ifdef VELMORA_HAVE_KEYCHAIN
    if (!available()) return false;
    QKeychain::WritePasswordJob job(m_service);
    job.setAutoDelete(false);
    job.setKey(account);
    job.setTextData(secret);
    return runJob(job) && job.error() == QKeychain::NoError;
#else
    Q_UNUSED(account);
    Q_UNUSED(secret);
    return false;
#endif
}

void KeychainSecretStore::remove(const QString& account) {
#ifdef VELMORA_HAVE_KEYCHAIN
    if (!available()) return;
    QKeychain::DeletePasswordJob job(m_service);
    job.setAutoDelete(false);
    job.setKey(account);
    // The outcome is not reported.
    runJob(job);
#else
    Q_UNUSED(account);
#endif
}

std::optional<QString> MemorySecretStore::read(const QString& account) {
    if (!m_available || !m_values.contains(account)) return std::nullopt;
    return m_values.value(account);
}

bool MemorySecretStore::write(const QString& account, const QString& secret) {
    if (!m_available) return false;
    m_values.insert(account, secret);
    return true;
}
