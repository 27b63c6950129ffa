/*
 * Lists the regular files of one folder as table rows and emits the chosen file's absolute path;
 * Cancel dismisses the screen. Each row count rereads the folder into m_files, and the cells and
 * the selection then index that same list, so they rely on numberOfRowsInSection having run first.
 * An empty folder path gives no rows and no footer.
 */
#include "screens/mail/documentPickerVC.h"

#include "ui/BarButtonItem.h"
#include "ui/TableView.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcDocumentPicker, "quillon.documentpicker")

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
    // A fresh install has no Documents folder yet; like the rest of the data
    // folder it is the owner's alone.
    if (!m_folder.isEmpty() && !QDir(m_folder).exists()) {
        // mkpath also makes every missing parent folder. The permissions are set only when it
        // succeeded; a failure is only logged, and the list then finds no files to show.
        if (QDir().mkpath(m_folder))
            QFile::setPermissions(m_folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        else
            qCWarning(lcDocumentPicker).noquote() << "cannot make the Documents folder" << m_folder;
    }
}

QString documentPickerVC::titleForFooterInSection(TableView * /*table*/, int /*section*/)
{
    if (m_folder.isEmpty())
        return {};
    // cleanPath drops doubled separators and dot parts, and toNativeSeparators gives the
    // platform's separators, so the path reads as the system's file manager would show it.
    return QStringLiteral("Files you put in this folder are listed here to attach:\n%1")
        .arg(QDir::toNativeSeparators(QDir::cleanPath(m_folder)));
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
    // value() gives an empty QFileInfo for a row past the list, so a stale row shows a blank name
    // instead of reading out of range.
    cell->textLabel()->setText(m_files.value(indexPath.row).fileName());
    return cell;
}

void documentPickerVC::didSelectRow(TableView *table, const IndexPath &indexPath)
{
    table->deselectRow(indexPath, true);
    // The bounds check covers a selection that arrives after the folder was reread with fewer
    // files.
    if (indexPath.row >= 0 && indexPath.row < m_files.size())
        Q_EMIT didSelectDocument(m_files.at(indexPath.row).absoluteFilePath());
}
