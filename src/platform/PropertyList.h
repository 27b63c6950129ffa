#pragma once

#include <QString>
#include <QVariant>

#include <optional>

// XML property lists, the format of "registration.plist", "Net.plist" and the
// stored user defaults, mapped onto QVariant: dict ↔ QVariantMap, array ↔
// QVariantList, string ↔ QString, integer ↔ qlonglong, real ↔ double,
// true/false ↔ bool, data ↔ QByteArray, date ↔ QDateTime (UTC).
namespace PropertyList {

std::optional<QVariant> fromXml(const QByteArray &xml);
QByteArray toXml(const QVariant &value);

// Reads a file; nullopt when it is missing or not a property list.
std::optional<QVariant> read(const QString &path);
// Writes atomically and durably: readers, and the next start after a crash,
// see the old file or the whole new one. A failed write (a full disk among
// others) leaves the old file as it was and says why in error, when given.
bool write(const QString &path, const QVariant &value, QString *error = nullptr);

} // namespace PropertyList
