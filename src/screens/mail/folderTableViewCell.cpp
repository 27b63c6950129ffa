/*
 * Shows one folder in a row of the folder list and keeps that folder, its icon name and its count
 * so they can be read back. prepareForReuse empties all of them before the cell shows another
 * folder.
 */
#include "screens/mail/folderTableViewCell.h"

#include "screens/mail/FolderIcon.h"
#include "ui/CountBadge.h"

#include <QLabel>

folderTableViewCell::folderTableViewCell(QWidget *parent)
    : TableViewCell(Style::Value1, reuseIdentifier, parent)
    , m_badge(new CountBadge)
{
    setAccessoryView(m_badge);
    QFont font = textLabel()->font();
    font.setPixelSize(20);
    textLabel()->setFont(font);
}

void folderTableViewCell::setFolder(const Mailbox &folder, const QString &name, int count)
{
    m_folder = folder;
    textLabel()->setText(name);
    m_imageName = FolderIcon::nameForIndex(folder.index());
    imageView()->setPixmap(FolderIcon::forIndex(folder.index()));
    m_badge->setCount(count);
    // The label and the badge have just changed, so the row is laid out again for the new text and
    // count.
    layoutSubviews();
}

void folderTableViewCell::prepareForReuse()
{
    m_folder = Mailbox();
    textLabel()->clear();
    imageView()->clear();
    m_imageName.clear();
    m_badge->setCount(0);
}

QString folderTableViewCell::detail() const
{
    return m_badge->text();
}
