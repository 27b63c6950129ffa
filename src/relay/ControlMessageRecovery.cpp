/*
 * Puts control messages back into the outbound folder from bundles still waiting to be sent. Each
 * bundle is decompressed into a temporary folder and read as a run of records: a header line with
 * a name and a byte count (six words for a fetch record), then that many bytes. Only .eml records
 * that are not packed messages, have a safe name and do not exist yet are written out, each
 * through a replacing file. Every other record is skipped by seeking past it.
 */
#include "ControlMessageRecovery.h"

#include "formats/Bzip2.h"
#include "platform/ReplacingFile.h"
#include "platform/SafeFileName.h"
#include "relay/OutboundFolder.h"
#include "relay/RelayLog.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace {

// Longer than any header the packing writes (a safe name is at most 128
// characters, the fetch header a relay address and five numbers).
constexpr qint64 kMaxHeaderBytes = 1024;
// Bytes copied per read, so a large record never sits in memory whole.
constexpr qint64 kCopyPiece = 64 * 1024;
// We packed the bundle ourselves, but a damaged file must not unpack until the
// disk is full: no outbound bundle comes near this.
constexpr qint64 kMaxUnpackedBundle = qint64(1) << 30;

bool copyBytes(QFile &in, QIODevice &out, qint64 size)
{
    QByteArray piece;
    while (size > 0) {
        piece = in.read(qMin(size, kCopyPiece));
        // A short read means the plain file ended early; a short write means the target failed.
        if (piece.isEmpty() || out.write(piece) != piece.size())
            return false;
        size -= piece.size();
    }
    return true;
}

} // namespace

ControlMessageRecovery::ControlMessageRecovery(QString outboundDirectory)
    : m_outbound(std::move(outboundDirectory))
{
}

bool ControlMessageRecovery::isPackedMessageName(const QString &recordName)
{
    // Matches e.g. "temp12.eml" and "temp-3.qeml", but not "temp.eml" or "temp12.emlx".
    static const QRegularExpression packed(QStringLiteral("^temp-?[0-9]+\\.q?eml$"));
    return packed.match(recordName).hasMatch();
}

int ControlMessageRecovery::restoreFromWaitingBundles() const
{
    int restored = 0;
    for (const int number : OutboundFolder::waitingBundles(m_outbound)) {
        const int count = restoreFromBundle(m_outbound + u'/' + OutboundFolder::bundleFileName(number));
        // A bundle that fails with nothing restored reports -1 and adds nothing; records put back
        // before a failure still count.
        restored += qMax(0, count);
    }
    return restored;
}

int ControlMessageRecovery::restoreFromBundle(const QString &bundlePath) const
{
    // The plain bundle may be large: it goes to disk beside the bundle, in a
    // hidden folder that no scan of "outbound" looks into.
    QTemporaryDir work(m_outbound + QStringLiteral("/.recovery-XXXXXX"));
    const QString plainPath = work.filePath(QStringLiteral("bundle"));
    if (!work.isValid()) {
        qCWarning(lcRelay).noquote() << "no room to unpack" << bundlePath;
        return -1;
    }
    if (const Bzip2::Result unpacked = Bzip2::decompressFile(bundlePath, plainPath, kMaxUnpackedBundle);
        !unpacked) {
        qCWarning(lcRelay).noquote() << "cannot unpack" << bundlePath << unpacked.error;
        return -1;
    }
    QFile in(plainPath);
    if (!in.open(QIODevice::ReadOnly)) {
        qCWarning(lcRelay).noquote() << "cannot read" << plainPath << in.errorString();
        return -1;
    }

    const auto malformed = [&](int restored) {
        qCWarning(lcRelay).noquote() << "malformed bundle" << bundlePath << "at byte" << in.pos();
        // A bundle that breaks after some records reports how many it restored, and -1 only when
        // none was restored.
        return restored > 0 ? restored : -1;
    };
    int restored = 0;
    while (!in.atEnd()) {
        QByteArray header = in.readLine(kMaxHeaderBytes);
        // A line without its newline is either longer than the limit or the file's last bytes, and
        // both count as malformed.
        if (!header.endsWith('\n'))
            return malformed(restored);
        header.chop(1);
        const QList<QByteArray> words = header.split(' ');
        const bool fetch = words.size() == 6 && words[2] == "fetch";
        if (!fetch && words.size() != 2)
            return malformed(restored);
        bool ok = false;
        const qint64 size = words[1].toLongLong(&ok);
        // The size must fit in what is left of the file, so a damaged count cannot seek or copy
        // past the end.
        if (!ok || size < 0 || size > in.size() - in.pos())
            return malformed(restored);

        const QString name = QString::fromUtf8(words[0]);
        const bool control = !fetch && name.endsWith(QLatin1String(".eml")) && !isPackedMessageName(name)
                             && SafeFileName::check(name, "control message in a queued bundle");
        const QString target = m_outbound + u'/' + name;
        // An existing file is never replaced: a control message already present wins over the
        // bundle's copy.
        if (!control || QFileInfo::exists(target)) {
            if (!in.seek(in.pos() + size))
                return malformed(restored);
            continue;
        }
        ReplacingFile out(target);
        if (!out.open() || !copyBytes(in, out.file(), size) || !out.commit()) {
            qCWarning(lcRelay).noquote() << "control message" << name << "not put back:" << out.errorString();
            return restored > 0 ? restored : -1;
        }
        ++restored;
    }
    return restored;
}
