#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// Names of the files that wait in "<Application Support>/outbound": queued
// control messages and packed messages ("<name>.eml"), held big mail
// ("<name>.qeml"), the bundle being joined ("outbound.Mail") and compressed
// bundles ("outbound<N>.bz2").
namespace OutboundFolder {

inline constexpr const char *folderName = "outbound";
inline constexpr const char *joinedBundleName = "outbound.Mail";

// "<applicationSupport>/outbound".
QString path(const QString &applicationSupport);

// "outbound<N>.bz2".
QString bundleFileName(int bundleNumber);
// What is left of bundle N once it is no longer queued (OutboundLedger):
// "outbound<N>.accepted" and "outbound<N>.withdrawn". Neither name holds
// ".bz2", ".eml" or ".qeml", so no scan of the queue takes them for its own.
QString acceptedRecordName(int bundleNumber);
QString withdrawnBundleName(int bundleNumber);
// N of a name (or path) that reads exactly "outbound<N>.bz2" with N a
// non-negative decimal; none for anything else.
std::optional<int> bundleNumber(const QString &fileNameOrPath);
// The numbers of the compressed bundles waiting in the folder, ascending: the
// order they must leave in, so that an older bundle is settled before a newer one.
QList<int> waitingBundles(const QString &outboundDirectory);

// Names in the folder ending in ".eml", by name.
QStringList emlFiles(const QString &outboundDirectory);
// Names in the folder ending in ".qeml".
QStringList heldFiles(const QString &outboundDirectory);

} // namespace OutboundFolder
