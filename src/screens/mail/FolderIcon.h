#pragma once

#include <QPixmap>
#include <QString>

// The small pictures of the mail screens, drawn rather than shipped as files:
// each folder's icon by its index, and the unread mark of a message row.
namespace FolderIcon {

// "Inbox.png", "Draft.png", "Outbox.png", "Trash.png" or "Folder.png".
QString nameForIndex(int index);
QPixmap forIndex(int index);
// "blueDot.png": the mark of an unread message.
QPixmap blueDot();

} // namespace FolderIcon
