/*
 * Implements the row handle declared in StoreObject.h. Each getter builds a SELECT on the entity's
 * table, keyed by row id, and runs it through the handle's Context. Each setter builds an UPDATE
 * and reports success only when exactly one row changed. Column names, expressions and table names
 * are spliced into the SQL text, while values and ids are always bound. kEntities maps each Entity
 * to its name and table by position. The free helpers turn values into bind values, where "no
 * value" becomes a typed SQL NULL.
 */
#include "StoreObject.h"

#include "Context.h"

#include <QTimeZone>

namespace {

// name is the entity's name as used in object URIs; table is its SQL table.
struct EntityInfo
{
    const char *name;
    const char *table;
};

// In the order of enum Entity.
constexpr EntityInfo kEntities[kEntityCount] = {
    {"Mail", "mail"},
    {"qPortServer", "qport_server"},
    {"SMSSetting", "sms_setting"},
    {"remoteServer", "remote_server"},
    {"Mailbox", "mailbox"},
    {"Message", "message"},
    {"addressee", "addressee"},
    {"ccAddressee", "cc_addressee"},
    {"fromAddress", "from_address"},
    {"header", "header"},
    {"attachmentFolder", "attachment_folder"},
    {"attachment", "attachment"},
};

// A QString form of entityTable, ready for QString::arg when composing statements.
QString table(Entity entity)
{
    return QLatin1String(entityTable(entity));
}

} // namespace

QString entityName(Entity entity)
{
    // Indexes by the enum's integer value, which is why kEntities must follow the enum's order.
    return QLatin1String(kEntities[int(entity)].name);
}

const char *entityTable(Entity entity)
{
    return kEntities[int(entity)].table;
}

QString uriPrefix(Entity entity)
{
    return QStringLiteral("x-qport://%1/").arg(entityName(entity));
}

QVariant nullableText(const QString &value)
{
    // A null QString binds as a string-typed NULL, while an empty but non-null QString stays an
    // empty text value.
    return value.isNull() ? QVariant(QMetaType::fromType<QString>()) : QVariant(value);
}

QVariant dateValue(const QDateTime &value)
{
    // Epoch milliseconds are absolute, so the value's time zone does not change what is stored.
    return value.isValid() ? QVariant(value.toMSecsSinceEpoch()) : QVariant(QMetaType::fromType<qint64>());
}

QVariant rowIdValue(const StoreObject &target)
{
    return target.isNull() ? QVariant(QMetaType::fromType<qint64>()) : QVariant(target.id());
}

bool StoreObject::sameStore(const Context *a, const Context *b)
{
    // The same pointer counts as the same store, including two null contexts; otherwise both must
    // be non-null and one must report being of the other's store.
    return a == b || (a != nullptr && b != nullptr && a->isOfStore(*b));
}

bool StoreObject::isValid() const
{
    // isNull is checked first, so a null context is never dereferenced.
    return !isNull() && m_context->exists(m_entity, m_id);
}

QString StoreObject::uri() const
{
    // For example, a Message handle with id 123 gives the prefix followed by "123"; a null handle
    // gives a null QString.
    return isNull() ? QString() : uriPrefix(m_entity) + QString::number(m_id);
}

QVariant StoreObject::value(const char *column) const
{
    if (isNull())
        return {};
    QVariantList values;
    const QString sql = QStringLiteral("SELECT %1 FROM %2 WHERE id = ?").arg(QLatin1String(column), table(m_entity));
    // A failed read and a missing row both yield an invalid QVariant, which callers treat exactly
    // like SQL NULL.
    if (!m_context->select(sql, {m_id}, &values) || values.isEmpty())
        return {};
    return values.first();
}

QString StoreObject::text(const char *column) const
{
    const QVariant v = value(column);
    // This keeps SQL NULL (a null QString) apart from stored empty text.
    return v.isNull() ? QString() : v.toString();
}

QString StoreObject::textStart(const char *column, qsizetype length) const
{
    if (isNull() || length < 0)
        return {};
    // A character takes at most four bytes of UTF-8, so these bytes hold the
    // first length characters whole; a character cut at their end comes after.
    const std::optional<QByteArray> bytes = m_context->storedStart(m_entity, column, m_id, 4 * length);
    // An empty optional means the read failed; null bytes mean SQL NULL. Both give a null QString.
    if (!bytes || bytes->isNull())
        return {};
    const QString start = QString::fromUtf8(*bytes);
    // Counts characters as code points: a surrogate pair is one character but two UTF-16 units.
    // For example, with length 2 and start "😀ab", units becomes 2 and then 3, giving "😀a". The
    // loop also stops early when the text has fewer characters.
    qsizetype units = 0;
    for (qsizetype characters = 0; characters < length && units < start.size(); ++characters) {
        const bool pair = start.at(units).isHighSurrogate() && units + 1 < start.size()
                          && start.at(units + 1).isLowSurrogate();
        units += pair ? 2 : 1;
    }
    return start.left(units);
}

