/*
 * Converts between XML property lists, parsed and written by libplist, and QVariant trees, and
 * reads and writes them as files. toVariant walks a node tree into maps, lists and scalars; toNode
 * builds one back, leaving out values with no property-list form. fromXml and read give nullopt
 * for input that cannot be parsed; toXml gives empty bytes when the root value has no form, which
 * write reports as an error. write replaces the file through ReplacingFile.
 */
#include "PropertyList.h"

#include "ReplacingFile.h"

#include <QDateTime>
#include <QFile>
#include <QTimeZone>

#include <plist/plist.h>

#include <cstdlib>

namespace {

// Property-list dates count seconds from 2001-01-01 00:00:00 UTC.
const QDateTime &referenceDate()
{
    static const QDateTime date(QDate(2001, 1, 1), QTime(0, 0), QTimeZone::utc());
    return date;
}

QVariant toVariant(plist_t node)
{
    switch (plist_get_node_type(node)) {
    case PLIST_DICT: {
        QVariantMap map;
        plist_dict_iter it = nullptr;
        plist_dict_new_iter(node, &it);
        for (;;) {
            char *key = nullptr;
            plist_t value = nullptr;
            // A null key ends the iteration; each key is a copy the library hands over, freed
            // after use.
            plist_dict_next_item(node, it, &key, &value);
            if (!key)
                break;
            map.insert(QString::fromUtf8(key), toVariant(value));
            std::free(key);
        }
        std::free(it);
        return map;
    }
    case PLIST_ARRAY: {
        QVariantList list;
        const uint32_t n = plist_array_get_size(node);
        for (uint32_t i = 0; i < n; ++i)
            list.append(toVariant(plist_array_get_item(node, i)));
        return list;
    }
    case PLIST_STRING: {
        // Read in place: the library's copying getter asserts on a NUL inside
        // the string (fromXml refuses those, see there).
        uint64_t length = 0;
        const char *text = plist_get_string_ptr(node, &length);
        // The length is passed, so the conversion does not rely on a terminating NUL.
        return QString::fromUtf8(text, qsizetype(length));
    }
    case PLIST_BOOLEAN: {
        uint8_t b = 0;
        plist_get_bool_val(node, &b);
        return bool(b);
    }
    case PLIST_UINT: {
        uint64_t v = 0;
        plist_get_uint_val(node, &v);
        return qlonglong(v);
    }
    case PLIST_REAL: {
        double v = 0;
        plist_get_real_val(node, &v);
        return v;
    }
    case PLIST_DATA: {
        char *bytes = nullptr;
        uint64_t length = 0;
        plist_get_data_val(node, &bytes, &length);
        QByteArray data(bytes, qsizetype(length));
        std::free(bytes);
        return data;
    }
    case PLIST_DATE: {
        int32_t sec = 0, usec = 0;
        plist_get_date_val(node, &sec, &usec);
        // Microseconds are cut to milliseconds: sec 86400 and usec 500000 give 2001-01-02
        // 00:00:00.500 UTC.
        return referenceDate().addMSecs(qint64(sec) * 1000 + usec / 1000);
    }
    default:
        // Any other node type becomes an invalid QVariant.
        return {};
    }
}

plist_t toNode(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::QVariantMap: {
        plist_t dict = plist_new_dict();
        const QVariantMap map = value.toMap();
        // Entries whose value has no node are left out of the dictionary.
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            if (plist_t item = toNode(it.value()))
                plist_dict_set_item(dict, it.key().toUtf8().constData(), item);
        return dict;
    }
    case QMetaType::QVariantList:
    // A QStringList becomes an array of strings through toList.
    case QMetaType::QStringList: {
        plist_t array = plist_new_array();
        for (const QVariant &item : value.toList())
            if (plist_t node = toNode(item))
                plist_array_append_item(array, node);
        return array;
    }
    case QMetaType::Bool:
        return plist_new_bool(value.toBool());
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        // Every integer type is written as an unsigned node of its 64-bit value.
        return plist_new_uint(uint64_t(value.toLongLong()));
    case QMetaType::Double:
    case QMetaType::Float:
        return plist_new_real(value.toDouble());
    case QMetaType::QByteArray: {
        const QByteArray data = value.toByteArray();
        return plist_new_data(data.constData(), uint64_t(data.size()));
    }
    case QMetaType::QDateTime: {
        const qint64 ms = referenceDate().msecsTo(value.toDateTime());
        // The offset is split into seconds and microseconds: 1500 ms gives sec 1 and usec 500000.
        return plist_new_date(int32_t(ms / 1000), int32_t((ms % 1000) * 1000));
    }
    default:
        // Any other type that converts to QString is written as a string; the rest give nullptr,
        // omitted inside containers and at the root making toXml return empty bytes.
        if (value.canConvert<QString>())
            return plist_new_string(value.toString().toUtf8().constData());
        return nullptr;
    }
}

} // namespace

namespace PropertyList {

std::optional<QVariant> fromXml(const QByteArray &xml)
{
    // XML has no NUL character, and the library cannot hold one in a key or
    // a string: it would cut keys short silently and abort the program on
    // strings. Such a file is refused like any other broken one.
    if (xml.isEmpty() || xml.contains('\0'))
        return std::nullopt;
    plist_t root = nullptr;
    plist_from_xml(xml.constData(), uint32_t(xml.size()), &root);
    if (!root)
        return std::nullopt;
    QVariant value = toVariant(root);
    plist_free(root);
    return value;
}

QByteArray toXml(const QVariant &value)
{
    plist_t root = toNode(value);
    if (!root)
        return {};
    char *xml = nullptr;
    uint32_t length = 0;
    plist_to_xml(root, &xml, &length);
    // Copied into the QByteArray before the library's buffer is freed by its own freer.
    QByteArray bytes(xml, qsizetype(length));
    plist_to_xml_free(xml);
    plist_free(root);
    return bytes;
}

std::optional<QVariant> read(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // An empty or unreadable file body gives nullopt through fromXml, like an unopenable file.
    return fromXml(file.readAll());
}

bool write(const QString &path, const QVariant &value, QString *error)
{
    const QByteArray xml = toXml(value);
    if (xml.isEmpty()) {
        if (error)
            *error = QStringLiteral("%1: the value has no property-list form").arg(path);
        return false;
    }
    // Not QSaveFile: it commits a file cut short when the disk fills while its
    // buffer is flushed, which would replace the settings with part of them.
    ReplacingFile file(path);
    if (file.replaceWith(xml))
        return true;
    if (error)
        *error = file.errorString();
    return false;
}

} // namespace PropertyList
