#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// The attachment files of the message being written, kept apart from the
// store and from every other message until the message is saved.
//
// Files live in the message's own folder (a new UUID folder directly under
// Application Support, made when the first file is added, or the edited
// message's folder when no other message lists it). A forward's files, or
// those of a folder another message shares, are read where they are and never
// changed: prepareForSave() copies them into the message's own folder. Names
// are unique in the own folder regardless of case, so no file replaces
// another and each one is sent.
//
// Removing a file only takes it off the list: the file goes when the message
// has been saved (saved()), so leaving without saving keeps the stored message
// exactly as it was; discard() removes only what this draft added.
class AttachmentDraft
{
public:
    explicit AttachmentDraft(const QString &applicationSupport);

    // The edited message's own folder with the files it lists.
    void startFromOwnFolder(const QString &folder, const QStringList &names);
    // Files of a folder that stays another message's (forward, shared folder).
    void startFromSharedFolder(const QString &folder, const QStringList &names);

    // The files to attach, in the order added.
    QStringList paths() const { return m_paths; }
    bool isEmpty() const { return m_paths.isEmpty(); }
    // The own folder (absolute), or null before one exists.
    QString folder() const { return m_ownFolder; }
    // Whether this draft made the own folder.
    bool createdFolder() const { return m_created; }
    // Files added by this draft (the ones discard() removes).
    QStringList newFiles() const { return m_new; }

    // Copies source into the own folder; the new path, or null with error set.
    QString addCopy(const QString &source, QString *error);
    // Writes bytes as a new file of that name (made unique) in the own folder.
    QString addData(const QString &name, const QByteArray &bytes, QString *error);
    // "image%i.jpg" with the first i from 1 that no file of the own folder
    // and no listed file uses.
    QString nextImageName() const;
    // Takes the file off the list; false when it is not listed.
    bool remove(const QString &path);

    // Brings every listed file into the own folder (copies of shared ones),
    // so the saved message owns all its files; false with error set when a
    // copy failed (nothing listed changes then).
    bool prepareForSave(QString *error);
    // The names of the listed files in the own folder (after prepareForSave).
    QStringList names() const;
    // The message was saved: files taken off the list are deleted from the
    // own folder, and what is listed now is the draft's starting point.
    void saved();
    // Leaving without saving: removes the folder this draft made, or else the
    // files it added.
    void discard();

private:
    bool ensureOwnFolder(QString *error);
    bool isOwn(const QString &path) const;
    // name, or "base-2.ext", "base-3.ext"... : unused in the own folder and
    // among the listed names, regardless of case.
    QString uniqueName(const QString &name) const;

    QString m_support;
    QString m_ownFolder;
    bool m_created = false;
    QStringList m_paths;
    QStringList m_new;
    QStringList m_removed;
};
