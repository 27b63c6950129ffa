#pragma once

// What the link benchmarks share: the size the "bzip2 -3" command gives a
// payload, and the turns of a relay conversation (each one a round trip).

#include "fakes/FakeRelay.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

namespace BenchSupport {

// The "bzip2 -3" command's output size for bytes; -1 when it cannot run.
inline qint64 bzip2CommandSize(const QByteArray &bytes)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("payload"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return -1;
    file.close();
    QProcess bzip2;
    bzip2.start(QStringLiteral("bzip2"), {QStringLiteral("-3"), QStringLiteral("-c"), path});
    if (!bzip2.waitForFinished(120000) || bzip2.exitCode() != 0)
        return -1;
    return bzip2.readAllStandardOutput().size();
}

// Turns of the conversation: every time the relay answered after the client
// had spoken, the client waited one round trip.
inline int answeredTurns(const FakeRelayTranscript &transcript)
{
    int turns = 0;
    bool clientSpoke = false;
    for (const FakeRelayTranscript::Piece &piece : transcript.pieces) {
        if (piece.fromClient) {
            clientSpoke = true;
        } else if (clientSpoke) {
            ++turns;
            clientSpoke = false;
        }
    }
    return turns;
}

} // namespace BenchSupport
