/*
 * Tracks the attachment files of the message being written as a list of absolute paths, split into
 * files in the draft's own folder and files read from a shared folder. Adding a file first makes
 * sure an own folder exists, then copies or writes into it under a name unique regardless of case
 * and records it in m_new. Removing only drops the path from m_paths and, for own files, queues it
 * in m_removed. prepareForSave copies shared files into the own folder; afterwards saved deletes
 * the queued files, while discard undoes what this draft added.
 */
#include "mail/AttachmentDraft.h"

#include "platform/ReplacingFile.h"
#include "store/AttachmentDirectory.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

AttachmentDraft::AttachmentDraft(const QString &applicationSupport)
    : m_support(applicationSupport)
{
}

void AttachmentDraft::startFromOwnFolder(const QString &folder, const QStringList &names)
{
    m_ownFolder = folder;
    // An adopted folder was not made by this draft, so discard deletes single new files rather
    // than the folder.
    m_created = false;
    for (const QString &name : names)
        m_paths.append(folder + u'/' + name);
}

void AttachmentDraft::startFromSharedFolder(const QString &folder, const QStringList &names)
{
    // m_ownFolder stays as it was, so these paths count as not own and prepareForSave copies them.
    for (const QString &name : names)
        m_paths.append(folder + u'/' + name);
}

bool AttachmentDraft::ensureOwnFolder(QString *error)
{
    // A folder already chosen is reused, so at most one folder is made per draft.
    if (!m_ownFolder.isEmpty())
        return true;
    const QString path = AttachmentDirectory::newPath(m_support);
    if (path.isEmpty() || !QDir().mkpath(path)) {
        qWarning() << "can't create folder for attachments";
        *error = QStringLiteral("The folder for the attachments could not be made.");
        return false;
    }
    m_ownFolder = path;
    // Marks the folder as this draft's, so discard can remove it as a whole.
    m_created = true;
    return true;
}

bool AttachmentDraft::isOwn(const QString &path) const
{
    // Own means lying directly in the own folder, compared by absolute path; a file in a subfolder
    // of it does not count.
    return !m_ownFolder.isEmpty() && QFileInfo(path).absolutePath() == QFileInfo(m_ownFolder).absoluteFilePath();
}

QString AttachmentDraft::uniqueName(const QString &name) const
{
    // Names on disk and names of every listed path are both taken, so a listed shared file's name
    // is not given to a new file either.
    QStringList taken = QDir(m_ownFolder).entryList(QDir::Files | QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &path : m_paths)
        taken.append(QFileInfo(path).fileName());
    const auto isTaken = [&taken](const QString &candidate) { return taken.contains(candidate, Qt::CaseInsensitive); };
    if (!isTaken(name))
        return name;
    const QFileInfo info(name);
    // For "photo.tar.gz" base is "photo.tar" and suffix ".gz", so the second try is
    // "photo.tar-2.gz"; ".profile" has an empty complete base name, is used whole and gives
    // ".profile-2".
    const QString base = info.completeBaseName().isEmpty() ? name : info.completeBaseName();
    const QString suffix = info.completeBaseName().isEmpty() || info.suffix().isEmpty() ? QString() : u'.' + info.suffix();
    // Each pass tries a new number and only finitely many names are taken, so the loop ends.
    for (int n = 2;; ++n) {
        const QString candidate = QStringLiteral("%1-%2%3").arg(base).arg(n).arg(suffix);
        if (!isTaken(candidate))
            return candidate;
    }
}

QString AttachmentDraft::addCopy(const QString &source, QString *error)
{
    const QFileInfo info(source);
    if (!info.isFile()) {
        *error = QStringLiteral("\"%1\" is not a file that can be attached.").arg(info.fileName());
        return {};
    }
    // A local file's own name: it holds no folder part, so it cannot leave the folder.
    const QString name = info.fileName();
    if (!ensureOwnFolder(error))
        return {};
    const QString target = m_ownFolder + u'/' + uniqueName(name);
    if (!QFile::copy(source, target)) {
        qWarning() << "can't copy file?";
        // Removes whatever a partial copy left at the target before reporting the failure.
        QFile::remove(target);
        *error = QStringLiteral("\"%1\" could not be copied.").arg(info.fileName());
        return {};
    }
    m_paths.append(target);
    // Recorded as new so discard deletes it if the draft is left without saving.
    m_new.append(target);
    return target;
}

