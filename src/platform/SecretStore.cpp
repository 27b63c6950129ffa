/*
 * Keeps every secret in one key-to-text hash in memory, stored as a single compact JSON object of
 * strings, either as the keychain item or as the fallback file. load() runs once, lazily, from
 * every accessor: it settles m_backend, falls back to the file when the keychain is unavailable or
 * its item does not decode, and moves file secrets into a working keychain. setSecret() and
 * removeSecret() persist a changed copy first. setSecretLater() changes memory first and leaves
 * storing to writeBehind(), which chains writes through callbacks guarded by m_self.
 */
#include "SecretStore.h"

#include "Dispatch.h"
#include "ReplacingFile.h"
#include "UnreadableFile.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

const auto ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

QByteArray encode(const QHash<QString, QString> &secrets)
{
    QJsonObject object;
    for (auto it = secrets.cbegin(); it != secrets.cend(); ++it)
        object.insert(it.key(), it.value());
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

std::optional<QHash<QString, QString>> decode(const QByteArray &data)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    // Anything but a JSON object is refused whole; an empty object is a valid, empty set of
    // secrets.
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    QHash<QString, QString> secrets;
    const QJsonObject object = document.object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        // One non-string value rejects the whole item: {"a":"x","b":1} decodes to nothing, not to
        // a alone.
        if (!it.value().isString())
            return std::nullopt;
        secrets.insert(it.key(), it.value().toString());
    }
    return secrets;
}

} // namespace

void SecretVault::writeLater(const QByteArray &data, Written done)
{
    QString error;
    const bool written = write(data, &error);
    MainQueue::async([done = std::move(done), written, error] { done(written, error); });
}

SecretStore::SecretStore(std::unique_ptr<SecretVault> keychain, QString fallbackFile)
    : m_keychain(std::move(keychain))
    , m_fallbackFile(std::move(fallbackFile))
{
}

SecretStore::~SecretStore() = default;

void SecretStore::load()
{
    if (m_loaded)
        return;
    // The flag is set before the reading, so a load that ends in an unreadable item or file is not
    // repeated by later calls.
    m_loaded = true;
    if (m_keychain) {
        loadFromKeychain();
        return;
    }
    m_backend = Backend::OwnerOnlyFile;
    m_secrets = readFile().value_or(QHash<QString, QString>());
}

void SecretStore::loadFromKeychain()
{
    const SecretVault::Contents contents = m_keychain->read();
    switch (contents.status) {
    case SecretVault::Status::Unavailable:
        fallBackToFile(contents.error);
        return;
    case SecretVault::Status::Found:
        // A found item that does not decode is not used; the store works from the file instead.
        if (const auto secrets = decode(contents.data)) {
            m_backend = Backend::Keychain;
            m_secrets = *secrets;
            break;
        }
        m_unreadable = QStringLiteral("the keychain's item of this program cannot be read");
        fallBackToFile(m_unreadable);
        return;
    case SecretVault::Status::NotFound:
        m_backend = Backend::Keychain;
        break;
    }

    // Secrets kept in the file while no keychain ran move into the keychain now.
    if (!QFileInfo::exists(m_fallbackFile))
        return;
    const auto fromFile = readFile();
    if (!fromFile)
        return;
    // Keychain values win over the file's for the same key: keychain {a:1} and file {a:2, b:3}
    // give {a:1, b:3}.
    QHash<QString, QString> merged = m_secrets;
    for (auto it = fromFile->cbegin(); it != fromFile->cend(); ++it) {
        if (!merged.contains(it.key()))
            merged.insert(it.key(), it.value());
    }
    QString error;
    // On failure the store falls back to the file and reads it again, so m_secrets then holds only
    // the file's secrets.
    if (!m_keychain->write(encode(merged), &error)) {
        fallBackToFile(error);
        return;
    }
    m_secrets = merged;
    // The file is removed only after the keychain took its contents, so a failed write loses none
    // of them.
    if (!QFile::remove(m_fallbackFile))
        qWarning().noquote() << "the secrets moved into the keychain, but" << m_fallbackFile << "could not be removed";
}

void SecretStore::fallBackToFile(const QString &reason)
{
    m_backend = Backend::OwnerOnlyFile;
    qWarning().noquote() << QStringLiteral("no system keychain (%1): secrets are kept in %2, readable by its owner only")
                                .arg(reason.isEmpty() ? QStringLiteral("no service answers") : reason, m_fallbackFile);
    m_secrets = readFile().value_or(QHash<QString, QString>());
}

QString SecretStore::unreadable()
{
    load();
    return m_unreadable;
}

QString SecretStore::keptAside()
{
    load();
    return m_keptAside;
}

SecretStore::Backend SecretStore::backend()
{
    load();
    return m_backend;
}

QString SecretStore::secret(const QString &key)
{
    load();
    return m_secrets.value(key);
}

bool SecretStore::contains(const QString &key)
{
    load();
    return m_secrets.contains(key);
}

bool SecretStore::setSecret(const QString &key, const QString &value)
{
    load();
    // contains() is needed because a missing key's value() is a null string, which equals an empty
    // one; setting a new key to "" must still write.
    if (m_secrets.contains(key) && m_secrets.value(key) == value)
        return true;
    // The change is made on a copy that becomes m_secrets only once persisted, so a failed write
    // leaves memory as it was.
    QHash<QString, QString> changed = m_secrets;
    changed.insert(key, value);
    if (!persist(changed))
        return false;
    m_secrets = std::move(changed);
    ++m_changes;
    return true;
}

