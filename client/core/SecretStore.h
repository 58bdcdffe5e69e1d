#pragma once

#include <QHash>
#include <QString>

#include <optional>

// Where a remembered password lives. The platform store (Secret Service, KWallet, the Windows
// credential store) is used when there is one; otherwise nothing is remembered.
class SecretStore {
public:
    virtual ~SecretStore() = default;
    // False when no platform store answers; the client then remembers the user name only.
    virtual bool available() = 0;
    virtual std::optional<QString> read(const QString& account) = 0;
    virtual bool write(const QString& account, const QString& secret) = 0;
    virtual void remove(const QString& account) = 0;
};

// The platform store through QtKeychain (a store that is never available when the client was
// built without it). Calls wait for the store's answer, at most a few seconds.
class KeychainSecretStore : public SecretStore {
public:
    explicit KeychainSecretStore(QString service = QStringLiteral("Velmora"));
    bool available() override;
    std::optional<QString> read(const QString& account) override;
    bool write(const QString& account, const QString& secret) override;
    void remove(const QString& account) override;

private:
    QString m_service;
    std::optional<bool> m_available;
};

// A store in memory, for tests and for a session that must not touch the platform store.
class MemorySecretStore : public SecretStore {
public:
    explicit MemorySecretStore(bool available = true) : m_available(available) {}
    bool available() override { return m_available; }
    std::optional<QString> read(const QString& account) override;
    bool write(const QString& account, const QString& secret) override;
    void remove(const QString& account) override { m_values.remove(account); }
    const QHash<QString, QString>& values() const { return m_values; }

private:
    bool m_available;
    QHash<QString, QString> m_values;
};
