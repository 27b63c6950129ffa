#include "screens/mail/documentPickerVC.h"

#include "ui/BarButtonItem.h"
#include "ui/TableView.h"

#include <QDir>
#include <QLabel>

documentPickerVC::documentPickerVC(const QString &documentsFolder, QWidget *parent)
    : TableViewController(TableView::Style::Plain, parent)
    , m_folder(documentsFolder)
{
    setObjectName(QStringLiteral("documentPickerVC"));
    setTitle(QStringLiteral("Documents"));
    auto *cancel = new BarButtonItem(QStringLiteral("Cancel"), this);
    connect(cancel, &BarButtonItem::triggered, this, [this] { dismissViewController(true); });
    setLeftBarButtonItem(cancel);
}

void documentPickerVC::viewDidLoad()
{
    tableView()->setObjectName(QStringLiteral("documents"));
}

int documentPickerVC::numberOfRowsInSection(TableView * /*table*/, int /*section*/)
{
    // Only regular files can be attached: a folder would make a message the
    // packing cannot write.
    m_files = m_folder.isEmpty() ? QFileInfoList() : QDir(m_folder).entryInfoList(QDir::Files | QDir::NoDotAndDotDot, QDir::Unsorted);
    return int(m_files.size());
}

TableViewCell *documentPickerVC::cellForRow(TableView *table, const IndexPath &indexPath)
{
    TableViewCell *cell = table->dequeueReusableCell(QStringLiteral("Cell"));
    if (!cell)
        cell = new TableViewCell(TableViewCell::Style::Default, QStringLiteral("Cell"));
    cell->textLabel()->setText(m_files.value(indexPath.row).fileName());
    return cell;
}

void documentPickerVC::didSelectRow(TableView *table, const IndexPath &indexPath)
{
    table->deselectRow(indexPath, true);
    if (indexPath.row >= 0 && indexPath.row < m_files.size())
        Q_EMIT didSelectDocument(m_files.at(indexPath.row).absoluteFilePath());
}
