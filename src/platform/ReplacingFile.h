#pragma once

#include <QString>
#include <QTemporaryFile>

// Writes a file under a hidden temporary name in the target's folder and moves
// it over the target only when it is complete, so that nobody (a folder scan,
// a reader, a later session after a crash) ever sees half a file under the
// real name. The temporary name carries none of the extensions that folder
// scans look for (".eml", ".qeml", ".bz2").
class ReplacingFile
{
public:
    explicit ReplacingFile(const QString &targetPath);
    ~ReplacingFile(); // removes the temporary file unless committed

    ReplacingFile(const ReplacingFile &) = delete;
    ReplacingFile &operator=(const ReplacingFile &) = delete;

    // Creates the temporary file (readable by the owner only).
    bool open();
    // The temporary file, for writing through QIODevice.
    QFile &file() { return m_temp; }
    // The POSIX descriptor of the temporary file; stays owned by this object.
    int handle() const { return m_temp.handle(); }

    // Flushes to disk and renames the temporary file over the target. With
    // syncNow false the data is not forced to disk first: for a writer of many
    // files that makes them all durable with one sync afterwards.
    bool commit(bool syncNow = true);

    // The whole file in one call: opens, writes all of content, syncs and
    // renames. A write cut short (a full disk, a file size limit) fails here
    // and leaves the target as it was.
    bool replaceWith(const QByteArray &content);

    QString errorString() const { return m_error; }

    // Removes the temporary files that writers killed before they were done
    // left in folder. Only for a folder whose writers are known not to run.
    static void removeLeftovers(const QString &folder);

private:
    QString writeFailure() const;

    QString m_target;
    QTemporaryFile m_temp;
    QString m_error;
};
