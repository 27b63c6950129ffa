#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <mutex>

// Small settings kept as a property list file, with an in-memory registration
// domain read as the fallback. Safe to use from any thread; `changed` and
// `writeFailed` are emitted on the writing thread, so receivers on main
// connect them queued.
//
// The file is only ever replaced whole (see PropertyList::write): a write that
// fails keeps the file as it was, and the value stays in memory for this run.
// A file found unreadable at start is moved aside, never written over.
//
// Getters convert as the phone platform does: the strings "1", "YES", "true"
// read as true, a numeric string reads as its number, a missing key reads as
// empty, 0 or false.
class UserDefaults : public QObject
{
    Q_OBJECT

public:
    // Whose a write is: a change the user made, or what the program keeps for
    // itself (where sessions stand, what it sets up). A write that fails is
    // told in words for whose it was.
    enum class Writer { User, Program };
    Q_ENUM(Writer)

    explicit UserDefaults(const QString &filePath, QObject *parent = nullptr);

    QString filePath() const { return m_filePath; }

    void registerDefaults(const QVariantMap &defaults);

    // Stored value, else registered value, else invalid.
    QVariant object(const QString &key) const;
    // Whether the user has a value of their own (the registration domain does not count).
    bool hasStoredValue(const QString &key) const;

    QString string(const QString &key) const;
    qlonglong integer(const QString &key) const;
    bool boolean(const QString &key) const;
    double real(const QString &key) const;
    QByteArray data(const QString &key) const;
    QVariantMap dictionary(const QString &key) const;

    void set(const QString &key, const QVariant &value, Writer writer = Writer::User);
    // Forgets the stored value; the registered one shows through again.
    void remove(const QString &key, Writer writer = Writer::User);
    // Writes the stored domain to its file; returns whether that worked.
    bool synchronize(Writer writer = Writer::User);
    // Why the last write failed; empty once a write worked again.
    QString lastWriteError() const;
    // Words for the user when the file found at start could not be read (it
    // was kept aside, or left alone); empty when it was read or was missing.
    QString startProblem() const { return m_startProblem; }

    // The same conversions, for values taken out of nested dictionaries.
    static QString toString(const QVariant &value);
    static qlonglong toInteger(const QVariant &value);
    static bool toBoolean(const QVariant &value);
    static double toReal(const QVariant &value);

Q_SIGNALS:
    void changed();
    // The first failed write of each writer after one that worked (or after
    // start), with the reason; that writer's writes after it that fail too
    // are not told again.
    void writeFailed(const QString &reason, UserDefaults::Writer writer);

private:
    void keepUnreadableFileAside();

    QString m_filePath;
    mutable std::mutex m_mutex;
    QVariantMap m_registered;
    QVariantMap m_stored;
    QString m_startProblem;
    // The unreadable file could not be moved aside: writing would replace it.
    bool m_writesRefused = false;
    QString m_lastWriteError;
    // Whose failed writes were told since the last write that worked.
    bool m_failureTold[2] = {false, false};
};
