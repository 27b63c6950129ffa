/*
 * Builds the names and paths of the files in the outbound folder and scans the folder for them.
 * bundleNumber is the single test of a compressed bundle's name. waitingBundles uses it to filter
 * the wildcard listing, because "outbound*.bz2" also matches names such as "outboundX.bz2", and
 * then sorts the numbers.
 */
#include "OutboundFolder.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

namespace OutboundFolder {

QString path(const QString &applicationSupport)
{
    return applicationSupport + u'/' + QLatin1String(folderName);
}

QString bundleFileName(int bundleNumber)
{
    return QStringLiteral("outbound%1.bz2").arg(bundleNumber);
}

QString acceptedRecordName(int bundleNumber)
{
    return QStringLiteral("outbound%1.accepted").arg(bundleNumber);
}

QString withdrawnBundleName(int bundleNumber)
{
    return QStringLiteral("outbound%1.withdrawn").arg(bundleNumber);
}

std::optional<int> bundleNumber(const QString &fileNameOrPath)
{
    // Anchored to the very end: "$" alone would also accept a trailing line feed.
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(QStringLiteral("outbound([0-9]{1,9})\\.bz2")));
    // Only the file name is matched, so a directory part never decides. "outbound0012.bz2" gives
    // 12.
    const QRegularExpressionMatch match = pattern.match(QFileInfo(fileNameOrPath).fileName());
    if (!match.hasMatch())
        return std::nullopt;
    // With at most nine digits, the value always fits in an int.
    return match.captured(1).toInt();
}

QList<int> waitingBundles(const QString &outboundDirectory)
{
    QList<int> numbers;
    const QStringList names = QDir(outboundDirectory).entryList({QStringLiteral("outbound*.bz2")}, QDir::Files | QDir::CaseSensitive);
    for (const QString &name : names) {
        if (const std::optional<int> number = bundleNumber(name))
            numbers.append(*number);
    }
    // The sort is numeric, so bundle 9 comes before bundle 10, which a sort by name would put
    // first.
    std::sort(numbers.begin(), numbers.end());
    return numbers;
}

QStringList emlFiles(const QString &outboundDirectory)
{
    // Hidden lists names that start with a dot too. CaseSensitive leaves out ".EML".
    return QDir(outboundDirectory).entryList({QStringLiteral("*.eml")}, QDir::Files | QDir::Hidden | QDir::CaseSensitive, QDir::Name);
}

QStringList heldFiles(const QString &outboundDirectory)
{
    return QDir(outboundDirectory).entryList({QStringLiteral("*.qeml")}, QDir::Files | QDir::Hidden | QDir::CaseSensitive, QDir::Name);
}

} // namespace OutboundFolder