bool SecretStore::removeSecret(const QString &key)
{
    load();
    // Removing a key that is not there succeeds without any write.
    if (!m_secrets.contains(key))
        return true;
    QHash<QString, QString> changed = m_secrets;
    changed.remove(key);
    if (!persist(changed))
        return false;
    m_secrets = std::move(changed);
    ++m_changes;
    return true;
}

void SecretStore::setSecretLater(const QString &key, const QString &value, SecretVault::Written done)
{
    load();
    // Memory changes at once, even if the later write fails; done waits in m_waiting for the write
    // that carries this change.
    m_secrets.insert(key, value);
    ++m_changes;
    m_waiting.append(std::move(done));
    writeBehind();
}

// One write at a time, each of everything changed so far. A write still on
// its way holds older contents: once it is done, the next one follows.
void SecretStore::writeBehind()
{
    // Example: a write holding 3 changes is on its way and two more calls raise m_changes to 5.
    // Both calls return here. When the write finishes, m_written is 3, so one write of all 5
    // follows and answers both waiting callbacks.
    if (m_writing || m_written == m_changes)
        return;
    m_writing = true;
    const quint64 changes = m_changes;
    const QByteArray data = encode(m_secrets);
    const std::weak_ptr<SecretStore *> self = m_self;
    // The callbacks gathered so far move into this write, so each is answered by the first write
    // that holds its change.
    auto finished = [self, changes, waiting = std::exchange(m_waiting, {})](bool ok, const QString &error) {
        const std::shared_ptr<SecretStore *> alive = self.lock();
        // If the store is gone, the answer and its waiting callbacks are dropped uncalled.
        if (!alive)
            return;
        SecretStore &store = **alive;
        store.m_writing = false;
        // m_written is set even when the write failed, so failed changes are written again only
        // within the write that the next change starts.
        store.m_written = changes;
        if (!ok)
            store.m_lastError = error;
        for (const SecretVault::Written &done : waiting)
            done(ok, error);
        store.writeBehind();
    };
    if (m_backend == Backend::Keychain) {
        m_keychain->writeLater(data, [finished = std::move(finished)](bool ok, const QString &error) {
            finished(ok, ok ? QString() : QStringLiteral("the keychain refused the change: %1").arg(error));
        });
        return;
    }
    // The file write is queued as well rather than done here; writeFile() leaves its reason in
    // m_lastError, which is passed on as the error.
    MainQueue::async([self, data, finished = std::move(finished)] {
        if (const std::shared_ptr<SecretStore *> alive = self.lock()) {
            const bool ok = (*alive)->writeFile(data);
            finished(ok, ok ? QString() : (*alive)->m_lastError);
        }
    });
}
bool SecretStore::persist(const QHash<QString, QString> &secrets)
{
    m_lastError.clear();
    const QByteArray data = encode(secrets);
    if (m_backend == Backend::OwnerOnlyFile)
        return writeFile(data);
    QString error;
    if (m_keychain->write(data, &error))
        return true;
    m_lastError = QStringLiteral("the keychain refused the change: %1").arg(error);
    return false;
}

bool SecretStore::writeFile(const QByteArray &data)
{
    // keepUnreadableFileAside() sets this flag when an unreadable file could not be moved; from
    // then on no write replaces that file.
    if (m_fileWritesRefused) {
        m_lastError = QStringLiteral("%1 could not be read and is not written over").arg(m_fallbackFile);
        return false;
    }
    const QString folder = QFileInfo(m_fallbackFile).absolutePath();
    if (!QDir().mkpath(folder)) {
        m_lastError = QStringLiteral("cannot make %1").arg(folder);
        return false;
    }
    // The temporary file is the owner's only from its creation, so the secrets
    // are never readable by others, not even for a moment.
    ReplacingFile file(m_fallbackFile);
    if (!file.replaceWith(data)) {
        m_lastError = file.errorString();
        return false;
    }
    return true;
}

std::optional<QHash<QString, QString>> SecretStore::readFile()
{
    QFile file(m_fallbackFile);
    // A missing file is an empty set of secrets, not an unreadable one.
    if (!file.exists())
        return QHash<QString, QString>();
    // Whoever widened the file's permissions, it goes back to the owner only.
    const auto others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
                        | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    // Permissions are changed only when a group or other bit is set, and then become read and
    // write for the owner.
    if (file.permissions() & others)
        file.setPermissions(ownerOnly);
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning().noquote() << "cannot read the secrets in" << m_fallbackFile << ":" << file.errorString();
        m_unreadable = QStringLiteral("the file %1 cannot be opened: %2").arg(m_fallbackFile, file.errorString());
        keepUnreadableFileAside();
        return std::nullopt;
    }
    const auto secrets = decode(file.readAll());
    if (!secrets) {
        qWarning().noquote() << "the secrets in" << m_fallbackFile << "cannot be read; they are not used";
        m_unreadable = QStringLiteral("the file %1 is damaged").arg(m_fallbackFile);
        file.close();
        keepUnreadableFileAside();
    }
    return secrets;
}

void SecretStore::keepUnreadableFileAside()
{
    // The first secret written would replace the file, and with it every
    // secret it still holds for whoever can recover them.
    m_keptAside = UnreadableFile::keepAside(m_fallbackFile);
    if (!m_keptAside.isEmpty()) {
        qWarning().noquote() << "the unreadable secrets file was moved to" << m_keptAside;
        return;
    }
    qWarning().noquote() << "the unreadable secrets file" << m_fallbackFile
                         << "cannot be moved aside; it is not written over";
    // The refusal lasts for the life of this store: writeFile() refuses every write from now on.
    m_fileWritesRefused = true;
}
