/*
 * Installs a downloaded, bzip2-compressed Net.Ini in the Application Support folder. install()
 * writes the bytes to Net.Ini.bz2, unpacks them into Net_temp.Ini with a size cap, deletes the
 * compressed copy, then moves the temporary file into Net.Ini, keeping the old file as Net.backup
 * when it can be moved aside. After a Next::Parse outcome the caller parses the new file and calls
 * finish() with the outcome's backupKept, which drops or restores the backup.
 */
#include "NetIniInstaller.h"

#include "formats/Bzip2.h"
#include "platform/ReplacingFile.h"
#include "relay/RelayLog.h"

#include <QFile>

namespace {

const QString kInstallFailed = QStringLiteral("installation of new ini file failed");

} // namespace

NetIniInstaller::NetIniInstaller(QString applicationSupportDirectory)
    : m_dir(std::move(applicationSupportDirectory))
{
}

NetIniInstaller::Outcome NetIniInstaller::install(const QByteArray &compressed, qint64 maxUnpackedBytes) const
{
    {
        // The inner block ends this object's scope before the same path is read back for
        // decompression.
        ReplacingFile file(compressedPath());
        if (!file.replaceWith(compressed)) {
            qCWarning(lcRelay).noquote() << file.errorString();
            return {Next::Continue, QStringLiteral("failed to save incoming ini file to disk.")};
        }
    }

    const Bzip2::Result unpacked = Bzip2::decompressFile(compressedPath(), tempPath(), maxUnpackedBytes);
    if (!unpacked) {
        qCWarning(lcRelay).noquote() << "incoming ini file:" << unpacked.error;
        QFile::remove(compressedPath());
        QFile::remove(tempPath());
        return {Next::Continue, QStringLiteral("Failed to decompress the incoming ini file.")};
    }
    QFile::remove(compressedPath());
    if (!QFile::exists(tempPath()))
        return {Next::Continue, QStringLiteral("An error occurred in decompressing the new net.ini file")};

    // With no installed file there is nothing to back up, so backupKept is false.
    if (!QFile::exists(netIniPath())) {
        if (QFile::rename(tempPath(), netIniPath()))
            return {Next::Parse, {}, false};
        // A backup left from an unfinished install is moved back so Net.Ini is not left missing.
        if (QFile::exists(backupPath()))
            QFile::rename(backupPath(), netIniPath());
        QFile::remove(tempPath());
        return {Next::Continue, kInstallFailed};
    }

    // Net.Ini is the file in use; a backup beside it is left from an install
    // that never finished and would stop the old file from being kept.
    QFile::remove(backupPath());
    if (QFile::rename(netIniPath(), backupPath())) {
        if (QFile::rename(tempPath(), netIniPath()))
            return {Next::Parse, {}, true};
        QFile::rename(backupPath(), netIniPath());
        QFile::remove(tempPath());
        return {Next::Continue, kInstallFailed};
    }

    // The old file cannot be moved aside, so it is deleted and no backup exists for finish() to
    // restore.
    QFile::remove(netIniPath());
    if (QFile::exists(netIniPath())) {
        QFile::remove(tempPath());
        return {Next::Continue, QStringLiteral("can't replace the old ini file")};
    }
    if (QFile::rename(tempPath(), netIniPath()))
        return {Next::Parse, {}, false};
    QFile::remove(tempPath());
    // Both files are gone, so the caller falls back to the bundled resource copy.
    return {Next::ParseResourceCopy, kInstallFailed};
}

void NetIniInstaller::finish(bool accepted, bool backupKept) const
{
    if (accepted) {
        if (backupKept)
            QFile::remove(backupPath());
        return;
    }
    // The refused file must not stay where the next parse or checksum would
    // take it for the configuration in use.
    QFile::remove(netIniPath());
    // Without a kept backup, Net.Ini stays absent after a refusal.
    if (backupKept && !QFile::rename(backupPath(), netIniPath()))
        qCWarning(lcRelay) << "cannot restore the previous Net.Ini from Net.backup";
}
