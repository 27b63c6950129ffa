#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

#include <memory>
#include <optional>

// The place outside the program where the secrets are kept as one sealed item:
// the system keychain. Reads and writes complete before they return.
class SecretVault
{
public:
    enum class Status { Found, NotFound, Unavailable };
    struct Contents
    {
        Status status = Status::Unavailable;
        QByteArray data;
        // Why the vault could not be used; never holds a secret.
        QString error;
    };

    virtual ~SecretVault() = default;
    virtual Contents read() = 0;
    virtual bool write(const QByteArray &data, QString *error) = 0;
};

// Passwords and tokens by key. They live in the system keychain; where no
// keychain service runs (a machine without a desktop session, CI) they live in
// a file readable by its owner only, and the log says so once.
//
// Every secret is read once, on the first use, and kept in memory, so a
// lookup is an immediate answer on the main thread (workers reach it through
// MainQueue::sync). A change is written through before set or remove returns;
// when that fails nothing changes and lastError() says why.
//
// Main thread only. Secrets never reach the log.
class SecretStore
{
public:
    enum class Backend { Keychain, OwnerOnlyFile };

    // Without a keychain the secrets live in fallbackFile only.
    SecretStore(std::unique_ptr<SecretVault> keychain, QString fallbackFile);
    ~SecretStore();

    SecretStore(const SecretStore &) = delete;
    SecretStore &operator=(const SecretStore &) = delete;

    // Reads the secrets; every other call does this on first use.
    void load();
    Backend backend();
    QString fallbackFile() const { return m_fallbackFile; }

    // Null when there is none.
    QString secret(const QString &key);
    bool contains(const QString &key);
    bool setSecret(const QString &key, const QString &value);
    bool removeSecret(const QString &key);

    QString lastError() const { return m_lastError; }

private:
    void loadFromKeychain();
    void fallBackToFile(const QString &reason);
    bool persist(const QHash<QString, QString> &secrets);
    bool writeFile(const QByteArray &data);
    std::optional<QHash<QString, QString>> readFile();

    std::unique_ptr<SecretVault> m_keychain;
    QString m_fallbackFile;
    Backend m_backend = Backend::OwnerOnlyFile;
    QHash<QString, QString> m_secrets;
    QString m_lastError;
    bool m_loaded = false;
};
