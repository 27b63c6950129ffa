#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantList>

class Context;

// One column's value for Context::insert: the column is a name of our own
// schema, never input; the value is always bound.
struct ColumnValue
{
    const char *column;
    QVariant value;
};
using ColumnValues = QList<ColumnValue>;

// The entities of the mail store. Their names are those of object identifiers
// ("x-qport://Message/123").
enum class Entity {
    Mail,
    qPortServer,
    SMSSetting,
    remoteServer,
    Mailbox,
    Message,
    addressee,
    ccAddressee,
    fromAddress,
    header,
    attachmentFolder,
    attachment,
};

inline constexpr int kEntityCount = int(Entity::attachment) + 1;

QString entityName(Entity entity);
const char *entityTable(Entity entity);
// "x-qport://<entity>/": an object identifier is this and the row id.
QString uriPrefix(Entity entity);

// A typed handle on one row: {context, entity, row id}. A change made through
// a handle belongs to its context (see Context::adopt). Handles are values;
// every getter reads the row at the time it is called, so a handle never holds
// stale data. A handle whose row is gone (deleted, or an insert rolled back)
// reads as defaults and isValid() says false.
class StoreObject
{
public:
    StoreObject() = default;

    Context *context() const { return m_context; }
    Entity entity() const { return m_entity; }
    qint64 id() const { return m_id; }

    // True for a handle that names no object at all ("none").
    bool isNull() const { return m_context == nullptr || m_id <= 0; }
    // True while the row exists in the context (unsaved changes included).
    bool isValid() const;

    // The object identifier as URI text, e.g. "x-qport://Message/123".
    QString uri() const;

    // The same row of the same store, whichever of its contexts the handles
    // came through.
    friend bool operator==(const StoreObject &a, const StoreObject &b)
    {
        return a.m_entity == b.m_entity && a.m_id == b.m_id && sameStore(a.m_context, b.m_context);
    }

protected:
    StoreObject(Entity entity, Context *context, qint64 id)
        : m_context(id > 0 ? context : nullptr), m_entity(entity), m_id(id > 0 ? id : 0)
    {
    }

    // Column access for the entity classes. Column names are constants of
    // those classes, never values.
    QVariant value(const char *column) const;
    QString text(const char *column) const;
    // The first length characters of a text column (null for no value), of
    // which only the start is read: a value of megabytes costs what a short
    // one does.
    QString textStart(const char *column, qsizetype length) const;
    // Expressions of this row's columns, read in one statement, in order;
    // empty when the read failed or the row is gone.
    QVariantList values(const QString &expressions, const QVariantList &binds) const;
    bool flag(const char *column) const;
    qint64 number(const char *column, qint64 fallback) const;
    bool setValue(const char *column, const QVariant &value) const;
    bool setText(const char *column, const QString &value) const;
    // Dates are stored as milliseconds since the epoch; an invalid QDateTime is none.
    QDateTime date(const char *column) const;
    bool setDate(const char *column, const QDateTime &value) const;

    // The row that this row's foreign key names, as a handle of type T.
    template <class T>
    T toOne(const char *column) const
    {
        return T(m_context, number(column, 0));
    }
    bool setToOne(const char *column, const StoreObject &target) const;

    // The rows of T whose foreign key names this row, in the given order
    // (the row id breaks ties).
    template <class T>
    QList<T> toMany(const char *foreignKey, const char *orderBy = nullptr) const
    {
        return handles<T>(m_context, relatedIds(T::kEntity, foreignKey, orderBy));
    }

    // The given columns (expressions of our own) of the first count rows of
    // entity whose foreign key names this row, in the order of toMany()
    // without orderBy (by row id), in one statement: what a view shows of a
    // list of any length. Empty when the read failed.
    QList<QVariantList> relatedRows(Entity entity, const char *foreignKey, const char *columns, int count) const;

    // The one row of T whose unique foreign key names this row (to-one inverse).
    template <class T>
    T inverseOne(const char *foreignKey) const
    {
        const QList<qint64> ids = relatedIds(T::kEntity, foreignKey, nullptr);
        return ids.isEmpty() ? T() : T(m_context, ids.first());
    }
    // Makes target the one row whose foreign key names this row.
    bool setInverseOne(Entity targetEntity, const char *foreignKey, const StoreObject &target) const;

    // For the named fetches of the entity classes.
    static QList<qint64> fetchIds(Context &context, const QString &sql, const QVariantList &binds);
    static QVariant fetchValue(Context &context, const QString &sql, const QVariantList &binds);

    template <class T>
    static QList<T> handles(Context *context, const QList<qint64> &ids)
    {
        QList<T> result;
        result.reserve(ids.size());
        for (qint64 id : ids)
            result.append(T(context, id));
        return result;
    }

private:
    static bool sameStore(const Context *a, const Context *b);
    QList<qint64> relatedIds(Entity entity, const char *foreignKey, const char *orderBy) const;

    Context *m_context = nullptr;
    Entity m_entity = Entity::Mail;
    qint64 m_id = 0;
};

// A string for binding: a null QString binds as SQL NULL.
QVariant nullableText(const QString &value);
// A date for binding, as stored: milliseconds since the epoch; an invalid
// QDateTime binds as SQL NULL.
QVariant dateValue(const QDateTime &value);
// A foreign key for binding: the row id, or SQL NULL for none.
QVariant rowIdValue(const StoreObject &target);