QVariantList StoreObject::values(const QString &expressions, const QVariantList &binds) const
{
    if (isNull())
        return {};
    QList<QVariantList> rows;
    const QString sql = QStringLiteral("SELECT %1 FROM %2 WHERE id = ?").arg(expressions, table(m_entity));
    // The id is appended after binds because its placeholder is the last one in the statement. Any
    // placeholders in expressions take binds in order. Only the first row is returned.
    if (!m_context->selectRows(sql, QVariantList(binds) << m_id, &rows) || rows.isEmpty())
        return {};
    return rows.first();
}

bool StoreObject::flag(const char *column) const
{
    // NULL, a missing row and 0 all read as false; any other number reads as true.
    return value(column).toLongLong() != 0;
}

qint64 StoreObject::number(const char *column, qint64 fallback) const
{
    const QVariant v = value(column);
    // fallback applies only to NULL or a missing row; a stored 0 returns 0.
    return v.isNull() ? fallback : v.toLongLong();
}

bool StoreObject::setValue(const char *column, const QVariant &value) const
{
    if (isNull())
        return false;
    const QString sql = QStringLiteral("UPDATE %1 SET %2 = ? WHERE id = ?").arg(table(m_entity), QLatin1String(column));
    // A row that is gone updates 0 rows, so the call returns false.
    return m_context->write(sql, {value, m_id}) == 1;
}

bool StoreObject::setText(const char *column, const QString &value) const
{
    return setValue(column, nullableText(value));
}

QDateTime StoreObject::date(const char *column) const
{
    const QVariant v = value(column);
    // Read back as UTC; NULL gives an invalid QDateTime, matching what dateValue writes.
    return v.isNull() ? QDateTime() : QDateTime::fromMSecsSinceEpoch(v.toLongLong(), QTimeZone::utc());
}

bool StoreObject::setDate(const char *column, const QDateTime &value) const
{
    return setValue(column, dateValue(value));
}

bool StoreObject::setToOne(const char *column, const StoreObject &target) const
{
    // A null target is allowed and clears the key. A non-null target must come from the same
    // store.
    if (!target.isNull() && !sameStore(target.m_context, m_context))
        return false;
    // rowIdValue binds NULL for a null target.
    return setValue(column, rowIdValue(target));
}

bool StoreObject::setInverseOne(Entity targetEntity, const char *foreignKey, const StoreObject &target) const
{
    if (isNull() || (!target.isNull() && (!sameStore(target.m_context, m_context) || target.m_entity != targetEntity)))
        return false;
    // The foreign key is unique: release the row that held this place first.
    const QString release = QStringLiteral("UPDATE %1 SET %2 = NULL WHERE %2 = ? AND id <> ?")
                                .arg(table(targetEntity), QLatin1String(foreignKey));
    // With a null target its id is 0, which no handle's row has, so every row holding this place
    // is released. A negative write result counts as failure.
    if (m_context->write(release, {m_id, target.m_id}) < 0)
        return false;
    // For a null target, the release alone clears the relation.
    if (target.isNull())
        return true;
    const QString claim = QStringLiteral("UPDATE %1 SET %2 = ? WHERE id = ?").arg(table(targetEntity), QLatin1String(foreignKey));
    // Fails when the target row is gone, since that updates 0 rows.
    return m_context->write(claim, {m_id, target.m_id}) == 1;
}

QList<qint64> StoreObject::relatedIds(Entity entity, const char *foreignKey, const char *orderBy) const
{
    if (isNull())
        return {};
    QString sql = QStringLiteral("SELECT id FROM %1 WHERE %2 = ? ORDER BY ").arg(table(entity), QLatin1String(foreignKey));
    // For example, orderBy "idx" gives "ORDER BY idx, id"; without orderBy the order is "ORDER BY
    // id".
    if (orderBy != nullptr)
        sql += QLatin1String(orderBy) + QLatin1String(", ");
    sql += QLatin1String("id");
    return fetchIds(*m_context, sql, {m_id});
}

QList<QVariantList> StoreObject::relatedRows(Entity entity, const char *foreignKey, const char *columns,
                                             int count) const
{
    QList<QVariantList> rows;
    // A count of zero or less returns no rows without querying.
    if (isNull() || count <= 0)
        return rows;
    const QString sql = QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ? ORDER BY id LIMIT ?")
                            .arg(QLatin1String(columns), table(entity), QLatin1String(foreignKey));
    // On failure the partly read rows are dropped, so an empty list means failure or no rows.
    if (!m_context->selectRows(sql, {m_id, count}, &rows))
        return {};
    return rows;
}

QList<qint64> StoreObject::fetchIds(Context &context, const QString &sql, const QVariantList &binds)
{
    QList<qint64> ids;
    // Failure and "no rows" both return an empty list.
    if (!context.selectIds(sql, binds, &ids))
        return {};
    return ids;
}

QVariant StoreObject::fetchValue(Context &context, const QString &sql, const QVariantList &binds)
{
    QVariantList values;
    // Failure, no row and SQL NULL all return an invalid QVariant.
    if (!context.select(sql, binds, &values) || values.isEmpty())
        return {};
    return values.first();
}
