#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

// The outbound bundle before compression ("outbound.Mail"): records with
// nothing between them, each a header line "<name> <size>\n" (UTF-8) and then
// exactly <size> bytes of the named file. Files are copied in chunks, never
// held whole in memory.
class OutboundBundle
{
public:
    explicit OutboundBundle(QString path);

    QString path() const { return m_path; }

    // Starts the bundle empty, replacing whatever lay under its name.
    bool open();
    // Appends the file as one record named recordName, which must be a safe
    // file name (the relay reads it up to the blank and files by it).
    bool appendFile(const QString &recordName, const QString &sourcePath);
    // Appends a record that is already complete (the fetch request).
    bool appendRecord(const QByteArray &record);
    bool close();

    int recordCount() const { return m_records; }
    QString errorString() const { return m_error; }

    static QByteArray recordHeader(const QString &name, quint64 size);

private:
    bool fail(const QString &error);

    QString m_path;
    QFile m_file;
    int m_records = 0;
    QString m_error;
};
