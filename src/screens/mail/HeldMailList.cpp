/*
 * Feeds the held-mail table from the packer's list of held messages, and turns deleting a row into
 * skipping that message.
 */
#include "HeldMailList.h"

#include "mail/MessageSize.h"
#include "mail/OutboxPacker.h"
#include "ui/TableView.h"

#include <QLabel>

int HeldMailList::numberOfRowsInSection(TableView *, int)
{
    return int(m_packer->bigMailArray().size());
}

TableViewCell *HeldMailList::cellForRow(TableView *table, const IndexPath &indexPath)
{
    static const QString identifier = QStringLiteral("BigMailCellID");
    TableViewCell *cell = table->dequeueReusableCell(identifier);
    if (!cell)
        cell = new TableViewCell(TableViewCell::Style::Subtitle, identifier);
    // value() returns a default entry for a row past the end of the list instead of failing.
    const BigMailEntry entry = m_packer->bigMailArray().value(indexPath.row);
    QFont bold = cell->textLabel()->font();
    bold.setBold(true);
    bold.setPixelSize(14); // 14 points on the phone are 14 logical pixels
    cell->textLabel()->setFont(bold);
    cell->textLabel()->setText(QStringLiteral("Subject: %1").arg(entry.Subject));
    cell->detailTextLabel()->setText(QStringLiteral("Message size: %1").arg(MessageSize::text(entry.Size)));
    return cell;
}

void HeldMailList::commitEditingStyle(TableView *table, TableViewCell::EditingStyle, const IndexPath &indexPath)
{
    // A failed skip leaves the table as it was. Otherwise the whole table is reloaded, because the
    // rows after the skipped one move up.
    if (!m_packer->skipBigMail(indexPath.row))
        return;
    table->reloadData();
    if (m_packer->bigMailArray().isEmpty() && m_emptied)
        m_emptied();
}
