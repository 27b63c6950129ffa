#pragma once

#include "store/Mailbox.h"
#include "ui/TableViewCell.h"

class CountBadge;

// A folder row of the folder list: the folder's icon and name, and a badge
// with the count of its unread or waiting messages. The cell keeps its folder.
class folderTableViewCell : public TableViewCell
{
    Q_OBJECT

public:
    static inline const QString reuseIdentifier = QStringLiteral("FolderCellID");

    explicit folderTableViewCell(QWidget *parent = nullptr);

    Mailbox folder() const { return m_folder; }
    // Shows folder with its count (no badge below 1).
    void setFolder(const Mailbox &folder, const QString &name, int count);

    CountBadge *badge() const { return m_badge; }
    // The name of the icon shown ("Inbox.png", "Folder.png"…).
    QString imageName() const { return m_imageName; }

    void prepareForReuse() override;
    QString detail() const override;

private:
    Mailbox m_folder;
    CountBadge *m_badge;
    QString m_imageName;
};
