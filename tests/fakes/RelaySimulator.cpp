#include "RelaySimulator.h"

#include "MadeUpForecast.h"
#include "platform/SafeFileName.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

namespace {

// An id goes into the bundle's message list, where a blank or a line end
// would break the list for every message after it.
bool isListableId(const QString &id)
{
    if (id.isEmpty())
        return false;
    for (QChar c : id)
        if (c.unicode() <= 0x20 || c.unicode() == 0x7f)
            return false;
    return true;
}

} // namespace

RelaySimulator::RelaySimulator(const QString &deliverDirectory, const QString &keepDirectory, QByteArray netIni)
    : m_deliver(deliverDirectory)
    , m_keep(keepDirectory)
    , m_netIni(std::move(netIni))
{
    m_relay.setAcceptAnyAccount(true);
    m_relay.setLogonHook([this](const QString &user, FakeRelayAccount &account) {
        // Accounts come into being at their first log-on; each gets the file
        // before its "chk" reply announces the file's checksum.
        account.ini = m_netIni;
        offerDeliveries(user, account);
    });
    m_relay.setUploadHook([this](const QString &user, const QByteArray &upload) { keepUpload(user, upload); });
    // Every weather request gets a forecast made up for what it asks.
    m_relay.setWeatherHook([](const QString &, const QByteArray &request) {
        return MadeUpForecast::reply(request, QDateTime::currentDateTimeUtc());
    });
}

bool RelaySimulator::listen(const QHostAddress &address, quint16 port)
{
    return m_relay.listen(address, port);
}

void RelaySimulator::offerDeliveries(const QString &user, FakeRelayAccount &account)
{
    QSet<QString> &offered = m_offered[user];
    const QStringList names = QDir(m_deliver).entryList({QStringLiteral("*.eml")}, QDir::Files, QDir::Name);
    for (const QString &name : names) {
        const QString id = name.chopped(4);
        if (offered.contains(id))
            continue;
        offered.insert(id);
        if (!isListableId(id)) {
            qWarning().noquote() << "relay-sim: skipping" << name << "- its id cannot go into a message list";
            continue;
        }
        QFile file(QDir(m_deliver).filePath(name));
        if (!file.open(QIODevice::ReadOnly)) {
            qWarning().noquote() << "relay-sim: cannot read" << file.fileName();
            continue;
        }
        account.waiting.append({id, file.readAll()});
        qInfo().noquote() << "relay-sim:" << id << "waits for" << user;
    }
}

void RelaySimulator::keepUpload(const QString &user, const QByteArray &upload)
{
    const QString owner = SafeFileName::isValid(user) ? user : QStringLiteral("account");
    const QDir keep(m_keep);
    QString path;
    for (int n = 1;; ++n) {
        path = keep.filePath(QStringLiteral("%1-upload%2.bz2").arg(owner, QString::number(n)));
        if (!QFile::exists(path))
            break;
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(upload) != upload.size() || !file.commit()) {
        qWarning().noquote() << "relay-sim: cannot keep an upload at" << path;
        return;
    }
    qInfo().noquote() << "relay-sim: kept" << upload.size() << "bytes from" << user << "as" << path;
}
