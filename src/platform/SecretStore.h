#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

// The place outside the program where the secrets are kept as one sealed item:
// the system keychain. read() and write() complete before they return;
// writeLater() does not wait.
class SecretVault
{
public:
    using Written = std::function<void(bool written, const QString &error)>;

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
    // Writes data and reports on the main thread once done, never inside
    // this call. By default write() runs in a block of its own on the main queue.
    virtual void writeLater(const QByteArray &data, Written done);
};

// Passwords and tokens by key. They live in the system keychain; where no
// keychain service runs (a machine without a desktop session, CI) they live in
// a file readable by its owner only, and the log says so once. A file that
// cannot be read is moved aside before anything is written in its place.
//
// Every secret is read once, on the first use, and kept in memory, so a
// lookup is an immediate answer on the main thread (workers reach it through
// MainQueue::sync). setSecret() and removeSecret() write the change through
// before they return; when that fails nothing changes and lastError() says
// why. setSecretLater() changes the secret in memory at once and writes it
// without waiting, so no event loop runs inside it; writes never overtake
// each other, and the last one always holds every change made before it.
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
    // done(written, why) comes on the main thread once the keychain (or the
    // file) has answered, never inside this call. A secret that could not be
    // written stays in memory until the program ends, and goes with the next
    // write that succeeds.
    void setSecretLater(const QString &key, const QString &value, SecretVault::Written done);

    QString lastError() const { return m_lastError; }
    // Why secrets kept before could not be read, so that they are not used
    // (the keychain's item or the file is damaged or cannot be opened);
    // empty when every kept secret was read. Never holds a secret.
    QString unreadable();
    // Where the file that could not be read was kept, beside it as
    // "<file>.unreadable"; empty when it was not moved (none was unreadable,
    // or the move failed: the file is then left as it is and never written over).
    QString keptAside();

private:
    void loadFromKeychain();
    void fallBackToFile(const QString &reason);
    bool persist(const QHash<QString, QString> &secrets);
    void writeBehind();
    bool writeFile(const QByteArray &data);
    std::optional<QHash<QString, QString>> readFile();
    void keepUnreadableFileAside();

    std::unique_ptr<SecretVault> m_keychain;
    QString m_fallbackFile;
    Backend m_backend = Backend::OwnerOnlyFile;
    QHash<QString, QString> m_secrets;
    QString m_lastError;
    QString m_unreadable;
    QString m_keptAside;
    bool m_fileWritesRefused = false;
    bool m_loaded = false;
    // Changes so far, and how many of them the last finished write held.
    quint64 m_changes = 0;
    quint64 m_written = 0;
    bool m_writing = false;
    QList<SecretVault::Written> m_waiting;
    // Lets an answer that arrives after the store is gone pass by.
    std::shared_ptr<SecretStore *> m_self = std::make_shared<SecretStore *>(this);
};
