/*
 * Handles a session's opening steps by routing write and read completions through their tags.
 * resetServer sends "qsvrrst" only when the user default is present, and the server's
 * acknowledgement zeroes both checkpoints before the configuration check. getINIFile compares a
 * checksum of the installed Net.Ini, or of the bundled resource, with the server's. When they
 * match, then runs at once; otherwise "qini" is sent, its size reply leads to reading the body,
 * and NetIniInstaller installs it. When the installer asks for it, the parse runs on a background
 * queue while the session goes on.
 */
#include "MailConfigurationRefresh.h"

#include "common/UserDefaultKeys.h"
#include "platform/Bundle.h"
#include "platform/UserDefaults.h"
#include "relay/NetIniInstaller.h"
#include "relay/NetworkConfiguration.h"
#include "relay/RelayChecksum.h"
#include "relay/RelayExchange.h"
#include "relay/RelayLog.h"
#include "relay/RelayText.h"
#include "relay/socketCommander.h"

#include <QFile>

MailConfigurationRefresh::MailConfigurationRefresh(RelayExchange &session, std::function<void()> then)
    : m_session(session)
    , m_then(std::move(then))
{
}

void MailConfigurationRefresh::resetServer()
{
    UserDefaults &defaults = m_session.environment().defaults;
    // Only the key's presence matters, not its value.
    if (!defaults.object(UserDefaultKeys::resetServer).isValid()) {
        getINIFile();
        return;
    }
    // The key is removed and synced before the command is written, so a session that breaks after
    // this point does not reset the server again.
    defaults.remove(UserDefaultKeys::resetServer, UserDefaults::Writer::Program);
    defaults.synchronize(UserDefaults::Writer::Program);
    m_session.writeCommand(QByteArrayLiteral("qsvrrst\r\n"), RelayTag::ServerReset, m_session.transferTimeout());
}

bool MailConfigurationRefresh::didWriteCommand(int tag)
{
    switch (tag) {
    case RelayTag::RequestNetINI:
        m_session.readReply(RelayTag::DownloadingNetINISize);
        return true;
    case RelayTag::ServerReset:
        m_session.readReply(RelayTag::ServerResetACK, QByteArrayLiteral("\r\n"));
        return true;
    default:
        return false;
    }
}

bool MailConfigurationRefresh::didReadReply(int tag, const QByteArray &data, const QString &text)
{
    switch (tag) {
    case RelayTag::DownloadingNetINISize:
        didReadIniSize(text);
        return true;
    case RelayTag::DownloadingNetINI:
        processNetINI(data);
        return true;
    case RelayTag::ServerResetACK: {
        // The reset drops whatever the server held of unfinished transfers, so
        // its checkpoints from before the reset no longer hold: continuing
        // from them would append to an upload the server no longer has.
        RelayCounters &counters = m_session.serverCounters();
        // Both checkpoints are zeroed before getINIFile, so the download that follows asks "qget
        // 0" rather than resuming.
        counters.serverCheckPoint = 0;
        counters.clientCheckPoint = 0;
        getINIFile();
        return true;
    }
    default:
        return false;
    }
}

void MailConfigurationRefresh::getINIFile()
{
    const RelayEnvironment &env = m_session.environment();
    qint32 c = RelayChecksum::ofFile(NetIniInstaller(env.applicationSupport).netIniPath());
    // A checksum of 0 is treated as no usable installed file, and the bundled resource is checked
    // instead; when the resource path is empty, c stays 0.
    if (c == 0) {
        const QString resource = env.bundle.pathForResource(QStringLiteral("Net"), QStringLiteral("Ini"));
        if (!resource.isEmpty())
            c = RelayChecksum::ofFile(resource);
    }
    // Equal checksums mean there is nothing to fetch: no "qini" goes out.
    if (c == m_session.serverCounters().serverIniCheckSum) {
        m_then();
        return;
    }
    m_session.addStringToStatus(QStringLiteral("requesting new ini file"));
    m_session.writeCommand(QByteArrayLiteral("qini\r\n"), RelayTag::RequestNetINI, m_session.transferTimeout());
}

void MailConfigurationRefresh::didReadIniSize(const QString &text)
{
    const qint32 size = RelayText::leadingInt(text);
    // A size of 0 or less means no file follows, so the session moves on without reading a body.
    if (size <= 0) {
        m_then();
        return;
    }
    // The bytes follow at once and cannot be skipped without reading them,
    // so a size beyond any configuration file ends the session.
    if (size > m_session.environment().limits.maxIniBytes) {
        m_session.addStringToStatus(QStringLiteral("unable to parse server response %1").arg(text));
        m_session.closeConnection();
        m_session.endTransfer();
        return;
    }
    m_session.readBody(size, m_session.transferTimeout(), RelayTag::DownloadingNetINI);
}

void MailConfigurationRefresh::processNetINI(const QByteArray &compressed)
{
    const RelayEnvironment &env = m_session.environment();
    NetworkConfiguration *configuration = env.networkConfiguration;
    // Without a configuration object, the downloaded bytes are dropped and the session still
    // continues.
    if (!configuration) {
        qCWarning(lcRelay) << "no network configuration to install a downloaded Net.Ini into";
        m_then();
        return;
    }
    const NetIniInstaller installer(env.applicationSupport);
    const NetIniInstaller::Outcome outcome = installer.install(compressed, m_session.environment().limits.maxUnpackedIniBytes);
    if (!outcome.statusLine.isEmpty())
        m_session.addStringToStatus(outcome.statusLine);
    switch (outcome.next) {
    case NetIniInstaller::Next::Parse: {
        m_session.addStringToStatus(QStringLiteral("installing net.ini"));
        // The upload goes on while the file is parsed.
        GlobalQueue::async([configuration, installer, backupKept = outcome.backupKept,
                            weak = m_session.weakCommander()] {
            const bool accepted = configuration->processIncomingIniFile();
            installer.finish(accepted, backupKept);
            if (!accepted)
                if (auto c = weak.lock())
                    c->addStringToStatus(
                        QStringLiteral("the downloaded network configuration was refused; the previous one stays in use"));
        });
        break;
    }
    case NetIniInstaller::Next::ParseResourceCopy: {
        // Unlike Parse, the bundled copy is read and parsed synchronously, on this thread.
        QFile resource(env.bundle.pathForResource(QStringLiteral("Net"), QStringLiteral("Ini")));
        if (resource.open(QIODevice::ReadOnly))
            configuration->processINIFile(QString::fromUtf8(resource.readAll()));
        else
            qCWarning(lcRelay) << "no resource copy of Net.Ini to fall back on";
        break;
    }
    case NetIniInstaller::Next::Continue:
        break;
    }
    // Every installer outcome reaches this call, including Parse, whose work may still be running.
    m_then();
}