QString AttachmentDraft::addData(const QString &name, const QByteArray &bytes, QString *error)
{
    if (!ensureOwnFolder(error))
        return {};
    const QString target = m_ownFolder + u'/' + uniqueName(name);
    // On a failed write the path is not listed, so the draft's list stays as it was.
    ReplacingFile file(target);
    if (!file.replaceWith(bytes)) {
        qWarning().noquote() << file.errorString();
        *error = QStringLiteral("\"%1\" could not be written.").arg(name);
        return {};
    }
    m_paths.append(target);
    m_new.append(target);
    return target;
}

QString AttachmentDraft::nextImageName() const
{
    for (int i = 1;; ++i) {
        const QString name = QStringLiteral("image%1.jpg").arg(i);
        // uniqueName returns the name unchanged only when no file on disk and no listed file uses
        // it in any case.
        if (uniqueName(name) == name)
            return name;
    }
}

bool AttachmentDraft::remove(const QString &path)
{
    // Only the first matching entry is dropped.
    if (!m_paths.removeOne(path))
        return false;
    // Shared files are never queued, so saved deletes only files from the own folder.
    if (isOwn(path))
        m_removed.append(path);
    return true;
}

bool AttachmentDraft::prepareForSave(QString *error)
{
    // prepared builds the new list in the same order; copied holds this call's copies so a failure
    // can delete them again.
    QStringList prepared;
    QStringList copied;
    for (const QString &path : std::as_const(m_paths)) {
        if (isOwn(path)) {
            prepared.append(path);
            continue;
        }
        const QString name = QFileInfo(path).fileName();
        QString target;
        // When no own folder can be made, target stays empty and the failure branch below runs
        // with the error ensureOwnFolder set.
        if (ensureOwnFolder(error)) {
            // Names already prepared count as taken, so two shared files of one
            // name stay two files.
            const QStringList listed = m_paths;
            // uniqueName reads m_paths, so the list is swapped for the prepared paths during this
            // one lookup and restored right after.
            m_paths = prepared;
            target = m_ownFolder + u'/' + uniqueName(name);
            m_paths = listed;
        }
        if (target.isEmpty() || !QFile::copy(path, target)) {
            for (const QString &made : std::as_const(copied))
                QFile::remove(made);
            // A message already set by ensureOwnFolder is kept.
            if (error->isEmpty())
                *error = QStringLiteral("The attachment \"%1\" could not be copied.").arg(name);
            return false;
        }
        copied.append(target);
        prepared.append(target);
    }
    // The list switches to own-folder paths only once every copy has succeeded.
    m_paths = prepared;
    m_new.append(copied);
    return true;
}

QStringList AttachmentDraft::names() const
{
    QStringList names;
    for (const QString &path : m_paths)
        names.append(QFileInfo(path).fileName());
    return names;
}

void AttachmentDraft::saved()
{
    for (const QString &path : std::as_const(m_removed)) {
        // A path listed again since it was removed stays on disk.
        if (!m_paths.contains(path))
            QFile::remove(path);
    }
    m_removed.clear();
    m_new.clear();
    // After saving, the folder belongs to the stored message, so a later discard removes only
    // files added after this point.
    m_created = false;
}

void AttachmentDraft::discard()
{
    // A folder this draft made is removed whole, and only when relativePath places it under
    // Application Support.
    if (m_created) {
        const QString relative = AttachmentDirectory::relativePath(m_support, m_ownFolder);
        if (!relative.isEmpty())
            AttachmentDirectory::remove(m_support, relative);
    } else {
        for (const QString &path : std::as_const(m_new))
            QFile::remove(path);
    }
    m_new.clear();
    m_removed.clear();
}
